#pragma once
// Every FFmpeg function the program calls, with its signature: the program
// calls them by their own names, and platform/ffmpeg defines each name as a
// call through the function table of the libraries it opens on first use
// (ffmpeg_libraries.h). An entry's signature is checked by the compiler
// against FFmpeg's own declaration; a function used anew is added here.
//   X(return type, name, (parameters), (arguments))
// av_log, which takes a variable argument list, is defined by hand on av_vlog.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavcodec/bsf.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libavutil/crc.h>
#include <libavutil/dict.h>
#include <libavutil/display.h>
#include <libavutil/error.h>
#include <libavutil/frame.h>
#include <libavutil/imgutils.h>
#include <libavutil/log.h>
#include <libavutil/mathematics.h>
#include <libavutil/mem.h>
#include <libavutil/opt.h>
#include <libavutil/rational.h>
#include <libavutil/samplefmt.h>
#include <libswresample/swresample.h>
}

// clang-format off
#define FFMPEG_FUNCTIONS(X) \
  X(AVAudioFifo*, av_audio_fifo_alloc, (AVSampleFormat a0, int a1, int a2), (a0, a1, a2)) \
  X(int, av_audio_fifo_drain, (AVAudioFifo* a0, int a1), (a0, a1)) \
  X(void, av_audio_fifo_free, (AVAudioFifo* a0), (a0)) \
  X(int, av_audio_fifo_read, (AVAudioFifo* a0, void** a1, int a2), (a0, a1, a2)) \
  X(int, av_audio_fifo_size, (AVAudioFifo* a0), (a0)) \
  X(int, av_audio_fifo_write, (AVAudioFifo* a0, void** a1, int a2), (a0, a1, a2)) \
  X(int, av_bsf_alloc, (AVBitStreamFilter const* a0, AVBSFContext** a1), (a0, a1)) \
  X(void, av_bsf_free, (AVBSFContext** a0), (a0)) \
  X(AVBitStreamFilter const*, av_bsf_get_by_name, (char const* a0), (a0)) \
  X(int, av_bsf_init, (AVBSFContext* a0), (a0)) \
  X(int, av_bsf_receive_packet, (AVBSFContext* a0, AVPacket* a1), (a0, a1)) \
  X(int, av_bsf_send_packet, (AVBSFContext* a0, AVPacket* a1), (a0, a1)) \
  X(int, av_channel_layout_compare, (AVChannelLayout const* a0, AVChannelLayout const* a1), (a0, a1)) \
  X(int, av_channel_layout_copy, (AVChannelLayout* a0, AVChannelLayout const* a1), (a0, a1)) \
  X(void, av_channel_layout_default, (AVChannelLayout* a0, int a1), (a0, a1)) \
  X(void, av_channel_layout_uninit, (AVChannelLayout* a0), (a0)) \
  X(int, av_codec_is_encoder, (AVCodec const* a0), (a0)) \
  X(AVCodec const*, av_codec_iterate, (void** a0), (a0)) \
  X(unsigned int, av_crc, (unsigned int const* a0, unsigned int a1, unsigned char const* a2, unsigned long a3), (a0, a1, a2, a3)) \
  X(unsigned int const*, av_crc_get_table, (AVCRCId a0), (a0)) \
  X(AVRational, av_d2q, (double a0, int a1), (a0, a1)) \
  X(int, av_dict_copy, (AVDictionary** a0, AVDictionary const* a1, int a2), (a0, a1, a2)) \
  X(int, av_dict_count, (AVDictionary const* a0), (a0)) \
  X(void, av_dict_free, (AVDictionary** a0), (a0)) \
  X(AVDictionaryEntry*, av_dict_get, (AVDictionary const* a0, char const* a1, AVDictionaryEntry const* a2, int a3), (a0, a1, a2, a3)) \
  X(int, av_dict_set, (AVDictionary** a0, char const* a1, char const* a2, int a3), (a0, a1, a2, a3)) \
  X(double, av_display_rotation_get, (int const* a0), (a0)) \
  X(void, av_display_rotation_set, (int* a0, double a1), (a0, a1)) \
  X(AVRational, av_div_q, (AVRational a0, AVRational a1), (a0, a1)) \
  X(int, av_find_best_stream, (AVFormatContext* a0, AVMediaType a1, int a2, int a3, AVCodec const** a4, int a5), (a0, a1, a2, a3, a4, a5)) \
  X(AVInputFormat const*, av_find_input_format, (char const* a0), (a0)) \
  X(AVFrame*, av_frame_alloc, (), ()) \
  X(AVFrame*, av_frame_clone, (AVFrame const* a0), (a0)) \
  X(void, av_frame_free, (AVFrame** a0), (a0)) \
  X(int, av_frame_get_buffer, (AVFrame* a0, int a1), (a0, a1)) \
  X(int, av_frame_make_writable, (AVFrame* a0), (a0)) \
  X(void, av_frame_move_ref, (AVFrame* a0, AVFrame* a1), (a0, a1)) \
  X(int, av_frame_ref, (AVFrame* a0, AVFrame const* a1), (a0, a1)) \
  X(void, av_frame_unref, (AVFrame* a0), (a0)) \
  X(void, av_free, (void* a0), (a0)) \
  X(void, av_freep, (void* a0), (a0)) \
  X(int, av_get_bytes_per_sample, (AVSampleFormat a0), (a0)) \
  X(AVSampleFormat, av_get_packed_sample_fmt, (AVSampleFormat a0), (a0)) \
  X(char const*, av_get_sample_fmt_name, (AVSampleFormat a0), (a0)) \
  X(AVOutputFormat const*, av_guess_format, (char const* a0, char const* a1, char const* a2), (a0, a1, a2)) \
  X(AVRational, av_guess_frame_rate, (AVFormatContext* a0, AVStream* a1, AVFrame* a2), (a0, a1, a2)) \
  X(int, av_image_check_sar, (unsigned int a0, unsigned int a1, AVRational a2), (a0, a1, a2)) \
  X(int, av_image_check_size, (unsigned int a0, unsigned int a1, int a2, void* a3), (a0, a1, a2, a3)) \
  X(int, av_image_get_buffer_size, (AVPixelFormat a0, int a1, int a2, int a3), (a0, a1, a2, a3)) \
  X(unsigned int, av_int_list_length_for_size, (unsigned int a0, void const* a1, unsigned long a2), (a0, a1, a2)) \
  X(int, av_interleaved_write_frame, (AVFormatContext* a0, AVPacket* a1), (a0, a1)) \
  X(void, av_log_set_level, (int a0), (a0)) \
  X(void*, av_malloc, (unsigned long a0), (a0)) \
  X(void*, av_mallocz, (unsigned long a0), (a0)) \
  X(void, av_max_alloc, (unsigned long a0), (a0)) \
  X(AVRational, av_mul_q, (AVRational a0, AVRational a1), (a0, a1)) \
  X(int, av_new_packet, (AVPacket* a0, int a1), (a0, a1)) \
  X(int, av_opt_set_bin, (void* a0, char const* a1, unsigned char const* a2, int a3, int a4), (a0, a1, a2, a3, a4)) \
  X(int, av_opt_set_int, (void* a0, char const* a1, long a2, int a3), (a0, a1, a2, a3)) \
  X(AVPacket*, av_packet_alloc, (), ()) \
  X(void, av_packet_free, (AVPacket** a0), (a0)) \
  X(void, av_packet_move_ref, (AVPacket* a0, AVPacket* a1), (a0, a1)) \
  X(int, av_packet_ref, (AVPacket* a0, AVPacket const* a1), (a0, a1)) \
  X(void, av_packet_rescale_ts, (AVPacket* a0, AVRational a1, AVRational a2), (a0, a1, a2)) \
  X(void, av_packet_unref, (AVPacket* a0), (a0)) \
  X(int, av_read_frame, (AVFormatContext* a0, AVPacket* a1), (a0, a1)) \
  X(int, av_reduce, (int* a0, int* a1, long a2, long a3, long a4), (a0, a1, a2, a3, a4)) \
  X(long, av_rescale, (long a0, long a1, long a2), (a0, a1, a2)) \
  X(long, av_rescale_q, (long a0, AVRational a1, AVRational a2), (a0, a1, a2)) \
  X(long, av_rescale_q_rnd, (long a0, AVRational a1, AVRational a2, AVRounding a3), (a0, a1, a2, a3)) \
  X(long, av_rescale_rnd, (long a0, long a1, long a2, AVRounding a3), (a0, a1, a2, a3)) \
  X(int, av_sample_fmt_is_planar, (AVSampleFormat a0), (a0)) \
  X(int, av_samples_alloc_array_and_samples, (unsigned char*** a0, int* a1, int a2, int a3, AVSampleFormat a4, int a5), (a0, a1, a2, a3, a4, a5)) \
  X(int, av_samples_copy, (unsigned char** a0, unsigned char* const* a1, int a2, int a3, int a4, int a5, AVSampleFormat a6), (a0, a1, a2, a3, a4, a5, a6)) \
  X(int, av_samples_get_buffer_size, (int* a0, int a1, int a2, AVSampleFormat a3, int a4), (a0, a1, a2, a3, a4)) \
  X(int, av_samples_set_silence, (unsigned char** a0, int a1, int a2, int a3, AVSampleFormat a4), (a0, a1, a2, a3, a4)) \
  X(char*, av_strdup, (char const* a0), (a0)) \
  X(unsigned char*, av_stream_get_side_data, (AVStream const* a0, AVPacketSideDataType a1, unsigned long* a2), (a0, a1, a2)) \
  X(unsigned char*, av_stream_new_side_data, (AVStream* a0, AVPacketSideDataType a1, unsigned long a2), (a0, a1, a2)) \
  X(int, av_strerror, (int a0, char* a1, unsigned long a2), (a0, a1, a2)) \
  X(int, av_write_frame, (AVFormatContext* a0, AVPacket* a1), (a0, a1)) \
  X(int, av_write_trailer, (AVFormatContext* a0), (a0)) \
  X(AVCodecContext*, avcodec_alloc_context3, (AVCodec const* a0), (a0)) \
  X(int, avcodec_decode_subtitle2, (AVCodecContext* a0, AVSubtitle* a1, int* a2, AVPacket* a3), (a0, a1, a2, a3)) \
  X(AVCodecDescriptor const*, avcodec_descriptor_get, (AVCodecID a0), (a0)) \
  X(int, avcodec_encode_subtitle, (AVCodecContext* a0, unsigned char* a1, int a2, AVSubtitle const* a3), (a0, a1, a2, a3)) \
  X(AVCodec const*, avcodec_find_decoder, (AVCodecID a0), (a0)) \
  X(AVCodec const*, avcodec_find_encoder, (AVCodecID a0), (a0)) \
  X(AVCodec const*, avcodec_find_encoder_by_name, (char const* a0), (a0)) \
  X(void, avcodec_flush_buffers, (AVCodecContext* a0), (a0)) \
  X(void, avcodec_free_context, (AVCodecContext** a0), (a0)) \
  X(char const*, avcodec_get_name, (AVCodecID a0), (a0)) \
  X(int, avcodec_open2, (AVCodecContext* a0, AVCodec const* a1, AVDictionary** a2), (a0, a1, a2)) \
  X(AVCodecParameters*, avcodec_parameters_alloc, (), ()) \
  X(int, avcodec_parameters_copy, (AVCodecParameters* a0, AVCodecParameters const* a1), (a0, a1)) \
  X(void, avcodec_parameters_free, (AVCodecParameters** a0), (a0)) \
  X(int, avcodec_parameters_from_context, (AVCodecParameters* a0, AVCodecContext const* a1), (a0, a1)) \
  X(int, avcodec_parameters_to_context, (AVCodecContext* a0, AVCodecParameters const* a1), (a0, a1)) \
  X(int, avcodec_receive_frame, (AVCodecContext* a0, AVFrame* a1), (a0, a1)) \
  X(int, avcodec_receive_packet, (AVCodecContext* a0, AVPacket* a1), (a0, a1)) \
  X(int, avcodec_send_frame, (AVCodecContext* a0, AVFrame const* a1), (a0, a1)) \
  X(int, avcodec_send_packet, (AVCodecContext* a0, AVPacket const* a1), (a0, a1)) \
  X(unsigned, avcodec_version, (), ()) \
  X(AVFormatContext*, avformat_alloc_context, (), ()) \
  X(int, avformat_alloc_output_context2, (AVFormatContext** a0, AVOutputFormat const* a1, char const* a2, char const* a3), (a0, a1, a2, a3)) \
  X(void, avformat_close_input, (AVFormatContext** a0), (a0)) \
  X(int, avformat_find_stream_info, (AVFormatContext* a0, AVDictionary** a1), (a0, a1)) \
  X(void, avformat_free_context, (AVFormatContext* a0), (a0)) \
  X(AVStream*, avformat_new_stream, (AVFormatContext* a0, AVCodec const* a1), (a0, a1)) \
  X(int, avformat_open_input, (AVFormatContext** a0, char const* a1, AVInputFormat const* a2, AVDictionary** a3), (a0, a1, a2, a3)) \
  X(int, avformat_seek_file, (AVFormatContext* a0, int a1, long a2, long a3, long a4, int a5), (a0, a1, a2, a3, a4, a5)) \
  X(int, avformat_write_header, (AVFormatContext* a0, AVDictionary** a1), (a0, a1)) \
  X(unsigned, avformat_version, (), ()) \
  X(AVIOContext*, avio_alloc_context, (unsigned char* a0, int a1, int a2, void* a3, int (*a4)(void*, unsigned char*, int), int (*a5)(void*, unsigned char*, int), long (*a6)(void*, long, int)), (a0, a1, a2, a3, a4, a5, a6)) \
  X(int, avio_closep, (AVIOContext** a0), (a0)) \
  X(void, avio_context_free, (AVIOContext** a0), (a0)) \
  X(void, avio_flush, (AVIOContext* a0), (a0)) \
  X(int, avio_open, (AVIOContext** a0, char const* a1, int a2), (a0, a1, a2)) \
  X(void, avsubtitle_free, (AVSubtitle* a0), (a0)) \
  X(unsigned, avutil_version, (), ()) \
  X(int, swr_alloc_set_opts2, (SwrContext** a0, AVChannelLayout* a1, AVSampleFormat a2, int a3, AVChannelLayout* a4, AVSampleFormat a5, int a6, int a7, void* a8), (a0, a1, a2, a3, a4, a5, a6, a7, a8)) \
  X(int, swr_convert, (SwrContext* a0, unsigned char** a1, int a2, unsigned char const** a3, int a4), (a0, a1, a2, a3, a4)) \
  X(void, swr_free, (SwrContext** a0), (a0)) \
  X(long, swr_get_delay, (SwrContext* a0, long a1), (a0, a1)) \
  X(int, swr_get_out_samples, (SwrContext* a0, int a1), (a0, a1)) \
  X(int, swr_init, (SwrContext* a0), (a0)) \
  X(int, swr_set_compensation, (SwrContext* a0, int a1, int a2), (a0, a1, a2)) \
  X(unsigned, swresample_version, (), ()) \
  /* end */
// clang-format on
