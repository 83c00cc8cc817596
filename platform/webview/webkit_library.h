#pragma once
// WebKitGTK, opened when the first page is shown rather than linked: with
// its JavaScript engine, media and speech libraries it would add some sixty
// libraries and 20 MiB to every start of a program whose pages are rare.
// The types and constants come from its headers; its functions from here
// (libsoup's too, which WebKit brings along).
#include <webkit2/webkit2.h>

#define WEBKIT_LIBRARY_FUNCTIONS(X)                                                                     \
  X(webkit_web_view_get_type) X(webkit_web_view_load_uri) X(webkit_web_view_stop_loading)              \
  X(webkit_web_view_get_uri) X(webkit_web_view_get_zoom_level) X(webkit_web_view_set_zoom_level)        \
  X(webkit_web_view_set_background_color) X(webkit_web_view_evaluate_javascript)                       \
  X(webkit_web_view_evaluate_javascript_finish) X(jsc_value_to_string) X(webkit_network_error_quark)    \
  X(webkit_policy_error_quark) X(webkit_web_resource_get_uri) X(webkit_navigation_action_get_request)   \
  X(webkit_uri_request_get_uri) X(webkit_hit_test_result_context_is_link)                              \
  X(webkit_hit_test_result_context_is_editable) X(webkit_web_context_get_default)                      \
  X(webkit_website_data_manager_new) X(webkit_web_context_new_with_website_data_manager)                \
  X(webkit_web_context_get_cookie_manager) X(webkit_cookie_manager_set_persistent_storage)              \
  X(webkit_settings_new) X(webkit_settings_set_hardware_acceleration_policy)                           \
  X(webkit_settings_set_javascript_can_open_windows_automatically)                                     \
  X(webkit_website_data_manager_new_ephemeral) X(webkit_policy_decision_use)                            \
  X(webkit_policy_decision_ignore) X(webkit_navigation_policy_decision_get_navigation_action)          \
  X(webkit_navigation_action_get_navigation_type) X(webkit_navigation_action_is_redirect)              \
  X(webkit_response_policy_decision_is_mime_type_supported)                                            \
  X(webkit_response_policy_decision_get_response) X(webkit_uri_response_get_uri)                       \
  X(webkit_uri_response_get_http_headers) X(soup_message_headers_get_one) X(webkit_download_cancel)   \
  X(webkit_download_get_request)

struct WebKitLibrary {
#define WEBKIT_LIBRARY_MEMBER(name) decltype(&::name) name = nullptr;
  WEBKIT_LIBRARY_FUNCTIONS(WEBKIT_LIBRARY_MEMBER)
#undef WEBKIT_LIBRARY_MEMBER
};

// The library, opened on the first call; null when it or one of its
// functions is missing (said once in the debug output). UI thread only.
const WebKitLibrary* LoadWebKitLibrary();
