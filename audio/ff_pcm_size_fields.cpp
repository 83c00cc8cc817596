/*
 * Locates the length fields in a WAV or AIFF header already on disk and rewrites them as the
 * samples grow. Find reads the start of the file and walks its chunks, storing the field offsets,
 * the start of the samples and the bytes per sample frame. Update turns a file end into sizes and
 * patches them in place, so the write position does not move. Find has to succeed first; until
 * then Update does nothing.
 */
#include "audio/ff_pcm_size_fields.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "audio/ff_output_io.h"

namespace {

// The header and its chunks before the samples fit in this many bytes.
constexpr int64_t kHeaderBytes = 65536;

// The top byte is widened to unsigned before the shift, since 0x80 or more would otherwise reach
// the sign bit of an int.
uint32_t Le32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }
uint32_t Be32(const uint8_t* p) { return static_cast<uint32_t>(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3]; }
int Le16(const uint8_t* p) { return p[0] | p[1] << 8; }
int Be16(const uint8_t* p) { return p[0] << 8 | p[1]; }

void PutLe32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
void PutBe32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * (3 - i)));
}

// Sizes beyond 32 bits stick at the maximum instead of wrapping: 5,000,000,000 becomes
// 4,294,967,295, not 705,032,704.
uint32_t Clamp32(int64_t v) { return static_cast<uint32_t>(std::clamp<int64_t>(v, 0, 0xFFFFFFFF)); }

}  // namespace

bool CqPcmSizeFields::Find(const char* muxer, const CqFFOutputIO& io) {
  m_kind = Kind::None;
  if (!muxer || (std::strcmp(muxer, "wav") != 0 && std::strcmp(muxer, "aiff") != 0)) return false;
  // Only bytes up to the last whole end count, so the header has to be flushed before this call.
  const int64_t size = std::min(io.WholeEnd(), kHeaderBytes);
  std::vector<uint8_t> header(static_cast<size_t>(std::max<int64_t>(size, 0)));
  if (size < 12 || !io.Read(0, header.data(), header.size())) return false;
  const bool found = std::strcmp(muxer, "wav") == 0 ? FindRiff(header.data(), size)
                                                    : FindAiff(header.data(), size);
  if (!found) m_kind = Kind::None;
  return found;
}

bool CqPcmSizeFields::FindRiff(const uint8_t* h, int64_t size) {
  if (std::memcmp(h, "RIFF", 4) != 0 || std::memcmp(h + 8, "WAVE", 4) != 0) return false;
  for (int64_t at = 12; at + 8 <= size;) {
    const uint32_t length = Le32(h + at + 4);
    if (std::memcmp(h + at, "fmt ", 4) == 0 && at + 8 + 14 <= size) {
      // At least 1, because Update divides by it.
      m_blockAlign = std::max(1, Le16(h + at + 8 + 12));
    } else if (std::memcmp(h + at, "data", 4) == 0) {
      // The length stored in this chunk is ignored; Update derives it from the file's end.
      m_kind = Kind::Riff;
      m_dataSizeField = at + 4;
      m_dataStart = at + 8;
      return true;
    }
    // Chunks are padded to even size: a length of 5 advances 8 + 5 + 1 = 14 bytes. The 64-bit sum
    // keeps a huge length from wrapping back.
    at += 8 + static_cast<int64_t>(length) + (length & 1);
  }
  return false;
}

bool CqPcmSizeFields::FindAiff(const uint8_t* h, int64_t size) {
  if (std::memcmp(h, "FORM", 4) != 0 || std::memcmp(h + 8, "AIFF", 4) != 0) return false;
  bool comm = false;
  for (int64_t at = 12; at + 8 <= size;) {
    const uint32_t length = Be32(h + at + 4);
    if (std::memcmp(h + at, "COMM", 4) == 0 && at + 8 + 8 <= size) {
      const int channels = Be16(h + at + 8);
      const int bits = Be16(h + at + 8 + 6);
      m_framesField = at + 8 + 2;
      // Samples take whole bytes: 2 channels of 12 bits give 2 * 2 = 4 bytes a frame.
      m_blockAlign = std::max(1, channels * ((bits + 7) / 8));
      comm = true;
    } else if (std::memcmp(h + at, "SSND", 4) == 0 && at + 16 <= size) {
      // Without COMM seen earlier there is no frame-count field to patch.
      if (!comm) return false;
      m_kind = Kind::Aiff;
      m_dataSizeField = at + 4;
      m_dataStart = at + 16 + Be32(h + at + 8);  // after the offset and block-size words
      return true;
    }
    at += 8 + static_cast<int64_t>(length) + (length & 1);
  }
  return false;
}

void CqPcmSizeFields::Update(CqFFOutputIO& io, int64_t end) const {
  if (m_kind == Kind::None || end < m_dataStart) return;
  int64_t data = end - m_dataStart;
  // A trailing partial frame is not counted: with samples from 44, an end at 1047 and 4-byte
  // frames, 1003 becomes 1000.
  data -= data % m_blockAlign;
  uint8_t field[4];
  if (m_kind == Kind::Riff) {
    PutLe32(field, Clamp32(end - 8));
    io.Patch(4, field, 4);
    PutLe32(field, Clamp32(data));
    io.Patch(m_dataSizeField, field, 4);
  } else {
    PutBe32(field, Clamp32(end - 8));
    io.Patch(4, field, 4);
    PutBe32(field, Clamp32(data / m_blockAlign));
    io.Patch(m_framesField, field, 4);
    PutBe32(field, Clamp32(data + 8));
    io.Patch(m_dataSizeField, field, 4);
  }
}
