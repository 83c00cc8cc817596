#pragma once
// Options written as /key=value on a command line: parsed into a map and
// built back into one.
#include <map>
#include <string>
#include <vector>

#include "foundation/reg_ex.h"
#include "foundation/unite_base.h"

class CCmdLineParse : public CUniteBase {
 public:
  using OptionMap = std::map<std::wstring, std::wstring>;

  // Replaces the options with those of the line. Keys keep their slash and
  // are lower-cased (A-Z only); a value is kept as written, a quoted value
  // with its quotes and escapes; a later key replaces an earlier one. False
  // with the error text "Err:无法解析命令行参数\r\n<line>" when the line holds
  // no option.
  bool Parse(const std::wstring& commandLine);
  // Stores the key as given (not lower-cased).
  void SetValue(const std::wstring& key, const std::wstring& value) { m_options[key] = value; }
  // The value of a lower-cased key as Parse stored it; "" when missing.
  std::wstring GetValue(const std::wstring& key) const;
  const OptionMap& GetOptions() const { return m_options; }

  // key="value" for each option in key order, joined by single blanks. Every
  // leading and trailing quote of a value is dropped first; inner quotes and
  // the backslashes before them are escaped as a Windows-style argument
  // parser expects, so any value survives.
  void BuildCommandLine(std::wstring& out) const;
  // The same options as an argument list for a program started without a
  // shell: one "key=value" element each, nothing quoted.
  void BuildArgumentList(std::vector<std::wstring>& out) const;

  // A value as written on the command line back to its text: the enclosing
  // quotes removed and the escapes undone; an unquoted value is returned as is.
  static std::wstring UnquoteValue(const std::wstring& value);

 private:
  CRegEx<> m_regex;
  OptionMap m_options;
};
