#pragma once
// The recording engine: turns one CArgOutput into one or more audio files.
// A capture recorder per source hands its blocks to a queue of that source's
// own, without lock or allocation; one output thread per recording brings
// each source to the steady clock's pace (CSourcePacer), runs the effect
// chains and the mixer and writes file after file with the FFmpeg encoder.
// Every file closed normally is reported with event 8, every recording ends
// with exactly one event 2. The engine's parts live in files of their own:
// output_recorder_start.cpp starts and places the sources,
// output_recorder_loop.cpp writes the files, output_recorder_feed.cpp takes
// the sources' blocks into them.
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
#include "audio/capture_block.h"
#include "audio/capture_tap.h"
#include "audio/effect_chain.h"
#include "audio/record_result.h"
#include "audio/recorder_seam.h"
#include "audio/recording_gate.h"
#include "audio/source_pacer.h"
#include "foundation/binary_signal.h"
#include "foundation/drop_backlog_ring.h"
#include "foundation/icmd.h"
#include "foundation/steady_clock.h"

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

class COutputRecorder : public IProcessCapture {
 public:
  // Blocks a source's queue holds, about five seconds of 10 ms blocks; a
  // full queue is emptied before the next block goes in, and the loss told.
  static constexpr int kBlockCapacity = 500;
  static constexpr int kCommandCapacity = 64;  // volume changes waiting
  static constexpr uint64_t kMinFreeBytes = 10485760;  // at or below: the disk is full
  // How long a source has to deliver its first buffer before the start fails.
  static constexpr std::chrono::milliseconds kFirstBufferWait{1000};
  // The sources' device period. Nothing waits on a single block of a file
  // (the time shown is refreshed every 200 ms, the file flushed every 250
  // ms), and each period costs every thread on the way a wake-up.
  static constexpr int kDevicePeriodMs = 80;
  // At the end, how much longer than a period a source has to hand on what
  // it captured up to the end (its delivery comes a few to some tens of
  // milliseconds later than its least delay, and wakes threads on its way);
  // after that what it lacks is silence.
  static constexpr std::chrono::milliseconds kEndSlack{50};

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
  // goes into the file (a source waited for a period at most), then the file
  // is closed and the thread joined.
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

  // What tests and benchmarks change or read beyond the reports.
  CRecorderSeam& Seam() { return m_seam; }
  // Captured blocks dropped because their source's queue was full, over
  // this recorder's life.
  int64_t DroppedBlocks() const { return m_blocks[0].Dropped() + m_blocks[1].Dropped(); }
  // Blocks the devices delivered that their capture recorders lost because
  // a capture thread fell a whole queue behind, over the recordings so far.
  int64_t CaptureDroppedBlocks() const { return m_captureDropped.load(); }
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
  // A source's resampler takes blocks of at least this many frames without
  // being made anew.
  static constexpr int kPacerBlockFrames = 1024;

  // What the output thread knows of a source's blocks.
  struct SourceFeed {
    bool recorded = false;
    CSourcePacer pacer;      // brings it to the steady clock's pace
    int64_t keptFrames = 0;  // taken into the recording
    int64_t capFrames = 0;   // the most it takes (the length limit); 0: no limit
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

  // What a source lost on its way into the recording, and how long one of
  // its blocks lasts; by key, from Start to the recording's end.
  struct SourceLoss {
    int64_t queueDroppedAtStart = 0;  // the recorder's queue's count when it started
    int64_t blocks = 0;               // lost, once the recording ended
    int64_t blockNs = 0;
    int64_t periodNs = 0;             // how long its device's period lasts
  };

  // output_recorder_start.cpp: settings made whole, the sources started
  // and placed on the steady clock.
  void NormalizeSources();
  void PrepareFolder();
  bool StartSources(COutputWhy& why);
  // False, with the lines that tell why, when the source cannot record.
  bool StartSource(int key, int type, const std::wstring& name, const std::wstring& id,
                   std::vector<IOutputCall::CResultLine>& why);
  // Waits until every started source's device delivered a buffer and a
  // block is queued; false, with the lines of the sources that did not.
  bool AwaitFirstBuffers(std::vector<IOutputCall::CResultLine>& why);
  // The recording starts where every source records; answers that moment.
  int64_t PlaceStart();
  bool FailStart(const COutputWhy& why);

  // output_recorder_loop.cpp: the output thread and its files.
  void OutputThread(CArgOutput args);
  // Makes the chains for the sources' formats; 0 or the recording's code.
  int SetupChains(Run& run);
  // The recording's error code; `why` gets what the user is told of it.
  int RunFiles(Run& run, COutputWhy& why);
  // Ends one file's run: reports it and counts it; answers its code.
  int EndFile(Run& run, int encoderResult, COutputWhy& why);
  int EncodeFill(Run& run, AVStream* stream, AVCodecContext* context, AVFrame* frame);
  int CheckRound(Run& run, AVCodecContext* context);
  bool DiskFull(Run& run);
  // How many samples the next frame of the file takes: a frame, or fewer
  // where the split length or the length limit falls inside it.
  int NextFrameSamples(Run& run, AVCodecContext* context);
  // The fewest samples a file of the run's format holds.
  static int64_t LeastSamples(Run& run, AVCodecContext* context);
  int PullFrame(Run& run, AVCodecContext* context, AVFrame* frame, int wanted);
  int PullRest(Run& run, AVCodecContext* context, AVFrame* frame);
  // Counts the frame's samples into the file and the time shown.
  void CountFrame(Run& run, AVCodecContext* context, AVFrame* frame, int samples);
  // What the user is told of a file's or a recording's end with `code`.
  COutputWhy ExplainEnd(Run& run, int code, int encoderResult);
  // Adds what the sources lost on their way to `why`; answers whether they
  // lost anything.
  bool ExplainLoss(Run& run, COutputWhy& why);
  void NameNextFile(Run& run);

  // output_recorder_feed.cpp: the sources' blocks into the chains.
  int StartDraining(Run& run, int frameSize, AVCodecContext* context);
  // Takes the sources' blocks until each has given what it captured up to
  // the gate's close, or a period after it; what a source lacks then is
  // silence. Answers an error of the chain.
  int AwaitSourcesEnd(Run& run, int frameSize, AVCodecContext* context);
  // Whether every recorded source gave what the length limit lets it.
  bool SourcesAtLimit(const Run& run);
  // Whether every recorded source gave its frames up to `endNs`, or what
  // the length limit lets it.
  void LogShortSources(const Run& run, int64_t endNs);
  int64_t LongestPeriodNs(const Run& run);
  bool SourcesReached(const Run& run, int64_t endNs);
  // Takes what is queued: the volume changes, then each source's blocks.
  int HandleQueued(Run& run, int frameSize, AVCodecContext* context);
  int FeedBlock(Run& run, const CCaptureBlock& block, AVCodecContext* context, int frameSize, int64_t nowNs);
  // Rebuilds the chains when a block's format or the encoder's differs
  // from what they were made for; answers an error of the chain.
  int FollowFormats(Run& run, const CCaptureBlock& block, AVCodecContext* context, int frameSize);
  // Paced frames of a source that start at `startNs`, into its chain as
  // far as they lie in the recording's open time.
  void TakePaced(Run& run, int key, const int16_t* samples, int frames, int64_t startNs);
  int SetSourceVolume(Run& run, const CCmdProcessSetVolume& command);

  // output_recorder.cpp
  void Push(std::shared_ptr<ICmd> command);
  // The queue of a source's blocks.
  CDropBacklogRing<CCaptureBlock>& BlocksOf(int sourceKey);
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
  std::atomic<int> m_wakeCommands{1};  // queued commands that wake the output thread
  // Blocks captured after this moment are not queued (0: all are): they lie
  // past the end, and a slow encoder still finishing the file would see
  // them fill a source's queue and push out what it has yet to take.
  std::atomic<int64_t> m_queueUntilNs{0};
  static constexpr int64_t kPastTheEndNs = 2 * kNsPerSecond;

  // Open from the recording's start to its end but for its pauses; the
  // output thread takes the frames captured in open time.
  CRecordingGate m_gate;
  std::chrono::milliseconds m_lengthLimit{0};

  std::array<std::shared_ptr<CCaptureTap>, 2> m_taps{std::make_shared<CCaptureTap>(),
                                                     std::make_shared<CCaptureTap>()};

  // The sources' signal as their capture recorders ended, the devices they
  // were started on and what they lost, by key; under the recorder-map mutex.
  std::map<int, SourceSignal> m_endedSignal;
  std::map<int, std::wstring> m_sourceNames;
  std::array<SourceLoss, 2> m_loss;

  std::unique_ptr<std::thread> m_outputThread;
  bool m_systemStarted = false;
  bool m_micStarted = false;

  CRecorderSeam m_seam;
  FileStartFn m_fileStart;
  // Why the output folder could not be made in the last Start (errno, and
  // the text for the user); read by the output thread.
  int m_folderError = 0;
  std::wstring m_folderCause;
};
