/*
 * Coordinates the gathering threads with one mutex and one condition variable. Each argument keeps
 * a multiset of fetch keys still pending and whether its addresses are known yet. A waiter looks
 * only at arguments from `concluded_` up to its own index. Gatherers call Announce (media), then
 * Fetched per address, then Finished. The writing thread calls Concluded in argument order, which
 * moves `concluded_` forward and records each written path.
 */
#include "application/fetch_turns.hpp"

#include <chrono>

#include "platform/fs.hpp"
#include "platform/http/url.hpp"

namespace application {
namespace {

// The folder of a cleaned absolute path.
std::string_view Folder(std::string_view path) {
  auto slash = path.rfind('/');
  // A slash at position 0 keeps the root: "/a" gives "/", "/a/b" gives "/a".
  return path.substr(0, slash == 0 ? 1 : slash);
}

}  // namespace

// Two spellings that the cache stores under one key meet here as one address.
std::string FetchKey(const std::string& address) { return platform::http::EscapeInvalidBytes(address); }

FetchTurns::FetchTurns(const std::vector<Planned>& planned, bool keep, const std::string& working_folder)
    : keep_(keep), working_folder_(platform::fs::Clean(working_folder)), arguments_(planned.size()) {
  for (std::size_t i = 0; i < planned.size(); ++i) {
    Argument& a = arguments_[i];
    if (!planned[i].address.empty()) {
      a.web = true;
      // A web argument's own address is pending from the start, so later arguments wait for it.
      a.pending.insert(FetchKey(planned[i].address));
    }
    // Only media arguments start unannounced: their addresses are unknown until Announce or
    // Finished.
    a.announced = !planned[i].media;
    // Where reads `working_folder_`, which is declared before `arguments_` and so is already set
    // here.
    if (!planned[i].output.empty()) a.output = Where(planned[i].output);
  }
}

std::string FetchTurns::Where(const std::string& path) const {
  if (path.starts_with('/')) return platform::fs::Clean(path);
  return platform::fs::Clean(working_folder_ + "/" + path);
}

template <class Ready>
bool FetchTurns::Await(const platform::Context& ctx, std::unique_lock<std::mutex>& lock, Ready ready) {
  // A cancelled context is not announced: look at it now and then.
  while (!ready()) {
    if (ctx.Done()) return false;
    // Waking every 100 ms notices a cancelled context even when no call notifies.
    changed_.wait_for(lock, std::chrono::milliseconds(100));
  }
  return !ctx.Done();
}

void FetchTurns::Announce(std::size_t i, const std::vector<std::string>& addresses) {
  std::lock_guard lock(mu_);
  for (const auto& address : addresses) arguments_[i].pending.insert(FetchKey(address));
  arguments_[i].announced = true;
  changed_.notify_all();
}

bool FetchTurns::AwaitOutput(const platform::Context& ctx, std::size_t i) {
  std::unique_lock lock(mu_);
  const std::string& output = arguments_[i].output;
  // Without `keep`, or with no output, there is nothing to wait for.
  if (!keep_ || output.empty()) return !ctx.Done();
  // A web argument names its document after the page's title, in the
  // working folder; a local one writes beside itself.
  bool in_working_folder = Folder(output) == working_folder_;
  auto ready = [&] {
    for (std::size_t j = concluded_; j < i; ++j) {
      // An earlier web argument matters only when this output lies directly in the working folder.
      if ((arguments_[j].web && in_working_folder) || arguments_[j].output == output) return false;
    }
    return true;
  };
  if (!Await(ctx, lock, ready)) return false;
  // A path an earlier argument already wrote means this media file is skipped.
  return !written_.contains(output);
}

bool FetchTurns::AwaitAddress(const platform::Context& ctx, std::size_t i, const std::string& address) {
  std::string key = FetchKey(address);
  std::unique_lock lock(mu_);
  auto ready = [&] {
    // Arguments concluded were gathered: they fetch nothing any more.
    for (std::size_t j = concluded_; j < i; ++j) {
      // An earlier argument not yet announced may still name this address, so it blocks too.
      if (!arguments_[j].announced || arguments_[j].pending.contains(key)) return false;
    }
    return true;
  };
  return Await(ctx, lock, ready);
}

void FetchTurns::Fetched(std::size_t i, const std::string& address) {
  std::lock_guard lock(mu_);
  auto& pending = arguments_[i].pending;
  // Only one copy is erased, so an address pending twice stays until fetched twice.
  if (auto it = pending.find(FetchKey(address)); it != pending.end()) pending.erase(it);
  changed_.notify_all();
}

void FetchTurns::Finished(std::size_t i) {
  std::lock_guard lock(mu_);
  arguments_[i].announced = true;
  // Clearing what stayed pending releases any waiter still blocked on it.
  arguments_[i].pending.clear();
  changed_.notify_all();
}

void FetchTurns::Concluded(std::size_t i, const std::string& written) {
  std::lock_guard lock(mu_);
  // Set, not incremented: every argument before `i` counts as concluded too.
  concluded_ = i + 1;
  if (!written.empty()) written_.insert(Where(written));
  changed_.notify_all();
}

}  // namespace application
