#pragma once
// The device-independent half of a capture recorder: a ring of blocks filled
// from the device's stream thread without lock or allocation, and one capture
// thread that drains it into a sink, and that goes on producing silent blocks
// at the device's buffer pace while the device delivers nothing, so the
// sink's stream follows the wall clock. Every block handed on carries the
// moments its first frame and its end were captured at on the steady clock,
// by the device's own clock (CStreamClock). A device with a period of several
// buffers hands them on together; the capture thread then wakes once a
// period, for all of them.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

#include "audio/capture_block.h"
#include "audio/stream_clock.h"
#include "foundation/binary_signal.h"
#include "foundation/drop_backlog_ring.h"

// What the capture thread needs of the opened stream.
struct CCaptureFormat {
  int sampleRate = 0;
  int framesPerBuffer = 0;
  int channels = 0;
  int buffersPerPeriod = 1;  // the device hands on this many buffers at a time
};

class CCapturePump {
 public:
  static constexpr int kCapacity = 100;      // blocks, about one second at rate/100
  static constexpr int kEmptyWaits = 10;     // buffers' time without a block before silence begins
  static constexpr int kSilentPeriods = 4;   // and at least this many periods of a longer-period device
  static constexpr int kIdleSleepMs = 10;    // pass pause while the stream has no format
  static constexpr int kFormatRefreshMs = 1000;
  // Samples a ring block holds before the stream has told its size (10 ms of
  // 48 kHz stereo).
  static constexpr size_t kDefaultBlockSamples = 960;

  using FormatFn = std::function<CCaptureFormat()>;

  CCapturePump();
  ~CCapturePump();
  CCapturePump(const CCapturePump&) = delete;
  CCapturePump& operator=(const CCapturePump&) = delete;

  // The key is stamped on silent blocks. A delivery in progress finishes
  // before SetSink returns, so a sink may go away once it has been replaced;
  // a sink must therefore not call SetSink from its OnData.
  void SetSink(IProcessCapture* sink, int key);
  int Key() const { return m_key.load(); }

  // Clears the stop request and the counts of the device's buffers and of
  // silence; done before the device opens.
  void Arm();
  // Starts the capture thread (one at a time). `format` answers the opened
  // stream's description; it is read at start and now and then while silent.
  void StartThread(FormatFn format);
  // Sets the stop request and wakes the thread; the device callback answers 2 from now on.
  void RequestStop();
  bool Stopping() const { return m_stopping.load(); }
  // Ends the capture thread (after RequestStop) and empties the queue.
  void Join();
  bool ThreadRunning() const { return m_thread.joinable(); }

  // Sizes the ring's blocks for a stream's buffers of `samples` samples, and
  // begins a new stream of the device: called once it is open and before it
  // starts. While the capture thread runs (a device restart) the blocks stay
  // as they are, and a larger buffer is spread over several of them.
  void PrepareRing(size_t samples);
  // Device stream thread: copies one buffer into the ring (a full ring is
  // emptied first), with its place in the device's stream and when it
  // arrived, and wakes the capture thread once a period's buffers are in.
  // Reads the clock once; takes no lock and allocates nothing.
  void Push(const int16_t* samples, int frames, int channels, int rate, int key);
  // Drops what the ring holds; only while the capture thread is stopped.
  void Clear();
  int Queued() const { return m_ring.Size(); }
  // Blocks lost because the ring was full, since the pump was made.
  int64_t DroppedBlocks() const { return m_ring.Dropped(); }

  // When the first frame handed on since the last Arm was captured, on the
  // steady clock (ns); 0 before the first block.
  int64_t FirstFrameNs() const { return m_firstFrameNs.load(std::memory_order_acquire); }

  // How much audio the device hands on at once, as its last two deliveries
  // tell (the period it delivers in, which may be longer than the one it
  // was opened with), in nanoseconds; 0 before a buffer.
  int64_t DeliveryNs() const { return m_deliveryNs.load(std::memory_order_relaxed); }

  // Buffers the device delivered since the last Arm.
  int64_t DeviceBuffers() const { return m_deviceBuffers.load(std::memory_order_relaxed); }
  // Whether the thread is handing on silence in place of a device that
  // delivers nothing, and how long the silence it handed on since the last
  // Arm lasts, in nanoseconds.
  bool Silent() const { return m_silent.load(std::memory_order_relaxed); }
  int64_t SilentNs() const { return m_silentNs.load(std::memory_order_relaxed); }

 private:
  // Buffers that arrive this close after each other came in one delivery.
  static constexpr int64_t kTogetherNs = 2000000;
  // Counts the buffer from `placeNs` to `endNs` of the stream, arrived at
  // `arrivalNs`, into the delivery it came in.
  void NoteDelivery(int64_t placeNs, int64_t endNs, int64_t arrivalNs);

  // A device buffer (or a part of one) as the ring holds it.
  struct Buffer {
    CCaptureBlock block;
    int64_t placeNs = 0;    // where it begins in its stream: the audio before it
    int64_t arrivalNs = 0;  // when the device handed it on
    uint32_t stream = 0;    // which opening of the device it came from
  };

  void ThreadMain();
  // Hands what the ring holds to the sink, in place, each block placed on
  // the steady clock by what all of them tell; answers how many.
  int DeliverQueued();
  // The queued buffers of one stream, oldest first, noted by the clock;
  // answers how many.
  int NoteQueued();
  // Hands on silence while the device delivers nothing, until it does again
  // or a stop comes.
  void DeliverSilenceWhileQuiet(std::chrono::steady_clock::time_point& lastRefresh);
  CCaptureFormat CurrentFormat() const;
  void RefreshFormat();
  void Deliver(CCaptureBlock& block);
  // Answers how many blocks were handed on: fewer when a stop came first.
  int64_t DeliverSilence(int64_t blocks, const CCaptureFormat& format);

  std::mutex m_sinkMutex;
  IProcessCapture* m_sink = nullptr;
  std::atomic<int> m_key{0};
  std::atomic<bool> m_stopping{false};

  CDropBacklogRing<Buffer> m_ring;
  size_t m_ringBlockSamples = 0;  // what a ring block takes at most: every one holds that much

  CBinarySignal m_signal;
  std::thread m_thread;
  // Sizing the ring (the device's opening thread) waits for a start or join
  // of the capture thread in progress; never taken on the device's stream thread.
  std::mutex m_sizingMutex;
  bool m_threadLive = false;  // from StartThread until Join has joined
  FormatFn m_formatFn;
  // The stream's format as last seen in a buffer or in its description.
  std::atomic<int> m_rate{0};
  std::atomic<int> m_frames{0};
  std::atomic<int> m_channels{0};
  std::atomic<int> m_buffersPerPeriod{1};
  CCaptureBlock m_silence;
  // The device's stream thread's: the audio of the stream so far, and the
  // opening it belongs to.
  CStreamLength m_deviceLength;
  uint32_t m_deviceStream = 0;
  std::atomic<uint32_t> m_openings{0};  // a new stream begins with each
  // The capture thread's: the device's clock, of the stream it follows, and
  // the moment the next block handed on begins at.
  CStreamClock m_clock;
  uint32_t m_clockStream = 0;
  int64_t m_nextNs = 0;
  int64_t m_lastArrivalNs = 0;    // of the last buffer noted
  int64_t m_deliveryStartNs = 0;  // place where the delivery going on began
  int64_t m_lastDeliveryNs = 0;   // the length of the one before it
  std::atomic<int64_t> m_deliveryNs{0};
  std::atomic<int64_t> m_firstFrameNs{0};
  std::atomic<int64_t> m_deviceBuffers{0};
  std::atomic<bool> m_silent{false};
  std::atomic<int64_t> m_silentNs{0};
};
