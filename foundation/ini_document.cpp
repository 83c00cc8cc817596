#include "foundation/ini_document.h"

#include <cwctype>

#include "foundation/text_codec.h"
#include "foundation/utf16le.h"

namespace {

constexpr std::string_view kUtf8Bom{"\xEF\xBB\xBF", 3};
constexpr std::wstring_view kBlanks = L" \t\r\n\f\v";

std::wstring_view Trim(std::wstring_view s) {
  const size_t first = s.find_first_not_of(kBlanks);
  if (first == std::wstring_view::npos) return {};
  const size_t last = s.find_last_not_of(kBlanks);
  return s.substr(first, last - first + 1);
}

bool EqualsNoCase(std::wstring_view a, std::wstring_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::towlower(static_cast<wint_t>(a[i])) != std::towlower(static_cast<wint_t>(b[i]))) return false;
  }
  return true;
}

std::wstring_view StripQuotes(std::wstring_view v) {
  if (v.size() >= 2 && (v.front() == L'"' || v.front() == L'\'') && v.back() == v.front()) {
    return v.substr(1, v.size() - 2);
  }
  return v;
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

// The line break a decoded line ends with.
std::wstring_view BreakOf(std::wstring_view decoded) {
  if (decoded.ends_with(L"\r\n")) return L"\r\n";
  if (decoded.ends_with(L"\n")) return L"\n";
  return L"";
}

}  // namespace

CIniDocument::CIniDocument() = default;

CIniDocument CIniDocument::Parse(std::string_view bytes) {
  CIniDocument doc;
  if (bytes.starts_with(kUtf16LeBom)) {
    doc.encoding_ = Encoding::Utf16Le;
    bytes.remove_prefix(kUtf16LeBom.size());
  } else if (bytes.starts_with(kUtf8Bom)) {
    doc.encoding_ = Encoding::Utf8WithBom;
    bytes.remove_prefix(kUtf8Bom.size());
  } else if (!bytes.empty()) {
    doc.encoding_ = Encoding::Ansi;
  }  // else no text at all: a new file, UTF-16LE like every other

  size_t start = 0;
  auto take = [&](size_t end) {
    Line line;
    line.raw.assign(bytes.substr(start, end - start));
    std::wstring text = doc.Decode(line.raw);
    text.resize(text.size() - BreakOf(text).size());
    line.text = std::move(text);
    doc.lines_.push_back(std::move(line));
    start = end;
  };
  if (doc.encoding_ == Encoding::Utf16Le) {
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
      if (bytes[i] == '\n' && bytes[i + 1] == '\0') take(i + 2);
    }
  } else {
    for (size_t i = 0; i < bytes.size(); ++i) {
      if (bytes[i] == '\n') take(i + 1);
    }
  }
  if (start < bytes.size()) take(bytes.size());
  return doc;
}

std::string CIniDocument::Encode(std::wstring_view text) const {
  if (encoding_ == Encoding::Utf16Le) return EncodeUtf16Le(text);
  return UnicodeToUtf8Str(text);
}

std::wstring CIniDocument::Decode(std::string_view raw) const {
  if (encoding_ == Encoding::Utf16Le) return DecodeUtf16Le(raw);
  return AnsiToUnicodeStr(raw);
}

std::wstring_view CIniDocument::RawBreak(std::string_view raw) const {
  if (encoding_ == Encoding::Utf16Le) {
    if (raw.size() % 2 != 0) return L"";
    if (raw.ends_with(std::string_view("\r\0\n\0", 4))) return L"\r\n";
    return raw.ends_with(std::string_view("\n\0", 2)) ? L"\n" : L"";
  }
  if (raw.ends_with("\r\n")) return L"\r\n";
  return raw.ends_with('\n') ? L"\n" : L"";
}

CIniDocument::Line CIniDocument::MakeLine(std::wstring text, std::wstring_view lineBreak) const {
  Line line;
  line.raw = Encode(text) + Encode(lineBreak);
  line.text = std::move(text);
  return line;
}

void CIniDocument::EnsureLineEnds(size_t index) {
  Line& line = lines_[index];
  if (!RawBreak(line.raw).empty()) return;
  // A stray odd byte at the end of a UTF-16 file is half a character: drop it
  // so that what follows stays aligned.
  if (encoding_ == Encoding::Utf16Le && line.raw.size() % 2 != 0) line.raw.pop_back();
  line.raw += Encode(L"\r\n");
}

CIniDocument::Parsed CIniDocument::ParseLine(std::wstring_view text) {
  Parsed p;
  const std::wstring_view t = Trim(text);
  if (t.empty() || t.front() == L';') return p;
  if (t.front() == L'[') {
    const size_t close = t.rfind(L']');
    if (close == std::wstring_view::npos) return p;
    p.kind = Kind::Section;
    p.name = Trim(t.substr(1, close - 1));
    return p;
  }
  const size_t eq = t.find(L'=');
  if (eq == std::wstring_view::npos) return p;
  p.name = Trim(t.substr(0, eq));
  if (p.name.empty()) return p;
  p.kind = Kind::Key;
  p.value = Trim(t.substr(eq + 1));
  return p;
}

size_t CIniDocument::FindSection(std::wstring_view section) const {
  section = Trim(section);
  for (size_t i = 0; i < lines_.size(); ++i) {
    const Parsed p = ParseLine(lines_[i].text);
    if (p.kind == Kind::Section && EqualsNoCase(p.name, section)) return i;
  }
  return std::wstring_view::npos;
}

std::optional<std::wstring> CIniDocument::Get(std::wstring_view section, std::wstring_view key) const {
  const size_t header = FindSection(section);
  if (header == std::wstring_view::npos) return std::nullopt;
  key = Trim(key);
  for (size_t i = header + 1; i < lines_.size(); ++i) {
    const Parsed p = ParseLine(lines_[i].text);
    if (p.kind == Kind::Section) break;
    if (p.kind == Kind::Key && EqualsNoCase(p.name, key)) return std::wstring(StripQuotes(p.value));
  }
  return std::nullopt;
}

void CIniDocument::Set(std::wstring_view section, std::wstring_view key, std::wstring_view value) {
  section = Trim(section);
  key = Trim(key);
  if (key.empty()) return;
  const std::wstring clean = SanitizeValue(value);

  const size_t header = FindSection(section);
  if (header == std::wstring_view::npos) {
    if (!lines_.empty()) EnsureLineEnds(lines_.size() - 1);
    lines_.push_back(MakeLine(L"[" + std::wstring(section) + L"]", L"\r\n"));
    lines_.push_back(MakeLine(std::wstring(key) + L"=" + clean, L"\r\n"));
    return;
  }

  size_t lastContent = header;
  for (size_t i = header + 1; i < lines_.size(); ++i) {
    const Parsed p = ParseLine(lines_[i].text);
    if (p.kind == Kind::Section) break;
    if (p.kind == Kind::Key && EqualsNoCase(p.name, key)) {
      // Keep the key as spelled in the file and the line's own line break.
      const std::wstring lineBreak(RawBreak(lines_[i].raw));
      lines_[i] = MakeLine(std::wstring(p.name) + L"=" + clean, lineBreak);
      return;
    }
    if (!Trim(lines_[i].text).empty()) lastContent = i;
  }
  EnsureLineEnds(lastContent);
  lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(lastContent + 1),
                MakeLine(std::wstring(key) + L"=" + clean, L"\r\n"));
}

std::string CIniDocument::Serialize() const {
  std::string out;
  if (encoding_ == Encoding::Utf16Le) out = kUtf16LeBom;
  else if (encoding_ == Encoding::Utf8WithBom) out = kUtf8Bom;
  for (const Line& line : lines_) out += line.raw;
  return out;
}
