#pragma once
// URL text helpers: the UTF-8 test, percent encoding and decoding, the
// normalisation of request URLs and form bodies.
#include <map>
#include <string>
#include <string_view>

// True when the bytes form UTF-8 sequences and at least one byte is 0x80 or
// above: pure ASCII and an empty text are reported as not UTF-8. Lead bytes
// F8-FF are accepted as legacy 4- and 5-byte forms.
bool IsUtf8Text(std::string_view text);

// Percent-encodes byte by byte: a blank gives %20, a plus %2B; letters, digits
// and "*-._" stay. Mode 1 (a whole URL) also keeps "&/:=?" and existing %XX
// escapes. Everything else becomes %XX with upper-case digits.
std::string UrlEncode(std::string_view text, int mode);

// A plus becomes a blank. An escape %XX of a letter, a digit, one of
// "!$&'()*,-./:;=?_@" or of the plus sign itself (%2B) stays as written, so
// that re-encoding gives the same URL and a literal plus is not turned into a
// blank; any other %XX becomes its byte.
std::string UrlDecode(std::string_view text);

// Decodes, turns the text from ANSI into UTF-8 when it is not UTF-8 yet, and
// encodes again in mode 1.
std::string NormalizeUrl(std::string_view url);

// key=value for each entry in key order, joined by "&"; nothing is encoded.
std::string JoinQueryString(const std::map<std::string, std::string>& fields);
