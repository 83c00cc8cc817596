#include "foundation/cmd_line_parse.h"

namespace {

// A key is a slash and a run without blanks or '=' (so a value may hold '=');
// a value is a quoted run in which a backslash escapes the next character, or
// a run of non-blanks, possibly empty.
const wchar_t kOptionPattern[] = LR"((/[^\s=]+)\s*=("(?:[^"\\]|\\.)*"|\S*))";

std::wstring LowerAsciiLetters(std::wstring text) {
  for (auto& c : text) {
    if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
  }
  return text;
}

std::wstring StripQuotes(const std::wstring& value) {
  const auto first = value.find_first_not_of(L'"');
  if (first == std::wstring::npos) return {};
  return value.substr(first, value.find_last_not_of(L'"') - first + 1);
}

// Quotes a value so that a Windows-style argument parser reads it back:
// backslashes are doubled where a quote follows them (also the closing one).
std::wstring QuoteValue(const std::wstring& value) {
  std::wstring out = L"\"";
  std::size_t backslashes = 0;
  for (wchar_t c : value) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    if (c == L'"') {
      out.append(backslashes * 2 + 1, L'\\');
    } else {
      out.append(backslashes, L'\\');
    }
    backslashes = 0;
    out += c;
  }
  out.append(backslashes * 2, L'\\');
  out += L'"';
  return out;
}

}  // namespace

bool CCmdLineParse::Parse(const std::wstring& commandLine) {
  m_options.clear();
  CRegEx<>::MatchList matches;
  if (!m_regex.fetchAll(matches, kOptionPattern, commandLine)) {
    SetTextF(m_error, L"Err:无法解析命令行参数\r\n%ls", commandLine.c_str());
    return false;
  }
  for (const auto& match : matches) {
    if (match.size() != 3) {
      SetTextF(m_error, L"Err:参数有异常\r\n%ls", match.empty() ? L"" : match[0].c_str());
      return false;
    }
    m_options[LowerAsciiLetters(match[1])] = match[2];
  }
  return true;
}

std::wstring CCmdLineParse::GetValue(const std::wstring& key) const {
  const auto it = m_options.find(LowerAsciiLetters(key));
  return it == m_options.end() ? std::wstring() : it->second;
}

void CCmdLineParse::BuildCommandLine(std::wstring& out) const {
  out.clear();
  for (const auto& [key, value] : m_options) {
    if (!out.empty()) out += L' ';
    out += key + L"=" + QuoteValue(StripQuotes(value));
  }
}

void CCmdLineParse::BuildArgumentList(std::vector<std::wstring>& out) const {
  out.clear();
  for (const auto& [key, value] : m_options) out.push_back(key + L"=" + StripQuotes(value));
}

std::wstring CCmdLineParse::UnquoteValue(const std::wstring& value) {
  if (value.size() < 2 || value.front() != L'"' || value.back() != L'"') return value;
  std::wstring out;
  std::size_t backslashes = 0;
  for (std::size_t i = 1; i + 1 < value.size(); ++i) {
    const wchar_t c = value[i];
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    if (c == L'"') {
      out.append(backslashes / 2, L'\\');  // the odd one escaped the quote
    } else {
      out.append(backslashes, L'\\');
    }
    backslashes = 0;
    out += c;
  }
  // Backslashes before the closing quote were doubled.
  out.append(backslashes / 2, L'\\');
  return out;
}
