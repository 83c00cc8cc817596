#include "ui/controls/wave_render.h"

#include <pthread.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <utility>

namespace {

constexpr std::uint8_t kPaletteAlpha[CWaveRender::kPaletteSize] = {0xFF, 0xDF, 0xBF, 0x9F, 0x7F, 0x5F,
                                                                    0x3F, 0x1F, 0x0F, 0x0F, 0x0F, 0x0F};

CairoSurfacePtr MakeSurface(int width, int height) {
  return CairoSurfacePtr(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, std::max(width, 0), std::max(height, 0)),
                         cairo_surface_destroy);
}

// The columns of `source` whose flag in `stale` is set into `target` (same
// size), all rows; the flags are cleared.
void CopyStaleColumns(cairo_surface_t* source, cairo_surface_t* target, std::vector<std::uint8_t>* stale) {
  if (cairo_surface_status(target) != CAIRO_STATUS_SUCCESS) return;
  cairo_surface_flush(target);
  const int width = std::min({cairo_image_surface_get_width(source), cairo_image_surface_get_width(target),
                              static_cast<int>(stale->size())});
  const int height = std::min(cairo_image_surface_get_height(source), cairo_image_surface_get_height(target));
  const int from = cairo_image_surface_get_stride(source), to = cairo_image_surface_get_stride(target);
  const unsigned char* src = cairo_image_surface_get_data(source);
  unsigned char* dst = cairo_image_surface_get_data(target);
  for (int left = 0; src && dst && left < width;) {
    if (!(*stale)[static_cast<size_t>(left)]) {
      ++left;
      continue;
    }
    int right = left + 1;
    while (right < width && (*stale)[static_cast<size_t>(right)]) ++right;
    const size_t offset = static_cast<size_t>(left) * 4, bytes = static_cast<size_t>(right - left) * 4;
    for (int y = 0; y < height; ++y)
      std::memcpy(dst + static_cast<size_t>(y) * to + offset, src + static_cast<size_t>(y) * from + offset, bytes);
    left = right;
  }
  std::fill(stale->begin(), stale->end(), std::uint8_t{0});
  cairo_surface_mark_dirty(target);
}

// The ring `source` in display order into `target` (same size): its column
// `origin` first.
void CopyRingPixels(cairo_surface_t* source, int origin, cairo_surface_t* target) {
  if (cairo_surface_status(target) != CAIRO_STATUS_SUCCESS) return;
  cairo_surface_flush(target);
  const int width = std::min(cairo_image_surface_get_width(source), cairo_image_surface_get_width(target));
  const int height = std::min(cairo_image_surface_get_height(source), cairo_image_surface_get_height(target));
  const int from = cairo_image_surface_get_stride(source), to = cairo_image_surface_get_stride(target);
  const unsigned char* src = cairo_image_surface_get_data(source);
  unsigned char* dst = cairo_image_surface_get_data(target);
  origin = width > 0 ? std::clamp(origin, 0, width - 1) : 0;
  const size_t head = static_cast<size_t>(width - origin) * 4, tail = static_cast<size_t>(origin) * 4;
  if (src && dst) {
    for (int y = 0; y < height; ++y) {
      const unsigned char* row = src + static_cast<size_t>(y) * from;
      unsigned char* out = dst + static_cast<size_t>(y) * to;
      std::memcpy(out, row + tail, head);
      std::memcpy(out + head, row, tail);
    }
  }
  cairo_surface_mark_dirty(target);
}

// Columns [left, right) of an image surface made fully transparent, straight
// in its pixels (cheaper than a clipped paint of cairo's).
void ClearColumns(cairo_surface_t* surface, int left, int right) {
  const int width = cairo_image_surface_get_width(surface), height = cairo_image_surface_get_height(surface);
  left = std::max(left, 0);
  right = std::min(right, width);
  unsigned char* data = cairo_image_surface_get_data(surface);
  if (!data || left >= right) return;
  cairo_surface_flush(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  for (int y = 0; y < height; ++y)
    std::memset(data + static_cast<size_t>(y) * stride + static_cast<size_t>(left) * 4, 0,
                static_cast<size_t>(right - left) * 4);
  cairo_surface_mark_dirty_rectangle(surface, left, 0, right - left, height);
}

// How much of pixel row r (from r to r + 1) lies between the centre line
// below it and the straight edge from y = a (left side of the column) to
// y = b (right side): the exact area, as a smooth fill covers it.
double CoverAboveCentre(int r, int a, int b) {
  // The area of the row below height y, as a function of u = y - r, integrated.
  const auto area = [](double u) { return u <= 0 ? u : u >= 1 ? 0.5 : u - u * u / 2; };
  if (a == b) return std::clamp(static_cast<double>(r + 1 - a), 0.0, 1.0);
  return (area(b - r) - area(a - r)) / (b - a);
}

// The same for a row below the centre line and the edge under it.
double CoverBelowCentre(int r, int c, int d) {
  const auto area = [](double u) { return u <= 0 ? 0.0 : u >= 1 ? u - 0.5 : u * u / 2; };
  if (c == d) return std::clamp(static_cast<double>(c - r), 0.0, 1.0);
  return (area(d - r) - area(c - r)) / (d - c);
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
  // The reduce thread has work once a picture's batches and one more are queued.
  if (m_blocks.Size() > kBatchSize * kFrameBatches) m_blockSignal.Release();
}

void CWaveRender::WorkOffQueued() {
  if (m_blocks.Size() > kBatchSize) m_blockSignal.Release();
}

namespace {

// Sixteen samples, one instruction's worth (two on machines of 16-byte registers).
typedef int16_t SampleLanes __attribute__((vector_size(32)));

// The lowest and highest sample of each channel of a block, starting from 0
// (the highest positive sample, the lowest that was 0 or negative), into
// `columns` (one per channel). Interleaved channels that divide 16 are
// taken 16 samples at a time, each lane always one channel's.
void ReduceBlock(const CCaptureBlock& block, int channels, WaveColumn* columns) {
  const size_t frames = std::min(static_cast<size_t>(std::max(block.frames, 0)),
                                 block.samples.size() / static_cast<size_t>(channels));
  const int16_t* s = block.samples.data();
  const size_t n = frames * static_cast<size_t>(channels);
  constexpr int kLanes = 16;
  if (kLanes % channels == 0) {
    SampleLanes high = {}, low = {};
    size_t i = 0;
    for (; i + kLanes <= n; i += kLanes) {
      SampleLanes v;
      std::memcpy(&v, s + i, sizeof v);
      high = high > v ? high : v;
      low = low < v ? low : v;
    }
    for (int j = 0; i + static_cast<size_t>(j) < n; ++j) {
      high[j] = std::max(high[j], s[i + static_cast<size_t>(j)]);
      low[j] = std::min(low[j], s[i + static_cast<size_t>(j)]);
    }
    for (int j = 0; j < kLanes; ++j) {
      WaveColumn& column = columns[j % channels];
      column.max = std::max(column.max, static_cast<int>(high[j]));
      column.min = std::min(column.min, static_cast<int>(low[j]));
    }
    return;
  }
  for (size_t f = 0; f < frames; ++f) {
    for (int c = 0; c < channels; ++c) {
      const int v = s[f * static_cast<size_t>(channels) + static_cast<size_t>(c)];
      WaveColumn& column = columns[c];
      column.max = std::max(column.max, v);
      column.min = std::min(column.min, v);
    }
  }
}

}  // namespace

bool CWaveRender::ReduceOne() {
  if (m_blocks.Size() <= kBatchSize) return false;  // keeps one block behind
  size_t taken = 0;
  m_blocks.Pop(kBatchSize, [&](CCaptureBlock& slot) { m_batch[taken++].TakeFrom(slot); });
  if (taken == 0) return false;  // the queue was emptied meanwhile

  m_batchColumns.clear();
  for (size_t i = 0; i < taken; ++i) {
    CCaptureBlock& block = m_batch[i];
    const int channels = std::max(block.channels, 0);
    if (m_batchColumns.size() < static_cast<size_t>(channels)) m_batchColumns.resize(static_cast<size_t>(channels));
    if (channels > 0) ReduceBlock(block, channels, m_batchColumns.data());
    block.samples.clear();
  }
  const int lastChannels = m_batch[taken - 1].channels;
  if (!m_batchColumns.empty() && lastChannels > 0) AppendColumns(lastChannels);
  return true;
}

bool CWaveRender::ReduceBatch() {
  bool reduced = false;
  while (!m_stop.load() && ReduceOne()) reduced = true;
  if (reduced) RequestDraw();
  return reduced;
}

void CWaveRender::RequestDraw() {
  // One redraw waiting is enough: it draws the ring as it is by then.
  if (!m_flushQueued.exchange(true))
    m_commands.Push([this](std::shared_ptr<ICmd>& slot) { slot = m_flushCommand; });
  m_drawSignal.Release();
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
  if (!flush) return;
  // Nobody can see the picture: it is owed until the owner can show it
  // (noted before looking again, so that SetShowing sees the debt).
  if (!m_showing.load()) {
    m_owed.store(true);
    if (!m_showing.load()) return;
    m_owed.store(false);
  }
  WavePicture picture;
  WavePictureChange change;
  if (!Render() || !Publish(&picture, &change)) return;
  // Straight onto the window where it lends a strip; else the owner shows it.
  const SOUI::StripChange moved{change.whole, change.shift, change.rightFrom};
  if (m_strip && m_strip->Show({picture.surface.get(), picture.origin}, moved)) {
    m_shownDirectly.store(true);
    m_directPictures.fetch_add(1);
  } else if (m_onPublished) {
    m_onPublished();
  }
  m_announced.fetch_add(1, std::memory_order_release);
}

void CWaveRender::SetShowing(bool showing) {
  m_showing.store(showing);
  if (showing && m_owed.exchange(false)) RequestDraw();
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

bool CWaveRender::Publish(WavePicture* published, WavePictureChange* changed) {
  WavePicture picture;
  WavePictureChange change;
  {
    std::lock_guard<std::mutex> lock(m_canvasMutex);
    if (!m_canvas) return false;
    // The same outline points give the same pixels (the oldest step's is
    // never shown): nothing new to show.
    if (!m_publishedY.empty() && m_publishedY.size() == m_drawnY.size() &&
        std::equal(m_drawnY.begin() + 1, m_drawnY.end(), m_publishedY.begin() + 1)) {
      m_sincePublished = {};
      return false;
    }
    const int width = cairo_image_surface_get_width(m_canvas.get());
    const int height = cairo_image_surface_get_height(m_canvas.get());
    Pooled unpooled;
    Pooled* entry = TakePooled(width, height, &unpooled);
    if (entry->stale.size() != static_cast<size_t>(width)) entry->stale.assign(static_cast<size_t>(width), 1);
    // Where its edge columns were, it takes the canvas's columns again.
    for (const int edge : entry->edges)
      if (edge >= 0 && edge < width) entry->stale[static_cast<size_t>(edge)] = 1;
    CopyStaleColumns(m_canvas.get(), entry->surface.get(), &entry->stale);
    picture.surface = entry->surface;
    if (m_linear) {
      entry->edges = {-1, -1};  // the canvas has them, in display order
    } else {
      picture.origin = m_origin;
      cairo_surface_flush(entry->surface.get());
      DrawEdges(entry->surface.get(), m_origin, width, height);
      cairo_surface_mark_dirty(entry->surface.get());
      entry->edges = {m_origin, (m_origin + width - 1) % std::max(width, 1)};
    }
    m_publishedY = m_drawnY;
    change = m_sincePublished;
    if (change.None()) change.whole = true;  // it differs, for a reason not drawn here
    m_sincePublished = {};
  }
  if (published) *published = picture;
  if (changed) *changed = change;
  std::lock_guard<std::mutex> lock(m_publishMutex);
  m_sinceTaken = m_sinceTaken.Then(change, cairo_image_surface_get_width(picture.surface.get()));
  m_published = std::move(picture);
  m_imageSerial.fetch_add(1, std::memory_order_release);
  return true;
}

CWaveRender::Pooled* CWaveRender::TakePooled(int width, int height, Pooled* unpooled) {
  // A pooled picture that only the pool holds: not published, not being
  // painted. Else a new one, pooled where a slot is free.
  for (Pooled& pooled : m_pool)
    if (pooled.surface && pooled.surface.use_count() == 1) return &pooled;
  Pooled* entry = unpooled;
  for (Pooled& pooled : m_pool)
    if (!pooled.surface) {
      entry = &pooled;
      break;
    }
  entry->surface = MakeSurface(width, height);
  entry->edges = {-1, -1};
  return entry;
}

void CWaveRender::MarkDrawn(int left, int right) {
  for (Pooled& pooled : m_pool) {
    const int size = static_cast<int>(pooled.stale.size());
    for (int x = std::max(left, 0); x < std::min(right, size); ++x) pooled.stale[static_cast<size_t>(x)] = 1;
  }
}

CWaveRender::StepY CWaveRender::HeightOf(const WaveColumn& c, int y0i) {
  const float y0 = static_cast<float>(y0i);
  const int top = static_cast<int>(static_cast<float>(c.max) / 32767.0f * y0);
  const int bottom = static_cast<int>(static_cast<float>(c.min) / 32767.0f * y0);
  return {y0i - std::max(1, top), y0i - bottom};
}

bool CWaveRender::Render() {
  // The whole turn under the canvas lock: it also guards the scratch columns
  // and outlines, which a Resize on the UI thread uses while the draw thread
  // may be in a turn of its own. The ring's lock is the one taken inside it.
  std::lock_guard<std::mutex> canvasLock(m_canvasMutex);
  int channels, total;
  std::uint64_t epoch;
  std::int64_t appended, fresh;
  bool whole;
  {
    std::lock_guard<std::mutex> lock(m_ringMutex);
    channels = m_ringChannels;
    epoch = m_ringEpoch;
    appended = m_ringSteps;
    total = channels > 0 ? m_ring.Capacity() / channels : 0;
    fresh = appended - m_drawnSteps;
    if (epoch == m_drawnEpoch && fresh == 0) return false;
    // A few new steps draw only their columns; otherwise the whole ring is drawn.
    whole = epoch != m_drawnEpoch || fresh < 0 || fresh > total - 3;
    // Channel 0 of every step, oldest first.
    m_renderColumns.resize(static_cast<size_t>(total));
    for (int i = 0; i < total; ++i) m_renderColumns[static_cast<size_t>(i)] = m_ring.FromOldest(i * channels);
  }
  if (!m_canvas) return false;
  const int width = cairo_image_surface_get_width(m_canvas.get());
  const int height = cairo_image_surface_get_height(m_canvas.get());
  // The canvas changed before the ring did (a resize under way): all of it.
  if (m_drawnCanvas != m_canvasSerial) whole = true;
  const int y0 = height / 2;
  m_renderY.resize(m_renderColumns.size());
  for (size_t i = 0; i < m_renderColumns.size(); ++i) m_renderY[i] = HeightOf(m_renderColumns[i], y0);

  WavePictureChange drawn;
  if (total != width || total < 2) {
    // Not a ring of the canvas's width: drawn whole in display order.
    whole = true;
    m_linear = true;
    DrawLinear(width, height);
  } else if (whole) {
    m_linear = false;
    m_origin = 0;
    DrawSteps(0, total - 1, width);
  } else {
    const int steps = static_cast<int>(fresh);
    m_origin = (m_origin + steps) % width;
    // The columns between the last step drawn before and the newest.
    DrawSteps(total - 1 - steps, total - 1, width);
    drawn.shift = steps;
    drawn.rightFrom = width - steps - 1;
  }
  drawn.whole = whole;
  m_sincePublished = m_sincePublished.Then(drawn, width);
  cairo_surface_flush(m_canvas.get());
  m_drawnY.swap(m_renderY);
  m_drawnCanvas = m_canvasSerial;
  m_drawnEpoch = epoch;
  m_drawnSteps = appended;
  return true;
}

// Pixel column x of `surface`, between the outline points `from` (its left
// side) and `to` (its right side): the shape above the centre line and the
// one below it, in palette entry 0, their edges smoothed by the share of
// each pixel they cover; transparent elsewhere. A column depends on its two
// points only, so columns drawn one by one make what a whole drawing makes.
void CWaveRender::FillColumn(cairo_surface_t* surface, int x, const StepY& from, const StepY& to) const {
  unsigned char* data = cairo_image_surface_get_data(surface);
  const int width = cairo_image_surface_get_width(surface), height = cairo_image_surface_get_height(surface);
  if (!data || x < 0 || x >= width) return;
  const int stride = cairo_image_surface_get_stride(surface);
  const int y0 = height / 2;
  const std::uint32_t argb = m_palette[0];
  const double alpha = static_cast<double>((argb >> 24) & 0xFF);
  // Premultiplied, as the surface keeps its pixels.
  const double red = ((argb >> 16) & 0xFF) * alpha / 255.0, green = ((argb >> 8) & 0xFF) * alpha / 255.0,
               blue = (argb & 0xFF) * alpha / 255.0;
  for (int r = 0; r < height; ++r) {
    const double cover = r < y0 ? CoverAboveCentre(r, from.upper, to.upper) : CoverBelowCentre(r, from.lower, to.lower);
    std::uint32_t pixel = 0;
    if (cover > 0) {
      const auto part = [cover](double v) { return static_cast<std::uint32_t>(v * cover + 0.5); };
      pixel = part(alpha) << 24 | part(red) << 16 | part(green) << 8 | part(blue);
    }
    std::memcpy(data + static_cast<size_t>(r) * stride + static_cast<size_t>(x) * 4, &pixel, 4);
  }
}

// The whole picture in display order (channel 0 only): the oldest step is
// never shown, the outlines start from the centre point, and the newest
// step's level runs on to the right edge.
void CWaveRender::DrawLinear(int width, int height) {
  cairo_surface_t* canvas = m_canvas.get();
  cairo_surface_flush(canvas);
  ClearColumns(canvas, 0, width);
  const StepY centre{height / 2, height / 2};
  const int n = static_cast<int>(m_renderY.size());
  // Step i's outline point; beyond the newest, the newest's.
  const auto point = [&](int i) { return i == 0 ? centre : m_renderY[static_cast<size_t>(std::min(i, n - 1))]; };
  for (int x = 0; x < width && n > 0; ++x) FillColumn(canvas, x, point(std::min(x, n - 1)), point(x + 1));
  cairo_surface_mark_dirty(canvas);
  MarkDrawn(0, width);
}

// The pixel column between steps i and i + 1 depends on those two points
// only, so each is drawn once, on its own, where the ring keeps it.
void CWaveRender::DrawSteps(int from, int to, int width) {
  cairo_surface_t* canvas = m_canvas.get();
  cairo_surface_flush(canvas);
  for (int i = from; i < to; ++i) {
    const int x = (i + m_origin) % width;
    FillColumn(canvas, x, m_renderY[static_cast<size_t>(i)], m_renderY[static_cast<size_t>(i + 1)]);
    MarkDrawn(x, x + 1);
  }
  cairo_surface_mark_dirty(canvas);
}

// The first column rises from the centre point to step 1 (the oldest step is
// never shown); the last is the newest step's level, flat to the right edge.
void CWaveRender::DrawEdges(cairo_surface_t* picture, int origin, int width, int height) {
  const size_t n = m_drawnY.size();
  if (n < 2 || width < 1) return;
  FillColumn(picture, origin, StepY{height / 2, height / 2}, m_drawnY[1]);
  FillColumn(picture, (origin + width - 1) % width, m_drawnY[n - 1], m_drawnY[n - 1]);
}

void CWaveRender::Resize(int width, int height, int channels, int framesPerBuffer) {
  CairoSurfacePtr empty = MakeSurface(width, height);
  {
    std::lock_guard<std::mutex> lock(m_canvasMutex);
    m_canvas = MakeSurface(width, height);
    ++m_canvasSerial;
    m_pool = {};
    m_sincePublished = {};
    m_publishedY.clear();  // the empty picture below has no outline to compare
  }
  {
    std::lock_guard<std::mutex> lock(m_publishMutex);
    m_published = {std::move(empty), 0};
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
    if (m_stop.load()) return;
    // One wake may stand for several pushes: the queue is worked off down
    // to its last batch, else those blocks would wait for the next push
    // (none comes while paused or stopping).
    ReduceBatch();
  }
}

void CWaveRender::DrawLoop() {
  pthread_setname_np(pthread_self(), "wave-draw");
  for (;;) {
    // A picture held back for the other waveform's goes out by itself when
    // that one does not come within a picture's time and a half.
    if (m_strip && m_strip->Holding()) {
      if (!m_drawSignal.WaitFor(std::chrono::milliseconds(150))) {
        m_strip->Flush();
        continue;
      }
    } else {
      m_drawSignal.Acquire();
    }
    if (m_stop.load()) return;
    DrawPending();
  }
}

CairoSurfacePtr CWaveRender::GetImage() {
  std::lock_guard<std::mutex> lock(m_publishMutex);
  if (!m_published || m_published.origin == 0) return m_published.surface;
  // Nobody draws on a published picture: its pixels are read as they are.
  const std::uint64_t serial = m_imageSerial.load(std::memory_order_acquire);
  if (!m_inOrder || m_inOrderSerial != serial) {
    cairo_surface_t* ring = m_published.surface.get();
    m_inOrder = MakeSurface(cairo_image_surface_get_width(ring), cairo_image_surface_get_height(ring));
    CopyRingPixels(ring, m_published.origin, m_inOrder.get());
    m_inOrderSerial = serial;
  }
  return m_inOrder;
}

WavePicture CWaveRender::TakeImage(WavePictureChange* change, std::uint64_t* serial) {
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
