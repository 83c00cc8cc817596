#pragma once
// The FFmpeg libraries only some conversions need, opened on first use
// instead of linked: libavfilter (video filter graphs) and libavdevice
// (capture devices as inputs) depend on some forty libraries of their own
// (Vulkan, SDL, OpenAL, speech recognition, CD and FireWire access) that
// every start of the program would otherwise map.
#include <cstdint>

extern "C" {
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
}

#define AVFILTER_LIBRARY_FUNCTIONS(X)                                                              \
  X(avfilter_graph_alloc) X(avfilter_graph_free) X(avfilter_graph_config) X(avfilter_graph_parse_ptr) \
  X(avfilter_graph_create_filter) X(avfilter_get_by_name) X(avfilter_link) X(avfilter_inout_alloc)   \
  X(avfilter_inout_free) X(av_buffersrc_add_frame) X(av_buffersink_get_frame_flags)                  \
  X(av_buffersink_get_time_base)

struct AvFilterLibrary {
#define AVFILTER_LIBRARY_MEMBER(name) decltype(&::name) name = nullptr;
  AVFILTER_LIBRARY_FUNCTIONS(AVFILTER_LIBRARY_MEMBER)
#undef AVFILTER_LIBRARY_MEMBER
};

// libavfilter, opened on the first call (from any thread); null when it or
// one of its functions is missing (logged once).
const AvFilterLibrary* LoadAvFilterLibrary();

// The opened library, for code that holds a graph (so it was opened).
inline const AvFilterLibrary& AvFilter() { return *LoadAvFilterLibrary(); }

// libavdevice's formats registered with libavformat, once; false when the
// library is missing (logged once), and conversions of files go on without.
bool RegisterAvDevices();
