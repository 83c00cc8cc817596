#pragma once
// UTF-16LE exists only inside files (INI files, line logs); in memory text is
// std::wstring (UTF-32). These two functions are the file boundary.
#include <string>
#include <string_view>

// The byte-order mark that starts every UTF-16LE file the program writes.
inline constexpr std::string_view kUtf16LeBom{"\xFF\xFE", 2};

// Wide text to UTF-16LE bytes (no mark). Characters above U+FFFF become
// surrogate pairs; values that are not characters become U+FFFD.
std::string EncodeUtf16Le(std::wstring_view text);

// UTF-16LE bytes (no mark) to wide text. An unpaired surrogate becomes U+FFFD;
// a trailing odd byte is ignored.
std::wstring DecodeUtf16Le(std::string_view bytes);
