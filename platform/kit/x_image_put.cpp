#include "platform/kit/x_image_put.h"

#include <X11/Xutil.h>
#include <glib.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <cstring>

namespace SOUI {
namespace {

// Set by the error the server answers a refused attach with. The UI
// thread's: Xlib's error handler is the process's.
bool g_attachRefused = false;
int OnAttachError(Display*, XErrorEvent*) {
  g_attachRefused = true;
  return 0;
}

constexpr size_t kPutAlign = 64;

}  // namespace

bool InitWindowImage(XImage* image, void* data, int width, int height, int stride, int depth) {
  *image = XImage{};
  image->width = width;
  image->height = height;
  image->format = ZPixmap;
  image->data = static_cast<char*>(data);
  image->byte_order = G_BYTE_ORDER == G_LITTLE_ENDIAN ? LSBFirst : MSBFirst;
  image->bitmap_unit = 32;
  image->bitmap_bit_order = image->byte_order;
  image->bitmap_pad = 32;
  image->depth = depth;
  image->bytes_per_line = stride;
  image->bits_per_pixel = 32;
  image->red_mask = 0xFF0000;
  image->green_mask = 0xFF00;
  image->blue_mask = 0xFF;
  return XInitImage(image) != 0;
}

XImagePut::XImagePut(Display* dpy, size_t ringBytes) : dpy_(dpy) {
  if (ringBytes > 0 && Attach(ringBytes)) ringBytes_ = ringBytes;
}

XImagePut::~XImagePut() {
  if (!attached_) return;
  // The server lets go of its own mapping when it takes the detach; the
  // segment, removed already, goes with the last.
  XShmDetach(dpy_, &segment_);
  XFlush(dpy_);
  shmdt(segment_.shmaddr);
}

bool XImagePut::Attach(size_t bytes) {
  if (!XShmQueryExtension(dpy_)) return false;
  const int id = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
  if (id < 0) return false;
  void* at = shmat(id, nullptr, 0);
  if (at == reinterpret_cast<void*>(-1)) {
    shmctl(id, IPC_RMID, nullptr);
    return false;
  }
  segment_.shmid = id;
  segment_.shmaddr = static_cast<char*>(at);
  segment_.readOnly = True;
  // A server that cannot reach the segment (on another machine, in another
  // namespace) answers the attach with an error. The errors of earlier
  // requests go to the handler in place first.
  XSync(dpy_, False);
  g_attachRefused = false;
  const XErrorHandler previous = XSetErrorHandler(OnAttachError);
  const Status sent = XShmAttach(dpy_, &segment_);
  XSync(dpy_, False);
  XSetErrorHandler(previous);
  // Removed now, so that it goes with the last of the two ends to detach,
  // however this process ends.
  shmctl(id, IPC_RMID, nullptr);
  if (!sent || g_attachRefused) {
    shmdt(at);
    segment_ = XShmSegmentInfo{};
    return false;
  }
  attached_ = true;
  return true;
}

void XImagePut::WaitForServer() {
  // A reply or an event after the newest put tells the server is past it.
  if (static_cast<long>(LastKnownRequestProcessed(dpy_) - lastPut_) >= 0) return;
  XSync(dpy_, False);
}

void XImagePut::Put(Drawable drawable, GC gc, XImage* image, int x, int y, int w, int h, int toX, int toY) {
  // Only what lies in the image, as XPutImage takes it.
  const int right = std::min(x + w, image->width), bottom = std::min(y + h, image->height);
  toX += std::max(x, 0) - x;
  toY += std::max(y, 0) - y;
  x = std::max(x, 0);
  y = std::max(y, 0);
  w = right - x;
  h = bottom - y;
  if (w <= 0 || h <= 0) return;
  const size_t rowBytes = static_cast<size_t>(w) * 4;
  const size_t bytes = rowBytes * static_cast<size_t>(h);
  if (!attached_ || bytes > ringBytes_) {
    XPutImage(dpy_, drawable, gc, image, x, y, toX, toY, static_cast<unsigned>(w), static_cast<unsigned>(h));
    return;
  }
  if (used_ + bytes > ringBytes_) {
    WaitForServer();
    used_ = 0;
  }
  char* to = segment_.shmaddr + used_;
  for (int row = 0; row < h; ++row)
    std::memcpy(to + static_cast<size_t>(row) * rowBytes,
                image->data + static_cast<size_t>(y + row) * image->bytes_per_line + static_cast<size_t>(x) * 4,
                rowBytes);
  XImage part = *image;
  part.width = w;
  part.height = h;
  part.data = to;
  part.bytes_per_line = static_cast<int>(rowBytes);
  part.obdata = reinterpret_cast<char*>(&segment_);
  lastPut_ = NextRequest(dpy_);
  XShmPutImage(dpy_, drawable, gc, &part, 0, 0, toX, toY, static_cast<unsigned>(w), static_cast<unsigned>(h), False);
  used_ += (bytes + kPutAlign - 1) / kPutAlign * kPutAlign;
}

}  // namespace SOUI
