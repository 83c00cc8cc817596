/*
 * Builds the table of file types from compact constant seeds during static initialization, then
 * answers look-ups from it. BuildTable first makes the audio and video formats, keyed by their own
 * ids, then walks the rows and copies into a writable row the formats its output seed names. The
 * look-ups by id and extension scan that table in order, so where rows share a key the earlier one
 * answers. The encoder look-ups at the end don't read the table: they map a file type to an FFmpeg
 * encoder name with a switch of their own, which has to agree with the names in BuildAudioFormats.
 */
#include "audio/format_catalog.h"

#include <initializer_list>
#include <map>
#include <utility>

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace {

struct RowSeed {
  FileTypeId id;
  const wchar_t* ext;
};

// Every known file type, in display order ("m4v" stands twice on purpose:
// the second row is never found by a look-up).
constexpr RowSeed kRows[] = {
    {0, L"同源文件"}, {1001, L"同源文件"}, {1, L"mp3"}, {2, L"wav"}, {18, L"au"},
    {3, L"ogg"}, {4, L"flac"}, {5, L"mp2"}, {6, L"m4a"}, {7, L"m4r"}, {15, L"aac"},
    {8, L"ac3"}, {9, L"amr"}, {10, L"wma"}, {13, L"aiff"}, {1005, L"m4b"}, {12, L"awb"},
    {56, L"cda"}, {11, L"mka"}, {1044, L"aif"}, {19, L"aifc"}, {14, L"caf"}, {16, L"ape"},
    {17, L"mmf"}, {1003, L"wv"}, {1004, L"voc"}, {20, L"dff"}, {21, L"dsd"}, {22, L"dsf"},
    {23, L"dst"}, {24, L"sacd"}, {61, L"acc"}, {57, L"mpga"}, {1045, L"oggl"}, {62, L"mid"},
    {63, L"dts"}, {58, L"mdl"}, {26, L"ncm"}, {25, L"kwm"}, {27, L"mflac"}, {28, L"mflac0"},
    {29, L"mgg"}, {30, L"mgg0"}, {31, L"mgg1"}, {32, L"mggl"}, {33, L"qmc0"}, {34, L"qmc2"},
    {35, L"qmc3"}, {36, L"qmcflac"}, {37, L"qmcogg"}, {38, L"bkcmp3"}, {39, L"bkcflac"},
    {40, L"tkm"}, {41, L"xmflac"}, {44, L"xmm4a"}, {43, L"xmmp3"}, {42, L"xmwav"},
    {45, L"xmape"}, {46, L"kgma"}, {47, L"kgm"}, {48, L"vpr"}, {53, L"vms"}, {54, L"kya"},
    {49, L"xm"}, {50, L"x2m"}, {51, L"x3m"}, {52, L"mg3d"}, {60, L"bnl"}, {59, L"ap4"},
    // From here on the display name is the extension as it stands.
    {1009, L"mp4"}, {1013, L"avi"}, {1012, L"wmv"}, {1006, L"flv"}, {1007, L"mkv"},
    {1008, L"mov"}, {1002, L"ifox"}, {1036, L"m4v"}, {1014, L"qsv"}, {1015, L"kux"},
    {1016, L"qlv"}, {1017, L"mtv"}, {1018, L"webm"}, {1019, L"f4v"}, {1022, L"ogv"},
    {1020, L"3gp"}, {1021, L"3gpp"}, {1010, L"mpg"}, {1023, L"mpeg"}, {1024, L"ps"},
    {1025, L"rmvb"}, {1038, L"vob"}, {1026, L"wtv"}, {1027, L"rm"}, {1028, L"asf"},
    {1029, L"m2v"}, {1030, L"m2ts"}, {1031, L"m2t"}, {1032, L"mts"}, {1033, L"ts"},
    {1034, L"dv"}, {1035, L"mxf"}, {1036, L"m4v"}, {1037, L"m4s"}, {1039, L"mod"},
    {1040, L"ykv"}, {1041, L"dav"}, {1042, L"vdat"}, {1043, L"dat"},
};
// A position in kRows, not a lower bound for ids: 1003 (wv) stands before this row and 1002 (ifox)
// after it. Moving the mp4 row changes which rows keep a lower-case display name.
constexpr FileTypeId kFirstVideoRow = 1009;

// Three separate id spaces meet here. File type 2 is wav while audio format 2 is mp3, and file
// type 1001 is a same-as-source row while container 1001 is Mp4.
struct OutputSeed {
  FileTypeId id;
  std::initializer_list<int> audio;  // audio-format ids
  int video;                         // container id, 0 for none
};

// The order of the audio ids matters, as the first one supplies the options offered: avi {2, 6, 9,
// 11, 0} starts with mp3. Same-as-source (0) therefore stands last wherever there is a real
// encoding.
const OutputSeed kOutputs[] = {
    {0, {0}, 0},           {1001, {0}, 0},           {1, {2, 0}, 0},
    {2, {3, 0}, 0},        {18, {12, 0}, 0},         {3, {4, 0}, 0},
    {4, {5, 0}, 0},        {5, {6, 0}, 0},           {6, {7, 0}, 0},
    {7, {7, 0}, 0},        {15, {7, 0}, 0},          {8, {9, 0}, 0},
    {9, {10, 0}, 0},       {10, {11, 0}, 0},         {13, {13, 0}, 0},
    {1009, {7, 9, 0}, 1001}, {1013, {2, 6, 9, 11, 0}, 1002}, {1012, {11, 0}, 1003},
    {1006, {7, 2, 0}, 1004}, {1007, {7, 2, 9, 0}, 1005},   {1008, {7, 2, 0}, 1006},
};

std::wstring Widen(const char* utf8) {
  // Encoder names are ASCII.
  std::wstring out;
  // Going through unsigned char keeps a byte above 0x7F from being sign-extended into a huge wide
  // character.
  for (const char* p = utf8; *p; ++p) out += static_cast<wchar_t>(static_cast<unsigned char>(*p));
  return out;
}

std::wstring AsciiUpper(std::wstring s) {
  for (auto& c : s)
    if (c >= L'a' && c <= L'z') c = c - L'a' + L'A';
  return s;
}

// %g drops trailing zeros, so 320 gives "320kbps" and 5.9 would give "5.9kbps".
std::wstring NumberLabel(double value, const wchar_t* suffix) {
  wchar_t buf[32];
  swprintf(buf, 32, L"%g%ls", value, suffix);
  return buf;
}

std::vector<CQualityOption> Rates(FileTypeId type, std::initializer_list<int> kbps) {
  std::vector<CQualityOption> out;
  for (int k : kbps) out.push_back({type, NumberLabel(k, L"kbps"), double(k)});
  return out;
}

CAudioFormatEntry Audio(int id, const char* encoder, const wchar_t* extension,
                        std::vector<CQualityOption> options, int defaultIndex) {
  return {id, Widen(encoder), extension, std::move(options), defaultIndex};
}

// The last argument of Audio is a zero-based index into the options, not a rate, so adding or
// removing a rate means recounting it. In the 18-rate list, 16 selects 256 kbps for mp3 and 17
// selects 320 for mp2.
std::map<int, CAudioFormatEntry> BuildAudioFormats() {
  const std::initializer_list<int> rates18 = {8,   16,  24,  32,  40,  48,  56,  64,  80,
                                              96,  112, 128, 144, 160, 192, 224, 256, 320};
  std::map<int, CAudioFormatEntry> f;
  f[0] = Audio(0, "", L"自动", {{0, L"同源文件", -1}}, 0);
  f[2] = Audio(2, "libmp3lame", L"mp3", Rates(1, rates18), 16);
  f[3] = Audio(3, "pcm_s16le", L"wav", {{2, L"无损", 0}}, 0);
  f[12] = Audio(12, "pcm_s16be", L"au", {{18, L"无损", 0}}, 0);
  f[13] = Audio(13, "pcm_s16be", L"aiff", {{13, L"无损", 0}}, 0);
  f[4] = Audio(4, "libvorbis", L"ogg",
               {{3, L"1", 2}, {3, L"2", 4}, {3, L"3", 6}, {3, L"4", 8}, {3, L"5", 10}}, 4);
  f[5] = Audio(5, "flac", L"flac", {{4, L"无损", 10}}, 0);
  f[6] = Audio(6, "mp2", L"mp2", Rates(5, rates18), 17);
  // The options carry type 6 (m4a), although the m4r, aac and several video rows share this entry;
  // the row's own id tells which file type was chosen.
  f[7] = Audio(7, "aac", L"aac", Rates(6, {8, 16, 24, 32, 40, 48, 56, 64, 128, 192, 256, 320}),
               11);
  f[9] = Audio(9, "ac3", L"ac3",
               Rates(8, {32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 448,
                         512}),
               16);
  std::vector<CQualityOption> amr;
  // Labels are written out because NumberLabel would shorten "5.90kbps" and "10.20kbps".
  for (auto [label, value] : {std::pair{L"4.75kbps", 4.75}, {L"5.15kbps", 5.15},
                              {L"5.90kbps", 5.9}, {L"6.70kbps", 6.7}, {L"7.40kbps", 7.4},
                              {L"7.95kbps", 7.95}, {L"10.20kbps", 10.2}, {L"12.20kbps", 12.2}})
    amr.push_back({9, label, value});
  f[10] = Audio(10, "libopencore_amrnb", L"amr", std::move(amr), 7);
  f[11] = Audio(11, "wmav2", L"wma",
                Rates(10, {24, 32, 40, 48, 64, 80, 96, 128, 160, 192, 256, 320}), 11);
  return f;
}

std::map<int, CVideoFormatEntry> BuildVideoFormats() {
  const std::vector<CResolution> sizes = {
      {L"1920x1080(1080P)", 1920, 1080}, {L"1280x720(720P)", 1280, 720},
      {L"854x480(480P)", 854, 480},      {L"768x480(480P)", 768, 480},
      {L"640x480(480P)", 640, 480},      {L"480x360(360P)", 480, 360},
  };
  std::map<int, CVideoFormatEntry> v;
  for (auto [id, name] : {std::pair{1001, L"Mp4"}, {1002, L"Avi"}, {1003, L"Wmv"},
                          {1004, L"Flv"}, {1005, L"Mkv"}, {1006, L"Mov"}})
    v[id] = {id, name, name, {24, 25, 30, 60, 120}, sizes};
  return v;
}

// The special names win over the part of the table: "xmflac" shows as FLAC, and "mpga" stays lower
// case among upper-case neighbours. Characters outside a-z pass through AsciiUpper unchanged.
std::wstring DisplayName(const std::wstring& ext, bool videoPart) {
  static const std::map<std::wstring, std::wstring> special = {
      {L"mpga", L"mpga"}, {L"xmflac", L"FLAC"}, {L"xmm4a", L"M4A"},
      {L"xmmp3", L"MP3"}, {L"xmwav", L"WAV"},   {L"xmape", L"APE"}};
  if (auto it = special.find(ext); it != special.end()) return it->second;
  return videoPart ? ext : AsciiUpper(ext);
}

std::vector<CFileTypeInfo> BuildTable() {
  const auto audio = BuildAudioFormats();
  const auto video = BuildVideoFormats();
  std::vector<CFileTypeInfo> rows;
  rows.reserve(std::size(kRows));
  bool videoPart = false;
  for (const RowSeed& seed : kRows) {
    // Once set, the flag stays set for the rest of the rows.
    if (seed.id == kFirstVideoRow) videoPart = true;
    CFileTypeInfo row;
    row.id = seed.id;
    row.ext = seed.ext;
    row.display = DisplayName(row.ext, videoPart);
    row.isFile = seed.id != FILE_TYPE_SAME && seed.id != FILE_TYPE_VIDEO_SAME;
    // A row without a seed, such as ape, keeps canOutput false and both lists empty.
    for (const OutputSeed& out : kOutputs) {
      if (out.id != seed.id) continue;
      row.canOutput = true;
      // at() throws for an id missing from the format map; during static initialization that ends
      // the program at start-up, so a new id in kOutputs needs its entry in the builders.
      for (int a : out.audio) row.audioOutputs.push_back(audio.at(a));
      if (out.video) row.videoOutputs.push_back(video.at(out.video));
      break;
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

}  // namespace

// Defined after the seeds it reads, so they are ready when BuildTable runs. Static initializers in
// other source files must not rely on it, since their order relative to this one is not fixed.
const std::vector<CFileTypeInfo> g_fileTypeTable = BuildTable();

CFileTypeInfo GetFileTypeById(const FileTypeId& id) {
  for (const auto& row : g_fileTypeTable)
    if (row.id == id) return row;
  return CFileTypeInfo{};
}

// Only the argument is folded, which works because the table's extensions are lower case: "MP3"
// finds id 1. An empty text or ".mp3" matches no row, and the label shared by ids 0 and 1001 finds
// 0.
CFileTypeInfo GetFileTypeByExt(std::wstring ext) {
  for (auto& c : ext)
    if (c >= L'A' && c <= L'Z') c = c - L'A' + L'a';
  for (const auto& row : g_fileTypeTable)
    if (row.ext == ext) return row;
  return CFileTypeInfo{};
}

// Returns string literals, so the caller frees nothing. Video types such as 1009 (mp4) give null
// even though their rows can be output.
const char* GetEncoderNameByType(int fileTypeId) {
  switch (fileTypeId) {
    case FILE_TYPE_MP3: return "libmp3lame";
    case FILE_TYPE_WAV: return "pcm_s16le";
    case FILE_TYPE_OGG: return "libvorbis";
    case FILE_TYPE_FLAC: return "flac";
    case FILE_TYPE_MP2: return "mp2";
    case FILE_TYPE_M4A:
    case FILE_TYPE_M4R:
    case FILE_TYPE_AAC: return "aac";
    case FILE_TYPE_AC3: return "ac3";
    case FILE_TYPE_AMR: return "libopencore_amrnb";
    case FILE_TYPE_WMA: return "wmav2";
    case FILE_TYPE_AIFF:
    case FILE_TYPE_AU: return "pcm_s16be";
    default: return nullptr;
  }
}

bool IsEncoderAvailable(int fileTypeId) {
  const char* name = GetEncoderNameByType(fileTypeId);
  // The null test comes first, so FFmpeg is not asked about a type without an encoder. A true
  // answer means the encoder is registered under that name, not that it will open with given
  // settings; libmp3lame, libvorbis and libopencore_amrnb are optional in an FFmpeg build.
  return name && avcodec_find_encoder_by_name(name) != nullptr;
}
