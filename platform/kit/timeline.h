#pragma once
// Frame ticks for animations: a host calls each registered handler every
// 10 ms (a window timer, so the virtual clock drives it in tests).
namespace SOUI {

class ITimelineHandler {
 public:
  virtual ~ITimelineHandler() = default;
  virtual void OnNextFrame() = 0;
};

}  // namespace SOUI
