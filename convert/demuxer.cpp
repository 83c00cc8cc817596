/*
 * Opens an input file with FFmpeg, chooses its streams and reads packets, the cover picture and
 * seek positions from it. InitDeMuxer hands over to Open, which may run OpenAndReadStreams twice,
 * first with a forced format and then with probing, before it picks streams and applies a format
 * fixer. The stream wishes must be set before that, because the search overwrites the same three
 * fields with its results. The later calls work on the one format context, whose blocking reads
 * ask IsInterrupted whether to give up.
 */
#include "convert/demuxer.h"

#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <utility>

#include "convert/container_family.h"
#include "convert/fmt_bugfixer.h"
#include "convert/mc_text_util.h"

namespace {

// The keys are compared with FFmpeg's whole demuxer name, so a name that is a list, such as
// "mov,mp4,m4a", would need that full text as its key.
const std::map<std::string, std::function<std::shared_ptr<IFmtBugfixer>()>>& FixerTable() {
  static const std::map<std::string, std::function<std::shared_ptr<IFmtBugfixer>()>> table = {
      {"aac", &CreateAacFmtBugfixer},
      {"swf", &CreateSwfFmtBugfixer},
  };
  return table;
}

// A value the caller has set wins over the default given here.
int SetUnlessPresent(AVDictionary** options, const char* key, const char* value) {
  return av_dict_get(*options, key, nullptr, 0) ? 0 : av_dict_set(options, key, value, 0);
}

}  // namespace

MCDeMuxerBase::MCDeMuxerBase(const std::atomic<bool>* runningFlag) : runningFlag_(runningFlag) {}

MCDeMuxerBase::~MCDeMuxerBase() = default;

int MCDeMuxerBase::InterruptCheck(void* self) {
  return static_cast<const MCDeMuxerBase*>(self)->IsInterrupted() ? 1 : 0;
}

// Nothing here clears abort_, so after Abort this demuxer stays interrupted, whatever the owner's
// running flag says.
bool MCDeMuxerBase::IsInterrupted() const {
  return abort_.load() || (runningFlag_ && !runningFlag_->load());
}

void MCDeMuxerBase::Abort() { abort_.store(true); }

void MCDeMuxerBase::SetWantedStreams(int video, int audio, int subtitle) {
  bestVideo_ = video;
  bestAudio_ = audio;
  bestSubtitle_ = subtitle;
}

// Every attempt gets a context of its own: FFmpeg frees the context of a
// failed open, so it is never reused or freed again here.
int MCDeMuxerBase::OpenInput(const AVInputFormat* format, const AVDictionary* options) {
  ff::FormatContextPtr fresh(avformat_alloc_context());
  if (!fresh) return AVERROR(ENOMEM);
  // Set before the open so that the open itself can be interrupted. FFmpeg keeps the raw pointer
  // to this object for as long as the context lives.
  fresh->interrupt_callback.callback = &MCDeMuxerBase::InterruptCheck;
  fresh->interrupt_callback.opaque = this;
  // avformat_open_input takes the entries it knows out of the dictionary; working on a copy leaves
  // the full set for a second attempt.
  ff::Dictionary attempt;
  const int copied = attempt.CopyFrom(options);
  if (copied < 0) return copied;
  AVFormatContext* context = fresh.release();  // the open owns it now, and frees it on failure
  const int result = avformat_open_input(&context, path_.c_str(), format, attempt.Address());
  if (result < 0) return result;
  formatContext_.reset(context);
  return 0;
}

int MCDeMuxerBase::OpenAndReadStreams(const AVInputFormat* format, const AVDictionary* options) {
  int result = OpenInput(format, options);
  if (result < 0) return result;
  // Has to come before the stream analysis, which needs a codec id to find a decoder.
  RepairCodecTags();
  result = avformat_find_stream_info(formatContext_.get(), nullptr);
  // A forced format that yields no streams counts as a failure, which lets Open try again with
  // probing; a probed input without streams is accepted.
  if (result >= 0 && format && formatContext_->nb_streams == 0) result = AVERROR_STREAM_NOT_FOUND;
  if (result < 0) formatContext_.reset();
  return result;
}

int MCDeMuxerBase::InitDeMuxer(const char* path, AVDictionary** options) {
  // Taken from the caller before the first return, so the options are freed on each path.
  ff::Dictionary ownOptions(options ? std::exchange(*options, nullptr) : nullptr);
  if (formatContext_) return AVERROR(EINVAL);  // opens once; the open input stays

  const int result = path ? Open(path, std::move(ownOptions)) : AVERROR(EINVAL);
  if (result >= 0) return 0;
  formatContext_.reset();
  MCSetError(error_, result, "MCDeMuxerBase::InitDeMuxer");
  return result;
}

int MCDeMuxerBase::Open(const char* path, ff::Dictionary options) {
  path_ = path;
  int result = SetUnlessPresent(options.Address(), "scan_all_pmts", "1");
  if (result >= 0) result = SetUnlessPresent(options.Address(), "probesize", "100M");
  if (result < 0) return result;

  const std::string extension = MCWideToUtf8(GetPathExtension(MCUtf8ToWide(path_)));
  const bool forceTs = GetContainerFamily(extension) == "mpegts" || extension == "ykv";
  const AVInputFormat* ts = forceTs ? av_find_input_format("mpegts") : nullptr;
  result = OpenAndReadStreams(ts, options.Get());
  // The transport stream reader also "opens" other data and then finds no
  // streams in it: any failure of the forced attempt falls back to probing.
  if (ts && result < 0 && !IsInterrupted()) result = OpenAndReadStreams(nullptr, options.Get());
  if (result < 0) return result;

  AVFormatContext* ic = formatContext_.get();
  if (ic->pb) ic->pb->eof_reached = 0;
  // Each index goes in as the wish and comes back as the result, or as a negative code if no
  // stream fits, which does not fail the open. The audio search prefers the program of the chosen
  // video, and the subtitle search that of the audio, or of the video when there is no audio.
  bestVideo_ = av_find_best_stream(ic, AVMEDIA_TYPE_VIDEO, bestVideo_, -1, nullptr, 0);
  bestAudio_ = av_find_best_stream(ic, AVMEDIA_TYPE_AUDIO, bestAudio_, bestVideo_, nullptr, 0);
  bestSubtitle_ = av_find_best_stream(ic, AVMEDIA_TYPE_SUBTITLE, bestSubtitle_,
                                      bestAudio_ >= 0 ? bestAudio_ : bestVideo_, nullptr, 0);
  ApplyFormatBugfixer();
  return 0;
}

void MCDeMuxerBase::RepairCodecTags() {
  AVFormatContext* ic = formatContext_.get();
  for (unsigned i = 0; i < ic->nb_streams; ++i) {
    AVCodecParameters* par = ic->streams[i]->codecpar;
    // Only video streams that FFmpeg left without a codec id but with a tag are repaired; an id
    // already found is kept.
    if (par->codec_type != AVMEDIA_TYPE_VIDEO || par->codec_id != AV_CODEC_ID_NONE || !par->codec_tag)
      continue;
    if (par->codec_tag == MKTAG('H', '2', '6', '4'))
      par->codec_id = AV_CODEC_ID_H264;
    else if (par->codec_tag == MKTAG('H', '2', '6', '5') || par->codec_tag == MKTAG('H', 'E', 'V', 'C'))
      par->codec_id = AV_CODEC_ID_HEVC;
  }
}

void MCDeMuxerBase::ApplyFormatBugfixer() {
  AVFormatContext* ic = formatContext_.get();
  if (!ic->iformat || !ic->iformat->name) return;
  const auto found = FixerTable().find(ic->iformat->name);
  if (found == FixerTable().end()) return;
  if (std::shared_ptr<IFmtBugfixer> fixer = found->second()) fixer->Fix(ic);
}

int MCDeMuxerBase::GetStreamPacket(AVPacket* packet) {
  if (!packet) return AVERROR(EINVAL);
  av_packet_unref(packet);
  if (!formatContext_) return 0;
  const int result = av_read_frame(formatContext_.get(), packet);
  if (result >= 0) {
    // Later steps need a time; the result is still AV_NOPTS_VALUE when the dts is missing too.
    if (packet->pts == AV_NOPTS_VALUE) packet->pts = packet->dts;
  } else if (result == AVERROR_EOF || result == AVERROR(EAGAIN)) {
    // The end of input and a retry are ordinary results, so just the code is stored and no
    // location is recorded.
    error_.code = result;
  } else {
    MCSetError(error_, result, "MCDeMuxerBase::GetStreamPacket");
  }
  return result;
}

int MCDeMuxerBase::GetAttachedPic(AVPacket* packet) {
  if (!packet) return AVERROR(EINVAL);
  av_packet_unref(packet);
  AVFormatContext* ic = formatContext_.get();
  if (!ic) return 0;
  const AVStream* cover = nullptr;
  // The chosen video stream is preferred if it is itself a cover; otherwise the first stream
  // marked as a cover is used.
  if (bestVideo_ >= 0 && static_cast<unsigned>(bestVideo_) < ic->nb_streams &&
      (ic->streams[bestVideo_]->disposition & AV_DISPOSITION_ATTACHED_PIC))
    cover = ic->streams[bestVideo_];
  for (unsigned i = 0; !cover && i < ic->nb_streams; ++i)
    if (ic->streams[i]->disposition & AV_DISPOSITION_ATTACHED_PIC) cover = ic->streams[i];
  if (!cover || cover->attached_pic.size <= 0) return 0;
  const int result = av_packet_ref(packet, &cover->attached_pic);
  if (result < 0) MCSetError(error_, result, "MCDeMuxerBase::GetAttachedPic");
  return result;
}

void MCDeMuxerBase::DiscardStream(unsigned int index) {
  AVFormatContext* ic = formatContext_.get();
  if (ic && index < ic->nb_streams) ic->streams[index]->discard = AVDISCARD_ALL;
}

int MCDeMuxerBase::SeekStream(int streamIndex, int64_t timestamp, bool toStart) {
  AVFormatContext* ic = formatContext_.get();
  if (!ic) {
    MCSetError(error_, AVERROR(EINVAL), "MCDeMuxerBase::SeekStream");
    return error_.code;
  }
  // Such formats need not begin at zero: if the input starts at 10 s, seeking to the start means
  // 10000000. start_time is in microseconds, the unit of stream -1.
  if (toStart && ic->iformat && (ic->iformat->flags & AVFMT_TS_DISCONT) &&
      std::strcmp(ic->iformat->name, "ogg") != 0 && ic->start_time != AV_NOPTS_VALUE)
    timestamp = ic->start_time;
  const int result = avformat_seek_file(ic, streamIndex, INT64_MIN, timestamp, INT64_MAX,
                                        AVSEEK_FLAG_BACKWARD);
  if (result != 0) MCSetError(error_, result, "MCDeMuxerBase::SeekStream");
  return result;
}
