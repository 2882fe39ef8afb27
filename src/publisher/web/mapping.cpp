#include <fmt/format.h>

#include <initializer_list>
#include <set>
#include <string>
#include <string_view>

#include "platform/unicode/unicode.hpp"
#include "platform/uri/uri.hpp"
#include "publisher/web/rfc3339.hpp"
#include "publisher/web/source.hpp"

namespace publisher::web {
namespace {

namespace unicode = platform::unicode;

constexpr std::string_view kVideoObjectType = "http://schema.org/VideoObject";
constexpr std::string_view kPersonType = "http://schema.org/Person";

// The first non-empty value among `keys`; later keys are not looked up.
std::string FirstValue(const page::Item& item, std::initializer_list<std::string_view> keys) {
  for (std::string_view key : keys) {
    std::string value = item.Get(key);
    if (!value.empty()) return value;
  }
  return {};
}

std::string PageAddress(const page::Item& head) {
  return FirstValue(head, {"canonical", "og:url", "twitter:url"});
}

// Keeps letters, numbers and "-"; everything else, invalid bytes included,
// is dropped.
std::string FilterSiteName(std::string_view name) {
  std::string out;
  for (std::size_t i = 0; i < name.size();) {
    unicode::CodePoint r = unicode::Decode(name, i);
    if (r.valid && (r.value == U'-' || unicode::IsLetter(r.value) || unicode::IsNumber(r.value))) {
      out.append(name.substr(i, r.size));
    }
    i += r.size;
  }
  return out;
}

// The authority's host and port as written, without user information;
// empty when the address does not parse or has no host.
std::string HostAndPort(const std::string& address) {
  // The address is read up to a NUL byte, as a C string would be.
  auto parts = platform::uri::Split(std::string_view(address.c_str()));
  if (!parts || parts->host.empty()) return {};
  std::string host = parts->ip_literal ? "[" + parts->host + "]" : parts->host;
  if (parts->has_port) host += ":" + parts->port;
  return host;
}

std::string SiteIDType(const page::Item& head) {
  std::string site_name = FirstValue(head, {"og:site_name", "twitter:site"});
  if (!site_name.empty()) return unicode::ToLower(FilterSiteName(site_name));

  std::string address = PageAddress(head);
  std::string host = address.empty() ? std::string() : HostAndPort(address);
  if (host.empty()) return unicode::ToLower("VideoObject");
  if (host.starts_with("www.")) host.erase(0, 4);
  return unicode::ToLower(host);
}

void AddKeywords(nfo::EpisodeDetails& episode, std::string_view keywords) {
  // The set holds the tags from before the keywords only, so a keyword that
  // repeats in the text is added each time.
  std::set<std::string, std::less<>> known;
  for (const std::string& tag : episode.Tag) known.emplace(unicode::TrimWhiteSpace(tag));
  std::size_t start = 0;
  for (;;) {
    std::size_t comma = keywords.find(',', start);
    std::string_view piece = unicode::TrimWhiteSpace(keywords.substr(start, comma - start));
    if (!known.contains(piece)) episode.Tag.emplace_back(piece);
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
}

void AddImage(nfo::EpisodeDetails& episode, const std::string& image) {
  nfo::Thumb thumb;
  thumb.Aspect = "thumb";
  thumb.Preview = image;
  thumb.Value = image;
  episode.Thumb.push_back(std::move(thumb));
  nfo::Art art;
  art.Poster = image;
  episode.Art = std::move(art);
}

void AddVideo(nfo::EpisodeDetails& episode, const page::Item& head, const page::Item& video) {
  if (std::string id = video.Get("identifier"); !id.empty()) {
    nfo::UniqueID uid;
    uid.Type = SiteIDType(head);
    uid.Default = true;
    uid.Value = std::move(id);
    episode.UniqueID.insert(episode.UniqueID.begin(), std::move(uid));
  }
  if (std::string name = video.Get("name"); !name.empty()) episode.Title = std::move(name);
  if (std::string description = video.Get("description"); !description.empty()) {
    episode.Plot = std::move(description);
  }
  for (std::string& genre : page::GetAll(video, {"genre"})) episode.Genre.push_back(std::move(genre));

  // A date that does not parse sets nothing; "uploadDate" is only a fallback
  // for an absent "datePublished", not for a malformed one.
  if (std::string published = FirstValue(video, {"datePublished", "uploadDate"}); !published.empty()) {
    if (auto date = ParseRFC3339Date(published)) {
      episode.Aired = fmt::format("{:04d}-{:02d}-{:02d}", date->Year, date->Month, date->Day);
      episode.Premiered = episode.Aired;
      episode.Year = date->Year;
      episode.Season = date->Year;
    }
  }

  // Only a person inside the video item names the show.
  if (const page::Item* person = FindByItemType(video, kPersonType)) {
    if (std::string name = person->Get("name"); !name.empty()) {
      nfo::ShowTitle show;
      show.Value = std::move(name);
      show.HRef = person->Get("url");
      episode.ShowTitle = std::move(show);
    }
  }
}

}  // namespace

const page::Item* FindByItemType(const page::Item& item, std::string_view item_type) {
  return page::Find(item, [&item_type](const page::Item& candidate) {
    return unicode::EqualFold(candidate.ItemType, item_type);
  });
}

platform::Result<nfo::EpisodeDetails> EpisodeWithPage(const platform::Context& /*ctx*/,
                                                      const page::Page& page, platform::Logger& /*log*/) {
  const page::Item& head = page.Head;
  nfo::EpisodeDetails episode;
  episode.Title = FirstValue(head, {"og:title", "twitter:title", "title"});
  episode.Plot = FirstValue(head, {"og:description", "twitter:description", "description"});
  episode.Tag = page::GetAll(head, {"og:video:tag"});

  if (std::string address = PageAddress(head); !address.empty()) {
    nfo::UniqueID uid;
    uid.Type = "url";
    uid.Value = std::move(address);
    episode.UniqueID.push_back(std::move(uid));
  }
  if (std::string keywords = head.Get("keywords"); !keywords.empty()) AddKeywords(episode, keywords);
  if (std::string image = FirstValue(head, {"og:image", "twitter:image"}); !image.empty())
    AddImage(episode, image);

  if (const page::Item* video = FindByItemType(head, kVideoObjectType)) {
    AddVideo(episode, head, *video);
  }
  return episode;
}

}  // namespace publisher::web
