// Every layout and menu of the program's resources, built through the
// factories start-up registers: no element nobody registered, no skin,
// style class or resource that does not exist.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <pugixml.hpp>

#include "platform/kit/smenu.h"
#include "platform/kit/ui_def.h"
#include "platform/kit/xml_util.h"
#include "platform/os/debug_output.h"
#include "tests/support/temp_dir.h"
#include "tests/ui/shell/program_ui_fixture.h"
#include "ui/controls/dlg_base_wnd.h"

namespace {

using namespace SOUI;

// One file of the index. Type and name joined by a colon form the resource name the test loads,
// such as "LAYOUT:dlg_flow". The strings are copies, because the parsed index is gone once
// LayoutIndex returns.
struct IndexEntry {
  std::string type;  // LAYOUT, LAYOUTGLOBAL, SMENU
  std::string name;
  std::string path;
};

// The layouts and menus of the resource index.
std::vector<IndexEntry> LayoutIndex() {
  // ASSERT_TRUE cannot be used in a function that returns a value. After a failed load the lookups
  // below find nothing, and the empty list then stops the test.
  pugi::xml_document idx;
  EXPECT_TRUE(idx.load_file(RECORDER_SOURCE_DIR "/resources/uires.idx"));
  std::vector<IndexEntry> out;
  for (const char* type : {"LAYOUT", "LAYOUTGLOBAL", "SMENU"})
    for (pugi::xml_node f : idx.child("resource").child(type).children("file"))
      out.push_back({type, f.attribute("name").value(), f.attribute("path").value()});
  return out;
}

// The size test comes first because it keeps the pointer from starting before the text. For
// "ncSkin" and "skin" the comparison starts at 6 - 4 = 2 and sees "Skin", which matches without
// regard to case.
bool EndsWithNoCase(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && strcasecmp(text.c_str() + text.size() - end.size(), end.c_str()) == 0;
}

// What the kit reads as data, not as elements.
bool IsDataNode(const char* name) {
  for (const char* data : {"themeStyle", "style", "items", "liststyle", "skin", "objattr", "color", "string",
                           "socrollviewStyle", "dropdownStyle", "calstyle"})
    if (strcasecmp(name, data) == 0) return true;
  return false;
}

// Sends the kit's debug output to a file, so that problems the kit only logs can be turned into
// test failures beside those CheckNames finds in the XML.
class LayoutsTest : public ProgramUiTest {
 protected:
  void SetUp() override {
    ProgramUiTest::SetUp();
    m_log = (temp_ / "debug.log").string();
    // Set after the base set-up, so what the kit logs while starting is not charged to the first
    // layout.
    SetDebugOutputFile(m_log);
  }
  void TearDown() override {
    // Ends the redirection while the temporary folder still exists; temp_ is removed only with the
    // fixture object.
    SetDebugOutputFile("");
    ProgramUiTest::TearDown();
  }
  // The kit's complaints since the last call.
  std::vector<std::string> KitComplaints() {
    // The file is read from its start on each call and lines already seen are skipped. If the
    // first call read 5 lines, the next one looks at index 5 onwards.
    std::ifstream in(m_log);
    std::vector<std::string> out;
    int n = 0;
    for (std::string line; std::getline(in, line); ++n) {
      if (n < seenLines_) continue;
      for (const char* what : {"kit: unknown element", "kit: no style class", "kit: resource not found",
                               "kit: cannot decode image", "kit: bad XML", "kit: unknown skin class",
                               "kit: cannot create window"})
        if (line.find(what) != std::string::npos) out.push_back(line);
    }
    seenLines_ = n;
    return out;
  }

  // Elements whose tag has no factory, and skins and style classes that do
  // not exist; the layout's own theme classes count.
  void CheckNames(pugi::xml_node node, const std::vector<std::wstring>& localClasses, const std::string& where,
                  std::vector<std::string>* faults) {
    for (pugi::xml_node c : node.children()) {
      // Skipping a data node skips everything below it too, as the recursion stands at the end of
      // this loop.
      if (c.type() != pugi::node_element || IsDataNode(c.name())) continue;
      const std::string tag = c.name();
      // Structural tags are excused from the factory check only; their attributes and children are
      // still examined.
      const bool structural = tag == "root" || tag == "include" || tag == "template" || tag == "page" ||
                            tag == "pages";  // a tab control's pages stand in it
      if (!structural && !app_->GetObjectFactoryMgr().HasFactory(Utf8ToW(c.name()), Window))
        faults->push_back(where + ": no class <" + tag + ">");
      for (pugi::xml_attribute a : c.attributes()) {
        const std::string name = a.name();
        const SStringW value = Utf8ToW(a.value());
        // Matches "skin" itself and longer names ending in it. An empty value names no skin and is
        // accepted.
        if (EndsWithNoCase(name, "skin") && !value.IsEmpty() && !GETSKIN(value))
          faults->push_back(where + ": no skin " + a.value() + " (" + tag + " " + name + ")");
        // The global style pool is asked first, then the classes the layout declares for itself.
        if (strcasecmp(name.c_str(), "class") == 0 && !SStylePoolMgr::GetStyle(value)) {
          bool local = false;
          for (const auto& l : localClasses) local = local || l == value.c_str();
          if (!local) faults->push_back(where + ": no style class " + a.value());
        }
      }
      CheckNames(c, localClasses, where, faults);
    }
  }

  testsupport::TempDir temp_;
  std::string m_log;
  int seenLines_ = 0;
};

// Takes each entry through two checks: its names are looked up in the XML, then the kit builds it
// and its log is read. Faults are gathered per entry, so one run reports them for all layouts
// unless an ASSERT stops it.
TEST_F(LayoutsTest, EveryLayoutOfTheIndexBuildsWithKnownNamesOnly) {
  const std::vector<IndexEntry> entries = LayoutIndex();
  ASSERT_FALSE(entries.empty());
  for (const IndexEntry& e : entries) {
    const std::string where = e.type + ":" + e.name;
    const SStringW resName = Utf8ToW((where).c_str());
    pugi::xml_document doc;
    ASSERT_TRUE(app_->LoadXmlDocument(doc, resName)) << where;
    pugi::xml_node root = doc.document_element();

    std::vector<std::wstring> localClasses;
    // A layout without a themeStyle gives a null pugixml node, whose children are simply an empty
    // range.
    for (pugi::xml_node style : root.child("themeStyle").children("style"))
      for (pugi::xml_node cls : style.children("class")) localClasses.push_back(Utf8ToW(cls.attribute("name").value()).c_str());
    std::vector<std::string> faults;

    // The root element decides how an entry is built: a window of its own, a fragment inside
    // another window, or a menu.
    if (strcasecmp(root.name(), "SOUI") == 0) {
      CheckNames(root, localClasses, where, &faults);
      SDlgBaseWnd wnd(resName);
      EXPECT_TRUE(wnd.Create(nullptr)) << where;
      wnd.ShowWindow(SW_SHOW);
      // Lets the work queued by showing the window run, so that complaints arising there are in
      // the log before it is read.
      driver_->Pump();
      wnd.DestroyWindow();
    } else if (strcasecmp(root.name(), "include") == 0) {
      CheckNames(root, localClasses, where, &faults);
      // A fragment has no window of its own, so dlg_flow serves as host and the fragment is pulled
      // in by an include element made here. Complaints about dlg_flow itself would also appear
      // under this entry.
      SDlgBaseWnd wnd(L"LAYOUT:dlg_flow");
      ASSERT_TRUE(wnd.Create(nullptr)) << where;
      EXPECT_TRUE(wnd.GetRoot()->CreateChildrenFromXml((L"<include src=\"" + resName + L"\"/>").c_str())) << where;
      wnd.DestroyWindow();
    } else {
      SMenu menu;
      EXPECT_TRUE(menu.LoadMenu(resName)) << where;
      // For menus only the root's skin attributes are looked up here; other problems must show
      // through LoadMenu's result or the log.
      for (pugi::xml_attribute a : root.attributes())
        if (EndsWithNoCase(a.name(), "skin") && !GETSKIN(Utf8ToW(a.value())))
          faults.push_back(where + ": no skin " + a.value());
    }
    // Read once per entry, after building, which ties each logged line to the entry that caused
    // it.
    for (const std::string& line : KitComplaints()) faults.push_back(where + ": " + line);
    // The lambda joins the faults into one message; gtest evaluates it only when the expectation
    // fails.
    EXPECT_TRUE(faults.empty()) << [&] {
      std::ostringstream os;
      for (const auto& f : faults) os << f << "\n";
      return os.str();
    }();
  }
}

}  // namespace
