/*
 * Runs over each argument, classifies it as a web address, local HTML page or local media, and
 * gathers one or more episode records. It merges those records, renders the document and writes it
 * atomically. Each failure is logged and ends only that argument. Local arguments write beside
 * their input with a .nfo extension. A web argument's file is named after the record's title.
 */
#include "write_command.hpp"

#include <sys/stat.h>

#include <algorithm>

#include <fmt/core.h>

#include "nfo/document.hpp"
#include "nfo/episode.hpp"
#include "platform/fs.hpp"
#include "platform/mime/mime.hpp"
#include "platform/text/quote.hpp"
#include "platform/text/redact.hpp"
#include "platform/text/unicode.hpp"
#include "publisher/embedded/source.hpp"
#include "publisher/web/source.hpp"

namespace vantile {
namespace {

// A string shorter than the prefix compares unequal, so no out-of-range read happens.
bool StartsWith(const std::string& s, std::string_view prefix) { return s.compare(0, prefix.size(), prefix) == 0; }

// Log lines may carry addresses given by the user or found in tags; their
// passwords never reach the terminal or a log file.
std::string Q(const std::string& s) { return platform::Quote(platform::RedactPasswords(s)); }
std::string E(const platform::Error& e) { return platform::RedactPasswords(e.message); }

void LogError(std::string line) { platform::ErrorLog().Print(line); }

void WriteOne(const platform::Context& ctx, const std::string& arg, bool replace, platform::Logger& info) {
  std::vector<nfo::EpisodeDetails> records;
  std::string output;

  Kind kind;
  std::string mediaType;
  if (StartsWith(arg, "http://") || StartsWith(arg, "https://")) {
    kind = Kind::web;
  } else {
    std::string ext = Extension(arg);
    std::string lowerExt = platform::unicode::ToLower(ext);
    output = OutputPath(arg);
    // The existence check runs before any input is read, so an existing .nfo skips the argument
    // entirely. Web arguments skip this check because their name is known only after fetching.
    if (!replace) {
      struct stat st;
      if (::stat(output.c_str(), &st) == 0) {
        info.Print("[nfo] already exists: " + output);
        return;
      }
    }
    // The MIME tables are read only when a local path needs them; ".html"
    // and ".htm" are HTML whatever the tables say, so they never do.
    if (!lowerExt.empty() && lowerExt != ".html" && lowerExt != ".htm") {
      mediaType = platform::mime::ParseMediaType(platform::mime::TypeByExtension(lowerExt));
    }
    // For example, "clip.MP4" gives ".mp4" and is media even when the tables do not know it.
    kind = LocalKind(lowerExt, mediaType);
  }

  switch (kind) {
    case Kind::web: {
      info.Print("[arg] URL: " + Q(arg));
      auto r = publisher::web::EpisodeWithURL(ctx, arg, info);
      if (!r) {
        LogError(fmt::format("[error] URL: {}: {}", Q(arg), E(r.error())));
      } else {
        records.push_back(std::move(*r));
      }
      break;
    }
    case Kind::html: {
      info.Print("[arg] local html: " + Q(arg));
      auto r = publisher::web::EpisodeWithPath(ctx, arg, info);
      if (!r) {
        LogError(fmt::format("[error] HTML: {}: {}", Q(arg), E(r.error())));
      } else {
        records.push_back(std::move(*r));
      }
      break;
    }
    case Kind::media: {
      info.Print("[arg] local media: " + Q(arg));
      auto r = publisher::embedded::EpisodeWithPath(ctx, arg, info);
      if (!r) {
        LogError(fmt::format("[error] Embedded: {}: {}", Q(arg), E(r.error())));
        break;
      }
      records.push_back(std::move(*r));
      // Copy the addresses first: records grows while they are fetched.
      std::vector<std::string> urls;
      // Only identifiers of type "url" from the embedded tags are followed.
      for (const auto& id : records.front().UniqueID) {
        if (id.Type == "url") urls.push_back(id.Value);
      }
      for (const auto& url : urls) {
        info.Print("[embedded] URL: " + Q(url));
        auto w = publisher::web::EpisodeWithURL(ctx, url, info);
        if (!w) {
          LogError(fmt::format("[error] URL: {}: {}", Q(arg), E(w.error())));
        } else {
          records.push_back(std::move(*w));
        }
      }
      break;
    }
    case Kind::unknown:
      LogError(fmt::format("[error] Unknown: {}: {}", Q(arg), mediaType));
      break;
  }

  if (records.empty()) return;
  // The record gathered last (the last web page) is the base; the others
  // fill its gaps in reverse order, the embedded tags last.
  std::reverse(records.begin(), records.end());
  for (std::size_t i = 1; i < records.size(); ++i) records.front().Merge(records[i]);
  if (records.size() > 1) info.Print(fmt::format("[nfo] merged {} sources", records.size()));
  const nfo::EpisodeDetails& episode = records.front();

  auto document = nfo::Document(episode);
  if (!document) {
    LogError(fmt::format("[error] XML: {}: {}", Q(arg), E(document.error())));
    return;
  }

  // Only a web argument reaches this point with no output path.
  if (output.empty()) {
    output = FileNameFromTitle(episode.Title);
    info.Print("[nfo] filename: " + platform::Quote(output));
  }

  auto written = platform::fs::WriteFileAtomic(output, *document);
  if (!written) {
    LogError(fmt::format("[error] write: {}: {}", Q(arg), E(written.error())));
    return;
  }
  info.Print("[nfo] wrote: " + platform::Quote(output));
}

}  // namespace

std::string Extension(const std::string& arg) {
  // The scan runs backwards and stops at a slash, so dots in directory names don't count.
  // "a.d/file" gives "" and "x.tar.gz" gives ".gz".
  for (std::size_t i = arg.size(); i > 0; --i) {
    char c = arg[i - 1];
    if (c == '/') return "";
    if (c == '.') return arg.substr(i - 1);
  }
  return "";
}

// "movie.mp4" becomes "movie.nfo", and "notes" becomes "notes.nfo".
std::string OutputPath(const std::string& arg) { return arg.substr(0, arg.size() - Extension(arg).size()) + ".nfo"; }

Kind LocalKind(const std::string& lowerExt, const std::string& mediaType) {
  // The HTML extensions are checked by name because the caller never looks them up in the tables.
  if (mediaType == "text/html" || lowerExt == ".html" || lowerExt == ".htm") return Kind::html;
  if (StartsWith(mediaType, "video/") || lowerExt == ".mp4") return Kind::media;
  return Kind::unknown;
}

std::string FileNameFromTitle(const std::string& title) {
  if (title.empty()) return "untitled.nfo";
  std::string name;
  name.reserve(title.size() + 4);
  // Each rejected code point or undecodable sequence becomes a single "-", so the title "A/B C"
  // becomes "A-B-C.nfo".
  for (std::size_t i = 0; i < title.size();) {
    auto r = platform::unicode::Decode(title, i);
    if (r.valid && (platform::unicode::IsLetter(r.rune) || platform::unicode::IsNumber(r.rune) || r.rune == '-' ||
                    r.rune == '_')) {
      name.append(title, i, r.size);
    } else {
      name += '-';
    }
    i += r.size;
  }
  return name + ".nfo";
}

void writeCommand(const platform::Context& ctx, const std::vector<std::string>& args, bool replace,
                  platform::Logger& info) {
  for (const auto& arg : args) WriteOne(ctx, arg, replace, info);
}

}  // namespace vantile
