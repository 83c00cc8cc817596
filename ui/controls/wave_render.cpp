#include "ui/controls/wave_render.h"

#include <pthread.h>

#include <algorithm>
#include <cstring>
#include <utility>

namespace {

constexpr std::uint8_t kPaletteAlpha[CWaveRender::kPaletteSize] = {0xFF, 0xDF, 0xBF, 0x9F, 0x7F, 0x5F,
                                                                    0x3F, 0x1F, 0x0F, 0x0F, 0x0F, 0x0F};

CairoSurfacePtr MakeSurface(int width, int height) {
  return CairoSurfacePtr(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, std::max(width, 0), std::max(height, 0)),
                         cairo_surface_destroy);
}

bool SamePixels(cairo_surface_t* a, cairo_surface_t* b) {
  const int width = cairo_image_surface_get_width(a), height = cairo_image_surface_get_height(a);
  if (width != cairo_image_surface_get_width(b) || height != cairo_image_surface_get_height(b)) return false;
  const int strideA = cairo_image_surface_get_stride(a), strideB = cairo_image_surface_get_stride(b);
  const unsigned char* pa = cairo_image_surface_get_data(a);
  const unsigned char* pb = cairo_image_surface_get_data(b);
  if (!pa || !pb) return false;
  for (int y = 0; y < height; ++y)
    if (std::memcmp(pa + static_cast<size_t>(y) * strideA, pb + static_cast<size_t>(y) * strideB,
                    static_cast<size_t>(width) * 4) != 0)
      return false;
  return true;
}

// Same-sized image surfaces.
void CopyPixels(cairo_surface_t* source, cairo_surface_t* target) {
  if (cairo_surface_status(target) != CAIRO_STATUS_SUCCESS) return;
  cairo_surface_flush(target);
  const int width = std::min(cairo_image_surface_get_width(source), cairo_image_surface_get_width(target));
  const int height = std::min(cairo_image_surface_get_height(source), cairo_image_surface_get_height(target));
  const int from = cairo_image_surface_get_stride(source), to = cairo_image_surface_get_stride(target);
  const unsigned char* src = cairo_image_surface_get_data(source);
  unsigned char* dst = cairo_image_surface_get_data(target);
  if (src && dst)
    for (int y = 0; y < height; ++y)
      std::memcpy(dst + static_cast<size_t>(y) * to, src + static_cast<size_t>(y) * from,
                  static_cast<size_t>(width) * 4);
  cairo_surface_mark_dirty(target);
}

void SetSourceArgb(cairo_t* cr, std::uint32_t argb) {
  cairo_set_source_rgba(cr, ((argb >> 16) & 0xFF) / 255.0, ((argb >> 8) & 0xFF) / 255.0, (argb & 0xFF) / 255.0,
                        ((argb >> 24) & 0xFF) / 255.0);
}

}  // namespace

// ---- CWaveRing

void CWaveRing::Reset(int capacity) {
  m_capacity = std::max(capacity, 0);
  m_head = 0;
  m_columns.assign(static_cast<size_t>(m_capacity), WaveColumn{});
}

void CWaveRing::Append(const WaveColumn* columns, size_t count) {
  if (m_capacity == 0) return;
  for (size_t i = 0; i < count; ++i) {
    m_columns[static_cast<size_t>(m_head)] = columns[i];
    if (++m_head == m_capacity) m_head = 0;
  }
}

void CWaveRing::Linearize(std::vector<WaveColumn>* out) const {
  out->clear();
  out->insert(out->end(), m_columns.begin() + m_head, m_columns.end());
  out->insert(out->end(), m_columns.begin(), m_columns.begin() + m_head);
}

const WaveColumn& CWaveRing::FromOldest(int index) const {
  const int at = m_head + index;
  return m_columns[static_cast<size_t>(at >= m_capacity ? at - m_capacity : at)];
}

std::vector<WaveColumn> CWaveRing::Linearize() const {
  std::vector<WaveColumn> out;
  Linearize(&out);
  return out;
}

void CWaveRing::ChangeCapacity(int capacity) {
  if (m_capacity == 0) {
    Reset(capacity);
    return;
  }
  const std::vector<WaveColumn> old = Linearize();
  Reset(capacity);
  Append(old.data(), old.size());
}

// ---- CWaveRender

CWaveRender::CWaveRender() {
  for (int i = 0; i < kPaletteSize; ++i)
    m_palette[i] = (static_cast<std::uint32_t>(kPaletteAlpha[i]) << 24) | (kWaveColor & 0x00FFFFFF);
  m_flushCommand = std::make_shared<CCmdFlushImg>();
}

CWaveRender::~CWaveRender() { StopThreads(); }

void CWaveRender::PushBlock(CCaptureBlock* block) {
  // A full queue (the reduce thread fell behind) drops its backlog first.
  // The slot's buffer goes back to the capture side for its next block.
  m_blocks.Push([block](CCaptureBlock& slot) { slot.TakeFrom(*block); });
  // The reduce thread has work only once a batch and one more are queued.
  if (m_blocks.Size() > kBatchSize) m_blockSignal.Release();
}

bool CWaveRender::ReduceBatch() {
  if (m_blocks.Size() <= kBatchSize) return false;  // keeps one block behind
  size_t taken = 0;
  m_blocks.Pop(kBatchSize, [&](CCaptureBlock& slot) { m_batch[taken++].TakeFrom(slot); });
  if (taken == 0) return false;  // the queue was emptied meanwhile

  m_batchColumns.clear();
  for (size_t i = 0; i < taken; ++i) {
    CCaptureBlock& block = m_batch[i];
    const int channels = std::max(block.channels, 0);
    if (m_batchColumns.size() < static_cast<size_t>(channels)) m_batchColumns.resize(static_cast<size_t>(channels));
    const size_t frames = channels ? std::min(static_cast<size_t>(std::max(block.frames, 0)),
                                              block.samples.size() / static_cast<size_t>(channels))
                                   : 0;
    const int16_t* s = block.samples.data();
    for (size_t f = 0; f < frames; ++f) {
      for (int c = 0; c < channels; ++c) {
        const int v = s[f * static_cast<size_t>(channels) + static_cast<size_t>(c)];
        WaveColumn& column = m_batchColumns[static_cast<size_t>(c)];
        if (v > 0)
          column.max = std::max(column.max, v);
        else
          column.min = std::min(column.min, v);
      }
    }
    block.samples.clear();
  }
  const int lastChannels = m_batch[taken - 1].channels;
  if (!m_batchColumns.empty() && lastChannels > 0) AppendColumns(lastChannels);

  // One redraw waiting is enough: it draws the ring as it is by then.
  if (!m_flushQueued.exchange(true))
    m_commands.Push([this](std::shared_ptr<ICmd>& slot) { slot = m_flushCommand; });
  m_drawSignal.Release();
  return true;
}

void CWaveRender::AppendColumns(int channels) {
  std::lock_guard<std::mutex> lock(m_ringMutex);
  if (channels != m_ringChannels) {
    // A ring that had no channels cannot be divided: it is made for the width.
    const int capacity = m_ringChannels > 0 ? m_ring.Capacity() / m_ringChannels * channels : m_width * channels;
    if (m_ringChannels > 0)
      m_ring.ChangeCapacity(capacity);
    else
      m_ring.Reset(capacity);
    m_ringChannels = channels;
    ++m_ringEpoch;
    m_ringSteps = 0;
  }
  m_ring.Append(m_batchColumns.data(), m_batchColumns.size());
  m_ringSteps += static_cast<std::int64_t>(m_batchColumns.size()) / channels;
}

void CWaveRender::DrawPending() {
  bool flush = false;
  m_commands.PopAll([&flush](std::shared_ptr<ICmd>& command) {
    flush = flush || (command && command->GetType() == CMD_FLUSH_IMG);
    command.reset();  // other kinds are dropped
  });
  // Cleared before drawing: columns appended from now on ask for another turn.
  m_flushQueued.store(false);
  if (!flush || !Render() || !Publish()) return;
  if (m_onPublished) m_onPublished();
  m_announced.fetch_add(1, std::memory_order_release);
}

WavePictureChange WavePictureChange::Then(const WavePictureChange& next, int width) const {
  if (None()) return next;
  if (next.None()) return *this;
  WavePictureChange both;
  both.shift = shift + next.shift;
  both.rightFrom = std::min(rightFrom - next.shift, next.rightFrom);
  both.whole = whole || next.whole || both.shift >= width || both.rightFrom < 1;
  return both;
}

bool CWaveRender::Publish() {
  CairoSurfacePtr picture;
  WavePictureChange change;
  CairoSurfacePtr last = GetImage();  // only ever read once published
  {
    std::lock_guard<std::mutex> lock(m_canvasMutex);
    if (!m_canvas) return false;
    cairo_surface_flush(m_canvas.get());
    // Unchanged: what is drawn next differs from the last picture only by itself.
    if (last && SamePixels(m_canvas.get(), last.get())) {
      m_sincePublished = {};
      return false;
    }
    const int width = cairo_image_surface_get_width(m_canvas.get());
    const int height = cairo_image_surface_get_height(m_canvas.get());
    // A pooled picture that only the pool holds: not published, not being painted.
    for (CairoSurfacePtr& pooled : m_pool) {
      if (pooled && pooled.use_count() == 1) {
        picture = pooled;
        break;
      }
    }
    if (!picture) {
      picture = MakeSurface(width, height);
      for (CairoSurfacePtr& pooled : m_pool) {
        if (!pooled || pooled.use_count() == 1) {
          pooled = picture;
          break;
        }
      }
    }
    CopyPixels(m_canvas.get(), picture.get());
    change = m_sincePublished;
    if (change.None()) change.whole = true;  // it differs, for a reason not drawn here
    m_sincePublished = {};
  }
  std::lock_guard<std::mutex> lock(m_publishMutex);
  m_sinceTaken = m_sinceTaken.Then(change, cairo_image_surface_get_width(picture.get()));
  m_published = std::move(picture);
  m_imageSerial.fetch_add(1, std::memory_order_release);
  return true;
}

bool CWaveRender::Render() {
  // The whole turn under the canvas lock: it also guards the scratch columns
  // and outlines, which a Resize on the UI thread uses while the draw thread
  // may be in a turn of its own. The ring's lock is the one taken inside it.
  std::lock_guard<std::mutex> canvasLock(m_canvasMutex);
  int channels, steps = 0;
  std::uint64_t epoch;
  std::int64_t appended;
  bool whole;
  {
    std::lock_guard<std::mutex> lock(m_ringMutex);
    channels = m_ringChannels;
    epoch = m_ringEpoch;
    appended = m_ringSteps;
    const int total = channels > 0 ? m_ring.Capacity() / channels : 0;
    const std::int64_t fresh = appended - m_drawnSteps;
    if (epoch == m_drawnEpoch && fresh == 0) return false;
    // A few new steps redraw only their columns; otherwise the whole ring is drawn.
    whole = epoch != m_drawnEpoch || fresh < 0 || fresh > total - 3;
    m_renderColumns.clear();
    if (whole) {
      m_ring.Linearize(&m_renderColumns);
    } else {
      steps = static_cast<int>(fresh);
      // Channel 0 of step 1 (the hidden oldest step's neighbour), then of the
      // newest steps + 1, oldest first.
      m_renderColumns.push_back(m_ring.FromOldest(channels));
      for (int i = total - steps - 1; i < total; ++i) m_renderColumns.push_back(m_ring.FromOldest(i * channels));
    }
  }
  if (!m_canvas || !m_canvasGraphics) return false;
  const int width = cairo_image_surface_get_width(m_canvas.get());
  const int height = cairo_image_surface_get_height(m_canvas.get());
  if (!whole && (m_drawnCanvas != m_canvasSerial || static_cast<int>(m_renderColumns.size()) - 2 > width - 3)) {
    // The canvas changed before the ring did (a resize under way), or the new
    // steps do not fit it: all of it next time.
    m_drawnEpoch = 0;
    return false;
  }
  cairo_t* cr = m_canvasGraphics.get();
  WavePictureChange drawn;
  if (whole) {
    drawn.whole = true;
  } else {
    drawn.shift = steps;
    drawn.rightFrom = width - steps - 1;
  }
  m_sincePublished = m_sincePublished.Then(drawn, width);
  if (whole) {
    cairo_save(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_rgba(cr, 0, 0, 0, 0);
    cairo_paint(cr);
    cairo_restore(cr);
    if (!m_renderColumns.empty() && channels > 0) DrawColumns(cr, m_renderColumns, channels, width, height);
  } else {
    DrawNewColumns(cr, steps, width, height);
  }
  cairo_surface_flush(m_canvas.get());
  m_drawnCanvas = m_canvasSerial;
  m_drawnEpoch = epoch;
  m_drawnSteps = appended;
  return true;
}

void CWaveRender::AddStep(const WaveColumn& c, double x, int y0i) {
  const float y0 = static_cast<float>(y0i);
  const int top = static_cast<int>(static_cast<float>(c.max) / 32767.0f * y0);
  const int bottom = static_cast<int>(static_cast<float>(c.min) / 32767.0f * y0);
  m_upper.push_back({x, static_cast<double>(y0i - std::max(1, top))});
  m_lower.push_back({x, static_cast<double>(y0i - bottom)});
}

// Each outline, closed along the centre line from rightX back to its first
// point's x, filled with palette entry 0.
void CWaveRender::FillOutlines(cairo_t* cr, double rightX, double y0) {
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_GOOD);
  cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
  SetSourceArgb(cr, m_palette[0]);
  for (std::vector<Point>* outline : {&m_upper, &m_lower}) {
    if (outline->empty()) continue;
    const double lastY = outline->back().y;
    const double leftX = outline->front().x;
    cairo_new_path(cr);
    cairo_move_to(cr, outline->front().x, outline->front().y);
    for (size_t i = 1; i < outline->size(); ++i) cairo_line_to(cr, (*outline)[i].x, (*outline)[i].y);
    cairo_line_to(cr, rightX, lastY);
    cairo_line_to(cr, rightX, y0);
    cairo_line_to(cr, leftX, y0);
    cairo_close_path(cr);
    cairo_fill(cr);
  }
}

void CWaveRender::DrawColumns(cairo_t* cr, const std::vector<WaveColumn>& columns, int channels, int width,
                              int height) {
  const int y0 = height / 2;
  const size_t steps = columns.size() / static_cast<size_t>(channels);
  m_upper.clear();
  m_lower.clear();
  for (size_t i = 0; i < steps; ++i)
    AddStep(columns[i * static_cast<size_t>(channels)], static_cast<double>(i), y0);  // channel 0 only
  // The oldest step is never shown: the outlines start from the centre point.
  for (std::vector<Point>* outline : {&m_upper, &m_lower})
    if (!outline->empty()) outline->front() = {0, static_cast<double>(y0)};
  FillOutlines(cr, static_cast<double>(width), y0);
}

// The canvas moved left by `steps` pixels; the columns that changed drawn
// again: the newest steps + 1 at the right (the last step's flat end moved)
// and the first column, which rises from the centre point. The pixels of a
// column depend only on the outline over it, so they come out as a whole redraw.
void CWaveRender::DrawNewColumns(cairo_t* cr, int steps, int width, int height) {
  cairo_surface_t* canvas = m_canvas.get();
  unsigned char* data = cairo_image_surface_get_data(canvas);
  const int stride = cairo_image_surface_get_stride(canvas);
  if (data && steps < width) {
    for (int y = 0; y < height; ++y) {
      unsigned char* row = data + static_cast<size_t>(y) * static_cast<size_t>(stride);
      std::memmove(row, row + static_cast<size_t>(steps) * 4, static_cast<size_t>(width - steps) * 4);
    }
  }
  cairo_surface_mark_dirty(canvas);

  const int y0 = height / 2;
  const int from = width - steps - 1;  // the first column drawn again at the right
  struct Span {
    int left, right;
  };
  for (const Span span : {Span{0, 1}, Span{from, width}}) {
    cairo_save(cr);
    cairo_rectangle(cr, span.left, 0, span.right - span.left, height);
    cairo_clip(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_rgba(cr, 0, 0, 0, 0);
    cairo_paint(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    m_upper.clear();
    m_lower.clear();
    if (span.left == 0) {
      m_upper.push_back({0, static_cast<double>(y0)});
      m_lower.push_back({0, static_cast<double>(y0)});
      AddStep(m_renderColumns[0], 1, y0);
    } else {
      for (size_t i = 1; i < m_renderColumns.size(); ++i)
        AddStep(m_renderColumns[i], static_cast<double>(from) + static_cast<double>(i - 1), y0);
    }
    FillOutlines(cr, span.right, y0);
    cairo_restore(cr);
  }
}

void CWaveRender::Resize(int width, int height, int channels, int framesPerBuffer) {
  CairoSurfacePtr empty = MakeSurface(width, height);
  {
    std::lock_guard<std::mutex> lock(m_canvasMutex);
    m_canvas = MakeSurface(width, height);
    m_canvasGraphics = std::shared_ptr<cairo_t>(cairo_create(m_canvas.get()), cairo_destroy);
    ++m_canvasSerial;
    m_pool = {};
    m_sincePublished = {};
  }
  {
    std::lock_guard<std::mutex> lock(m_publishMutex);
    m_published = std::move(empty);
    m_sinceTaken.whole = true;
    m_imageSerial.fetch_add(1, std::memory_order_release);
  }
  {
    std::lock_guard<std::mutex> lock(m_ringMutex);
    m_width = std::max(width, 0);
    m_ringChannels = std::max(channels, 0);
    m_ring.ChangeCapacity(m_width * m_ringChannels);
    ++m_ringEpoch;
    m_ringSteps = 0;
  }
  if (channels && framesPerBuffer && width > 0 && height > 0) {
    Render();
    Publish();
  }
}

void CWaveRender::StartThreads() {
  m_stop.store(false);
  if (!m_reduceThread.joinable()) m_reduceThread = std::thread(&CWaveRender::ReduceLoop, this);
  if (!m_drawThread.joinable()) m_drawThread = std::thread(&CWaveRender::DrawLoop, this);
}

void CWaveRender::StopThreads() {
  m_stop.store(true);
  if (m_reduceThread.joinable()) {
    m_blockSignal.Release();
    m_reduceThread.join();
  }
  if (m_drawThread.joinable()) {
    m_drawSignal.Release();
    m_drawThread.join();
  }
}

void CWaveRender::ReduceLoop() {
  pthread_setname_np(pthread_self(), "wave-reduce");  // as profilers and top show it
  for (;;) {
    m_blockSignal.Acquire();
    // One wake may stand for several pushes: the queue is worked off down
    // to its last batch, else those blocks would wait for the next push
    // (none comes while paused or stopping).
    while (!m_stop.load() && ReduceBatch()) {
    }
    if (m_stop.load()) return;
  }
}

void CWaveRender::DrawLoop() {
  pthread_setname_np(pthread_self(), "wave-draw");
  for (;;) {
    m_drawSignal.Acquire();
    if (m_stop.load()) return;
    DrawPending();
  }
}

CairoSurfacePtr CWaveRender::GetImage() {
  std::lock_guard<std::mutex> lock(m_publishMutex);
  return m_published;
}

CairoSurfacePtr CWaveRender::TakeImage(WavePictureChange* change, std::uint64_t* serial) {
  std::lock_guard<std::mutex> lock(m_publishMutex);
  if (change) *change = m_sinceTaken;
  m_sinceTaken = {};
  if (serial) *serial = m_imageSerial.load(std::memory_order_acquire);
  return m_published;
}

void CWaveRender::SetPaletteColor(int index, std::uint32_t argb) {
  if (index >= 0 && index < kPaletteSize) m_palette[static_cast<size_t>(index)] = argb;
}

void CWaveRender::ClearRing() {
  std::lock_guard<std::mutex> lock(m_ringMutex);
  m_ring.Reset(m_ring.Capacity());
  ++m_ringEpoch;
  m_ringSteps = 0;
}

int CWaveRender::QueuedBlocks() { return m_blocks.Size(); }

size_t CWaveRender::QueuedCommands() { return static_cast<size_t>(m_commands.Size()); }

std::vector<WaveColumn> CWaveRender::RingColumns(int* channels) {
  std::lock_guard<std::mutex> lock(m_ringMutex);
  if (channels) *channels = m_ringChannels;
  return m_ring.Linearize();
}
