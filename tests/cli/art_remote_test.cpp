// -art's remote thumbnails through the built binary: media files whose
// download record (-sidecar) names a thumbnail on a loopback server, which
// counts what it is asked.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/loopback_server.hpp"
#include "support/mp4_builder.hpp"
#include "support/process.hpp"
#include "support/run_in.hpp"
#include "support/temp_dir.hpp"

namespace {

using testing_support::In;
using testing_support::LoopbackServer;
using testing_support::ReadFile;
using testing_support::RunVantile;
using testing_support::StripLogTimes;
using testing_support::TempDir;

std::string Image(const std::string& name) {
  return ReadFile(std::string(VANTILE_SOURCE_DIR) + "/tests/fixtures/images/" + name);
}

// The modification time of `path`, which a file made and removed in a
// folder changes.
long long ModifiedAt(const std::string& path) {
  struct stat st {};
  ::stat(path.c_str(), &st);
  return st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec;
}

// Keeps a folder from taking new entries while it lives, from root too,
// whom mode bits do not stop: the immutable flag for root, the mode for
// others.
class Unwritable {
 public:
  explicit Unwritable(std::string folder) : folder_(std::move(folder)) {
    flagged_ = ::geteuid() == 0 && Flag(true);
    made_ = flagged_ || (::geteuid() != 0 && ::chmod(folder_.c_str(), 0555) == 0);
  }
  ~Unwritable() {
    if (flagged_) Flag(false);
    if (made_ && !flagged_) ::chmod(folder_.c_str(), 0755);
  }
  Unwritable(const Unwritable&) = delete;
  Unwritable& operator=(const Unwritable&) = delete;
  bool made() const { return made_; }

 private:
  bool Flag(bool on) {
    int fd = ::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    int flags = 0;
    bool set = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
    set = set && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    ::close(fd);
    return set;
  }

  std::string folder_;
  bool flagged_ = false;
  bool made_ = false;
};

class ArtRemote : public testing::Test {
 protected:
  void SetUp() override {
    auto serve = [this](const std::string& path, int status, std::string body, std::string type) {
      server_->Get(path, [this, path, status, body, type](const httplib::Request&, httplib::Response& res) {
        Count(path);
        res.status = status;
        std::string sent = body;
        if (auto at = sent.find(Placeholder()); at != std::string::npos) {
          sent.replace(at, Placeholder().size(), server_.URL(""));
        }
        res.set_content(sent, type);
      });
    };
    serve("/t.jpg", 200, Image("thumb.jpg"), "image/jpeg");
    // An address ending in .jpg that gives a WebP: the bytes name the file.
    serve("/webp.jpg", 200, Image("thumb.webp"), "image/jpeg");
    serve("/missing.jpg", 404, "<html>Not Found</html>", "text/html");
    serve("/html.jpg", 200, "<!DOCTYPE html><html><body>Sign in</body></html>", "image/jpeg");
    // 30 MB behind a JPEG signature.
    serve("/huge.jpg", 200, Image("thumb.jpg") + std::string(30'000'000, '\0'), "image/jpeg");
    // A body that ends before its length.
    server_->Get("/cut.jpg", [this](const httplib::Request&, httplib::Response& res) {
      Count("/cut.jpg");
      res.set_content_provider(100000, "image/jpeg",
                               [](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                 if (offset > 0) return false;
                                 std::string jpg = Image("thumb.jpg");
                                 sink.write(jpg.data(), jpg.size());
                                 return true;
                               });
    });
    // A body that comes in pieces, a while apart.
    server_->Get("/slow.png", [this](const httplib::Request&, httplib::Response& res) {
      Count("/slow.png");
      res.set_chunked_content_provider("image/png", [](std::size_t offset, httplib::DataSink& sink) {
        std::string png = Image("thumb.png");
        if (offset >= png.size()) {
          sink.done();
          return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        std::string piece = png.substr(offset, 20);
        sink.write(piece.data(), piece.size());
        return true;
      });
    });
    // A picture whose body stops after its first bytes, for a long while.
    server_->Get("/stall.jpg", [this](const httplib::Request&, httplib::Response& res) {
      Count("/stall.jpg");
      res.set_chunked_content_provider("image/jpeg", [this](std::size_t offset, httplib::DataSink& sink) {
        if (offset == 0) {
          std::string jpg = Image("thumb.jpg");
          sink.write(jpg.data(), jpg.size());
          return true;
        }
        for (int i = 0; i < 100 && !stop_stalling_; ++i)
          std::this_thread::sleep_for(std::chrono::milliseconds(50));
        sink.done();
        return true;
      });
    });
    // An address that sends its client round in a circle.
    server_->Get("/loop.jpg", [this](const httplib::Request&, httplib::Response& res) {
      Count("/loop.jpg");
      res.set_redirect("/loop.jpg");
    });
    // Show pages: one with its own image, one with none.
    serve("/show/own", 200,
          "<html><head><meta property=\"og:title\" content=\"Own\">"
          "<meta property=\"og:image\" content=\"" +
              Placeholder() + "/poster.png\"></head></html>",
          "text/html");
    serve("/show/bare", 200, "<html><head><meta property=\"og:title\" content=\"Bare\"></head></html>",
          "text/html");
    serve("/poster.png", 200, Image("thumb.png"), "image/png");
    ASSERT_TRUE(server_.Start());
  }

  // The server's address, known only once it listens: handlers written
  // before then carry this placeholder, replaced in the bodies they send.
  static std::string Placeholder() { return "http://server.invalid"; }

  void Count(const std::string& path) {
    std::lock_guard lock(mutex_);
    ++requests_[path];
  }

  std::map<std::string, int> Requests() {
    std::lock_guard lock(mutex_);
    return requests_;
  }

  // A video "<name>.mp4" whose record beside it names `thumb_path` on the
  // server as its thumbnail.
  void Video(const TempDir& dir, const std::string& name, const std::string& thumb_path) {
    dir.Write(name + ".mp4", testing_support::Mp4File({{"\251nam", name}}));
    dir.Write(name + ".info.json", "{\"id\": \"" + name + "\", \"title\": \"" + name +
                                       "\", \"thumbnail\": \"" + server_.URL(thumb_path) + "\"}");
  }

  // The lines of a video whose record is read and document written.
  std::string Written(const std::string& name) {
    return "vantile: [arg] local media: \"" + name + ".mp4\"\nvantile: [sidecar] \"" + name +
           ".info.json\"\nvantile: [nfo] merged 2 sources\nvantile: [nfo] wrote: \"" + name + ".nfo\"\n";
  }

  std::string Get(const std::string& path) { return "vantile: [http] get: " + server_.URL(path) + "\n"; }

  void TearDown() override { stop_stalling_ = true; }

  std::atomic<bool> stop_stalling_{false};
  LoopbackServer server_;
  std::mutex mutex_;
  std::map<std::string, int> requests_;
};

// Each answer, one after another and at -jobs 8 alike: an image is written
// under the extension its bytes give; anything else is one line, the
// document is written all the same, and no file is left but the documents.
TEST_F(ArtRemote, AnswersOneAfterAnotherAndUnderJobs) {
  struct Case {
    std::string name, path, error;  // error "" for an image written
  } cases[] = {
      {"a", "/t.jpg", ""},
      {"b", "/webp.jpg", ""},
      {"c", "/missing.jpg", "status 404 / Not Found"},
      {"d", "/html.jpg", "not a JPEG, PNG, WebP or GIF image"},
      {"e", "/huge.jpg", "larger than 20 MiB"},
      {"f", "/cut.jpg", ""},  // the transfer's error, checked below
      {"g", "/slow.png", ""},
      {"h", "/loop.jpg", ""},  // the client's error, checked below
  };
  std::string first_err;
  for (const char* jobs : {"1", "8"}) {
    SCOPED_TRACE(jobs);
    TempDir dir;
    std::vector<std::string> args = {"-sidecar", "-art", "-jobs", jobs};
    std::string out;
    for (const auto& c : cases) {
      Video(dir, c.name, c.path);
      args.push_back(c.name + ".mp4");
      out += Written(c.name) + Get(c.path);
      if (c.name == "a") out += "vantile: [art] wrote: \"a-thumb.jpg\"\n";
      if (c.name == "b") out += "vantile: [art] wrote: \"b-thumb.webp\"\n";
      if (c.name == "g") out += "vantile: [art] wrote: \"g-thumb.png\"\n";
    }
    auto r = RunVantile(args, In(dir));
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_EQ(StripLogTimes(r.out), out);
    std::string err = StripLogTimes(r.err);
    for (const auto& c : cases) {
      if (c.error.empty()) continue;
      std::string line =
          "[error] art: \"" + c.name + ".mp4\": \"" + server_.URL(c.path) + "\": " + c.error + "\n";
      EXPECT_NE(err.find(line), std::string::npos) << err;
    }
    for (const std::string cut : {"f", "h"}) {
      std::string address = server_.URL(cut == "f" ? "/cut.jpg" : "/loop.jpg");
      EXPECT_NE(err.find("[error] art: \"" + cut + ".mp4\": \"" + address + "\": "), std::string::npos)
          << err;
    }
    if (first_err.empty()) {
      first_err = err;
    } else {
      EXPECT_EQ(err, first_err);
    }
    EXPECT_EQ(ReadFile(dir.Join("a-thumb.jpg")), Image("thumb.jpg"));
    EXPECT_EQ(ReadFile(dir.Join("b-thumb.webp")), Image("thumb.webp"));
    EXPECT_EQ(ReadFile(dir.Join("g-thumb.png")), Image("thumb.png"));
    std::vector<std::string> thumbs;
    for (const auto& e : std::filesystem::directory_iterator(dir.path())) {
      std::string name = e.path().filename().string();
      if (name.find("thumb") != std::string::npos || name.starts_with(".vantile-")) thumbs.push_back(name);
    }
    std::sort(thumbs.begin(), thumbs.end());
    EXPECT_EQ(thumbs, (std::vector<std::string>{"a-thumb.jpg", "b-thumb.webp", "g-thumb.png"}));
    for (const auto& c : cases) EXPECT_TRUE(testing_support::Exists(dir.Join(c.name + ".nfo"))) << c.name;
  }
  // Images are not kept in the page cache: the second run asked again.
  EXPECT_EQ(Requests()["/t.jpg"], 2);
}

// With -tvshow each show folder gets the image of the show's own page as
// its poster, read once per run and never taken from an episode; a show
// page without an image gives none, and a poster already there is kept
// without the page being read.
// A dry run fetches the pictures to name them as the real run would, but
// nothing lands in the folder, not even for a moment (its modification time
// stays), under -jobs too.
TEST_F(ArtRemote, ADryRunSaysWhatTheRunWouldWriteAndLeavesTheFolder) {
  TempDir dry;
  TempDir real;
  for (const TempDir* dir : {&dry, &real}) {
    Video(*dir, "a", "/t.jpg");
    Video(*dir, "b", "/webp.jpg");
  }
  const long long before = ModifiedAt(dry.path());
  auto said = RunVantile({"-dry-run", "-sidecar", "-art", "-jobs", "4", "a.mp4", "b.mp4"}, In(dry));
  auto done = RunVantile({"-sidecar", "-art", "a.mp4", "b.mp4"}, In(real));
  EXPECT_EQ(ModifiedAt(dry.path()), before);
  EXPECT_EQ(testing_support::Leftovers(dry.path()), std::vector<std::string>{});
  EXPECT_FALSE(testing_support::Exists(dry.Join("a-thumb.jpg")));
  EXPECT_EQ(StripLogTimes(said.out), StripLogTimes(done.out));
  EXPECT_EQ(said.err, done.err);
  EXPECT_EQ(ReadFile(real.Join("b-thumb.webp")), Image("thumb.webp"));
}

// A dry run holds what it fetches nowhere, not in the temporary folder
// either: one that is missing changes nothing, and one that is there is
// not touched.
TEST_F(ArtRemote, ADryRunNeedsNoTemporaryFolder) {
  TempDir dry;
  TempDir real;
  TempDir tmp;
  Video(dry, "a", "/t.jpg");
  Video(real, "a", "/t.jpg");
  auto done = RunVantile({"-sidecar", "-art", "a.mp4"}, In(real));
  ASSERT_EQ(ReadFile(real.Join("a-thumb.jpg")), Image("thumb.jpg"));
  const long long before = ModifiedAt(tmp.path());
  for (const std::string& folder : {tmp.Join("missing"), tmp.path()}) {
    for (const char* jobs : {"1", "4"}) {
      SCOPED_TRACE(folder + " " + jobs);
      testing_support::RunOptions options = In(dry);
      options.env["TMPDIR"] = folder;
      auto said = RunVantile({"-dry-run", "-sidecar", "-art", "-jobs", jobs, "a.mp4"}, options);
      EXPECT_EQ(StripLogTimes(said.out), StripLogTimes(done.out));
      EXPECT_EQ(said.err, done.err);
    }
  }
  EXPECT_EQ(ModifiedAt(tmp.path()), before);
  EXPECT_TRUE(std::filesystem::is_empty(tmp.path()));
}

// A folder the real run cannot write: the dry run meets the same errors for
// the picture it would fetch, the image beside a video it would link, the
// cover it would copy out and the show's poster, and says no "[art] wrote".
TEST_F(ArtRemote, ADryRunMeetsTheFolderTheRealRunCannotWrite) {
  TempDir dry;
  TempDir real;
  std::vector<std::unique_ptr<Unwritable>> unwritable;  // gone before the folders
  for (const TempDir* dir : {&dry, &real}) {
    dir->Write("Show/fetched.mp4", testing_support::Mp4File({{"\251nam", "fetched"}}));
    dir->Write("Show/fetched.info.json",
               "{\"id\": \"f\", \"title\": \"fetched\", \"channel\": \"C\", "
               "\"channel_url\": \"" +
                   server_.URL("/show/own") + "\", \"thumbnail\": \"" + server_.URL("/t.jpg") + "\"}");
    dir->Write("Show/beside.mp4", testing_support::Mp4File({{"\251nam", "beside"}}));
    dir->Write("Show/beside.jpg", Image("thumb.jpg"));
    dir->Write("Show/covered.mp4",
               testing_support::Mp4File({{"\251nam", "covered"}, {"covr", Image("thumb.png"), 14}}));
    unwritable.push_back(std::make_unique<Unwritable>(dir->Join("Show")));
    if (!unwritable.back()->made()) GTEST_SKIP() << "this file system cannot keep root from writing a folder";
  }
  const std::vector<std::string> args = {"-tvshow",          "-sidecar",        "-art",
                                         "Show/fetched.mp4", "Show/beside.mp4", "Show/covered.mp4"};
  auto done = RunVantile(args, In(real));
  for (const char* jobs : {"1", "4"}) {
    SCOPED_TRACE(jobs);
    std::vector<std::string> dry_args = {"-dry-run", "-jobs", jobs};
    dry_args.insert(dry_args.end(), args.begin(), args.end());
    auto said = RunVantile(dry_args, In(dry));
    EXPECT_EQ(StripLogTimes(said.out), StripLogTimes(done.out));
    EXPECT_EQ(StripLogTimes(said.err), StripLogTimes(done.err));
    EXPECT_EQ(said.out.find("[art] wrote"), std::string::npos) << said.out;
    for (const char* media : {"fetched", "beside", "covered"}) {
      EXPECT_NE(said.err.find(std::string("[error] art: \"Show/") + media + ".mp4\": "), std::string::npos)
          << said.err;
    }
  }
}

TEST_F(ArtRemote, ShowPostersFromTheShowsOwnPage) {
  TempDir dir;
  auto episode = [&](const std::string& path, const std::string& show_address) {
    std::string name = path.substr(path.rfind('/') + 1);
    dir.Write(path + ".mp4", testing_support::Mp4File({{"\251nam", name}}));
    dir.Write(path + ".info.json", "{\"id\": \"" + name + "\", \"title\": \"" + name +
                                       "\", \"channel\": \"C\", \"channel_url\": \"" +
                                       server_.URL(show_address) + "\", \"thumbnail\": \"" +
                                       server_.URL("/t.jpg") + "\"}");
  };
  episode("Own/S01E01", "/show/own");
  episode("Own/Season 1/S01E02", "/show/own");
  episode("Bare/S01E01", "/show/bare");
  episode("Kept/S01E01", "/show/own");
  dir.Write("Kept/poster.webp", Image("thumb.webp"));
  auto r = RunVantile({"-sidecar", "-tvshow", "-art", "Own/S01E01.mp4", "Own/Season 1/S01E02.mp4",
                       "Bare/S01E01.mp4", "Kept/S01E01.mp4"},
                      In(dir));
  EXPECT_EQ(r.err, "");
  std::string out = StripLogTimes(r.out);
  EXPECT_NE(out.find("vantile: [nfo] wrote: \"Own/S01E01.nfo\"\n" + Get("/t.jpg") +
                     "vantile: [art] wrote: \"Own/S01E01-thumb.jpg\"\n" + Get("/show/own") +
                     Get("/poster.png") + "vantile: [art] wrote: \"Own/poster.png\"\n"),
            std::string::npos)
      << out;
  EXPECT_EQ(ReadFile(dir.Join("Own/poster.png")), Image("thumb.png"));
  EXPECT_EQ(ReadFile(dir.Join("Kept/poster.webp")), Image("thumb.webp"));
  for (const char* none :
       {"Own/Season 1/poster.png", "Bare/poster.jpg", "Bare/poster.png", "Kept/poster.png"}) {
    EXPECT_FALSE(testing_support::Exists(dir.Join(none))) << none;
  }
  auto asked = Requests();
  EXPECT_EQ(asked["/show/own"], 1);
  EXPECT_EQ(asked["/show/bare"], 1);
  EXPECT_EQ(asked["/poster.png"], 1);
  EXPECT_EQ(asked["/t.jpg"], 4);
}

// A library made before: each kept document's thumbnail address is
// fetched for its video, one after another and at -jobs 8 alike, unless a
// picture is beside the video.
TEST_F(ArtRemote, KeptDocumentsNameTheAddress) {
  for (const char* jobs : {"1", "8"}) {
    SCOPED_TRACE(jobs);
    TempDir dir;
    auto kept = [&](const std::string& name, const std::string& thumb) {
      dir.Write(name + ".mp4", testing_support::Mp4File({{"\251nam", name}}));
      dir.Write(name + ".nfo", "<?xml version=\"1.0\"?>\n<episodedetails><title>" + name + "</title><thumb>" +
                                   thumb + "</thumb></episodedetails>\n");
    };
    kept("a", server_.URL("/t.jpg"));
    kept("b", server_.URL("/webp.jpg"));
    kept("c", server_.URL("/t.jpg"));
    dir.Write("c.png", Image("thumb.png"));
    kept("d", "relative/t.jpg");
    auto r = RunVantile({"-art", "-jobs", jobs, "a.mp4", "b.mp4", "c.mp4", "d.mp4"}, In(dir));
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(StripLogTimes(r.out), "vantile: [nfo] already exists: a.nfo\n" + Get("/t.jpg") +
                                        "vantile: [art] wrote: \"a-thumb.jpg\"\n"
                                        "vantile: [nfo] already exists: b.nfo\n" +
                                        Get("/webp.jpg") +
                                        "vantile: [art] wrote: \"b-thumb.webp\"\n"
                                        "vantile: [nfo] already exists: c.nfo\n"
                                        "vantile: [art] wrote: \"c-thumb.png\"\n"
                                        "vantile: [nfo] already exists: d.nfo\n");
    EXPECT_EQ(ReadFile(dir.Join("a-thumb.jpg")), Image("thumb.jpg"));
    EXPECT_EQ(ReadFile(dir.Join("b-thumb.webp")), Image("thumb.webp"));
  }
  EXPECT_EQ(Requests(), (std::map<std::string, int>{{"/t.jpg", 2}, {"/webp.jpg", 2}}));
}

// Under -jobs, thumbnails fetched ahead wait in temporary files; an
// interrupt as the first is named ends the run (status 130) with every
// picture whole and no temporary file left.
TEST_F(ArtRemote, AnInterruptUnderJobsLeavesNoTemporaryFile) {
  TempDir dir;
  std::vector<std::string> args = {"-art", "-jobs", "4"};
  for (int i = 0; i < 8; ++i) {
    std::string name = "e" + std::to_string(i);
    dir.Write(name + ".mp4", testing_support::Mp4File({{"\251nam", name}}));
    dir.Write(name + ".nfo",
              "<episodedetails><thumb>" + server_.URL("/t.jpg") + "</thumb></episodedetails>\n");
    args.push_back(name + ".mp4");
  }
  testing_support::RunOptions o = In(dir);
  o.env["SHIM"] = VANTILE_SIGNAL_AT_RENAME;
  o.env["VANTILE_TEST_SIGNAL_AT_RENAME"] = std::to_string(SIGINT);
  o.env["ASAN_OPTIONS"] = "verify_asan_link_order=0";
  std::vector<std::string> argv = {"/bin/sh", "-c", "LD_PRELOAD=\"$SHIM\" \"$0\" \"$@\"; echo \"status $?\"",
                                   VANTILE_BINARY};
  argv.insert(argv.end(), args.begin(), args.end());
  auto r = testing_support::Run(argv, o);
  EXPECT_EQ(r.out.substr(r.out.rfind("status")), "status 130\n");
  EXPECT_EQ(r.err.find("[error]"), std::string::npos) << r.err;
  EXPECT_EQ(testing_support::Leftovers(dir.path()), std::vector<std::string>{});
  int placed = 0;
  for (int i = 0; i < 8; ++i) {
    std::string thumb = dir.Join("e" + std::to_string(i) + "-thumb.jpg");
    if (!testing_support::Exists(thumb)) continue;
    ++placed;
    EXPECT_EQ(ReadFile(thumb), Image("thumb.jpg"));
  }
  // The signal is taken by the watch's own thread, so a few more turns may
  // be concluded before the run winds down; each of them whole.
  EXPECT_GE(placed, 1);
}

// One after another, an interrupt while a picture is being received (its
// temporary file there) cancels the transfer and ends the run at once,
// leaving no temporary file. SIGTERM: a shell's background job ignores
// SIGINT.
TEST_F(ArtRemote, AnInterruptDuringATransfer) {
  TempDir dir;
  Video(dir, "a", "/stall.jpg");
  testing_support::RunOptions o = In(dir);
  auto r = testing_support::Run(
      {"/bin/sh", "-c",
       "\"$0\" \"$@\" & pid=$!; "
       "i=0; until ls -a | grep -q '^.vantile-' || [ $i -ge 200 ]; do sleep 0.05; i=$((i+1)); done; "
       "kill -TERM $pid; wait $pid; echo \"status $?\"",
       VANTILE_BINARY, "-sidecar", "-art", "a.mp4"},
      o);
  EXPECT_EQ(r.out.substr(r.out.rfind("status")), "status 143\n");
  EXPECT_EQ(r.err.find("[error]"), std::string::npos) << r.err;
  EXPECT_EQ(testing_support::Leftovers(dir.path()), std::vector<std::string>{});
  EXPECT_FALSE(testing_support::Exists(dir.Join("a-thumb.jpg")));
  EXPECT_EQ(Requests()["/stall.jpg"], 1);
}

// A library made before gets its show posters too, from the show address
// its kept documents name: read once per folder, and not at all where a
// poster is there.
TEST_F(ArtRemote, KeptDocumentsGiveTheirShowsPosters) {
  TempDir dir;
  for (const char* path : {"Old/S01E01", "Old/S01E02", "Done/S01E01"}) {
    dir.Write(std::string(path) + ".mp4", testing_support::Mp4File({{"\251nam", path}}));
    dir.Write(std::string(path) + ".nfo", "<episodedetails><showtitle href=\"" + server_.URL("/show/own") +
                                              "\">Own</showtitle></episodedetails>\n");
    dir.Write(std::string(path) + ".jpg", Image("thumb.jpg"));
  }
  dir.Write("Done/poster.jpg", Image("thumb.jpg"));
  auto r = RunVantile({"-tvshow", "-art", "Old/S01E01.mp4", "Old/S01E02.mp4", "Done/S01E01.mp4"}, In(dir));
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(StripLogTimes(r.out),
            "vantile: [nfo] already exists: Old/S01E01.nfo\n"
            "vantile: [art] wrote: \"Old/S01E01-thumb.jpg\"\n" +
                Get("/show/own") + Get("/poster.png") +
                "vantile: [art] wrote: \"Old/poster.png\"\n"
                "vantile: [nfo] already exists: Old/S01E02.nfo\n"
                "vantile: [art] wrote: \"Old/S01E02-thumb.jpg\"\n"
                "vantile: [nfo] tvshow: \"Old/tvshow.nfo\"\n"
                "vantile: [nfo] already exists: Done/S01E01.nfo\n"
                "vantile: [art] wrote: \"Done/S01E01-thumb.jpg\"\n"
                "vantile: [nfo] tvshow: \"Done/tvshow.nfo\"\n");
  EXPECT_EQ(ReadFile(dir.Join("Old/poster.png")), Image("thumb.png"));
  EXPECT_EQ(Requests(), (std::map<std::string, int>{{"/poster.png", 1}, {"/show/own", 1}}));
}

// Art already there, or an image beside the video, or a cover inside it:
// nothing is fetched.
TEST_F(ArtRemote, NothingIsFetchedWhenALocalSourceHasTheImage) {
  TempDir dir;
  Video(dir, "kept", "/t.jpg");
  dir.Write("kept-thumb.png", Image("thumb.png"));
  Video(dir, "beside", "/t.jpg");
  dir.Write("beside.webp", Image("thumb.webp"));
  dir.Write("covered.mp4",
            testing_support::Mp4File({{"\251nam", "covered"}, {"covr", Image("thumb.png"), 14}}));
  dir.Write("covered.info.json",
            "{\"id\": \"c\", \"title\": \"covered\", \"thumbnail\": \"" + server_.URL("/t.jpg") + "\"}");
  for (const char* jobs : {"1", "4"}) {
    auto r = RunVantile(
        {"-sidecar", "-art", "-replace", "-jobs", jobs, "kept.mp4", "beside.mp4", "covered.mp4"}, In(dir));
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(StripLogTimes(r.out), Written("kept") + "vantile: [art] already exists: \"kept-thumb.png\"\n" +
                                        Written("beside") + "vantile: [art] wrote: \"beside-thumb.webp\"\n" +
                                        Written("covered") + "vantile: [art] wrote: \"covered-thumb.png\"\n");
    std::filesystem::remove(dir.Join("beside-thumb.webp"));
    std::filesystem::remove(dir.Join("covered-thumb.png"));
  }
  EXPECT_EQ(ReadFile(dir.Join("kept-thumb.png")), Image("thumb.png"));
  EXPECT_TRUE(Requests().empty());
}

}  // namespace
