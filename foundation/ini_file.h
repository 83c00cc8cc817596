#pragma once
// Base of the program's settings files: typed reads and text writes of keys
// in one section of a UTF-16LE INI file. Every call reads the file afresh;
// a write rewrites it atomically (temporary file in the same folder, then
// rename), so a crash never leaves half a settings file behind. Writes from
// several threads of the process are serialised.
#include <cstdint>
#include <string>

class CFileIni {
 public:
  CFileIni() = default;
  virtual ~CFileIni() = default;

  // Remembers the path; a missing file is created holding only the UTF-16LE
  // mark FF FE, so that every key written later is stored as UTF-16. An
  // existing file is left as it is. Nothing is reported.
  void Open(const std::wstring& path);
  void SetSection(const std::wstring& name) { section_ = name; }

  // The key's text in the current section; the default when the key is
  // missing or empty, or the file cannot be read. Values of any length.
  std::wstring ReadString(const std::wstring& key, const std::wstring& def) const;
  // Numbers follow the rules of the C library's _wtoi/_wtof in the C locale:
  // leading blanks are skipped, reading stops at the first character that
  // does not fit, text that is no number gives 0. Empty or missing -> default.
  int ReadInt(const std::wstring& key, int def) const;
  // True exactly when the value read as an int is greater than 0.
  bool ReadBool(const std::wstring& key, bool def) const;
  double ReadDouble(const std::wstring& key, double def) const;
  float ReadFloat(const std::wstring& key, float def) const;

  // Stores the text under the key in the current section; other sections,
  // keys and comments stay. False when the file could not be written.
  bool WriteString(const std::wstring& key, const std::wstring& text) const;
  // The settings files' number formats, always in the C locale: "%d" for
  // int and bool (0 or 1), "%lld" for 64-bit, "%f" for double (1.000000).
  bool WriteInt(const std::wstring& key, int value) const;
  bool WriteInt64(const std::wstring& key, std::int64_t value) const;
  bool WriteBool(const std::wstring& key, bool value) const;
  bool WriteDouble(const std::wstring& key, double value) const;

  const std::wstring& GetPath() const { return path_; }
  const std::wstring& GetSection() const { return section_; }

 protected:
  std::wstring path_;
  std::wstring section_;
};
