/*
 * Loads libcurl at run time with dlopen, fills a CurlLibrary table with every function the
 * transport calls, and runs curl's global initialisation. LoadCurlLibrary keeps one table per
 * soname in a process-wide map guarded by a mutex, so repeat calls with the same name return the
 * same pointer. Resolve fills one table entry at a time and reports which name was absent.
 */
#include "platform/http/curl_library.hpp"

#include <dlfcn.h>

#include <map>
#include <memory>
#include <mutex>

namespace platform::http {
namespace {

// dlsym yields a void*, which is cast to the entry's function-pointer type F; on failure `out` is
// left untouched and `name` is stored for the caller's message.
template <class F>
bool Resolve(void* handle, const char* name, F& out, std::string& missing) {
  void* symbol = ::dlsym(handle, name);
  if (symbol == nullptr) {
    missing = name;
    return false;
  }
  out = reinterpret_cast<F>(symbol);
  return true;
}

}  // namespace

Result<const CurlLibrary*> LoadCurlLibrary(const std::string& soname) {
  // Linking libcurl would make every start pay for loading it and its many
  // dependencies; a run over local files never needs it, so it is opened on
  // the first request instead. Loaded libraries are kept for the process
  // (and never destroyed, since transfers may still use them at exit).
  static auto* loaded = new std::map<std::string, std::unique_ptr<CurlLibrary>>;
  static std::mutex mu;
  // The lock covers the lookup, dlopen and global_init together, so two threads asking for the
  // same soname cannot both load and initialise it.
  std::lock_guard lock(mu);
  if (auto it = loaded->find(soname); it != loaded->end()) return it->second.get();

  // RTLD_NOW resolves curl's own dependencies here rather than at a first call; RTLD_LOCAL keeps
  // its symbols out of the global scope.
  void* handle = ::dlopen(soname.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* reason = ::dlerror();
    return Fail("load " + soname + ": " + (reason != nullptr ? reason : "cannot open shared library"));
  }
  auto lib = std::make_unique<CurlLibrary>();
  std::string missing;
  // The && chain stops at the first missing function, so `missing` names exactly that one.
  bool ok = Resolve(handle, "curl_global_init", lib->global_init, missing) &&
            Resolve(handle, "curl_easy_init", lib->easy_init, missing) &&
            Resolve(handle, "curl_easy_cleanup", lib->easy_cleanup, missing) &&
            Resolve(handle, "curl_easy_setopt", lib->easy_setopt, missing) &&
            Resolve(handle, "curl_easy_getinfo", lib->easy_getinfo, missing) &&
            Resolve(handle, "curl_easy_pause", lib->easy_pause, missing) &&
            Resolve(handle, "curl_easy_strerror", lib->easy_strerror, missing) &&
            Resolve(handle, "curl_multi_init", lib->multi_init, missing) &&
            Resolve(handle, "curl_multi_setopt", lib->multi_setopt, missing) &&
            Resolve(handle, "curl_multi_add_handle", lib->multi_add_handle, missing) &&
            Resolve(handle, "curl_multi_remove_handle", lib->multi_remove_handle, missing) &&
            Resolve(handle, "curl_multi_perform", lib->multi_perform, missing) &&
            Resolve(handle, "curl_multi_poll", lib->multi_poll, missing) &&
            Resolve(handle, "curl_multi_wakeup", lib->multi_wakeup, missing) &&
            Resolve(handle, "curl_multi_info_read", lib->multi_info_read, missing) &&
            Resolve(handle, "curl_slist_append", lib->slist_append, missing) &&
            Resolve(handle, "curl_slist_free_all", lib->slist_free_all, missing);
  if (!ok) {
    ::dlclose(handle);
    return Fail("load " + soname + ": missing function " + missing);
  }
  // Nothing is stored when initialisation fails, so a later call repeats the whole load.
  if (CURLcode rc = lib->global_init(CURL_GLOBAL_DEFAULT); rc != CURLE_OK) {
    return Fail("load " + soname + ": initialisation failed: " + lib->easy_strerror(rc));
  }
  // The map owns the table and is never destroyed, so the returned pointer stays valid for the
  // rest of the process.
  return loaded->emplace(soname, std::move(lib)).first->second.get();
}

}  // namespace platform::http
