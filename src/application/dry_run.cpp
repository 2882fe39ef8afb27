/*
 * Wraps each real effects bundle so that a run leaves the disk unchanged while printing what the
 * real run would. The dry write records each path it accepts by DocumentKey in a set shared with
 * the dry exists check, so later steps see the document as present. Art effects map the new stem
 * back to the old one before calling the real reads, while thumb_stem stays new.
 */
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
  // A path counts as existing when it is on disk or an earlier dry write recorded its DocumentKey,
  // the same key write_file stores.
  dry.exists = [written, exists = std::move(real.exists)](const std::string& path) {
    return exists(path) || written->contains(DocumentKey(path));
  };
  // The path is recorded only after CheckWritable succeeds, so a write that would fail is reported
  // and does not count as existing later.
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

ArtEffects DryRunRenamedArtEffects(ArtEffects real, const std::string& given, const std::string& renamed) {
  std::string from = WithoutExtension(renamed);
  std::string to = WithoutExtension(given);
  // Every file of the group keeps the text after the stem.
  auto old_name = [from, to](const std::string& path) {
    // For example, with renamed "d/New.mkv" and given "d/Old.webm", "d/New-thumb.jpg" maps to
    // "d/Old-thumb.jpg", and a path outside that stem is passed through unchanged.
    return path.starts_with(from) ? to + path.substr(from.size()) : path;
  };
  ArtEffects dry = real;
  dry.exists = [old_name, exists = std::move(real.exists)](const std::string& path) {
    return exists(old_name(path));
  };
  dry.place_file = [old_name, place = std::move(real.place_file)](
                       const std::string& source, const std::string& thumb_stem, ArtWrites writes) {
    return place(old_name(source), thumb_stem, writes);
  };
  dry.embedded_cover = [old_name, cover = std::move(real.embedded_cover)](const std::string& path) {
    return cover(old_name(path));
  };
  dry.kept_thumb = [old_name, kept = std::move(real.kept_thumb)](const std::string& path) {
    return kept(old_name(path));
  };
  dry.kept_show = [old_name, kept = std::move(real.kept_show)](const std::string& path) {
    return kept(old_name(path));
  };
  return dry;
}

}  // namespace application
