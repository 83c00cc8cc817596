#pragma once
// Writes one audio file: the container comes from the file name, its default
// audio encoder is set up from the requested rate, channels, bit rate and
// tags, and frames are pulled from the caller's fill function until it says
// the file is finished.
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "audio/ff_file.h"
#include "audio/ff_pcm_size_fields.h"

class CArgOutput;

// Fills `frame` (already sized to the encoder's frame and writable; the
// context is the open encoder's, never null; the fill sets nb_samples when
// it delivers fewer, and pts in the context's time base; only the file's
// last frame may be short). Answers 0 when the frame is filled, 1 when the
// file is finished, -1 to abort the file, 2 when no frame is ready yet
// (Encode hands what it holds to the file and asks again); any other answer
// makes Encode ask again.
using EncodeFillFn = std::function<int(AVStream*, AVCodecContext*, AVFrame*)>;

enum : int {
  ENCODE_FILL_FRAME = 0,
  ENCODE_FILL_FINISH = 1,
  ENCODE_FILL_ABORT = -1,
  ENCODE_FILL_IDLE = 2,
};

class CqFFFileEncode : public CqFFFile {
 public:
  CqFFFileEncode() = default;
  ~CqFFFileEncode() override;

  // Writes `path` with frames from `fill`. 0 when finished; FFmpeg's negative
  // error when the file cannot be created or a write to it fails (a full disk
  // gives AVERROR(ENOSPC)), with GetCause() telling why;
  // AVERROR_ENCODER_NOT_FOUND when FFmpeg has no encoder for the format and
  // AVERROR_EXTERNAL when the encoder does not open with the settings (the
  // cause names it); -1 for every other failure and for an aborted file. A file that fails before its first
  // frame, or is aborted, is removed; one whose writes fail is cut back to
  // its last whole state and kept with what it holds (removed when that is no
  // audio at all).
  //
  // While the file is written, what the encoder gave reaches the file at
  // least every kFlushInterval of encoding, and the file stays readable up
  // to there should the program end abruptly: WAV and AIFF headers carry the
  // sizes so far, Ogg pages are closed, MP4-family files are written as
  // fragments and rewritten into the ordinary file at the end.
  int Encode(const std::wstring& path, const EncodeFillFn& fill);
  // Whether the file of the last Encode is on disk, and how long the audio
  // it holds lasts (after a failed write, what reached the file), in ms.
  bool FileKept() const { return m_kept; }
  int64_t KeptMs() const { return m_keptMs; }
  // The fewest encoder frames a file of the last Encode's format holds to be
  // recognised when it is opened: FFmpeg tells a bare stream of frames (AC-3,
  // MPEG audio, ADTS) by a run of them. 1 for formats with a header.
  int LeastFrames() const { return m_leastFrames; }

  static constexpr std::chrono::milliseconds kFlushInterval{250};
  // Encoded bytes after which a file that is whole only where it is flushed
  // (Ogg pages, MP4 fragments) is flushed before the interval is over.
  static constexpr int64_t kFlushBytes = 16384;

  std::map<std::wstring, std::wstring> tags;  // file metadata, written in key order
  int32_t sampleRate = 0;
  int32_t channels = 0;
  int32_t bitRate = 0;  // bits per second; the quality level for Vorbis, the level for FLAC

 protected:
  // Sends one frame and writes every packet it gives; 0 or a negative error.
  int EncodeFrame(AVFrame* frame);
  // Drains the encoder at the end of the file; 0 or the first write error.
  int Flush();

 private:
  // The stream's parameters: the ones asked for within the codec's and the
  // container's limits.
  struct StreamParams {
    int64_t bitRate = 0;
    int sampleRate = 0;
    int channels = 0;
  };
  // Sets up the file up to its header, one step after the other.
  int SetUp();
  int FindEncoder(const AVCodec** encoder);
  int ChooseParams(StreamParams* params);
  int AddStream(const StreamParams& params);
  int OpenEncoder(const AVCodec* encoder, AVDictionary** options);
  int CopyEncoderToStream();
  int SetTags();
  int WriteHeader();
  // Clears what the last file counted and makes the packet.
  int StartWriting();
  int ReceivePackets();
  void EndSession();
  // Hands the encoded output to the file when kFlushInterval has passed.
  int FlushIfDue();
  // The error of a failed write as Encode answers it, else `otherwise`.
  int WriteFailure(int otherwise) const;
  // Ends the file after the fill finished or a write failed; Encode's answer.
  int Finish(int result);

  ff::CodecContextPtr m_codec;
  AVStream* m_stream = nullptr;  // owned by the output context
  ff::PacketPtr m_packet;
  ff::Dictionary m_encoderOptions;

  bool m_fragmentedMp4 = false;  // written as fragments, rewritten at the end
  bool m_flushMuxer = false;     // the muxer holds pages or fragments until flushed
  bool m_passThrough = false;    // the muxer writes each packet whole as it comes
  bool m_moovWritten = false;
  CqPcmSizeFields m_sizeFields;
  int64_t m_packetsWritten = 0;
  int64_t m_bytesSinceFlush = 0;
  int64_t m_lastPacketDuration = 0;
  int64_t m_endWritten = 0;  // where the last packet written ends, in the stream's time base
  int64_t m_keptMs = 0;
  int m_leastFrames = 1;
  bool m_trailingFrame = false;  // the last frame needs one of silence after it
  bool m_framesSent = false;
  int64_t m_nextPts = 0;
  std::chrono::steady_clock::time_point m_lastFlush;
  bool m_kept = false;
};

// Takes a recording's rate, channels, quality (kb/s, or the level for Ogg
// Vorbis and FLAC) and tags; the year goes under "TYER" for mp3, "WM/YEAR"
// for wma and "DATE" for all but wma. Empty texts are set too.
void SetEncoderArgs(CqFFFileEncode& encoder, const CArgOutput& settings);

// The first entry of `supported` (ascending) not below `wish`; the last entry
// when all are below; `wish` itself for an empty list.
int PickSupportedValue(const std::vector<int>& supported, int wish);
