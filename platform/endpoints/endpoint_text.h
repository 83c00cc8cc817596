#pragma once
// UTF-8 (what PulseAudio speaks) to and from the program's wide strings.
#include <string>

std::wstring EndpointUtf8ToWide(const std::string& utf8);  // invalid bytes become U+FFFD
std::string EndpointWideToUtf8(const std::wstring& text);
