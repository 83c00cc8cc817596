#pragma once
// The program from its start to its end: the kit application with the
// program's controls, resources, language and global UI definitions, one
// instance per user (a later start brings the first one's window to the
// front), the hub, the main window and its settings, the message loop, and
// the shut-down in a safe order.
//
//   CProgram program(setup);
//   if (program.Startup() == CProgram::StartResult::Running) code = program.RunMessageLoop();
//   program.Shutdown();
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/kit/host_backend.h"
#include "ui/controls/global_ui_defs.h"

class CBLLDumpCatchUpload;
class IViewMain;
class SingleInstance;

namespace SOUI {

class SApplication;
class SHostWnd;
class CKitLanguageHost;

// The main window's class and title, by which a later start finds it.
inline constexpr wchar_t kHostClassName[] = L"RuviVezEZIrozo";
inline constexpr wchar_t kMainWindowTitle[] = L"Quillmark Voice Recorder";
// The lock (and activation socket) that keeps the program to one instance.
inline constexpr char kInstanceName[] = "MUTEX_RIRirurOdadudezPROJECT";

// The screen's dots per inch as a percentage of 96 (integer division), the
// scale the web views are told.
int DpiPercentOfLogPixels(int logPixelsX);

struct CProgramSetup {
  // Where windows go; null: the offscreen back-end.
  std::unique_ptr<IWindowBackend> backend;
  // The program's resources folder (uires.idx).
  std::filesystem::path resources;
  // Makes the main window on "LAYOUT:dlg_main"; it must also be the IViewMain.
  std::function<std::unique_ptr<SHostWnd>()> makeMainWindow;
  std::string instanceName = kInstanceName;
  // The pictures the desktop shows for the program's windows, read once the
  // main window's first picture is out.
  std::vector<std::filesystem::path> windowIcons;
};

class CProgram {
 public:
  explicit CProgram(CProgramSetup setup);
  // Shuts down when that has not been done.
  ~CProgram();
  CProgram(const CProgram&) = delete;
  CProgram& operator=(const CProgram&) = delete;

  enum class StartResult {
    Running,         // the main window is shown: run the loop
    SecondInstance,  // the first instance was asked to come to the front: exit 0
    Failed,          // Error() says why: exit non-zero
    SessionEnded,    // a termination signal came during the start: exit 0
  };
  StartResult Startup();
  // Until the main window asks the loop to quit; its exit code.
  int RunMessageLoop();
  // The settings are saved first, then the windows go, then the hub, then
  // the kit. Safe to call more than once, also after a failed start.
  void Shutdown();

  const std::string& Error() const { return m_error; }
  SApplication* Application() const { return m_app.get(); }
  SHostWnd* MainWindow() const { return m_mainWnd.get(); }

 private:
  StartResult Fail(std::string why);
  void StartWebEngine();
  bool LoadResources();
  bool IsSecondInstance();
  void LoadLanguage();
  bool CreateHub();
  bool CreateMainWindow();
  void ApplySettings(IViewMain& view);
  void DeliverCrashReportsInBackground();

  CProgramSetup m_setup;
  std::string m_error;
  bool m_shutDown = false;
  bool m_webEngine = false;
  bool m_crashHandler = false;
  std::string m_crashSpool;
  std::unique_ptr<CBLLDumpCatchUpload> m_crashUpload;
  std::thread m_crashDelivery;
  // What FFmpeg's encoders offer, made beside the start: the main window's
  // format combos show it.
  std::thread m_encoderOffers;
  // The device notifier's first look at the sound server, made beside the start.
  std::thread m_deviceNotifier;
  std::unique_ptr<SApplication> m_app;
  std::unique_ptr<SingleInstance> m_instance;
  std::unique_ptr<CKitLanguageHost> m_language;
  std::optional<CGlobalUiDefLoader> m_uiDefs;
  std::unique_ptr<SHostWnd> m_mainWnd;
};

// The whole program on the display: one clear line on stderr and exit code 1
// without one; the exit code.
int RunProgram(std::function<std::unique_ptr<SHostWnd>()> makeMainWindow);

}  // namespace SOUI
