/*
 * Writes debug text to stderr and, while one is open, to a file; a single mutex covers the writes
 * and every change of target.
 */
#include "platform/os/debug_output.h"

#include "platform/os/utf8_text.h"

#include <cstdio>
#include <cwchar>
#include <mutex>
#include <string>

namespace {

std::mutex g_debugMutex;
std::FILE* g_debugFile = nullptr;
bool g_toStderr = true;

}  // namespace

void OutputDebugStringA(const char* text) {
  if (!text) return;
  std::lock_guard lock(g_debugMutex);
  if (g_toStderr) std::fputs(text, stderr);
  if (g_debugFile) {
    std::fputs(text, g_debugFile);
    std::fflush(g_debugFile);
  }
}

void OutputDebugStringW(const wchar_t* text) {
  if (!text) return;
  // Takes no lock here: OutputDebugStringA takes it, and a std::mutex must not be locked twice by
  // one thread.
  OutputDebugStringA(WideToUtf8Lenient(text).c_str());
}

void SetDebugOutputFile(const std::string& path) {
  std::lock_guard lock(g_debugMutex);
  if (g_debugFile) std::fclose(g_debugFile);
  g_debugFile = path.empty() ? nullptr : std::fopen(path.c_str(), "a");
}

void SetDebugOutputToStderr(bool on) {
  std::lock_guard lock(g_debugMutex);
  g_toStderr = on;
}
