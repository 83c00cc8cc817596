/*
 * Checks registry calls whose keys and values live in a JSON file under the user's config folder.
 * Each test sets up its IsolatedEnvironment before the first registry call. Most then make a key,
 * write values through it and read them back, by the same handle or by a newly opened one. The
 * tests for damaged and read-only stores work on the file itself, through its path, and check
 * which error the calls return.
 */
#include "platform/os/registry.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace {

using testsupport::IsolatedEnvironment;

// Uses EXPECT because ASSERT cannot be used in a function that returns a value. A failed creation
// is therefore recorded, but the test goes on with whatever key holds.
HKEY Create(const wchar_t* path) {
  HKEY key = nullptr;
  EXPECT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, path, KEY_ALL_ACCESS, &key), ERROR_SUCCESS);
  return key;
}

// The size is in bytes and counts the terminator, which c_str() supplies: "abcdef" is written as 7
// * sizeof(wchar_t) bytes. A failed ASSERT leaves only this helper, not the test that called it.
void SetText(HKEY key, const wchar_t* name, DWORD type, const std::wstring& data) {
  ASSERT_EQ(RegSetValueExW(key, name, 0, type, reinterpret_cast<const BYTE*>(data.c_str()),
                           static_cast<DWORD>((data.size() + 1) * sizeof(wchar_t))),
            ERROR_SUCCESS);
}

// Asks twice: without a buffer to learn the size in bytes, then with one of that size. If the
// first call fails the result is empty and rc holds its error, so callers look at rc before using
// the data.
std::vector<BYTE> Query(HKEY key, const wchar_t* name, DWORD& type, LONG& rc) {
  DWORD size = 0;
  rc = RegQueryValueExW(key, name, nullptr, &type, nullptr, &size);
  if (rc != ERROR_SUCCESS) return {};
  std::vector<BYTE> data(size);
  rc = RegQueryValueExW(key, name, nullptr, &type, data.data(), &size);
  return data;
}

TEST(RegistryStore, ValuesSurviveInTheFileAcrossHandles) {
  IsolatedEnvironment env;
  HKEY key = Create(L"SOFTWARE\\Maker\\Editor");
  SetText(key, L"", REG_SZ, L"/opt/editor/bin/editor");
  SetText(key, L"Title", REG_EXPAND_SZ, L"%HOME%/声音");
  // The length 13 is given because a plain literal would end at the first null. SetText adds one
  // more null, which makes the 14 characters compared below and closes the list with two nulls.
  SetText(key, L"List", REG_MULTI_SZ, std::wstring(L"first\0second\0", 13));
  const DWORD number = 0x01020304;
  ASSERT_EQ(RegSetValueExW(key, L"Count", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number), 4), ERROR_SUCCESS);
  const BYTE blob[] = {0, 0xFF, 0x10};
  ASSERT_EQ(RegSetValueExW(key, L"Blob", 0, REG_BINARY, blob, 3), ERROR_SUCCESS);
  RegCloseKey(key);
  EXPECT_TRUE(std::filesystem::exists(env.configHome() / "RIRirurOdadudez" / "registry.json"));

  // Another spelling of the path, and the 32-bit view's path, open the same key.
  for (const wchar_t* path : {L"software\\MAKER\\editor", L"SOFTWARE\\WOW6432Node\\Maker\\Editor\\"}) {
    HKEY read = nullptr;
    // The key was made without the 32-bit flag and is opened with it here, so both views must lead
    // to the same key.
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, path, 0, KEY_READ | KEY_WOW64_32KEY, &read), ERROR_SUCCESS) << path;
    DWORD type = 0;
    LONG rc = 0;
    auto data = Query(read, L"", type, rc);
    ASSERT_EQ(rc, ERROR_SUCCESS);
    EXPECT_EQ(type, REG_SZ);
    EXPECT_EQ(std::wstring(reinterpret_cast<const wchar_t*>(data.data())), L"/opt/editor/bin/editor");

    // Value names match whatever their case. The text comes back with %HOME% unexpanded; only the
    // type tells the reader that it may be expanded.
    data = Query(read, L"title", type, rc);
    EXPECT_EQ(type, REG_EXPAND_SZ);
    EXPECT_EQ(std::wstring(reinterpret_cast<const wchar_t*>(data.data())), L"%HOME%/声音");

    data = Query(read, L"List", type, rc);
    EXPECT_EQ(type, REG_MULTI_SZ);
    // Built from pointer and length, since a comparison by pointer alone would stop after "first".
    EXPECT_EQ(std::wstring(reinterpret_cast<const wchar_t*>(data.data()), data.size() / sizeof(wchar_t)),
              std::wstring(L"first\0second\0\0", 14));

    data = Query(read, L"Count", type, rc);
    ASSERT_EQ(data.size(), 4u);
    EXPECT_EQ(type, REG_DWORD);
    EXPECT_EQ(*reinterpret_cast<const DWORD*>(data.data()), number);

    data = Query(read, L"Blob", type, rc);
    EXPECT_EQ(type, REG_BINARY);
    EXPECT_EQ(data, std::vector<BYTE>(blob, blob + 3));

    Query(read, L"Missing", type, rc);
    EXPECT_EQ(rc, ERROR_FILE_NOT_FOUND);
    RegCloseKey(read);
  }

  // This level was never created by name; it came into being as part of the longer path.
  HKEY parent = nullptr;
  EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Maker", 0, KEY_READ, &parent), ERROR_SUCCESS);
  RegCloseKey(parent);
  HKEY user = nullptr;
  // The same path under another root is another key, and a failed open leaves the handle null.
  EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, L"SOFTWARE\\Maker\\Editor", 0, KEY_READ, &user), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(user, nullptr);
}

TEST(RegistryStore, SmallBufferGetsTheSizeAndDeletedValueIsGone) {
  IsolatedEnvironment env;
  HKEY key = Create(L"SOFTWARE\\Maker");
  SetText(key, L"Name", REG_SZ, L"abcdef");
  DWORD type = 0;
  wchar_t small[2];
  DWORD size = sizeof small;
  // Two characters of room are too few for six letters and a terminator, so the call fails but
  // sets size to the 7 * sizeof(wchar_t) bytes needed.
  EXPECT_EQ(RegQueryValueExW(key, L"Name", nullptr, &type, reinterpret_cast<BYTE*>(small), &size), ERROR_MORE_DATA);
  EXPECT_EQ(size, 7 * sizeof(wchar_t));
  EXPECT_EQ(RegDeleteValueW(key, L"NAME"), ERROR_SUCCESS);
  EXPECT_EQ(RegQueryValueExW(key, L"Name", nullptr, &type, nullptr, &size), ERROR_FILE_NOT_FOUND);
  RegCloseKey(key);
}

TEST(RegistryStore, AnEmptyValueReadsAsNoBytes) {
  IsolatedEnvironment env;
  HKEY key = Create(L"SOFTWARE\\Maker");
  ASSERT_EQ(RegSetValueExW(key, L"Empty", 0, REG_BINARY, nullptr, 0), ERROR_SUCCESS);
  // Filled with sevens so that a write into the buffer would show, even though the call succeeds
  // with size 0.
  BYTE buffer[4] = {7, 7, 7, 7};
  DWORD type = 0, size = sizeof buffer;
  EXPECT_EQ(RegQueryValueExW(key, L"Empty", nullptr, &type, buffer, &size), ERROR_SUCCESS);
  EXPECT_EQ(type, static_cast<DWORD>(REG_BINARY));
  EXPECT_EQ(size, 0u);
  EXPECT_EQ(buffer[0], 7);
  RegCloseKey(key);
}

// The samples are JSON cut off midway, an array as the root, a bare number in place of a value's
// type and data, and 1001 nested arrays. Creating a key must fail as well as opening one, because
// saving a new key would overwrite what is left of the file. The bytes are compared after both
// calls.
TEST(RegistryStore, DamagedStoreFileFailsClearlyAndIsKept) {
  IsolatedEnvironment env;
  const auto path = GetRegistryStorePath();
  std::filesystem::create_directories(path.parent_path());
  for (const std::string& damaged : {std::string("{\"HKEY_LOCAL_MACHINE\": {\"software\": "),
                                    std::string("[1,2]"),
                                    std::string("{\"HKEY_LOCAL_MACHINE\": {\"software\": {\"v\": 5}}}"),
                                    // deeper than the JSON reader goes
                                    std::string(1001, '[') + std::string(1001, ']')}) {
    testsupport::WriteFileBytes(path, damaged);
    HKEY key = nullptr;
    EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE", 0, KEY_READ, &key), ERROR_BADDB) << damaged;
    EXPECT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\New", KEY_ALL_ACCESS, &key), ERROR_BADDB) << damaged;
    EXPECT_EQ(key, nullptr);
    EXPECT_EQ(testsupport::ReadFileBytes(path), damaged);
  }
  // A value whose data does not fit its type.
  testsupport::WriteFileBytes(path, R"({"HKEY_LOCAL_MACHINE": {"software": {"v": {"type": 1, "data": [1]}}}})");
  HKEY key = nullptr;
  // Here the damage is confined to one value, so the key still opens and the error comes only when
  // that value is queried.
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE", 0, KEY_READ, &key), ERROR_SUCCESS);
  DWORD type = 0, size = 0;
  EXPECT_EQ(RegQueryValueExW(key, L"v", nullptr, &type, nullptr, &size), ERROR_BADDB);
  RegCloseKey(key);
}

TEST(RegistryStore, ReadOnlyStoreOpensOnlyForReading) {
  // Permission bits do not hold root back, so the refusal below could not be seen.
  if (geteuid() == 0) GTEST_SKIP() << "root may write any file";
  IsolatedEnvironment env;
  RegCloseKey(Create(L"SOFTWARE\\Maker"));
  // The folder loses its write permission too, since a file can be replaced by renaming another
  // over it without being writable itself.
  std::filesystem::permissions(GetRegistryStorePath(), std::filesystem::perms::owner_read);
  std::filesystem::permissions(GetRegistryStorePath().parent_path(),
                               std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
  HKEY key = nullptr;
  EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Maker", 0, 0x2001F, &key), ERROR_ACCESS_DENIED);
  EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Maker", 0, KEY_READ, &key), ERROR_SUCCESS);
  RegCloseKey(key);
  // Files can be removed only from a writable folder, so its permissions are given back before the
  // test ends.
  std::filesystem::permissions(GetRegistryStorePath().parent_path(), std::filesystem::perms::owner_all);
}

}  // namespace
