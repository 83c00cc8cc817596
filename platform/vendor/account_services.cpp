/*
 * Answers questions about the account, program version and machine from local settings, builds web
 * page addresses, and records usage events. GetAccountServices makes one shared object on first
 * use, unless a test has set its own. Getters return pointers into strings the object keeps, so
 * those pointers die with it at ReleaseAccountServices. An event is wrapped in a JSON envelope,
 * appended to a log file if one is configured, then handed to a poster if an https address is set.
 */
#include "platform/vendor/account_services.h"

#include <algorithm>
#include <cctype>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <fcntl.h>
#include <glib.h>
#include <json/json.h>
#include <unistd.h>

#include "platform/os/debug_output.h"
#include "platform/os/descriptor_io.h"
#include "platform/os/private_files.h"
#include "platform/os/utf8_text.h"
#include "platform/os/web_address.h"
#include "platform/vendor/event_poster.h"

#ifndef RECORDER_VERSION_TEXT
// Used when the build defines no version text.
#define RECORDER_VERSION_TEXT "1.0.0"
#endif

namespace {

// Guards both pointers below.
std::mutex g_rootMutex;
std::unique_ptr<IAccountServices> g_root;
// Not owned; takes precedence over g_root while it is set.
IAccountServices* g_testRoot = nullptr;

// A file that is missing or unreadable gives an empty string, the same as a blank first line.
std::string ReadFirstLine(const char* path) {
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  while (!line.empty() && std::isspace(static_cast<unsigned char>(line.back()))) line.pop_back();
  return line;
}

// Percent-encodes all but letters, digits and "-._~", including the bytes of non-ASCII UTF-8: "a
// b&c" becomes "a%20b%26c".
std::string Escape(const std::string& text) {
  gchar* escaped = g_uri_escape_string(text.c_str(), nullptr, FALSE);
  std::string out = escaped ? escaped : "";
  g_free(escaped);
  return out;
}

// Parses JSON text; false for text that is no JSON or that jsoncpp refuses
// to read (nested too deep), with the reason in `error`.
bool ParseJsonText(const std::string& text, Json::Value* root, std::string* error) {
  Json::CharReaderBuilder builder;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  // Bad syntax comes back as false and too deep nesting as an exception. Both fall through to the
  // reset below, so no half-read value reaches the caller.
  try {
    if (reader->parse(text.data(), text.data() + text.size(), root, error)) return true;
  } catch (const std::exception& e) {
    *error = e.what();
  }
  *root = Json::Value();
  return false;
}

std::string UtcTimeText() {
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  gmtime_r(&now, &tm);
  // The text takes 20 characters and a terminator, well within 32.
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &tm);
  return text;
}

// The log tells what the user did: it is the user's alone (0600 in a 0700
// folder), also where an older one was made readable to others.
void AppendToLog(const std::string& path, const std::string& line) {
  const std::filesystem::path file(path);
  // The folder is made private before the file is opened in it; if either step fails, the line is
  // dropped.
  const int fd = EnsurePrivateFolder(file.parent_path()) ? OpenPrivateFile(file, O_WRONLY | O_APPEND) : -1;
  if (fd < 0) {
    OutputDebugStringA(("statistics: the event log cannot be kept for this user alone; no line is written: " + path +
                        "\n").c_str());
    return;
  }
  WriteAll(fd, line.data(), line.size());
  ::close(fd);
}

}  // namespace

IAccountServices* GetAccountServices() {
  std::lock_guard lock(g_rootMutex);
  if (g_testRoot) return g_testRoot;
  if (!g_root) {
    // Settings are read once, when the object is made. A changed file counts only after
    // ReleaseAccountServices and a new first use.
    COnlineSettings settings = LoadOnlineSettings(GetOnlineSettingsPath());
    const std::string folder = GetOnlineDataFolder();
    // Worked out before settings is moved from. An empty path is how the object knows to keep no
    // log.
    std::string logPath = settings.eventLog && !folder.empty() ? folder + "/statistics-events.log" : "";
    g_root = std::make_unique<CLocalAccountServices>(std::move(settings), std::move(logPath));
  }
  return g_root.get();
}

void ReleaseAccountServices() {
  // Declared outside the lock's scope, so the object is destroyed after g_rootMutex is released
  // and its destructor does not hold up other callers.
  std::unique_ptr<IAccountServices> root;
  {
    std::lock_guard lock(g_rootMutex);
    root = std::move(g_root);
  }
}

// Null brings back the normal object.
void SetAccountServicesForTesting(IAccountServices* services) {
  std::lock_guard lock(g_rootMutex);
  g_testRoot = services;
}

std::wstring GetProgramVersionText() { return Utf8ToWideLenient(RECORDER_VERSION_TEXT); }

std::wstring MakeMachineCode() {
  std::string identity = ReadFirstLine("/sys/class/dmi/id/product_uuid");
  // product_uuid is normally readable by root alone, so ordinary users get the code made from
  // machine-id.
  if (identity.empty()) identity = ReadFirstLine("/etc/machine-id");
  if (identity.empty()) return {};
  // Lower case first, so the same identity written in either case gives the same code. The result
  // is 32 upper-case hex digits, or empty when neither file gave an identity.
  std::transform(identity.begin(), identity.end(), identity.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  gchar* digest = g_compute_checksum_for_string(G_CHECKSUM_MD5, identity.c_str(), -1);
  std::string hex = digest ? digest : "";
  g_free(digest);
  std::transform(hex.begin(), hex.end(), hex.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return Utf8ToWideLenient(hex);
}

CLocalAccountServices::CLocalAccountServices(COnlineSettings settings, std::string eventLogPath)
    : settings_(std::move(settings)), eventLogPath_(std::move(eventLogPath)), currentVersion_(GetProgramVersionText()) {
  // Without a poster the object still works: SendEvent writes its log and stops there.
  if (settings_.eventUrl.empty()) return;
  const std::string url = WideToUtf8Lenient(settings_.eventUrl);
  // Events name the machine: they are never sent in the clear.
  if (!IsHttpsAddress(url)) {
    OutputDebugStringW((L"statistics: the event address is no https address; events are not sent: " +
                        settings_.eventUrl + L"\n").c_str());
    return;
  }
  poster_ = std::make_unique<CEventPoster>(url, WideToUtf8Lenient(settings_.caBundle));
}

// Defined here because destroying poster_ needs the complete CEventPoster type from
// event_poster.h.
CLocalAccountServices::~CLocalAccountServices() = default;

// An empty setting counts as unset, so an empty StatisticsSwitch still answers "0". The answer is
// copied into answers_ because def is often the caller's temporary, and a pointer into it would
// dangle once the getter returns.
const std::wstring& CLocalAccountServices::AccountValue(const std::wstring& key, const std::wstring& def) {
  std::lock_guard lock(mutex_);
  const auto it = settings_.account.find(key);
  std::wstring& answer = answers_[key];
  answer = it != settings_.account.end() && !it->second.empty() ? it->second : def;
  return answer;
}

const wchar_t* CLocalAccountServices::GetLatestVersion() { return AccountValue(L"LatestVersion", L"").c_str(); }

const wchar_t* CLocalAccountServices::GetValue(const wchar_t* key) {
  // A null key is looked up as the empty name.
  const std::wstring name = key ? key : L"";
  return AccountValue(name, name == L"ForceUpdate" ? L"0" : L"").c_str();
}

const wchar_t* CLocalAccountServices::GetStatisticsSwitch() { return AccountValue(L"StatisticsSwitch", L"0").c_str(); }

// The program's own version code, never a setting: it is handed to the
// updater and the crash service as this program's.
const wchar_t* CLocalAccountServices::GetVersionInfo() { return currentVersion_.c_str(); }

const wchar_t* CLocalAccountServices::GetUserId() { return AccountValue(L"UserId", L"").c_str(); }

const wchar_t* CLocalAccountServices::GetMachineCode() {
  std::lock_guard lock(mutex_);
  // A flag of its own, since an empty code is a valid outcome and must not cause the files to be
  // read again on each call.
  if (!machineCodeMade_) {
    machineCode_ = MakeMachineCode();
    machineCodeMade_ = true;
  }
  return machineCode_.c_str();
}

void CLocalAccountServices::SendEvent(const wchar_t* kind, const wchar_t* json) {
  const std::string kindText = WideToUtf8Lenient(kind ? kind : L"");
  const std::string jsonText = WideToUtf8Lenient(json ? json : L"");

  Json::Value event;
  std::string error;
  if (!ParseJsonText(jsonText, &event, &error)) {
    OutputDebugStringA(("statistics: the event is no JSON and is sent as text: " + error + "\n").c_str());
    event = jsonText;
  }
  // Kind "start" with {"a":1} gives {"event":{"a":1},"kind":"start"}; with the plain text hi, the
  // event is the string "hi".
  Json::Value envelope(Json::objectValue);
  envelope["kind"] = kindText;
  envelope["event"] = event;
  Json::StreamWriterBuilder writer;
  // No indentation keeps the document on one line, which the log needs for its one event per line.
  writer["indentation"] = "";
  writer["emitUTF8"] = true;
  const std::string document = Json::writeString(writer, envelope);

  if (!eventLogPath_.empty()) {
    // Keeps lines from different threads apart in the log. The lock ends before Post, so getters
    // do not wait on the poster.
    std::lock_guard lock(mutex_);
    AppendToLog(eventLogPath_, UtcTimeText() + '\t' + document + '\n');
  }
  if (!poster_) {
    OutputDebugStringW(L"statistics: no event address is set (or it is no https address); the event is not sent\n");
    return;
  }
  poster_->Post(document);
}

void CLocalAccountServices::FlushEvents() {
  if (poster_) poster_->Flush();
}

// Joins site, path, query and extra in that order. The result lives in url_, so the returned
// pointer is good until the next BuildUrl call.
const wchar_t* CLocalAccountServices::BuildUrl(const wchar_t* jsonParams, const wchar_t* path, const wchar_t* extra) {
  std::lock_guard lock(mutex_);
  url_.clear();
  if (settings_.siteUrl.empty()) {
    OutputDebugStringW(L"web: no site address is set; no page address is built\n");
    return url_.c_str();
  }
  std::string url = WideToUtf8Lenient(settings_.siteUrl);
  const std::string pathText = WideToUtf8Lenient(path ? path : L"");
  // Adds a slash when neither side has one: "host" and "help" give "host/help". The test for an
  // empty path comes first because front() needs a character.
  if (!pathText.empty() && url.back() != '/' && pathText.front() != '/') url += '/';
  url += pathText;

  std::string query;
  const std::string params = WideToUtf8Lenient(jsonParams ? jsonParams : L"");
  if (!params.empty()) {
    Json::Value root;
    std::string error;
    if (ParseJsonText(params, &root, &error) && root.isObject()) {
      Json::StreamWriterBuilder writer;
      writer["indentation"] = "";
      for (const auto& name : root.getMemberNames()) {
        const Json::Value& value = root[name];
        // Strings go in without their JSON quotes, other values as JSON text: {"n":5,"s":"a b"}
        // gives n=5&s=a%20b.
        const std::string text = value.isString() ? value.asString() : Json::writeString(writer, value);
        if (!query.empty()) query += '&';
        query += Escape(name) + '=' + Escape(text);
      }
    } else {
      OutputDebugStringW(L"web: the page parameters are no JSON object and are left out\n");
    }
  }
  if (!query.empty()) {
    const char last = url.empty() ? '\0' : url.back();
    // "page" gets "?", "page?x=1" gets "&", and an address that already ends in either gets
    // nothing.
    if (last != '?' && last != '&') url += url.find('?') == std::string::npos ? '?' : '&';
    url += query;
  }
  // Appended unescaped and after the query, so the caller supplies any separator and encoding it
  // needs.
  url += WideToUtf8Lenient(extra ? extra : L"");
  url_ = Utf8ToWideLenient(url);
  return url_.c_str();
}
