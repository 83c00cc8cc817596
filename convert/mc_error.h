#pragma once
// The error record every engine component keeps, filled from a table of
// FFmpeg error codes with the engine's own texts.
#include <string>

extern "C" {
#include <libavutil/error.h>
}

// FFmpeg 5 no longer exports it; same value as AVERROR_INPUT_CHANGED.
#ifndef AVERROR_INPUT_AND_OUTPUT_CHANGED
#define AVERROR_INPUT_AND_OUTPUT_CHANGED (AVERROR_INPUT_CHANGED | AVERROR_OUTPUT_CHANGED)
#endif

struct MCErrorRecord {
  int code = 0;          // 0 = no error, else a negative FFmpeg error code
  std::string location;  // "Class::Operation" that failed
  std::string text;      // UTF-8 message
};

// Fills all three fields: the table's text for the code, or FFmpeg's own
// text when the table has no row for it.
void MCSetError(MCErrorRecord& record, int code, const std::string& location);

// The table's text for a code, or FFmpeg's text.
std::string MCErrorText(int code);
