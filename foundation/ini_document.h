#pragma once
// An INI file held as its lines and edited the way the Windows profile
// functions do: section and key names match case-insensitively, blanks around
// names and values are trimmed, a pair of enclosing quotes is stripped from a
// value read. A write replaces an existing key in place, appends a missing key
// at the end of its section and a missing section at the end of the file.
// Lines that are not touched keep their exact bytes, so comments, other keys
// and even damaged lines survive every write.
//
// Reading or writing a key costs the same in a file of any size: the file's
// bytes are kept as they were read, its sections and keys are indexed when it
// is parsed, and a value is decoded only when it is read. Parsing, reading all
// keys and writing the file back are linear in the file's size.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "foundation/bulk_allocator.h"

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
  // Reads and parses a file; none when it cannot be read (`missing` tells
  // whether it does not exist). A large file is read straight into memory
  // that costs few page faults.
  static std::optional<CIniDocument> ReadFile(const std::filesystem::path& path, bool* missing = nullptr);

  // The value of `key` in the first section called `section`; none when the
  // section or key is missing.
  std::optional<std::wstring> Get(std::wstring_view section, std::wstring_view key) const;
  // Sets `key` to `value`. Line breaks in the value become blanks, since a
  // line break would end the value and start new keys.
  void Set(std::wstring_view section, std::wstring_view key, std::wstring_view value);

  // The file's bytes: mark, then every line.
  std::string Serialize() const;
  // The same in memory that costs few page faults when it is large.
  std::vector<char, BulkAllocator<char>> SerializeBulk() const;
  // Whether a Set changed the bytes since the document was parsed.
  bool Changed() const { return m_changed; }
  Encoding encoding() const { return m_encoding; }

 private:
  // A line: its bytes as stored (with the line break), either a range of the
  // file's bytes or, once written, bytes of its own (m_owned[own]).
  struct Line {
    size_t begin = 0;
    size_t size = 0;
    int32_t own = -1;
  };
  // Where a line is: m_lines[line] itself, or the `inserted`-th of the lines
  // added after it.
  struct LineRef {
    size_t line = 0;
    size_t inserted = kNone;
  };
  // A key of the file as parsed: the hash of its folded name within its
  // section, its line and its section.
  struct KeyEntry {
    uint64_t hash = 0;
    uint32_t line = 0;
    uint32_t section = 0;
  };
  // What a line holds, found on its bytes: the byte ranges of its name and,
  // for a key, of what follows the "=".
  enum class Kind { Other, Blank, Section, Key };
  struct Shape {
    Kind kind = Kind::Other;
    size_t nameBegin = 0, nameEnd = 0;
    size_t valueBegin = 0;
  };
  static constexpr size_t kNone = static_cast<size_t>(-1);
  static constexpr uint32_t kNoSection = static_cast<uint32_t>(-1);

  std::string_view Raw(const Line& line) const;
  // The bytes of the line without its line break.
  std::string_view Content(const Line& line) const;
  Shape ShapeOf(std::string_view content) const;
  // The trimmed name of a line of that shape, decoded.
  std::wstring NameOf(std::string_view content, const Shape& shape) const;
  // The hash of a key's folded name in a section, from the name's bytes.
  uint64_t HashOfName(uint32_t section, std::string_view name) const;
  static uint64_t HashOfFolded(uint32_t section, std::wstring_view folded);
  // Lower-case name for the index; a section's key is its name, a key's the
  // section's name, a line break and the key's name.
  static std::wstring Fold(std::wstring_view section, std::wstring_view key = {}, bool isKey = false);
  std::string Encode(std::wstring_view text) const;
  std::wstring Decode(std::string_view raw) const;
  // The line break the stored bytes of a line end with ("" for none).
  std::string_view RawBreak(std::string_view raw) const;
  Line MakeLine(std::wstring_view text, std::string_view lineBreak);
  // Whether Encode of name, "=" and value gives exactly `raw`.
  bool Encodes(std::wstring_view name, std::wstring_view value, std::string_view raw) const;
  // Gives the line a line break when it has none (the file's last line).
  void EnsureLineEnds(Line& line);
  Line& At(const LineRef& ref);
  const Line& At(const LineRef& ref) const;
  // The key's line, if the file or a Set has it.
  std::optional<LineRef> Find(std::wstring_view section, std::wstring_view key) const;
  // Adds the line to the index when it is a header or a key of a first
  // section; `current` is the section the lines so far belong to (kNoSection
  // before any header, or in a repeated section).
  void IndexLine(size_t index, uint32_t& current);
  // Splits m_bytes into lines and indexes them.
  void Index();

  Encoding m_encoding = Encoding::Utf16Le;
  bool m_changed = false;
  template <class T>
  using Bulk = std::vector<T, BulkAllocator<T>>;
  Bulk<char> m_bytes;                // the file as read
  std::vector<std::string> m_owned;  // bytes of the lines written
  Bulk<Line> m_lines;
  std::unordered_map<size_t, std::vector<Line>> m_inserted;  // lines added after m_lines[i], in order
  // The first section of each folded name: its id, and the last line of it
  // that is not blank (new keys go after it), by id.
  std::unordered_map<std::wstring, uint32_t> m_sectionIds;
  std::vector<size_t> m_lastContent;
  Bulk<KeyEntry> m_keys;                              // sorted by hash, then line
  std::unordered_map<std::wstring, LineRef> m_added;  // keys a Set added, by folded section and name
};
