#pragma once
// The tag record shared by the probe, the conversion job and the tag dialog:
// tag names (upper case) to values, and the container's format names, which
// decide under which key the year is kept.
#include <map>
#include <string>

#include "platform/ffmpeg/ff_ptr.h"

class MCTagInfo {
 public:
  std::map<std::wstring, std::wstring> tags;
  std::map<std::wstring, std::wstring> formats;  // each name mapped to itself

  // "WM/YEAR" for asf/wma, else "DATE" (FFmpeg reads and writes the ID3
  // year of MP3 and AIFF as "date").
  std::wstring YearKey() const;
  // The year, or `fallback` when the record has none.
  std::wstring GetYear(const std::wstring& fallback) const;
  void SetYear(const std::wstring& value);

  // Adds every entry: keys upper-cased (ASCII), values read as UTF-8 when they
  // are UTF-8 with a byte above 127, else in the OEM code page. Without
  // `overwrite` an existing key keeps its value.
  void MergeDictionary(const AVDictionary* dictionary, bool overwrite);
  // A new dictionary, UTF-8 or OEM, of the tags that have a value (an empty
  // value is a tag the user cleared: the file gets no frame for it); null
  // for a record without any.
  ff::DictPtr ToDictionary(bool utf8) const;
  // Stores each of the comma-separated names; null does nothing.
  void SetFormatNames(const char* names);

 private:
  bool HasFormat(const wchar_t* name) const;
};

// False for the extensions "wav" and "aac" (case kept), else true.
bool UsesUtf8Tags(const std::wstring& path);

// UTF-8 by the tag rule: lead bytes C0-DF take 1 continuation byte, E0-EF 2,
// F0-F7 3, F8-FB and FE-FF 4, FC-FD 5; continuation bytes are 80-BF.
bool IsUtf8TagText(const std::string& bytes);
