#include "ui/controls/wave_render.h"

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

CairoSurfacePtr CopySurface(cairo_surface_t* source) {
  cairo_surface_flush(source);
  const int width = cairo_image_surface_get_width(source), height = cairo_image_surface_get_height(source);
  CairoSurfacePtr copy = MakeSurface(width, height);
  if (cairo_surface_status(copy.get()) != CAIRO_STATUS_SUCCESS) return copy;
  cairo_surface_flush(copy.get());
  const int from = cairo_image_surface_get_stride(source), to = cairo_image_surface_get_stride(copy.get());
  const unsigned char* src = cairo_image_surface_get_data(source);
  unsigned char* dst = cairo_image_surface_get_data(copy.get());
  if (src && dst)
    for (int y = 0; y < height; ++y)
      std::memcpy(dst + static_cast<size_t>(y) * to, src + static_cast<size_t>(y) * from,
                  static_cast<size_t>(width) * 4);
  cairo_surface_mark_dirty(copy.get());
  cairo_surface_flush(copy.get());
  return copy;
}

void SetSourceArgb(cairo_t* cr, std::uint32_t argb) {
  cairo_set_source_rgba(cr, ((argb >> 16) & 0xFF) / 255.0, ((argb >> 8) & 0xFF) / 255.0, (argb & 0xFF) / 255.0,
                        ((argb >> 24) & 0xFF) / 255.0);
}

}  // namespace

// ---- CWaveRing

void CWaveRing::Reset(int capacity) {
  capacity_ = std::max(capacity, 0);
  head_ = 0;
  columns_.assign(static_cast<size_t>(capacity_), WaveColumn{});
}

void CWaveRing::Append(const WaveColumn* columns, size_t count) {
  if (capacity_ == 0) return;
  for (size_t i = 0; i < count; ++i) {
    columns_[static_cast<size_t>(head_)] = columns[i];
    if (++head_ == capacity_) head_ = 0;
  }
}

void CWaveRing::Linearize(std::vector<WaveColumn>* out) const {
  out->clear();
  out->insert(out->end(), columns_.begin() + head_, columns_.end());
  out->insert(out->end(), columns_.begin(), columns_.begin() + head_);
}

std::vector<WaveColumn> CWaveRing::Linearize() const {
  std::vector<WaveColumn> out;
  Linearize(&out);
  return out;
}

void CWaveRing::ChangeCapacity(int capacity) {
  if (capacity_ == 0) {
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
  m_blockSignal.Release();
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
  }
  m_ring.Append(m_batchColumns.data(), m_batchColumns.size());
}

void CWaveRender::DrawPending() {
  bool flush = false;
  m_commands.PopAll([&flush](std::shared_ptr<ICmd>& command) {
    flush = flush || (command && command->GetType() == CMD_FLUSH_IMG);
    command.reset();  // other kinds are dropped
  });
  // Cleared before drawing: columns appended from now on ask for another turn.
  m_flushQueued.store(false);
  if (!flush) return;
  Render();
  Publish();
}

void CWaveRender::Publish() {
  CairoSurfacePtr copy;
  {
    std::lock_guard<std::mutex> lock(m_canvasMutex);
    if (!m_canvas) return;
    copy = CopySurface(m_canvas.get());
  }
  std::lock_guard<std::mutex> lock(m_publishMutex);
  m_published = std::move(copy);
}

void CWaveRender::Render() {
  int channels;
  {
    std::lock_guard<std::mutex> lock(m_ringMutex);
    m_ring.Linearize(&m_renderColumns);
    channels = m_ringChannels;
  }
  std::lock_guard<std::mutex> lock(m_canvasMutex);
  if (!m_canvas || !m_canvasGraphics) return;
  cairo_t* cr = m_canvasGraphics.get();
  cairo_save(cr);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_set_source_rgba(cr, 0, 0, 0, 0);
  cairo_paint(cr);
  cairo_restore(cr);
  if (!m_renderColumns.empty() && channels > 0)
    DrawColumns(cr, m_renderColumns, channels, cairo_image_surface_get_width(m_canvas.get()),
                cairo_image_surface_get_height(m_canvas.get()));
  cairo_surface_flush(m_canvas.get());
}

void CWaveRender::DrawColumns(cairo_t* cr, const std::vector<WaveColumn>& columns, int channels, int width,
                              int height) {
  const int y0i = height / 2;
  const float y0 = static_cast<float>(y0i);
  const size_t steps = columns.size() / static_cast<size_t>(channels);
  struct Point {
    double x, y;
  };
  std::vector<Point> upper, lower;
  upper.reserve(steps + 3);
  lower.reserve(steps + 3);
  for (size_t i = 0; i < steps; ++i) {
    const WaveColumn& c = columns[i * static_cast<size_t>(channels)];  // channel 0 only
    const int top = static_cast<int>(static_cast<float>(c.max) / 32767.0f * y0);
    const int bottom = static_cast<int>(static_cast<float>(c.min) / 32767.0f * y0);
    upper.push_back({static_cast<double>(i), static_cast<double>(y0i - std::max(1, top))});
    lower.push_back({static_cast<double>(i), static_cast<double>(y0i - bottom)});
  }
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_GOOD);
  cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
  SetSourceArgb(cr, m_palette[0]);
  for (std::vector<Point>* outline : {&upper, &lower}) {
    if (outline->empty()) continue;
    outline->front() = {0, y0};  // the oldest step is never shown
    const double lastY = outline->back().y;
    outline->push_back({static_cast<double>(width), lastY});
    outline->push_back({static_cast<double>(width), y0});
    outline->push_back({0, y0});
    cairo_new_path(cr);
    cairo_move_to(cr, outline->front().x, outline->front().y);
    for (size_t i = 1; i < outline->size(); ++i) cairo_line_to(cr, (*outline)[i].x, (*outline)[i].y);
    cairo_close_path(cr);
    cairo_fill(cr);
  }
}

void CWaveRender::Resize(int width, int height, int channels, int framesPerBuffer) {
  CairoSurfacePtr empty = MakeSurface(width, height);
  {
    std::lock_guard<std::mutex> lock(m_canvasMutex);
    m_canvas = MakeSurface(width, height);
    m_canvasGraphics = std::shared_ptr<cairo_t>(cairo_create(m_canvas.get()), cairo_destroy);
  }
  {
    std::lock_guard<std::mutex> lock(m_publishMutex);
    m_published = std::move(empty);
  }
  {
    std::lock_guard<std::mutex> lock(m_ringMutex);
    m_width = std::max(width, 0);
    m_ringChannels = std::max(channels, 0);
    m_ring.ChangeCapacity(m_width * m_ringChannels);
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
  for (;;) {
    m_blockSignal.Acquire();
    if (m_stop.load()) return;
    ReduceBatch();
  }
}

void CWaveRender::DrawLoop() {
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

void CWaveRender::SetPaletteColor(int index, std::uint32_t argb) {
  if (index >= 0 && index < kPaletteSize) m_palette[static_cast<size_t>(index)] = argb;
}

void CWaveRender::ClearRing() {
  std::lock_guard<std::mutex> lock(m_ringMutex);
  m_ring.Reset(m_ring.Capacity());
}

int CWaveRender::QueuedBlocks() { return m_blocks.Size(); }

size_t CWaveRender::QueuedCommands() { return static_cast<size_t>(m_commands.Size()); }

std::vector<WaveColumn> CWaveRender::RingColumns(int* channels) {
  std::lock_guard<std::mutex> lock(m_ringMutex);
  if (channels) *channels = m_ringChannels;
  return m_ring.Linearize();
}
