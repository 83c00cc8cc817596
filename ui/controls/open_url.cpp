/*
 * Checks an address, picks between it and the fallback, and hands the result to the launcher. Both
 * opening functions share OpenPage and its three outcomes: OpenUrl reduces them to true or false,
 * while OpenPageForUser turns each failure into its own message.
 */
#include "ui/controls/open_url.h"

#include <glib.h>

#include "foundation/text_codec.h"
#include "platform/os/debug_output.h"
#include "platform/os/launcher.h"
#include "ui/controls/action_failure.h"

bool IsWebAddress(const std::wstring& url) {
  const std::string text = UnicodeToUtf8Str(url);
  // Parsing needs a scheme, so text such as "example.org/a" gives null here and counts as no web
  // address.
  GUri* uri = g_uri_parse(text.c_str(), G_URI_FLAGS_NONE, nullptr);
  if (!uri) return false;
  const char* scheme = g_uri_get_scheme(uri);
  const char* host = g_uri_get_host(uri);
  const bool web = scheme && (g_ascii_strcasecmp(scheme, "http") == 0 || g_ascii_strcasecmp(scheme, "https") == 0) &&
                   host && *host;
  // scheme and host point into uri, so the answer is worked out before this releases it.
  g_uri_unref(uri);
  return web;
}

namespace {

enum class PageResult { Opened, NoAddress, NotOpened };

PageResult OpenPage(const std::wstring& url, const std::wstring& fallback, std::string* detail) {
  std::wstring page = url;
  if (!page.empty() && !IsWebAddress(page)) {
    OutputDebugStringW((L"web: not a web address, the built-in page is opened instead: " + page + L"\n").c_str());
    page.clear();
  }
  if (page.empty()) page = fallback;
  if (page.empty()) {
    OutputDebugStringW(L"web: no page address is set; nothing is opened\n");
    return PageResult::NoAddress;
  }
  // The fallback passes the same test as the given address, so whatever reaches the launcher has
  // an http or https scheme and a host.
  if (!IsWebAddress(page)) {
    OutputDebugStringW((L"web: the built-in page is no web address and is not opened: " + page + L"\n").c_str());
    return PageResult::NoAddress;
  }
  if (!GetLauncher().OpenUri(UnicodeToUtf8Str(page), detail)) {
    OutputDebugStringA(("web: the page could not be opened: " + *detail + "\n").c_str());
    return PageResult::NotOpened;
  }
  return PageResult::Opened;
}

}  // namespace

bool OpenUrl(HWND owner, const std::wstring& url, const std::wstring& fallback) {
  (void)owner;
  std::string detail;
  return OpenPage(url, fallback, &detail) == PageResult::Opened;
}

bool OpenPageForUser(HWND owner, const std::wstring& url, const std::wstring& fallback) {
  std::string detail;
  switch (OpenPage(url, fallback, &detail)) {
    case PageResult::Opened: return true;
    case PageResult::NoAddress: SOUI::TellActionFailed(owner, L"无法打开网页", L"没有设置这个网页的地址。"); break;
    case PageResult::NotOpened:
      SOUI::TellActionFailed(owner, L"无法打开网页", L"没有可以打开网页的程序（浏览器）。", detail);
      break;
  }
  return false;
}
