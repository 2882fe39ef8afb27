#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <string>

#include "publisher/embedded/taglib_readers.hpp"

// Defined only where the readers are linked in (the tests); null in the
// program, which loads them from the module.
#pragma weak vantile_taglib_readers

namespace publisher::embedded {
namespace {

std::string ProgramDirectory() {
  char path[PATH_MAX];
  ssize_t n = ::readlink("/proc/self/exe", path, sizeof path);
  if (n <= 0 || static_cast<std::size_t>(n) == sizeof path) return {};
  std::string dir(path, static_cast<std::size_t>(n));
  return dir.substr(0, dir.rfind('/'));
}

platform::Result<const TagLibReaders*> Load() {
  if (vantile_taglib_readers != nullptr) return vantile_taglib_readers();
  std::string dir = ProgramDirectory();
  if (dir.empty()) return platform::Fail("loading the TagLib readers: cannot tell where the program is");
  // Beside the program in a build tree; under the library directory when
  // installed (VANTILE_MODULE_DIR is relative to the program's directory).
  const std::string beside = dir + "/" VANTILE_TAGLIB_MODULE;
  const std::string installed = dir + "/" VANTILE_MODULE_DIR "/" VANTILE_TAGLIB_MODULE;
  std::string error;
  for (const std::string& path : {beside, installed}) {
    if (::access(path.c_str(), F_OK) != 0) continue;
    void* module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) {
      const char* why = ::dlerror();
      error = why ? why : path;
      continue;
    }
    auto entry = reinterpret_cast<const TagLibReaders* (*)()>(::dlsym(module, "vantile_taglib_readers"));
    if (entry != nullptr) return entry();
    error = path + ": not a vantile module";
  }
  if (error.empty())
    error = VANTILE_TAGLIB_MODULE " is missing (looked for " + beside + " and " + installed + ")";
  return platform::Fail("loading the TagLib readers: " + error);
}

}  // namespace

platform::Result<const TagLibReaders*> LoadTagLibReaders() {
  static const platform::Result<const TagLibReaders*> loaded = Load();
  return loaded;
}

}  // namespace publisher::embedded
