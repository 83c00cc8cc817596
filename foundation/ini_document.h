#pragma once
// An INI file held as its lines and edited the way the Windows profile
// functions do: section and key names match case-insensitively, blanks around
// names and values are trimmed, a pair of enclosing quotes is stripped from a
// value read. A write replaces an existing key in place, appends a missing key
// at the end of its section and a missing section at the end of the file.
// Lines that are not touched keep their exact bytes, so comments, other keys
// and even damaged lines survive every write.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class CIniDocument {
 public:
  // How the file's text is stored: FF FE starts a UTF-16LE file; a file
  // without a mark is in the "ANSI" code page, which is UTF-8 here; a file
  // with no bytes at all is a new one, UTF-16LE.
  enum class Encoding { Utf16Le, Utf8WithBom, Ansi };

  // A new, empty UTF-16LE document.
  CIniDocument();
  // Splits the bytes of a file into lines. Never fails: damaged input (a
  // broken mark, an odd byte count, invalid characters) is read as far as it
  // makes sense and kept as it is.
  static CIniDocument Parse(std::string_view bytes);

  // The value of `key` in the first section called `section`; none when the
  // section or key is missing.
  std::optional<std::wstring> Get(std::wstring_view section, std::wstring_view key) const;
  // Sets `key` to `value`. Line breaks in the value become blanks, since a
  // line break would end the value and start new keys.
  void Set(std::wstring_view section, std::wstring_view key, std::wstring_view value);

  // The file's bytes: mark, then every line.
  std::string Serialize() const;
  Encoding encoding() const { return encoding_; }

 private:
  struct Line {
    std::string raw;    // the bytes of the line as stored, with its line break
    std::wstring text;  // decoded, without the line break
  };
  enum class Kind { Other, Section, Key };
  struct Parsed {
    Kind kind = Kind::Other;
    std::wstring_view name;   // section name or key, trimmed
    std::wstring_view value;  // value of a key, trimmed
  };

  static Parsed ParseLine(std::wstring_view text);
  std::string Encode(std::wstring_view text) const;
  std::wstring Decode(std::string_view raw) const;
  // The line break the stored bytes of a line end with ("" for none).
  std::wstring_view RawBreak(std::string_view raw) const;
  Line MakeLine(std::wstring text, std::wstring_view lineBreak) const;
  // Gives line `index` a line break when it has none (the file's last line).
  void EnsureLineEnds(size_t index);
  // Index of the header line of the first section called `section`, or npos.
  size_t FindSection(std::wstring_view section) const;

  Encoding encoding_ = Encoding::Utf16Le;
  std::vector<Line> lines_;
};
