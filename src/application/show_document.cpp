/*
 * Builds the show-level tvshow document for a folder from its episodes' documents and decides what
 * to do with the file already there. Episode documents are parsed into ShowEpisode values.
 * ShowFromEpisodes then votes for the title and genre and takes the earliest aired date.
 * PlanShowDocument writes a new file, rewrites one carrying an intact mark, or reports differences
 * for one without a mark or edited since; the mark is a SHA-256 comment placed right after the XML
 * header. SystemShowDocumentEffects supplies the file read and the atomic write the plan is
 * carried out with.
 */
#include "application/show_document.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <pugixml.hpp>
#include <string_view>
#include <utility>

#include "application/episode_match.hpp"
#include "application/show_numbering.hpp"
#include "nfo/document.hpp"
#include "platform/cache/entry.hpp"
#include "platform/fs.hpp"
#include "platform/io.hpp"
#include "platform/text/quote.hpp"

namespace application {
namespace {

// The mark line is this start, 64 hex digits of the hash of the document without the mark, then
// this end; IsHex takes only lowercase digits, so a hash in capitals reads as unmarked.
constexpr std::string_view kMarkStart = "<!-- vantile sha256:";
constexpr std::string_view kMarkEnd = " -->\n";
constexpr std::size_t kHashLength = 64;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Dates in documents are written by our sources as year-month-day, so the
// earliest is also the smallest text; anything else is not compared.
bool IsDate(const std::string& s) {
  if (s.size() != 10 || s[4] != '-' || s[7] != '-') return false;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (i != 4 && i != 7 && !IsDigit(s[i])) return false;
  }
  return true;
}

bool IsHex(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return IsDigit(c) || (c >= 'a' && c <= 'f'); });
}

// Leading blanks are skipped because from_chars does not skip them; text that has no number at its
// start or that overflows gives 0, and text after the digits is ignored, so " 3 " gives 3.
int Int(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\n' || text.front() == '\t')) {
    text.remove_prefix(1);
  }
  int value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() ? value : 0;
}

// Counts values in the order they are first seen; the most counted wins, of
// equals the first seen.
class Votes {
 public:
  // A linear search keeps first-seen order, which Winner relies on for ties.
  void Add(const std::string& value) {
    for (auto& [seen, count] : counts_) {
      if (seen == value) {
        ++count;
        return;
      }
    }
    counts_.emplace_back(value, 1);
  }
  // Null when nothing was added; the pointer goes into counts_ and may dangle after a later Add,
  // because emplace_back can reallocate.
  const std::string* Winner() const {
    const std::pair<std::string, int>* best = nullptr;
    for (const auto& entry : counts_) {
      if (!best || entry.second > best->second) best = &entry;
    }
    return best ? &best->first : nullptr;
  }

 private:
  std::vector<std::pair<std::string, int>> counts_;
};

// The first id of type "url" wins; no such id gives "", so a missing link and an empty one compare
// equal.
std::string Url(const nfo::TVShow& show) {
  for (const nfo::UniqueID& id : show.unique_id) {
    if (id.Type == "url") return id.Value;
  }
  return "";
}

std::string Field(std::string_view name, const std::string& value) {
  if (value.empty()) return "no " + std::string(name);
  return std::string(name) + " " + platform::text::Quote(value);
}

// The fields of `want` that `have` holds otherwise, as `want` has them.
std::string Differences(const nfo::TVShow& want, const nfo::TVShow& have) {
  std::vector<std::string> fields;
  if (want.title != have.title) fields.push_back(Field("title", want.title));
  if (want.premiered != have.premiered) fields.push_back(Field("premiered", want.premiered));
  // Year 0 is read as no year.
  if (want.year != have.year) fields.push_back(want.year ? "year " + std::to_string(want.year) : "no year");
  if (Url(want) != Url(have)) fields.push_back(Field("url", Url(want)));
  // The whole genre lists are compared, but only the first genre is named.
  if (want.genre != have.genre)
    fields.push_back(Field("genre", want.genre.empty() ? "" : want.genre.front()));
  std::string text;
  for (const std::string& field : fields) {
    if (!text.empty()) text += ", ";
    text += field;
  }
  return text;
}

}  // namespace

ShowEpisode ShowEpisodeOf(const nfo::EpisodeDetails& episode, const std::string& document,
                          const std::string& media) {
  ShowEpisode shown;
  shown.document = document;
  shown.media = media;
  // Without a show title, the title and link stay empty, and ShowFromEpisodes counts no vote for
  // them.
  if (episode.ShowTitle) {
    shown.show_title = episode.ShowTitle->Value;
    shown.show_href = episode.ShowTitle->HRef;
  }
  shown.aired = episode.Aired;
  shown.genre = episode.Genre;
  return shown;
}

nfo::TVShow ShowFromEpisodes(std::vector<ShowEpisode> episodes, const std::string& folder_name) {
  // Sorting by document path makes first-seen order, and so ties and the chosen link, the same
  // whatever order the episodes arrived in.
  std::sort(episodes.begin(), episodes.end(),
            [](const ShowEpisode& a, const ShowEpisode& b) { return a.document < b.document; });
  Votes titles;
  Votes genres;
  std::string earliest;
  for (const ShowEpisode& e : episodes) {
    if (!e.show_title.empty()) titles.Add(e.show_title);
    // A genre given twice by one episode counts once.
    std::vector<std::string> own;
    for (const std::string& genre : e.genre) {
      if (genre.empty() || std::find(own.begin(), own.end(), genre) != own.end()) continue;
      own.push_back(genre);
      genres.Add(genre);
    }
    if (IsDate(e.aired) && (earliest.empty() || e.aired < earliest)) earliest = e.aired;
  }
  nfo::TVShow show;
  const std::string* title = titles.Winner();
  show.title = title ? *title : folder_name;
  if (title) {
    // The link comes from the first episode in path order that names the winning title and has a
    // link; other links are dropped.
    for (const ShowEpisode& e : episodes) {
      if (e.show_title != *title || e.show_href.empty()) continue;
      nfo::UniqueID id;
      id.Type = "url";
      id.Value = e.show_href;
      show.unique_id.push_back(std::move(id));
      break;
    }
  }
  if (!earliest.empty()) {
    show.premiered = earliest;
    // IsDate already checked that the first four bytes are digits, so stoi cannot throw here.
    show.year = std::stoi(earliest.substr(0, 4));
  }
  if (const std::string* genre = genres.Winner()) show.genre.push_back(*genre);
  return show;
}

bool AnyEpisodeMatched(const std::vector<ShowEpisode>& episodes) {
  return std::any_of(episodes.begin(), episodes.end(), [](const ShowEpisode& e) {
    if (e.media.empty()) return false;
    // Only a media file that ReadAsKodi reads as something other than none or sample counts as
    // matched; with none matched, PlanShowDocument returns its plan untouched.
    KodiReading::Kind kind = ReadAsKodi(e.media).kind;
    return kind != KodiReading::Kind::none && kind != KodiReading::Kind::sample;
  });
}

std::string MarkedShowDocument(const nfo::TVShow& show) {
  std::string document = nfo::TVShowDocument(show);
  std::string mark = std::string(kMarkStart) + platform::cache::Sha256Hex(document) + std::string(kMarkEnd);
  // Inserting right after the header gives header, mark, body; ReadShowMark cuts the mark out and
  // hashes header plus body, which is the text hashed here.
  return document.insert(std::string_view(nfo::kXMLHeader).size(), mark);
}

ShowMark ReadShowMark(const std::string& bytes) {
  std::string_view header = nfo::kXMLHeader;
  std::string_view rest = bytes;
  if (!rest.starts_with(header)) return ShowMark::unmarked;
  rest.remove_prefix(header.size());
  if (!rest.starts_with(kMarkStart)) return ShowMark::unmarked;
  rest.remove_prefix(kMarkStart.size());
  // The length is checked before the substrings, so a file that ends inside the mark reads as
  // unmarked.
  if (rest.size() < kHashLength + kMarkEnd.size()) return ShowMark::unmarked;
  std::string_view hash = rest.substr(0, kHashLength);
  if (!IsHex(hash) || rest.substr(kHashLength, kMarkEnd.size()) != kMarkEnd) return ShowMark::unmarked;
  rest.remove_prefix(kHashLength + kMarkEnd.size());
  std::string content = std::string(header) + std::string(rest);
  // An equal hash means the file is exactly as written here; any other means it was changed after.
  return platform::cache::Sha256Hex(content) == hash ? ShowMark::ours : ShowMark::edited;
}

std::optional<ReadEpisode> ParseEpisodeDocument(const std::string& bytes) {
  pugi::xml_document doc;
  // pugixml reads no DOCTYPE entities and fetches nothing.
  if (!doc.load_buffer(bytes.data(), bytes.size(), pugi::parse_default)) return std::nullopt;
  pugi::xml_node root = doc.child("episodedetails");
  if (!root) return std::nullopt;
  ReadEpisode read;
  // pugixml gives "" for a missing element, so a missing or non-numeric season or episode reads as
  // 0.
  read.numbers.season = Int(root.child_value("season"));
  read.numbers.episode = Int(root.child_value("episode"));
  pugi::xml_node show = root.child("showtitle");
  read.show.show_title = show.child_value();
  read.show.show_href = show.attribute("href").value();
  read.show.aired = root.child_value("aired");
  for (pugi::xml_node genre : root.children("genre")) read.show.genre.emplace_back(genre.child_value());
  read.thumb = root.child_value("thumb");
  return read;
}

std::optional<nfo::TVShow> ParseShowDocument(const std::string& bytes) {
  pugi::xml_document doc;
  if (!doc.load_buffer(bytes.data(), bytes.size(), pugi::parse_default)) return std::nullopt;
  pugi::xml_node root = doc.child("tvshow");
  if (!root) return std::nullopt;
  nfo::TVShow show;
  show.title = root.child_value("title");
  show.premiered = root.child_value("premiered");
  show.year = Int(root.child_value("year"));
  for (pugi::xml_node id : root.children("uniqueid")) {
    nfo::UniqueID unique;
    unique.Type = id.attribute("type").value();
    unique.Value = id.child_value();
    show.unique_id.push_back(std::move(unique));
  }
  for (pugi::xml_node genre : root.children("genre")) show.genre.emplace_back(genre.child_value());
  return show;
}

ShowPlan PlanShowDocument(const std::vector<ShowEpisode>& episodes, const std::string& folder_name,
                          const ExistingShowFile& existing) {
  ShowPlan plan;
  // Without a matched episode, no document is planned at all.
  if (!AnyEpisodeMatched(episodes)) return plan;
  nfo::TVShow show = ShowFromEpisodes(episodes, folder_name);
  switch (existing.kind) {
    case ExistingShowFile::Kind::absent:
      plan.action = ShowPlan::Action::write;
      plan.document = MarkedShowDocument(show);
      return plan;
    case ExistingShowFile::Kind::other:
      // A link or a folder of that name was put there on purpose.
      return plan;
    case ExistingShowFile::Kind::regular:
      break;
  }
  plan.mark = ReadShowMark(existing.bytes);
  if (plan.mark == ShowMark::ours) {
    std::string document = MarkedShowDocument(show);
    // A file that already holds the same bytes is left alone, so a rerun changes nothing.
    if (document != existing.bytes) {
      plan.action = ShowPlan::Action::write;
      plan.document = std::move(document);
    }
    return plan;
  }
  // An unmarked or edited file is never overwritten; one that fails to parse is compared with an
  // empty show, so every field the derived show holds is listed.
  plan.differences = Differences(show, ParseShowDocument(existing.bytes).value_or(nfo::TVShow{}));
  if (!plan.differences.empty()) plan.action = ShowPlan::Action::keep;
  return plan;
}

ShowDocumentEffects SystemShowDocumentEffects() {
  ShowDocumentEffects effects;
  effects.read = [](const std::string& path) {
    ExistingShowFile existing;
    struct stat st;
    // lstat does not follow a link, so a link is `other`; any failure other than a missing name is
    // `other` too, and nothing is written there.
    if (::lstat(path.c_str(), &st) != 0) {
      existing.kind = errno == ENOENT ? ExistingShowFile::Kind::absent : ExistingShowFile::Kind::other;
      return existing;
    }
    existing.kind = ExistingShowFile::Kind::other;
    if (!S_ISREG(st.st_mode)) return existing;
    // If the name became a link after lstat, O_NOFOLLOW makes the open fail; O_NONBLOCK keeps it
    // from waiting on a FIFO, and fstat checks the opened file again.
    int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return existing;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
        static_cast<std::size_t>(st.st_size) <= kMaxShownDocument) {
      std::string bytes(static_cast<std::size_t>(st.st_size), '\0');
      // The string is cut to the count ReadFull returns, so a file that shrank after fstat leaves
      // no trailing NULs.
      bytes.resize(platform::io::ReadFull(fd, bytes));
      existing.kind = ExistingShowFile::Kind::regular;
      existing.bytes = std::move(bytes);
    }
    ::close(fd);
    return existing;
  };
  effects.write = [](const std::string& path, const std::string& data) {
    return platform::fs::WriteFileAtomic(path, data);
  };
  return effects;
}

}  // namespace application
