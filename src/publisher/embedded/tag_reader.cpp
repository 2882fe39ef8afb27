#include "publisher/embedded/tag_reader.hpp"

#include <cstdint>
#include <string_view>

#include "publisher/embedded/matroska_reader.hpp"
#include "publisher/embedded/media_format.hpp"
#include "publisher/embedded/mp4_items.hpp"
#include "publisher/embedded/taglib_readers.hpp"
#include "publisher/embedded/window_stream.hpp"

namespace publisher::embedded {
namespace {

// The four-byte name of an item as one number, for a switch.
constexpr std::uint32_t Name(std::string_view key) {
  std::uint32_t v = 0;
  for (char c : key) v = v << 8 | static_cast<unsigned char>(c);
  return v;
}

platform::Result<Tags> ReadMp4(WindowStream& stream) {
  auto items = ReadMp4Items(stream);
  if (!items) return std::unexpected(items.error());
  // The items the episode reads, found in one walk over the list (every one
  // has a four-byte name) instead of a search for each.
  const std::string *nam = nullptr, *ART = nullptr, *art = nullptr, *cmt = nullptr, *day = nullptr,
                    *ldes = nullptr, *desc = nullptr, *tvsh = nullptr, *gen = nullptr;
  const TagValue *tvsn = nullptr, *tves = nullptr;
  for (const auto& [key, value] : *items) {
    if (key.size() != 4) continue;
    const std::string* text = value.Text ? &*value.Text : nullptr;
    switch (Name(key)) {
      case Name("\251nam"):
        nam = text;
        break;
      case Name("\251ART"):
        ART = text;
        break;
      case Name("\251art"):
        art = text;
        break;
      case Name("\251cmt"):
        cmt = text;
        break;
      case Name("\251day"):
        day = text;
        break;
      case Name("ldes"):
        ldes = text;
        break;
      case Name("desc"):
        desc = text;
        break;
      case Name("tvsh"):
        tvsh = text;
        break;
      case Name("\251gen"):
        gen = text;
        break;
      case Name("tvsn"):
        tvsn = &value;
        break;
      case Name("tves"):
        tves = &value;
        break;
      default:
        break;
    }
  }
  auto text = [](const std::string* t) { return t ? *t : std::string(); };
  auto number = [](const TagValue* v) {
    if (v == nullptr || !v->Number || *v->Number < 1 || *v->Number > 99999) return 0;
    return static_cast<int>(*v->Number);
  };
  Tags tags;
  tags.Title = text(nam);
  tags.Artist = text(ART);
  if (tags.Artist.empty()) tags.Artist = text(art);
  tags.Comment = text(cmt);
  // Only the first four bytes of "20230501" are the year.
  tags.Year = day ? LeadingYear(*day) : 0;
  tags.Plot = text(ldes);
  if (tags.Plot.empty()) tags.Plot = text(desc);
  tags.Show = text(tvsh);
  tags.Genre = text(gen);
  tags.SeasonNumber = number(tvsn);
  tags.EpisodeNumber = number(tves);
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
