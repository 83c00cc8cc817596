/*
 * Swaps event delivery for an in-memory list: construction makes the object the account services
 * in use, SendEvent appends to events, and destruction uninstalls it. Keep one alive at a time,
 * since destroying either of two leaves no account services installed.
 */
#pragma once
// The account module with its usage events captured instead of delivered.
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/vendor/account_services.h"

namespace testapp {

class CapturingAccount : public CLocalAccountServices {
 public:
  explicit CapturingAccount(COnlineSettings settings) : CLocalAccountServices(std::move(settings), "") {
    SetAccountServicesForTesting(this);
  }
  ~CapturingAccount() override { SetAccountServicesForTesting(nullptr); }
  void SendEvent(const wchar_t* kind, const wchar_t* json) override { events.emplace_back(kind, json); }
  std::vector<std::pair<std::wstring, std::wstring>> events;
};

inline COnlineSettings AccountValues(std::map<std::wstring, std::wstring> account) {
  COnlineSettings settings;
  settings.account = std::move(account);
  return settings;
}

}  // namespace testapp
