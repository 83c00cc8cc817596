#include "audio/ff_file.h"

#include <algorithm>
#include <cstdio>

#include "platform/os/debug_output.h"

void CqFFFile::OutputDeleter::operator()(AVFormatContext* ctx) const {
  if (!ctx) return;
  if (ctx->oformat && !(ctx->oformat->flags & AVFMT_NOFILE)) avio_closep(&ctx->pb);
  avformat_free_context(ctx);
}

CqFFFile::~CqFFFile() = default;

int CqFFFile::OpenOutput(const std::wstring& path) {
  CloseOutput();
  created_ = false;
  const std::string utf8 = Utf16ToUtf8(path);

  const char* muxer = nullptr;
  const size_t dot = path.rfind(L'.');
  if (dot != std::wstring::npos) {
    std::wstring ext = path.substr(dot);
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](wchar_t c) { return (c >= L'A' && c <= L'Z') ? c - L'A' + L'a' : c; });
    if (ext == L".m4r") muxer = "ipod";
  }

  AVFormatContext* raw = nullptr;
  int ret = avformat_alloc_output_context2(&raw, nullptr, muxer, utf8.c_str());
  if (ret < 0 || !raw) {
    if (ret >= 0) ret = AVERROR(EINVAL);
    OutputDebugStringA(("CqFFFile: no container for \"" + utf8 + "\": " + ff::ErrorText(ret) + "\n").c_str());
    return ret;
  }
  OutputPtr output(raw);
  if (!(output->oformat->flags & AVFMT_NOFILE)) {
    ret = avio_open(&output->pb, utf8.c_str(), AVIO_FLAG_WRITE);
    if (ret < 0) {
      OutputDebugStringA(
          ("CqFFFile: cannot create \"" + utf8 + "\": " + ff::ErrorText(ret) + "\n").c_str());
      return ret;
    }
    created_ = true;
  }
  output_ = std::move(output);
  path_ = path;
  return 0;
}

void CqFFFile::DiscardOutput() {
  CloseOutput();
  if (created_) std::remove(Utf16ToUtf8(path_).c_str());
  created_ = false;
}
