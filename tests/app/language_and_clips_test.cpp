/*
 * Checks two things built into the program: the test sound clip, which is written out as a file,
 * and the language packs that translate its Chinese texts. The clip tests run in an isolated
 * environment and compare the file on disk with the embedded bytes. Most pack tests feed a
 * CTextProvider to a CAppLanguageHost and CTranslatorMgr of their own, load a main and a global
 * pack, and look texts up with tr. One goes through the application's shared translator instead
 * and has to reset its language afterwards.
 */
#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <cstring>
#include <filesystem>
#include <map>
#include <thread>
#include <vector>

#include "app/builtin_clips.h"
#include "app/builtin_resources.h"
#include "app/language_packs.h"
#include "app/translator.h"
#include "foundation/app_paths.h"
#include "foundation/embedded_resources.h"
#include "foundation/file_io.h"
#include "tests/support/temp_dir.h"

using testsupport::IsolatedEnvironment;
using testsupport::ReadFileBytes;
using testsupport::WriteFileBytes;

namespace {

// Registration comes before the lookup. A missing clip fails the calling test but still returns an
// empty string, so the caller goes on without reading an empty optional.
std::string BuiltinClipBytes() {
  RegisterBuiltinResources();
  const auto clip = FindEmbeddedResource(L"rawdata", ResourceIdName(kTestClipResourceId));
  EXPECT_TRUE(clip.has_value());
  return clip ? std::string(reinterpret_cast<const char*>(clip->data()), clip->size()) : "";
}

// A provider of a few XML texts, for packs the program does not carry.
class CTextProvider : public ILangResProvider {
 public:
  std::map<std::pair<std::wstring, std::wstring>, std::string> texts;  // (type, name) -> XML
  // The span points into the stored string and copies nothing: changing or removing that entry
  // while a caller still reads it would leave the span dangling. Both parts of the key must match
  // exactly, upper and lower case included.
  std::optional<std::span<const std::byte>> GetRawBuffer(const std::wstring& type,
                                                         const std::wstring& name) override {
    const auto it = texts.find({type, name});
    if (it == texts.end()) return std::nullopt;
    return std::span<const std::byte>(reinterpret_cast<const std::byte*>(it->second.data()),
                                      it->second.size());
  }
};

// The main pack as the kit's resources would serve it (here: the built-in one).
std::shared_ptr<CTextProvider> MainPackProvider() {
  RegisterBuiltinResources();
  auto provider = std::make_shared<CTextProvider>();
  const auto pack = FindEmbeddedResource(L"LANG", L"EN");
  EXPECT_TRUE(pack.has_value());
  // Fetched as LANG/EN but stored in lower case, because the tests ask for lang and en and the
  // map's find is case-sensitive.
  provider->texts[{L"lang", L"en"}] =
      std::string(reinterpret_cast<const char*>(pack->data()), pack->size());
  return provider;
}

}  // namespace

TEST(TestClip, WrittenOnFirstStartAndRestoredAtTheNext) {
  IsolatedEnvironment env;
  const std::string builtin = BuiltinClipBytes();
  EXPECT_EQ(builtin.size(), 590208u);  // 6.7 s of 44100 Hz mono S16
  const auto path = ToFsPath(GetTestClipPath());
  {
    // The inner block ends this object before the file is overwritten, so the one constructed at
    // the end of the test plays the next start.
    CBuiltinClips clips;
    EXPECT_EQ(ReadFileBytes(path), builtin);
    ASSERT_NE(clips.testClipFile, nullptr);
    char head[4] = {};
    EXPECT_EQ(std::fread(head, 1, 4, clips.testClipFile), 4u);
    EXPECT_EQ(std::memcmp(head, builtin.data(), 4), 0);
  }
  WriteFileBytes(path, "cut short");
  EXPECT_EQ(ReadFileBytes(path), "cut short");  // found: not rewritten here
  // ExtractTestClip accepts an existing file as it is, even these 9 bytes; constructing
  // CBuiltinClips is what writes the clip anew.
  EXPECT_EQ(ExtractTestClip(), GetTestClipPath());
  EXPECT_EQ(ReadFileBytes(path), "cut short");
  CBuiltinClips clips;
  EXPECT_EQ(ReadFileBytes(path), builtin);
}

TEST(TestClip, ManyThreadsAtOnceGetOneWholeFile) {
  IsolatedEnvironment env;
  std::vector<std::thread> threads;
  // Sized before the first thread starts: each thread writes its own slot, so the vector needs no
  // lock but must not reallocate meanwhile.
  std::vector<std::wstring> paths(8);
  for (int i = 0; i < 8; ++i) threads.emplace_back([&paths, i] { paths[i] = ExtractTestClip(); });
  for (auto& t : threads) t.join();
  for (const auto& p : paths) EXPECT_EQ(p, GetTestClipPath());
  EXPECT_EQ(ReadFileBytes(ToFsPath(GetTestClipPath())), BuiltinClipBytes());
}

TEST(TestClip, AFolderThatCannotBeMadeLeavesNoStream) {
  IsolatedEnvironment env;
  // The program-data folder is a file: nothing can be written under it.
  std::filesystem::create_directories(env.dataHome());
  WriteFileBytes(env.dataHome() / "RIRirurOdadudez", "not a folder");
  // The path comes back although nothing could be written, so the return value does not tell
  // whether the clip exists; the null stream below does.
  EXPECT_EQ(ExtractTestClip(), GetTestClipPath());
  CBuiltinClips clips;
  EXPECT_EQ(clips.testClipFile, nullptr);
}

TEST(LanguagePacks, BuiltinPacksTranslateTheProgramsTexts) {
  CTranslatorMgr mgr;
  CAppLanguageHost host(mgr);
  host.AddResProvider(MainPackProvider());
  EXPECT_TRUE(LoadLanguagePacks(host, L"en", L"lang", L"en", L"LANGGLOBAL"));
  EXPECT_EQ(mgr.GetLanguage(), L"en");
  EXPECT_EQ(host.ProviderCount(), 1u);  // the temporary provider is gone again
  EXPECT_FALSE(host.Fonts().empty());

  const std::pair<const wchar_t*, const wchar_t*> cases[] = {
      {L"提示", L"Tips"},                    // global pack
      {L"确认", L"OK"},
      {L"执行中...", L"In Progress..."},     // main pack
      {L"停止\n%s", L"Stop\n%s"},
      {L"定时任务启动失败，当前使用的麦克风设备存在异常，请检查设备！",
       L"The scheduled task could not start, please\nmake sure your microphone is working\n"
       L"properly!"},
      {L"没有这句", L"没有这句"},            // unknown texts stay as they are
  };
  for (const auto& [source, english] : cases) EXPECT_EQ(mgr.tr(source, L"text"), english);
}

TEST(LanguagePacks, TheApplicationCoresOwnHostFindsBothPacksBuiltIn) {
  // No host is passed here, so the packs go to the application's own translator, the one TrText
  // reads.
  EXPECT_TRUE(LoadLanguagePacks(L"en", L"lang", L"en", L"LANGGLOBAL"));
  EXPECT_EQ(TrText(L"确认"), L"OK");
  EXPECT_EQ(TrText(L"等待"), L"Waiting");
  // Other tests of this binary expect the program's own Chinese texts.
  GetAppTranslatorMgr().SetLanguage(L"");
  EXPECT_EQ(TrText(L"确认"), L"确认");
}

TEST(LanguagePacks, AMissingGlobalPackLeavesTheMainPackWorking) {
  CTranslatorMgr mgr;
  CAppLanguageHost host(mgr);
  host.AddResProvider(MainPackProvider());
  // One failed pack makes the result false, yet the pack that did load stays installed: its text
  // is translated below, while the global one comes back unchanged.
  EXPECT_FALSE(LoadLanguagePacks(host, L"en", L"lang", L"en", L"NOSUCHTYPE"));
  EXPECT_EQ(mgr.tr(L"执行中...", L"text"), L"In Progress...");
  EXPECT_EQ(mgr.tr(L"提示", L"text"), L"提示");
}

TEST(LanguagePacks, ContextsFallBackAndBrokenPacksAreRefused) {
  auto provider = std::make_shared<CTextProvider>();
  // A has different translations in the unnamed context and in dlg, and B has an empty one, so
  // each lookup below shows by its answer which context served it.
  provider->texts[{L"lang", L"xx"}] =
      "<Language name='xx' guid='g1'><context><message><source>A</source>"
      "<translation>plain</translation></message></context>"
      "<context name='dlg'><message><source>A</source><translation>in dlg</translation>"
      "</message><message><source>B</source><translation></translation></message></context>"
      "</Language>";
  provider->texts[{L"lang", L"broken"}] = "<language name='xx'><context><mess";
  CTranslatorMgr mgr;
  CAppLanguageHost host(mgr);
  host.AddResProvider(provider);
  // The text breaks off inside a tag, so the pack is refused and the language stays unset.
  EXPECT_FALSE(LoadLanguagePacks(host, L"broken", L"lang", L"none", L"lang"));
  EXPECT_EQ(mgr.GetLanguage(), L"");

  // False comes from the global pack none, which the provider does not have; xx itself is
  // installed, as the next line shows.
  EXPECT_FALSE(LoadLanguagePacks(host, L"xx", L"lang", L"none", L"lang"));
  EXPECT_EQ(mgr.GetLanguage(), L"xx");
  EXPECT_EQ(mgr.tr(L"A", L"dlg"), L"in dlg");
  EXPECT_EQ(mgr.tr(L"A", L"text"), L"plain");  // named context missing: the unnamed one
  EXPECT_EQ(mgr.tr(L"B", L"dlg"), L"B");       // an empty translation is none
  // The same pack twice is installed once; a pack of another language not at all.
  auto again = mgr.CreateTranslator();
  pugi::xml_document doc;
  // Loading the same document into a second translator succeeds; the refusal comes only from
  // InstallTranslator, which already has this pack.
  ASSERT_TRUE(host.LoadXmlDocByName(doc, L"xx", L"lang"));
  ASSERT_TRUE(again->Load(doc.document_element()));
  EXPECT_FALSE(mgr.InstallTranslator(again));
}
