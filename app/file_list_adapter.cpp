#include "app/file_list_adapter.h"

#include <cmath>
#include <filesystem>

#include "foundation/app_paths.h"
#include "foundation/file_stat.h"
#include "foundation/text_codec.h"
#include "foundation/text_format.h"

extern "C" {
#include <libavformat/avformat.h>
}

bool ProbeMediaFacts(const std::wstring& path, CMediaFacts* facts) {
  const std::string utf8 = UnicodeToUtf8Str(path);
  AVFormatContext* format = nullptr;
  if (avformat_open_input(&format, utf8.c_str(), nullptr, nullptr) < 0) return false;
  bool ok = avformat_find_stream_info(format, nullptr) >= 0;
  bool hasAudio = false;
  for (unsigned i = 0; ok && i < format->nb_streams; ++i)
    hasAudio |= format->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO;
  if (ok && hasAudio && facts) {
    facts->durationSeconds =
        format->duration == AV_NOPTS_VALUE ? -1.0 : static_cast<double>(format->duration) / AV_TIME_BASE;
    std::error_code ec;
    const auto size = std::filesystem::file_size(std::filesystem::path(utf8), ec);
    facts->sizeBytes = ec ? 0 : size;
  }
  avformat_close_input(&format);
  return ok && hasAudio;
}

std::wstring FormatFileSizeText(double bytes) {
  static const wchar_t* const kUnits[] = {L"B", L"KB", L"MB", L"GB"};
  int unit = 0;
  while (bytes >= 1024 && unit < 3) {
    bytes /= 1024;
    ++unit;
  }
  return FormatWString(L"%.2f%ls", bytes, kUnits[unit]);
}

int CAdpaterFilelist::GetCount() const { return store_ ? static_cast<int>(store_->records.size()) : 0; }

bool CAdpaterFilelist::AddFile(std::wstring path) {
  if (!store_) return false;
  CMediaFacts facts;
  if (!ProbeMediaFacts(path, &facts)) return false;
  CRecordFileInfo record;
  record.date = CFileStat(path).FormatTime(0, true, true, true, true, true, true, L"-");
  record.fileName = Utf8ToUnicodeStr(std::filesystem::path(UnicodeToUtf8Str(path)).filename().string());
  record.filePath = path;
  record.size = FormatFileSizeText(static_cast<double>(facts.sizeBytes));
  record.duration = SecondsToHms(facts.durationSeconds < 0 ? -1 : static_cast<int>(facts.durationSeconds));
  store_->records.insert(store_->records.begin(), std::move(record));
  Refresh();
  return true;
}

void CAdpaterFilelist::RemoveMissingFiles() {
  if (!store_) return;
  auto& records = store_->records;
  std::erase_if(records, [](const CRecordFileInfo& r) {
    std::error_code ec;
    return !std::filesystem::exists(std::filesystem::path(UnicodeToUtf8Str(r.filePath)), ec);
  });
  Refresh();
}
