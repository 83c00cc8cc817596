#pragma once
// Base of the utility classes that report failure as false plus a text: an
// error text and an info text that callers read after an operation.
#include <memory>
#include <string>
#include <utility>

#include "foundation/text_format.h"

class CUniteBase {
 public:
  // A heap buffer holding one zero-terminated wide text.
  struct TextBuffer {
    std::unique_ptr<wchar_t[]> data;
    int capacity = 0;  // in characters
  };

  CUniteBase();
  virtual ~CUniteBase() = default;
  CUniteBase(const CUniteBase&) = delete;
  CUniteBase& operator=(const CUniteBase&) = delete;

  virtual void Init() {}
  virtual const wchar_t* GetErrorText() const { return m_error.data.get(); }
  virtual void ClearErrorText() { m_error.data[0] = 0; }
  virtual const wchar_t* GetInfoText() const { return m_info.data.get(); }
  virtual void ClearInfoText() { m_info.data[0] = 0; }
  virtual const wchar_t* GetError() const { return GetErrorText(); }
  virtual void ClearError() { ClearErrorText(); }
  virtual const wchar_t* GetInfo() const { return GetInfoText(); }
  virtual void ClearInfo() { ClearInfoText(); }

  // Copies the text into the buffer, growing it when it is too small.
  static void SetText(TextBuffer& buffer, const std::wstring& text);
  // Formats with FormatWString and stores the result as SetText does.
  template <typename... Args>
  static void SetTextF(TextBuffer& buffer, const wchar_t* format, Args&&... args) {
    SetText(buffer, FormatWString(format, std::forward<Args>(args)...));
  }

 protected:
  TextBuffer m_error;
  TextBuffer m_info;
};
