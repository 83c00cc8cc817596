#pragma once
// Translation of the program's texts. The user interface is written in
// Chinese; a language pack maps each Chinese source text to its translation,
// grouped in contexts. The window kit's translator manager holds the
// installed packs; until the kit provides one, CTranslatorMgr below serves,
// and the shell may put the kit's own behind ITranslatorMgr.
//
// Pack format (UTF-8 XML): <language name="en" guid="..."> with <fonts>
// (<font name="<layout font>" face="<font to use>"/>) and <context name="...">
// elements holding <message><source/><translation/></message>; "\n", "\t" and
// "\\" in a text stand for a line break, a tab and a backslash.
#include <map>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <string>
#include <vector>

namespace pugi {
class xml_node;
}

struct CFontMapping {
  std::wstring name;  // the font a layout names
  std::wstring face;  // the font drawn instead
};

class ITranslator {
 public:
  virtual ~ITranslator() = default;
  // Reads a pack from its <language> element; false when it is none.
  virtual bool Load(const pugi::xml_node& language) = 0;
  virtual std::wstring name() const = 0;
  virtual std::wstring guid() const = 0;
  // The translation of `source` in `context`; a text not found in a named
  // context is looked up in the pack's unnamed context.
  virtual std::optional<std::wstring> tr(const std::wstring& source,
                                         const std::wstring& context) const = 0;
  virtual std::vector<CFontMapping> fonts() const = 0;
};

class ITranslatorMgr {
 public:
  virtual ~ITranslatorMgr() = default;
  virtual std::shared_ptr<ITranslator> CreateTranslator() = 0;
  // A new language drops the packs of the previous one.
  virtual void SetLanguage(const std::wstring& name) = 0;
  virtual std::wstring GetLanguage() const = 0;
  // False for a pack of another language or one whose guid is installed.
  virtual bool InstallTranslator(std::shared_ptr<ITranslator> translator) = 0;
  // The first installed pack's translation, else the source itself.
  virtual std::wstring tr(const std::wstring& source, const std::wstring& context) const = 0;
  // The font mappings of every installed pack, later packs first.
  virtual std::vector<CFontMapping> GetFonts() const = 0;
};

class CTranslator : public ITranslator {
 public:
  bool Load(const pugi::xml_node& language) override;
  std::wstring name() const override { return m_name; }
  std::wstring guid() const override { return m_guid; }
  std::optional<std::wstring> tr(const std::wstring& source,
                                 const std::wstring& context) const override;
  std::vector<CFontMapping> fonts() const override { return m_fonts; }

 private:
  std::wstring m_name;
  std::wstring m_guid;
  std::vector<CFontMapping> m_fonts;
  // context -> (source -> translation)
  std::map<std::wstring, std::map<std::wstring, std::wstring>> m_contexts;
};

// Safe to use from any thread: packs are installed at start-up, texts are
// translated from the UI thread and from worker threads.
class CTranslatorMgr : public ITranslatorMgr {
 public:
  std::shared_ptr<ITranslator> CreateTranslator() override;
  void SetLanguage(const std::wstring& name) override;
  std::wstring GetLanguage() const override;
  bool InstallTranslator(std::shared_ptr<ITranslator> translator) override;
  std::wstring tr(const std::wstring& source, const std::wstring& context) const override;
  std::vector<CFontMapping> GetFonts() const override;

 private:
  mutable std::shared_mutex m_mutex;
  std::wstring m_language;
  std::vector<std::shared_ptr<ITranslator>> m_translators;
};

// The translator manager the program's texts go through: the one set by the
// shell, else a process-wide CTranslatorMgr.
ITranslatorMgr& GetAppTranslatorMgr();
// Null goes back to the process-wide one; the manager must outlive its use.
void SetAppTranslatorMgr(ITranslatorMgr* mgr);

// The translation of a text the program shows, in the context "text".
std::wstring TrText(const std::wstring& source);
