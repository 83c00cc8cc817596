/*
 * Turns the outcome of a recording into codes, texts and reports. File errors are first reduced to
 * the recorder's codes, whose texts come from one table. ReportOutputStatus packs text, cause and
 * details into a record for the receiver, and ResultLines turns such a record into display lines.
 * The number helpers make strings that can serve as arguments of those lines.
 */
#include "audio/record_result.h"

#include <algorithm>
#include <cerrno>

#include "foundation/app_paths.h"

extern "C" {
#include <libavutil/error.h>
}

const std::map<int, std::wstring> g_recordErrorText = {
    {ERR_REC_OK, L""},
    {ERR_REC_OPEN_DEVICE, L"无法打开设备"},
    {ERR_REC_CREATE_FILE, L"创建文件失败，参数有误"},
    {ERR_REC_NO_FOLDER, L"文件夹不存在"},
    {ERR_REC_NO_PERMISSION, L"没有写入权限"},
    {ERR_REC_ENCODE_PARAMS, L"编码参数有误"},
    {ERR_REC_READ_ONLY, L"只读文件系统"},
    {ERR_REC_CHAIN_INIT, L"特效器链初始化异常"},
    {ERR_REC_CHAIN_RESET, L"特效器链重置异常"},
    {ERR_REC_CHAIN_START, L"特效器启动异常"},
    {ERR_REC_DISK_FULL, L"磁盘空间不足"},
    {ERR_REC_SOUND_LOST, L"部分声音没能录下"},
    {ERR_REC_ENCODER_CONTEXT, L"编码器上下文异常"},
    {ERR_REC_NO_ENCODER, L"编码器找不到"},
    {ERR_REC_OPEN_ENCODER, L"打开编码器失败"},
};

// System errors are matched as positive errno values: AVERROR(ENOSPC) is -28, unwraps to 28 and
// becomes -53. FFmpeg's own tags are no errno, so they are compared in their original form
// afterwards.
int RecordCodeOfFileError(int averror) {
  switch (AVUNERROR(averror)) {
    case ENOENT:
    case ENOTDIR: return ERR_REC_NO_FOLDER;
    case EACCES: return ERR_REC_NO_PERMISSION;  // not EPERM: -1 is the encoder's own failure
    case EROFS: return ERR_REC_READ_ONLY;
    case ENOSPC:
    case EDQUOT:
    case EIO: return ERR_REC_DISK_FULL;
    default: break;
  }
  if (averror == AVERROR_ENCODER_NOT_FOUND) return ERR_REC_NO_ENCODER;
  if (averror == AVERROR_EXTERNAL) return ERR_REC_OPEN_ENCODER;
  // AVERROR(EINVAL) passes through here and already equals ERR_REC_ENCODE_PARAMS.
  return averror;
}

std::wstring FillResultLine(const std::wstring& format, const std::vector<std::wstring>& args) {
  std::wstring text;
  size_t next = 0;
  for (size_t at = 0; at < format.size();) {
    const size_t mark = format.find(L"%s", at);
    if (mark == std::wstring::npos) {
      text.append(format, at, std::wstring::npos);
      break;
    }
    text.append(format, at, mark - at);
    // A mark without an argument left becomes nothing; surplus arguments are ignored.
    if (next < args.size()) text += args[next++];
    at = mark + 2;
  }
  return text;
}

std::vector<std::wstring> ResultLines(const IOutputCall::COutputCallInfo& info, const ResultTranslateFn& translate) {
  auto tr = [&](const std::wstring& source) { return translate ? translate(source) : source; };
  std::vector<std::wstring> lines;
  // Empty text is not sent to the translator, and the cause is appended untranslated.
  const std::wstring first = ResultTextWithCause(info.text.empty() ? info.text : tr(info.text), info.cause);
  if (!first.empty()) lines.push_back(first);
  for (const IOutputCall::CResultLine& line : info.details) lines.push_back(FillResultLine(tr(line.format), line.args));
  return lines;
}

std::wstring ResultDurationText(int64_t ms) { return DurationToHms(std::max<int64_t>(ms, 0)); }

// Adding 524288, half a MiB, before dividing rounds to the nearest tenth: 1572864 bytes give 15
// tenths, "1.5 MiB".
std::wstring ResultSizeText(uint64_t bytes) {
  // Tenths of a MiB, rounded, in the C locale's digits.
  const uint64_t tenths = (bytes * 10 + 524288) / 1048576;
  return std::to_wstring(tenths / 10) + L"." + std::to_wstring(tenths % 10) + L" MiB";
}

std::wstring ResultSecondsText(int64_t ms) {
  if (ms <= 0) return L"0.0";
  // 1250 ms round to 13 tenths, "1.3"; 20 ms would round to 0 and are raised to 1.
  const int64_t tenths = std::max<int64_t>((ms + 50) / 100, 1);
  return std::to_wstring(tenths / 10) + L"." + std::to_wstring(tenths % 10);
}

std::wstring RecordErrorText(int code) {
  const auto it = g_recordErrorText.find(code);
  return it == g_recordErrorText.end() ? std::wstring() : it->second;
}

std::wstring ResultTextWithCause(const std::wstring& text, const std::wstring& cause) {
  if (cause.empty()) return text;
  if (text.empty()) return cause;
  return text + L" (" + cause + L")";
}

// The receiver runs synchronously and its return value is handed back unchanged.
int ReportOutputStatus(const CArgOutput& settings, int event, int result, const std::wstring& text,
                       int code, const COutputWhy& why) {
  if (!settings.outputCall) return 0;
  IOutputCall::COutputCallInfo info;
  info.event = event;
  info.result = result;
  info.text = text;
  info.code = code;
  info.cause = why.cause;
  info.details = why.details;
  info.keptPath = why.keptPath;
  // No separator is inserted, so outputDir has to end with one.
  info.path = settings.outputDir + settings.fileName;
  info.fileIndex = settings.fileIndex;
  info.userData = settings.userData;
  return settings.outputCall->OnOutputCall(&info);
}

