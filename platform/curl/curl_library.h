#pragma once
// libcurl (with GnuTLS, SSH, LDAP, Kerberos and some twenty libraries in
// all) is not linked: the program opens it when it first makes a request,
// so that a start that sends nothing maps none of it. The calls keep
// libcurl's own names; each goes through one table of the opened library's
// functions. Without the library a call answers CURLE_FAILED_INIT or null,
// and the reason is logged once.
#include <curl/curl.h>

// Opens the library on the first call (from any thread); whether it is there.
bool LoadCurlLibrary();
// Whether it was opened already; opens nothing.
bool CurlLibraryLoaded();
