#pragma once
// The X server's stacking order of top-level windows (Xlib's names clash
// with GoogleTest's, so they stay in their own file).
#include <string>

// Whether window `upper` is stacked above `lower` (ids as xdotool prints
// them): children of the root window of $DISPLAY, or windows a window
// manager keeps in frames of its own, which are then what is stacked.
bool StackedAbove(const std::string& upper, const std::string& lower);

// From its making on, sees the windows on $DISPLAY restacked (or moved).
class RestackWatch {
 public:
  RestackWatch();
  ~RestackWatch();
  RestackWatch(const RestackWatch&) = delete;
  RestackWatch& operator=(const RestackWatch&) = delete;
  // Whether window `id` (or its frame) was restacked or moved since the
  // watch began, waiting up to `ms` for it.
  bool Saw(const std::string& id, int ms);

 private:
  struct _XDisplay* display_ = nullptr;
};
