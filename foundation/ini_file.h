#pragma once
// Base of the program's settings files: typed reads and text writes of keys
// in one section of a UTF-16LE INI file. Every call reads the file afresh,
// unless a ReadScope holds one reading for a whole load; a write rewrites it
// atomically (temporary file in the same folder, flushed, then renamed), so
// a crash or a power cut never leaves half a settings file behind. A settings
// class stores all its keys with one such rewrite (StoreValues). Writes from
// several threads of the process are serialised.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class CIniDocument;

// CFileIni::IsIniText of bytes that come piece by piece (a file read in
// blocks): Feed answers false as soon as they cannot be text; End tells
// whether what came is whole text.
class CIniTextCheck {
 public:
  bool Feed(std::string_view bytes);
  bool End() const;

 private:
  static bool IsControl(unsigned c);
  unsigned m_markByte[2] = {0, 0};
  int m_seen = 0;
  bool m_utf16 = false;
  bool m_half = false;  // the low byte of a UTF-16 unit came
  unsigned m_low = 0;
  bool m_highPending = false;
};

class CFileIni {
 public:
  CFileIni() = default;
  virtual ~CFileIni() = default;

  // Remembers the path; a missing file is created holding only the UTF-16LE
  // mark FF FE, so that every key written later is stored as UTF-16. An
  // existing file is left as it is. Nothing is reported.
  void Open(const std::wstring& path);
  // Open for a settings file of the program: a file that is no INI text (see
  // IsIniText) is first renamed aside with ".damaged-<time>", byte for byte,
  // and a new one started, so nothing writes keys into the damaged bytes.
  // KeptAsidePath() then says where it went.
  void OpenSettingsFile(const std::wstring& path);
  const std::wstring& KeptAsidePath() const { return m_keptAside; }
  // Whether the bytes are the text of an INI file: a UTF-16LE file with its
  // mark whose text holds whole characters only (no odd byte, no unpaired
  // surrogate) and no control characters but tab and line breaks; or, as
  // the profile functions read "ANSI" files, UTF-8 or 8-bit text without the
  // mark and without control characters. No bytes at all is a new file.
  static bool IsIniText(std::string_view bytes);
  void SetSection(const std::wstring& name) { m_section = name; }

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

  const std::wstring& GetPath() const { return m_path; }
  const std::wstring& GetSection() const { return m_section; }

  // While one lives, every read of this object uses a single reading of the
  // file, taken when the first scope began: loading all keys of a file reads
  // and parses it once. Scopes nest.
  class ReadScope {
   public:
    explicit ReadScope(const CFileIni& ini);
    ~ReadScope();
    ReadScope(const ReadScope&) = delete;
    ReadScope& operator=(const ReadScope&) = delete;

   private:
    const CFileIni& m_ini;
  };

 protected:
  // Runs `writes`, which calls the Write functions, and stores every value
  // they gave with one atomic rewrite of the file (a file whose bytes would
  // not change is not rewritten). With `onlyIfChanged`, nothing is written
  // when the values are those this object stored last. Nested calls store
  // with the outermost one. False when the file could not be written.
  bool StoreValues(const std::function<void()>& writes, bool onlyIfChanged = false);
  // Whether the last StoreValues got its values onto disk.
  bool LastStoreOk() const { return m_lastStoreOk; }

  std::wstring m_path;
  std::wstring m_section;

 private:
  struct Value {
    std::wstring section, key, text;  // text: a short one whole
    size_t size = 0;
    size_t hash = 0;  // of a long text
    bool operator==(const Value&) const = default;
  };
  std::shared_ptr<const CIniDocument> Document() const;

  mutable int m_readDepth = 0;
  mutable std::shared_ptr<const CIniDocument> m_reading;
  int m_storeDepth = 0;
  mutable std::vector<Value> m_pending;  // collected by the Write functions inside StoreValues
  mutable CIniDocument* m_applying = nullptr;  // StoreValues' second run: writes go here
  std::vector<Value> m_stored;
  bool m_storedOnce = false;
  bool m_lastStoreOk = true;
  std::wstring m_keptAside;
};
