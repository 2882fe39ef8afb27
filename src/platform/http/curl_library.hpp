#pragma once

// Included only by the curl_*.cpp files: the rest of the program never sees
// curl's declarations.
#include <curl/curl.h>

#include <string>

#include "platform/error.hpp"

namespace platform::http {

// The libcurl functions the transport calls, resolved by name from the shared
// library; typed after curl's own declarations so every call is still checked.
struct CurlLibrary {
  decltype(&curl_global_init) global_init;
  decltype(&curl_easy_init) easy_init;
  decltype(&curl_easy_cleanup) easy_cleanup;
  decltype(&curl_easy_setopt) easy_setopt;
  decltype(&curl_easy_getinfo) easy_getinfo;
  decltype(&curl_easy_pause) easy_pause;
  decltype(&curl_easy_strerror) easy_strerror;
  decltype(&curl_multi_init) multi_init;
  decltype(&curl_multi_setopt) multi_setopt;
  decltype(&curl_multi_add_handle) multi_add_handle;
  decltype(&curl_multi_remove_handle) multi_remove_handle;
  decltype(&curl_multi_perform) multi_perform;
  decltype(&curl_multi_poll) multi_poll;
  decltype(&curl_multi_wakeup) multi_wakeup;
  decltype(&curl_multi_info_read) multi_info_read;
  decltype(&curl_slist_append) slist_append;
  decltype(&curl_slist_free_all) slist_free_all;
};

// Loads the shared library `soname` (normally "libcurl.so.4") once per
// process and calls curl_global_init; safe to call from several threads. The library stays loaded until the
// process ends. Fails with "load <soname>: <reason>" when it cannot be
// loaded or lacks a function.
Result<const CurlLibrary*> LoadCurlLibrary(const std::string& soname);

}  // namespace platform::http
