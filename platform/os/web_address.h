#pragma once
// Web addresses as the program's online parts judge them: what a reply may be
// sent to and which pages belong to the configured site. An address is parsed
// as a whole URI (GLib); one that does not parse is no web address at all.
#include <string>
#include <string_view>

// The scheme, host and port of an http or https address (the scheme and the
// host in lower case, the port filled in from the scheme when not written).
struct WebOrigin {
  std::string scheme;
  std::string host;
  int port = 0;
  bool operator==(const WebOrigin&) const = default;
};

// False for anything but an absolute http:// or https:// address with a host.
bool ParseWebOrigin(std::string_view url, WebOrigin* origin);

// An absolute https:// address with a host.
bool IsHttpsAddress(std::string_view url);

// An https page on the site's own origin (scheme, host and port); false when
// the site itself is no https address.
bool IsPageOfSite(std::string_view url, std::string_view siteUrl);
