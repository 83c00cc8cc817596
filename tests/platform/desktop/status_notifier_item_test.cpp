// The StatusNotifierItem on a private session bus, seen from a small
// watcher of the test's own: registration, the properties a tray reads,
// Activate, the menu, and registering again when the tray comes back.
#include "platform/desktop/status_notifier_item.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/status_notifier_fixture.h"

namespace {

using testsupport::PumpMainContextUntil;

// The item's own calls and properties use this interface on /StatusNotifierItem, the menu's use
// the other one on /MenuBar.
constexpr char kItem[] = "org.kde.StatusNotifierItem";
constexpr char kMenu[] = "com.canonical.dbusmenu";

// A test builds item_ with Recording(), drives it through watcher_ as a tray would, and then reads
// m_log for what the owner was told and trays_ for the reports of being in a tray or not.
class StatusNotifierItemTest : public testsupport::StatusNotifierTest<> {
 protected:
  // The callbacks capture this fixture, so the item is destroyed while m_log and trays_ still
  // exist, and before the base class tears down its own part.
  void TearDown() override {
    item_.reset();
    StatusNotifierTest::TearDown();
  }
  StatusNotifierItem::Events Recording() {
    StatusNotifierItem::Events e;
    e.activate = [this] { m_log.push_back("activate"); };
    e.secondaryActivate = [this] { m_log.push_back("secondary"); };
    // The owner may replace its entries from inside this callback, so the reply to the host can
    // already speak of the new menu. It goes through item_, which therefore has to be assigned
    // before a menu is opened.
    e.menuAboutToShow = [this] {
      m_log.push_back("about-to-show");
      if (menuToGive_) item_->SetMenu(*menuToGive_);
    };
    e.chosen = [this](unsigned command) { m_log.push_back("chosen " + std::to_string(command)); };
    e.trayChanged = [this](bool inTray) { trays_.push_back(inTray); };
    return e;
  }
  // Reports are counted from the start of the test, so an old state cannot pass for a new one:
  // after {false, true}, WaitForTray(false, 3) waits for a third report although a false was seen
  // before.
  bool WaitForTray(bool inTray, size_t reports) {
    return PumpMainContextUntil([&] { return trays_.size() >= reports && trays_.back() == inTray; });
  }
  // A missing property and one of another type come back as marker texts, so a failed comparison
  // shows which it was. The text is copied before the unref because g_variant_get_string points
  // into the variant.
  std::string StringProperty(const char* name) {
    GVariant* v = watcher_->Property(item_->BusName(), "/StatusNotifierItem", kItem, name);
    if (!v) return "<none>";
    std::string s = g_variant_is_of_type(v, G_VARIANT_TYPE_STRING) ? g_variant_get_string(v, nullptr) : "<not s>";
    g_variant_unref(v);
    return s;
  }
  // The caller owns the reply and must unref it; nullptr means the call failed, with the reason in
  // error when one is passed.
  GVariant* MenuCall(const char* method, GVariant* args, std::string* error = nullptr) {
    return watcher_->Call(item_->BusName(), "/MenuBar", kMenu, method, args, error);
  }
  std::vector<std::string> Labels(guint32* revision = nullptr) { return watcher_->MenuLabels(item_->BusName(), revision); }

  std::unique_ptr<StatusNotifierItem> item_;
  std::vector<std::string> m_log;
  std::vector<bool> trays_;
  // Without a value the callback leaves the item's menu as it is, which differs from an empty
  // list, since that would be set as a menu.
  std::optional<std::vector<StatusNotifierItem::MenuItem>> menuToGive_;
};

TEST_F(StatusNotifierItemTest, RegistersAndServesWhatATrayReadsAndCalls) {
  ASSERT_TRUE(StartWatcher());
  item_ = std::make_unique<StatusNotifierItem>("quillmark-test", Recording());
  item_->SetTip("Quillmark 电脑录音软件");
  // The same icon in two sizes.
  GdkPixbuf* picture = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, 3, 2);
  // GdkPixbuf takes the fill colour as RGBA: red FF, green 00, blue 00, alpha 80.
  gdk_pixbuf_fill(picture, 0xFF000080u);  // half-transparent red
  GdkPixbuf* larger = gdk_pixbuf_scale_simple(picture, 6, 4, GDK_INTERP_NEAREST);
  item_->SetIcon("com.quillmark.VoiceRecorder", {picture, larger});
  // The test drops its references at once; the pictures read back over the bus further down must
  // not depend on them.
  g_object_unref(picture);
  g_object_unref(larger);

  ASSERT_TRUE(WaitForTray(true, 1)) << "the item did not go to the tray";
  // Exactly one report: going straight to a running tray must not first announce that there is
  // none.
  EXPECT_EQ(trays_, std::vector<bool>{true});
  EXPECT_TRUE(item_->InTray());
  ASSERT_EQ(watcher_->Registered(), std::vector<std::string>{item_->BusName()});
  // Searching backwards from position 0 can match only at the start, so this is a prefix check.
  EXPECT_EQ(item_->BusName().rfind("org.kde.StatusNotifierItem-", 0), 0u);

  EXPECT_EQ(StringProperty("Id"), "quillmark-test");
  EXPECT_EQ(StringProperty("Title"), "Quillmark 电脑录音软件");
  EXPECT_EQ(StringProperty("Status"), "Active");
  EXPECT_EQ(StringProperty("Category"), "ApplicationStatus");
  // Named as the install puts it in the icon theme; the pictures serve trays that do not find it.
  EXPECT_EQ(StringProperty("IconName"), "com.quillmark.VoiceRecorder");
  GVariant* tip = watcher_->Property(item_->BusName(), "/StatusNotifierItem", kItem, "ToolTip");
  ASSERT_NE(tip, nullptr);
  const gchar* tipTitle = nullptr;
  // The & forms borrow from the variant, so tipTitle is valid only until tip is released. The null
  // pointers skip the icon name, the pictures and the body text.
  g_variant_get(tip, "(&s@a(iiay)&s&s)", nullptr, nullptr, &tipTitle, nullptr);
  EXPECT_STREQ(tipTitle, "Quillmark 电脑录音软件");
  g_variant_unref(tip);
  GVariant* isMenu = watcher_->Property(item_->BusName(), "/StatusNotifierItem", kItem, "ItemIsMenu");
  ASSERT_NE(isMenu, nullptr);
  EXPECT_FALSE(g_variant_get_boolean(isMenu));  // a click is Activate
  g_variant_unref(isMenu);
  GVariant* menuPath = watcher_->Property(item_->BusName(), "/StatusNotifierItem", kItem, "Menu");
  ASSERT_NE(menuPath, nullptr);
  EXPECT_STREQ(g_variant_get_string(menuPath, nullptr), "/MenuBar");
  g_variant_unref(menuPath);

  // The pictures as trays read them: width, height, ARGB bytes in network order.
  GVariant* pixmaps = watcher_->Property(item_->BusName(), "/StatusNotifierItem", kItem, "IconPixmap");
  ASSERT_NE(pixmaps, nullptr);
  ASSERT_EQ(g_variant_n_children(pixmaps), 2u);
  for (gsize i = 0; i < 2; ++i) {
    gint32 w = 0, h = 0;
    GVariant* bytes = nullptr;
    // Unlike the borrowed strings above, @ay hands out a new reference, which is why bytes is
    // released in each round.
    g_variant_get_child(pixmaps, i, "(ii@ay)", &w, &h, &bytes);
    EXPECT_EQ(w, i == 0 ? 3 : 6);
    EXPECT_EQ(h, i == 0 ? 2 : 4);
    gsize n = 0;
    const auto* argb = static_cast<const guint8*>(g_variant_get_fixed_array(bytes, &n, 1));
    // Rows are packed without padding: 3 x 2 x 4 = 24 bytes for the first picture and 6 x 4 x 4 =
    // 96 for the second.
    ASSERT_EQ(n, static_cast<gsize>(w) * h * 4u);
    // The fill FF 00 00 80 in RGBA order becomes 80 FF 00 00 once alpha comes first.
    EXPECT_EQ((std::vector<guint8>{argb[0], argb[1], argb[2], argb[3]}), (std::vector<guint8>{0x80, 0xFF, 0, 0}));
    g_variant_unref(bytes);
  }
  g_variant_unref(pixmaps);

  // Clicks.
  GVariant* r = watcher_->Call(item_->BusName(), "/StatusNotifierItem", kItem, "Activate", g_variant_new("(ii)", 5, 6));
  ASSERT_NE(r, nullptr);
  g_variant_unref(r);
  r = watcher_->Call(item_->BusName(), "/StatusNotifierItem", kItem, "SecondaryActivate", g_variant_new("(ii)", 5, 6));
  ASSERT_NE(r, nullptr);
  g_variant_unref(r);
  EXPECT_EQ(m_log, (std::vector<std::string>{"activate", "secondary"}));

  // A new tip is announced.
  const int tipsBefore = watcher_->Signals("NewToolTip");
  item_->SetTip("录音中");
  ASSERT_TRUE(PumpMainContextUntil([&] { return watcher_->Signals("NewToolTip") > tipsBefore; }));
  EXPECT_EQ(StringProperty("Title"), "录音中");
}

TEST_F(StatusNotifierItemTest, TheMenuIsTheOwnersAsOfItsOpeningAndItsEntriesAreChosen) {
  ASSERT_TRUE(StartWatcher());
  item_ = std::make_unique<StatusNotifierItem>("quillmark-test", Recording());
  ASSERT_TRUE(WaitForTray(true, 1));
  EXPECT_EQ(Labels(), std::vector<std::string>{});  // nothing until the owner gives its entries

  // The numbers are the owner's commands. The host never sends them: it names entries by position,
  // so 44 is entry 1, 42 is entry 2 and 43 is entry 3.
  menuToGive_ = {{44, "显示悬浮球"}, {42, "Open_main"}, {43, "退出主程序"}};
  // Id 0 is the root of the menu, so this is the whole menu opening. The boolean in the reply
  // tells the host whether to read the layout again.
  GVariant* r = MenuCall("AboutToShow", g_variant_new("(i)", 0));
  ASSERT_NE(r, nullptr);
  gboolean needUpdate = FALSE;
  g_variant_get(r, "(b)", &needUpdate);
  g_variant_unref(r);
  EXPECT_TRUE(needUpdate);
  EXPECT_GE(watcher_->Signals("LayoutUpdated"), 1);
  guint32 revision = 0;
  // A "_" stands for itself, not for a menu key.
  EXPECT_EQ(Labels(&revision), (std::vector<std::string>{"显示悬浮球", "Open__main", "退出主程序"}));

  // Opened again with the same entries: nothing to read again.
  r = MenuCall("AboutToShow", g_variant_new("(i)", 0));
  ASSERT_NE(r, nullptr);
  g_variant_get(r, "(b)", &needUpdate);
  g_variant_unref(r);
  EXPECT_FALSE(needUpdate);
  // The floating ball was shown meanwhile: the first entry says so, in the group form hosts also use.
  menuToGive_ = {{45, "隐藏悬浮球"}, {42, "Open_main"}, {43, "退出主程序"}};
  // The group form takes a list of ids and answers with two lists: those whose layout must be read
  // again, here the root, and those that were not found.
  r = MenuCall("AboutToShowGroup", g_variant_new_parsed("([0, 7],)"));
  ASSERT_NE(r, nullptr);
  GVariant *updates = nullptr, *errors = nullptr;
  g_variant_get(r, "(@ai@ai)", &updates, &errors);
  EXPECT_EQ(g_variant_n_children(updates), 1u);
  EXPECT_EQ(g_variant_n_children(errors), 1u);  // entry 7 does not exist
  g_variant_unref(updates);
  g_variant_unref(errors);
  g_variant_unref(r);
  guint32 later = 0;
  EXPECT_EQ(Labels(&later)[0], "隐藏悬浮球");
  // Hosts compare revisions to notice a stale layout, so a changed entry has to raise the number.
  EXPECT_GT(later, revision);

  // Entries are 1..n in order; only a click chooses.
  r = MenuCall("Event", g_variant_new("(isvu)", 1, "hovered", g_variant_new_int32(0), 0u));
  ASSERT_NE(r, nullptr);
  g_variant_unref(r);
  // Entry 1 is command 45 by now, since the last opening replaced the menu; a lookup in the older
  // list would report 44.
  r = MenuCall("Event", g_variant_new("(isvu)", 1, "clicked", g_variant_new_int32(0), 0u));
  ASSERT_NE(r, nullptr);
  g_variant_unref(r);
  r = MenuCall("EventGroup", g_variant_new_parsed("([(3, 'clicked', <0>, uint32 0)],)"));
  ASSERT_NE(r, nullptr);
  g_variant_unref(r);
  std::string error;
  // There are three entries, so id 9 must give a D-Bus error and not choose anything.
  EXPECT_EQ(MenuCall("Event", g_variant_new("(isvu)", 9, "clicked", g_variant_new_int32(0), 0u), &error), nullptr);
  EXPECT_FALSE(error.empty());
  GVariant* label = nullptr;
  r = MenuCall("GetProperty", g_variant_new("(is)", 2, "label"));
  ASSERT_NE(r, nullptr);
  g_variant_get(r, "(v)", &label);
  EXPECT_STREQ(g_variant_get_string(label, nullptr), "Open__main");
  g_variant_unref(label);
  g_variant_unref(r);

  // Three openings and two clicks remain; neither the hover nor the unknown id left a trace.
  EXPECT_EQ(m_log, (std::vector<std::string>{"about-to-show", "about-to-show", "about-to-show", "chosen 45",
                                            "chosen 43"}));
}

TEST_F(StatusNotifierItemTest, IsNoTrayItemWithoutAWatcherOrHostAndRegistersAgainWhenTheTrayComesBack) {
  item_ = std::make_unique<StatusNotifierItem>("quillmark-test", Recording());
  ASSERT_TRUE(WaitForTray(false, 1)) << "no word that there is no tray";
  EXPECT_FALSE(item_->InTray());

  // A watcher without a host draws nothing; the host comes later.
  ASSERT_TRUE(StartWatcher(/*host=*/false));
  ASSERT_TRUE(PumpMainContextUntil([&] { return watcher_->Registered().size() == 1; }));
  // The condition never holds, so this just keeps the loop running up to its limit, giving a wrong
  // report time to arrive before the next check.
  PumpMainContextUntil([] { return false; }, 1);
  EXPECT_EQ(trays_, std::vector<bool>{false});
  watcher_->SetHost();
  ASSERT_TRUE(WaitForTray(true, 2));

  // The panel quits and starts again.
  watcher_.reset();
  ASSERT_TRUE(WaitForTray(false, 3));
  ASSERT_TRUE(StartWatcher());
  ASSERT_TRUE(WaitForTray(true, 4)) << "the item did not go back to the tray";
  EXPECT_EQ(watcher_->Registered(), std::vector<std::string>{item_->BusName()});
  // One report per change: registering with the hostless watcher added none, and no state is
  // repeated.
  EXPECT_EQ(trays_, (std::vector<bool>{false, true, false, true}));
}

TEST_F(StatusNotifierItemTest, LeavesTheBusWhenItGoes) {
  ASSERT_TRUE(StartWatcher());
  item_ = std::make_unique<StatusNotifierItem>("quillmark-test", Recording());
  ASSERT_TRUE(WaitForTray(true, 1));
  // Copied because the item that knows the name is destroyed on the next line.
  const std::string name = item_->BusName();
  item_.reset();
  std::string error;
  // Ping is answered by a live D-Bus connection whatever objects it exports, so a failing call
  // shows that the name itself is gone. It is repeated because the bus may notice the departure a
  // little later.
  ASSERT_TRUE(PumpMainContextUntil([&] {
    GVariant* r = watcher_->Call(name, "/StatusNotifierItem", "org.freedesktop.DBus.Peer", "Ping", nullptr, &error);
    if (r) g_variant_unref(r);
    return r == nullptr;
  })) << "the item's name is still on the bus";
}

}  // namespace
