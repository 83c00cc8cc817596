#include "app/timertask_manager.h"

#include <strings.h>

#include <filesystem>
#include <memory>

#include "foundation/app_paths.h"
#include "foundation/file_aside.h"
#include "foundation/file_io.h"
#include "foundation/text_codec.h"
#include "foundation/text_format.h"
#include "platform/os/debug_output.h"

namespace {

std::wstring FormatDateTime(const SYSTEMTIME& t) {
  return FormatWString(L"%04d-%02d-%02d %02d：%02d：%02d", t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute,
                       t.wSecond);
}

bool Overlaps(const CTimerDate& a, const CTimerDate& b) {
  int relation = a.Compare(b);
  return relation != -2 && relation != 2;
}

// The window on 1 January 2020 at its own time of day.
CTimerDate OnReferenceDay(const CTimerDate& window) {
  CTimerDate copy = window;
  copy.start.wYear = 2020;
  copy.start.wMonth = 1;
  copy.start.wDay = 1;
  copy.start.wDayOfWeek = 0;
  return copy;
}

CTimerDate ShiftedByDays(CTimerDate window, int days) {
  LocalTimeFromTicks(window.StartTicks() + days * kTicksPerDay, &window.start);
  return window;
}

// Whether the two windows overlap by time of day. The reference day is also
// compared with its neighbours, so a window that runs past midnight meets
// one early on the next day.
bool TimesOfDayOverlap(const CTimerDate& a, const CTimerDate& b) {
  CTimerDate dayA = OnReferenceDay(a);
  CTimerDate dayB = OnReferenceDay(b);
  return Overlaps(dayA, dayB) || Overlaps(dayA, ShiftedByDays(dayB, -1)) || Overlaps(dayA, ShiftedByDays(dayB, 1));
}

pugi::xml_node ChildNoCase(const pugi::xml_node& node, const char* name) {
  for (pugi::xml_node child : node.children()) {
    if (child.type() == pugi::node_element && strcasecmp(child.name(), name) == 0) return child;
  }
  return {};
}

// The start of a "dataRec" as the file holds it, in the log's date form.
std::wstring StoredStartText(pugi::xml_node node) {
  const pugi::xml_node date = ChildNoCase(node, "date");
  auto field = [&](const char* name) {
    for (pugi::xml_attribute attr : date.attributes())
      if (strcasecmp(attr.name(), name) == 0) return Utf8ToUnicodeStr(attr.value());
    return std::wstring();
  };
  return FormatWString(L"%ls-%ls-%ls %ls：%ls：%ls", field("year").c_str(), field("month").c_str(), field("day").c_str(),
                       field("hour").c_str(), field("minute").c_str(), field("second").c_str());
}

struct StringWriter : pugi::xml_writer {
  std::string bytes;
  void write(const void* data, size_t size) override { bytes.append(static_cast<const char*>(data), size); }
};

}  // namespace

CTimertaskManager::CTimertaskManager() {
  m_scheduler.SetOnTaskDone([this](const CTimerDate& window, void* opaque) { OnTaskDone(window, opaque); });
  m_log.SetPath(GetTimerLogPath());
}

CTimertaskManager::~CTimertaskManager() {
  // Without a load the map holds nothing of the user's file: saving it would
  // wipe the stored tasks.
  std::wstring path;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    path = m_taskFilePath;
  }
  if (!path.empty()) SaveTasks(path);
}

void CTimertaskManager::SetTranslator(Translator translator) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_translator = std::move(translator);
}

std::wstring CTimertaskManager::Tr(const std::wstring& text) const { return m_translator ? m_translator(text) : text; }

bool CTimertaskManager::LoadTasks(const std::wstring& path) {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_taskFilePath = path;
    m_keptAside.clear();
    m_keptAsideWhole = false;
  }
  FileReadResult file = ReadWholeFile(ToFsPath(path));
  if (!file.ok || file.bytes.find_first_not_of(" \t\r\n") == std::string::npos) return true;

  pugi::xml_document doc;
  pugi::xml_parse_result parsed =
      doc.load_buffer(file.bytes.data(), file.bytes.size(), pugi::parse_default, pugi::encoding_auto);
  pugi::xml_node content = parsed ? ChildNoCase(doc, "content") : pugi::xml_node();
  if (!content) {
    // Keep the damaged file for the user instead of overwriting it with the
    // empty list at the next save.
    const std::wstring aside = MoveFileAside(path, L"damaged");
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_keptAside = aside;
      m_keptAsideWhole = !aside.empty();
      // A file that could not be moved is not overwritten either.
      if (aside.empty()) m_taskFilePath.clear();
    }
    OutputDebugStringW(FormatWString(L"scheduled tasks: the task file %ls is damaged (%s); kept as %ls, no task loaded\n",
                                     path.c_str(), parsed ? "no content element" : parsed.description(),
                                     aside.empty() ? L"it is (it could not be moved)" : aside.c_str())
                           .c_str());
    return false;
  }

  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_loading = true;
  }
  std::wstring copy;
  bool copyTried = false;
  for (pugi::xml_node child : content.children()) {
    if (child.type() != pugi::node_element) continue;
    CTimertaskInfo info;
    info.ReadXml(child);
    const std::string unreadable = CTimertaskInfo::UnreadableValue(child);
    if (!unreadable.empty()) {
      // The file keeps the task as it was: it is copied before anything
      // rewrites it, or, when no copy can be made, never rewritten.
      if (!copyTried) {
        copyTried = true;
        copy = CopyFileAside(path, L"damaged");
        std::lock_guard<std::mutex> lock(m_mutex);
        m_keptAside = copy;
        if (copy.empty()) m_taskFilePath.clear();
      }
      const std::wstring where = copy.empty() ? Tr(L"。原任务文件未改动。")
                                              : Tr(L"。原任务文件已保留为：") + copy;
      LogTaskError(TIMERTASK_ERR_UNREADABLE, info.window, info, Utf8ToUnicodeStr(unreadable) + where,
                   StoredStartText(child));
      if (CTimertaskInfo::IsWindowValue(unreadable)) continue;
    }
    if (info.window.IsZero()) continue;
    CTimerDate window = info.window;
    AddTask(&window, &info);
  }
  std::lock_guard<std::mutex> lock(m_mutex);
  m_loading = false;
  return true;
}

std::wstring CTimertaskManager::GetKeptAsidePath() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_keptAside;
}

bool CTimertaskManager::KeptAsideWhole() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_keptAsideWhole;
}

bool CTimertaskManager::SaveTasks(const std::wstring& path) {
  std::lock_guard<std::mutex> lock(m_mutex);
  return SaveLocked(path);
}

bool CTimertaskManager::SaveLocked(const std::wstring& path) {
  pugi::xml_document doc;
  pugi::xml_node content = doc.append_child("content");
  for (auto& [window, info] : m_tasks) info.WriteXml(content);
  StringWriter writer;
  doc.save(writer, "\t", pugi::format_indent, pugi::encoding_utf8);
  // Every change is saved as it is made, so the session's end and the exit
  // mostly find the file as it should be: it is left alone then, and the
  // exit does not wait for the disk to flush a copy of the same bytes.
  const FileReadResult stored = ReadWholeFile(ToFsPath(path));
  if (stored.ok && stored.bytes == writer.bytes) return true;
  if (ReplaceFileAtomically(ToFsPath(path), writer.bytes)) return true;
  OutputDebugStringW(FormatWString(L"scheduled tasks: cannot write %ls\n", path.c_str()).c_str());
  return false;
}

void CTimertaskManager::SaveAfterChangeLocked() {
  if (!m_loading && !m_taskFilePath.empty()) SaveLocked(m_taskFilePath);
}

bool CTimertaskManager::AddTask(CTimerDate* window, CTimertaskInfo* info) {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (m_tasks.count(*window)) return false;

  SYSTEMTIME now;
  GetLocalTime(&now);
  if (window->GetState(now) != TIMERDATE_PENDING) {
    if (!window->everyday) {
      LogTaskError(TIMERTASK_ERR_EXPIRED, *window, *info);
      return false;
    }
    while (window->GetState(now) != TIMERDATE_PENDING) {
      window->AddDay();
      info->window = *window;
    }
    if (m_tasks.count(*window)) return false;  // its next day is taken
  }
  info->window = *window;

  auto action = std::make_shared<CTimerTaskAction>();
  info->semaphore = std::make_shared<CBinarySignal>();
  action->info = *info;
  action->hwnd = mainWindow;

  auto stored = m_tasks.emplace(*window, *info).first;
  AssertWindowsApart(m_tasks);
  CTimerDate armed = *window;
  if (!m_scheduler.Add(&armed, action)) {
    // Listed but never run would be a failure reported as success.
    m_tasks.erase(stored);
    OutputDebugStringW(L"scheduled tasks: the scheduler refused a task (it overlaps a running one)\n");
    return false;
  }
  SaveAfterChangeLocked();
  return true;
}

CTimertaskInfo CTimertaskManager::RemoveTask(const CTimerDate& window) {
  std::lock_guard<std::mutex> lock(m_mutex);
  return RemoveLocked(window);
}

CTimertaskInfo CTimertaskManager::RemoveFailedTask(const CTimerDate& window) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_scheduler.Forget(window);  // waits for nothing: fine under the map mutex
  return RemoveLocked(window);
}

CTimertaskInfo CTimertaskManager::RemoveLocked(const CTimerDate& window) {
  auto it = m_tasks.find(window);
  if (it == m_tasks.end()) return CTimertaskInfo();
  CTimertaskInfo removed = it->second;
  m_tasks.erase(it);
  if (window.everyday) {
    CTimerDate next = window;
    do {
      next.AddDay();
    } while (m_tasks.count(next));
    CTimertaskInfo again = removed;
    again.state = Tr(kTaskStateWaiting);
    again.window = next;
    m_tasks.emplace(next, std::move(again));
    AssertWindowsApart(m_tasks);
  }
  SaveAfterChangeLocked();
  return removed;
}

bool CTimertaskManager::DeleteTask(const CTimerDate& window) {
  CTimerDate stored;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_tasks.find(window);
    if (it == m_tasks.end()) return false;
    stored = it->first;
    m_tasks.erase(it);
    SaveAfterChangeLocked();
  }
  // Outside the map mutex: stopping a running task waits for its thread,
  // whose end the main window reports back through RemoveTask.
  m_scheduler.Remove(stored);
  return true;
}

bool CTimertaskManager::HasConflict(const CTimerDate& window, const CTimertaskInfo& info,
                                    std::vector<CTimerDate>* sameName, std::vector<CTimerDate>* overlapping) {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (m_tasks.empty()) return false;
  for (auto& [stored, record] : m_tasks) {
    if (record.name == info.name) sameName->push_back(stored);
    bool overlap;
    if (!window.everyday && !stored.everyday) {
      overlap = Overlaps(stored, window);
    } else {
      int relation = window.Compare(stored);
      if (relation == -2 && !window.everyday && stored.everyday) {
        overlap = false;  // the one-off ends before the daily one begins
      } else if (relation == 2 && window.everyday && !stored.everyday) {
        overlap = false;  // the daily one begins after the one-off is over
      } else {
        overlap = TimesOfDayOverlap(window, stored);
      }
    }
    if (overlap) overlapping->push_back(stored);
  }
  return !sameName->empty() || !overlapping->empty();
}

bool CTimertaskManager::LogTaskError(int code, const CTimerDate& window, const CTimertaskInfo& info,
                                      const std::wstring& detail, const std::wstring& startText) {
  SYSTEMTIME now;
  GetLocalTime(&now);
  std::wstring entry = FormatDateTime(now) + L"\n";
  entry += Tr(L"任务名称：“") + info.name + L"”\n";
  entry += Tr(L"开始时间：“") + (startText.empty() ? FormatDateTime(window.start) : startText) + L"”\n";
  entry += Tr(L"失败原因：");
  if (code == TIMERTASK_ERR_BUSY) entry += Tr(L"“当前有任务正在执行，导致该任务启动失败。”");
  if (code == TIMERTASK_ERR_EXPIRED) entry += Tr(L"“客户端未启动，导致任务过期。”");
  if (code == TIMERTASK_ERR_UNREADABLE) entry += Tr(L"“任务的值无法读取：") + detail + L"”";
  m_log.WriteLine(entry);
  return true;
}

CTimertaskInfo CTimertaskManager::GetTask(const CTimerDate& window) {
  std::lock_guard<std::mutex> lock(m_mutex);
  auto it = m_tasks.find(window);
  return it == m_tasks.end() ? CTimertaskInfo() : it->second;
}

CTimertaskInfo CTimertaskManager::GetTaskAt(int index) {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (index < 0 || static_cast<size_t>(index) >= m_tasks.size()) return CTimertaskInfo();
  return std::next(m_tasks.begin(), index)->second;
}

CTimertaskInfo CTimertaskManager::GetRunningTask() {
  std::vector<TimerTaskPtr> started;
  m_scheduler.GetStarted(&started);
  if (started.empty()) return CTimertaskInfo();
  std::lock_guard<std::mutex> lock(m_mutex);
  auto it = m_tasks.find(started.front()->window);
  if (it != m_tasks.end()) return it->second;
  auto* action = dynamic_cast<CTimerTaskAction*>(started.front().get());
  return action ? action->info : CTimertaskInfo();
}

int CTimertaskManager::GetTaskCount() {
  std::lock_guard<std::mutex> lock(m_mutex);
  return static_cast<int>(m_tasks.size());
}

void CTimertaskManager::SetTaskState(const CTimerDate& window, const std::wstring& text) {
  std::lock_guard<std::mutex> lock(m_mutex);
  auto it = m_tasks.find(window);
  if (it != m_tasks.end()) it->second.state = text;
}

void CTimertaskManager::OnTaskDone(const CTimerDate&, void*) {}
