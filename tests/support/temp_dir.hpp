#pragma once

#include <string>
#include <vector>

namespace testing_support {

// A fresh directory under the system's temporary directory, removed with
// everything in it when the object goes away.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  // path() + "/" + name
  std::string Join(const std::string& name) const;
  // Writes `content` to path()/name (creating parent directories); returns the full path.
  std::string Write(const std::string& name, const std::string& content) const;

 private:
  std::string path_;
};

// The whole content of a file; "" when it cannot be read.
std::string ReadFile(const std::string& path);
bool Exists(const std::string& path);

// The names in the folder `dir`, sorted, but for ".cache" (where runs in
// a test's folder keep their HTTP cache).
std::vector<std::string> Names(const std::string& dir);

// Names of the files below `dir` that no finished run should leave behind:
// temporary files of documents and of cache entries.
std::vector<std::string> Leftovers(const std::string& dir);

}  // namespace testing_support
