#include "audio/ff_audio_presence.h"

#include <sys/stat.h>

#include <cerrno>

#include "audio/ff_util.h"

bool RecordingHoldsAudio(const std::wstring& path) {
  const std::string file = Utf16ToUtf8(path);
  struct stat st {};
  if (::stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size == 0) return false;
  AVFormatContext* raw = nullptr;
  // Failures that say the file could not be read, not what it holds.
  auto unread = [](int error) {
    return error == AVERROR(EACCES) || error == AVERROR(EPERM) || error == AVERROR(EIO) || error == AVERROR(ENOMEM);
  };
  if (const int opened = avformat_open_input(&raw, file.c_str(), nullptr, nullptr); opened < 0) return unread(opened);
  ff::InputPtr in(raw);
  // What the header tells is enough to find the audio stream; a failure here
  // (a header alone has no packet to learn from) still leaves it to the reads.
  avformat_find_stream_info(in.get(), nullptr);
  const int audio = av_find_best_stream(in.get(), AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
  if (audio < 0) return false;
  ff::PacketPtr packet(av_packet_alloc());
  if (!packet) return true;
  int read = 0;
  while ((read = av_read_frame(in.get(), packet.get())) >= 0) {
    const bool sound = packet->stream_index == audio && packet->size > 0;
    av_packet_unref(packet.get());
    if (sound) return true;
  }
  return unread(read);
}
