/*
 * Checks that the control-name table is sorted, that its two arrays agree index by index and that
 * its ids are unique, then that layout elements receive those ids. The plain tests read the arrays
 * directly; the fixture test goes through RegisterCtrlNames and the static SNamedID registry,
 * which its teardown clears.
 */
#include "ui/controls/ctrl_name_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cwchar>
#include <set>

#include "tests/ui/controls/ui_fixture.h"

namespace {

// The kit's ordinal order: character by character as unsigned 16-bit units.
bool OrdinalLess(const wchar_t* a, const wchar_t* b) {
  for (;; ++a, ++b) {
    // Without the casts, the sign and width of wchar_t would decide the order. The terminator
    // compares as 0, so "col" sorts before "col1".
    auto ca = static_cast<char16_t>(*a), cb = static_cast<char16_t>(*b);
    if (ca != cb) return ca < cb;
    if (!ca) return false;
  }
}

TEST(CtrlNameTable, SortedSoThatBisectionFindsEveryNamesOwnRecord) {
  // Neighbours must differ strictly, so a duplicate name fails here as well as a misplaced one.
  for (int i = 1; i < CtrlName::Count; ++i)
    EXPECT_TRUE(OrdinalLess(CtrlNamedIds[i - 1].strName, CtrlNamedIds[i].strName))
        << "out of order: " << i;
  auto less = [](const CtrlNamedId& r, const wchar_t* name) { return OrdinalLess(r.strName, name); };
  for (int i = 0; i < CtrlName::Count; ++i) {
    const wchar_t* name = CtrlNameTable[i];
    ASSERT_EQ(name, CtrlNamedIds[i].strName);
    ASSERT_LT(std::wcslen(name), 52u);
    // lower_bound gives the first record not less than the name; under a strict order that is the
    // name's own index.
    auto found = std::lower_bound(std::begin(CtrlNamedIds), std::end(CtrlNamedIds), name, less);
    EXPECT_EQ(found - std::begin(CtrlNamedIds), i) << i;
  }
}

TEST(CtrlNameTable, TellingRowsAndUniqueIds) {
  struct Row {
    int index;
    const wchar_t* name;
    int id;
  };
  const Row rows[] = {
      {CtrlName::_name_start, L"_name_start", 65535}, {CtrlName::part_caption, L"part_caption", 65536},
      {CtrlName::tab_devInfo, L"tab_devInfo", 65537}, {CtrlName::wnd_speaker, L"wnd_speaker", 65538},
      {CtrlName::col1, L"col1", 510},                 {CtrlName::col6, L"col6", 515},
      {CtrlName::original_folder, L"original_folder", 10001},
      {CtrlName::custom_folder, L"custom_folder", 10002},
  };
  for (const auto& r : rows) {
    EXPECT_STREQ(CtrlNameTable[r.index], r.name);
    EXPECT_EQ(CtrlNamedIds[r.index].value, r.id) << r.name;
  }
  EXPECT_EQ(CtrlName::_name_start, 0);
  EXPECT_STREQ(CtrlNameTable[CtrlName::Count - 1], L"wnd_tip");
  // Upper case sorts before lower case.
  EXPECT_LT(CtrlName::check_SpeakerAgc, CtrlName::check_autoOpen);
  // Requires the six names to be adjacent in the table too: col1 + 5 must be the record with 515.
  for (int i = 0; i < 6; ++i) EXPECT_EQ(CtrlNamedIds[CtrlName::col1 + i].value, 510 + i);

  std::set<int> ids;
  // insert reports false for an id already in the set.
  for (const auto& r : CtrlNamedIds) EXPECT_TRUE(ids.insert(r.value).second) << r.value;
}

class CtrlNameRegistryTest : public UiControlsTest {
 protected:
  void TearDown() override {
    SOUI::SNamedID::Clear();
    UiControlsTest::TearDown();
  }
};

TEST_F(CtrlNameRegistryTest, LayoutElementsGetTheTablesIds) {
  RegisterCtrlNames();
  ASSERT_EQ(SOUI::SNamedID::Count(), CtrlName::Count);
  for (const auto& r : CtrlNamedIds) EXPECT_EQ(SOUI::SNamedID::String2Value(r.strName), r.value);

  SOUI::SHostWnd host(L"LAYOUT:named_ids");
  ASSERT_TRUE(host.Create(nullptr));
  EXPECT_EQ(host.FindChildByName(CtrlNameTable[CtrlName::part_caption])->GetID(), 65536);
  EXPECT_EQ(host.FindChildByName(CtrlNameTable[CtrlName::btn_ok])->GetID(),
            CtrlNamedIds[CtrlName::btn_ok].value);
  EXPECT_EQ(host.FindChildByName(CtrlNameTable[CtrlName::col1])->GetID(), 510);
  // A name the registry does not know leaves the element with id 0.
  EXPECT_EQ(host.FindChildByName(L"not_in_table")->GetID(), 0);
  host.DestroyWindow();
}

}  // namespace
