/*
 * Converts between bytes and wide text through one decoder and one encoder, which the public
 * functions wrap. Both answer an empty optional on failure: Assign turns that into false with the
 * output untouched, the Str forms into "". A caller of a Str form can therefore tell failure from
 * empty input only by looking at the input.
 */
#include "foundation/text_codec.h"

#include <optional>

#include "platform/os/utf8_text.h"

namespace {

// Returns a view into the caller's text, so nothing is copied.
template <typename View>
View UpToZero(View text) {
  auto zero = text.find(typename View::value_type{0});
  return zero == View::npos ? text : text.substr(0, zero);
}

// Windows-1252 for the bytes 0x80-0x9F; its five holes keep their code.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Outside 0x80-0x9F the byte is its own code point: 0xE9 gives U+00E9, while 0x80 gives U+20AC.
wchar_t Cp1252ToUnicode(unsigned char b) {
  return (b >= 0x80 && b < 0xA0) ? static_cast<wchar_t>(kCp1252High[b - 0x80]) : static_cast<wchar_t>(b);
}

// Decodes one UTF-8 sequence at text[i]; answers its length (0 when invalid).
size_t DecodeOne(std::string_view text, size_t i, char32_t& code) {
  const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
  unsigned char lead = byte(i);
  if (lead < 0x80) {
    code = lead;
    return 1;
  }
  size_t len;
  char32_t min;
  // The lead's low bits start the code and each continuation byte adds six: E2 82 AC goes 0x02,
  // 0x82, 0x20AC. C0 and C1 could only begin overlong forms, and leads above F4 pass U+10FFFF.
  if (lead >= 0xC2 && lead <= 0xDF) { len = 2; min = 0x80; code = lead & 0x1F; }
  else if (lead >= 0xE0 && lead <= 0xEF) { len = 3; min = 0x800; code = lead & 0x0F; }
  else if (lead >= 0xF0 && lead <= 0xF4) { len = 4; min = 0x10000; code = lead & 0x07; }
  else return 0;
  // Must precede the loop, which would otherwise read past the end of a cut-off sequence.
  if (i + len > text.size()) return 0;
  for (size_t k = 1; k < len; ++k) {
    unsigned char c = byte(i + k);
    if ((c & 0xC0) != 0x80) return 0;
    code = (code << 6) | (c & 0x3F);
  }
  // Rejects what the lead byte alone cannot: E0 80 AF decodes to 0x2F, below the three-byte
  // minimum, and ED A0 80 to the surrogate 0xD800.
  if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
  return len;
}

std::optional<std::wstring> DecodeUtf8(std::string_view text, bool legacyFallback) {
  text = UpToZero(text);
  std::wstring out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    char32_t code;
    size_t len = DecodeOne(text, i, code);
    if (len == 0) {
      if (!legacyFallback) return std::nullopt;
      // Only one byte is consumed, so decoding resumes right behind it: E9 41 gives U+00E9, then
      // "A".
      out += Cp1252ToUnicode(static_cast<unsigned char>(text[i]));
      ++i;
      continue;
    }
    out += static_cast<wchar_t>(code);
    i += len;
  }
  return out;
}

std::optional<std::string> EncodeUtf8(std::wstring_view text) {
  text = UpToZero(text);
  for (wchar_t w : text) {
    // A negative wchar_t becomes a huge unsigned value here and is refused by the range check.
    const char32_t c = static_cast<char32_t>(w);
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return std::nullopt;
  }
  // Valid throughout, so the lenient encoder replaces nothing.
  return WideToUtf8Lenient(text);
}

template <typename T>
bool Assign(std::optional<T>&& result, T& out) {
  if (!result) return false;
  out = std::move(*result);
  return true;
}

}  // namespace

bool Utf8ToUnicode(std::string_view utf8, std::wstring& out) { return Assign(DecodeUtf8(utf8, false), out); }
std::wstring Utf8ToUnicodeStr(std::string_view utf8) { return DecodeUtf8(utf8, false).value_or(L""); }
std::wstring Utf8BytesToUnicodeStr(const std::string& bytes) { return Utf8ToUnicodeStr(bytes); }

bool AnsiToUnicode(std::string_view ansi, std::wstring& out) { return Assign(DecodeUtf8(ansi, true), out); }
std::wstring AnsiToUnicodeStr(std::string_view ansi) { return DecodeUtf8(ansi, true).value_or(L""); }

bool UnicodeToUtf8(std::wstring_view text, std::string& out) { return Assign(EncodeUtf8(text), out); }
std::string UnicodeToUtf8Str(std::wstring_view text) { return EncodeUtf8(text).value_or(""); }

bool UnicodeToOem(std::wstring_view text, std::string& out) { return UnicodeToUtf8(text, out); }
std::string UnicodeToOemStr(std::wstring_view text) { return UnicodeToUtf8Str(text); }

// Valid UTF-8 comes out unchanged up to the first zero; a lone E9 becomes C3 A9.
std::string AnsiToUtf8(std::string_view ansi) {
  auto wide = DecodeUtf8(ansi, true);
  return wide ? EncodeUtf8(*wide).value_or("") : std::string();
}

std::wstring ExceptionTextW(const std::exception& e) { return AnsiToUnicodeStr(e.what()); }
