#pragma once
// MP4-family recordings (M4A, M4R) are written as a fragmented file while
// they run, so that a recording cut off by a crash still plays up to its last
// fragment; at the end the fragments are copied by stream copy into the
// ordinary file with one index, which then replaces the fragmented one.
#include <cstdint>
#include <string>

#include "audio/ff_output_io.h"
#include "audio/ff_util.h"

// Where the rewrite of `path` writes the ordinary file until it is complete
// (hidden, beside it); what a crash during a rewrite leaves there can go.
std::string Mp4RewritePartPath(const std::string& path);

// Whether the muxer is one of the MP4 family.
bool IsMp4Muxer(const AVOutputFormat* muxer);

// The muxer options that make it write fragments on av_write_frame(NULL),
// with the encoder's delay kept in the file's edit list.
void AddFragmentedMp4Options(ff::Dictionary& options);

// Rewrites the fragmented file at `path` as the ordinary file `muxer` writes:
// `recorded` is the stream the fragments were written for (its parameters go
// into the new file), `metadata` the file's tags, `lastDuration` the real
// duration of the last packet in the stream's time base (fragments round it up
// to a whole frame). The ordinary file is written beside it under a hidden
// name and renamed over it only when complete, so a failure (or a crash)
// leaves the fragmented file as it was. 0, or a negative FFmpeg error with
// `cause` set.
int RewriteFragmentedMp4(const std::string& path, const AVOutputFormat* muxer, const AVStream* recorded,
                         const AVDictionary* metadata, int64_t lastDuration,
                         const CqFFOutputIO::WriteFn& write, std::wstring& cause);
