#pragma once
// The recording engine: turns one CArgOutput into one or more audio files.
// A capture recorder per source hands its blocks to a queue of that source's
// own, without lock or allocation; one output thread per recording runs the
// effect chains and the mixer and writes file after file with the FFmpeg
// encoder. Every file closed
// normally is reported with event 8, every recording ends with exactly one
// event 2.
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "audio/arg_output.h"
#include "audio/audio_recorder.h"
#include "foundation/binary_signal.h"
#include "audio/capture_block.h"
#include "audio/capture_tap.h"
#include "foundation/drop_backlog_ring.h"
#include "audio/effect_chain.h"
#include "foundation/icmd.h"
#include "audio/ff_output_io.h"
#include "audio/recording_gate.h"

struct AVCodecContext;
struct AVFrame;
struct AVStream;
class CqFFFileEncode;

// The recorder's state word. The hub pauses and resumes by setting and
// clearing REC_STATE_PAUSED.
enum RecorderState : int {
  REC_STATE_RECORDING = 1,
  REC_STATE_STOP = 2,
  REC_STATE_PAUSED = 4,
};

// Recorder error codes. Those of a file that cannot be made are FFmpeg's
// AVERROR values of the system's error; an error of another kind keeps its
// AVERROR value as its code.
enum RecordError : int {
  ERR_REC_OK = 0,
  ERR_REC_OPEN_DEVICE = 1,
  ERR_REC_CREATE_FILE = -1,
  ERR_REC_NO_FOLDER = -2,       // AVERROR(ENOENT), also ENOTDIR
  ERR_REC_NO_PERMISSION = -13,  // AVERROR(EACCES)
  ERR_REC_ENCODE_PARAMS = -22,  // AVERROR(EINVAL)
  ERR_REC_READ_ONLY = -30,      // AVERROR(EROFS)
  ERR_REC_CHAIN_INIT = -50,
  ERR_REC_CHAIN_RESET = -51,
  ERR_REC_CHAIN_START = -52,
  ERR_REC_DISK_FULL = -53,      // the reserve is reached, or ENOSPC, EDQUOT, EIO
  ERR_REC_ENCODER_CONTEXT = -80,
  ERR_REC_NO_ENCODER = -81,     // FFmpeg has no encoder for the format
  ERR_REC_OPEN_ENCODER = -82,   // the encoder did not open with the settings
};

// The recorder's code of a file's system error (an AVERROR of errno): one of
// the codes above, or the value itself for an error they do not name.
int RecordCodeOfFileError(int averror);

// Code -> text of the recorder's errors; read-only after static initialisation.
extern const std::map<int, std::wstring> g_recordErrorText;
// The text of `code`; empty for a code the table lacks.
std::wstring RecordErrorText(int code);

// The output thread's commands (captured blocks come through the sources'
// block queues).
enum : int {
  CMD_PROCESS_SET_VOLUME = 2,
};

class CCmdProcessSetVolume : public ICmd {
 public:
  CCmdProcessSetVolume(int key, float value) : sourceKey(key), ratio(value) {}
  int GetType() const override { return CMD_PROCESS_SET_VOLUME; }
  int sourceKey = 0;
  float ratio = 1.0f;
};

// Receiver of a recording's status reports.
class IOutputCall {
 public:
  enum : int {
    OUTPUT_EVENT_FINISHED = 2,     // the recording ended; always the last report
    OUTPUT_EVENT_FILE_DONE = 8,    // a file was closed normally
    OUTPUT_EVENT_NONE = -99999,    // an encoder run ended without a normal file end
  };
  enum : int {
    OUTPUT_RESULT_OK = 0,
    OUTPUT_RESULT_FAIL = -99999,   // only in final reports
  };

  // One line of what the user is told of a result: a text of the program
  // (translated by whoever shows it), with "%s" standing for each of `args`
  // in turn.
  struct CResultLine {
    std::wstring format;
    std::vector<std::wstring> args;
  };

  struct COutputCallInfo {
    int32_t event = 0;
    int32_t result = 0;
    std::wstring text;   // the error text, or empty
    std::wstring path;   // outputDir + fileName at the time (event 8: the file just closed)
    int32_t fileIndex = 0;  // files finished before this report
    void* userData = nullptr;
    int32_t code = 0;    // the recording's error code (RecordError or FFmpeg's), 0 for none
    std::wstring cause;  // why, in the system's words when no text of ours says it, with the path; or empty
    std::vector<CResultLine> details;  // what else the user is told: the file, the device, the room
    std::wstring keptPath;  // a recording ended by a full disk: its last file kept, or empty
  };

  virtual ~IOutputCall() = default;
  // Called on the output thread, or on the caller of Start for a start
  // failure. The record lives only during the call. Must not wait for the
  // thread that calls COutputRecorder::Stop.
  virtual int OnOutputCall(COutputCallInfo* info) = 0;
};

// Why a recording or a file ended as it did, beyond its code's text.
struct COutputWhy {
  std::wstring cause;
  std::vector<IOutputCall::CResultLine> details;
  std::wstring keptPath;
};

// Builds a report from `settings` and hands it to its receiver; 0 without one.
int ReportOutputStatus(const CArgOutput& settings, int event, int result, const std::wstring& text,
                       int code = 0, const COutputWhy& why = {});

// What the user is shown of a result: the error text (translated by the
// caller), followed by the cause when there is one.
std::wstring ResultTextWithCause(const std::wstring& text, const std::wstring& cause);

// The lines the user is shown of a result: the error text with the cause,
// then each detail; every text of the program goes through `translate`.
using ResultTranslateFn = std::function<std::wstring(const std::wstring& source)>;
std::vector<std::wstring> ResultLines(const IOutputCall::COutputCallInfo& info, const ResultTranslateFn& translate);
// `format` with each "%s" replaced by the next of `args` (an argument is
// never read as a format).
std::wstring FillResultLine(const std::wstring& format, const std::vector<std::wstring>& args);

// How long `ms` milliseconds are, as the window's clock shows them ("01:02:03").
std::wstring ResultDurationText(int64_t ms);
// A number of bytes in MiB with one decimal ("5.0 MiB").
std::wstring ResultSizeText(uint64_t bytes);

class COutputRecorder : public IProcessCapture {
 public:
  // Blocks a source's queue holds, about five seconds of 10 ms blocks; a
  // full queue is emptied before the next block goes in.
  static constexpr int kBlockCapacity = 500;
  static constexpr int kCommandCapacity = 64;  // volume changes waiting
  static constexpr uint64_t kMinFreeBytes = 10485760;  // at or below: the disk is full
  // How long a source has to deliver its first buffer before the start fails.
  static constexpr std::chrono::milliseconds kFirstBufferWait{1000};
  // The sources' device period. Nothing waits on a single block of a file
  // (the time shown is refreshed every 200 ms, the file flushed every 250
  // ms), and each period costs every thread on the way a wake-up.
  static constexpr int kDevicePeriodMs = 80;

  // Free bytes of the volume of a folder; nullopt when unknown.
  using FreeSpaceFn = std::function<std::optional<uint64_t>(const std::wstring& folder)>;

  COutputRecorder();
  ~COutputRecorder() override;
  COutputRecorder(const COutputRecorder&) = delete;
  COutputRecorder& operator=(const COutputRecorder&) = delete;

  // Starts the capture recorders and the output thread; false (after a
  // final report with code 1 that names the source and why) when a source
  // cannot start: its device is not there, has no stream (it would record
  // silence), or delivers no buffer within kFirstBufferWait. A source that
  // starts has at least one block queued when Start answers.
  bool Start();
  // Ends the recording at this moment: what every source captured up to it
  // goes into the file, then the file is closed and the thread joined.
  void Stop();
  // Pauses or resumes at this moment: sets or clears REC_STATE_PAUSED in
  // the state word, and every source leaves out what it captures from the
  // pause until the resume.
  void SetPaused(bool paused);
  // The next recordings end by themselves `length` after their start, time
  // paused included (a pause does not move the end), every source cut at
  // the same moment; zero: they end when stopped. Set before Start.
  void SetLengthLimit(std::chrono::milliseconds length) { m_lengthLimit = length; }
  // Queues a new "volume_ratio" for a source's chain (key SOURCE_MIC or SOURCE_SYSTEM).
  void SetVolume(float ratio, int sourceKey);
  // False without a capture recorder for the source (SOURCE_MIC or
  // SOURCE_SYSTEM); else whether its requested channel count is below 3.
  bool IsSourceMonoOrStereo(int sourceKey);

  // A capture thread's block: copied into its source's queue. Takes no lock
  // and, once the queue is prepared for the source's blocks, allocates nothing.
  int OnData(CCaptureBlock* block) override;
  // Sizes every slot of the source's queue for blocks of `samples` samples;
  // called as its capture thread starts, before the output thread does.
  void PrepareBlocks(int key, size_t samples) override;

  // The settings of the next recording; assigned before Start.
  CArgOutput settings;
  std::atomic<int> state{0};
  std::atomic<int64_t> samplesInFile{0};
  // Milliseconds recorded so far, over every file of the recording (pauses
  // not counted); negative until the first block is encoded.
  std::atomic<int64_t> elapsedMs{-1};

  // Called on the output thread with the full path of each file of a
  // recording just before the file is created (a split calls it for every
  // part), so its owner can note the file first; set before Start.
  using FileStartFn = std::function<void(const std::wstring& path)>;
  void SetFileStartFn(FileStartFn onFileStart) { m_fileStart = std::move(onFileStart); }

  // Replaces the free-space query (GetDiskFreeSpaceOfPath); for tests.
  void SetFreeSpaceQuery(FreeSpaceFn query);
  // Replaces the writes to the output files (tests make them fail like a
  // full disk); set before Start.
  void SetFileWriteFn(CqFFOutputIO::WriteFn write) { m_writeFn = std::move(write); }
  // Captured blocks dropped because their source's queue was full, over
  // this recorder's life.
  int64_t DroppedBlocks() const { return m_blocks[0].Dropped() + m_blocks[1].Dropped(); }
  // Frames the sources gave the recording since the last Start, of all
  // sources together: what they captured while it was not paused.
  int64_t CapturedFrames() const { return m_capturedFrames.load(); }
  // Blocks the devices delivered that their capture recorders lost because
  // a capture thread fell a whole queue behind, over the recordings so far.
  int64_t CaptureDroppedBlocks() const { return m_captureDropped.load(); }
  // The longest device callback of a capture recorder and the length of one
  // device buffer (the longest source's), over the recordings so far; ns.
  int64_t CallbackWorstNs() const { return m_callbackWorstNs.load(); }
  int64_t CaptureBlockNs() const { return m_captureBlockNs.load(); }
  // Blocks and commands waiting for the output thread.
  int QueuedCommands();
  // A second receiver of a source's captured blocks (key SOURCE_MIC or
  // SOURCE_SYSTEM), for the live waveform; null for another key. It lives as
  // long as its last holder.
  std::shared_ptr<CCaptureTap> Tap(int sourceKey);
  // Whether each source's capture recorder started in the last Start.
  bool SystemStarted() const { return m_systemStarted; }
  bool MicStarted() const { return m_micStarted; }

  // A source's signal in the running recording, or as it ended.
  struct SourceSignal {
    bool recorded = false;  // the source is (was) part of the recording
    bool silent = false;    // its device delivers nothing just now
    int64_t silentNs = 0;   // how long it delivered nothing, in all
  };
  // Of SOURCE_MIC or SOURCE_SYSTEM; from any thread.
  SourceSignal GetSourceSignal(int sourceKey);

 private:
  // What the output thread knows of a source's blocks.
  struct SourceFeed {
    bool recorded = false;
    int64_t originNs = 0;    // the steady clock's time where its stream begins
    int64_t keptFrames = 0;  // taken into the recording
    int64_t capFrames = 0;   // the most it takes (the length limit); 0: no limit
    int64_t reachedNs = 0;   // the capture time of the end of its last block
    int64_t lastBlockNs = 0; // when its last block was taken
  };

  // What the output thread works with for one recording.
  struct Run {
    CArgOutput args;
    CqFFFileEncode* encoder = nullptr;
    CEffectChain chain;
    CCaptureBlock systemFormat;  // only channels and rate are used
    CCaptureBlock micFormat;
    ChainFormat out;
    std::wstring diskFolder;
    int fillCode = 0;
    bool split = false;
    bool end = false;
    int64_t samplesBefore = 0;  // in the files finished before this one
    bool draining = false;  // the recording ends: what is left goes into the file
    bool nothing = false;   // the file ends without a sample: it is not kept
    std::optional<uint64_t> freeBytes;  // as the last reserve check saw it
    std::wstring lastKept;  // the last file kept, and its length
    int64_t lastKeptMs = 0;
    std::wstring cause;
    std::array<SourceFeed, 2> sources;  // by source key
    std::chrono::milliseconds lengthLimit{0};
    int64_t limitSamples = 0;  // of the encoder's format, once known; 0: no limit
  };

  // The steps of Start: the devices "both" records by default, the output
  // folder made, the sources started with their first buffers in (false,
  // with why, when one cannot record), the gate opened where all record.
  void ApplyDefaultDevices();
  void PrepareOutputFolder();
  bool StartSources(COutputWhy& why);
  void StartAtCommonMoment(int64_t askedNs);
  // False, with the lines that tell why, when the source cannot record.
  bool StartSource(int key, int type, const std::wstring& name, const std::wstring& id,
                   std::vector<IOutputCall::CResultLine>& why);
  // Waits until every started source's device delivered a buffer and a
  // block is queued; false, with the lines of the sources that did not.
  bool AwaitFirstBuffers(std::vector<IOutputCall::CResultLine>& why);
  // What the user is told of a file's or a recording's end with `code`.
  COutputWhy ExplainEnd(Run& run, int code, int encoderResult);
  void NameNextFile(Run& run);
  void Push(std::shared_ptr<ICmd> command);
  // The queue of a source's blocks.
  CDropBacklogRing<CCaptureBlock>& BlocksOf(int sourceKey);

  void OutputThread(CArgOutput args);
  // The recording's error code; `why` gets what the user is told of it.
  int RunFiles(Run& run, COutputWhy& why);
  int EncodeFill(Run& run, AVStream* stream, AVCodecContext* context, AVFrame* frame);
  int CheckRound(Run& run, AVCodecContext* context);
  bool DiskFull(Run& run);
  int StartDraining(Run& run, int frameSize, AVCodecContext* context);
  // Takes the sources' blocks until each has given what it captured up to
  // the gate's close (or gives no more); answers an error of the chain.
  int AwaitSourcesEnd(Run& run, int frameSize, AVCodecContext* context);
  // Whether every recorded source gave what the length limit lets it.
  bool SourcesAtLimit(const Run& run);
  // How many samples the next frame of the file takes: a frame, or fewer
  // where the split length or the length limit falls inside it.
  int NextFrameSamples(Run& run, AVCodecContext* context);
  // The fewest samples a file of the run's format holds.
  static int64_t LeastSamples(Run& run, AVCodecContext* context);
  int PullRest(Run& run, AVCodecContext* context, AVFrame* frame);
  // Takes what is queued: the volume changes, then each source's blocks.
  int HandleQueued(Run& run, int frameSize, AVCodecContext* context);
  int FeedBlock(Run& run, const CCaptureBlock& block, AVCodecContext* context, int frameSize, int64_t nowNs);
  int SetSourceVolume(Run& run, const CCmdProcessSetVolume& command);
  void StopRecorders();

  std::mutex m_recorderMutex;
  std::map<int, CqAudioRecoder> m_recorders;

  CBinarySignal m_cmdSignal;
  // By source key: each has one producer, its capture thread, and the
  // output thread as its consumer, which reads the blocks in place.
  std::array<CDropBacklogRing<CCaptureBlock>, 2> m_blocks;
  // Held by whoever queues a command (SetVolume), never on a block's way;
  // the output thread takes the commands without it.
  std::mutex m_cmdMutex;
  CDropBacklogRing<std::shared_ptr<ICmd>> m_commands{kCommandCapacity};
  std::atomic<int64_t> m_captureDropped{0};
  std::atomic<int64_t> m_callbackWorstNs{0};
  std::atomic<int64_t> m_captureBlockNs{0};
  std::atomic<int64_t> m_capturedFrames{0};
  std::atomic<int> m_wakeCommands{1};  // queued commands that wake the output thread

  // Open from the recording's start to its end but for its pauses; the
  // output thread takes the frames captured in open time.
  CRecordingGate m_gate;
  std::chrono::milliseconds m_lengthLimit{0};
  // Where each source's stream begins on the steady clock, by key, as the
  // recording started.
  std::array<int64_t, 2> m_streamStarts{};

  std::array<std::shared_ptr<CCaptureTap>, 2> m_taps{std::make_shared<CCaptureTap>(),
                                                     std::make_shared<CCaptureTap>()};

  // The sources' signal as their capture recorders ended, and the devices
  // they were started on, by key; under the recorder-map mutex.
  std::map<int, SourceSignal> m_endedSignal;
  std::map<int, std::wstring> m_sourceNames;

  std::unique_ptr<std::thread> m_outputThread;
  bool m_systemStarted = false;
  bool m_micStarted = false;

  std::mutex m_queryMutex;
  FreeSpaceFn m_freeSpace;
  CqFFOutputIO::WriteFn m_writeFn;
  FileStartFn m_fileStart;
  // Why the output folder could not be made in the last Start (errno, and
  // the text for the user); read by the output thread.
  int m_folderError = 0;
  std::wstring m_folderCause;
};
