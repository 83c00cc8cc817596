// Online services of the application: usage events, the crash-report upload
// (also from a crashed child process), the update check with the updater
// launch, and the advertising bridge and recommendation texts. Every server
// is a local one started by the test.
#include <gtest/gtest.h>
#include <json/json.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "app/advertise_ui.h"
#include "app/dump_catch_upload.h"
#include "app/file_list_adapter.h"
#include "app/file_more_setting.h"
#include "app/recommend.h"
#include "app/update_check.h"
#include "app/usage_stats.h"
#include "foundation/text_codec.h"
#include "foundation/url_util.h"
#include "platform/effects/qae.h"
#include "platform/os/debug_output.h"
#include "platform/os/launcher.h"
#include "platform/os/window_messages.h"
#include "platform/vendor/account_services.h"
#include "tests/app/capturing_account.h"
#include "tests/support/alloc_counter.h"
#include "tests/support/http/local_http_server.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

using testapp::AccountValues;
using testapp::CapturingAccount;

// Fails the calling test on text that does not parse, but returns whatever root holds so the test
// goes on. JsonCpp reads a missing member as null, and null as an empty string, so comparing a
// field with "" does not tell an empty field from an absent one.
Json::Value ParseJson(const std::string& text) {
  Json::Value root;
  Json::CharReaderBuilder builder;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  std::string error;
  EXPECT_TRUE(reader->parse(text.data(), text.data() + text.size(), &root, &error)) << error << ": " << text;
  return root;
}


// Widens byte by byte without decoding, so it suits ASCII such as local addresses and paths; UTF-8
// text would come out wrong.
std::wstring Wide(const std::string& ascii) { return std::wstring(ascii.begin(), ascii.end()); }

// application/x-www-form-urlencoded back to its fields, in order.
std::vector<std::pair<std::string, std::string>> DecodeForm(const std::string& body) {
  // Turns + into a space and %XX into one byte, so %26 gives &. An escape cut off at the end of
  // the text stays as it is, and non-hex digits after % make stoi throw.
  auto decode = [](const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
      if (text[i] == '+') {
        out += ' ';
      } else if (text[i] == '%' && i + 2 < text.size()) {
        out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
        i += 2;
      } else {
        out += text[i];
      }
    }
    return out;
  };
  std::vector<std::pair<std::string, std::string>> fields;
  size_t start = 0;
  // The comparison includes body.size() so that an empty last field is counted: "a=1&" gives two
  // fields, and an empty body gives one with an empty name. A test that expects four fields
  // therefore also notices a stray separator.
  while (start <= body.size()) {
    size_t end = body.find('&', start);
    if (end == std::string::npos) end = body.size();
    const std::string pair = body.substr(start, end - start);
    // The pair is split at its first = before anything is decoded, so an encoded & or = inside a
    // value cannot divide it. A pair without = becomes a name with an empty value.
    const size_t equals = pair.find('=');
    fields.emplace_back(decode(pair.substr(0, equals)), equals == std::string::npos ? "" : decode(pair.substr(equals + 1)));
    start = end + 1;
  }
  return fields;
}

// ---- usage events ----

TEST(UsageStats, OnlyTheSwitchValueOneSendsAnything) {
  // The values 01 and true are here to show that the switch is compared as text: a numeric or
  // boolean reading would let them through.
  const std::pair<const wchar_t*, bool> cases[] = {{L"1", true}, {L"0", false}, {L"true", false}, {L"01", false},
                                                   {L"", false}};
  for (const auto& [value, sends] : cases) {
    SCOPED_TRACE(testing::Message() << UnicodeToUtf8Str(value));
    CapturingAccount account(AccountValues({{L"StatisticsSwitch", value}}));
    ReportRenameStats();
    ReportProcessStats();
    // Each of the two reports sends one event of its own when the switch is on, hence 2 or
    // nothing.
    EXPECT_EQ(account.events.size(), sends ? 2u : 0u);
  }
}

TEST(UsageStats, RenameEventIsExactAndStartEventDescribesTheMachine) {
  CapturingAccount account(AccountValues({{L"StatisticsSwitch", L"1"}}));
  ReportRenameStats();
  ReportProcessStats();
  ASSERT_EQ(account.events.size(), 2u);
  EXPECT_EQ(account.events[0].first, L"1");
  // Compared as a whole string, so key order and the lack of spaces count too. JsonCpp writes
  // object members sorted by name, which puts button first and window last.
  EXPECT_EQ(account.events[0].second,
            L"{\"button\":\"<重命名>icon\",\"ext_data\":{\"operate_rename\":\"1\"},\"type\":\"click\","
            L"\"window\":\"RenameFileWindow\"}");
  EXPECT_EQ(account.events[1].first, L"2");
  const Json::Value start = ParseJson(UnicodeToUtf8Str(account.events[1].second));
  EXPECT_EQ(start["type"].asString(), "process");
  EXPECT_FALSE(start.isMember("window"));
  EXPECT_EQ(start["ext_data"]["system_bits"].asString(), sizeof(void*) == 8 ? "x64" : "x32");
  // A GUID in text form is 32 hex digits and 4 hyphens.
  EXPECT_EQ(start["ext_data"]["machine_id"].asString().size(), 36u);
  EXPECT_FALSE(start["ext_data"]["system_ver"].asString().empty());
}

TEST(UsageStats, MachineIdReadsTheUuidAsAGuid) {
  // The first three groups are stored low byte first: 33 22 11 00 reads as 00112233, 55 44 as 4455
  // and 77 66 as 6677. The last eight bytes are read in the order they stand.
  const std::array<std::uint8_t, 16> bytes{0x33, 0x22, 0x11, 0x00, 0x55, 0x44, 0x77, 0x66,
                                           0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF};
  EXPECT_EQ(UuidToStringW(bytes), L"00112233-4455-6677-8899-aabbccddeeff");
  EXPECT_EQ(HotKeyText(112, 2), L"Ctrl+F1");
  // The modifiers are bits, 1 for Alt, 2 for Ctrl and 4 for Shift, and the text names them in a
  // fixed order whatever order they were combined in. Key code 0 means no hot key, so the next
  // line expects an empty text despite its modifier.
  EXPECT_EQ(HotKeyText('R', 2 | 4 | 1), L"Ctrl+Shift+Alt+R");
  EXPECT_EQ(HotKeyText(0, 2), L"");
}

TEST(UsageStats, RecordingAndSettingsEventsCarryTheSettings) {
  testsupport::IsolatedEnvironment env;
  CapturingAccount account(AccountValues({{L"StatisticsSwitch", L"1"}}));
  CArgOutput args;
  args.sourceMode = SOURCE_MODE_MIC;
  args.formatId = 1;
  args.sampleRate = 44100;
  args.channels = 2;
  args.quality = 256.0;
  args.splitOn = false;
  // The first argument picks the side, false for the microphone and true for the speaker, and the
  // last one switches the effect on. The first report thus has noise suppression on the microphone
  // alone; AGC is switched on for both sides before the second.
  args.SetEffectArg(false, AE_EFFECT_NOISE_SUPPRESS, nullptr, false, true);
  args.SetEffectArg(false, AE_EFFECT_AGC, nullptr, false, false);
  args.SetEffectArg(true, AE_EFFECT_AGC, nullptr, false, false);
  CFileMoreSetting more;
  IOutputCall::COutputCallInfo info;
  // This index is what the event reports as success_count, so the first event must say 2.
  info.fileIndex = 2;
  ReportRecordStats(args, more, info);
  args.splitOn = true;
  args.splitMs = 60000;
  // One filled tag is enough to turn operate_id3 from 0 to 1 in the second recording event.
  args.id3Album = L"A";
  args.SetEffectArg(false, AE_EFFECT_AGC, nullptr, false, true);
  args.SetEffectArg(true, AE_EFFECT_AGC, nullptr, false, true);
  ReportRecordStats(args, more, info);
  more.hotKeys.clear();
  // Leaves a single hot key, id 1 with key 112 and Ctrl, so the settings event must name Ctrl+F1
  // for start and stop and leave the main-window key empty.
  more.hotKeys[1] = CHotKeyInfo{1, 112, 2};
  ReportSettingsStats(more, args);
  ASSERT_EQ(account.events.size(), 3u);

  const Json::Value first = ParseJson(UnicodeToUtf8Str(account.events[0].second))["ext_data"];
  EXPECT_EQ(first["export_format"].asString(), "mp3");
  EXPECT_EQ(first["output_device"].asString(), "microphone");
  EXPECT_EQ(first["soundtrack"].asString(), "2");
  EXPECT_EQ(first["sampling_rate"].asString(), "44100");
  // The number is written with six decimals, as a plain %f does, and the unit follows without a
  // space.
  EXPECT_EQ(first["quality"].asString(), "256.000000kbps");
  EXPECT_EQ(first["setting_split"].asString(), "0 ms");
  EXPECT_EQ(first["operate_id3"].asString(), "0");
  EXPECT_EQ(first["result"]["success_count"].asString(), "2");
  EXPECT_EQ(first["result"]["failures_count"].asString(), "0");
  // Sound_optimization is a string that itself holds JSON, not a nested object, so it takes a
  // second parse.
  const Json::Value effects = ParseJson(first["Sound_optimization"].asString());
  EXPECT_EQ(effects["micro"].asString(), "denoise");
  EXPECT_EQ(effects["speaker"].asString(), "");

  const Json::Value second = ParseJson(UnicodeToUtf8Str(account.events[1].second))["ext_data"];
  EXPECT_EQ(second["setting_split"].asString(), "60000 ms");
  EXPECT_EQ(second["operate_id3"].asString(), "1");
  const Json::Value both = ParseJson(second["Sound_optimization"].asString());
  // Effects that are on are joined by a comma, noise suppression before AGC; the same AGC switch
  // has a different name on each side.
  EXPECT_EQ(both["micro"].asString(), "denoise,mic_enhance");
  EXPECT_EQ(both["speaker"].asString(), "System _enhance");

  const Json::Value settings = ParseJson(UnicodeToUtf8Str(account.events[2].second));
  EXPECT_EQ(settings["window"].asString(), "MoreOptionWindow");
  EXPECT_EQ(settings["button"].asString(), "<关闭>按钮");
  // The settings event gives the split as an on/off flag, while the recording events above give
  // its length in milliseconds under the same key.
  EXPECT_EQ(settings["ext_data"]["setting_split"].asString(), "1");
  EXPECT_EQ(settings["ext_data"]["setting_hotkey"]["hotkey_start_stop"].asString(), "Ctrl+F1");
  EXPECT_EQ(settings["ext_data"]["setting_hotkey"]["hotkey_open_main"].asString(), "");
  EXPECT_EQ(settings["ext_data"]["operate_id3"]["id3_album"].asString(), "1");
  EXPECT_EQ(settings["ext_data"]["operate_id3"]["id3_title"].asString(), "0");
  // ReportSettingsStats works on the caller's settings object: one hot key went in and four are
  // there afterwards. Code that counts or saves the keys after a report sees the added ones.
  EXPECT_EQ(more.hotKeys.size(), 4u);
}

// What the user typed into the tags and the name of the chosen microphone
// stay on the machine: the settings event the server receives, and the line
// the event log keeps, say only whether each is set.
TEST(UsageStats, TheSettingsEventSaysWhetherTagsAndMicrophoneAreSetNeverWhatTheyHold) {
  testsupport::IsolatedEnvironment env;
  testsupport::TempDir dir;
  TestCertificate certificate(dir.path());
  ASSERT_TRUE(certificate.Made());
  LocalHttpServer server([](const HttpTestRequest&) { return HttpTestResponse{200, "ok"}; }, &certificate);
  COnlineSettings settings = AccountValues({{L"StatisticsSwitch", L"1"}});
  settings.eventUrl = Wide(server.Url("/events"));
  settings.caBundle = Wide(certificate.CaFile());
  const fs::path log = dir / "data" / "statistics-events.log";

  CArgOutput typed;
  typed.micName = L"Jane's AirPods Pro";
  typed.id3Title = L"Call with Dr. Smith about test results";
  typed.id3Artist = L"Jane Doe";
  typed.id3Album = L"Clinic 分院";
  typed.id3Year = L"1987";
  typed.id3Genre = L"Private notes";
  // Starts as a copy and empties just the six personal fields, so the two events can differ only
  // by what those fields hold.
  CArgOutput blank = typed;
  blank.micName.clear();
  blank.id3Title.clear();
  blank.id3Artist.clear();
  blank.id3Album.clear();
  blank.id3Year.clear();
  blank.id3Genre.clear();
  {
    // Uses the real account services instead of the capturing one, so the event passes through the
    // log file and the https request, the two places searched below.
    CLocalAccountServices account(settings, log.string());
    SetAccountServicesForTesting(&account);
    CFileMoreSetting more;
    ReportSettingsStats(more, typed);
    ReportSettingsStats(more, blank);
    // The events have to be flushed before the account is uninstalled and destroyed, because the
    // server's request list is read right after this block.
    account.FlushEvents();
    SetAccountServicesForTesting(nullptr);
  }
  const auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 2u);
  const std::string logged = testsupport::ReadFileBytes(log);
  // Two single words join the full values, so that a shortened or cut-up name would be found as
  // well.
  for (const std::wstring& text : {typed.micName, typed.id3Title, typed.id3Artist, typed.id3Album,
                                   typed.id3Year, typed.id3Genre, std::wstring(L"AirPods"), std::wstring(L"Smith")}) {
    SCOPED_TRACE(UnicodeToUtf8Str(text));
    for (const auto& request : requests) EXPECT_EQ(request.body.find(UnicodeToUtf8Str(text)), std::string::npos);
    EXPECT_EQ(logged.find(UnicodeToUtf8Str(text)), std::string::npos);
  }
  // The typed settings were reported first, so request 0 must carry 1 in each field and request 1
  // must carry 0. This relies on events arriving in the order they were reported.
  for (size_t i = 0; i < requests.size(); ++i) {
    const std::string set = i == 0 ? "1" : "0";
    const Json::Value ext = ParseJson(requests[i].body)["event"]["ext_data"];
    EXPECT_EQ(ext["setting_microphone"].asString(), set);
    for (const char* tag : {"id3_title", "id3_artist", "id3_date", "id3_album", "id3_style"})
      EXPECT_EQ(ext["operate_id3"][tag].asString(), set) << tag;
  }
}

// ---- crash-report upload ----

// The log service: https on 127.0.0.1 with a certificate the upload is given.
struct UploadFixture {
  // The handler can be replaced to play a failing or oversized server; by default it answers 200
  // with a short text that the upload shows to the user.
  explicit UploadFixture(LocalHttpServer::Handler handler = [](const HttpTestRequest&) {
    return HttpTestResponse{200, "收到"};
  })
      : account(AccountValues({{L"UserId", L"u&1"}, {L"VersionInfo", L"rec=3"}})),
        certificate(dir.path()),
        server(std::move(handler), &certificate) {}
  std::unique_ptr<CBLLDumpCatchUpload> Upload() {
    return std::make_unique<CBLLDumpCatchUpload>(Wide(server.Url("/")), certificate.CaFile());
  }
  // Member order matters: the certificate is made in dir and the server is given the certificate,
  // so each has to be constructed before the one that uses it, and destruction runs the other way
  // round.
  CapturingAccount account;
  testsupport::TempDir dir;
  TestCertificate certificate;
  LocalHttpServer server;
};

TEST(CrashUpload, ExceptionTextHoldsTheNameAndTheRecord) {
  // Without an exception, or with pointers whose record is null, the text is the report name
  // alone.
  EXPECT_EQ(CBLLDumpCatchUpload::FormatExceptionText(nullptr, "a.dmp"), "a.dmp");
  CrashExceptionPointers empty;
  EXPECT_EQ(CBLLDumpCatchUpload::FormatExceptionText(&empty, "a.dmp"), "a.dmp");
  // The fields are code, flags, address and parameter count. The address is padded to the width of
  // a pointer: on a 64-bit build eight zeros come before 00401000.
  CrashExceptionRecord record{0xC0000005, 0, 0x00401000, 2};
  CrashExceptionPointers pointers{&record};
  EXPECT_EQ(CBLLDumpCatchUpload::FormatExceptionText(&pointers, "a.dmp"),
            "a.dmpExceptionCode:0xc0000005,ExceptionFlags:0x00000000,ExceptionAddress:0x" +
                std::string(sizeof(void*) * 2 - 8, '0') + "00401000,NumberParameters:0x00000002\n\n\n");
}

TEST(CrashUpload, FirstReportIsPostedOnceWithItsFourFieldsEncoded) {
  UploadFixture f;
  ASSERT_TRUE(f.certificate.Made());
  const auto owned = f.Upload();
  CBLLDumpCatchUpload& upload = *owned;
  CrashExceptionRecord record{11, 1, 0x10, 0};
  CrashExceptionPointers pointers{&record};
  // The name contains &, =, + and %, the characters that would split or change a form field if
  // they went out unencoded.
  EXPECT_EQ(upload.OnDump(&pointers, "a&b=c+%.report"), 1);
  EXPECT_EQ(upload.LastOutcome(), CrashReportOutcome::Done);
  // OnDump returns 1 for a report it does not take as well, so only LastOutcome tells the two
  // apart. One upload object sends one report, which is why tests that need more make a new one.
  EXPECT_EQ(upload.OnDump(&pointers, "second.report"), 1);
  EXPECT_EQ(upload.LastOutcome(), CrashReportOutcome::NotTaken);
  const auto requests = f.server.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "POST");
  // The upload adds the page name to the base address it was given, here one that ends in a slash;
  // the crashed-child test passes the address without a path.
  EXPECT_EQ(requests[0].target, "/DoLoadLog.php");
  const auto fields = DecodeForm(requests[0].body);
  ASSERT_EQ(fields.size(), 4u);
  EXPECT_EQ(fields[0].first, "exception");
  EXPECT_EQ(fields[0].second, CBLLDumpCatchUpload::FormatExceptionText(&pointers, "a&b=c+%.report"));
  EXPECT_EQ(fields[1], (std::pair<std::string, std::string>{"mcode", UnicodeToUtf8Str(MakeMachineCode())}));
  EXPECT_EQ(fields[2], (std::pair<std::string, std::string>{"uid", "u&1"}));
  // The program's own version code: no setting stands in for it.
  EXPECT_EQ(fields[3], (std::pair<std::string, std::string>{"vform", UnicodeToUtf8Str(GetProgramVersionText())}));
  // On success the server's reply becomes the message text under this caption; a failure uses
  // another caption, as the next test checks.
  EXPECT_EQ(upload.lastCaption, L"提示");
  EXPECT_EQ(upload.lastText, L"收到");
}

TEST(CrashUpload, FailureIsKeptForLaterAndNoOrAPlainAddressSendsNothing) {
  UploadFixture f;
  // Nothing listens on this port, so the connection fails. The time limit below keeps a dead
  // server from holding up the program for longer than 40 seconds.
  CBLLDumpCatchUpload closed(Wide("https://127.0.0.1:" + std::to_string(UnusedLocalPort())));
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(closed.OnDump(nullptr, "x.report"), 1);
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(40));
  EXPECT_EQ(closed.lastCaption, L"错误");
  EXPECT_FALSE(closed.lastText.empty());
  EXPECT_EQ(closed.LastOutcome(), CrashReportOutcome::Failed);

  // The report names the user and the machine: an http address gets nothing.
  testsupport::TempDir dir;
  // Debug output goes to a file until it is reset with an empty path. The reset comes before the
  // file is read, and it keeps later tests from writing into this folder.
  SetDebugOutputFile((dir / "debug.txt").string());
  CBLLDumpCatchUpload none(L"");
  EXPECT_EQ(none.OnDump(nullptr, "x.report"), 1);
  LocalHttpServer plain([](const HttpTestRequest&) { return HttpTestResponse{200, "ok"}; });
  CBLLDumpCatchUpload clear(Wide(plain.Url("/")));
  EXPECT_EQ(clear.OnDump(nullptr, "x.report"), 1);
  SetDebugOutputFile("");
  for (const auto* upload : {&none, &clear}) {
    EXPECT_TRUE(upload->lastCaption.empty());
    EXPECT_EQ(upload->LastOutcome(), CrashReportOutcome::Done);  // nowhere to send it: not kept
  }
  const std::string debug = testsupport::ReadFileBytes(dir / "debug.txt");
  EXPECT_NE(debug.find("no log service address is set"), std::string::npos);
  EXPECT_NE(debug.find("no https address, the report is not sent"), std::string::npos);
  EXPECT_TRUE(f.server.Requests().empty());
  EXPECT_TRUE(plain.Requests().empty());
}

// A server cannot make the upload hold more than a status answer: a 64 MiB
// reply fails it at its limit, the memory does not grow by it, and the log
// keeps the start of a reply only.
TEST(CrashUpload, AHugeReplyFailsAtTheLimitAndTheLogKeepsTheStartOfAReply) {
  // What an upload with a short answer takes (the TLS session, the system's
  // certificates, libcurl's buffers): the huge reply may take no more.
  std::size_t usual = 0;
  {
    // The baseline runs in a block of its own, so its server and upload are gone before the large
    // replies are measured.
    UploadFixture f;
    const auto upload = f.Upload();
    const auto growth = testsupport::PeakHeapGrowth([&] { upload->OnDump(nullptr, "x.report"); });
    ASSERT_EQ(upload->lastCaption, L"提示");
    // PeakHeapGrowth may give no value. The baseline is then 0, but the comparison below is
    // skipped as well, because it runs only when a growth was measured.
    usual = growth.value_or(0);
  }
  // Both ways of sending matter: an announced length can be refused from the header, while a
  // chunked reply has no length in advance and has to be stopped as it arrives.
  for (bool chunked : {false, true}) {
    SCOPED_TRACE(chunked ? "chunked" : "announced");
    UploadFixture f([chunked](const HttpTestRequest&) {
      HttpTestResponse response;
      // 64u << 20 is 67108864 bytes.
      response.fill = 64u << 20;
      response.chunked = chunked;
      return response;
    });
    testsupport::TempDir dir;
    SetDebugOutputFile((dir / "debug.txt").string());
    const auto upload = f.Upload();
    const auto growth = testsupport::PeakHeapGrowth([&] { EXPECT_EQ(upload->OnDump(nullptr, "x.report"), 1); });
    SetDebugOutputFile("");
    if (growth) {
      // The allowance above the baseline is twice the reply limit, which leaves room for a buffer
      // that doubles as it grows, plus 262144 bytes of slack.
      EXPECT_LT(*growth, usual + CBLLDumpCatchUpload::kMaxReplySize * 2 + (256u << 10));
    }
    EXPECT_EQ(upload->lastCaption, L"错误");
    EXPECT_EQ(upload->LastOutcome(), CrashReportOutcome::Failed);
    // Fewer bytes sent than the full reply shows that the upload dropped the connection instead of
    // reading to the end and discarding the rest.
    EXPECT_LT(f.server.BytesSent(), 64u << 20);
    EXPECT_LT(testsupport::ReadFileBytes(dir / "debug.txt").size(), 1024u);
  }
  // A reply within the limit is kept whole; the log holds its start.
  UploadFixture f([](const HttpTestRequest&) { return HttpTestResponse{200, std::string(6000, 'r')}; });
  testsupport::TempDir dir;
  SetDebugOutputFile((dir / "debug.txt").string());
  const auto upload = f.Upload();
  upload->OnDump(nullptr, "x.report");
  SetDebugOutputFile("");
  // All 6000 characters reach the message text, yet the debug file stays under 600 bytes, so the
  // cut applies to the log only.
  EXPECT_EQ(upload->lastText, std::wstring(6000, L'r'));
  const std::string debug = testsupport::ReadFileBytes(dir / "debug.txt");
  EXPECT_NE(debug.find("rrrr"), std::string::npos);
  EXPECT_LT(debug.size(), 600u);
}

TEST(CrashUpload, ReportOfACrashedChildIsSentAtTheNextStart) {
  UploadFixture f;
  testsupport::TempDir spool;
  // A real crash needs a process of its own. The child installs the handler, raises the signal and
  // leaves its report in spool for the parent.
  const pid_t pid = fork();
  if (pid == 0) {
    if (InstallCrashHandler(spool.path().string())) raise(SIGSEGV);
    // Reached only if the handler could not be installed or the signal did not end the child; the
    // parent then sees a normal exit and stops at WIFSIGNALED. _exit skips the destructors, so the
    // child does not delete the temporary folders it shares with the parent.
    _exit(1);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGSEGV);

  CBLLDumpCatchUpload upload(Wide(f.server.Url("")), f.certificate.CaFile());
  // The observer has to be registered before the delivery, which hands each pending report to it;
  // the return value counts the one delivered.
  RegisterDumpObserver(&upload);
  EXPECT_EQ(DeliverPendingCrashReports(spool.path().string()), 1);
  UnregisterDumpObserver(&upload);
  const auto requests = f.server.Requests();
  ASSERT_EQ(requests.size(), 1u);
  const auto fields = DecodeForm(requests[0].body);
  ASSERT_EQ(fields.size(), 4u);
  // Only the start and the ending of the report name are fixed. The code after it is the signal
  // number: 0x0000000b is 11, SIGSEGV on Linux.
  EXPECT_EQ(fields[0].second.rfind("crash-", 0), 0u);
  EXPECT_NE(fields[0].second.find(".reportExceptionCode:0x0000000b,"), std::string::npos) << fields[0].second;
  EXPECT_TRUE(fs::is_empty(spool.path()));  // delivered: gone
}

// A report whose upload fails is offered at the next starts, a bounded
// number of times, and then set aside: no server can make every start fail
// or the reports pile up.
TEST(CrashUpload, AReportThatCannotBeSentIsTriedAFewTimesThenSetAside) {
  // A reply arrives, but its status 500 counts as a failed upload just as an unreachable server
  // does.
  UploadFixture f([](const HttpTestRequest&) { return HttpTestResponse{500, "busy"}; });
  testsupport::TempDir spool;
  const pid_t pid = fork();
  if (pid == 0) {
    if (InstallCrashHandler(spool.path().string())) raise(SIGABRT);
    _exit(1);
  }
  waitpid(pid, nullptr, 0);
  // Runs one start more than the number of tries. With a limit of 3, for example, the request
  // count would go 1, 2, 3, 3: the extra start must not send anything.
  for (int start = 1; start <= kCrashReportTries + 1; ++start) {
    SCOPED_TRACE(start);
    const auto upload = f.Upload();  // one per process, as at each start
    RegisterDumpObserver(upload.get());
    DeliverPendingCrashReports(spool.path().string());
    UnregisterDumpObserver(upload.get());
    EXPECT_EQ(f.server.Requests().size(), static_cast<size_t>(std::min(start, kCrashReportTries)));
  }
  // Asserted, not just expected, because the directory iterator below throws if the folder is not
  // there.
  ASSERT_TRUE(fs::exists(spool / "unsent"));
  int kept = 0;
  // Adds 1 for each file with the report extension and 0 for others, so further files in the
  // folder do not disturb the count.
  for (const auto& entry : fs::directory_iterator(spool.path())) kept += entry.path().extension() == ".report";
  EXPECT_EQ(kept, 0);
  int setAside = 0;
  for (const auto& entry : fs::directory_iterator(spool / "unsent")) setAside += entry.path().extension() == ".report";
  EXPECT_EQ(setAside, 1);
}

// ---- update check ----

TEST(UpdateCheck, ALatestVersionIsNewerByItsNumbers) {
  // A latest version without dots is compared with the digits of the current one run together: 380
  // beats 372, while 38 and 3 do not. With dots it is compared part by part, so 3.10 beats 3.7.2.
  // Text without digits is never newer.
  const struct { const wchar_t* latest; bool newer; } cases[] = {
      {L"380", true},   {L"372", false}, {L"3", false},     {L"", false},       {L"1000", true},
      {L"38", false},   {L"3.8.0", true}, {L"3.7.2", false}, {L"3.10", true},   {L"v", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsNewerVersion(c.latest, L"3.7.2"), c.newer) << UnicodeToUtf8Str(c.latest);
}

TEST(UpdateCheck, VersionsCompareAsNumbers) {
  // Parts compare as numbers, so 10 is above 9, and missing parts count as zero, so 1.0 equals
  // 1.0.0. When the numbers are equal the rest of the text decides, as in 1.0.0b against 1.0.0a.
  const struct { const wchar_t* a; const wchar_t* b; int sign; } cases[] = {
      {L"3.10.0", L"3.9.0", 1}, {L"3.9.0", L"3.10.0", -1}, {L"1.0", L"1.0.0", 0},  {L"1.0.1", L"1.0", 1},
      {L"2.0.0", L"10.0.0", -1}, {L"1.2.3", L"1.2.3", 0},  {L"", L"1.0", -1},     {L"1.0.0b", L"1.0.0a", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(UnicodeToUtf8Str(c.a) + " vs " + UnicodeToUtf8Str(c.b));
    const int result = CompareVersionText(c.a, c.b);
    // Reduces the result to -1, 0 or 1, since its sign is all the test relies on.
    EXPECT_EQ((result > 0) - (result < 0), c.sign);
  }
}

// One row of the dialog test. answer is what each dialog returns, where 1 means yes and 0 or 2
// means no. The two lists run in parallel, one entry per dialog in the order shown, so they must
// have the same length; an empty cancel text means the dialog has no cancel button.
struct UpdaterCase {
  const wchar_t* latest;
  const wchar_t* force;
  int answer;
  bool fromMenu;
  std::vector<std::wstring> expectedLines;
  std::vector<std::wstring> expectedCancel;
  bool spawns;
};

TEST(UpdateCheck, DialogsAndLaunchFollowVersionsForceAndAnswer) {
  // Read at run time so that the up-to-date rows follow the program's version. The other rows rest
  // on that version lying between 0.1 and 999.0.
  const std::wstring current = GetProgramVersionText();
  const std::wstring ask = L"检测到新版本，是否关闭软件并更新？";
  const UpdaterCase cases[] = {
      {current.c_str(), L"0", 1, true, {L"当前已是最新版！"}, {L""}, false},
      {current.c_str(), L"0", 1, false, {}, {}, false},
      {L"0.1", L"0", 1, true, {L"当前已是最新版！"}, {L""}, false},
      // The account services' bare form: the digits of the current version as one number.
      {L"38", L"0", 1, true, {L"当前已是最新版！"}, {L""}, false},
      {L"1000", L"0", 1, false, {ask}, {L"取消"}, true},
      {L"999.0", L"0", 0, true, {ask}, {L"取消"}, false},
      {L"999.0", L"0", 1, false, {ask}, {L"取消"}, true},
      // A forced update has no cancel; closing its dialog is still a no.
      {L"999.0", L"1", 0, true, {ask}, {L""}, false},
      {L"999.0", L"1", 2, true, {ask}, {L""}, false},
      {L"999.0", L"1", 1, true, {ask}, {L""}, true},
      // No latest version known: the server could not be reached, which is said when asked.
      {L"", L"0", 1, true, {L"检查更新失败，无法连接更新服务器！"}, {L""}, false},
      {L"", L"0", 1, false, {}, {}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(UnicodeToUtf8Str(c.latest) + " force " + UnicodeToUtf8Str(c.force));
    CapturingAccount account(AccountValues({{L"LatestVersion", c.latest}, {L"ForceUpdate", c.force}}));
    RecordingLauncher launcher;
    std::vector<CUpdateDialog> shown;
    CUpdaterEnvironment env;
    // Notes each dialog and answers for the user. The lambda refers to shown and c of this pass,
    // so the environment has to be replaced before either goes out of use.
    env.dialog = [&](const CUpdateDialog& d) { shown.push_back(d); return c.answer; };
    env.updaterPath = L"/bin/true";
    env.modulePath = L"/opt/x y/app";
    env.processId = 1234;
    env.launcher = &launcher;
    SetUpdaterEnvironment(env);
    // The result says whether the updater was started; being up to date, a no, and an unreachable
    // server all give false.
    EXPECT_EQ(LaunchUpdater(nullptr, L"https://site.example/", c.fromMenu), c.spawns);
    ASSERT_EQ(shown.size(), c.expectedLines.size());
    for (size_t i = 0; i < shown.size(); ++i) {
      EXPECT_EQ(shown[i].line, c.expectedLines[i]);
      EXPECT_EQ(shown[i].cancelText, c.expectedCancel[i]);
      EXPECT_EQ(shown[i].title, L"提示");
    }
    const auto calls = launcher.Calls();
    ASSERT_EQ(calls.size(), c.spawns ? 1u : 0u);
    if (c.spawns) {
      EXPECT_EQ(calls[0].target, "/bin/true");
      // Each argument is a string of its own, so the space in the module path needs no quoting.
      // The order is fixed, and the https test picks the address by its index, 2.
      EXPECT_EQ(calls[0].args, (std::vector<std::string>{"/appfile=/opt/x y/app", "/ppid=1234",
                                                         "/urlbasemain=https://site.example/",
                                                         "/verinfo=" + UnicodeToUtf8Str(current)}));
    }
  }
  // The environment still refers to the launcher and dialog list of the last pass, which no longer
  // exist; clearing it keeps later tests from reaching them.
  SetUpdaterEnvironment({});
}

TEST(UpdateCheck, MissingUpdaterShowsCodeTwo) {
  // No path, a path to nothing and a relative path all end in the same error.
  for (const wchar_t* path : {L"", L"/nonexistent/updater", L"relative/updater"}) {
    CapturingAccount account(AccountValues({{L"LatestVersion", L"999"}}));
    std::vector<CUpdateDialog> shown;
    CUpdaterEnvironment env;
    env.dialog = [&](const CUpdateDialog& d) { shown.push_back(d); return 1; };
    env.updaterPath = path;
    SetUpdaterEnvironment(env);
    // Without a launcher or a usable path here, a settings file could still name an updater; the
    // isolated environment has none.
    testsupport::IsolatedEnvironment isolated;  // no [Updater] Path set in any settings file
    EXPECT_FALSE(LaunchUpdater(nullptr, L"", true));
    // The question comes first and is answered yes; only then does the failed start show, so the
    // error is the second dialog.
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[1].line, L"Error:无法启动更新器,2");
  }
  SetUpdaterEnvironment({});
}

TEST(UpdateCheck, OnlyAnHttpsSiteAddressReachesTheUpdater) {
  // Besides other schemes, the refused rows hold a bare host name, something that looks like an
  // option, and an https prefix with no host. The empty address is allowed and arrives as an
  // argument with nothing after its equals sign.
  const struct { const wchar_t* baseUrl; bool spawns; } cases[] = {
      {L"https://update.example:8443/v2/", true},
      {L"", true},  // none set: the updater's own choice
      {L"http://update.example/", false},
      {L"file:///home/user/evil", false},
      {L"update.example", false},
      {L"--help", false},
      {L"https://", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(UnicodeToUtf8Str(c.baseUrl));
    CapturingAccount account(AccountValues({{L"LatestVersion", L"999"}}));
    RecordingLauncher launcher;
    std::vector<CUpdateDialog> shown;
    CUpdaterEnvironment env;
    env.dialog = [&](const CUpdateDialog& d) { shown.push_back(d); return 1; };
    env.updaterPath = L"/bin/true";
    env.modulePath = L"/opt/app";
    env.launcher = &launcher;
    SetUpdaterEnvironment(env);
    EXPECT_EQ(LaunchUpdater(nullptr, c.baseUrl, true), c.spawns);
    const auto calls = launcher.Calls();
    ASSERT_EQ(calls.size(), c.spawns ? 1u : 0u);
    if (c.spawns) {
      EXPECT_EQ(calls[0].args[2], "/urlbasemain=" + UnicodeToUtf8Str(c.baseUrl));
    } else {
      // The user is told why, before being asked to close the program.
      ASSERT_EQ(shown.size(), 1u);
      EXPECT_EQ(shown[0].line, L"Error:更新服务地址不是 https 地址");
    }
  }
  SetUpdaterEnvironment({});
}

TEST(UpdateCheck, UpdaterReceivesItsArgumentsUnchanged) {
  testsupport::TempDir dir;
  // Spaces and both kinds of quotes in the folder name would break a launch that went through a
  // shell command line.
  const fs::path folder = dir / "up date \"q\" 'x'";
  fs::create_directories(folder);
  const fs::path updater = folder / "updater";
  std::ofstream(updater) << "#!/bin/sh\nout=\"$0.args\"\n: > \"$out.tmp\"\n"
                            "for a in \"$@\"; do printf '%s\\n' \"$a\" >> \"$out.tmp\"; done\nmv \"$out.tmp\" \"$out\"\n";
  fs::permissions(updater, fs::perms::owner_all);

  // The setting holds shell syntax and differs from the program's version, so the last argument
  // shows both that nothing ran it and that it was not used.
  CapturingAccount account(AccountValues({{L"LatestVersion", L"999"}, {L"VersionInfo", L"v; rm -rf $HOME"}}));
  const std::string version = UnicodeToUtf8Str(GetProgramVersionText());
  CUpdaterEnvironment env;
  env.dialog = [](const CUpdateDialog&) { return 1; };
  // No launcher and no process id are set here, so the default launcher starts a real process and
  // the /ppid argument falls back to this one's id.
  env.updaterPath = Utf8ToUnicodeStr(updater.string());
  env.modulePath = Utf8ToUnicodeStr((folder / "my app").string());
  SetUpdaterEnvironment(env);
  ASSERT_TRUE(LaunchUpdater(nullptr, L"https://site.example/a b?x=\"1\"", true));
  SetUpdaterEnvironment({});

  const fs::path out = folder / "updater.args";
  // The updater runs on its own after LaunchUpdater returns, so the test polls for its file: 2400
  // waits of 25 ms, 60 seconds at most.
  for (int i = 0; i < 2400 && !fs::exists(out); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(25));
  std::ifstream in(out);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  EXPECT_EQ(lines, (std::vector<std::string>{"/appfile=" + (folder / "my app").string(),
                                             "/ppid=" + std::to_string(getpid()),
                                             "/urlbasemain=https://site.example/a b?x=\"1\"",
                                             "/verinfo=" + version}));  // the program's own, not a setting
}

// ---- advertising ----

struct CopyDataRecorder : IMessageTarget {
  std::vector<std::pair<std::int32_t, std::wstring>> got;
  // The data behind a WM_COPYDATA message is valid only while it is handled, so the text is copied
  // into got and no pointer is kept. Returning 1 reports the message as processed.
  LRESULT HandleWindowMessage(HWND, UINT msg, WPARAM, LPARAM l) override {
    if (msg != WM_COPYDATA) return 0;
    const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(l);
    const auto* cmd = static_cast<const CCopyDataCmd*>(data->lpData);
    EXPECT_EQ(data->cbData, sizeof(CCopyDataCmd));
    EXPECT_EQ(cmd->script, nullptr);  // the script travels as text
    got.emplace_back(cmd->cmd, cmd->text);
    return 1;
  }
};

TEST(Advertising, StatusScriptsAreEscapedAndNeedAHostWindow) {
  SetUiThread();
  CopyDataRecorder recorder;
  CBLLAdvertiseUI ui;
  ui.OnAdStatus(L"ready");  // no host window yet: nothing
  ui.hostWindow = CreateMessageWindow(&recorder);
  ui.OnAdStatus(L"ready");
  // The quote and the backslash get a backslash in front, the line break becomes \n, and < becomes
  // \x3C, so the text can end neither the string literal nor a script element around it.
  ui.OnAdStatus(L"a'b\\');alert(1);//\n</script>");
  ui.OnAdStatus(std::wstring(300, L'x').c_str());  // does not fit the record: not sent
  DestroyMessageWindow(ui.hostWindow);
  // Of the four calls, the one before the window existed and the one with 300 characters leave no
  // record.
  ASSERT_EQ(recorder.got.size(), 2u);
  EXPECT_EQ(recorder.got[0].first, ID_COPYDATA_AD_STATUS);
  EXPECT_EQ(recorder.got[0].second, L"adStatus('ready')");
  EXPECT_EQ(recorder.got[1].second, L"adStatus('a\\'b\\\\\\');alert(1);//\\n\\x3C/script>')");
}

struct FakeManager : IAdvertiseMgr {
  std::vector<std::wstring> clicks;
  // Joins the three arguments with a bar, so one string shows what the manager was given and in
  // which order.
  void OnClick(const wchar_t* a0, const wchar_t* a1, const wchar_t* a2) override {
    clicks.push_back(std::wstring(a0) + L"|" + a1 + L"|" + a2);
  }
  void SetUI(IBLLAdvertiseMgrInterface*) override {}
  void SetUserId(const wchar_t*) override {}
};

struct FakeHost : IBLLAdvertiseUI {
  int clicks = 0;
  void OnAdClick(CBLLAdvertiseUI*) override { ++clicks; }
};

struct FakeCall : IJsCallContext {
  std::vector<std::wstring> args;
  // An index past the end reads as the text undefined, the way a script sees an argument that was
  // not passed.
  std::wstring ArgText(int i) const override { return i < static_cast<int>(args.size()) ? args[i] : L"undefined"; }
};

struct FakeWebView : IWebViewScript {
  std::map<std::wstring, JsNativeFunction> functions;
  std::vector<std::wstring> scripts;
  // Keeps the native function under its script name, so a test can call it as the page would.
  bool BindFunction(const std::wstring& name, JsNativeFunction f, int) override {
    functions[name] = std::move(f);
    return true;
  }
  bool RunScript(const std::wstring& script) override {
    scripts.push_back(script);
    return true;
  }
};

TEST(Advertising, PageClicksReachTheHostAndTheModuleWhenTheyNameSomething) {
  FakeManager manager;
  FakeHost host;
  FakeWebView view;
  CBLLAdvertiseUI ui;
  ui.host = &host;
  ui.manager = &manager;
  // Without a web view there is nothing to bind to, and the call says so by returning false.
  EXPECT_FALSE(ui.BindWebView());
  ui.webView = &view;
  ASSERT_TRUE(ui.BindWebView());
  FakeCall empty;
  empty.args = {L"", L"x", L"y"};
  // With an empty first argument the click reaches the host but not the manager. The second click
  // names an id and reaches both, hence 2 clicks on one side and 1 on the other.
  view.functions.at(L"adClick")(empty);
  FakeCall named;
  named.args = {L"id"};
  view.functions.at(L"adClick")(named);
  EXPECT_EQ(host.clicks, 2);
  EXPECT_EQ(manager.clicks, (std::vector<std::wstring>{L"id|undefined|undefined"}));
}

TEST(Advertising, MissingModuleLeavesAdvertisingOffInsteadOfExiting) {
  CBLLAdvertiseMgrLoader builtIn;
  ASSERT_TRUE(builtIn.Load());
  EXPECT_NE(builtIn.GetManager(), nullptr);

  SetAdvertiseModuleForTesting(nullptr, true);
  CBLLAdvertiseMgrLoader none;
  EXPECT_FALSE(none.Load());
  EXPECT_EQ(none.GetManager(), nullptr);
  // Only one entry point is filled in, and it returns no manager, so loading has to fail without
  // ending the process.
  AdvertiseModuleEntryPoints partial;
  partial.getBLLAdvertiseMgrDLL = [] { return static_cast<IAdvertiseMgr*>(nullptr); };
  SetAdvertiseModuleForTesting(&partial, true);
  CBLLAdvertiseMgrLoader incomplete;
  EXPECT_FALSE(incomplete.Load());
  CbllRecommend recommend;  // builds without a module too
  // Takes the replacement away again: the hook outlives this test and would leave later ones
  // without a module.
  SetAdvertiseModuleForTesting(nullptr, false);
}

TEST(Recommend, TextsAreStoredReplacedAndErasedByType) {
  // The first argument is the action: 1 stores a text under the type given second, replacing an
  // earlier one, and 2 erases it. Action 3 changes nothing, and neither does storing a null text,
  // so only T2 under type 7 remains.
  CbllRecommend recommend;
  recommend.OnAdvNotify(1, 7, NewAdvertiseText(L"T"));
  recommend.OnAdvNotify(2, 7, nullptr);
  EXPECT_TRUE(recommend.Texts().empty());
  recommend.OnAdvNotify(1, 7, NewAdvertiseText(L"T1"));
  recommend.OnAdvNotify(1, 7, NewAdvertiseText(L"T2"));
  recommend.OnAdvNotify(3, 7, NewAdvertiseText(L"ignored"));
  recommend.OnAdvNotify(1, 8, nullptr);
  EXPECT_EQ(recommend.Texts(), (std::map<int, std::wstring>{{7, L"T2"}}));
  EXPECT_EQ(CbllRecommend::PoolSizeFor(0), 1);
  EXPECT_EQ(CbllRecommend::PoolSizeFor(1), 1);
  EXPECT_EQ(CbllRecommend::PoolSizeFor(3), 1);
  // The expected sizes are half the argument rounded down, but at least 1: 8 gives 4, while 0, 1
  // and 3 give 1.
  EXPECT_EQ(CbllRecommend::PoolSizeFor(8), 4);
}

TEST(Recommend, ATextFromTheModuleThreadRunsOnceInTheLinkedDialog) {
  auto view = std::make_shared<FakeWebView>();
  {
    CbllRecommend recommend;
    recommend.LinkDialog(view);
    // The thread is joined inside the block, so the text is already queued when recommend is
    // destroyed; the check after the block then finds it run exactly once.
    std::thread module([&] { recommend.OnAdvNotify(1, 3, NewAdvertiseText(L"show(1)")); });
    module.join();
    // The script waits for the UI thread; a manager that goes away runs what is pending.
  }
  EXPECT_EQ(view->scripts, (std::vector<std::wstring>{L"show(1)"}));
}

// The file list's adapter owns the manager; closing the program closes its
// linked dialog, and only while one is linked and open.
TEST(Recommend, TheListAdaptersManagerClosesItsLinkedDialogOnlyWhileItIsOpen) {
  struct DialogWindow : IMessageTarget {
    LRESULT HandleWindowMessage(HWND, UINT msg, WPARAM, LPARAM) override {
      if (msg == WM_CLOSE) ++closes;
      return 0;
    }
    int closes = 0;
  } dialog;
  HWND hwnd = CreateMessageWindow(&dialog);
  CAdpaterFilelist list;
  list.m_recommend.CloseLinkedDialog();  // nothing linked
  list.m_recommend.LinkDialog(std::make_shared<FakeWebView>(), hwnd);
  list.m_recommend.CloseLinkedDialog();
  // No messages are pumped here, so the close must have reached the window before
  // CloseLinkedDialog returned.
  EXPECT_EQ(dialog.closes, 1);
  DestroyMessageWindow(hwnd);
  list.m_recommend.CloseLinkedDialog();  // gone: nothing is sent
  list.m_recommend.LinkDialog(nullptr, hwnd);
  list.m_recommend.CloseLinkedDialog();
  EXPECT_EQ(dialog.closes, 1);
}

}  // namespace
