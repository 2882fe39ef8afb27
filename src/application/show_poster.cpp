/*
 * Gives each show folder a poster from the image named on the show's own web page, at most once
 * per folder per run. SystemPosterEffects supplies the entry check, the page reading and the image
 * fetch that ShowPosters uses. Episode and KeptEpisode both pass through Wanted, which records the
 * folder in done_ before looking for an existing poster, so a folder with a poster, a failed fetch
 * or an imageless page is not tried again. The image is fetched into a temporary file beside the
 * "poster" stem, then placed under that stem plus the fetched format's extension.
 */
#include "application/show_poster.hpp"

#include <memory>

#include "application/show_folders.hpp"
#include "application/write_command.hpp"
#include "platform/fs.hpp"
#include "platform/http/url.hpp"
#include "platform/text/quote.hpp"
#include "platform/text/redact.hpp"
#include "publisher/web/source.hpp"

namespace application {
namespace {

std::string Q(const std::string& s) { return platform::text::Quote(platform::text::RedactPasswords(s)); }
std::string QURL(const std::string& url) { return platform::text::Quote(platform::http::RedactURL(url)); }

}  // namespace

PosterEffects SystemPosterEffects() {
  PosterEffects effects;
  effects.exists = platform::fs::EntryExists;
  effects.page_image = [](const platform::Context& ctx, const std::string& url,
                          platform::Logger& info) -> platform::Result<std::string> {
    auto page = publisher::web::EpisodeWithURL(ctx, url, info);
    if (!page) return std::unexpected(page.error());
    // Only the page's first thumbnail counts; a page with none yields "" rather than an error.
    return page->Thumb.empty() ? std::string() : page->Thumb.front().Value;
  };
  effects.fetch = SystemArtEffects().fetch;
  return effects;
}

std::vector<std::string> PosterNames(const std::string& show_prefix) {
  return ThumbNames(show_prefix + "poster");
}

std::string ShowAddress(const nfo::EpisodeDetails& episode) {
  if (!episode.ShowTitle || !IsWebAddress(episode.ShowTitle->HRef)) return "";
  return episode.ShowTitle->HRef;
}

bool ShowPosters::Wanted(const std::string& arg) {
  // A repeated folder fails the insert and is refused here, before any poster name is checked.
  if (!done_.insert(FolderKey(arg)).second) return false;
  for (const auto& name : PosterNames(ShowPrefix(FolderPrefix(arg)))) {
    if (effects_.exists(name)) return false;
  }
  return true;
}

void ShowPosters::KeptEpisode(const platform::Context& ctx, const std::string& arg,
                              const std::function<std::string()>& kept_show, ArtWrites writes,
                              platform::Logger& info, platform::Logger& error) {
  // Only looks at done_ without marking it, so the kept document is read for its address only
  // while the folder may still want a poster.
  if (done_.contains(FolderKey(arg))) return;
  std::string address = kept_show();
  // A kept address that is not http or https leaves the folder unmarked for a later episode.
  if (IsWebAddress(address)) Episode(ctx, arg, address, writes, info, error);
}

void ShowPosters::Episode(const platform::Context& ctx, const std::string& arg, const std::string& address,
                          ArtWrites writes, platform::Logger& info, platform::Logger& error) {
  // An episode that names no show leaves its folder to the next one.
  if (address.empty() || !Wanted(arg)) return;
  std::string prefix = ShowPrefix(FolderPrefix(arg));
  auto failed = [&](const std::string& reason) {
    error.Print("[error] art: " + Q(arg) + ": " + platform::text::RedactPasswords(reason));
  };
  auto image = effects_.page_image(ctx, address, info);
  if (!image) return failed(QURL(address) + ": " + image.error().message);
  // A show page without an image of its own gets no poster: an episode's
  // picture would stand for the whole show.
  if (!IsWebAddress(*image)) return;
  std::string stem = prefix + "poster";
  auto fetched = effects_.fetch(ctx, *image, stem, writes);
  if (!fetched) return failed(QURL(*image) + ": " + fetched.error().message);
  std::string target = stem + std::string(platform::ImageExtension(fetched->format));
  // A failed placement is reported on the error line just like a failed fetch.
  if (auto committed = PlaceFetched(*fetched, target); !committed) return failed(committed.error().message);
  if (info.Enabled()) info.Print("[art] wrote: " + Q(target));
}

}  // namespace application
