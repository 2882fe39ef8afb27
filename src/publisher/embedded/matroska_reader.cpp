#include "publisher/embedded/matroska_reader.hpp"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/unicode/unicode.hpp"
#include "publisher/embedded/ebml.hpp"
#include "publisher/embedded/text_bound.hpp"

namespace publisher::embedded {
namespace {

using ebml::Element;
using ebml::Input;

namespace id {
constexpr std::uint32_t kEbml = 0x1A45DFA3;
constexpr std::uint32_t kDocType = 0x4282;
constexpr std::uint32_t kSegment = 0x18538067;
constexpr std::uint32_t kSeekHead = 0x114D9B74;
constexpr std::uint32_t kSeek = 0x4DBB;
constexpr std::uint32_t kSeekId = 0x53AB;
constexpr std::uint32_t kSeekPosition = 0x53AC;
constexpr std::uint32_t kInfo = 0x1549A966;
constexpr std::uint32_t kTitle = 0x7BA9;
constexpr std::uint32_t kCluster = 0x1F43B675;
constexpr std::uint32_t kTags = 0x1254C367;
constexpr std::uint32_t kTag = 0x7373;
constexpr std::uint32_t kTargets = 0x63C0;
constexpr std::uint32_t kTagTrackUid = 0x63C5;
constexpr std::uint32_t kTagEditionUid = 0x63C9;
constexpr std::uint32_t kTagChapterUid = 0x63C4;
constexpr std::uint32_t kTagAttachmentUid = 0x63C6;
constexpr std::uint32_t kSimpleTag = 0x67C8;
constexpr std::uint32_t kTagName = 0x45A3;
constexpr std::uint32_t kTagString = 0x4487;
constexpr std::uint32_t kAttachments = 0x1941A469;
constexpr std::uint32_t kAttachedFile = 0x61A7;
constexpr std::uint32_t kFileName = 0x466E;
constexpr std::uint32_t kFileData = 0x465C;
constexpr std::uint32_t kFileMediaType = 0x4660;
}  // namespace id

// All the walk may take from the file. Info and tags are a few KiB in the
// files people keep; this leaves room for long descriptions and many tracks'
// tags while keeping a damaged file from dragging in its media data.
constexpr std::int64_t kBudget = 512 * 1024;
// The EBML header holds a handful of short fields.
constexpr std::int64_t kMaxHeader = 4096;
constexpr std::int64_t kMaxText = kMaxTagText;
constexpr std::int64_t kMaxSeekHead = 64 * 1024;
// Elements looked at in front of the first cluster, and places of each kind
// followed; enough for any muxer's layout, and a bound on a hostile one's.
constexpr int kMaxTopLevel = 64;
constexpr std::size_t kMaxPlaces = 8;

// Calls `visit` on each child of a master element. A child that has no
// known size or runs past its parent leaves the walk nowhere to go on from.
template <class Visit>
platform::Status EachChild(Input& in, const Element& parent, Visit&& visit) {
  if (!parent.known_size()) return std::unexpected(ebml::Damaged());
  std::int64_t pos = parent.data;
  while (pos < parent.end()) {
    auto child = in.ElementAt(pos, parent.end());
    if (!child) return std::unexpected(child.error());
    if (!child->known_size() || child->size > parent.end() - child->data)
      return std::unexpected(ebml::Damaged());
    if (auto visited = visit(*child); !visited) return visited;
    pos = child->end();
  }
  return {};
}

// The text of a string element; nothing when it is too long to be wanted.
platform::Result<std::optional<std::string>> TextOf(Input& in, const Element& e) {
  if (e.size > kMaxText) return std::nullopt;
  auto bytes = in.Bytes(e.data, e.size);
  if (!bytes) return std::unexpected(bytes.error());
  return std::string(ebml::DecodeString(*bytes));
}

platform::Result<std::uint64_t> UnsignedOf(Input& in, const Element& e) {
  if (e.size > 8) return std::unexpected(ebml::Damaged());
  auto bytes = in.Bytes(e.data, e.size);
  if (!bytes) return std::unexpected(bytes.error());
  return *ebml::DecodeUnsigned(*bytes);
}

// The DocType among the EBML header's fields, decoded from its payload.
std::optional<std::string_view> DocType(std::string_view payload) {
  while (!payload.empty()) {
    auto header = ebml::DecodeHeader(payload);
    if (!header || header->size == ebml::kUnknownSize ||
        header->size > static_cast<std::int64_t>(payload.size()) - header->length) {
      return std::nullopt;
    }
    std::string_view data = payload.substr(header->length, static_cast<std::size_t>(header->size));
    if (header->id == id::kDocType) return ebml::DecodeString(data);
    payload.remove_prefix(header->length + data.size());
  }
  return std::nullopt;
}

bool IsMatroskaDocType(std::optional<std::string_view> doc_type) {
  return doc_type == "matroska" || doc_type == "webm";
}

// Where the segment's elements of interest are.
struct Places {
  std::vector<std::int64_t> seek_heads;
  std::vector<std::int64_t> infos;
  std::vector<std::int64_t> tags;
  std::vector<std::int64_t> attachments;
};

// Lists a place once, and only a few of each kind: seek heads that point at
// themselves or at each other in a ring are followed once each.
void Add(std::vector<std::int64_t>& list, std::int64_t pos) {
  if (list.size() < kMaxPlaces && std::find(list.begin(), list.end(), pos) == list.end()) list.push_back(pos);
}

void Note(Places& places, std::uint32_t element_id, std::int64_t pos) {
  if (element_id == id::kSeekHead) Add(places.seek_heads, pos);
  if (element_id == id::kInfo) Add(places.infos, pos);
  if (element_id == id::kTags) Add(places.tags, pos);
  if (element_id == id::kAttachments) Add(places.attachments, pos);
}

// The segment's top-level elements from its start up to the first cluster:
// muxers put the seek head and usually the info and tags there.
platform::Status ScanFront(Input& in, const Element& segment, std::int64_t segment_end, Places& places) {
  std::int64_t pos = segment.data;
  for (int count = 0; count < kMaxTopLevel && pos < segment_end; ++count) {
    auto e = in.ElementAt(pos, segment_end);
    if (!e) {
      // What was found so far still counts, and the seek head may know more.
      if (in.failed()) return std::unexpected(e.error());
      break;
    }
    if (e->id == id::kCluster || !e->known_size()) break;
    Note(places, e->id, e->start);
    if (e->size > segment_end - e->data) break;
    pos = e->end();
  }
  return {};
}

// The element of the given kind at a place a seek head named; nothing when
// the place holds something else. Seek heads go stale when a file is edited,
// so a wrong pointer is passed over rather than failing the whole file.
platform::Result<std::optional<Element>> ElementOfKind(Input& in, std::int64_t pos, std::int64_t segment_end,
                                                       std::uint32_t kind) {
  auto e = in.ElementAt(pos, segment_end);
  if (!e) {
    if (in.failed()) return std::unexpected(e.error());
    return std::nullopt;
  }
  if (e->id != kind) return std::nullopt;
  if (!e->known_size() || e->size > segment_end - e->data) return std::unexpected(ebml::Damaged());
  return *e;
}

platform::Status FollowSeekHead(Input& in, const Element& head, const Element& segment,
                                std::int64_t segment_end, Places& places) {
  if (head.size > kMaxSeekHead) return std::unexpected(ebml::Damaged());
  return EachChild(in, head, [&](const Element& seek) -> platform::Status {
    if (seek.id != id::kSeek) return {};
    std::optional<std::uint32_t> target_id;
    std::optional<std::uint64_t> target_pos;
    auto read = EachChild(in, seek, [&](const Element& field) -> platform::Status {
      if (field.id != id::kSeekId && field.id != id::kSeekPosition) return {};
      auto value = UnsignedOf(in, field);
      if (!value) return std::unexpected(value.error());
      if (field.id == id::kSeekId) {
        target_id = static_cast<std::uint32_t>(*value);
      } else {
        target_pos = *value;
      }
      return {};
    });
    if (!read) return read;
    // Positions count from the segment's payload; one outside the segment is
    // no place to look.
    if (target_id && target_pos && *target_pos < static_cast<std::uint64_t>(segment_end - segment.data)) {
      Note(places, *target_id, segment.data + static_cast<std::int64_t>(*target_pos));
    }
    return {};
  });
}

platform::Result<std::string> InfoTitle(Input& in, const Element& info) {
  std::string title;
  auto read = EachChild(in, info, [&](const Element& field) -> platform::Status {
    if (field.id != id::kTitle || !title.empty()) return {};
    auto text = TextOf(in, field);
    if (!text) return std::unexpected(text.error());
    title = text->value_or("");
    return {};
  });
  if (!read) return std::unexpected(read.error());
  return title;
}

// A tag's targets name something narrower than the whole segment when they
// hold a track, edition, chapter or attachment UID other than 0 (which means
// "all").
platform::Result<bool> NamesPart(Input& in, const Element& targets) {
  bool names_part = false;
  auto read = EachChild(in, targets, [&](const Element& field) -> platform::Status {
    if (field.id != id::kTagTrackUid && field.id != id::kTagEditionUid && field.id != id::kTagChapterUid &&
        field.id != id::kTagAttachmentUid) {
      return {};
    }
    auto uid = UnsignedOf(in, field);
    if (!uid) return std::unexpected(uid.error());
    if (*uid != 0) names_part = true;
    return {};
  });
  if (!read) return std::unexpected(read.error());
  return names_part;
}

using NamedTexts = std::vector<std::pair<std::string, std::string>>;

// A simple tag's name and text. Nested simple tags qualify their parent
// (a URL's title, say), so they are not read.
platform::Status ReadSimpleTag(Input& in, const Element& simple, NamedTexts& out) {
  std::optional<std::string> name;
  std::optional<std::string> text;
  auto read = EachChild(in, simple, [&](const Element& field) -> platform::Status {
    if ((field.id == id::kTagName && !name) || (field.id == id::kTagString && !text)) {
      auto value = TextOf(in, field);
      if (!value) return std::unexpected(value.error());
      (field.id == id::kTagName ? name : text) = std::move(*value);
    }
    return {};
  });
  if (!read) return read;
  if (name && text) out.emplace_back(std::move(*name), std::move(*text));
  return {};
}

// Adds the texts of the global tags in one tag list to `global`.
platform::Status ReadTagList(Input& in, const Element& tags, NamedTexts& global) {
  return EachChild(in, tags, [&](const Element& tag) -> platform::Status {
    if (tag.id != id::kTag) return {};
    bool names_part = false;
    NamedTexts texts;
    auto read = EachChild(in, tag, [&](const Element& field) -> platform::Status {
      if (field.id == id::kTargets) {
        auto part = NamesPart(in, field);
        if (!part) return std::unexpected(part.error());
        names_part = names_part || *part;
      } else if (field.id == id::kSimpleTag) {
        return ReadSimpleTag(in, field, texts);
      }
      return {};
    });
    if (!read) return read;
    if (!names_part) global.insert(global.end(), texts.begin(), texts.end());
    return {};
  });
}

// The first text of the tags named, tried in order; tag names are compared
// without regard to case, as muxers differ in it.
std::string FirstOf(const NamedTexts& texts, std::initializer_list<std::string_view> names) {
  for (std::string_view name : names) {
    for (const auto& [key, text] : texts) {
      if (!text.empty() && platform::unicode::EqualFold(key, name)) return text;
    }
  }
  return "";
}

}  // namespace

bool IsMatroska(std::string_view head) {
  auto header = ebml::DecodeHeader(head);
  if (!header || header->id != id::kEbml || header->size == ebml::kUnknownSize ||
      header->size > static_cast<std::int64_t>(head.size()) - header->length) {
    return false;
  }
  return IsMatroskaDocType(DocType(head.substr(header->length, static_cast<std::size_t>(header->size))));
}

// Where a Matroska file's segment ends, with the places of the elements of
// interest found through its front and its seek heads.
struct Layout {
  Element segment;
  std::int64_t segment_end = 0;
  Places places;
};

platform::Result<Layout> Locate(Input& in) {
  if (auto started = in.Start(); !started) return std::unexpected(started.error());

  auto head = in.ElementAt(0, in.size());
  if (!head || head->id != id::kEbml || !head->known_size() || head->size > kMaxHeader) {
    if (in.failed()) return std::unexpected(head.error());
    return platform::Fail("no tags found");
  }
  auto head_bytes = in.Bytes(head->data, head->size);
  if (!head_bytes) {
    if (in.failed()) return std::unexpected(head_bytes.error());
    return platform::Fail("no tags found");
  }
  if (!IsMatroskaDocType(DocType(*head_bytes))) return platform::Fail("no tags found");

  auto segment = in.ElementAt(head->end(), in.size());
  if (!segment) return std::unexpected(segment.error());
  if (segment->id != id::kSegment) return std::unexpected(ebml::Damaged());
  // A download cut short still has its front; its segment just claims more
  // than the file holds.
  std::int64_t segment_end = in.size();
  if (segment->known_size() && segment->size < in.size() - segment->data) segment_end = segment->end();

  Layout layout{*segment, segment_end, {}};
  Places& places = layout.places;
  if (auto scanned = ScanFront(in, *segment, segment_end, places); !scanned) {
    return std::unexpected(scanned.error());
  }
  // Seek heads found along the way join the list and are followed in turn.
  for (std::size_t i = 0; i < places.seek_heads.size(); ++i) {
    auto seek_head = ElementOfKind(in, places.seek_heads[i], segment_end, id::kSeekHead);
    if (!seek_head) return std::unexpected(seek_head.error());
    if (!*seek_head) continue;
    if (auto followed = FollowSeekHead(in, **seek_head, *segment, segment_end, places); !followed) {
      return std::unexpected(followed.error());
    }
  }

  return layout;
}

platform::Result<Tags> ReadMatroska(platform::io::ReadSeeker& stream) {
  Input in(stream, kBudget);
  auto layout = Locate(in);
  if (!layout) return std::unexpected(layout.error());
  const Places& places = layout->places;
  const std::int64_t segment_end = layout->segment_end;
  std::string info_title;
  for (std::int64_t pos : places.infos) {
    auto info = ElementOfKind(in, pos, segment_end, id::kInfo);
    if (!info) return std::unexpected(info.error());
    if (!*info) continue;
    auto title = InfoTitle(in, **info);
    if (!title) return std::unexpected(title.error());
    if (info_title.empty()) info_title = std::move(*title);
  }

  NamedTexts global;
  for (std::int64_t pos : places.tags) {
    auto tags = ElementOfKind(in, pos, segment_end, id::kTags);
    if (!tags) return std::unexpected(tags.error());
    if (!*tags) continue;
    if (auto read = ReadTagList(in, **tags, global); !read) return std::unexpected(read.error());
  }

  Tags out;
  out.Title = FirstOf(global, {"TITLE"});
  if (out.Title.empty()) out.Title = info_title;
  out.Artist = FirstOf(global, {"ARTIST"});
  out.Comment = FirstOf(global, {"COMMENT", "PURL"});
  std::string date = FirstOf(global, {"DATE_RELEASED", "DATE", "DATE_RECORDED"});
  out.Year = LeadingYear(date);
  out.Plot = FirstOf(global, {"SYNOPSIS", "DESCRIPTION", "SUMMARY"});
  out.Show = FirstOf(global, {"SHOW"});
  out.Genre = FirstOf(global, {"GENRE"});
  out.SeasonNumber = PositiveNumber(FirstOf(global, {"SEASON_NUMBER"}));
  out.EpisodeNumber = PositiveNumber(FirstOf(global, {"EPISODE_SORT"}));
  if (!date.empty()) out.Raw.emplace(std::string(kRecordingDateKey), TagValue{std::move(date), std::nullopt});
  return out;
}

platform::Result<std::optional<Attachment>> FindMatroskaAttachment(platform::io::ReadSeeker& stream,
                                                                   std::string_view name) {
  return FindMatroskaAttachment(
      stream, [name](std::string_view file_name, std::string_view) { return file_name == name; });
}

platform::Result<std::optional<Attachment>> FindMatroskaAttachment(
    platform::io::ReadSeeker& stream,
    const std::function<bool(std::string_view name, std::string_view media_type)>& accept) {
  Input in(stream, kBudget);
  auto layout = Locate(in);
  if (!layout) return std::unexpected(layout.error());
  for (std::int64_t pos : layout->places.attachments) {
    auto attachments = ElementOfKind(in, pos, layout->segment_end, id::kAttachments);
    if (!attachments) return std::unexpected(attachments.error());
    if (!*attachments) continue;
    std::optional<Attachment> found;
    auto read = EachChild(in, **attachments, [&](const Element& file) -> platform::Status {
      if (file.id != id::kAttachedFile || found) return {};
      std::optional<std::string> file_name, media_type;
      std::optional<Element> data;
      auto fields = EachChild(in, file, [&](const Element& field) -> platform::Status {
        if ((field.id == id::kFileName && !file_name) || (field.id == id::kFileMediaType && !media_type)) {
          auto text = TextOf(in, field);
          if (!text) return std::unexpected(text.error());
          (field.id == id::kFileName ? file_name : media_type) = text->value_or("");
        } else if (field.id == id::kFileData && !data) {
          data = field;  // its bytes are the caller's to read
        }
        return {};
      });
      if (!fields) return fields;
      if (data && accept(file_name.value_or(""), media_type.value_or("")))
        found = Attachment{data->data, data->size};
      return {};
    });
    if (!read) return std::unexpected(read.error());
    if (found) return found;
  }
  return std::nullopt;
}

}  // namespace publisher::embedded
