#pragma once
// Shell actions: open a file, folder or web address with the desktop's default
// application, show a file in its folder, start a program with an argument
// list. Nothing here goes through a shell: every argument reaches the program
// as it stands, whatever spaces, quotes or semicolons it holds.
//
// Launched programs start as if from the desktop: in the user's environment
// (without what the recorder set for itself, see own_environment.h), in the
// user's home folder, and with the desktop's launch context, so that they
// take the focus.
//
// Code calls GetLauncher(); tests put a RecordingLauncher in its place.
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "platform/os/child_reaper.h"

struct _GAppLaunchContext;

class ILauncher {
 public:
  virtual ~ILauncher() = default;
  // Opens a URI ("file:///…", "https://…") with its default application.
  virtual bool OpenUri(const std::string& uri, std::string* error) = 0;
  // Opens an existing file or folder with its default application.
  virtual bool OpenPath(const std::filesystem::path& path, std::string* error) = 0;
  // The name of the file's default application when that runs in a terminal
  // (its desktop entry says Terminal=true), else "": what keeps such a file
  // from opening where no terminal is installed.
  virtual std::string TerminalApplicationFor(const std::filesystem::path& path) = 0;
  // Shows the file selected in the file manager; else opens its folder with
  // the desktop's application for folders, else with xdg-open.
  virtual bool ShowInFolder(const std::filesystem::path& path, std::string* error) = 0;
  // Starts `exe` (an executable file; a bare name is looked up on PATH) with
  // `args` as argv[1..], in a session of its own; the launcher reaps it.
  virtual bool Spawn(const std::filesystem::path& exe, const std::vector<std::string>& args,
                     std::string* error) = 0;
};

// The real desktop: GIO for default applications, the FileManager1 D-Bus
// service for show-in-folder, posix_spawn for programs.
class DesktopLauncher : public ILauncher {
 public:
  bool OpenUri(const std::string& uri, std::string* error) override;
  bool OpenPath(const std::filesystem::path& path, std::string* error) override;
  std::string TerminalApplicationFor(const std::filesystem::path& path) override;
  bool ShowInFolder(const std::filesystem::path& path, std::string* error) override;
  bool Spawn(const std::filesystem::path& exe, const std::vector<std::string>& args,
             std::string* error) override;

  // Stops reaping (shut-down): the reaper's thread is joined.
  void Shutdown() { reaper_.Stop(); }
  const CChildReaper& Reaper() const { return reaper_; }

 private:
  CChildReaper reaper_;
};

// Records every call and starts nothing (tests). `succeed` is the answer.
class RecordingLauncher : public ILauncher {
 public:
  struct Call {
    std::string kind;  // "open-uri", "open-path", "show-in-folder", "spawn"
    std::string target;  // URI, path or program
    std::vector<std::string> args;
  };
  bool OpenUri(const std::string& uri, std::string* error) override;
  bool OpenPath(const std::filesystem::path& path, std::string* error) override;
  std::string TerminalApplicationFor(const std::filesystem::path& path) override;
  bool ShowInFolder(const std::filesystem::path& path, std::string* error) override;
  bool Spawn(const std::filesystem::path& exe, const std::vector<std::string>& args,
             std::string* error) override;

  std::vector<Call> Calls() const;
  void SetSucceed(bool succeed);
  // What TerminalApplicationFor answers for every file.
  void SetTerminalApplication(std::string name);

 private:
  bool Record(Call call, std::string* error);
  mutable std::mutex mu_;
  std::vector<Call> calls_;
  bool succeed_ = true;
  std::string terminalApplication_;
};

// The process's launcher (a DesktopLauncher unless replaced).
ILauncher& GetLauncher();
// Replaces it (null restores the desktop one); the object must outlive its use.
void SetLauncher(ILauncher* launcher);
// Shut-down: the process's desktop launcher stops reaping and joins its thread.
void ShutdownLauncher();

// Makes a new launch context for one launch: the display's own, which tells
// the desktop a program is starting and lends it the focus (null: GIO's
// plain context). Set by the desktop layer once the display is open.
using LaunchContextFactory = std::function<_GAppLaunchContext*()>;
void SetLaunchContextFactory(LaunchContextFactory factory);

// A file URI of an absolute path, percent-encoded ("" for a relative path).
std::string FilePathToUri(const std::filesystem::path& path);
