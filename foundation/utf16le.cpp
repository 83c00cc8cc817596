/*
 * Translates between wchar_t code points and little-endian 16-bit units, one direction per
 * function and with no state. Both directions put U+FFFD in place of a lone surrogate, so bad
 * input alters the text but does not stop the conversion.
 */
#include "foundation/utf16le.h"

namespace {

constexpr char32_t kReplacement = 0xFFFD;

void PutUnit(std::string& out, unsigned unit) {
  out.push_back(static_cast<char>(unit & 0xFF));
  out.push_back(static_cast<char>((unit >> 8) & 0xFF));
}

}  // namespace

std::string EncodeUtf16Le(std::wstring_view text) {
  std::string out;
  out.reserve(text.size() * 2);
  for (wchar_t wc : text) {
    auto c = static_cast<char32_t>(wc);
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = kReplacement;
    if (c >= 0x10000) {
      // U+1F600 leaves 0xF600 here: its upper ten bits give 0xD83D, its lower ten 0xDE00.
      c -= 0x10000;
      PutUnit(out, 0xD800 + (c >> 10));
      PutUnit(out, 0xDC00 + (c & 0x3FF));
    } else {
      PutUnit(out, c);
    }
  }
  return out;
}

std::wstring DecodeUtf16Le(std::string_view bytes) {
  std::wstring out;
  const size_t units = bytes.size() / 2;
  out.reserve(units);
  auto unitAt = [&](size_t i) {
    // The step through unsigned char keeps bytes of 0x80 and above from being sign-extended into
    // the upper bits.
    return static_cast<unsigned>(static_cast<unsigned char>(bytes[2 * i])) |
           (static_cast<unsigned>(static_cast<unsigned char>(bytes[2 * i + 1])) << 8);
  };
  for (size_t i = 0; i < units; ++i) {
    unsigned u = unitAt(i);
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units) {
      unsigned low = unitAt(i + 1);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        out.push_back(static_cast<wchar_t>(0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00)));
        ++i;
        continue;
      }
    }
    // A high surrogate without its low half ends up here; the unit after it is not skipped but
    // decoded in its own right.
    if (u >= 0xD800 && u <= 0xDFFF) u = kReplacement;
    out.push_back(static_cast<wchar_t>(u));
  }
  return out;
}
