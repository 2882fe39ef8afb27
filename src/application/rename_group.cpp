#include "application/rename_group.hpp"

#include <algorithm>
#include <array>
#include <string>

#include "platform/text/ascii.hpp"

namespace application {
namespace {

// What the download tool writes (thumbnails as served or converted) and
// what media centres take as artwork beside a video.
constexpr std::array<std::string_view, 8> kImageExtensions = {"jpg", "jpeg", "png", "webp",
                                                              "gif", "avif", "bmp", "tbn"};

// The download tool's subtitle formats (as served, or converted) and the
// other kinds media centres read beside a video.
constexpr std::array<std::string_view, 16> kSubtitleExtensions = {
    "vtt",  "srt",  "ass",  "ssa",   "lrc", "ttml", "dfxp", "sbv",
    "srv1", "srv2", "srv3", "json3", "sub", "idx",  "smi",  "sup"};

// One file per video whatever the options: the document, the record, the
// description and the link files the download tool writes.
constexpr std::array<std::string_view, 8> kSingleFiles = {
    "nfo", "info.json", "description", "annotations.xml", "live_chat.json", "url", "webloc", "desktop"};

template <std::size_t N>
bool OneOf(const std::array<std::string_view, N>& list, std::string_view lower) {
  return std::find(list.begin(), list.end(), lower) != list.end();
}

// A language ("en", "pt-BR", "zh-Hans", "en-orig") or a thumbnail's id
// ("0", "maxresdefault"): one word, no dot, no blank.
bool IsWord(std::string_view s) {
  if (s.empty()) return false;
  return std::all_of(s.begin(), s.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
  });
}

}  // namespace

bool IsGroupSuffix(std::string_view suffix) {
  if (suffix.starts_with("-thumb.")) return suffix.size() > std::string_view("-thumb.").size();
  if (!suffix.starts_with('.')) return false;
  std::string lower = platform::text::ToLowerASCII(suffix.substr(1));
  if (OneOf(kSingleFiles, lower)) return true;
  std::string_view rest = lower;
  auto dot = rest.rfind('.');
  std::string_view ext = dot == std::string_view::npos ? rest : rest.substr(dot + 1);
  bool image = OneOf(kImageExtensions, ext);
  bool subtitle = OneOf(kSubtitleExtensions, ext);
  if (dot == std::string_view::npos) return image || subtitle;
  return (image || subtitle) && IsWord(rest.substr(0, dot));
}

}  // namespace application
