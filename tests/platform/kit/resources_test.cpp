/*
 * Loads resources through SResProviderFiles, first from the program's real folder and then from a
 * temporary one filled with bad data. The first test expects skins and XML documents to come back;
 * the second expects failed loads to be reported as false or null. Init comes before the provider
 * is handed to app_, because it reads the index in which names are looked up.
 */
#include "kit_fixture.h"
#include "platform/kit/ui_def.h"
#include "tests/support/temp_dir.h"

using namespace SOUI;

namespace {

// The program's own resources/ folder: the system skins load and draw.
TEST_F(KitTest, ProgramResourcesProvideTheSystemSkins) {
  auto* res = new SResProviderFiles;
  ASSERT_TRUE(res->Init(FindProgramResourceFolder()));
  EXPECT_TRUE(app_->LoadSystemNamedResource(res));
  for (const wchar_t* name : {L"_skin.sys.checkbox", L"_skin.sys.radio", L"_skin.sys.dropbtn", L"_skin.sys.btn.prev",
                              L"_skin.sys.btn.next", L"_skin.sys.border", L"_skin.sys.tab.page"}) {
    ISkinObj* skin = GETSKIN(name, 100);
    ASSERT_NE(skin, nullptr) << SStringW(name).ToUtf8();
    EXPECT_GT(skin->GetSkinSize().cx, 0) << SStringW(name).ToUtf8();
  }
  EXPECT_EQ(GETSKIN(L"_skin.sys.checkbox", 100)->GetStates(), 8);
  // The language packs are found by type and name.
  app_->AddResProvider(res);
  pugi::xml_document doc;
  EXPECT_TRUE(app_->LoadXmlDocument(doc, L"en", L"lang"));
  EXPECT_TRUE(app_->LoadXmlDocument(doc, L"en", L"LANGGLOBAL"));
  // The one-string form puts the type before the colon, the reverse of the argument order above.
  EXPECT_TRUE(app_->LoadXmlDocument(doc, L"LANGGLOBAL:en"));
  res->Release();
}

TEST_F(KitTest, BrokenOrMissingResourcesGiveErrorsNotCrashes) {
  testsupport::TempDir dir;
  std::filesystem::create_directories(dir.path() / "layout");
  // Three entries that fail differently: bad has a file that is not well formed, gone has no file,
  // and junk offers XML text as an image.
  testsupport::WriteFileBytes(dir / "uires.idx", "<resource><LAYOUT><file name='bad' path='layout/bad.xml'/>"
                                                 "<file name='gone' path='layout/gone.xml'/></LAYOUT>"
                                                 "<IMG><file name='junk' path='layout/bad.xml'/></IMG></resource>");
  testsupport::WriteFileBytes(dir / "layout" / "bad.xml", "<SOUI><root><window name='a'></root>");
  auto* res = new SResProviderFiles;
  ASSERT_TRUE(res->Init(dir.path()));
  app_->AddResProvider(res);
  // Drops only the test's own reference; the loads below still go through the provider held by
  // app_.
  res->Release();
  pugi::xml_document doc;
  EXPECT_FALSE(app_->LoadXmlDocument(doc, L"LAYOUT:bad"));
  EXPECT_FALSE(app_->LoadXmlDocument(doc, L"LAYOUT:gone"));
  EXPECT_FALSE(app_->LoadXmlDocument(doc, L"LAYOUT:../uires"));
  EXPECT_EQ(app_->GetResProviderMgr().LoadImage(L"IMG:junk"), nullptr);
  SHostWnd host(L"LAYOUT:bad");
  EXPECT_EQ(host.Create(nullptr), nullptr);
  // A broken index is refused.
  testsupport::WriteFileBytes(dir / "uires.idx", "<resource><LAYOUT>");
  SResProviderFiles broken;
  EXPECT_FALSE(broken.Init(dir.path()));
  // Unknown elements and skin classes are skipped.
  SWindow root;
  EXPECT_TRUE(root.CreateChildrenFromXml(L"<nosuchcontrol name='x'/><text name='t'/>"));
  // The unknown element adds no child, while the text after it is still created.
  EXPECT_EQ(root.GetChildrenCount(), 1);
}

}  // namespace
