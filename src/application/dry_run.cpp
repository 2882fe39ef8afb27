#include "application/dry_run.hpp"

#include <memory>
#include <set>
#include <string>
#include <utility>

#include "platform/fs.hpp"

namespace application {

WriteEffects DryRunWriteEffects(WriteEffects real) {
  // By DocumentKey. The effects are called on the main thread only.
  auto written = std::make_shared<std::set<std::string>>();
  WriteEffects dry = real;
  dry.exists = [written, exists = std::move(real.exists)](const std::string& path) {
    return exists(path) || written->contains(DocumentKey(path));
  };
  dry.write_file = [written](const std::string& path, std::string_view) -> platform::Status {
    if (auto r = platform::fs::CheckWritable(path); !r) return r;
    written->insert(DocumentKey(path));
    return {};
  };
  return dry;
}

ShowDocumentEffects DryRunShowDocumentEffects(ShowDocumentEffects real) {
  ShowDocumentEffects dry = std::move(real);
  dry.write = [](const std::string& path, const std::string&) { return platform::fs::CheckWritable(path); };
  return dry;
}

ShowNumberingEffects DryRunShowNumberingEffects(ShowNumberingEffects real) {
  ShowNumberingEffects dry = std::move(real);
  dry.lock_shows = nullptr;
  return dry;
}

}  // namespace application
