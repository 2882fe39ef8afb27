#pragma once

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "platform/context.hpp"

namespace application {

// Keeps the fetches of arguments gathered at once in the order one argument
// after another makes them, wherever that order shows: an address is
// fetched first by the earliest argument that fetches it, so a later one is
// answered from the entry that one stored (or, for a page that is not
// stored, fetches it again afterwards), and a media file whose document an
// earlier argument writes first fetches nothing, as it is skipped then.
// Shared by the gathering threads; the thread that writes documents reports
// each argument it concluded.
class FetchTurns {
 public:
  // What the plan knows of one argument before it is gathered.
  struct Planned {
    // The address a web argument fetches; "" for the others.
    std::string address;
    // A media file: its addresses are learnt from its tags.
    bool media = false;
    // Where a local argument writes its document; "" for a web one.
    std::string output;
  };

  // With `keep`, a media file whose output an earlier argument writes first
  // is skipped at its turn, so it fetches nothing. Outputs are compared as
  // paths below `working_folder` (absolute), where web arguments write:
  // two spellings of one path meet, links to one file do not.
  FetchTurns(const std::vector<Planned>& planned, bool keep, const std::string& working_folder);

  // Argument `i`, a media file, will fetch `addresses`, found in its tags.
  // Until it says so (or finishes), later arguments wait before any fetch.
  void Announce(std::size_t i, const std::vector<std::string>& addresses);
  // Waits until every earlier argument that may write the output of media
  // file `i` has been concluded. False when one of them wrote it (the file
  // is skipped at its turn and fetches nothing) or when `ctx` is done.
  bool AwaitOutput(const platform::Context& ctx, std::size_t i);
  // Waits until no earlier argument has still to fetch `address`, or may
  // yet name it. False when `ctx` is done.
  bool AwaitAddress(const platform::Context& ctx, std::size_t i, const std::string& address);
  // Argument `i` fetched `address` (or gave up on it).
  void Fetched(std::size_t i, const std::string& address);
  // Argument `i` was gathered: whatever it announced and did not fetch, it
  // never will.
  void Finished(std::size_t i);
  // Argument `i`, and all before it, were concluded; `written` is the path
  // of the document it wrote, "" when none.
  void Concluded(std::size_t i, const std::string& written);

 private:
  struct Argument {
    bool announced = true;
    std::multiset<std::string> pending;
    bool web = false;
    std::string output;  // cleaned, below the working folder when relative
  };
  // `path` cleaned, below the working folder when relative.
  std::string Where(const std::string& path) const;
  // Waits, looking at `ctx` now and then, until `ready` holds.
  template <class Ready>
  bool Await(const platform::Context& ctx, std::unique_lock<std::mutex>& lock, Ready ready);

  const bool keep_;
  const std::string working_folder_;
  std::mutex mu_;
  std::condition_variable changed_;
  std::vector<Argument> arguments_;
  std::size_t concluded_ = 0;  // arguments concluded, from the first
  std::set<std::string> written_;
};

// The key under which fetches of `address` meet: the address as the cache
// stores it.
std::string FetchKey(const std::string& address);

}  // namespace application
