#pragma once
// FFmpeg's libraries (libavformat, libavcodec, libavutil, libswresample, and
// the sixty-odd codec and protocol libraries they need) are not linked: the
// program opens them when it first calls one of their functions, so that a
// start that records or converts nothing never maps them. The calls keep
// FFmpeg's own names (ffmpeg_functions.h lists them); each goes through one
// table of the opened libraries' functions. Without the libraries a call
// answers AVERROR(ENOSYS), null or nothing, and the reason is logged once.
#include <string>
#include <vector>

// Opens the libraries on the first call (from any thread); whether they are there.
bool LoadFfmpegLibraries();
// Whether they were opened already; opens nothing.
bool FfmpegLibrariesLoaded();
// The files libavformat, libavcodec, libavutil and libswresample were mapped
// from, as the loader found them; empty while they are not open.
std::vector<std::string> FfmpegLibraryFiles();
