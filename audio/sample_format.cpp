/*
 * Maps sample formats to byte sizes and to and from PortAudio's formats.
 */
#include "audio/sample_format.h"

int BytesPerSample(CqSmplFmt fmt) {
  switch (fmt) {
    case SMPL_FMT_U8: return 1;
    case SMPL_FMT_S16: return 2;
    case SMPL_FMT_S32: return 4;
    case SMPL_FMT_S64: return 8;
    case SMPL_FMT_FLT: return 4;
    case SMPL_FMT_DBL: return 8;
    default: return 0;
  }
}

int64_t BytesPerFrame(CqSmplFmt format, int channels) {
  if (channels < 1) return 0;
  // Widened before the multiplication, so that a large channel count does not overflow an int.
  return static_cast<int64_t>(BytesPerSample(format)) * channels;
}

PaSampleFormat PaFormatFromSmplFmt(int fmt) {
  switch (fmt) {
    case SMPL_FMT_U8: return paUInt8;
    case SMPL_FMT_S32: return paInt32;
    // The way back is not symmetric: SMPL_FMT_FLT opens as paInt16, which reports SMPL_FMT_S16.
    default: return paInt16;
  }
}

CqSmplFmt SmplFmtFromPaFormat(PaSampleFormat format) {
  // Matches whole values, so a format combined with paNonInterleaved is unknown.
  switch (format) {
    case paUInt8: return SMPL_FMT_U8;
    case paInt16: return SMPL_FMT_S16;
    case paInt32: return SMPL_FMT_S32;
    case paFloat32: return SMPL_FMT_FLT;
    default: return SMPL_FMT_UNKNOWN;
  }
}
