/*
 * Decodes an animated GIF into bitmaps with delays and draws them by index. gdk-pixbuf hands out
 * frames through an iterator driven by time, so CountGifFrames walks the file's blocks for the
 * count and LoadFromMemory steps an artificial clock that many times. frames_ and delays_ run in
 * parallel and grow together in AddFrame. The skin holds a reference on each frame until Clear
 * releases it.
 */
#include "platform/kit/sskin_gif.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include "platform/kit/sapplication.h"
#include "platform/os/descriptor_io.h"

namespace SOUI {

namespace {
constexpr int kDefaultDelay = 100;  // ms, for frames that give none
constexpr int kMaxFrames = 2000;

// A frame as a kit bitmap (premultiplied ARGB).
bool CopyPixbuf(GdkPixbuf* pixbuf, SBitmap* bmp) {
  if (!pixbuf) return false;
  int w = gdk_pixbuf_get_width(pixbuf), h = gdk_pixbuf_get_height(pixbuf);
  if (!bmp->Init(w, h)) return false;
  int n = gdk_pixbuf_get_n_channels(pixbuf);
  bool alpha = gdk_pixbuf_get_has_alpha(pixbuf);
  int stride = gdk_pixbuf_get_rowstride(pixbuf);
  const guchar* src = gdk_pixbuf_read_pixels(pixbuf);
  std::uint32_t* dst = bmp->LockPixelBits();
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      // Rows may be padded, so they are addressed by the row stride and not by w * n.
      const guchar* px = src + y * stride + x * n;
      unsigned a = alpha ? px[3] : 255;
      // Colours are multiplied by alpha: red 200 at alpha 128 is stored as 200 * 128 / 255 = 100.
      dst[y * w + x] = (a << 24) | ((px[0] * a / 255) << 16) | ((px[1] * a / 255) << 8) | (px[2] * a / 255);
    }
  }
  bmp->MarkDirty();
  return true;
}
}  // namespace

// ---------------------------------------------------------------- SSkinAni

SSkinAni::~SSkinAni() { Clear(); }

void SSkinAni::Clear() {
  for (SBitmap* f : frames_) f->Release();
  frames_.clear();
  delays_.clear();
}

void SSkinAni::AddFrame(SBitmap* frame, int delayMs) {
  if (!frame) return;
  frame->AddRef();
  frames_.push_back(frame);
  // A delay of zero or less, including the -1 of a still picture, becomes the default.
  delays_.push_back(delayMs > 0 ? delayMs : kDefaultDelay);
}

int SSkinAni::GetFrameDelay(int frame) const {
  return frame >= 0 && frame < GetFrameCount() ? delays_[frame] : kDefaultDelay;
}

SBitmap* SSkinAni::GetFrame(int frame) const { return frame >= 0 && frame < GetFrameCount() ? frames_[frame] : nullptr; }

CSize SSkinAni::GetSkinSize() const { return frames_.empty() ? CSize() : frames_[0]->Size(); }

void SSkinAni::DrawByIndex(IRenderTarget* rt, const CRect& rc, int index, BYTE alpha) {
  SBitmap* f = GetFrame(index);
  // An index out of range draws the first frame; an empty skin draws nothing.
  if (!f) f = GetFrame(0);
  if (!f) return;
  rt->DrawBitmapEx(rc, f, CRect(CPoint(0, 0), f->Size()), EM_STRETCH | (kMedium_FilterLevel << 16), alpha);
}

// Appends to other, which the callers pass freshly created. Sizes change by the ratio of the
// scales: a width of 100 going from scale 200 to 100 becomes 50, and no side falls below 1. A
// frame that fails to scale is left out together with its delay.
void SSkinAni::CopyTo(SSkinAni* other, int scale) const {
  other->name_ = name_;
  other->scale_ = scale;
  for (size_t i = 0; i < frames_.size(); ++i) {
    CSize sz = frames_[i]->Size();
    SBitmap* scaled = frames_[i]->Scale(std::max(1, static_cast<int>(sz.cx) * scale / scale_),
                                        std::max(1, static_cast<int>(sz.cy) * scale / scale_));
    if (!scaled) continue;
    other->AddFrame(scaled, delays_[i]);
    // AddFrame took its own reference, so the one from Scale is given up.
    scaled->Release();
  }
}

ISkinObj* SSkinAni::Scale(int scale) {
  auto* copy = new SSkinAni;
  CopyTo(copy, scale);
  return copy;
}

// ---------------------------------------------------------------- SSkinGif

int CountGifFrames(const unsigned char* p, size_t size) {
  // The signature, version and screen descriptor take 13 bytes; a global colour table follows if
  // the flag at byte 10 says so. Size bits of 7 mean 3 * 256 = 768 bytes.
  size_t at = 13;
  if (size < at || (std::string(reinterpret_cast<const char*>(p), 3) != "GIF")) return 0;
  if (p[10] & 0x80) at += 3u * (1u << ((p[10] & 7) + 1));
  // Steps over data blocks, each a length byte and that many bytes, to just past the zero byte
  // that ends them. Returns false if that byte lies beyond the data.
  auto skipBlocks = [&](size_t& pos) {
    while (pos < size && p[pos] != 0) pos += 1u + p[pos];
    return pos++ < size;
  };
  int frames = 0;
  while (at < size) {
    unsigned char tag = p[at++];
    if (tag == 0x3B) return frames;
    if (tag == 0x21) {
      if (++at > size || !skipBlocks(at)) return 0;
    } else if (tag == 0x2C) {
      // The image descriptor has 9 bytes after its tag; the last holds the flags for a local
      // colour table.
      if (at + 9 > size) return 0;
      unsigned char flags = p[at + 8];
      at += 9;
      if (flags & 0x80) at += 3u * (1u << ((flags & 7) + 1));
      if (++at > size || !skipBlocks(at)) return 0;  // LZW size byte, then the data
      ++frames;
    } else {
      return 0;
    }
  }
  return frames;  // no trailer: what was read
}

bool SSkinGif::LoadFromMemory(const void* data, size_t size) {
  if (!data || size == 0) return false;
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
  GError* err = nullptr;
  bool ok = gdk_pixbuf_loader_write(loader, static_cast<const guchar*>(data), size, &err);
  // A failed write has already set err, and a GError must not be set twice, so close then gets
  // null. The trailing "&& ok" keeps the write's failure.
  ok = gdk_pixbuf_loader_close(loader, ok ? &err : nullptr) && ok;
  if (err) g_error_free(err);
  GdkPixbufAnimation* anim = ok ? gdk_pixbuf_loader_get_animation(loader) : nullptr;
  if (!anim) {
    g_object_unref(loader);
    return false;
  }
  int count = gdk_pixbuf_animation_is_static_image(anim) ? 1 : CountGifFrames(static_cast<const unsigned char*>(data), size);
  // Data the block walk rejects counts as 0 and is raised to 1, so a picture gdk-pixbuf could
  // decode still gives its first frame.
  count = std::clamp(count, 1, kMaxFrames);
  std::vector<std::pair<SBitmap*, int>> frames;
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  GTimeVal t = {0, 0};
  GdkPixbufAnimationIter* it = gdk_pixbuf_animation_get_iter(anim, &t);
  for (int i = 0; i < count; ++i) {
    auto* bmp = new SBitmap;
    // The pixbuf belongs to the iterator, which may reuse it on advance, so its pixels are copied
    // first. A failed copy ends the loop but keeps the earlier frames.
    if (!CopyPixbuf(gdk_pixbuf_animation_iter_get_pixbuf(it), bmp)) {
      bmp->Release();
      break;
    }
    int delay = gdk_pixbuf_animation_iter_get_delay_time(it);
    frames.push_back({bmp, delay});
    if (delay < 0) break;  // a still picture
    // Milliseconds become microseconds, 100 giving 100000; the minimum of 1 makes the clock move
    // even for a zero delay.
    g_time_val_add(&t, static_cast<glong>(std::max(delay, 1)) * 1000);
    gdk_pixbuf_animation_iter_advance(it, &t);
  }
  G_GNUC_END_IGNORE_DEPRECATIONS
  g_object_unref(it);
  // The loader owns the animation, so it is held until the iterator is done.
  g_object_unref(loader);
  if (frames.empty()) return false;
  // The old frames go only once new ones are decoded, so a failed load leaves the skin as it was.
  Clear();
  for (auto& [bmp, delay] : frames) {
    AddFrame(bmp, delay);
    bmp->Release();
  }
  return true;
}

bool SSkinGif::LoadFromFile(const std::string& path) {
  const FileReadResult file = ReadWholeFile(path);
  return file.ok && LoadFromMemory(file.bytes.data(), file.bytes.size());
}

HRESULT SSkinGif::OnAttrSrc(const SStringW& value, BOOL) {
  SApplication* app = SApplication::getSingletonPtr();
  SStringW type, name;
  SplitResName(value, &type, &name);
  std::string bytes;
  if (!app || !app->GetResProviderMgr().GetRawBuffer(type, name, &bytes)) return E_INVALIDARG;
  return LoadFromMemory(bytes.data(), bytes.size()) ? S_OK : E_INVALIDARG;
}

ISkinObj* SSkinGif::Scale(int scale) {
  auto* copy = new SSkinGif;
  CopyTo(copy, scale);
  return copy;
}

}  // namespace SOUI
