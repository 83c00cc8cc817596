#pragma once
// UTF-8 to and from wide strings for the platform layers (PulseAudio names,
// debug output, kit strings), where a bad byte must never lose the rest of
// the text: invalid input becomes U+FFFD. The program's strict conversions
// are in foundation/text_codec.h.
#include <string>
#include <string_view>

std::wstring Utf8ToWideLenient(std::string_view utf8);
std::string WideToUtf8Lenient(std::wstring_view text);
