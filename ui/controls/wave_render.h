#pragma once
// The live waveform's renderer: captured blocks are queued by the capture
// thread, a reduce thread turns every batch of blocks into one min/max column
// per channel in a ring, and a draw thread paints the ring's first channel
// into an off-screen cairo surface and publishes a copy for the UI thread.
//
// A draw turn takes the ring's lock inside the canvas's; every other lock is
// held alone, never with another. The block and command queues take none. The block queue's slots and the reduce thread's batch keep their
// sample buffers and pass them back to the capture side, so queuing a block
// neither allocates nor copies samples. Redraw requests coalesce: while one
// waits for the draw thread no other is queued, and a draw turn renders once.
//
// Pictures come at the pace the eye can follow a scroll of one pixel a
// column: the reduce thread is woken once a picture's columns are queued
// (kFrameBatches batches and the block kept behind), works them all off and
// asks for one redraw. A picture thus stands for about 100 ms at the default
// block size.
//
// The canvas is kept between turns as a ring of pixel columns: the column
// between two time steps is drawn once, where the ring's origin puts it, and
// a turn draws only the columns its new steps add. A column is written
// straight into the pixels: the shape's edge in it is a straight line
// between two points on the column's sides, and each pixel gets the share
// of it the shape covers (the smooth edge a high-quality polygon fill makes).
// Published pictures are rings too, from a small pool whose surfaces are
// reused once nobody holds them: publishing brings a pooled picture up to the
// canvas by copying only the columns drawn since that picture was last
// published (and where its edge columns were), then draws its two edge
// columns where its origin puts them (the rise from the centre point at the
// left, the newest step's flat end at the right). A turn with nothing new publishes nothing; nor does a
// turn whose outline is the last published one's (a steady tone or silence
// scrolls into the same pixels), which the step heights tell without
// reading a pixel. The draw thread tells its owner of each
// picture it publishes, so the UI thread need not look for them. While the
// owner says its picture cannot be seen, the draw thread draws nothing and
// owes a picture it draws once the owner can show it again.
#include <cairo.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "foundation/binary_signal.h"
#include "audio/capture_block.h"
#include "foundation/drop_backlog_ring.h"
#include "foundation/icmd.h"
#include "platform/kit/direct_strip.h"

// An image surface shared between the draw thread and the UI thread.
using CairoSurfacePtr = std::shared_ptr<cairo_surface_t>;

// A published picture: its pixel columns kept as a ring, display column x
// at surface column (origin + x) modulo the width.
struct WavePicture {
  CairoSurfacePtr surface;
  int origin = 0;
  explicit operator bool() const { return static_cast<bool>(surface); }
  bool operator==(const WavePicture&) const = default;
};

// One time step of one channel: the lowest sample that was 0 or negative and
// the highest positive one.
struct WaveColumn {
  int min = 0;
  int max = 0;
  bool operator==(const WaveColumn&) const = default;
};

// A fixed-capacity circular store of columns. Once it has wrapped, head is
// also the oldest column.
class CWaveRing {
 public:
  // Drops everything: `capacity` zero columns, head 0.
  void Reset(int capacity);
  // Writes from head on, wrapping; nothing when the capacity is 0.
  void Append(const WaveColumn* columns, size_t count);
  // All columns, oldest first.
  void Linearize(std::vector<WaveColumn>* out) const;
  // The column `index` places after the oldest (index < Capacity()).
  const WaveColumn& FromOldest(int index) const;
  std::vector<WaveColumn> Linearize() const;
  // A new capacity keeping the newest columns (widening puts zero columns
  // before them).
  void ChangeCapacity(int capacity);

  int Capacity() const { return m_capacity; }
  int Head() const { return m_head; }

 private:
  int m_capacity = 0;
  int m_head = 0;
  std::vector<WaveColumn> m_columns;
};

enum : int { CMD_FLUSH_IMG = 3 };

// Tells the draw thread to redraw and publish.
class CCmdFlushImg : public ICmd {
 public:
  int GetType() const override { return CMD_FLUSH_IMG; }
};

// How a published picture differs from an earlier one: it is the earlier
// one moved `shift` pixels to the left with the first column and the columns
// from `rightFrom` on drawn anew, or, when `whole`, anything may differ.
struct WavePictureChange {
  bool whole = false;
  int shift = 0;
  int rightFrom = 0;
  bool None() const { return !whole && shift == 0; }
  // This change, then `next`, over a picture `width` pixels wide.
  WavePictureChange Then(const WavePictureChange& next, int width) const;
};

class CWaveRender {
 public:
  static constexpr int kBlockCapacity = 100;
  static constexpr int kBatchSize = 5;
  // Columns a picture waits for: the reduce thread is woken once this many
  // batches and the block kept behind are queued.
  static constexpr int kFrameBatches = 2;
  static constexpr size_t kCommandBound = 8;
  static constexpr int kPaletteSize = 12;
  static constexpr std::uint32_t kWaveColor = 0xFFFF9623;  // ARGB
  static constexpr std::uint32_t kAltColor = 0xFF22F2B4;

  CWaveRender();
  ~CWaveRender();
  CWaveRender(const CWaveRender&) = delete;
  CWaveRender& operator=(const CWaveRender&) = delete;

  // Capture thread: queues the block, taking over its samples (the block is
  // left without samples). A full queue is emptied first.
  void PushBlock(CCaptureBlock* block);
  // Capture thread, when no more blocks come for a while (paused): the
  // blocks queued short of a picture are reduced all the same.
  void WorkOffQueued();

  // UI thread: a new canvas and published image of the size, the ring
  // resized to width x channels keeping the newest columns, and, when nothing
  // is 0, a fresh picture published at once. The control stops the threads
  // first; its locks make it safe while they run all the same.
  void Resize(int width, int height, int channels, int framesPerBuffer);
  // Called on the draw thread after each picture it publishes; set while the
  // threads are stopped.
  void SetPublishedHandler(std::function<void()> handler) { m_onPublished = std::move(handler); }
  // Where the window lends it a strip (set while the threads are stopped),
  // each picture goes onto the window through it from the draw thread, and
  // the handler hears only of those it could not take.
  void SetDirectStrip(std::shared_ptr<SOUI::IDirectStrip> strip) { m_strip = std::move(strip); }
  // Whether a picture went onto the window through the strip since the
  // last call; and how many did in all.
  bool TakeShownDirectly() { return m_shownDirectly.exchange(false); }
  std::uint64_t DirectPictures() const { return m_directPictures.load(); }
  // Starts the reduce and then the draw thread, each when absent; clears the stop flag.
  void StartThreads();
  // Ends the reduce thread, then the draw thread (each when present).
  void StopThreads();
  bool ThreadsRunning() const { return m_reduceThread.joinable() || m_drawThread.joinable(); }

  // The last published picture in display order (null when there is none);
  // the same surface until another is published.
  CairoSurfacePtr GetImage();
  // The last published picture as the painter that shows it takes it (a
  // ring, not copied): with what changed since the picture this call
  // returned last time (all of it the first time), and its serial.
  WavePicture TakeImage(WavePictureChange* change, std::uint64_t* serial);
  // Counts the pictures published, so a painter can tell a new one.
  std::uint64_t ImageSerial() const { return m_imageSerial.load(std::memory_order_acquire); }
  // Counts the published pictures whose handler has returned: a picture is
  // only fully out (its showing asked for) once this moves too.
  std::uint64_t AnnouncedCount() const { return m_announced.load(std::memory_order_acquire); }
  // Brings the canvas up to the ring (draw thread, or a caller while the
  // threads are stopped): false when nothing had changed since the last time.
  bool Render();

  // Whether the owner's picture can be seen (UI thread). While it cannot,
  // draw turns draw nothing; once it can again, the picture owed is drawn.
  void SetShowing(bool showing);
  bool Showing() const { return m_showing.load(); }

  // Palette entry `index` (0..11) as ARGB; the waveform is filled with entry 0.
  // Changed only while the threads are stopped.
  void SetPaletteColor(int index, std::uint32_t argb);
  std::uint32_t PaletteColor(int index) const { return m_palette[index]; }

  // All columns zero at the same capacity, head 0.
  void ClearRing();

  // One turn of each worker, for the threads and for tests that drive the
  // renderer without them: the reduce step, which reduces every full batch
  // queued but the block kept behind and asks for one redraw (false when 5
  // or fewer blocks were queued, and then nothing else happened), and the
  // draw step.
  bool ReduceBatch();
  void DrawPending();

  int QueuedBlocks();
  size_t QueuedCommands();
  // The ring's columns oldest first, and its channel count.
  std::vector<WaveColumn> RingColumns(int* channels);

 private:
  // Where a time step's outline points lie: the upper outline's y (at
  // least one pixel above the centre line) and the lower one's.
  struct StepY {
    int upper = 0, lower = 0;
    bool operator==(const StepY&) const = default;
  };

  void ReduceLoop();
  void DrawLoop();
  // Takes one batch out of the queue and appends its columns; false when
  // the queue held a batch or less.
  bool ReduceOne();
  void RequestDraw();
  // False when there is no canvas or it shows the last published picture;
  // else the picture and how it differs from the one published before.
  bool Publish(WavePicture* published = nullptr, WavePictureChange* change = nullptr);
  void AppendColumns(int channels);
  // The pixel columns between steps [from, to] (display order) onto the
  // canvas ring, each where the ring keeps it.
  void DrawSteps(int from, int to, int width);
  // The two edge columns of a picture whose display order starts at `origin`.
  void DrawEdges(cairo_surface_t* picture, int origin, int width, int height);
  // Canvas columns [left, right) changed: every pooled picture copies them
  // when it is next published.
  void MarkDrawn(int left, int right);
  void DrawLinear(int width, int height);
  void FillColumn(cairo_surface_t* surface, int x, const StepY& from, const StepY& to) const;
  static StepY HeightOf(const WaveColumn& column, int y0);

  // Guards the canvas: Resize replaces it, Render draws on it and Publish
  // copies it. Render's scratch below too.
  std::mutex m_canvasMutex;
  CairoSurfacePtr m_canvas;
  std::uint64_t m_canvasSerial = 0;   // counts the canvases Resize made
  // What the canvas shows: the ring's epoch and step count it was drawn at,
  // on which canvas. A new epoch (any change but appended steps) redraws it all.
  std::uint64_t m_drawnCanvas = 0;
  std::uint64_t m_drawnEpoch = 0;
  std::int64_t m_drawnSteps = 0;
  // The canvas column of the pixel column between the oldest step and the
  // next; the others follow it, wrapping. Without a ring as wide as the
  // canvas (no channels) the canvas is drawn in display order instead.
  int m_origin = 0;
  bool m_linear = false;
  // The outline points of the drawn canvas's steps, oldest first, and of
  // the last published picture's (empty: none to compare with).
  std::vector<StepY> m_drawnY;
  std::vector<StepY> m_publishedY;
  // A published picture to reuse: the columns it lacks of the canvas, and
  // where its edge columns were drawn (none: -1).
  struct Pooled {
    CairoSurfacePtr surface;
    std::vector<std::uint8_t> stale;
    std::array<int, 2> edges{-1, -1};
  };
  std::array<Pooled, 3> m_pool;
  // The pooled picture to publish next (canvas lock), or `unpooled` made anew.
  Pooled* TakePooled(int width, int height, Pooled* unpooled);
  std::array<std::uint32_t, kPaletteSize> m_palette{};
  CBinarySignal m_drawSignal;
  CBinarySignal m_blockSignal;
  std::thread m_drawThread;
  std::thread m_reduceThread;
  std::atomic<bool> m_stop{false};
  std::atomic<bool> m_showing{true};
  std::atomic<bool> m_owed{false};  // a turn drew nothing while not showing
  std::mutex m_publishMutex;
  WavePicture m_published;
  // GetImage's copy in display order, and the serial of the picture it is of.
  CairoSurfacePtr m_inOrder;
  std::uint64_t m_inOrderSerial = 0;
  // What changed since the picture TakeImage handed out last (publish lock),
  // and on the canvas since the last picture published (canvas lock).
  WavePictureChange m_sinceTaken{true};
  WavePictureChange m_sincePublished;
  std::atomic<std::uint64_t> m_imageSerial{0};
  std::atomic<std::uint64_t> m_announced{0};
  std::function<void()> m_onPublished;
  std::shared_ptr<SOUI::IDirectStrip> m_strip;
  std::atomic<bool> m_shownDirectly{false};
  std::atomic<std::uint64_t> m_directPictures{0};

  CDropBacklogRing<CCaptureBlock> m_blocks{kBlockCapacity};  // capture thread -> reduce thread
  std::array<CCaptureBlock, kBatchSize> m_batch;  // the reduce thread's
  std::vector<WaveColumn> m_batchColumns;

  std::mutex m_ringMutex;
  CWaveRing m_ring;
  int m_ringChannels = 0;
  std::uint64_t m_ringEpoch = 1;  // changes with everything but appended steps
  std::int64_t m_ringSteps = 0;   // time steps appended in this epoch
  int m_width = 0;  // for a ring rebuilt when its channel count was 0

  CDropBacklogRing<std::shared_ptr<ICmd>> m_commands{static_cast<int>(kCommandBound)};  // reduce -> draw
  std::atomic<bool> m_flushQueued{false};  // a flush waits for the draw thread
  std::shared_ptr<ICmd> m_flushCommand;
  std::vector<WaveColumn> m_renderColumns;  // Render's scratch: channel 0 of each step, oldest first
  std::vector<StepY> m_renderY;             // and their outline points
};
