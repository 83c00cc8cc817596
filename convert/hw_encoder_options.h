#pragma once
// Turns x264-style software options ("preset", "tune", "crf") into those of
// the NVENC, QSV or AMF encoder about to be opened. Values outside the
// tables pass through unchanged.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/dict.h>
}

void TranslateHwEncoderOptions(AVCodecContext* context, AVDictionary** options);
