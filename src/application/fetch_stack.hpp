#pragma once

#include <memory>
#include <string>

#include "platform/cache/disk_store.hpp"
#include "platform/clock.hpp"
#include "platform/http/http.hpp"
#include "platform/log.hpp"

namespace application {

// The line written before attempt `index` (0 first) of `request`:
// "[http] get: URL", then "[http] retry N: get: URL" with N = index + 1. A
// password in the URL is written as "xxxxx".
std::string RequestLogLine(const platform::http::Request& request, int index);

// The shared client: at most 10 redirects, over a retrying transport (4
// retries, waits of 1 to 30 seconds through `clock`, one `info` line per
// attempt) whose inner client (at most 10 redirects) sends through a marking
// cache stored in `cache_dir` in front of `network`. Only builds objects: no
// file is read and no connection made until the first request. `info` and
// `clock` must outlive the client. With `access` read_only the cache reads
// its entries but changes nothing in the directory.
std::shared_ptr<platform::http::Client> BuildFetchStack(
    const std::string& cache_dir, platform::Logger& info, std::shared_ptr<platform::http::Transport> network,
    platform::Clock& clock,
    platform::cache::DiskStore::Access access = platform::cache::DiskStore::Access::read_write);

// Builds the stack over the libcurl network transport and the system clock
// and installs it as the process-wide default client. `jobs` requests may
// run at once, as many to one host.
void InstallFetchStack(
    const std::string& cache_dir, platform::Logger& info, int jobs = 1,
    platform::cache::DiskStore::Access access = platform::cache::DiskStore::Access::read_write);

}  // namespace application
