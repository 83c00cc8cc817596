// Records the default microphone into a file of the given format until it is
// killed: the tests end it with SIGKILL to see what an abrupt end leaves.
// Prints the file's path on a line of its own once the recording runs.
//   record_child FORMAT FOLDER
#include <chrono>
#include <cstdio>
#include <thread>

#include "audio/format_catalog.h"
#include "audio/output_recorder.h"
#include "audio/audio_device_service.h"
#include "foundation/text_codec.h"

int main(int argc, char** argv) {
  SetPortAudioEnvironment();  // before any thread can read the environment
  if (argc != 3) return 2;
  COutputRecorder recorder;
  CArgOutput& s = recorder.settings;
  s.sourceMode = SOURCE_MODE_MIC;
  s.micName = kDeviceInCaptureDefault;
  s.formatId = GetFileTypeByExt(Utf8ToUnicodeStr(argv[1])).id;
  const CFileTypeInfo type = GetFileTypeById(s.formatId);
  if (type.audioOutputs.empty()) return 2;
  const CAudioFormatEntry& entry = type.audioOutputs.front();
  s.quality = entry.options.at(entry.defaultIndex).value;
  s.outputDir = Utf8ToUnicodeStr(argv[2]);
  s.MakeFileName();
  if (!recorder.Start()) return 1;
  std::printf("%s\n", UnicodeToUtf8Str(recorder.settings.outputDir + recorder.settings.fileName).c_str());
  std::fflush(stdout);
  for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
}
