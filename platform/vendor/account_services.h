#pragma once
// The account-services module: one process-wide root object that hands out
// the configuration, product, user, statistics and web interfaces. Texts are
// wide, zero-terminated and owned by the module; callers copy them at once
// (a text stays valid until the next call of the same operation).
//
// The module here is a local one: its values come from the online settings
// file (online_settings.h); usage events are appended to a line log (0600,
// in a 0700 folder) and, when an address is set, posted there.
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "platform/vendor/online_settings.h"

class CEventPoster;

class IAccountConfig {
 public:
  virtual ~IAccountConfig() = default;
  // "" when the latest version is not known (its server could not be reached).
  virtual const wchar_t* GetLatestVersion() = 0;
  // "ForceUpdate", "jcurl", "kfurl", "squrl", ...; "" for an unknown key.
  virtual const wchar_t* GetValue(const wchar_t* key) = 0;
  // "1" when usage statistics are to be sent.
  virtual const wchar_t* GetStatisticsSwitch() = 0;
  virtual bool IsAdEnabled() = 0;
};

class IAccountProduct {
 public:
  virtual ~IAccountProduct() = default;
  virtual const wchar_t* GetCurrentVersion() = 0;
  virtual const wchar_t* GetVersionInfo() = 0;
  virtual const wchar_t* GetMachineCode() = 0;
};

class IAccountUser {
 public:
  virtual ~IAccountUser() = default;
  virtual const wchar_t* GetUserId() = 0;
};

class IAccountStatistics {
 public:
  virtual ~IAccountStatistics() = default;
  // kind "1" (click and result events) or "2" (start event); json is the event.
  virtual void SendEvent(const wchar_t* kind, const wchar_t* json) = 0;
};

class IAccountWeb {
 public:
  virtual ~IAccountWeb() = default;
  // The site's address + path + the JSON object's members as key=value
  // pairs, percent-encoded and joined by '&', + extra as given. "" while no
  // site address is set.
  virtual const wchar_t* BuildUrl(const wchar_t* jsonParams, const wchar_t* path, const wchar_t* extra) = 0;
};

class IAccountServices {
 public:
  virtual ~IAccountServices() = default;
  // Never null.
  virtual IAccountConfig* GetConfig() = 0;
  virtual IAccountProduct* GetProduct() = 0;
  virtual IAccountUser* GetUser() = 0;
  virtual IAccountStatistics* GetStatistics() = 0;
  virtual IAccountWeb* GetWeb() = 0;
};

// The root object, made on first use from the settings file. Call from the
// UI thread (as the program does) or after a first call there.
IAccountServices* GetAccountServices();
// Frees the root object (the shell at exit); the next call makes a new one.
void ReleaseAccountServices();
// Tests: answer this object instead (not owned; null restores the module).
void SetAccountServicesForTesting(IAccountServices* services);

// The program's own version ("1.0.0"), from the build.
std::wstring GetProgramVersionText();
// 32 upper-case hex digits: the MD5 of the machine's identity (the firmware's
// system UUID when readable, else /etc/machine-id); "" when neither exists.
std::wstring MakeMachineCode();

// The local module.
class CLocalAccountServices : public IAccountServices,
                              IAccountConfig,
                              IAccountProduct,
                              IAccountUser,
                              IAccountStatistics,
                              IAccountWeb {
 public:
  // `eventLogPath` empty: no line log.
  CLocalAccountServices(COnlineSettings settings, std::string eventLogPath);
  ~CLocalAccountServices() override;

  IAccountConfig* GetConfig() override { return this; }
  IAccountProduct* GetProduct() override { return this; }
  IAccountUser* GetUser() override { return this; }
  IAccountStatistics* GetStatistics() override { return this; }
  IAccountWeb* GetWeb() override { return this; }

  const wchar_t* GetLatestVersion() override;
  const wchar_t* GetValue(const wchar_t* key) override;
  const wchar_t* GetStatisticsSwitch() override;
  bool IsAdEnabled() override { return settings_.adEnabled; }
  const wchar_t* GetCurrentVersion() override { return currentVersion_.c_str(); }
  const wchar_t* GetVersionInfo() override;
  const wchar_t* GetMachineCode() override;
  const wchar_t* GetUserId() override;
  void SendEvent(const wchar_t* kind, const wchar_t* json) override;
  const wchar_t* BuildUrl(const wchar_t* jsonParams, const wchar_t* path, const wchar_t* extra) override;

  const COnlineSettings& Settings() const { return settings_; }
  // Waits until every handed-over event has been posted or failed (tests).
  void FlushEvents();

 private:
  const std::wstring& AccountValue(const std::wstring& key, const std::wstring& def);

  COnlineSettings settings_;
  std::string eventLogPath_;
  std::wstring currentVersion_;
  std::mutex mutex_;
  std::map<std::wstring, std::wstring> answers_;  // keeps the returned texts alive
  std::wstring machineCode_;
  bool machineCodeMade_ = false;
  std::wstring url_;
  std::unique_ptr<CEventPoster> poster_;
};
