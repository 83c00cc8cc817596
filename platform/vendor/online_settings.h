#pragma once
// The settings of the online services, kept in "config-online.ini" in the
// program-data folder. Every address is empty until the user sets one, and a
// service without its address does nothing. The file is plain INI in UTF-8
// (a UTF-16LE file with its FF FE mark is read as well); a missing or broken
// file gives the defaults.
//
//   [Account]      UserId, LatestVersion, ForceUpdate,
//                  StatisticsSwitch, jcurl, kfurl, squrl (any further key is
//                  answered by IAccountConfig::GetValue)
//   [Web]          SiteUrl          base address of the product's site (the
//                                   web views show its https pages only)
//                  HelpUrl, ProductUrl, ContactUrl   the pages the main
//                                   window opens when the account values
//                                   give none (guide, product, contact)
//   [Advertising]  Enabled          1 shows the advertising page
//   [Statistics]   EventUrl         where usage events are posted (https only)
//                  EventLog         0 stops the local line log of events
//   [CrashReport]  LogServiceUrl    the log service ("/DoLoadLog.php" is added;
//                                   https only)
//   [Network]      CaBundle         a file of the certificates the services
//                                   are checked against (else the system's)
//   [Updater]      Path             absolute path of the updater program
//                  BaseUrl          the update service the updater asks
#include <map>
#include <string>

struct COnlineSettings {
  std::map<std::wstring, std::wstring> account;  // the [Account] section
  std::wstring siteUrl;
  std::wstring helpUrl;
  std::wstring productUrl;
  std::wstring contactUrl;
  bool adEnabled = false;
  std::wstring eventUrl;
  bool eventLog = true;
  std::wstring crashLogServiceUrl;
  std::wstring caBundle;
  std::wstring updaterPath;
  std::wstring updateBaseUrl;
};

// $XDG_DATA_HOME/RIRirurOdadudez (or ~/.local/share/...), no trailing '/';
// empty when there is no home folder.
std::string GetOnlineDataFolder();
// <program data>/config-online.ini; empty when the folder is unknown.
std::string GetOnlineSettingsPath();

// Reads the file; a missing or unreadable file gives the defaults (said in
// the debug log when the file exists but cannot be parsed).
COnlineSettings LoadOnlineSettings(const std::string& path);
