#pragma once

#include <functional>
#include <set>
#include <string>

#include "application/episode_art.hpp"
#include "nfo/episode.hpp"
#include "platform/context.hpp"
#include "platform/error.hpp"
#include "platform/log.hpp"

namespace application {

// What giving a show folder its poster does to the world.
struct PosterEffects {
  // True when `path` names any directory entry, a link to nothing included.
  std::function<bool(const std::string& path)> exists;
  // The image address of the page at `url` (its og:image, twitter:image or
  // microdata thumbnail, as a page's episode image is read); "" when it
  // names none.
  std::function<platform::Result<std::string>(const platform::Context& ctx, const std::string& url,
                                              platform::Logger& info)>
      page_image;
  // Fetches the image at `url` into a temporary file beside `stem`; with
  // ArtWrites::none only reads it (FetchImage).
  std::function<platform::Result<FetchedImage>(const platform::Context& ctx, const std::string& url,
                                               const std::string& stem, ArtWrites writes)>
      fetch;
};

// lstat(2), the web page source through the process-wide client, and
// FetchImage.
PosterEffects SystemPosterEffects();

// The names that count as a show folder's poster already being there.
std::vector<std::string> PosterNames(const std::string& show_prefix);

// The show's own address from an episode's record: its show title's
// address when that is an http or https address, else "".
std::string ShowAddress(const nfo::EpisodeDetails& episode);

// Gives each show folder of a run "poster.<ext>" from the image of the
// show's own page, never from an episode's: the first episode concluded in
// a folder whose record names the show's address decides it, once per run.
class ShowPosters {
 public:
  explicit ShowPosters(PosterEffects effects) : effects_(std::move(effects)) {}

  // After the media file `arg`'s record was concluded, with the show's
  // address it names (ShowAddress; "" for none): unless its show folder was
  // taken care of this run or has a poster, reads the show page and writes
  // the poster ("[art] wrote: <path>"); a page without an image writes
  // nothing, a failure is one "[error] art: <arg>: <reason>" line.
  void Episode(const platform::Context& ctx, const std::string& arg, const std::string& show_address,
               ArtWrites writes, platform::Logger& info, platform::Logger& error);

  // The same for a media file whose document is kept: its show's address
  // is asked of `kept_show` only when the folder still wants a poster.
  void KeptEpisode(const platform::Context& ctx, const std::string& arg,
                   const std::function<std::string()>& kept_show, ArtWrites writes, platform::Logger& info,
                   platform::Logger& error);

 private:
  // True when the show folder of `arg` was not taken care of this run and
  // has no poster; marks it taken care of.
  bool Wanted(const std::string& arg);

  PosterEffects effects_;
  std::set<std::string> done_;  // show folders, as cleaned paths
};

}  // namespace application
