// Whole conversions through the run context on files made with the ffmpeg
// tool: tag rewrites by stream copy (packets unchanged, new tags read back),
// transcodes decoded and measured, cancellation and broken input.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <thread>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/crc.h>
}

#include "convert/convert_context.h"
#include "convert/mc_text_util.h"
#include "convert/media_probe.h"
#include "convert/muxer.h"
#include "convert/state_machine.h"
#include "platform/ffmpeg/ff_ptr.h"
#include "tests/convert/media_maker.h"
#include "tests/support/media_decode.h"
#include "tests/support/signal.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// What a copy must leave unchanged. A file that cannot be opened gives the same empty result as
// one without audio, so callers should check the count before comparing.
struct AudioPackets {
  int count = 0;
  std::vector<uint32_t> crcs;  // payload checksums in order
};

// Reads the file packet by packet without decoding and takes a CRC of each audio payload.
AudioPackets ReadAudioPackets(const fs::path& path) {
  AudioPackets result;
  AVFormatContext* raw = nullptr;
  if (avformat_open_input(&raw, path.c_str(), nullptr, nullptr) < 0) return result;
  const ff::InputPtr ic(raw);
  avformat_find_stream_info(ic.get(), nullptr);
  // Without an audio stream this is negative, no packet index equals it, and the result stays
  // empty.
  const int audio = av_find_best_stream(ic.get(), AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
  const ff::PacketPtr pkt(av_packet_alloc());
  const AVCRC* table = av_crc_get_table(AV_CRC_32_IEEE);
  while (av_read_frame(ic.get(), pkt.get()) >= 0) {
    if (pkt->stream_index == audio) {
      ++result.count;
      result.crcs.push_back(av_crc(table, 0, pkt->data, pkt->size));
    }
    // The same packet is used for each read, so its data has to be released each time, audio or
    // not; otherwise it would leak.
    av_packet_unref(pkt.get());
  }
  return result;
}

// The tag record as the tag dialog gets it from the probe, with new values.
MCTagInfo NewTags(const fs::path& input) {
  // Starts from the record the probe finds, so entries that are not overwritten below stay as they
  // were. If the probe fails, the new values go into an empty record.
  MCMediaProbe probe;
  std::unique_ptr<MCMediaInfo> info = probe.Open(input.c_str());
  MCTagInfo tags = info ? info->tagInfo : MCTagInfo{};
  // A title outside ASCII shows up any step that loses characters between wide strings and UTF-8.
  tags.tags[L"TITLE"] = L"新的标题";
  tags.tags[L"ARTIST"] = L"Bea";
  tags.SetYear(L"2031");
  return tags;
}

// One container for the tag rewrite: how to make the input with the ffmpeg tool and what can be
// read back from the output.
struct CopyCase {
  const char* ext;
  std::vector<std::string> args;
  const char* container;  // for the job; "" guesses from the name
  bool tags;              // the container carries title and artist
  const char* yearKey;    // lower-case key the year reads back under, "" not checked
};

const std::vector<CopyCase>& CopyCases() {
  // The list is built on the first call and then shared. The m4r row names its container for both
  // the tool and the job. WMA gives the year back under a key of its own, and for AU the title and
  // artist are checked but not the year.
  static const std::vector<CopyCase> cases = {
      {"mp3", {"-c:a", "libmp3lame", "-b:a", "128k", "-id3v2_version", "3"}, "", true, "date"},
      {"m4a", {"-c:a", "aac", "-b:a", "128k"}, "", true, "date"},
      {"m4r", {"-c:a", "aac", "-b:a", "128k", "-f", "ipod"}, "ipod", true, "date"},
      {"aac", {"-c:a", "aac", "-b:a", "128k", "-f", "adts", "-write_id3v2", "1"}, "", true, "date"},
      {"ogg", {"-c:a", "libvorbis"}, "", true, "date"},
      {"flac", {"-c:a", "flac"}, "", true, "date"},
      {"wma", {"-c:a", "wmav2", "-b:a", "128k"}, "", true, "wm/year"},
      {"wav", {"-c:a", "pcm_s16le"}, "", true, "date"},
      {"aiff", {"-c:a", "pcm_s16be", "-write_id3v2", "1"}, "", true, "date"},
      {"au", {"-c:a", "pcm_s16be"}, "", true, ""},
      {"ac3", {"-c:a", "ac3", "-b:a", "192k"}, "", false, ""},
      {"mp2", {"-c:a", "mp2", "-b:a", "192k"}, "", false, ""},
      {"amr", {"-c:a", "libopencore_amrnb", "-ar", "8000", "-ac", "1", "-b:a", "12.2k"}, "", false, ""},
  };
  return cases;
}

// Adds old values to the input, all different from those NewTags sets, so a tag that was merely
// copied cannot pass for a rewritten one. The list comes by value, so the shared case table is not
// changed.
std::vector<std::string> WithOldTags(std::vector<std::string> args) {
  for (const char* t : {"title=Old title", "artist=Ann", "date=2020"}) {
    args.push_back("-metadata");
    args.push_back(t);
  }
  return args;
}

// Rewrites the tags of each container and checks three things: the machine took the copy path, the
// audio packets are identical, and the new tags can be read back.
TEST(ConversionCopy, TagRewriteKeepsEveryPacketAndWritesTheNewTags) {
  testsupport::TempDir dir;
  for (const CopyCase& c : CopyCases()) {
    SCOPED_TRACE(c.ext);
    const fs::path in = dir / (std::string("in.") + c.ext);
    const fs::path out = dir / (std::string("out.") + c.ext);
    ASSERT_TRUE(converttest::MakeTone(in, 2.0, WithOldTags(c.args)));
    MCConvertParams job;
    job.tags = NewTags(in);
    job.container = c.container;
    MCConvertContext context;
    ASSERT_EQ(context.Run(in.string(), out.string(), job), 0) << context.LastError().text
                                                              << context.LastError().location;
    const MCStateMachine* m = context.Machine();
    // These checks look at the route and not the result: a decode and encode could also give a
    // file that sounds right, but would leave codecs, a converter or a count of encoded packets
    // behind.
    EXPECT_TRUE(m->streamCopy[AVMEDIA_TYPE_AUDIO]);
    EXPECT_EQ(m->encoders[AVMEDIA_TYPE_AUDIO], nullptr);
    EXPECT_EQ(m->decoders[AVMEDIA_TYPE_AUDIO], nullptr);
    EXPECT_EQ(m->audioConverter, nullptr);
    EXPECT_EQ(m->packetsEncoded, 0);
    // Formats such as MP4 keep the index needed for reading in what the trailer writes, so without
    // it the checks below would have nothing to read.
    EXPECT_TRUE(m->muxer->TrailerWritten());

    const AudioPackets a = ReadAudioPackets(in), b = ReadAudioPackets(out);
    // Two unreadable files would give equal empty lists, so the next check means something only if
    // the input had packets.
    EXPECT_GT(a.count, 0);
    // Comparing the lists covers number, order and content of the packets at once, but not their
    // times; the duration below stands in for those.
    EXPECT_EQ(a.crcs, b.crcs);

    const testsupport::DecodedAudio before = testsupport::DecodeAudioFile(in);
    const testsupport::DecodedAudio after = testsupport::DecodeAudioFile(out);
    ASSERT_TRUE(after.ok()) << after.error;
    EXPECT_EQ(after.codec, before.codec);
    EXPECT_EQ(after.rate, before.rate);
    EXPECT_EQ(after.channels, before.channels);
    EXPECT_NEAR(after.duration(), before.duration(), 0.001);
    EXPECT_NEAR(testsupport::DominantFrequency(testsupport::Channel(after.samples, after.channels, 0),
                                               after.rate),
                440, 5);
    // Holds the table against the function that says whether an output takes tags, so the two
    // cannot drift apart.
    EXPECT_EQ(MCOutputTakesTags(out.string(), c.container), c.tags);
    if (c.tags) {
      EXPECT_EQ(after.Tag("title"), "新的标题");
      EXPECT_EQ(after.Tag("artist"), "Bea");
    }
    if (*c.yearKey) {
      // Only the first four characters are compared, since a date tag may carry more than the
      // year.
      EXPECT_EQ(after.Tag(c.yearKey).substr(0, 4), "2031");
    }
  }
}

// MP4 stores H.264 with length prefixes and keeps the parameter sets apart. Matroska takes that
// form as it is, while MPEG-TS needs start codes, so just the second case has to run the bitstream
// filter.
TEST(ConversionCopy, VideoIsCopiedWithAnnexBFilterWhereTheContainerNeedsIt) {
  testsupport::TempDir dir;
  const fs::path in = dir / "in.mp4";
  ASSERT_TRUE(converttest::RunFfmpeg({"-f", "lavfi", "-i", "testsrc=size=320x240:rate=25:duration=2",
                                      "-f", "lavfi", "-i", "sine=duration=2", "-c:v", "libx264",
                                      "-c:a", "aac", "-shortest", in.string()}));
  struct Case {
    const char* ext;
    bool filter;  // the output takes no global headers: H.264 goes to Annex B
  } cases[] = {{"mkv", false}, {"ts", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ext);
    const fs::path out = dir / (std::string("out.") + c.ext);
    MCConvertParams job;
    MCConvertContext context;
    ASSERT_EQ(context.Run(in.string(), out.string(), job), 0) << context.LastError().text;
    const MCStateMachine* m = context.Machine();
    EXPECT_TRUE(m->streamCopy[AVMEDIA_TYPE_VIDEO]);
    EXPECT_EQ(m->bitstreamFilters[AVMEDIA_TYPE_VIDEO] != nullptr, c.filter);
    EXPECT_EQ(m->bsfActive[AVMEDIA_TYPE_VIDEO], c.filter);
    // The decoder exists together with the filter even though the video is copied, so a decoder
    // alone does not mean that a stream is transcoded.
    EXPECT_EQ(m->decoders[AVMEDIA_TYPE_VIDEO] != nullptr, c.filter);
    AVFormatContext* raw = nullptr;
    ASSERT_EQ(avformat_open_input(&raw, out.c_str(), nullptr, nullptr), 0);
    const ff::InputPtr ic(raw);
    avformat_find_stream_info(ic.get(), nullptr);
    const int v = av_find_best_stream(ic.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    ASSERT_GE(v, 0);
    EXPECT_EQ(ic->streams[v]->codecpar->codec_id, AV_CODEC_ID_H264);
    EXPECT_EQ(ic->streams[v]->codecpar->width, 320);
    int frames = 0;
    const ff::PacketPtr pkt(av_packet_alloc());
    while (av_read_frame(ic.get(), pkt.get()) >= 0) {
      // Adds 1 for a packet of the video stream and 0 for others. Each packet holds one picture,
      // so 25 per second over 2 s give 50.
      frames += pkt->stream_index == v;
      av_packet_unref(pkt.get());
    }
    EXPECT_EQ(frames, 50);
  }
}

// A muxer that takes no audio stream, as one that cannot hold another would.
class AudioRefusingMuxer : public MCMuxerBase {
 public:
  // Refuses before the base class is called, so the output gets no trace of the audio stream.
  // Other streams are added as usual.
  int AddStream(AVCodecParameters* parameters, AVRational* timeBase) override {
    if (parameters && parameters->codec_type == AVMEDIA_TYPE_AUDIO) return AVERROR(EINVAL);
    return MCMuxerBase::AddStream(parameters, timeBase);
  }
};

TEST(ConversionCopy, AStreamTheMuxerRefusesLeavesTheStreamsAddedBeforeIt) {
  testsupport::TempDir dir;
  const fs::path in = dir / "in.mp4", out = dir / "out.mkv";
  ASSERT_TRUE(converttest::RunFfmpeg({"-f", "lavfi", "-i", "testsrc=size=160x120:rate=25:duration=1",
                                      "-f", "lavfi", "-i", "sine=duration=1", "-c:v", "libx264",
                                      "-c:a", "aac", "-shortest", in.string()}));
  // Uses the machine directly because the special muxer must be in place before Run starts. Run
  // has to keep a muxer that is already set and not make its own.
  MCStateMachine m(MCConvertParams{}, in.string(), out.string());
  m.muxer = std::make_unique<AudioRefusingMuxer>();
  ASSERT_EQ(m.Run(), 0) << m.error.text << m.error.location;
  // The run succeeds without the refused stream: its slot stays null, and the video added before
  // it is still written to the end.
  EXPECT_NE(m.outStreams[AVMEDIA_TYPE_VIDEO], nullptr);
  EXPECT_EQ(m.outStreams[AVMEDIA_TYPE_AUDIO], nullptr);
  EXPECT_TRUE(m.muxer->TrailerWritten());
  m.muxer.reset();  // closes the file

  AVFormatContext* raw = nullptr;
  ASSERT_EQ(avformat_open_input(&raw, out.c_str(), nullptr, nullptr), 0);
  const ff::InputPtr ic(raw);
  // With one stream in the file, the loop below can count packets without looking at their stream
  // index: 25 pictures for 1 s of video.
  ASSERT_EQ(ic->nb_streams, 1u);
  EXPECT_EQ(ic->streams[0]->codecpar->codec_type, AVMEDIA_TYPE_VIDEO);
  int frames = 0;
  const ff::PacketPtr pkt(av_packet_alloc());
  while (av_read_frame(ic.get(), pkt.get()) >= 0) {
    ++frames;
    av_packet_unref(pkt.get());
  }
  EXPECT_EQ(frames, 25);
}

// The last subtitle is the one most easily lost, because no other subtitle packet follows to push
// it through.
TEST(ConversionCopy, EverySubtitleReachesTheOutputIncludingTheLast) {
  testsupport::TempDir dir;
  const fs::path srt = dir / "s.srt", in = dir / "in.mkv", out = dir / "out.mkv";
  // Two cues in SRT form, where a blank line ends each cue. Both end before the 2 s of sound do,
  // so neither is cut off by the length of the input.
  testsupport::WriteFileBytes(srt, "1\n00:00:00,500 --> 00:00:01,000\nfirst\n\n"
                                   "2\n00:00:01,200 --> 00:00:01,800\nsecond\n\n");
  ASSERT_TRUE(converttest::RunFfmpeg({"-f", "lavfi", "-i", "sine=duration=2", "-i", srt.string(),
                                      "-c:a", "aac", "-c:s", "srt", in.string()}));
  MCConvertParams job;
  MCConvertContext context;
  ASSERT_EQ(context.Run(in.string(), out.string(), job), 0) << context.LastError().text;
  EXPECT_TRUE(context.Machine()->streamCopy[AVMEDIA_TYPE_AUDIO]);
  AVFormatContext* raw = nullptr;
  ASSERT_EQ(avformat_open_input(&raw, out.c_str(), nullptr, nullptr), 0);
  const ff::InputPtr ic(raw);
  const int s = av_find_best_stream(ic.get(), AVMEDIA_TYPE_SUBTITLE, -1, -1, nullptr, 0);
  ASSERT_GE(s, 0);
  int subtitles = 0;
  const ff::PacketPtr pkt(av_packet_alloc());
  while (av_read_frame(ic.get(), pkt.get()) >= 0) {
    // Counts the subtitle stream alone. Exactly 2 is expected, so a repeated cue fails the test
    // just as a lost one does.
    subtitles += pkt->stream_index == s;
    av_packet_unref(pkt.get());
  }
  EXPECT_EQ(subtitles, 2);
}

// One recording format: the file extension, the codec name expected on reading it back, and the
// error allowed in its length.
struct TranscodeCase {
  const char* ext;
  const char* codec;
  double frame;  // seconds in one encoder frame (at least the converter's 2048 samples)
};

// Converts a WAV into each format and that result back into a WAV, with a default job both times,
// so the codecs have to follow from the output names alone.
TEST(ConversionTranscode, WavIntoEachRecordingFormatAndBack) {
  testsupport::TempDir dir;
  const fs::path wav = dir / "in.wav";
  ASSERT_TRUE(converttest::MakeTone(wav, 2.0, {"-c:a", "pcm_s16le"}));
  const testsupport::DecodedAudio source = testsupport::DecodeAudioFile(wav);
  // 2048 samples at 44100 Hz are about 0.046 s. FLAC's larger frame of 4608 samples gives about
  // 0.104 s, and AMR at 8000 Hz has 2048 / 8000 = 0.256 s.
  const double f = 2048.0 / 44100;
  const TranscodeCase cases[] = {
      {"mp3", "mp3", f},   {"m4a", "aac", f},          {"aac", "aac", f},
      {"ogg", "vorbis", f}, {"flac", "flac", 4608.0 / 44100}, {"wma", "wmav2", f},
      {"ac3", "ac3", f},   {"mp2", "mp2", f},          {"aiff", "pcm_s16be", f},
      {"au", "pcm_s16be", f}, {"amr", "amr_nb", 2048.0 / 8000}};
  for (const TranscodeCase& c : cases) {
    SCOPED_TRACE(c.ext);
    const fs::path encoded = dir / (std::string("tone.") + c.ext);
    const fs::path back = dir / (std::string("back-") + c.ext + ".wav");
    MCConvertParams job;
    // Each direction has a context of its own, because a context that has finished returns its old
    // result instead of running again.
    MCConvertContext there, home;
    ASSERT_EQ(there.Run(wav.string(), encoded.string(), job), 0)
        << there.LastError().text << there.LastError().location;
    EXPECT_FALSE(there.Machine()->streamCopy[AVMEDIA_TYPE_AUDIO]);
    ASSERT_EQ(home.Run(encoded.string(), back.string(), job), 0)
        << home.LastError().text << home.LastError().location;
    const testsupport::DecodedAudio mid = testsupport::DecodeAudioFile(encoded);
    const testsupport::DecodedAudio end = testsupport::DecodeAudioFile(back);
    ASSERT_TRUE(mid.ok() && end.ok()) << mid.error << end.error;
    EXPECT_EQ(mid.codec, c.codec);
    EXPECT_EQ(end.codec, "pcm_s16le");
    // The last frame of each pass is filled up to the encoder's frame size.
    EXPECT_NEAR(mid.duration(), source.duration(), c.frame);
    // Both passes may lengthen the sound, so the allowances add up: about 0.093 s for MP3 and
    // 0.256 + 0.046 = 0.302 s for AMR.
    EXPECT_NEAR(end.duration(), source.duration(), c.frame + f);
    EXPECT_NEAR(testsupport::DominantFrequency(testsupport::Channel(end.samples, end.channels, 0),
                                               end.rate),
                440, 5);
  }
}

TEST(ConversionTranscode, Mp3ToWavDecodesTheTone) {
  testsupport::TempDir dir;
  const fs::path mp3 = dir / "in.mp3", wav = dir / "out.wav";
  ASSERT_TRUE(converttest::MakeTone(mp3, 3.0, {"-c:a", "libmp3lame", "-b:a", "192k"}));
  MCConvertParams job;
  MCConvertContext context;
  ASSERT_EQ(context.Run(mp3.string(), wav.string(), job), 0) << context.LastError().text;
  const testsupport::DecodedAudio in = testsupport::DecodeAudioFile(mp3);
  const testsupport::DecodedAudio out = testsupport::DecodeAudioFile(wav);
  ASSERT_TRUE(out.ok()) << out.error;
  EXPECT_EQ(out.codec, "pcm_s16le");
  EXPECT_EQ(out.rate, 44100);
  EXPECT_EQ(out.channels, 2);
  EXPECT_NEAR(out.duration(), in.duration(), 2048.0 / 44100);
  EXPECT_NEAR(testsupport::DominantFrequency(testsupport::Channel(out.samples, 2, 0), 44100), 440, 3);
  // Comparing the loudness of both files catches a wrong sample scale or a lost channel, which
  // neither the pitch nor the length would show.
  EXPECT_NEAR(testsupport::Rms(out.samples), testsupport::Rms(in.samples), 0.01);
}

// The input has a low half and a high half, so the order of the pitches in the output shows the
// direction of play.
TEST(ConversionReverse, PlaysTheInputBackwards) {
  testsupport::TempDir dir;
  // The doubled backslashes reach ffmpeg as single ones and keep its filter parser from splitting
  // the expression at the commas.
  const fs::path in = dir / "rise.wav", out = dir / "fall.wav";
  // 2 s at 440 Hz, then 2 s at 880 Hz.
  ASSERT_TRUE(converttest::RunFfmpeg(
      {"-f", "lavfi", "-i", "aevalsrc=0.5*sin(2*PI*if(lt(t\\,2)\\,440\\,880)*t):s=44100:d=4", "-c:a",
       "pcm_s16le", in.string()}));
  MCConvertParams job;
  job.avSettings.reverse = 1;
  MCConvertContext context;
  ASSERT_EQ(context.Run(in.string(), out.string(), job), 0) << context.LastError().text;
  const testsupport::DecodedAudio a = testsupport::DecodeAudioFile(out);
  ASSERT_TRUE(a.ok()) << a.error;
  EXPECT_NEAR(a.duration(), 4.0, 0.1);
  const std::vector<float> mono = testsupport::Channel(a.samples, a.channels, 0);
  // 1.5 s are 66150 samples at 44100 Hz. A window of that size at either end stays 0.5 s away from
  // the change of pitch in the middle.
  const size_t s15 = static_cast<size_t>(1.5 * a.rate);
  // Stops the test if the output is too short, since the iterators below would otherwise run past
  // the ends of the samples.
  ASSERT_GT(mono.size(), 2 * s15);
  EXPECT_NEAR(testsupport::DominantFrequency({mono.begin(), mono.begin() + s15}, a.rate), 880, 5);
  EXPECT_NEAR(testsupport::DominantFrequency({mono.end() - s15, mono.end()}, a.rate), 440, 5);
}

// Records the reports of a run. The counters are atomic because the cancel test polls them from a
// second thread; name, lastDone and lastTotal are plain, so read them only after Run has returned.
class Progress : public IConvertProgress {
 public:
  bool OnReadProgress(const std::wstring&, int64_t, int64_t) override { ++reads; return true; }
  bool OnWriteProgress(const std::wstring& n, int64_t done, int64_t total) override {
    ++writes;
    name = n;
    lastDone = done;
    lastTotal = total;
    return true;
  }
  std::atomic<int> reads{0}, writes{0};
  std::wstring name;
  int64_t lastDone = 0, lastTotal = 0;
};

// Starts a long conversion on this thread and clears the running flag from another. Run must then
// return soon, give the exit code and leave no partial output.
TEST(ConversionCancel, ClearingRunningFromAnotherThreadStopsAndLeavesNoFile) {
  testsupport::TempDir dir;
  const fs::path in = dir / "long.wav", out = dir / "long.mp3";
  // Ten minutes of sound make it very unlikely that the conversion is finished before the cancel
  // arrives.
  ASSERT_TRUE(converttest::MakeTone(in, 600.0, {"-c:a", "pcm_s16le"}, 22050, 1));
  MCConvertParams job;
  MCConvertContext context;
  Progress progress;
  context.progress = &progress;
  std::atomic<int64_t> cancelledAt{0};
  std::thread canceller([&] {
    // Wait until the conversion is well under way, then cancel.
    for (int i = 0; i < 6000 && progress.writes.load() < 3; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // The time is taken before the flag is cleared. The other way round, Run could return before
    // the time was stored, and the interval would come out too short or negative.
    cancelledAt = std::chrono::steady_clock::now().time_since_epoch().count();
    context.running = false;
  });
  const int result = context.Run(in.string(), out.string(), job);
  // Taken before the join, so that waiting for the thread does not count as time spent stopping.
  const int64_t returnedAt = std::chrono::steady_clock::now().time_since_epoch().count();
  // The join has to come before cancelledAt is read, and a thread destroyed without one would end
  // the program.
  canceller.join();
  EXPECT_EQ(result, AVERROR_EXIT);
  EXPECT_EQ(context.LastError().code, AVERROR_EXIT);
  // The location shows that the error comes from the run context and its cancel, not from a
  // component that failed by chance at the same moment.
  EXPECT_EQ(context.LastError().location, "MCConvertContext::Run");
  EXPECT_FALSE(fs::exists(out));
  EXPECT_GE(progress.writes.load(), 3);
  // At once (typically a few ms), not after the ten minutes of audio: loose
  // for the sanitizers on a busy machine.
  EXPECT_LT(std::chrono::steady_clock::duration(returnedAt - cancelledAt.load()),
            std::chrono::seconds(5));
}

// Each row must fail at the named place. Three inputs cannot be opened as media; the last one is a
// good MP3, so only the unknown output extension can stop it.
TEST(ConversionErrors, BrokenInputAndUnknownOutputGiveClearErrors) {
  testsupport::TempDir dir;
  const fs::path text = dir / "notes.mp3";
  testsupport::WriteFileBytes(text, "this is not audio at all, just some words\n");
  const fs::path empty = dir / "empty.wav";
  testsupport::WriteFileBytes(empty, "");
  const fs::path tone = dir / "tone.mp3";
  ASSERT_TRUE(converttest::MakeTone(tone, 1.0, {"-c:a", "libmp3lame"}));
  const fs::path truncated = dir / "cut.mp3";
  // Keeps the first 300 bytes of a real MP3, so the file starts properly and then breaks off.
  testsupport::WriteFileBytes(truncated, testsupport::ReadFileBytes(tone).substr(0, 300));

  struct Case {
    fs::path in;
    std::string out;
    const char* location;
  } cases[] = {
      {text, "a.mp3", "MCDeMuxerBase::InitDeMuxer"},
      {empty, "b.mp3", "MCDeMuxerBase::InitDeMuxer"},
      {dir / "missing.mp3", "c.mp3", "MCDeMuxerBase::InitDeMuxer"},
      {tone, "d.xyz", "MCMuxerBase::InitOutputFmt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in.string() + " -> " + c.out);
    MCConvertParams job;
    MCConvertContext context;
    Progress progress;
    context.progress = &progress;
    const int result = context.Run(c.in.string(), (dir / c.out).string(), job);
    EXPECT_LT(result, 0);
    // The returned code and the stored error must agree, so a caller may use either.
    EXPECT_EQ(context.LastError().code, result);
    EXPECT_EQ(context.LastError().location, c.location);
    EXPECT_FALSE(context.LastError().text.empty());
    // A failure must not leave an empty or partial file under the name the user chose.
    EXPECT_FALSE(fs::exists(dir / c.out));
    EXPECT_EQ(progress.writes.load(), 0);  // no 100-of-100 for a failure
  }
  // A truncated file is no crash: it converts what it holds or fails cleanly.
  MCConvertParams job;
  MCConvertContext context;
  const int result = context.Run(truncated.string(), (dir / "e.wav").string(), job);
  // Both outcomes are accepted for the cut file. Only a failure has a further condition: no output
  // may remain.
  if (result != 0) {
    EXPECT_FALSE(fs::exists(dir / "e.wav"));
  }
}

// Calls the report function directly, without a conversion. Reports are compared by their ratio,
// so 40 of 100 is refused after 50 of 100, while 40 of 80 is the same half and passes.
TEST(ConversionProgress, ReportsNeverGoBackAndCarryTheName) {
  MCConvertContext context;
  Progress sink;
  context.progress = &sink;
  EXPECT_TRUE(context.ReportWriteProgress(50, 100, L"hook"));
  EXPECT_FALSE(context.ReportWriteProgress(40, 100, L"hook"));
  EXPECT_TRUE(context.ReportWriteProgress(40, 80, L"hook"));  // the same ratio passes
  // Of the three reports two reached the receiver; the refused one must return false and also not
  // be passed on.
  EXPECT_EQ(sink.writes.load(), 2);
  EXPECT_EQ(sink.name, L"hook");
  // Once the context has a name of its own, it takes the place of the one given with the report.
  context.name = L"own";
  EXPECT_TRUE(context.ReportWriteProgress(90, 100, L"hook"));
  EXPECT_EQ(sink.name, L"own");
  context.running = false;
  // 95 of 100 would be progress, but after a cancel no report goes through, and the count stays at
  // 3.
  EXPECT_FALSE(context.ReportWriteProgress(95, 100, L"hook"));
  EXPECT_EQ(sink.writes.load(), 3);
}

// A copy encodes nothing, yet it must report while reading and close with 100 of 100, so that a
// progress bar fills up.
TEST(ConversionProgress, CopyRunEndsWithFullProgress) {
  testsupport::TempDir dir;
  const fs::path in = dir / "in.m4a", out = dir / "out.m4a";
  ASSERT_TRUE(converttest::MakeTone(in, 2.0, {"-c:a", "aac"}));
  MCConvertParams job;
  MCConvertContext context;
  Progress sink;
  context.progress = &sink;
  ASSERT_EQ(context.Run(in.string(), out.string(), job), 0);
  EXPECT_GT(sink.reads.load(), 1);
  EXPECT_EQ(sink.lastDone, 100);
  EXPECT_EQ(sink.lastTotal, 100);
  // With no name set on the context, the reports carry the full input path, converted to a wide
  // string.
  EXPECT_EQ(sink.name, MCUtf8ToWide(in.string()));
  // A second run on the finished machine returns at once with the old result.
  EXPECT_EQ(context.Run(in.string(), out.string(), job), 0);
}

}  // namespace
