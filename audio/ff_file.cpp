/*
 * Binds a libavformat output context to m_io, which does the writing. OpenOutput picks the
 * container, creates the file and stores the new context and path only at its end; CloseOutput
 * takes both apart, and DiscardOutput also deletes what OpenOutput created.
 */
#include "audio/ff_file.h"

#include <algorithm>
#include <cstdio>

#include "foundation/text_codec.h"
#include "platform/os/debug_output.h"

CqFFFile::~CqFFFile() { CloseOutput(); }

int CqFFFile::OpenOutput(const std::wstring& path) {
  CloseOutput();
  // Cleared before anything can fail: m_path still names the previous file then, and DiscardOutput
  // must not delete that one.
  m_created = false;
  m_cause.clear();
  const std::string utf8 = Utf16ToUtf8(path);

  const char* muxer = nullptr;
  const size_t dot = path.rfind(L'.');
  if (dot != std::wstring::npos) {
    std::wstring ext = path.substr(dot);
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](wchar_t c) { return (c >= L'A' && c <= L'Z') ? c - L'A' + L'a' : c; });
    // "Ring.M4R" gives ".m4r" and so "ipod"; otherwise muxer stays null and FFmpeg goes by the
    // name.
    if (ext == L".m4r") muxer = "ipod";
  }

  AVFormatContext* raw = nullptr;
  int ret = avformat_alloc_output_context2(&raw, nullptr, muxer, utf8.c_str());
  if (ret < 0 || !raw) {
    // A null context without an error code would otherwise be returned as success.
    if (ret >= 0) ret = AVERROR(EINVAL);
    m_cause = Utf8ToUnicodeStr("no container for the file name (" + ff::ErrorText(ret) + "): ") + path;
    OutputDebugStringA(("CqFFFile: no container for \"" + utf8 + "\": " + ff::ErrorText(ret) + "\n").c_str());
    return ret;
  }
  ff::FormatContextPtr output(raw);
  if (!(output->oformat->flags & AVFMT_NOFILE)) {
    ret = m_io.Open(utf8, m_write);
    if (ret < 0) {
      m_cause = SystemErrorCause(AVUNERROR(ret), path);
      OutputDebugStringA(
          ("CqFFFile: cannot create \"" + utf8 + "\": " + ff::ErrorText(ret) + "\n").c_str());
      return ret;
    }
    output->pb = m_io.Context();
    output->flags |= AVFMT_FLAG_CUSTOM_IO;
    // The buffered bytes reach the file when the encoder hands them on
    // (CqFFOutputIO), not after every packet, FFmpeg's default: that was a
    // write to the disk for each frame.
    output->flush_packets = 0;
    m_created = true;
  }
  m_output = std::move(output);
  m_path = path;
  return 0;
}

void CqFFFile::CloseOutput() {
  // The context goes first, since its pb points into m_io.
  m_output.reset();
  m_io.Close();
}

void CqFFFile::DiscardOutput() {
  CloseOutput();
  if (m_created) std::remove(Utf16ToUtf8(m_path).c_str());
  m_created = false;
}
