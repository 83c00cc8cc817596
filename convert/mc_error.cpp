/*
 * Turns FFmpeg and errno codes into messages and stores them in error records. MCSetError fills a
 * record and gets its text from MCErrorText, which searches a constant table from the top and
 * turns to FFmpeg's own description when no row matches. The only data the functions share is that
 * table, which does not change.
 */
#include "convert/mc_error.h"

#include <cerrno>
#include <iterator>

namespace {

// One code with its message. The strings are literals, so a row owns nothing and the table needs
// no set-up at run time.
struct ErrorRow {
  // Negative, as FFmpeg returns it; errno values are therefore wrapped in AVERROR before they are
  // compared.
  int code;
  const char* name;
  const char* text;
};

// Fixed order, first match wins (INPUT_AND_OUTPUT_CHANGED shares the code of
// INPUT_CHANGED and so never wins).
const ErrorRow kErrorTable[] = {
    {AVERROR_BSF_NOT_FOUND, "BSF_NOT_FOUND", "未找到相关比特流处理器"},
    {AVERROR_BUG, "BUG", "类库内部错误"},
    {AVERROR_BUG2, "BUG2", "类库内部错误"},
    {AVERROR_BUFFER_TOO_SMALL, "BUFFER_TOO_SMALL", "缓冲区太小"},
    {AVERROR_DECODER_NOT_FOUND, "DECODER_NOT_FOUND", "未找到解码器"},
    {AVERROR_DEMUXER_NOT_FOUND, "DEMUXER_NOT_FOUND", "未找到解封装器"},
    {AVERROR_ENCODER_NOT_FOUND, "ENCODER_NOT_FOUND", "未找到编码器"},
    {AVERROR_EOF, "EOF", "文件读取已结束"},
    {AVERROR_EXIT, "EXIT", "接收到退出请求"},
    {AVERROR_EXTERNAL, "EXTERNAL", "外部库异常(请调低输出参数比特率、分辨率等重试)"},
    {AVERROR_FILTER_NOT_FOUND, "FILTER_NOT_FOUND", "未找到过滤器"},
    {AVERROR_INPUT_CHANGED, "INPUT_CHANGED", "输入参数已改变"},
    {AVERROR_INVALIDDATA, "INVALIDDATA", "检测到无效数据输入(检测输入文件)"},
    {AVERROR_MUXER_NOT_FOUND, "MUXER_NOT_FOUND", "未找到封装器"},
    {AVERROR_OPTION_NOT_FOUND, "OPTION_NOT_FOUND", "参数设置不合理"},
    {AVERROR_OUTPUT_CHANGED, "OUTPUT_CHANGED", "输出参数已改变"},
    {AVERROR_PATCHWELCOME, "PATCHWELCOME", "未被完美实现，欢迎您到ffmpeg的类库中实现"},
    {AVERROR_PROTOCOL_NOT_FOUND, "PROTOCOL_NOT_FOUND", "未找到协议"},
    {AVERROR_STREAM_NOT_FOUND, "STREAM_NOT_FOUND", "未找到对应流"},
    {AVERROR_UNKNOWN, "UNKNOWN", "发生未知错误"},
    {AVERROR_EXPERIMENTAL, "EXPERIMENTAL", "使用了实验性功能"},
    {AVERROR_INPUT_AND_OUTPUT_CHANGED, "INPUT_AND_OUTPUT_CHANGED", "输入和输出参数已改变"},
    {AVERROR_HTTP_BAD_REQUEST, "HTTP_BAD_REQUEST", "Server returned 400 Bad Request"},
    {AVERROR_HTTP_UNAUTHORIZED, "HTTP_UNAUTHORIZED", "Server returned 401 Unauthorized (authorization failed)"},
    {AVERROR_HTTP_FORBIDDEN, "HTTP_FORBIDDEN", "Server returned 403 Forbidden (access denied)"},
    {AVERROR_HTTP_NOT_FOUND, "HTTP_NOT_FOUND", "Server returned 404 Not Found"},
    {AVERROR_HTTP_OTHER_4XX, "HTTP_OTHER_4XX", "Server returned 4XX Client Error, but not one of 40{0,1,3,4}"},
    {AVERROR_HTTP_SERVER_ERROR, "HTTP_SERVER_ERROR", "Server returned 5XX Server Error reply"},
    {AVERROR(E2BIG), "E2BIG", "参数列表过长"},
    {AVERROR(EACCES), "EACCES", "权限不足"},
    {AVERROR(EAGAIN), "EAGAIN", "资源暂时不可用，请重试"},
    {AVERROR(EBADF), "EBADF", "无效的文件描述符"},
    {AVERROR(EBUSY), "EBUSY", "设备或资源忙"},
    {AVERROR(ECHILD), "ECHILD", "没有子进程"},
    {AVERROR(EDEADLK), "EDEADLK", "检测到资源死锁"},
    {AVERROR(EDOM), "EDOM", "数学参数超出定义域"},
    {AVERROR(EEXIST), "EEXIST", "文件已存在"},
    {AVERROR(EFAULT), "EFAULT", "地址错误"},
    {AVERROR(EFBIG), "EFBIG", "文件过大"},
    {AVERROR(EILSEQ), "EILSEQ", "非法字节序列"},
    {AVERROR(EINTR), "EINTR", "操作被中断"},
    {AVERROR(EINVAL), "EINVAL", "无效参数"},
    {AVERROR(EIO), "EIO", "IO端口异常"},
    {AVERROR(EISDIR), "EISDIR", "目标是文件夹"},
    {AVERROR(EMFILE), "EMFILE", "打开的文件过多"},
    {AVERROR(EMLINK), "EMLINK", "链接过多"},
    {AVERROR(ENAMETOOLONG), "ENAMETOOLONG", "文件名过长"},
    {AVERROR(ENFILE), "ENFILE", "系统打开的文件过多"},
    {AVERROR(ENODEV), "ENODEV", "未找到设备"},
    {AVERROR(ENOENT), "ENOENT", "未找到对应文件或文件夹"},
    {AVERROR(ENOEXEC), "ENOEXEC", "执行格式错误"},
    {AVERROR(ENOLCK), "ENOLCK", "No locks available"},
    {AVERROR(ENOMEM), "ENOMEM", "内存不足"},
    {AVERROR(ENOSPC), "ENOSPC", "硬件(磁盘)存储空间不足"},
    {AVERROR(ENOSYS), "ENOSYS", "功能未实现"},
    {AVERROR(ENOTDIR), "ENOTDIR", "目标不是文件夹"},
    {AVERROR(ENOTEMPTY), "ENOTEMPTY", "文件夹不为空"},
    {AVERROR(ENOTTY), "ENOTTY", "不支持的控制操作"},
    {AVERROR(ENXIO), "ENXIO", "设备或地址不存在"},
    {AVERROR(EPERM), "EPERM", "操作不被允许"},
    {AVERROR(EPIPE), "EPIPE", "管道已断开"},
    {AVERROR(ERANGE), "ERANGE", "结果超出范围"},
    {AVERROR(EROFS), "EROFS", "只读文件系统"},
    {AVERROR(ESPIPE), "ESPIPE", "无效的定位操作"},
    {AVERROR(ESRCH), "ESRCH", "没有该进程"},
    {AVERROR(EXDEV), "EXDEV", "Cross-device link"},
};
// Stops the build when a row is lost or added by accident; a deliberate change to the table must
// change this number too.
static_assert(std::size(kErrorTable) == 66);

}  // namespace

// Compares codes exactly, row by row. AVERROR(ETIMEDOUT), for example, has no row and so gets its
// text from av_strerror.
std::string MCErrorText(int code) {
  for (const ErrorRow& row : kErrorTable)
    if (row.code == code) return row.text;
  char buffer[256] = {};
  // av_strerror can report failure and still leave a general message in the buffer, so the result
  // alone does not decide. The own wording is used only if the buffer is empty as well, a test
  // that relies on the buffer starting zeroed.
  if (av_strerror(code, buffer, sizeof buffer) < 0 && buffer[0] == '\0')
    return "Error number " + std::to_string(code) + " occurred";
  return buffer;
}

// Overwrites whatever the record held, so a record keeps only the latest failure. The text is
// looked up here, and later readers need no table.
void MCSetError(MCErrorRecord& record, int code, const std::string& location) {
  record.code = code;
  record.text = MCErrorText(code);
  record.location = location;
}
