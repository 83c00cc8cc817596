#pragma once
// What a recording tells of how it went: the recorder's error codes and their
// texts, the status reports its receiver gets, and the lines a user is shown
// of a result.
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "audio/arg_output.h"

// Recorder error codes. Those of a file that cannot be made are FFmpeg's
// AVERROR values of the system's error; an error of another kind keeps its
// AVERROR value as its code.
enum RecordError : int {
  ERR_REC_OK = 0,
  ERR_REC_OPEN_DEVICE = 1,
  ERR_REC_CREATE_FILE = -1,
  ERR_REC_NO_FOLDER = -2,       // AVERROR(ENOENT), also ENOTDIR
  ERR_REC_NO_PERMISSION = -13,  // AVERROR(EACCES)
  ERR_REC_ENCODE_PARAMS = -22,  // AVERROR(EINVAL)
  ERR_REC_READ_ONLY = -30,      // AVERROR(EROFS)
  ERR_REC_CHAIN_INIT = -50,
  ERR_REC_CHAIN_RESET = -51,
  ERR_REC_CHAIN_START = -52,
  ERR_REC_DISK_FULL = -53,      // the reserve is reached, or ENOSPC, EDQUOT, EIO
  ERR_REC_SOUND_LOST = -54,     // a source's blocks were lost on the way (a full queue)
  ERR_REC_ENCODER_CONTEXT = -80,
  ERR_REC_NO_ENCODER = -81,     // FFmpeg has no encoder for the format
  ERR_REC_OPEN_ENCODER = -82,   // the encoder did not open with the settings
};

// The recorder's code of a file's system error (an AVERROR of errno): one of
// the codes above, or the value itself for an error they do not name.
int RecordCodeOfFileError(int averror);

// Code -> text of the recorder's errors; read-only after static initialisation.
extern const std::map<int, std::wstring> g_recordErrorText;
// The text of `code`; empty for a code the table lacks.
std::wstring RecordErrorText(int code);

// Receiver of a recording's status reports.
class IOutputCall {
 public:
  enum : int {
    OUTPUT_EVENT_FINISHED = 2,     // the recording ended; always the last report
    OUTPUT_EVENT_FILE_DONE = 8,    // a file was closed normally
    OUTPUT_EVENT_NONE = -99999,    // an encoder run ended without a normal file end
  };
  enum : int {
    OUTPUT_RESULT_OK = 0,
    OUTPUT_RESULT_FAIL = -99999,   // only in final reports
  };

  // One line of what the user is told of a result: a text of the program
  // (translated by whoever shows it), with "%s" standing for each of `args`
  // in turn.
  struct CResultLine {
    std::wstring format;
    std::vector<std::wstring> args;
  };

  struct COutputCallInfo {
    int32_t event = 0;
    int32_t result = 0;
    std::wstring text;   // the error text, or empty
    std::wstring path;   // outputDir + fileName at the time (event 8: the file just closed)
    int32_t fileIndex = 0;  // files finished before this report
    void* userData = nullptr;
    int32_t code = 0;    // the recording's error code (RecordError or FFmpeg's), 0 for none
    std::wstring cause;  // why, in the system's words when no text of ours says it, with the path; or empty
    std::vector<CResultLine> details;  // what else the user is told: the file, the device, the room
    std::wstring keptPath;  // a recording ended by a full disk: its last file kept, or empty
  };

  virtual ~IOutputCall() = default;
  // Called on the output thread, or on the caller of Start for a start
  // failure. The record lives only during the call. Must not wait for the
  // thread that calls COutputRecorder::Stop.
  virtual int OnOutputCall(COutputCallInfo* info) = 0;
};

// Why a recording or a file ended as it did, beyond its code's text.
struct COutputWhy {
  std::wstring cause;
  std::vector<IOutputCall::CResultLine> details;
  std::wstring keptPath;
};

// Builds a report from `settings` and hands it to its receiver; 0 without one.
int ReportOutputStatus(const CArgOutput& settings, int event, int result, const std::wstring& text,
                       int code = 0, const COutputWhy& why = {});

// What the user is shown of a result: the error text (translated by the
// caller), followed by the cause when there is one.
std::wstring ResultTextWithCause(const std::wstring& text, const std::wstring& cause);

// The lines the user is shown of a result: the error text with the cause,
// then each detail; every text of the program goes through `translate`.
using ResultTranslateFn = std::function<std::wstring(const std::wstring& source)>;
std::vector<std::wstring> ResultLines(const IOutputCall::COutputCallInfo& info, const ResultTranslateFn& translate);
// `format` with each "%s" replaced by the next of `args` (an argument is
// never read as a format).
std::wstring FillResultLine(const std::wstring& format, const std::vector<std::wstring>& args);

// How long `ms` milliseconds are, as the window's clock shows them ("01:02:03").
std::wstring ResultDurationText(int64_t ms);
// A number of bytes in MiB with one decimal ("5.0 MiB").
std::wstring ResultSizeText(uint64_t bytes);
// Seconds with one decimal, at least a tenth for more than nothing ("0.1").
std::wstring ResultSecondsText(int64_t ms);

// The lines of the results; texts of the program, translated where shown.
inline constexpr const wchar_t* kLineFile = L"文件：%s";
inline constexpr const wchar_t* kLineFolder = L"文件夹：%s";
inline constexpr const wchar_t* kLineMic = L"麦克风：%s";
inline constexpr const wchar_t* kLineSystem = L"系统声音：%s";
inline constexpr const wchar_t* kLineMicDefault = L"麦克风：系统默认";
inline constexpr const wchar_t* kLineSystemDefault = L"系统声音：系统默认";
inline constexpr const wchar_t* kLineNoDevice = L"找不到该设备";
inline constexpr const wchar_t* kLineNoPlugin =
    L"缺少 ALSA 的 pulse 插件（Debian 软件包 libasound2-plugins），无法打开声音设备";
inline constexpr const wchar_t* kLineNotOpened = L"设备无法打开：%s";
inline constexpr const wchar_t* kLineNoBuffer = L"开始后一秒内没有送来声音";
inline constexpr const wchar_t* kLineKept = L"已保存 %s，时长 %s";
inline constexpr const wchar_t* kLineNothingKept = L"没有保存任何录音";
inline constexpr const wchar_t* kLineRoom = L"可用空间 %s，录制需要 %s 以上";
inline constexpr const wchar_t* kLineMicLost = L"麦克风：丢失 %s 秒";
inline constexpr const wchar_t* kLineSystemLost = L"系统声音：丢失 %s 秒";
