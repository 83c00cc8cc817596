#pragma once
// One scheduled recording as the user sees it (name, state text, time window,
// recording settings), and its element in the task file.
#include <memory>
#include <string>

#include <pugixml.hpp>

#include "app/timer_date.h"
#include "audio/arg_output.h"
#include "foundation/binary_signal.h"

// An object that writes itself into an XML element and reads itself back.
class IXmlObject {
 public:
  virtual ~IXmlObject() = default;
  virtual bool WriteXml(pugi::xml_node parent) = 0;
  virtual bool ReadXml(pugi::xml_node node) = 0;
};

// Set when the recording started for an armed task has ended (the hub
// releases it); the task's thread waits on it. Copies of a record share it.
using CTaskSemaphore = std::shared_ptr<CBinarySignal>;

// A task's state texts in the task list, before translation.
inline constexpr wchar_t kTaskStateWaiting[] = L"等待";
inline constexpr wchar_t kTaskStateRunning[] = L"执行中...";

class CTimertaskInfo : public IXmlObject {
 public:
  // Appends one "dataRec" element for this task to `parent` ("content").
  bool WriteXml(pugi::xml_node parent) override;
  // Reads a "dataRec" element; names are matched without regard to case.
  // Values out of range are replaced by their defaults.
  bool ReadXml(pugi::xml_node node) override;
  // The first value of a "dataRec" element that is there but cannot be read
  // as what it stands for (a start time field that is no number or no day of
  // the calendar, a number field that is no number), as name="value"; empty
  // when every value present reads. A missing value is no unreadable one: it
  // reads as 0, false or empty.
  static std::string UnreadableValue(pugi::xml_node node);
  // Whether that value is part of the start time or length, without which
  // the task cannot be armed.
  static bool IsWindowValue(const std::string& unreadable);

  CTaskSemaphore semaphore;
  // When its recording began (local time in 100 ns ticks), set as the start
  // is answered; 0 before. Not stored.
  std::int64_t recordingStart = 0;
  std::wstring state = kTaskStateWaiting;
  std::wstring name;
  CTimerDate window;
  CArgOutput args;
};
