/*
 * Keeps an INI file as its original bytes plus an index, so that lookups are quick and a change
 * rewrites only the lines it touches. Index splits m_bytes into lines, classifies each by ShapeOf
 * and sorts the keys by hash into m_keys. Set puts new text into m_owned; m_keys is not extended
 * after Index, so keys added later are found through m_added. Lines refer to their bytes by offset
 * or index, and SerializeBulk joins them again, each followed by what m_inserted holds for it.
 */
#include "foundation/ini_document.h"

#include <algorithm>
#include <cwctype>
#include <optional>

#include "foundation/text_codec.h"
#include "foundation/utf16le.h"
#include "platform/os/descriptor_io.h"

namespace {

constexpr std::string_view kUtf8Bom{"\xEF\xBB\xBF", 3};
constexpr std::wstring_view kBlanks = L" \t\r\n\f\v";

// The result is a view into the argument, which Get relies on to work out offsets. Text of blanks
// alone gives a view that points nowhere.
std::wstring_view Trim(std::wstring_view s) {
  const size_t first = s.find_first_not_of(kBlanks);
  if (first == std::wstring_view::npos) return {};
  const size_t last = s.find_last_not_of(kBlanks);
  return s.substr(first, last - first + 1);
}

std::wstring_view StripQuotes(std::wstring_view v) {
  // Takes off one matching pair: "'a'" in double quotes becomes 'a' with its single quotes, and a
  // lone quote character stays.
  if (v.size() >= 2 && (v.front() == L'"' || v.front() == L'\'') && v.back() == v.front()) {
    return v.substr(1, v.size() - 2);
  }
  return v;
}

// A line break would split the line, a zero would end an "ANSI" line early in Content, and
// surrogates or values above 0x10FFFF have no valid UTF-8 or UTF-16 form.
bool IsUnsafeChar(wchar_t c) {
  const auto u = static_cast<char32_t>(c);
  return c == L'\r' || c == L'\n' || c == L'\0' || u > 0x10FFFF || (u >= 0xD800 && u <= 0xDFFF);
}

bool NeedsSanitizing(std::wstring_view value) {
  for (wchar_t c : value)
    if (IsUnsafeChar(c)) return true;
  return false;
}

// A value must stay on its line and be storable in every encoding.
std::wstring SanitizeValue(std::wstring_view value) {
  std::wstring out(value);
  for (wchar_t& c : out) {
    const auto u = static_cast<char32_t>(c);
    if (c == L'\r' || c == L'\n' || c == L'\0') c = L' ';
    else if (u > 0x10FFFF || (u >= 0xD800 && u <= 0xDFFF)) c = static_cast<wchar_t>(0xFFFD);
  }
  return out;
}

}  // namespace

CIniDocument::CIniDocument() = default;

namespace {

// The same six characters as kBlanks, tested on raw units. The two must agree, or the names
// ShapeOf cuts out would differ from the trimmed names Find looks for.
bool IsBlankChar(unsigned c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }

}  // namespace

// Builds the text under which names are compared without regard to case: "Main" and "Rate" with
// isKey give "main\nrate". Without isKey a single name is folded, be it a section's or a key's.
std::wstring CIniDocument::Fold(std::wstring_view section, std::wstring_view key, bool isKey) {
  std::wstring out;
  out.reserve(section.size() + (isKey ? key.size() + 1 : 0));
  for (wchar_t c : section) out.push_back(static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c))));
  if (isKey) {
    out.push_back(L'\n');  // no name holds a line break
    for (wchar_t c : key) out.push_back(static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c))));
  }
  return out;
}

CIniDocument CIniDocument::Parse(std::string_view bytes) {
  CIniDocument doc;
  doc.m_bytes.assign(bytes.begin(), bytes.end());
  doc.Index();
  return doc;
}

std::optional<CIniDocument> CIniDocument::ReadFile(const std::filesystem::path& path, bool* missing) {
  CIniDocument doc;
  if (!ReadWholeFileInto(path, doc.m_bytes, missing)) return std::nullopt;
  doc.Index();
  return doc;
}

// Runs once on a document that holds only its bytes. The lines store offsets into m_bytes, so
// those bytes must not change afterwards.
void CIniDocument::Index() {
  const std::string_view all(m_bytes.data(), m_bytes.size());
  size_t start = 0;
  if (all.starts_with(kUtf16LeBom)) {
    m_encoding = Encoding::Utf16Le;
    start = kUtf16LeBom.size();
  } else if (all.starts_with(kUtf8Bom)) {
    m_encoding = Encoding::Utf8WithBom;
    start = kUtf8Bom.size();
  } else if (!all.empty()) {
    m_encoding = Encoding::Ansi;
  }  // else no text at all: a new file, UTF-16LE like every other

  // Room for every line and key at once: a large file is not copied again
  // as they grow.
  const size_t breaks = static_cast<size_t>(std::count(all.begin(), all.end(), '\n')) + 1;
  m_lines.reserve(breaks);
  m_keys.reserve(breaks);
  // Keys before the first header belong to no section and are not indexed.
  uint32_t section = kNoSection;
  auto take = [&](size_t end) {
    // The size includes the line break, so the lines put end to end give the file back; -1 means
    // that the bytes lie in m_bytes.
    m_lines.push_back(Line{start, end - start, -1});
    IndexLine(m_lines.size() - 1, section);
    start = end;
  };
  if (m_encoding == Encoding::Utf16Le) {
    // Steps by whole units: U+0A00 followed by U+0100 is stored as 00 0A 00 01, where 0A 00 lies
    // across two characters and is no line break.
    for (size_t i = start; i + 1 < all.size(); i += 2) {
      if (all[i] == '\n' && all[i + 1] == '\0') take(i + 2);
    }
  } else {
    for (size_t i = all.find('\n', start); i != std::string_view::npos; i = all.find('\n', i + 1)) take(i + 1);
  }
  // The last line may lack a break.
  if (start < all.size()) take(all.size());
  // Ordered by hash for the binary search in Find, and by line among equal hashes so that the
  // first of several equal keys is met first.
  std::sort(m_keys.begin(), m_keys.end(), [](const KeyEntry& a, const KeyEntry& b) {
    return a.hash != b.hash ? a.hash < b.hash : a.line < b.line;
  });
}

// The view holds only while the bytes behind it stay as they are; copy what is needed before
// changing or adding a line.
std::string_view CIniDocument::Raw(const Line& line) const {
  return line.own >= 0 ? std::string_view(m_owned[static_cast<size_t>(line.own)])
                       : std::string_view(m_bytes.data() + line.begin, line.size);
}

std::string_view CIniDocument::Content(const Line& line) const {
  std::string_view raw = Raw(line);
  raw.remove_suffix(RawBreak(raw).size());
  // "ANSI" text ends at a zero character, as its conversion does.
  if (m_encoding != Encoding::Utf16Le) raw = raw.substr(0, raw.find('\0'));
  return raw;
}

// Classifies a line from its raw bytes without decoding it. The offsets in the result count bytes
// from the start of the content, not characters. Comments, headers without "]" and lines without
// "=" or a name come back with the Shape's initial kind and no ranges.
CIniDocument::Shape CIniDocument::ShapeOf(std::string_view c) const {
  const size_t w = m_encoding == Encoding::Utf16Le ? 2 : 1;
  const size_t units = c.size() / w;
  auto unit = [&](size_t i) {
    return w == 1 ? static_cast<unsigned char>(c[i])
                  : static_cast<unsigned>(static_cast<unsigned char>(c[2 * i]) |
                                          static_cast<unsigned char>(c[2 * i + 1]) << 8);
  };
  // The blank-trimmed range [from, to) of units.
  auto trim = [&](size_t& from, size_t& to) {
    while (from < to && IsBlankChar(unit(from))) ++from;
    while (to > from && IsBlankChar(unit(to - 1))) --to;
  };
  Shape shape;
  size_t first = 0, end = units;
  trim(first, end);
  if (first == end) {
    shape.kind = Kind::Blank;
    return shape;
  }
  if (unit(first) == ';') return shape;
  if (unit(first) == '[') {
    // Searches from the end, so the last "]" closes the name: "[a]b] x" names the section "a]b".
    size_t close = end;
    while (close > first + 1 && unit(close - 1) != ']') --close;
    if (close == first + 1) return shape;  // no "]"
    size_t from = first + 1, to = close - 1;
    trim(from, to);
    shape.kind = Kind::Section;
    shape.nameBegin = from * w;
    shape.nameEnd = to * w;
    return shape;
  }
  size_t eq = first;
  while (eq < end && unit(eq) != '=') ++eq;
  if (eq == end) return shape;
  size_t from = first, to = eq;
  trim(from, to);
  if (from == to) return shape;
  // In one-byte text "  rate = 5" gives the name range 2 to 6 and valueBegin 8; in UTF-16 these
  // are 4, 12 and 16. The blanks before the value are left for Get to trim.
  shape.kind = Kind::Key;
  shape.nameBegin = from * w;
  shape.nameEnd = to * w;
  shape.valueBegin = (eq + 1) * w;
  return shape;
}

std::wstring CIniDocument::NameOf(std::string_view content, const Shape& shape) const {
  return Decode(content.substr(shape.nameBegin, shape.nameEnd - shape.nameBegin));
}

namespace {

// FNV-1a over 32-bit values: a section's id, then the folded characters.
struct NameHash {
  uint64_t h = 14695981039346656037ull;
  void Mix(uint32_t v) {
    for (int i = 0; i < 4; ++i) {
      h ^= (v >> (8 * i)) & 0xFF;
      h *= 1099511628211ull;
    }
  }
};

}  // namespace

// The section's number goes in first, so "rate" in two sections normally gets two hashes. The
// result must equal that of HashOfName for the same name, or Find would miss keys that are there.
uint64_t CIniDocument::HashOfFolded(uint32_t section, std::wstring_view folded) {
  NameHash hash;
  hash.Mix(section);
  for (wchar_t c : folded) hash.Mix(static_cast<uint32_t>(c));
  return hash.h;
}

uint64_t CIniDocument::HashOfName(uint32_t section, std::string_view name) const {
  // Names of plain ASCII are folded straight from their bytes; any other is
  // decoded first, so both give what Fold of the decoded name gives.
  const bool utf16 = m_encoding == Encoding::Utf16Le;
  bool ascii = true;
  for (size_t i = 0; i < name.size() && ascii; ++i) {
    const auto b = static_cast<unsigned char>(name[i]);
    // In UTF-16LE every second byte is the high half and must be zero: "k" is 6B 00 and passes,
    // U+0100 is 00 01 and does not.
    ascii = utf16 && (i % 2 == 1) ? b == 0 : b < 0x80;
  }
  if (!ascii) return HashOfFolded(section, Fold(Decode(name)));
  NameHash hash;
  hash.Mix(section);
  for (size_t i = 0; i < name.size(); i += utf16 ? 2 : 1)
    hash.Mix(static_cast<uint32_t>(std::towlower(static_cast<wint_t>(static_cast<unsigned char>(name[i])))));
  return hash.h;
}

// Must be called in file order, since `current` carries the section from one line to the next. A
// section's id is its position in m_lastContent, which holds the section's last line that is not
// blank; Set adds new keys after that line.
void CIniDocument::IndexLine(size_t index, uint32_t& current) {
  const std::string_view content = Content(m_lines[index]);
  const Shape shape = ShapeOf(content);
  if (shape.kind == Kind::Section) {
    // Only the first section of a name counts, as in every lookup.
    const auto [it, fresh] =
        m_sectionIds.try_emplace(Fold(NameOf(content, shape)), static_cast<uint32_t>(m_lastContent.size()));
    // Under a repeated header nothing is indexed, and the first section's insertion point stays
    // where it was.
    current = fresh ? it->second : kNoSection;
    if (fresh) m_lastContent.push_back(index);
    return;
  }
  // Blank lines do not move the insertion point, so an added key lands before the gap that
  // separates two sections.
  if (current == kNoSection || shape.kind == Kind::Blank) return;
  m_lastContent[current] = index;
  if (shape.kind == Kind::Key) {
    const std::string_view name = content.substr(shape.nameBegin, shape.nameEnd - shape.nameBegin);
    m_keys.push_back(KeyEntry{HashOfName(current, name), static_cast<uint32_t>(index), current});
  }
}

// Searches the keys of the file first, then those added by Set. Names are trimmed and folded here,
// so callers may pass them in any case and with blanks around them.
std::optional<CIniDocument::LineRef> CIniDocument::Find(std::wstring_view section, std::wstring_view key) const {
  const std::wstring foldedSection = Fold(Trim(section));
  if (const auto id = m_sectionIds.find(foldedSection); id != m_sectionIds.end()) {
    const std::wstring foldedKey = Fold(Trim(key));
    const uint64_t hash = HashOfFolded(id->second, foldedKey);
    auto it = std::lower_bound(m_keys.begin(), m_keys.end(), hash,
                               [](const KeyEntry& e, uint64_t h) { return e.hash < h; });
    // The first line of that name in its section; the name is checked, since
    // two names may share a hash.
    for (; it != m_keys.end() && it->hash == hash; ++it) {
      // Equal hashes may come from different sections as well as from different names.
      if (it->section != id->second) continue;
      const std::string_view content = Content(m_lines[it->line]);
      if (Fold(NameOf(content, ShapeOf(content))) == foldedKey) return LineRef{it->line, kNone};
    }
  }
  const auto added = m_added.find(Fold(Trim(section), Trim(key), true));
  if (added != m_added.end()) return added->second;
  return std::nullopt;
}

std::string CIniDocument::Encode(std::wstring_view text) const {
  if (m_encoding == Encoding::Utf16Le) return EncodeUtf16Le(text);
  return UnicodeToUtf8Str(text);
}

std::wstring CIniDocument::Decode(std::string_view raw) const {
  if (m_encoding == Encoding::Utf16Le) return DecodeUtf16Le(raw);
  return AnsiToUnicodeStr(raw);
}

// Returns the break as it stands in the line, so that Set can keep it; a lone "\r" is not a break.
// An odd size in UTF-16 means that the last unit is incomplete, so the line cannot end in a whole
// break.
std::string_view CIniDocument::RawBreak(std::string_view raw) const {
  if (m_encoding == Encoding::Utf16Le) {
    if (raw.size() % 2 != 0) return {};
    if (raw.ends_with(std::string_view("\r\0\n\0", 4))) return raw.substr(raw.size() - 4);
    return raw.ends_with(std::string_view("\n\0", 2)) ? raw.substr(raw.size() - 2) : std::string_view();
  }
  if (raw.ends_with("\r\n")) return raw.substr(raw.size() - 2);
  return raw.ends_with('\n') ? raw.substr(raw.size() - 1) : std::string_view();
}

// The break must already be encoded. Begin and size stay 0 because Raw goes by `own` alone for
// such a line.
CIniDocument::Line CIniDocument::MakeLine(std::wstring_view text, std::string_view lineBreak) {
  std::string bytes = Encode(text);
  bytes += lineBreak;
  m_owned.push_back(std::move(bytes));
  return Line{0, 0, static_cast<int32_t>(m_owned.size() - 1)};
}

// Without a break the next line would run on: "a=1" and "b=2" would become "a=1b=2". A line still
// in m_bytes is copied to m_owned first, since the file's bytes are not altered.
void CIniDocument::EnsureLineEnds(Line& line) {
  if (!RawBreak(Raw(line)).empty()) return;
  if (line.own < 0) {
    m_owned.emplace_back(Raw(line));
    line.own = static_cast<int32_t>(m_owned.size() - 1);
  }
  std::string& bytes = m_owned[static_cast<size_t>(line.own)];
  // A stray odd byte at the end of a UTF-16 file is half a character: drop it
  // so that what follows stays aligned.
  if (m_encoding == Encoding::Utf16Le && bytes.size() % 2 != 0) bytes.pop_back();
  bytes += Encode(L"\r\n");
}

// With `inserted` at kNone the reference means an entry of m_lines, otherwise an entry in the list
// added after that line. m_lines and these lists grow only at their ends, so a stored reference
// keeps its meaning.
CIniDocument::Line& CIniDocument::At(const LineRef& ref) {
  return ref.inserted == kNone ? m_lines[ref.line] : m_inserted.at(ref.line)[ref.inserted];
}

const CIniDocument::Line& CIniDocument::At(const LineRef& ref) const {
  return ref.inserted == kNone ? m_lines[ref.line] : m_inserted.at(ref.line)[ref.inserted];
}

// std::nullopt means that the key is absent; a key with nothing after "=" gives an empty string.
std::optional<std::wstring> CIniDocument::Get(std::wstring_view section, std::wstring_view key) const {
  const std::optional<LineRef> ref = Find(section, key);
  if (!ref) return std::nullopt;
  const std::string_view content = Content(At(*ref));
  std::wstring value = Decode(content.substr(ShapeOf(content).valueBegin));
  // Trimmed and unquoted in place: a long value is not copied again.
  const std::wstring_view kept = StripQuotes(Trim(value));
  // An empty view may not point into `value`, so the subtraction below must not be reached with
  // one.
  if (kept.empty()) return std::wstring();
  const size_t from = static_cast<size_t>(kept.data() - value.data());
  // The tail goes first, while `from` still fits: in a value of blank, quote, a, blank, b, quote,
  // blank, `from` is 2 and the size 3, so it is cut at 5 and then loses its first 2.
  value.erase(from + kept.size());
  value.erase(0, from);
  return value;
}

// Lets Set see that a line already holds the value without building the new line. It has to follow
// Encode byte for byte; otherwise a needed change could be skipped or an equal line rewritten.
bool CIniDocument::Encodes(std::wstring_view name, std::wstring_view value, std::string_view raw) const {
  // What Encode(name + "=" + value) gives, compared as it is made.
  size_t at = 0;
  auto put = [&](unsigned byte) { return at < raw.size() && static_cast<unsigned char>(raw[at++]) == byte; };
  auto one = [&](wchar_t wc) {
    auto c = static_cast<char32_t>(wc);
    if (m_encoding == Encoding::Utf16Le) {
      if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
      if (c >= 0x10000) {
        c -= 0x10000;
        // U+1F600 less 0x10000 is 0xF600, which gives D83D and DE00, stored as 3D D8 00 DE.
        const unsigned high = 0xD800 + (c >> 10), low = 0xDC00 + (c & 0x3FF);
        return put(high & 0xFF) && put(high >> 8) && put(low & 0xFF) && put(low >> 8);
      }
      return put(c & 0xFF) && put(c >> 8);
    }
    if (c < 0x80) return put(c);
    if (c < 0x800) return put(0xC0 | c >> 6) && put(0x80 | (c & 0x3F));
    if (c < 0x10000) return put(0xE0 | c >> 12) && put(0x80 | (c >> 6 & 0x3F)) && put(0x80 | (c & 0x3F));
    return put(0xF0 | c >> 18) && put(0x80 | (c >> 12 & 0x3F)) && put(0x80 | (c >> 6 & 0x3F)) && put(0x80 | (c & 0x3F));
  };
  for (wchar_t c : name)
    if (!one(c)) return false;
  if (!one(L'=')) return false;
  for (wchar_t c : value)
    if (!one(c)) return false;
  // All of `raw` must be used up, or "a=1" would count as equal to "a=12".
  return at == raw.size();
}

// Replaces the line of an existing key, else adds the key to its section, else starts a new
// section at the end. An empty key is ignored, and m_changed is set only when a line is really
// rewritten or added.
void CIniDocument::Set(std::wstring_view section, std::wstring_view key, std::wstring_view value) {
  section = Trim(section);
  key = Trim(key);
  if (key.empty()) return;
  const std::wstring sanitized = NeedsSanitizing(value) ? SanitizeValue(value) : std::wstring();
  const std::wstring_view clean = NeedsSanitizing(value) ? std::wstring_view(sanitized) : value;
  const std::string lineBreak = Encode(L"\r\n");
  auto lineOf = [&](std::wstring_view name) {
    std::wstring line;
    line.reserve(name.size() + 1 + clean.size());
    line.append(name).append(L"=").append(clean);
    return line;
  };

  if (const std::optional<LineRef> ref = Find(section, key)) {
    // Keep the key as spelled in the file and the line's own line break.
    Line& stored = At(*ref);
    const std::string_view raw = Raw(stored);
    // Copied, because the view would point into the text that is replaced below.
    const std::string lineEnd(RawBreak(raw));
    const std::wstring name = NameOf(Content(stored), ShapeOf(Content(stored)));
    // The comparison covers the whole line, so "rate = 5" set to 5 is still rewritten, as
    // "rate=5".
    if (Encodes(name, clean, raw.substr(0, raw.size() - lineEnd.size()))) return;  // already so
    // A line already in m_owned reuses its entry, so setting one key again and again does not make
    // m_owned grow.
    if (stored.own >= 0) {
      m_owned[static_cast<size_t>(stored.own)] = Encode(lineOf(name)) + lineEnd;
    } else {
      stored = MakeLine(lineOf(name), lineEnd);
    }
    m_changed = true;
    return;
  }

  const std::wstring line = lineOf(key);
  m_changed = true;
  if (const auto id = m_sectionIds.find(Fold(section)); id != m_sectionIds.end()) {
    const size_t after = m_lastContent[id->second];
    std::vector<Line>& added = m_inserted[after];
    // Only the first addition needs this check: the lines added here all end with a break.
    if (added.empty()) EnsureLineEnds(m_lines[after]);
    added.push_back(MakeLine(line, lineBreak));
    m_added.emplace(Fold(section, key, true), LineRef{after, added.size() - 1});
    return;
  }

  // A new section at the end of the file; the lines added after the last one
  // always end with a line break.
  if (!m_lines.empty()) {
    // When lines were already added after the last one, that line has its break and the text ends
    // with an added line.
    const auto added = m_inserted.find(m_lines.size() - 1);
    if (added == m_inserted.end() || added->second.empty()) EnsureLineEnds(m_lines.back());
  }
  const size_t header = m_lines.size();
  m_lines.push_back(MakeLine(L"[" + std::wstring(section) + L"]", lineBreak));
  m_lines.push_back(MakeLine(line, lineBreak));
  // The id is the size before the push below, so these two steps must keep their order.
  m_sectionIds.emplace(Fold(section), static_cast<uint32_t>(m_lastContent.size()));
  // The key's line, not the header, is the insertion point, so the next new key follows this one.
  m_lastContent.push_back(header + 1);
  m_added.emplace(Fold(section, key, true), LineRef{header + 1, kNone});
}

std::vector<char, BulkAllocator<char>> CIniDocument::SerializeBulk() const {
  std::string_view mark;
  if (m_encoding == Encoding::Utf16Le) mark = kUtf16LeBom;
  else if (m_encoding == Encoding::Utf8WithBom) mark = kUtf8Bom;
  // Adds up the sizes first, so that the output is allocated once and does not move as it grows.
  size_t size = mark.size();
  for (const Line& line : m_lines) size += Raw(line).size();
  for (const auto& [at, added] : m_inserted)
    for (const Line& line : added) size += Raw(line).size();
  std::vector<char, BulkAllocator<char>> out;
  out.reserve(size);
  auto put = [&out](std::string_view bytes) { out.insert(out.end(), bytes.begin(), bytes.end()); };
  put(mark);
  // Added lines follow their anchor in the order in which Set made them. A document read from
  // bytes that were not empty and left unchanged comes out byte for byte as it was.
  for (size_t i = 0; i < m_lines.size(); ++i) {
    put(Raw(m_lines[i]));
    if (const auto added = m_inserted.find(i); added != m_inserted.end())
      for (const Line& line : added->second) put(Raw(line));
  }
  return out;
}

std::string CIniDocument::Serialize() const {
  // Copies the whole result once more; for a large document SerializeBulk avoids holding it twice.
  const auto bytes = SerializeBulk();
  return std::string(bytes.begin(), bytes.end());
}
