#pragma once
// The built-in speaker-test clip (headerless PCM: signed 16-bit little
// endian, mono, 44100 Hz) in the clip folder of the program-data folder.
#include <cstdio>
#include <string>

// The clip's path (<program data>/watermark/vezoda_st_os_44100_1.pcm),
// writing the file first when it is missing; the path also when that fails.
// Serialised, callable from any thread.
std::wstring ExtractTestClip();

// Writes the clip again at start-up (restoring a changed or cut file) and
// holds it open for reading while the program runs.
class CBuiltinClips {
 public:
  CBuiltinClips();
  ~CBuiltinClips();
  CBuiltinClips(const CBuiltinClips&) = delete;
  CBuiltinClips& operator=(const CBuiltinClips&) = delete;

  void Close();

  std::FILE* testClipFile = nullptr;  // null when the clip could not be written
};
