#include "audio/ff_mp4_rewrite.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "foundation/text_codec.h"

std::string Mp4RewritePartPath(const std::string& path) {
  // Hidden, with the file's own extension, which the muxer checks.
  const std::filesystem::path p(path);
  std::string name = ".";
  name += p.stem().string();
  name += ".part";
  name += p.extension().string();
  return (p.parent_path() / name).string();
}

namespace {

// The fragmented file as the demuxer reads it: by pread, with the size taken
// once. The demuxer asks for the file's size at every box, which through the
// file protocol is a system call each (thousands for a long recording).
class FragmentReader {
 public:
  FragmentReader() = default;
  FragmentReader(const FragmentReader&) = delete;
  FragmentReader& operator=(const FragmentReader&) = delete;
  ~FragmentReader() {
    m_avio.reset();
    if (m_fd >= 0) ::close(m_fd);
  }

  // 0, or AVERROR(errno) of the failed open.
  int Open(const std::string& path) {
    m_fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st {};
    if (m_fd < 0 || ::fstat(m_fd, &st) != 0) return AVERROR(errno);
    m_size = st.st_size;
    ff::BufferPtr buffer(static_cast<uint8_t*>(av_malloc(kBufferSize)));
    m_avio.reset(buffer ? avio_alloc_context(buffer.get(), kBufferSize, 0, this, &Read, nullptr, &Seek)
                       : nullptr);
    if (!m_avio) return AVERROR(ENOMEM);
    buffer.release();  // the context's now
    return 0;
  }
  AVIOContext* Context() const { return m_avio.get(); }

 private:
  static constexpr int kBufferSize = 65536;

  static int Read(void* opaque, uint8_t* data, int size) {
    auto* self = static_cast<FragmentReader*>(opaque);
    ssize_t n = 0;
    do {
      n = ::pread(self->m_fd, data, static_cast<size_t>(size), self->m_position);
    } while (n < 0 && errno == EINTR);
    if (n < 0) return AVERROR(errno);
    if (n == 0) return AVERROR_EOF;
    self->m_position += n;
    return static_cast<int>(n);
  }
  static int64_t Seek(void* opaque, int64_t offset, int whence) {
    auto* self = static_cast<FragmentReader*>(opaque);
    switch (whence & ~AVSEEK_FORCE) {
      case AVSEEK_SIZE:
        return self->m_size;
      case SEEK_SET:
        break;
      case SEEK_CUR:
        offset += self->m_position;
        break;
      case SEEK_END:
        offset += self->m_size;
        break;
      default:
        return AVERROR(EINVAL);
    }
    if (offset < 0) return AVERROR(EINVAL);
    self->m_position = offset;
    return offset;
  }

  int m_fd = -1;
  int64_t m_size = 0;
  int64_t m_position = 0;
  ff::IoContextPtr m_avio;
};

int Fail(int code, const std::string& what, const std::string& path, std::wstring& cause) {
  cause = Utf8ToUnicodeStr(what + " (" + ff::ErrorText(code) + "): " + path);
  return code;
}

}  // namespace

bool IsMp4Muxer(const AVOutputFormat* muxer) {
  if (!muxer || !muxer->name) return false;
  for (const char* name : {"mp4", "ipod", "mov"})
    if (std::strcmp(muxer->name, name) == 0) return true;
  return false;
}

void AddFragmentedMp4Options(ff::Dictionary& options) {
  options.Set("movflags", "+frag_custom+delay_moov", AV_DICT_APPEND);
}

int RewriteFragmentedMp4(const std::string& path, const AVOutputFormat* muxer, const AVStream* recorded,
                         const AVDictionary* metadata, int64_t lastDuration,
                         const CqFFOutputIO::WriteFn& write, std::wstring& cause) {
  FragmentReader reader;
  int ret = reader.Open(path);
  if (ret < 0) return Fail(ret, "the recording cannot be read back", path, cause);
  ff::FormatContextPtr fresh(avformat_alloc_context());
  if (!fresh) return Fail(AVERROR(ENOMEM), "the recording cannot be read back", path, cause);
  fresh->pb = reader.Context();
  fresh->flags |= AVFMT_FLAG_CUSTOM_IO;
  // The open owns the context now: on failure it frees it, the reader's own
  // context kept.
  AVFormatContext* rawIn = fresh.release();
  ret = avformat_open_input(&rawIn, path.c_str(), av_find_input_format("mov"), nullptr);
  if (ret < 0) return Fail(ret, "the recording cannot be read back", path, cause);
  ff::InputPtr in(rawIn);
  if (in->nb_streams < 1) return Fail(AVERROR_INVALIDDATA, "the recording has no stream", path, cause);
  const AVStream* source = in->streams[0];

  const std::string part = Mp4RewritePartPath(path);
  AVFormatContext* rawOut = nullptr;
  ret = avformat_alloc_output_context2(&rawOut, muxer, nullptr, part.c_str());
  if (ret < 0 || !rawOut) return Fail(ret < 0 ? ret : AVERROR(ENOMEM), "no muxer", part, cause);
  ff::FormatContextPtr out(rawOut);  // writes into io, which it does not own
  AVStream* stream = avformat_new_stream(out.get(), nullptr);
  if (!stream) return Fail(AVERROR(ENOMEM), "no stream", part, cause);
  if ((ret = avcodec_parameters_copy(stream->codecpar, recorded->codecpar)) < 0)
    return Fail(ret, "stream parameters", part, cause);
  stream->time_base = recorded->time_base;
  av_dict_copy(&out->metadata, metadata, 0);

  CqFFOutputIO io;
  if ((ret = io.Open(part, write)) < 0) {
    cause = SystemErrorCause(AVUNERROR(ret), Utf8ToUnicodeStr(part));
    return ret;
  }
  out->pb = io.Context();
  out->flags |= AVFMT_FLAG_CUSTOM_IO;
  // The muxer hands the buffer to the file after every packet unless told
  // otherwise: one write per packet. The file is renamed into place only
  // once complete, so nothing needs to reach it before the end.
  out->flush_packets = 0;
  auto abandon = [&](int code, const std::string& what) {
    const int error = io.WriteError();
    out.reset();
    io.Close();
    std::remove(part.c_str());
    if (error != 0) {
      cause = SystemErrorCause(error, Utf8ToUnicodeStr(part));
      return AVERROR(error);
    }
    return Fail(code, what, part, cause);
  };
  if ((ret = avformat_write_header(out.get(), nullptr)) < 0) return abandon(ret, "header not written");

  // Every packet as it was, only the last one gets back its real length.
  ff::PacketPtr packet(av_packet_alloc());
  ff::PacketPtr held(av_packet_alloc());
  if (!packet || !held) return abandon(AVERROR(ENOMEM), "no packet");
  bool holding = false;
  auto put = [&](AVPacket* p) {
    av_packet_rescale_ts(p, source->time_base, stream->time_base);
    p->stream_index = stream->index;
    p->pos = -1;
    return av_interleaved_write_frame(out.get(), p);
  };
  while ((ret = av_read_frame(in.get(), packet.get())) >= 0) {
    if (packet->stream_index != source->index) {
      av_packet_unref(packet.get());
      continue;
    }
    if (holding && (ret = put(held.get())) < 0) return abandon(ret, "packet not written");
    av_packet_unref(held.get());
    av_packet_move_ref(held.get(), packet.get());
    holding = true;
  }
  if (ret != AVERROR_EOF) return abandon(ret, "the recording cannot be read back");
  if (holding) {
    if (lastDuration > 0)
      held->duration = av_rescale_q(lastDuration, recorded->time_base, source->time_base);
    if ((ret = put(held.get())) < 0) return abandon(ret, "packet not written");
  }
  if ((ret = av_write_trailer(out.get())) < 0) return abandon(ret, "trailer not written");
  if ((ret = io.Flush()) < 0) return abandon(ret, "not written");
  out.reset();
  io.Close();
  in.reset();

  std::error_code ec;
  std::filesystem::rename(part, path, ec);
  if (ec) {
    std::remove(part.c_str());
    cause = SystemErrorCause(ec.value(), Utf8ToUnicodeStr(path));
    return AVERROR(ec.value());
  }
  return 0;
}
