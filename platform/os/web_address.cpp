/*
 * Reduces an address to its origin and answers the other questions from that, so the rules for a
 * valid address stand in ParseWebOrigin alone.
 */
#include "platform/os/web_address.h"

#include <glib.h>

bool ParseWebOrigin(std::string_view url, WebOrigin* origin) {
  const std::string text(url);
  GUri* uri = g_uri_parse(text.c_str(), G_URI_FLAGS_NONE, nullptr);
  if (!uri) return false;
  const char* scheme = g_uri_get_scheme(uri);
  const char* host = g_uri_get_host(uri);
  WebOrigin parsed;
  if (scheme) {
    gchar* lower = g_ascii_strdown(scheme, -1);
    parsed.scheme = lower;
    g_free(lower);
  }
  const bool web = (parsed.scheme == "http" || parsed.scheme == "https") && host && *host;
  if (web) {
    gchar* lower = g_ascii_strdown(host, -1);
    parsed.host = lower;
    g_free(lower);
    const int port = g_uri_get_port(uri);
    // GLib gives -1 when no port is written. With the default filled in, an https address without
    // a port equals one that writes 443.
    parsed.port = port > 0 ? port : (parsed.scheme == "https" ? 443 : 80);
  }
  g_uri_unref(uri);
  // On failure the caller's origin is left as it was.
  if (web && origin) *origin = parsed;
  return web;
}

bool IsHttpsAddress(std::string_view url) {
  WebOrigin origin;
  return ParseWebOrigin(url, &origin) && origin.scheme == "https";
}

bool IsPageOfSite(std::string_view url, std::string_view siteUrl) {
  WebOrigin page, site;
  return ParseWebOrigin(siteUrl, &site) && site.scheme == "https" && ParseWebOrigin(url, &page) && page == site;
}
