#include "publisher/embedded/tag_reader.hpp"

#include <string_view>

#include "publisher/embedded/matroska_reader.hpp"
#include "publisher/embedded/media_format.hpp"
#include "publisher/embedded/mp4_items.hpp"
#include "publisher/embedded/taglib_readers.hpp"
#include "publisher/embedded/window_stream.hpp"

namespace publisher::embedded {
namespace {

const std::string* ItemText(const std::map<std::string, TagValue>& items, std::string_view key) {
  auto it = items.find(std::string(key));
  if (it == items.end() || !it->second.Text) return nullptr;
  return &*it->second.Text;
}

platform::Result<Tags> ReadMp4(WindowStream& stream) {
  auto items = ReadMp4Items(stream);
  if (!items) return std::unexpected(items.error());
  auto text = [&](std::string_view key) {
    const std::string* t = ItemText(*items, key);
    return t ? *t : std::string();
  };
  Tags tags;
  tags.Title = text("\251nam");
  tags.Artist = text("\251ART");
  if (tags.Artist.empty()) tags.Artist = text("\251art");
  tags.Comment = text("\251cmt");
  // Only the first four bytes of "20230501" are the year.
  tags.Year = LeadingYear(text("\251day"));
  tags.Plot = text("ldes");
  if (tags.Plot.empty()) tags.Plot = text("desc");
  tags.Show = text("tvsh");
  tags.Genre = text("\251gen");
  auto number = [&](std::string_view key) {
    auto it = items->find(std::string(key));
    if (it == items->end() || !it->second.Number || *it->second.Number < 1 || *it->second.Number > 99999)
      return 0;
    return static_cast<int>(*it->second.Number);
  };
  tags.SeasonNumber = number("tvsn");
  tags.EpisodeNumber = number("tves");
  tags.Raw = std::move(*items);
  return tags;
}

}  // namespace

platform::Result<Tags> ReadTags(platform::io::ReadSeeker& in) {
  WindowStream stream(in);
  auto head = stream.StartWithHead();
  if (!head) return std::unexpected(head.error());
  if (IsMatroska(*head)) return ReadMatroska(in);
  MediaFormat format = SniffMediaFormat(*head);
  if (format == MediaFormat::mp4) return ReadMp4(stream);
  auto readers = LoadTagLibReaders();
  if (!readers) return std::unexpected(readers.error());
  return (*readers)->read_tags(stream, format);
}

}  // namespace publisher::embedded
