#include "ui/shell/startup.h"

#include <unistd.h>

#include <cstdio>
#include <string>
#include <system_error>
#include <vector>

#include "app/autorun.h"
#include "app/bll_main.h"
#include "app/dump_catch_upload.h"
#include "app/program_identity.h"
#include "app/translator.h"
#include "app/update_check.h"
#include "app/usage_stats.h"
#include "audio/encoder_offers.h"
#include "audio/device_notifier.h"
#include "foundation/app_paths.h"
#include "foundation/file_io.h"
#include "platform/crash/crash_catcher.h"
#include "platform/crash/process_snapshot.h"
#include "platform/desktop/launch_context.h"
#include "platform/desktop/program_identity.h"
#include "platform/kit/gtk_backend.h"
#include "platform/kit/instance_activation.h"
#include "platform/kit/sapplication.h"
#include "platform/kit/session_end.h"
#include "platform/kit/shostwnd.h"
#include "platform/kit/win_api.h"
#include "platform/os/debug_output.h"
#include "platform/os/launcher.h"
#include "platform/os/single_instance.h"
#include "platform/os/utf8_text.h"
#include "platform/vendor/online_settings.h"
#include "ui/controls/control_registration.h"
#include "ui/controls/ctrl_name_table.h"
#include "ui/controls/dlg_tip_china.h"
#include "ui/controls/wke_webkit.h"
#include "ui/shell/shell_notify_icon.h"
#include "ui/shell/startup_language.h"
#include "ui/shell/view_main.h"

namespace SOUI {
namespace {

// The executable's folder, so that what the program opens by a relative
// name is found next to it.
void EnterProgramFolder() {
  std::error_code ec;
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (!ec && chdir(exe.parent_path().c_str()) != 0)
    OutputDebugStringA(("start-up: cannot enter " + exe.parent_path().string() + "\n").c_str());
}

IResProvider* NewFileProvider(const std::filesystem::path& folder) {
  auto* res = new SResProviderFiles;
  if (res->Init(folder)) return res;
  res->Release();
  return nullptr;
}

}  // namespace

int DpiPercentOfLogPixels(int logPixelsX) { return logPixelsX * 100 / 96; }

CProgram::CProgram(CProgramSetup setup) : m_setup(std::move(setup)) {}

CProgram::~CProgram() { Shutdown(); }

CProgram::StartResult CProgram::Fail(std::string why) {
  m_error = std::move(why);
  return StartResult::Failed;
}

CProgram::StartResult CProgram::Startup() {
  // First: a termination signal from here on ends the start between two of
  // its steps, with the settings saved, instead of killing the program.
  InstallSessionEndHandler();
  if (SessionEndRequested()) return StartResult::SessionEnded;
  // The start-up snapshot goes into the folder the program was started in,
  // before the program folder is made current; where that cannot be written
  // the start goes on without one. Its name is kept with the program's data,
  // so that the next start removes this one and nothing else of the user's.
  const std::wstring dataDir = GetProgramDataDir();
  std::error_code ec;
  const std::filesystem::path startFolder = std::filesystem::current_path(ec);
  const std::filesystem::path snapshotRecord =
      dataDir.empty() ? std::filesystem::path() : ToFsPath(GetStartupSnapshotRecordPath());
  if (!ec) WriteStartupSnapshot(startFolder, snapshotRecord);
  // The main window's format combos show what FFmpeg's encoders offer: kept
  // from an earlier start, read in a moment; else FFmpeg (some seventy
  // libraries, tens of milliseconds) is opened and asked on a thread of its
  // own, beside the kit's start instead of before it.
  m_encoderOffers = std::thread([] { GetEncoderOffers(); });
  // Crashes are reported at the next start.
  if (dataDir.empty()) return Fail("no folder for the program's data (HOME or XDG_DATA_HOME is not set)");
  m_crashSpool = WideToUtf8Lenient(dataDir + L"crash");
  m_crashHandler = InstallCrashHandler(m_crashSpool);
  if (!m_crashHandler) OutputDebugStringA(("start-up: no crash reports, cannot use " + m_crashSpool + "\n").c_str());

  EnterProgramFolder();

  m_app = std::make_unique<SApplication>(kHostClassName, SObjectDefaultRegister(), std::move(m_setup.backend));
  RegisterEarlyControls(m_app->GetObjectFactoryMgr());
  if (SessionEndRequested()) return StartResult::SessionEnded;
  StartWebEngine();
  RegisterLateControls(m_app->GetObjectFactoryMgr(), TplSObjectFactory<SShellNotifyIcon>());
  if (!LoadResources()) return Fail("the program's resources are missing in " + m_setup.resources.string());
  if (SessionEndRequested()) return StartResult::SessionEnded;

  if (IsSecondInstance()) return StartResult::SecondInstance;
  // The sound server is reached and its devices first looked at beside the
  // language, the UI definitions and the hub's settings and list; the hub
  // takes the device notifier when that look is done.
  m_deviceNotifier = std::thread([] { GetDeviceNotifier(); });

  LoadLanguage();
  m_uiDefs.emplace();
  m_uiDefs->Load([folder = m_setup.resources] { return NewFileProvider(folder); });
  if (SessionEndRequested()) return StartResult::SessionEnded;

  CreateDirectoryPath(dataDir);
  if (!CreateHub()) return Fail("the program's data cannot be opened");
  DeliverCrashReportsInBackground();
  if (SessionEndRequested()) return StartResult::SessionEnded;
  if (!CreateMainWindow()) return Fail("the main window cannot be created");
  ReportProcessStats();
  if (auto* view = dynamic_cast<SViewMain*>(m_mainWnd.get())) view->PlaceOnScreen();
  else m_mainWnd->CenterWindow();
  if (SessionEndRequested()) return StartResult::SessionEnded;
  m_mainWnd->ShowWindow(SW_SHOWNORMAL);
  // Decoding the window icons and handing every size of them to the window
  // manager is no part of the window's first picture.
  if (!m_setup.windowIcons.empty())
    m_mainWnd->RunAfterFirstPaint([icons = m_setup.windowIcons] { SetProgramWindowIcons(icons); });
  return StartResult::Running;
}

void CProgram::StartWebEngine() {
  // No engine offscreen: the web views stay empty there.
  m_webEngine = !m_app->GetBackend()->IsOffscreen() && WkeEngineStart() == 1;
  if (m_webEngine) WkeEngineEnableHighDpi();
  // The views show pages of the product's own site only.
  SetWkeTrustedSite(LoadOnlineSettings(GetOnlineSettingsPath()).siteUrl);
  // The back-end knows the scale; the engine is told it as LOGPIXELSX would give it.
  SetWkeScreenScale(DpiPercentOfLogPixels(m_app->GetBackend()->GetDpiScale() * 96 / 100));
}

bool CProgram::LoadResources() {
  // The kit's system skins, then the program's resources with "uidef:xml_init"
  // and the control names.
  IResProvider* res = NewFileProvider(m_setup.resources);
  if (!res) return false;
  m_app->LoadSystemNamedResource(res);
  RegisterCtrlNames();
  m_app->AddResProvider(res, L"uidef:xml_init");
  res->Release();
  return true;
}

bool CProgram::IsSecondInstance() {
  m_instance = std::make_unique<SingleInstance>(m_setup.instanceName);
  if (!m_instance->Error().empty()) {
    // A second copy could then run beside this one: the user is told.
    const std::string line = "running without the single-instance lock: " + m_instance->Error();
    std::fprintf(stderr, "quillmark-recorder: %s\n", line.c_str());
    OutputDebugStringA(("start-up: " + line + "\n").c_str());
  }
  if (m_instance->IsFirst()) {
    m_instance->ServeActivation(MakeBringToFrontHandler([this] { return m_mainWnd ? m_mainWnd->m_hWnd : nullptr; }));
    return false;
  }
  // The first instance's window comes up; nothing here touches a setting.
  if (!m_instance->RequestActivation(kHostClassName, kMainWindowTitle))
    OutputDebugStringA("start-up: the running instance did not answer\n");
  return true;
}

void CProgram::LoadLanguage() {
  m_language = std::make_unique<CKitLanguageHost>(*m_app, GetAppTranslatorMgr());
  if (!LoadLanguagePacks(*m_language, L"en", L"lang", L"en", L"LANGGLOBAL"))
    OutputDebugStringA("start-up: a language pack did not load; its texts stay untranslated\n");
}

bool CProgram::CreateHub() {
  CBllMain* hub = CBllMain::GetInstance();
  if (!hub) return false;
  hub->SetTipDialog(MakeTipDialog());
  CUpdaterEnvironment updater;
  updater.dialog = MakeUpdateDialog();
  SetUpdaterEnvironment(std::move(updater));
  if (m_deviceNotifier.joinable()) m_deviceNotifier.join();
  GetDeviceNotifier();
  return true;
}

void CProgram::DeliverCrashReportsInBackground() {
  if (!m_crashHandler) return;
  m_crashUpload = std::make_unique<CBLLDumpCatchUpload>();
  RegisterDumpObserver(m_crashUpload.get());
  // An upload may take its full time-out; the window does not wait for it.
  m_crashDelivery = std::thread([spool = m_crashSpool] {
    // Nothing a server answers may end the program from this thread.
    try {
      DeliverPendingCrashReports(spool);
    } catch (const std::exception& e) {
      OutputDebugStringA((std::string("crash report: the delivery stopped: ") + e.what() + "\n").c_str());
    }
  });
}

bool CProgram::CreateMainWindow() {
  if (!m_setup.makeMainWindow) return false;
  m_mainWnd = m_setup.makeMainWindow();
  auto* view = dynamic_cast<IViewMain*>(m_mainWnd.get());
  if (!view || !m_mainWnd->Create(GetActiveWindow(), 0, 0, 0, 0)) return false;
  ::SendMessage(m_mainWnd->m_hWnd, WM_INITDIALOG, 0, 0);
  ApplySettings(*view);
  return true;
}

void CProgram::ApplySettings(IViewMain& view) {
  const CFileMoreSetting& more = CBllMain::GetInstance()->m_files.moreSetting;
  if (more.autoOpen) SetAutoStart(true);
  view.RegisterHotKeys(more.hotKeys, true);
  view.ShowFlowBall(more.showFlowDesktop ? SW_SHOW : SW_HIDE);
}

int CProgram::RunMessageLoop() {
  if (!m_app || !m_mainWnd) return -1;
  // Asked to end just before the loop: the windows are told as the loop
  // would tell them, and there is nothing to wait for.
  if (SessionEndRequested()) {
    EndSessionNow();
    return 0;
  }
  return m_app->Run(m_mainWnd->m_hWnd);
}

void CProgram::Shutdown() {
  if (m_shutDown) return;
  m_shutDown = true;
  // The settings first: destroying the windows must not lose them, and
  // nothing the windows hold of the hub may be freed while they go.
  if (CBllMain::HasInstance()) CBllMain::GetInstance()->SaveSettings();
  RemoveSessionEndHandler();
  if (m_mainWnd) {
    if (m_mainWnd->m_hWnd) m_mainWnd->DestroyWindow();
    m_mainWnd.reset();
  }
  // Programs started from the windows are no longer waited for.
  ShutdownLauncher();
  if (CBllMain::HasInstance()) CBllMain::DestroyInstance();
  if (m_crashDelivery.joinable()) m_crashDelivery.join();
  if (m_encoderOffers.joinable()) m_encoderOffers.join();
  if (m_deviceNotifier.joinable()) m_deviceNotifier.join();
  if (m_crashUpload) UnregisterDumpObserver(m_crashUpload.get());
  m_crashUpload.reset();
  m_uiDefs.reset();
  m_language.reset();
  m_instance.reset();
  m_app.reset();
  if (m_webEngine) WkeEngineShutdown();
  m_webEngine = false;
  if (m_crashHandler) UninstallCrashHandler();
  m_crashHandler = false;
}

int RunProgram(std::function<std::unique_ptr<SHostWnd>()> makeMainWindow) {
  // Before the display is opened, which can take a while on a busy desktop.
  InstallSessionEndHandler();
  SetProgramName(kDesktopAppId);
  std::string why;
  if (!GtkBackend::OpenDisplay(&why)) {
    std::fprintf(stderr, "quillmark-recorder: no display to show the window on: %s\n", why.c_str());
    RemoveSessionEndHandler();
    return 1;
  }
  SetProgramWindowClass(kDesktopAppId);
  InstallDisplayLaunchContext();
  CProgramSetup setup;
  setup.backend = std::make_unique<GtkBackend>();
  setup.resources = FindProgramResourceFolder();
  for (int size : {16, 24, 32, 48, 64, 128, 256})
    setup.windowIcons.push_back(setup.resources / "desktop" / "icons" / (std::to_string(size) + ".png"));
  setup.makeMainWindow = std::move(makeMainWindow);
  CProgram program(std::move(setup));
  int code = 0;
  switch (program.Startup()) {
    case CProgram::StartResult::Running: code = program.RunMessageLoop(); break;
    case CProgram::StartResult::SecondInstance:
    case CProgram::StartResult::SessionEnded: code = 0; break;
    case CProgram::StartResult::Failed:
      std::fprintf(stderr, "quillmark-recorder: %s\n", program.Error().c_str());
      code = 1;
      break;
  }
  program.Shutdown();
  return code;
}

}  // namespace SOUI
