/*
 * Chooses a tag reader by the file's first bytes: Matroska and WebM go to their own reader on the
 * raw stream, MP4 to the item-list walk, and every other format to the readers LoadTagLibReaders
 * supplies. For MP4, the raw item map is mapped onto the Tags fields, then moved whole into Raw.
 */
#include "publisher/embedded/tag_reader.hpp"

#include <array>
#include <string_view>

#include "publisher/embedded/matroska_reader.hpp"
#include "publisher/embedded/media_format.hpp"
#include "publisher/embedded/mp4_items.hpp"
#include "publisher/embedded/taglib_readers.hpp"
#include "publisher/embedded/window_stream.hpp"

namespace publisher::embedded {
namespace {

platform::Result<Tags> ReadMp4(WindowStream& stream) {
  auto items = ReadMp4Items(stream);
  if (!items) return std::unexpected(items.error());
  // The items the episode reads, found in one walk over the list instead of
  // a search for each.
  std::array<const TagValue*, kMp4EpisodeItems.size() + 1> found{};  // the last: any other item
  // Any key outside kMp4EpisodeItems lands in the spare last slot, so unwanted items never shadow
  // the wanted ones.
  for (const auto& [key, value] : *items) found[Mp4EpisodeItem(key)] = &value;
  auto item = [&](std::string_view name) { return found[Mp4EpisodeItem(name)]; };
  auto text = [&](std::string_view name) {
    const TagValue* v = item(name);
    return v && v->Text ? *v->Text : std::string();
  };
  auto number = [&](std::string_view name) {
    const TagValue* v = item(name);
    // A number outside 1 to 99999 counts as none; a "tvsn" of 0 or -3 gives season 0.
    if (v == nullptr || !v->Number || *v->Number < 1 || *v->Number > 99999) return 0;
    return static_cast<int>(*v->Number);
  };
  Tags tags;
  tags.Title = text("\251nam");
  tags.Artist = text("\251ART");
  if (tags.Artist.empty()) tags.Artist = text("\251art");
  tags.Comment = text("\251cmt");
  // Only the first four bytes of "20230501" are the year.
  const TagValue* day = item("\251day");
  tags.Year = day && day->Text ? LeadingYear(*day->Text) : 0;
  tags.Plot = text("ldes");
  if (tags.Plot.empty()) tags.Plot = text("desc");
  tags.Show = text("tvsh");
  tags.Genre = text("\251gen");
  tags.SeasonNumber = number("tvsn");
  tags.EpisodeNumber = number("tves");
  // This comes last because every earlier read goes through pointers into *items.
  tags.Raw = std::move(*items);
  return tags;
}

}  // namespace

platform::Result<Tags> ReadTags(platform::io::ReadSeeker& in) {
  WindowStream stream(in);
  auto head = stream.StartWithHead();
  if (!head) return std::unexpected(head.error());
  // The Matroska reader gets `in` itself, not the window stream.
  if (IsMatroska(*head)) return ReadMatroska(in);
  MediaFormat format = SniffMediaFormat(*head);
  if (format == MediaFormat::mp4) return ReadMp4(stream);
  // Loaded only when neither Matroska nor MP4 matched; a load failure is returned as it is.
  auto readers = LoadTagLibReaders();
  if (!readers) return std::unexpected(readers.error());
  return (*readers)->read_tags(stream, format);
}

}  // namespace publisher::embedded
