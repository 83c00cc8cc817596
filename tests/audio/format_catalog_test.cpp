/*
 * Checks the table of file types and the lookups over it, by extension, by id and by encoder name.
 * One test walks the table for the types a recording can be written to, one sends each row's
 * extension back through the lookup, and one pins single rows and encoder names. The expected ids,
 * counts, indexes and order are written out as literals, so a change to the table has to be
 * repeated here.
 */
#include "audio/format_catalog.h"

#include <gtest/gtest.h>

#include <cstring>

TEST(FormatCatalog, WritableTypesInOrderAndEncodersPresent) {
  EXPECT_EQ(g_fileTypeTable.size(), 108u);
  std::vector<std::wstring> writable;
  for (const auto& row : g_fileTypeTable) {
    // Ids from 1 to 999 with canOutput set count as writable; the id 0 row and rows such as 1007
    // (mkv) are passed over.
    if (row.id <= 0 || row.id >= 1000 || !row.canOutput) continue;
    writable.push_back(row.ext);
    // Must stop the test here, since back() and front() on an empty vector are undefined.
    ASSERT_FALSE(row.audioOutputs.empty());
    EXPECT_EQ(row.audioOutputs.back().id, 0);  // same-as-source comes last
    EXPECT_TRUE(IsEncoderAvailable(row.id)) << GetEncoderNameByType(row.id);
    const auto& first = row.audioOutputs.front();
    ASSERT_LT(first.defaultIndex, int(first.options.size()));
  }
  // Compares order as well as content, so moving a row in the table fails too.
  EXPECT_EQ(writable, (std::vector<std::wstring>{L"mp3", L"wav", L"au", L"ogg", L"flac", L"mp2",
                                                 L"m4a", L"m4r", L"aac", L"ac3", L"amr", L"wma",
                                                 L"aiff"}));
  EXPECT_FALSE(IsEncoderAvailable(FILE_TYPE_SAME));
}

TEST(FormatCatalog, EveryExtensionMapsBackToItsId) {
  for (const auto& row : g_fileTypeTable) {
    if (row.id == FILE_TYPE_VIDEO_SAME) continue;  // shares its text with id 0
    EXPECT_EQ(GetFileTypeByExt(row.ext).id, row.id) << row.display.size();
  }
  struct Case {
    const wchar_t* ext;
    int id;
    const wchar_t* display;
  };
  // Letter case is ignored (MP3 and mp3 both give 1), but a leading dot is not stripped, so .mp3
  // is unknown.
  for (Case c : {Case{L"MP3", 1, L"MP3"}, {L"mp3", 1, L"MP3"}, {L"M4V", 1036, L"m4v"},
                 {L".mp3", FILE_TYPE_UNKNOWN, L""}, {L"", FILE_TYPE_UNKNOWN, L""},
                 {L"同源文件", 0, L"同源文件"}, {L"XmFlac", 41, L"FLAC"}, {L"mpga", 57, L"mpga"},
                 {L"MKV", 1007, L"mkv"}}) {
    CFileTypeInfo row = GetFileTypeByExt(c.ext);
    EXPECT_EQ(row.id, c.id) << c.id;
    EXPECT_EQ(row.display, c.display) << c.id;
  }
}

TEST(FormatCatalog, RowsByIdAndEncoders) {
  CFileTypeInfo m4r = GetFileTypeById(7);
  EXPECT_EQ(m4r.ext, L"m4r");
  EXPECT_EQ(m4r.display, L"M4R");
  ASSERT_EQ(m4r.audioOutputs.size(), 2u);
  EXPECT_EQ(m4r.audioOutputs[0].encoder, L"aac");
  ASSERT_EQ(m4r.audioOutputs[0].options.size(), 12u);
  // Type 7's options carry file type 6, so fileTypeId does not lead back to the row they were read
  // from.
  for (const auto& o : m4r.audioOutputs[0].options) EXPECT_EQ(o.fileTypeId, 6);
  EXPECT_EQ(m4r.audioOutputs[1].options[0].value, -1);

  CFileTypeInfo mp3 = GetFileTypeById(FILE_TYPE_MP3);
  // Refers into the local copy, whose options are cleared further down; read it before that.
  const auto& mp3Audio = mp3.audioOutputs[0];
  EXPECT_EQ(mp3Audio.defaultIndex, 16);
  EXPECT_EQ(mp3Audio.options[16].label, L"256kbps");
  EXPECT_EQ(mp3Audio.options[16].value, 256.0);
  EXPECT_EQ(GetFileTypeById(FILE_TYPE_AMR).audioOutputs[0].options[7].label, L"12.20kbps");
  EXPECT_EQ(GetFileTypeById(FILE_TYPE_OGG).audioOutputs[0].options[4].value, 10);

  CFileTypeInfo avi = GetFileTypeById(1013);
  ASSERT_EQ(avi.audioOutputs.size(), 5u);
  ASSERT_EQ(avi.videoOutputs.size(), 1u);
  EXPECT_EQ(avi.videoOutputs[0].name, L"Avi");
  EXPECT_EQ(avi.videoOutputs[0].sizes.size(), 6u);

  // An id without a row yields an empty, unknown type with both flags off.
  for (int id : {1046, 9999}) {
    CFileTypeInfo none = GetFileTypeById(id);
    EXPECT_EQ(none.id, FILE_TYPE_UNKNOWN);
    EXPECT_TRUE(none.ext.empty());
    EXPECT_FALSE(none.isFile || none.canOutput);
  }
  EXPECT_FALSE(GetFileTypeById(0).isFile);

  // A copy is independent of the table.
  mp3.audioOutputs[0].options.clear();
  EXPECT_EQ(GetFileTypeById(FILE_TYPE_MP3).audioOutputs[0].options.size(), 18u);

  struct EncCase {
    int id;
    const char* name;
  };
  for (EncCase c : {EncCase{6, "aac"}, {7, "aac"}, {15, "aac"}, {13, "pcm_s16be"},
                    {18, "pcm_s16be"}, {9, "libopencore_amrnb"}, {1, "libmp3lame"}}) {
    ASSERT_NE(GetEncoderNameByType(c.id), nullptr);
    EXPECT_STREQ(GetEncoderNameByType(c.id), c.name);
  }
  // Types without an encoder name give null, so callers must check before using it as text.
  EXPECT_EQ(GetEncoderNameByType(0), nullptr);
  EXPECT_EQ(GetEncoderNameByType(1001), nullptr);
}
