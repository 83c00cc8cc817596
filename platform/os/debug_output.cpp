#include "platform/os/debug_output.h"

#include <cstdio>
#include <cwchar>
#include <mutex>
#include <string>

namespace {

std::mutex g_debugMutex;
std::FILE* g_debugFile = nullptr;

std::string WideToUtf8(const wchar_t* text) {
  std::string out;
  for (; *text; ++text) {
    char32_t c = static_cast<char32_t>(*text);
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

}  // namespace

void OutputDebugStringA(const char* text) {
  if (!text) return;
  std::lock_guard lock(g_debugMutex);
  std::fputs(text, stderr);
  if (g_debugFile) {
    std::fputs(text, g_debugFile);
    std::fflush(g_debugFile);
  }
}

void OutputDebugStringW(const wchar_t* text) {
  if (!text) return;
  OutputDebugStringA(WideToUtf8(text).c_str());
}

void SetDebugOutputFile(const std::string& path) {
  std::lock_guard lock(g_debugMutex);
  if (g_debugFile) std::fclose(g_debugFile);
  g_debugFile = path.empty() ? nullptr : std::fopen(path.c_str(), "a");
}
