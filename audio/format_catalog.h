#pragma once
// The output-format catalogue: the known file types by id, the audio encodings
// each can be written with and the quality choices offered for them. Built
// once at start-up, read-only afterwards; every look-up answers a copy.
#include <string>
#include <vector>

using FileTypeId = int;

enum : FileTypeId {
  FILE_TYPE_SAME = 0,
  FILE_TYPE_MP3 = 1,
  FILE_TYPE_WAV = 2,
  FILE_TYPE_OGG = 3,
  FILE_TYPE_FLAC = 4,
  FILE_TYPE_MP2 = 5,
  FILE_TYPE_M4A = 6,
  FILE_TYPE_M4R = 7,
  FILE_TYPE_AC3 = 8,
  FILE_TYPE_AMR = 9,
  FILE_TYPE_WMA = 10,
  FILE_TYPE_AIFF = 13,
  FILE_TYPE_AAC = 15,
  FILE_TYPE_AU = 18,
  FILE_TYPE_VIDEO_SAME = 1001,
  FILE_TYPE_UNKNOWN = 1046,
};

struct CResolution {
  std::wstring label;
  int width = 0;
  int height = 0;
};

struct CVideoFormatEntry {
  int id = 0;
  std::wstring name;
  std::wstring name2;
  std::vector<int> frameRates;
  std::vector<CResolution> sizes;
};

struct CQualityOption {
  FileTypeId fileTypeId = 0;
  std::wstring label;
  // Kbit/s for the bit-rate formats, the Vorbis quality level, the FLAC
  // compression level, 0 for PCM and -1 for the same-as-source choice.
  double value = 0;
};

struct CAudioFormatEntry {
  int id = 0;
  std::wstring encoder;    // FFmpeg encoder name; empty for the same-as-source entry
  std::wstring extension;  // informative only: file names take the row's ext
  std::vector<CQualityOption> options;
  int defaultIndex = 0;
};

struct CFileTypeInfo {
  FileTypeId id = FILE_TYPE_UNKNOWN;
  std::wstring ext;  // lower case, without the dot
  std::wstring display;
  bool isFile = false;
  bool canOutput = false;
  std::vector<CAudioFormatEntry> audioOutputs;  // the first entry's options are offered
  std::vector<CVideoFormatEntry> videoOutputs;
};

// The 108 known file types in display order; the first match of an id wins.
extern const std::vector<CFileTypeInfo> g_fileTypeTable;

// Copies of the first matching row, or the empty row (id FILE_TYPE_UNKNOWN).
CFileTypeInfo GetFileTypeById(const FileTypeId& id);
// `ext` without the dot; ASCII letters compare case-insensitively.
CFileTypeInfo GetFileTypeByExt(std::wstring ext);

// The FFmpeg encoder that writes a file type, or null when it has none.
const char* GetEncoderNameByType(int fileTypeId);

// Whether this FFmpeg build has the encoder of a writable file type; false for
// a type without an encoder. Lets callers refuse a format before recording.
bool IsEncoderAvailable(int fileTypeId);
