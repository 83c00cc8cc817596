#include "audio/ff_length_repair.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <optional>
#include <vector>

#include "audio/ff_audio_presence.h"
#include "audio/ff_util.h"
#include "foundation/file_io.h"
#include "foundation/text_codec.h"

namespace {

namespace fs = std::filesystem;

// The headers and chunks before the audio fit in this many bytes.
constexpr size_t kHeaderBytes = 65536;

uint32_t Le32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }
uint64_t Le64(const uint8_t* p) { return Le32(p) | static_cast<uint64_t>(Le32(p + 4)) << 32; }
uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t Be32(const uint8_t* p) { return static_cast<uint32_t>(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3]; }
uint64_t Be64(const uint8_t* p) { return static_cast<uint64_t>(Be32(p)) << 32 | Be32(p + 4); }
uint16_t Be16(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }

// An IEEE 754 extended-precision number (AIFF's sample rate).
double Extended80(const uint8_t* p) {
  const int exponent = ((p[0] & 0x7F) << 8 | p[1]) - 16383;
  const double value = std::ldexp(static_cast<double>(Be64(p + 2)), exponent - 63);
  return (p[0] & 0x80) ? -value : value;
}

std::vector<uint8_t> PutLe32(uint64_t v) {
  const auto u = static_cast<uint32_t>(std::min<uint64_t>(v, 0xFFFFFFFF));
  return {static_cast<uint8_t>(u), static_cast<uint8_t>(u >> 8), static_cast<uint8_t>(u >> 16),
          static_cast<uint8_t>(u >> 24)};
}
std::vector<uint8_t> PutBe32(uint64_t v) {
  std::vector<uint8_t> b = PutLe32(v);
  std::reverse(b.begin(), b.end());
  return b;
}
std::vector<uint8_t> PutBe64(uint64_t v) {
  std::vector<uint8_t> b(8);
  for (int i = 0; i < 8; ++i) b[static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * (7 - i)));
  return b;
}

// The recording as read for the repair.
class Source {
 public:
  explicit Source(const std::string& path) : m_fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {
    struct stat st {};
    if (m_fd < 0 || ::fstat(m_fd, &st) != 0 || !S_ISREG(st.st_mode)) return;
    m_stat = st;
    m_ok = true;
    m_header.resize(static_cast<size_t>(std::min<int64_t>(st.st_size, kHeaderBytes)));
    m_ok = Read(0, m_header.data(), m_header.size());
  }
  ~Source() {
    if (m_fd >= 0) ::close(m_fd);
  }
  Source(const Source&) = delete;
  Source& operator=(const Source&) = delete;

  bool ok() const { return m_ok; }
  int64_t size() const { return m_stat.st_size; }
  const struct stat& status() const { return m_stat; }
  const std::vector<uint8_t>& header() const { return m_header; }
  bool Read(int64_t offset, void* data, size_t size) const {
    auto* out = static_cast<uint8_t*>(data);
    while (size > 0) {
      const ssize_t n = ::pread(m_fd, out, size, offset);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      out += n;
      offset += n;
      size -= static_cast<size_t>(n);
    }
    return true;
  }

 private:
  int m_fd = -1;
  struct stat m_stat {};
  bool m_ok = false;
  std::vector<uint8_t> m_header;
};

struct Patch {
  int64_t offset = 0;
  std::vector<uint8_t> bytes;
};

// What the recording needs.
struct Plan {
  enum Kind { kNone, kPatch, kRemux } kind = kNone;
  std::vector<Patch> patches;
  int64_t frames = -1;  // kPatch: the sample frames the header must tell
  double rate = 0;      // kPatch: their rate, as the header has it
  std::string format;   // what was found, for the log
};

// The chunks of a RIFF or IFF file, from offset 12, as far as the header goes.
template <typename Fn>
void ForEachChunk(const std::vector<uint8_t>& h, bool bigEndian, Fn fn) {
  for (size_t at = 12; at + 8 <= h.size();) {
    const uint32_t length = bigEndian ? Be32(&h[at + 4]) : Le32(&h[at + 4]);
    if (!fn(at, length)) return;
    at += 8 + static_cast<size_t>(length) + (length & 1);
  }
}

Plan PlanWav(const Source& src) {
  const auto& h = src.header();
  Plan plan;
  plan.format = "WAV";
  int blockAlign = 0;
  ForEachChunk(h, false, [&](size_t at, uint32_t) {
    if (std::memcmp(&h[at], "fmt ", 4) == 0 && at + 8 + 14 <= h.size()) {
      blockAlign = Le16(&h[at + 8 + 12]);
      plan.rate = Le32(&h[at + 8 + 4]);
    } else if (std::memcmp(&h[at], "data", 4) == 0) {
      if (blockAlign <= 0) return false;
      // The size of the whole is written last, at the end of a recording
      // (and with every update of the sizes while it runs): when it tells
      // the file's size, chunks after the samples included, all is told.
      if (Le32(&h[4]) == src.size() - 8) return false;
      const int64_t dataStart = static_cast<int64_t>(at) + 8;
      int64_t data = std::max<int64_t>(src.size() - dataStart, 0);
      data -= data % blockAlign;
      plan.kind = Plan::kPatch;
      plan.patches = {{4, PutLe32(static_cast<uint64_t>(src.size() - 8))},
                      {static_cast<int64_t>(at) + 4, PutLe32(static_cast<uint64_t>(data))}};
      plan.frames = data / blockAlign;
      return false;
    }
    return true;
  });
  return plan;
}

Plan PlanAiff(const Source& src) {
  const auto& h = src.header();
  Plan plan;
  plan.format = "AIFF";
  int blockAlign = 0;
  size_t framesField = 0;
  ForEachChunk(h, true, [&](size_t at, uint32_t) {
    if (std::memcmp(&h[at], "COMM", 4) == 0 && at + 8 + 8 <= h.size()) {
      blockAlign = Be16(&h[at + 8]) * ((Be16(&h[at + 8 + 6]) + 7) / 8);
      framesField = at + 8 + 2;
      if (at + 8 + 18 <= h.size()) plan.rate = Extended80(&h[at + 8 + 8]);
    } else if (std::memcmp(&h[at], "SSND", 4) == 0 && at + 16 <= h.size()) {
      if (blockAlign <= 0 || framesField == 0) return false;
      const int64_t dataStart = static_cast<int64_t>(at) + 16 + Be32(&h[at + 8]);
      int64_t data = std::max<int64_t>(src.size() - dataStart, 0);
      data -= data % blockAlign;
      const int64_t frames = data / blockAlign;
      if (Be32(&h[4]) == src.size() - 8) return false;  // the whole is told, as for WAV
      plan.kind = Plan::kPatch;
      plan.patches = {{4, PutBe32(static_cast<uint64_t>(src.size() - 8))},
                      {static_cast<int64_t>(framesField), PutBe32(static_cast<uint64_t>(frames))},
                      {static_cast<int64_t>(at) + 4, PutBe32(static_cast<uint64_t>(data + 8))}};
      plan.frames = frames;
      return false;
    }
    return true;
  });
  return plan;
}

Plan PlanAu(const Source& src) {
  const auto& h = src.header();
  Plan plan;
  plan.format = "AU";
  if (h.size() < 24) return plan;
  const uint32_t dataStart = Be32(&h[4]);
  int bytes = 0;
  switch (Be32(&h[12])) {  // the encoding
    case 2: bytes = 1; break;
    case 3: bytes = 2; break;
    case 4: bytes = 3; break;
    case 5: case 6: bytes = 4; break;
    case 7: bytes = 8; break;
    default: return plan;
  }
  const int64_t blockAlign = static_cast<int64_t>(bytes) * Be32(&h[20]);
  plan.rate = Be32(&h[16]);
  if (blockAlign <= 0 || dataStart > src.size()) return plan;
  int64_t data = src.size() - dataStart;
  data -= data % blockAlign;
  if (Be32(&h[8]) == data) return plan;  // whole
  plan.kind = Plan::kPatch;
  plan.patches = {{8, PutBe32(static_cast<uint64_t>(data))}};
  plan.frames = data / blockAlign;
  return plan;
}

// The sample frames of the FLAC stream that decode; frames after the first
// one that does not (half written when the recording was cut) do not count.
std::optional<int64_t> DecodableFlacFrames(const std::string& path) {
  AVFormatContext* raw = nullptr;
  if (avformat_open_input(&raw, path.c_str(), av_find_input_format("flac"), nullptr) < 0) return std::nullopt;
  ff::InputPtr in(raw);
  if (in->nb_streams < 1) return std::nullopt;
  const AVCodec* codec = avcodec_find_decoder(in->streams[0]->codecpar->codec_id);
  ff::CodecContextPtr decoder(codec ? avcodec_alloc_context3(codec) : nullptr);
  if (!decoder || avcodec_parameters_to_context(decoder.get(), in->streams[0]->codecpar) < 0) return std::nullopt;
  decoder->err_recognition |= AV_EF_CRCCHECK | AV_EF_EXPLODE;
  if (avcodec_open2(decoder.get(), codec, nullptr) < 0) return std::nullopt;
  ff::PacketPtr packet(av_packet_alloc());
  ff::FramePtr frame(av_frame_alloc());
  if (!packet || !frame) return std::nullopt;
  int64_t frames = 0;
  bool broken = false;
  auto drain = [&] {
    int r;
    while ((r = avcodec_receive_frame(decoder.get(), frame.get())) >= 0) {
      frames += frame->nb_samples;
      av_frame_unref(frame.get());
    }
    if (r != AVERROR(EAGAIN) && r != AVERROR_EOF) broken = true;
  };
  while (!broken && av_read_frame(in.get(), packet.get()) >= 0) {
    if (avcodec_send_packet(decoder.get(), packet.get()) < 0) broken = true;
    av_packet_unref(packet.get());
    if (!broken) drain();
  }
  if (!broken) {
    avcodec_send_packet(decoder.get(), nullptr);
    drain();
  }
  return frames;
}

Plan PlanFlac(const Source& src, const std::string& path) {
  const auto& h = src.header();
  Plan plan;
  plan.format = "FLAC";
  // "fLaC", then STREAMINFO, which must be the first metadata block.
  if (h.size() < 8 + 34 || (h[4] & 0x7F) != 0 || (h[5] << 16 | h[6] << 8 | h[7]) != 34) return plan;
  const uint64_t packed = Be64(&h[8 + 10]);  // rate 20, channels 3, bits 5, total samples 36
  const uint64_t stored = packed & 0xFFFFFFFFFULL;
  plan.rate = static_cast<double>(packed >> 44);
  const std::optional<int64_t> frames = DecodableFlacFrames(path);
  if (!frames || *frames <= 0 || static_cast<uint64_t>(*frames) == stored) return plan;
  plan.kind = Plan::kPatch;
  plan.patches = {{8 + 10, PutBe64((packed & ~0xFFFFFFFFFULL) | (static_cast<uint64_t>(*frames) & 0xFFFFFFFFFULL))}};
  plan.frames = *frames;
  return plan;
}

constexpr uint8_t kAsfHeaderGuid[16] = {0x30, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11,
                                        0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C};
constexpr uint8_t kAsfFilePropertiesGuid[16] = {0xA1, 0xDC, 0xAB, 0x8C, 0x47, 0xA9, 0xCF, 0x11,
                                                0x8E, 0xE4, 0x00, 0xC0, 0x0C, 0x20, 0x53, 0x65};

Plan PlanAsf(const Source& src) {
  const auto& h = src.header();
  Plan plan;
  plan.format = "ASF";
  // The header object's children follow its 30 bytes; the file properties
  // object tells the file's size and its number of data packets, both
  // written only at the end.
  for (size_t at = 30; at + 24 <= h.size();) {
    const uint64_t length = Le64(&h[at + 16]);
    if (length < 24) break;
    if (std::memcmp(&h[at], kAsfFilePropertiesGuid, 16) == 0 && at + 64 <= h.size()) {
      const bool whole = Le64(&h[at + 40]) == static_cast<uint64_t>(src.size()) && Le64(&h[at + 56]) > 0;
      if (!whole) plan.kind = Plan::kRemux;
      return plan;
    }
    at += static_cast<size_t>(std::min<uint64_t>(length, h.size()));
  }
  return plan;
}

Plan PlanMp4(const Source& src) {
  Plan plan;
  plan.format = "MP4";
  // A file still made of fragments has a top-level "moof"; the ordinary file
  // written at the end has none.
  for (int64_t at = 0; at + 8 <= src.size();) {
    uint8_t box[16];
    if (!src.Read(at, box, 8)) break;
    uint64_t length = Be32(box);
    if (length == 1) {
      if (at + 16 > src.size() || !src.Read(at + 8, box + 8, 8)) break;
      length = Be64(box + 8);
    } else if (length == 0) {
      length = static_cast<uint64_t>(src.size() - at);
    }
    if (std::memcmp(box + 4, "moof", 4) == 0) {
      plan.kind = Plan::kRemux;
      return plan;
    }
    if (length < 8) break;
    at += static_cast<int64_t>(std::min<uint64_t>(length, static_cast<uint64_t>(src.size())));
  }
  return plan;
}

Plan MakePlan(const Source& src, const std::string& path) {
  const auto& h = src.header();
  auto starts = [&](size_t at, const char* tag) { return h.size() >= at + 4 && std::memcmp(&h[at], tag, 4) == 0; };
  if (starts(0, "RIFF") && starts(8, "WAVE")) return PlanWav(src);
  if (starts(0, "FORM") && (starts(8, "AIFF") || starts(8, "AIFC"))) return PlanAiff(src);
  if (starts(0, ".snd")) return PlanAu(src);
  if (starts(0, "fLaC")) return PlanFlac(src, path);
  if (h.size() >= 30 && std::memcmp(h.data(), kAsfHeaderGuid, 16) == 0) return PlanAsf(src);
  if (starts(4, "ftyp")) return PlanMp4(src);
  return Plan{};
}

// The length the file tells in seconds (negative when it tells none); none
// when it does not open as audio.
struct Told {
  double seconds = -1;
};
std::optional<Told> ProbeLength(const std::string& path) {
  AVFormatContext* raw = nullptr;
  if (avformat_open_input(&raw, path.c_str(), nullptr, nullptr) < 0) return std::nullopt;
  ff::InputPtr in(raw);
  if (in->nb_streams < 1 || in->streams[0]->codecpar->codec_type != AVMEDIA_TYPE_AUDIO) return std::nullopt;
  Told told;
  if (in->duration != AV_NOPTS_VALUE && in->duration > 0) {
    told.seconds = static_cast<double>(in->duration) / AV_TIME_BASE;
  } else if (in->streams[0]->duration != AV_NOPTS_VALUE && in->streams[0]->duration > 0) {
    told.seconds = static_cast<double>(in->streams[0]->duration) * av_q2d(in->streams[0]->time_base);
  }
  return told;
}

bool CloseToLength(double told, double expected) {
  return told > 0 && std::abs(told - expected) <= std::max(0.05, expected * 0.005);
}

// Copies the recording to `temp` and patches its header there.
bool WritePatched(const std::string& path, const std::string& temp, const Plan& plan) {
  std::error_code ec;
  if (!fs::copy_file(path, temp, fs::copy_options::overwrite_existing, ec) || ec) return false;
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = true;
  for (const Patch& p : plan.patches)
    ok = ok && ::pwrite(fd, p.bytes.data(), p.bytes.size(), p.offset) == static_cast<ssize_t>(p.bytes.size());
  ok = ::close(fd) == 0 && ok;
  return ok;
}

// Copies the packets of the recording into `temp` by stream copy; the muxer
// writes the header with the length at its end. The length of what was
// copied, in seconds.
std::optional<double> WriteRemuxed(const std::string& path, const std::string& temp) {
  AVFormatContext* rawIn = nullptr;
  if (avformat_open_input(&rawIn, path.c_str(), nullptr, nullptr) < 0) return std::nullopt;
  ff::InputPtr in(rawIn);
  int index = -1;
  for (unsigned i = 0; i < in->nb_streams; ++i)
    if (in->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) {
      index = static_cast<int>(i);
      break;
    }
  if (index < 0) return std::nullopt;
  const AVStream* source = in->streams[index];

  // The muxer the recorder chose from the same extension (".m4r" is "ipod").
  std::string ext = fs::path(path).extension().string();
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  const bool ringtone = ext == ".m4r";
  AVFormatContext* rawOut = nullptr;
  if (avformat_alloc_output_context2(&rawOut, nullptr, ringtone ? "ipod" : nullptr, temp.c_str()) < 0 || !rawOut)
    return std::nullopt;
  ff::OutputPtr out(rawOut);
  AVStream* stream = avformat_new_stream(out.get(), nullptr);
  if (!stream || avcodec_parameters_copy(stream->codecpar, source->codecpar) < 0) return std::nullopt;
  stream->codecpar->codec_tag = 0;
  stream->time_base = source->time_base;
  av_dict_copy(&out->metadata, in->metadata, 0);
  av_dict_copy(&stream->metadata, source->metadata, 0);
  if (avio_open(&out->pb, temp.c_str(), AVIO_FLAG_WRITE) < 0) return std::nullopt;
  if (avformat_write_header(out.get(), nullptr) < 0) return std::nullopt;

  ff::PacketPtr packet(av_packet_alloc());
  if (!packet) return std::nullopt;
  int64_t first = AV_NOPTS_VALUE, end = AV_NOPTS_VALUE;
  // A read error is where the recording was cut: what came before is kept.
  while (av_read_frame(in.get(), packet.get()) >= 0) {
    if (packet->stream_index != index || (packet->flags & AV_PKT_FLAG_CORRUPT)) {
      const bool cut = packet->stream_index == index;
      av_packet_unref(packet.get());
      if (cut) break;
      continue;
    }
    if (packet->pts != AV_NOPTS_VALUE) {
      if (first == AV_NOPTS_VALUE) first = packet->pts;
      end = std::max(end == AV_NOPTS_VALUE ? packet->pts : end, packet->pts + packet->duration);
    }
    av_packet_rescale_ts(packet.get(), source->time_base, stream->time_base);
    packet->stream_index = stream->index;
    packet->pos = -1;
    if (av_interleaved_write_frame(out.get(), packet.get()) < 0) return std::nullopt;
  }
  if (av_write_trailer(out.get()) < 0) return std::nullopt;
  if (avio_closep(&out->pb) < 0) return std::nullopt;
  if (first == AV_NOPTS_VALUE || end <= first) return std::nullopt;
  return static_cast<double>(end - first) * av_q2d(source->time_base);
}

bool SyncFile(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = ::fsync(fd) == 0;
  ::close(fd);
  return ok;
}

CLengthRepair Result(CLengthRepair::Outcome outcome, const std::string& detail) {
  return CLengthRepair{outcome, Utf8ToUnicodeStr(detail)};
}

}  // namespace

std::wstring LengthRepairTempPath(const std::wstring& path) {
  const fs::path p = ToFsPath(path);
  // Hidden, with the file's own extension, which the muxer goes by.
  std::string name = ".";
  name += p.stem().string();
  name += ".repair";
  name += p.extension().string();
  return FromFsPath(p.parent_path() / name);
}

CLengthRepair RepairRecordingLength(const std::wstring& widePath) {
  const std::string path = UnicodeToUtf8Str(widePath);
  const Source src(path);
  if (!src.ok()) return Result(CLengthRepair::kFailed, "cannot read " + path);
  const Plan plan = MakePlan(src, path);
  if (plan.kind == Plan::kNone) {
    return Result(CLengthRepair::kUnchanged,
                  plan.format.empty() ? "no length in its header" : plan.format + " header tells its length");
  }
  // Cut before its first audio: there is no length to tell. (A header that
  // tells no length may also keep FFmpeg from reading the samples after it:
  // those are counted from the file's size.)
  if (plan.kind == Plan::kPatch ? plan.frames == 0 : !RecordingHoldsAudio(widePath))
    return Result(CLengthRepair::kUnchanged, plan.format + ": no audio");

  const std::string temp = UnicodeToUtf8Str(LengthRepairTempPath(widePath));
  std::error_code ec;
  auto fail = [&](const std::string& why) {
    fs::remove(temp, ec);
    return Result(CLengthRepair::kFailed, plan.format + ": " + why + "; the file is kept as it was");
  };

  double expected = -1;
  if (plan.kind == Plan::kPatch) {
    if (!WritePatched(path, temp, plan)) return fail("the repaired copy cannot be written");
  } else {
    const std::optional<double> seconds = WriteRemuxed(path, temp);
    if (!seconds) return fail("its packets cannot be copied into a new file");
    expected = *seconds;
  }
  if (!SyncFile(temp)) return fail("the repaired copy cannot be flushed");

  // The new file must open as audio and tell the length its audio has.
  const std::optional<Told> told = ProbeLength(temp);
  if (!told) return fail("the repaired copy does not open");
  if (plan.kind == Plan::kPatch) expected = plan.rate > 0 ? static_cast<double>(plan.frames) / plan.rate : -1;
  if (!CloseToLength(told->seconds, expected))
    return fail("the repaired copy tells " + std::to_string(told->seconds) + " s, not " + std::to_string(expected));

  // The recording keeps its times and its permissions.
  const struct timespec times[2] = {src.status().st_atim, src.status().st_mtim};
  ::utimensat(AT_FDCWD, temp.c_str(), times, 0);
  ::chmod(temp.c_str(), src.status().st_mode & 07777);
  fs::rename(temp, path, ec);
  if (ec) return fail("the repaired copy cannot replace it (" + ec.message() + ")");
  SyncFolderOf(path);
  return Result(CLengthRepair::kRepaired, plan.format + ": the header now tells " + std::to_string(told->seconds) + " s");
}
