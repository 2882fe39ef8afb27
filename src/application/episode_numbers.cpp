/*
 * Gives each episode document a season and episode pair and tracks which documents hold each pair,
 * so that clashes show. holders_ maps a pair to the set of its documents, and by_document_ maps
 * each document to its one pair. Hold keeps the two maps consistent. Number tries the document's
 * own episode first, then the pair it already holds, then a number derived from its air date.
 */
#include "application/episode_numbers.hpp"

namespace application {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Month·100 + day of a year-month-day date; 0 for anything else.
int MonthDay(const std::string& aired) {
  // Example: "2023-05-07" gives 507. Day is only checked against 1 to 31, so "2023-02-31" gives
  // 231.
  if (aired.size() != 10 || aired[4] != '-' || aired[7] != '-') return 0;
  for (std::size_t i = 0; i < aired.size(); ++i) {
    if (i != 4 && i != 7 && !IsDigit(aired[i])) return 0;
  }
  int month = (aired[5] - '0') * 10 + (aired[6] - '0');
  int day = (aired[8] - '0') * 10 + (aired[9] - '0');
  if (month < 1 || month > 12 || day < 1 || day > 31) return 0;
  return month * 100 + day;
}

}  // namespace

void EpisodeNumbers::Add(const ShownEpisode& shown) {
  // Episode 0 means no number, so nothing is held.
  if (shown.episode == 0) return;
  Hold(shown.document, {shown.season, shown.episode});
}

bool EpisodeNumbers::TakenByOther(const Pair& pair, const std::string& document) const {
  auto it = holders_.find(pair);
  if (it == holders_.end()) return false;
  // Also taken when this document shares the pair with others.
  return it->second.size() > 1 || !it->second.contains(document);
}

void EpisodeNumbers::Hold(const std::string& document, const Pair& pair) {
  // Dropping the old pair first keeps one pair per document. Erasing an emptied set lets
  // holders_.contains in Number see only held pairs.
  if (auto old = by_document_.find(document); old != by_document_.end()) {
    auto it = holders_.find(old->second);
    it->second.erase(document);
    if (it->second.empty()) holders_.erase(it);
  }
  by_document_[document] = pair;
  holders_[pair].insert(document);
}

Numbered EpisodeNumbers::Number(const std::string& document, int season, const std::string& aired, int own) {
  Numbered result;
  if (own != 0) {
    auto it = holders_.find({season, own});
    if (!TakenByOther({season, own}, document)) {
      result.episode = own;
      Hold(document, {season, own});
      return result;
    }
    // The pair was found here, since TakenByOther returned true.
    result.note = Numbered::Note::taken;
    for (const std::string& holder : it->second) {
      if (holder != document) {
        result.holder = holder;
        break;
      }
    }
  }
  // What a document has is never recomputed, so a replaced one keeps it.
  if (auto old = by_document_.find(document);
      old != by_document_.end() && old->second.first == season && !TakenByOther(old->second, document)) {
    result.episode = old->second.second;
    return result;
  }
  int month_day = MonthDay(aired);
  if (month_day == 0) {
    // Without a date there is nothing to fall back on: its own stays.
    if (own != 0) {
      // The taken note is dropped, and the document holds the pair alongside its other holders.
      Hold(document, {season, own});
      return {own, Numbered::Note::none, ""};
    }
    return result;
  }
  // Example: aired "2023-05-07" tries 50701, 50702 and so on, up to 50799, taking the first free
  // one. If all 99 are held, the result is `full` with no episode.
  for (int n = 1; n <= 99; ++n) {
    Pair pair{season, month_day * 100 + n};
    if (holders_.contains(pair)) continue;
    result.episode = pair.second;
    Hold(document, pair);
    return result;
  }
  result.note = Numbered::Note::full;
  return result;
}

}  // namespace application
