/*
 * Checks registry string reads against keys written straight through the Win32-style API, then the
 * view flag choice and the OS queries. The first test fills one key with values of several types
 * and reads each back through a fresh CRegistryEx. It also compares exact error texts, because a
 * missing key fails in the constructor while a wrong type or an empty path fails later, in GetSz.
 * Tests that touch the environment hold an IsolatedEnvironment for their whole scope.
 */
#include "foundation/registry_ex.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "foundation/os_info.h"
#include "tests/support/temp_dir.h"

namespace {

void Put(const wchar_t* path, const wchar_t* name, DWORD type, const void* data, DWORD size) {
  // ASSERT_EQ returns from the enclosing function on failure, so this helper has to return void.
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, path, KEY_ALL_ACCESS, &key), ERROR_SUCCESS);
  ASSERT_EQ(RegSetValueExW(key, name, 0, type, static_cast<const BYTE*>(data), size), ERROR_SUCCESS);
  RegCloseKey(key);
}

std::string ThrownText(const std::function<void()>& action) {
  try {
    action();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "(nothing thrown)";
}

TEST(RegistryEx, ReadsStringValuesAndReportsFailures) {
  testsupport::IsolatedEnvironment env;
  const std::wstring text = L"/opt/editor/编辑";
  Put(L"SOFTWARE\\Maker\\Editor", L"", REG_SZ, text.c_str(), static_cast<DWORD>((text.size() + 1) * 4));
  // The explicit length 14 keeps the inner zeros: 5 + 1 + 6 + 1 + 1 characters, stored as 56 bytes
  // at 4 bytes each.
  const std::wstring multi(L"first\0second\0\0", 14);
  Put(L"SOFTWARE\\Maker\\Editor", L"Multi", REG_MULTI_SZ, multi.data(), static_cast<DWORD>(multi.size() * 4));
  const std::wstring expand = L"%HOME%/x";
  Put(L"SOFTWARE\\Maker\\Editor", L"Expand", REG_EXPAND_SZ, expand.c_str(), static_cast<DWORD>((expand.size() + 1) * 4));
  const DWORD number = 7;
  Put(L"SOFTWARE\\Maker\\Editor", L"Count", REG_DWORD, &number, 4);

  struct Case { const wchar_t* name; std::wstring value; };
  const Case cases[] = {{L"", text}, {L"Multi", L"first"}, {L"Expand", expand}, {L"Missing", L""}};
  for (const auto& c : cases) {
    CRegistryEx reg(L"SOFTWARE\\Maker\\Editor", c.name);
    EXPECT_EQ(reg.GetSz(), c.value) << c.name;
  }

  // The key was written as SOFTWARE\Maker\Editor, so finding it needs a lookup that ignores case
  // and the wow6432node part. The 4 in the message is REG_DWORD.
  CRegistryEx count(L"software\\wow6432node\\maker\\editor", L"Count");
  EXPECT_EQ(ThrownText([&] { count.GetSz(); }), "Err:type not match(4),Count,CRegistryEx::GetSz");
  EXPECT_EQ(ThrownText([] { CRegistryEx missing(L"SOFTWARE\\Nobody", L""); }), "Err:2,SOFTWARE\\Nobody,CRegistryEx::Key");
  CRegistryEx unopened(L"", L"Name");
  EXPECT_EQ(ThrownText([&] { unopened.GetSz(); }), "Err:hKey is null,Name,CRegistryEx::GetSz");
}

TEST(RegistryEx, ViewFlagFollowsThePath) {
  CRegistryEx reg(L"", L"");
  if (GetOsBits() == 32) {
    EXPECT_EQ(reg.GetViewFlag(0x20019, L"SOFTWARE\\WOW6432Node\\X"), 0x20019u);
    return;
  }
  EXPECT_EQ(reg.GetViewFlag(0x20019, L"SOFTWARE\\WOW6432Node\\X"), 0x20019u | KEY_WOW64_32KEY);
  EXPECT_EQ(reg.GetViewFlag(0x2001F, L"software\\wOw6432nOdE"), 0x2001Fu | KEY_WOW64_32KEY);
  EXPECT_EQ(reg.GetViewFlag(0x20019, L"SOFTWARE\\Maker"), 0x20019u | KEY_WOW64_64KEY);
}

TEST(OsInfo, NameBitsAndCommonFolder) {
  const std::wstring name = GetOsName();
  EXPECT_FALSE(name.empty());
  EXPECT_NE(name.find(L"Linux"), std::wstring::npos) << name;
  EXPECT_TRUE(LoadOsVersionInfo());
  const int bits = GetOsBits();
  EXPECT_TRUE(bits == 32 || bits == 64);
  // A 32-bit process may run on a 64-bit system, so only a 64-bit build pins the answer.
  EXPECT_EQ(bits, sizeof(void*) == 8 ? 64 : bits);

  testsupport::IsolatedEnvironment env;
  EXPECT_EQ(GetCommonAppDataPath(), env.dataHome().wstring() + L"/");
}

}  // namespace
