/*
 * Converts URL text byte by byte between plain and percent-encoded form. NormalizeUrl chains the
 * helpers: UrlDecode opens escapes, IsUtf8Text decides whether AnsiToUtf8 has to run, and
 * UrlEncode in mode 1 writes the result. Both directions recognise an escape through EscapeAt, so
 * they agree on what counts as one.
 */
#include "foundation/url_util.h"

#include <cstring>

#include "foundation/text_codec.h"

namespace {

constexpr char kHex[] = "0123456789ABCDEF";

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

bool IsAlnum(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

// An escape "%XX" starts at text[i].
bool EscapeAt(std::string_view text, size_t i) {
  // The length test stands before the digit reads, so a "%" or "%4" at the end of the text is no
  // escape and nothing past the end is read.
  return text[i] == '%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 && HexValue(text[i + 2]) >= 0;
}

}  // namespace

bool IsUtf8Text(std::string_view text) {
  if (text.empty()) return false;
  // Counts the continuation bytes still due: E4 BD A0 takes it to 2, 1 and 0. A text cut off
  // inside a sequence ends with it above 0 and fails.
  int pending = 0;
  bool high = false;
  for (unsigned char c : text) {
    if (c >= 0x80) high = true;
    if (pending > 0) {
      if (c < 0x80 || c > 0xBF) return false;
      --pending;
    } else if (c >= 0x80) {
      if (c <= 0xBF) return false;
      if (c <= 0xDF) pending = 1;
      else if (c <= 0xEF) pending = 2;
      else if (c <= 0xF7) pending = 3;
      else if (c == 0xFC || c == 0xFD) pending = 5;
      else pending = 4;
    }
  }
  return pending == 0 && high;
}

std::string UrlEncode(std::string_view text, int mode) {
  std::string out;
  out.reserve(text.size() * 3);
  for (size_t i = 0; i < text.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == ' ') {
      out += "%20";
    } else if (c == '+') {
      out += "%2B";
    } else if (mode == 1 && EscapeAt(text, i)) {
      out.append(text.substr(i, 3));
      i += 2;
    } else if (IsAlnum(c) || std::strchr("*-._", c)) {
      out += static_cast<char>(c);
    } else if (mode == 1 && c != 0 && std::strchr("&/:=?", c)) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0x0F];
    }
  }
  return out;
}

std::string UrlDecode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '+') {
      out += ' ';
    } else if (EscapeAt(text, i)) {
      unsigned char value = static_cast<unsigned char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
      // "%2F" stays as three characters, while "%20" becomes a blank that UrlEncode later writes
      // as "%20" again.
      if (IsAlnum(value) || value == '+' || (value != 0 && std::strchr("!$&'()*,-./:;=?_@", value)))
        out.append(text.substr(i, 3));
      else
        out += static_cast<char>(value);
      i += 2;
    } else {
      out += c;
    }
  }
  return out;
}

std::string NormalizeUrl(std::string_view url) {
  std::string decoded = UrlDecode(url);
  // Pure ASCII takes the conversion too, because IsUtf8Text wants at least one high byte.
  if (!IsUtf8Text(decoded)) decoded = AnsiToUtf8(decoded);
  return UrlEncode(decoded, 1);
}

std::string JoinQueryString(const std::map<std::string, std::string>& fields) {
  std::string out;
  for (const auto& [key, value] : fields) {
    // Every entry adds at least "=", so an empty out marks the first entry even when its key is
    // empty.
    if (!out.empty()) out += '&';
    out += key;
    out += '=';
    out += value;
  }
  return out;
}
