#pragma once
// The size fields of a WAV or AIFF header, kept in step with the samples on
// disk while a recording runs. The muxers write them only at the end, so a
// recording cut off by a crash would otherwise claim no (AIFF) or unknown
// (WAV) length; updated this way, every reader finds all that was written.
#include <cstdint>

class CqFFOutputIO;

class CqPcmSizeFields {
 public:
  // Finds the fields in the header the muxer "wav" or "aiff" has written to
  // the file; false for other muxers or a header not understood.
  bool Find(const char* muxer, const CqFFOutputIO& io);
  // Makes the fields describe a file whose samples end at `end`.
  void Update(CqFFOutputIO& io, int64_t end) const;
  bool Found() const { return m_kind != Kind::None; }

 private:
  enum class Kind { None, Riff, Aiff };
  bool FindRiff(const uint8_t* header, int64_t size);
  bool FindAiff(const uint8_t* header, int64_t size);

  Kind m_kind = Kind::None;
  int64_t m_dataStart = 0;
  int64_t m_dataSizeField = 0;
  int64_t m_framesField = 0;  // AIFF: the sample-frame count in COMM
  int m_blockAlign = 1;
};
