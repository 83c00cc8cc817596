#include "convert/fmt_bugfixer.h"

#include <cstdio>
#include <cstdint>
#include <memory>

#include "convert/mc_text_util.h"
#include "convert/mediainfo_query.h"

extern "C" {
#include <libavutil/mathematics.h>
}

namespace {

constexpr int kAdtsHeaderSize = 7;
constexpr int kScanChunk = 1024;
// ADTS audio starts right after any tag; past this much junk it is not ADTS.
constexpr int64_t kMaxSyncSearch = 1 << 20;
constexpr int kSampleRates[16] = {96000, 88200, 64000, 48000, 44100, 32000, 24000, 22050,
                                  16000, 12000, 11025, 8000,  7350,  0,     0,     0};

using FilePtr = std::unique_ptr<FILE, int (*)(FILE*)>;

bool IsAdtsSync(uint8_t first, uint8_t second) { return first == 0xFF && (second & 0xF6) == 0xF0; }

int FrameLength(const uint8_t* h) { return ((h[3] & 0x03) << 11) | (h[4] << 3) | (h[5] >> 5); }
int SampleRate(const uint8_t* h) { return kSampleRates[(h[2] >> 2) & 0x0F]; }

bool ReadAt(FILE* file, int64_t offset, uint8_t* buffer, size_t size) {
  return fseeko(file, offset, SEEK_SET) == 0 && std::fread(buffer, 1, size, file) == size;
}

// Bytes of an ID3v2 tag at the start (header, syncsafe size, footer), or 0.
int64_t Id3v2Size(FILE* file) {
  uint8_t h[10];
  if (!ReadAt(file, 0, h, sizeof h)) return 0;
  if (h[0] != 'I' || h[1] != 'D' || h[2] != '3' || h[3] == 0xFF || h[4] == 0xFF) return 0;
  if ((h[6] | h[7] | h[8] | h[9]) & 0x80) return 0;
  const int64_t size = (int64_t{h[6]} << 21) | (h[7] << 14) | (h[8] << 7) | h[9];
  return 10 + size + ((h[5] & 0x10) ? 10 : 0);
}

// Offset of the first sync pattern at or after `from`, or -1; scans in
// chunks, keeping the last byte of a chunk in front of the next.
int64_t FindSync(FILE* file, int64_t from) {
  if (fseeko(file, from, SEEK_SET) != 0) return -1;
  uint8_t buffer[kScanChunk + 1];
  size_t kept = 0;
  int64_t base = from;  // file offset of buffer[0]
  for (;;) {
    const size_t got = std::fread(buffer + kept, 1, kScanChunk, file);
    if (got == 0) return -1;
    const size_t have = kept + got;
    for (size_t i = 0; i + 1 < have; ++i)
      if (IsAdtsSync(buffer[i], buffer[i + 1])) return base + static_cast<int64_t>(i);
    buffer[0] = buffer[have - 1];
    base += static_cast<int64_t>(have - 1);
    kept = 1;
  }
}

// A header at `offset` with a sync, a usable rate and a frame length that
// covers at least the header.
bool ValidHeaderAt(FILE* file, int64_t offset, uint8_t* header) {
  return ReadAt(file, offset, header, kAdtsHeaderSize) && IsAdtsSync(header[0], header[1]) &&
         SampleRate(header) > 0 && FrameLength(header) >= kAdtsHeaderSize;
}

}  // namespace

int64_t CountAdtsDuration(FILE* file) {
  if (!file || fseeko(file, 0, SEEK_END) != 0) return -1;
  const int64_t fileSize = ftello(file);
  if (fileSize <= 0) return -1;

  const int64_t dataStart = Id3v2Size(file);
  int64_t start = FindSync(file, dataStart);
  uint8_t header[kAdtsHeaderSize];
  while (start >= 0 && start - dataStart < kMaxSyncSearch) {
    // A sync is taken as the first frame only when another header follows
    // it, or when that frame ends exactly at the end of the file.
    if (ValidHeaderAt(file, start, header)) {
      const int64_t next = start + FrameLength(header);
      uint8_t second[kAdtsHeaderSize];
      if (next == fileSize || ValidHeaderAt(file, next, second)) break;
    }
    start = FindSync(file, start + 1);
  }
  if (start < 0 || start - dataStart >= kMaxSyncSearch) return -1;

  int64_t frames = 0;
  int rate = 0;
  for (int64_t offset = start; offset < fileSize;) {
    if (!ReadAt(file, offset, header, kAdtsHeaderSize) || !IsAdtsSync(header[0], header[1])) break;
    const int length = FrameLength(header);
    ++frames;
    rate = SampleRate(header);
    if (length < kAdtsHeaderSize) break;  // a broken length would never move on
    offset += length;
  }
  if (rate <= 0 || frames <= 0) return -1;
  const int64_t frameMicros = (int64_t{1024} * 1000000 + rate - 1) / rate;
  return frames * frameMicros;
}

bool MCswfFmtBugfixer::Fix(AVFormatContext* input) {
  if (!input || !input->iformat || !input->url) return false;
  const double seconds = QueryMediaInfoDuration(MCUtf8ToWide(input->url));
  const int64_t duration = static_cast<int64_t>(seconds) * 1000000;
  // Without MediaInfo (or without its answer) FFmpeg's value stands.
  if (duration <= 0) return false;
  input->duration = duration;
  for (unsigned i = 0; i < input->nb_streams; ++i)
    input->streams[i]->duration = av_rescale_q(duration, AV_TIME_BASE_Q, input->streams[i]->time_base);
  return true;
}

bool MCaacFmtBugfixer::Fix(AVFormatContext* input) {
  if (!input || !input->iformat || !input->url) return false;
  FilePtr file(std::fopen(input->url, "rb"), &std::fclose);
  if (!file) return false;
  const int64_t duration = CountAdtsDuration(file.get());
  if (duration < 0) return false;
  input->duration = duration;
  for (unsigned i = 0; i < input->nb_streams; ++i) {
    AVStream* stream = input->streams[i];
    if (stream->codecpar->codec_type == AVMEDIA_TYPE_AUDIO)
      stream->duration = av_rescale_q(duration, AV_TIME_BASE_Q, stream->time_base);
  }
  return true;
}

std::shared_ptr<IFmtBugfixer> CreateSwfFmtBugfixer() { return std::make_shared<MCswfFmtBugfixer>(); }
std::shared_ptr<IFmtBugfixer> CreateAacFmtBugfixer() { return std::make_shared<MCaacFmtBugfixer>(); }
