#pragma once
// Puts rectangles of an image in a window's own pixel format (32 bits a
// pixel) on an X drawable. Where the X server offers MIT-SHM and attaches a
// segment of this process's memory (a server on this machine), the pixels
// are copied into the segment and the request names them there: nothing of
// them crosses the socket, and the server reads them straight from memory.
// Elsewhere (a remote display, no segment to be had) they go through the
// socket (XPutImage).
//
// The segment is a ring: each put takes the bytes after the last one's, so
// the server may still be reading a put while the next is written. Before
// the ring comes round to bytes a put used, the server is known to be done
// with it (a round trip, once per ring's worth of puts). A rectangle larger
// than the ring goes through the socket.
#include <X11/Xlib.h>
#include <X11/extensions/XShm.h>

#include <cstddef>

namespace SOUI {

// `image` over `data` (width x height, `stride` bytes a row) in a window's
// own format: 32 bits a pixel, red highest, this machine's byte order; depth
// 24, or 32 with alpha. False when Xlib does not take it.
bool InitWindowImage(XImage* image, void* data, int width, int height, int stride, int depth);

class XImagePut {
 public:
  static constexpr size_t kRingBytes = 256 * 1024;

  // `ringBytes` 0: the socket only.
  explicit XImagePut(Display* dpy, size_t ringBytes = kRingBytes);
  ~XImagePut();
  XImagePut(const XImagePut&) = delete;
  XImagePut& operator=(const XImagePut&) = delete;

  Display* display() const { return dpy_; }
  // The server reads the pixels from shared memory.
  bool Shared() const { return attached_; }

  // Puts the rectangle (x, y, w, h) of `image` (ZPixmap, 32 bits a pixel)
  // at the same place on `drawable`, or with its corner at (toX, toY): the
  // part of it that lies in the image.
  void Put(Drawable drawable, GC gc, XImage* image, int x, int y, int w, int h) {
    Put(drawable, gc, image, x, y, w, h, x, y);
  }
  void Put(Drawable drawable, GC gc, XImage* image, int x, int y, int w, int h, int toX, int toY);

 private:
  bool Attach(size_t bytes);
  // The server has read every put made so far into the ring.
  void WaitForServer();

  Display* dpy_;
  XShmSegmentInfo segment_{};
  bool attached_ = false;
  size_t ringBytes_ = 0;
  size_t used_ = 0;  // bytes of the ring taken since it last came round
  unsigned long lastPut_ = 0;  // the request number of the newest put through the ring
};

}  // namespace SOUI
