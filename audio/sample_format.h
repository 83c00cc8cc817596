#pragma once
// Sample formats of PCM blocks and device streams.
#include <portaudio.h>

#include <cstdint>

enum CqSmplFmt : int {
  SMPL_FMT_U8 = 0,
  SMPL_FMT_S16 = 1,
  SMPL_FMT_S32 = 2,
  SMPL_FMT_S64 = 3,
  SMPL_FMT_FLT = 4,
  SMPL_FMT_DBL = 5,
  SMPL_FMT_UNKNOWN = 255,
};

int BytesPerSample(CqSmplFmt fmt);  // 0 for an unknown format
// Bytes of one interleaved frame; 0 for an unknown format or no channels.
int64_t BytesPerFrame(CqSmplFmt format, int channels);

// The PortAudio format a stream of `fmt` is opened in: U8, S16 and S32 as
// they are, every other format as 16-bit.
PaSampleFormat PaFormatFromSmplFmt(int fmt);
// What an opened PortAudio format reports; SMPL_FMT_UNKNOWN for formats
// without a counterpart.
CqSmplFmt SmplFmtFromPaFormat(PaSampleFormat format);
