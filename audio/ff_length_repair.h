#pragma once
// Gives a recording that a crash, a kill or a power cut cut off the length it
// really has, where its format keeps the length in a header that only the
// end of a recording writes: the WAV, AIFF and AU size fields, FLAC's
// STREAMINFO sample count, the ASF (WMA) header, and the index of an MP4-family
// file still written as fragments. Formats that keep no length (MP3, Ogg,
// AAC, AC3, MP2, AMR), and files whose header already tells their length,
// stay as they are.
//
// The repaired file is written beside the recording under a hidden name,
// flushed, checked (it must open and tell the length its audio has), then
// renamed over it in one step, keeping its times: the recording is the old
// file or the repaired one whenever the program ends, never a broken one. When
// any step fails the recording stays byte-identical.
#include <string>

struct CLengthRepair {
  enum Outcome {
    kUnchanged,  // nothing to repair (or a format without a length in its header)
    kRepaired,   // the header now tells the length
    kFailed,     // it could not be repaired; the file is as it was
  };
  Outcome outcome = kUnchanged;
  std::wstring detail;  // what was found or done, for the debug log
};

CLengthRepair RepairRecordingLength(const std::wstring& path);

// The hidden file a repair of `path` writes until it is complete; what a
// kill during a repair leaves there can go.
std::wstring LengthRepairTempPath(const std::wstring& path);
