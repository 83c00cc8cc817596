// The local account module: values and defaults from the online settings
// file, page addresses, and usage events in the line log and posted to a
// local server.
#include "platform/vendor/account_services.h"

#include <gtest/gtest.h>
#include <json/json.h>

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/os/debug_output.h"
#include "platform/vendor/advertise_module.h"
#include "platform/vendor/event_poster.h"
#include "tests/support/http/local_http_server.h"
#include "tests/support/temp_dir.h"

namespace {

using testsupport::TempDir;

// The stream is a temporary, closed at the end of its statement, so the file is complete when its
// path is returned.
std::string Write(const TempDir& dir, const std::string& name, const std::string& bytes) {
  const std::string path = (dir / name).string();
  std::ofstream(path, std::ios::binary) << bytes;
  return path;
}

// A parse failure is reported together with the text but does not stop the test, so the caller's
// own checks on the returned value still run.
Json::Value ParseJson(const std::string& text) {
  Json::Value root;
  Json::CharReaderBuilder builder;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  std::string error;
  EXPECT_TRUE(reader->parse(text.data(), text.data() + text.size(), &root, &error)) << error << ": " << text;
  return root;
}

TEST(AccountServices, MissingEmptyOrBrokenFileGivesTheDefaults) {
  TempDir dir;
  // The broken file never closes its section header, so its UserId must not be taken, and it ends
  // in bytes that are not valid UTF-8.
  const std::string files[] = {(dir / "none.ini").string(), Write(dir, "empty.ini", ""),
                               Write(dir, "broken.ini", "[Account\nUserId=x\n\xff\xfe=")};
  for (const auto& path : files) {
    SCOPED_TRACE(path);
    CLocalAccountServices account(LoadOnlineSettings(path), "");
    IAccountConfig* config = account.GetConfig();
    EXPECT_STREQ(config->GetStatisticsSwitch(), L"0");
    EXPECT_FALSE(config->IsAdEnabled());
    EXPECT_STREQ(config->GetValue(L"ForceUpdate"), L"0");
    EXPECT_STREQ(config->GetValue(L"jcurl"), L"");
    EXPECT_STREQ(config->GetLatestVersion(), L"");  // not known
    EXPECT_EQ(std::wstring(account.GetProduct()->GetVersionInfo()), account.GetProduct()->GetCurrentVersion());
    EXPECT_STREQ(account.GetUser()->GetUserId(), L"");
    EXPECT_FALSE(std::wstring(account.GetProduct()->GetCurrentVersion()).empty());
  }
}

TEST(AccountServices, ValuesComeFromUtf8AndUtf16Files) {
  TempDir dir;
  // The values also test the reader's edges: a space inside the updater path has to stay, while
  // the spaces around ContactUrl have to go. VersionInfo is there to be ignored.
  const std::string text =
      "[Account]\nUserId=u-42\nLatestVersion=3.10.0\nForceUpdate=1\nStatisticsSwitch=1\n"
      "kfurl=https://help.example/kf\nVersionInfo=rec_3\n[Advertising]\nEnabled=1\n"
      "[Updater]\nPath=/opt/up date/updater\nBaseUrl=https://update.example/\n"
      "[Web]\nHelpUrl=https://site.example/guide\nProductUrl=https://site.example/\nContactUrl= https://site.example/c \n";
  std::string utf16 = "\xFF\xFE";
  // Little-endian UTF-16 after its byte order mark: each character is followed by a zero byte, so
  // 'A' becomes 41 00. This holds only while the text is pure ASCII.
  for (char c : text) utf16 += std::string{c, '\0'};
  for (const auto& path : {Write(dir, "a.ini", text), Write(dir, "b.ini", utf16)}) {
    SCOPED_TRACE(path);
    const COnlineSettings settings = LoadOnlineSettings(path);
    EXPECT_EQ(settings.updaterPath, L"/opt/up date/updater");
    EXPECT_EQ(settings.updateBaseUrl, L"https://update.example/");
    EXPECT_EQ(settings.helpUrl, L"https://site.example/guide");
    EXPECT_EQ(settings.productUrl, L"https://site.example/");
    EXPECT_EQ(settings.contactUrl, L"https://site.example/c");
    CLocalAccountServices account(settings, "");
    EXPECT_STREQ(account.GetUser()->GetUserId(), L"u-42");
    EXPECT_STREQ(account.GetConfig()->GetLatestVersion(), L"3.10.0");
    EXPECT_STREQ(account.GetConfig()->GetValue(L"ForceUpdate"), L"1");
    EXPECT_STREQ(account.GetConfig()->GetValue(L"kfurl"), L"https://help.example/kf");
    EXPECT_STREQ(account.GetConfig()->GetStatisticsSwitch(), L"1");
    EXPECT_TRUE(account.GetConfig()->IsAdEnabled());
    // The version code is the program's own; the file cannot change it.
    EXPECT_EQ(std::wstring(account.GetProduct()->GetVersionInfo()), GetProgramVersionText());
  }
}

TEST(AccountServices, BuildUrlEncodesTheParametersAndNeedsASiteAddress) {
  CLocalAccountServices none(COnlineSettings{}, "");
  // With no site address the result is empty, not a relative address built from the page alone.
  EXPECT_STREQ(none.GetWeb()->BuildUrl(L"{\"a\":\"b\"}", L"Index/Ad/newClientAd?", L""), L"");

  COnlineSettings settings;
  settings.siteUrl = L"https://site.example";
  CLocalAccountServices account(settings, "");
  // Members of the JSON object become the query: the number 3 is written plainly, while in the
  // string a space turns into %20, & into %26, = into %3D and é into its two UTF-8 bytes, %C3%A9.
  // The last argument is appended unencoded, so it brings its own & sign.
  EXPECT_STREQ(account.GetWeb()->BuildUrl(L"{\"n\":3,\"q\":\"x y&z=é\"}", L"Index/Ad/newClientAd?", L"&v=1"),
               L"https://site.example/Index/Ad/newClientAd?n=3&q=x%20y%26z%3D%C3%A9&v=1");
  // Text that does not parse adds no parameters, but the page address is still built.
  EXPECT_STREQ(account.GetWeb()->BuildUrl(L"not json", L"page", L""), L"https://site.example/page");
}

TEST(AccountServices, MachineCodeIsStableHex) {
  const std::wstring code = MakeMachineCode();
  if (code.empty()) GTEST_SKIP() << "no machine identity here";
  EXPECT_EQ(code.size(), 32u);
  EXPECT_EQ(code.find_first_not_of(L"0123456789ABCDEF"), std::wstring::npos);
  // Made a second time, the code must come out the same, since it stands for the machine and not
  // for one call.
  EXPECT_EQ(code, MakeMachineCode());
}

TEST(AccountServices, EventsGoToTheLogAndArePostedOnlyWithAnAddress) {
  TempDir dir;
  TestCertificate certificate(dir.path());
  ASSERT_TRUE(certificate.Made());
  const std::string log = (dir / "events.log").string();
  const std::string debug = (dir / "debug.txt").string();
  SetDebugOutputFile(debug);
  {
    // With no event address set, this event reaches the log alone, and the debug output says why
    // it was not posted.
    CLocalAccountServices account(COnlineSettings{}, log);
    account.GetStatistics()->SendEvent(L"2", L"{\"type\":\"process\"}");
  }
  SetDebugOutputFile("");
  EXPECT_NE(testsupport::ReadFileBytes(debug).find("no event address is set"), std::string::npos);

  LocalHttpServer server([](const HttpTestRequest&) { return HttpTestResponse{200, "ok"}; }, &certificate);
  COnlineSettings settings;
  const std::string url = server.Url("/events");
  // Widened one char at a time, which is enough for an ASCII address.
  settings.eventUrl.assign(url.begin(), url.end());
  settings.caBundle.assign(certificate.CaFile().begin(), certificate.CaFile().end());
  {
    CLocalAccountServices account(settings, log);
    account.GetStatistics()->SendEvent(L"1", L"{\"type\":\"click\",\"window\":\"重命名\"}");
    // Flushed before the requests are counted, so a post still under way cannot be missed.
    account.FlushEvents();
  }
  const auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "POST");
  EXPECT_EQ(requests[0].target, "/events");
  const Json::Value posted = ParseJson(requests[0].body);
  EXPECT_EQ(posted["kind"].asString(), "1");
  EXPECT_EQ(posted["event"]["type"].asString(), "click");
  EXPECT_EQ(posted["event"]["window"].asString(), "重命名");

  // One line per event, both events, the posted document after a time stamp.
  std::ifstream in(log);
  std::string line;
  std::vector<std::string> lines;
  while (std::getline(in, line)) lines.push_back(line);
  // The two events came from two account objects in turn, so the second must have appended to the
  // log, not started it afresh.
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(ParseJson(lines[0].substr(lines[0].find('\t') + 1))["kind"].asString(), "2");
  // The log and the post carry the same bytes; only the time stamp and tab before them differ.
  EXPECT_EQ(lines[1].substr(lines[1].find('\t') + 1), requests[0].body);
}

// The event log tells what the user did: it is 0600 in a 0700 folder
// whatever the umask, also where an older log or folder was open to others,
// and a link in its place gets no line.
TEST(AccountServices, TheEventLogIsTheUsersAlone) {
  // Each case prepares the disk before the account exists, and written tells whether the event may
  // then reach the log. The lambdas capture nothing, so they convert to plain function pointers.
  const struct Case {
    const char* what;
    void (*before)(const std::filesystem::path& folder, const std::filesystem::path& log);
    bool written;
  } cases[] = {
      {"no folder yet", [](const std::filesystem::path&, const std::filesystem::path&) {}, true},
      {"an older log open to others",
       [](const std::filesystem::path& folder, const std::filesystem::path& log) {
         std::filesystem::create_directories(folder);
         std::filesystem::permissions(folder, std::filesystem::perms(0755));
         testsupport::WriteFileBytes(log, "older line\n");
         std::filesystem::permissions(log, std::filesystem::perms(0644));
       },
       true},
      {"a link in the log's place",
       [](const std::filesystem::path& folder, const std::filesystem::path& log) {
         std::filesystem::create_directories(folder);
         // The link's target lies outside the log folder and starts empty, so a line written
         // through the link would show there.
         testsupport::WriteFileBytes(folder.parent_path() / "elsewhere", "");
         std::filesystem::create_symlink(folder.parent_path() / "elsewhere", log);
       },
       false},
  };
  // Under 022 a file created with the usual modes would be 0644 and a folder 0755, so the stricter
  // modes checked below cannot come from the umask. It is process-wide and is put back at the end.
  const mode_t umaskBefore = umask(022);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const std::filesystem::path folder = dir / "data", log = folder / "statistics-events.log";
    c.before(folder, log);
    const std::string was = testsupport::ReadFileBytes(log);
    {
      CLocalAccountServices account(COnlineSettings{}, log.string());
      account.GetStatistics()->SendEvent(L"1", L"{\"type\":\"click\"}");
    }
    // Checked before the link case leaves the loop: the folder is closed to others even when no
    // line is written.
    EXPECT_EQ(std::filesystem::status(folder).permissions(), std::filesystem::perms(0700));
    if (!c.written) {
      EXPECT_TRUE(testsupport::ReadFileBytes(dir / "elsewhere").empty());
      continue;
    }
    // symlink_status looks at the log itself and would not follow a link to some other file's
    // mode.
    EXPECT_EQ(std::filesystem::symlink_status(log).permissions(), std::filesystem::perms(0600));
    const std::string now = testsupport::ReadFileBytes(log);
    // Older lines must survive as an unchanged prefix: tightening the mode may not empty or
    // replace the log's content.
    EXPECT_EQ(now.substr(0, was.size()), was);
    EXPECT_NE(now.find("\"click\""), std::string::npos);
  }
  umask(umaskBefore);
}

// Events name the machine: an http address gets none, and a server's reply
// is read only as far as a status answer.
TEST(AccountServices, EventsGoOnlyToAnHttpsAddressAndAHugeReplyFailsThePost) {
  TempDir dir;
  const std::string debug = (dir / "debug.txt").string();
  LocalHttpServer plain([](const HttpTestRequest&) { return HttpTestResponse{200, "ok"}; });
  COnlineSettings settings;
  const std::string url = plain.Url("/events");
  settings.eventUrl.assign(url.begin(), url.end());
  SetDebugOutputFile(debug);
  {
    CLocalAccountServices account(settings, "");
    account.GetStatistics()->SendEvent(L"1", L"{}");
    account.FlushEvents();
  }
  long status = 0;
  std::string error;
  // Called directly as well, since the poster has to refuse an http address by itself and not rely
  // on the account to do so.
  EXPECT_FALSE(CEventPoster::PostJson(url, "", "{}", 5000, 5000, &status, &error));
  SetDebugOutputFile("");
  EXPECT_TRUE(plain.Requests().empty());
  EXPECT_NE(testsupport::ReadFileBytes(debug).find("no https address; events are not sent"), std::string::npos);
  EXPECT_NE(error.find("no https address"), std::string::npos) << error;

  TestCertificate certificate(dir.path());
  ASSERT_TRUE(certificate.Made());
  // A chunked reply announces no total length, so there the limit can only work on the bytes as
  // they arrive. Each round has its own server, which keeps the sent-byte count separate.
  for (bool chunked : {false, true}) {
    LocalHttpServer huge([chunked](const HttpTestRequest&) {
      HttpTestResponse response;
      response.fill = 64u << 20;
      response.chunked = chunked;
      return response;
    }, &certificate);
    // Time limits far beyond the handshake's, which a busy machine can stretch
    // past a few seconds: the post must fail at the reply's length.
    EXPECT_FALSE(
        CEventPoster::PostJson(huge.Url("/events"), certificate.CaFile(), "{}", 60000, 120000, &status, &error));
    EXPECT_NE(error.find("longer than"), std::string::npos) << error;
    // Fewer bytes sent than the 64 MiB body shows that the client broke off and did not read to
    // the end before failing.
    EXPECT_LT(huge.BytesSent(), 64u << 20);
  }
}

// Text nested deeper than jsoncpp reads is bad input, never an exception.
TEST(AccountServices, DeeplyNestedJsonIsBadInput) {
  TempDir dir;
  const std::string log = (dir / "events.log").string();
  COnlineSettings settings;
  settings.siteUrl = L"https://site.example";
  CLocalAccountServices account(settings, log);
  // One level more than jsoncpp's default nesting limit of 1000, first as arrays and then as
  // objects, since both kinds of nesting count towards it.
  const std::wstring deep = std::wstring(1001, L'[') + std::wstring(1001, L']');
  std::wstring deepObject;
  for (int i = 0; i < 1001; ++i) deepObject += L"{\"a\":";
  deepObject += L"1" + std::wstring(1001, L'}');
  for (const std::wstring& text : {deep, deepObject}) {
    EXPECT_NO_THROW(account.GetStatistics()->SendEvent(L"1", text.c_str()));
    std::wstring page;
    EXPECT_NO_THROW(page = account.GetWeb()->BuildUrl(text.c_str(), L"page", L""));
    EXPECT_EQ(page, L"https://site.example/page");
  }
  // The event is kept as the text it was.
  std::ifstream in(log);
  std::string line;
  ASSERT_TRUE(std::getline(in, line));
  // Only the first line is read, which belongs to the array text: 1001 opening and 1001 closing
  // brackets make 2002 characters. Stored as a JSON string, the text adds no nesting, so the log
  // line itself still parses.
  EXPECT_EQ(ParseJson(line.substr(line.find('\t') + 1))["event"].asString().size(), 2002u);
}

TEST(AccountServices, RootObjectCanBeReplacedAndAdvertisingModuleIsBuiltIn) {
  // Set up before anything asks for the real services object, which this test gets further down
  // once the fake is taken out.
  testsupport::IsolatedEnvironment env;
  CLocalAccountServices fake(COnlineSettings{}, "");
  SetAccountServicesForTesting(&fake);
  EXPECT_EQ(GetAccountServices(), &fake);
  // The fake lives on this stack, so it is taken out before the test ends; null brings back the
  // program's own object.
  SetAccountServicesForTesting(nullptr);
  EXPECT_NE(GetAccountServices(), &fake);
  ReleaseAccountServices();

  const AdvertiseModuleEntryPoints* module = FindAdvertiseModule();
  ASSERT_NE(module, nullptr);
  IAdvertiseMgr* manager = module->getBLLAdvertiseMgrDLL();
  ASSERT_NE(manager, nullptr);
  // Both getters hand out one manager, and each is paired with its own release below, after the
  // last use of the pointer.
  EXPECT_EQ(module->getBLLAdvertiseMgrDLL2(), manager);
  manager->SetUserId(L"u");
  manager->OnClick(L"id", L"", L"");
  module->releaseBLLAdvertiseMgrDLL2();
  module->releaseBLLAdvertiseMgrDLL();
  // With true, the null is taken as the answer and the lookup finds no module. With false, the
  // built-in module comes back, at the same address as before.
  SetAdvertiseModuleForTesting(nullptr, true);
  EXPECT_EQ(FindAdvertiseModule(), nullptr);
  SetAdvertiseModuleForTesting(nullptr, false);
  EXPECT_EQ(FindAdvertiseModule(), module);
}

}  // namespace
