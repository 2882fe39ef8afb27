// -dry-run: every line the real run prints, and nothing changed on disk: no
// document, no show document, no cache entry, not even the cache directory.
#include <gtest/gtest.h>
#include <httplib.h>
#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <map>
#include <ostream>
#include <string>
#include <system_error>
#include <tuple>
#include <vector>

#include "support/loopback_server.hpp"
#include "support/mp4_builder.hpp"
#include "support/process.hpp"
#include "support/run_in.hpp"
#include "support/temp_dir.hpp"
#include "support/title_page.hpp"

namespace {

using testing_support::Exists;
using testing_support::HTTPDateNow;
using testing_support::In;
using testing_support::LoopbackServer;
using testing_support::Mp4File;
using testing_support::ReadFile;
using testing_support::RunResult;
using testing_support::RunVantile;
using testing_support::StripLogTimes;
using testing_support::TempDir;
using testing_support::TitlePage;

// What lstat(2) and a read say of one entry: its type and mode, its
// modification time (a file replaced by an identical one, or a temporary
// file made and removed in a folder, changes it), and a file's bytes or a
// link's target.
struct Entry {
  mode_t mode = 0;
  std::int64_t mtime_ns = 0;
  std::string content;
  bool operator==(const Entry&) const = default;
  friend void PrintTo(const Entry& e, std::ostream* os) {
    *os << std::oct << e.mode << std::dec << " " << e.mtime_ns << " " << testing::PrintToString(e.content);
  }
};

std::map<std::string, Entry> Snapshot(const std::string& root) {
  std::map<std::string, Entry> entries;
  auto add = [&](const std::filesystem::path& path) {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) return;
    Entry e{st.st_mode, st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec, ""};
    if (S_ISREG(st.st_mode)) e.content = ReadFile(path.string());
    if (S_ISLNK(st.st_mode)) e.content = std::filesystem::read_symlink(path).string();
    entries[std::filesystem::relative(path, root).string()] = e;
  };
  add(root);
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator(root, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    add(it->path());
  }
  return entries;
}

// Folders are made writable again before the tree is removed.
struct Writable {
  std::vector<std::string> folders;
  ~Writable() {
    for (const std::string& folder : folders) ::chmod(folder.c_str(), 0755);
  }
};

class DryRun : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server_.Start());
    // Fresh for an hour: a later run reads it from the cache.
    server_->Get("/fresh", [this](const httplib::Request&, httplib::Response& res) {
      ++fresh_hits_;
      res.set_header("Date", HTTPDateNow());
      res.set_header("Cache-Control", "max-age=3600");
      res.set_content(TitlePage("Fresh Page"), "text/html");
    });
    // Asked for again on every run, conditionally once stored.
    server_->Get("/etag", [this](const httplib::Request& req, httplib::Response& res) {
      ++etag_hits_;
      res.set_header("Date", HTTPDateNow());
      res.set_header("ETag", "\"v1\"");
      if (req.get_header_value("If-None-Match") == "\"v1\"") {
        res.status = 304;
        return;
      }
      res.set_content(TitlePage("Pilot Page"), "text/html");
    });
  }

  // Pages, media files of a date-based show with a season folder, a
  // document already there, a show document of the user's own, a folder
  // nothing can be written to, two arguments with one document.
  void MakeTree(const TempDir& dir, Writable& writable) {
    dir.Write("pages/Episode.html", TitlePage("Local Page"));
    dir.Write("pages/Episode.htm", TitlePage("Same Document"));
    dir.Write("Desk/Desk 2023-05-01.mp4", Mp4File({{"\251nam", "Pilot"},
                                                   {"\251ART", "Night Desk"},
                                                   {"\251day", "20230501"},
                                                   {"\251cmt", server_.URL("/etag")}}));
    dir.Write("Desk/Desk 2023-05-01 Late.mp4",
              Mp4File({{"\251nam", "Late"}, {"\251ART", "Night Desk"}, {"\251day", "20230501"}}));
    dir.Write("Desk/Season 2023/2023-05-02 Next.mp4",
              Mp4File({{"\251nam", "Next"}, {"\251ART", "Night Desk"}}));
    dir.Write("Desk/The Long Shift.mp4", Mp4File({{"\251nam", "The Long Shift"}}));
    dir.Write("Desk/Desk 2023-04-30.mp4", Mp4File({{"\251nam", "Before"}}));
    dir.Write("Desk/Desk 2023-04-30.nfo",
              "<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"yes\"?>\n<episodedetails>\n"
              "  <title>Before</title>\n  <season>2023</season>\n  <episode>43001</episode>\n"
              "  <aired>2023-04-30</aired>\n</episodedetails>\n");
    dir.Write("Kept/Kept S01E01.mp4", Mp4File({{"\251nam", "Kept"}, {"\251ART", "Kept Show"}}));
    dir.Write("Kept/tvshow.nfo", "<tvshow><title>Mine</title></tvshow>\n");
    dir.Write("Locked/Locked S01E01.mp4", Mp4File({{"\251nam", "Locked"}}));
    ASSERT_EQ(::chmod(dir.Join("Locked").c_str(), 0555), 0);
    writable.folders.push_back(dir.Join("Locked"));
  }

  std::vector<std::string> With(std::vector<std::string> flags) const {
    for (std::string arg :
         {"pages/Episode.html", "pages/Episode.htm", "Desk/Desk 2023-05-01.mp4",
          "Desk/Desk 2023-05-01 Late.mp4", "Desk/Season 2023/2023-05-02 Next.mp4", "Desk/The Long Shift.mp4",
          "Desk/Desk 2023-04-30.mp4", "Kept/Kept S01E01.mp4", "Locked/Locked S01E01.mp4"}) {
      flags.push_back(arg);
    }
    flags.push_back(server_.URL("/fresh"));
    return flags;
  }

  LoopbackServer server_;
  std::atomic<int> fresh_hits_{0};
  std::atomic<int> etag_hits_{0};
};

TEST_F(DryRun, PrintsTheRealRunsLinesAndChangesNothing) {
  Writable writable;
  TempDir dry;
  TempDir real;
  MakeTree(dry, writable);
  MakeTree(real, writable);
  TempDir config;
  config.Write("dry.conf", "dry-run = true\njobs = 4\n");

  const auto before = Snapshot(dry.path());
  RunResult flag = RunVantile(With({"-tvshow", "-dry-run"}), In(dry));
  EXPECT_EQ(Snapshot(dry.path()), before);
  RunResult configured = RunVantile(With({"-tvshow", "-config", config.Join("dry.conf")}), In(dry));
  EXPECT_EQ(Snapshot(dry.path()), before);
  EXPECT_FALSE(Exists(dry.Join(".cache")));

  RunResult r = RunVantile(With({"-tvshow"}), In(real));
  EXPECT_EQ(r.exit_status, 0);
  const std::string out = StripLogTimes(r.out);
  const std::string err = StripLogTimes(r.err);
  for (const RunResult* d : {&flag, &configured}) {
    EXPECT_EQ(d->exit_status, r.exit_status);
    EXPECT_EQ(StripLogTimes(d->out), out);
    EXPECT_EQ(StripLogTimes(d->err), err);
  }
  // What the real run did, and the dry runs said: documents, a second
  // argument for one document, numbers, hints, show documents written and
  // kept, and the writes that fail.
  for (std::string line :
       {"[nfo] wrote: \"pages/Episode.nfo\"\n", "[nfo] already exists: pages/Episode.nfo\n",
        "[nfo] wrote: \"Desk/Desk 2023-05-01 Late.nfo\"\n", "[nfo] hint: \"Desk/The Long Shift.mp4\"",
        "[nfo] already exists: Desk/Desk 2023-04-30.nfo\n", "[nfo] tvshow: \"Desk/tvshow.nfo\"\n",
        "[nfo] tvshow: kept \"Kept/tvshow.nfo\"", "[nfo] wrote: \"Fresh-Page.nfo\"\n"}) {
    EXPECT_NE(out.find(line), std::string::npos) << line << "\n" << out;
  }
  EXPECT_NE(ReadFile(real.Join("Desk/Desk 2023-05-01 Late.nfo")).find("<episode>50102</episode>"),
            std::string::npos);
  EXPECT_NE(ReadFile(real.Join("Desk/tvshow.nfo")).find("<premiered>2023-04-30</premiered>"),
            std::string::npos);
  if (::geteuid() != 0) {
    EXPECT_NE(err.find("[error] write: \"Locked/Locked S01E01.mp4\": write Locked/Locked S01E01.nfo: "
                       "Permission denied\n"),
              std::string::npos)
        << err;
  }
  EXPECT_EQ(fresh_hits_, 3);
  EXPECT_EQ(etag_hits_, 3);

  // Over the real tree, whose cache now holds both pages: the fresh page
  // comes from the cache, the other is revalidated (a real run would store
  // its refreshed entry); documents that -replace would rewrite are not.
  const auto cached = Snapshot(real.path());
  RunResult again = RunVantile(With({"-tvshow", "-replace", "-dry-run"}), In(real));
  EXPECT_EQ(again.exit_status, 0);
  EXPECT_EQ(Snapshot(real.path()), cached);
  EXPECT_EQ(fresh_hits_, 3);
  EXPECT_EQ(etag_hits_, 4);
  EXPECT_NE(StripLogTimes(again.out).find("[cache] \"1\"\n"), std::string::npos) << again.out;
}

// A library documented before, whose names the media centres cannot read:
// the real run renames its files by their kept documents, and only then has
// episodes for a show document; the dry run reads the show back under the
// names it said it would give, and says the same.
TEST(DryRunRenames, TheShowDocumentAfterKeptDocumentsAreRenamed) {
  auto make = [](const TempDir& dir) {
    for (const auto& [title, id, date] : std::vector<std::tuple<std::string, std::string, std::string>>{
             {"Quiet Hours", "aB3dE5fG7hI", "20230502"}, {"Midnight", "zZ9yY8xX7wV", "20230503"}}) {
      std::string stem = "Night Desk/" + title;
      dir.Write(stem + ".mp4", Mp4File({{"\251nam", title}}));
      dir.Write(stem + ".info.json",
                "{\"id\": \"" + id + "\", \"title\": \"" + title + "\", \"upload_date\": \"" + date + "\"}");
    }
    RunResult documented = RunVantile({"-recursive", "-tvshow", "-sidecar", "Night Desk"}, In(dir));
    ASSERT_EQ(documented.exit_status, 0);
    ASSERT_FALSE(Exists(dir.Join("Night Desk/tvshow.nfo"))) << documented.out;
  };
  TempDir dry;
  TempDir real;
  make(dry);
  make(real);
  const auto before = Snapshot(dry.path());
  RunResult said = RunVantile({"-dry-run", "-recursive", "-tvshow", "-rename", "Night Desk"}, In(dry));
  RunResult done = RunVantile({"-recursive", "-tvshow", "-rename", "Night Desk"}, In(real));
  EXPECT_EQ(Snapshot(dry.path()), before);
  EXPECT_EQ(done.exit_status, 0);
  EXPECT_EQ(StripLogTimes(said.out), StripLogTimes(done.out));
  EXPECT_EQ(StripLogTimes(said.err), StripLogTimes(done.err));
  EXPECT_NE(StripLogTimes(done.out).find("[nfo] tvshow: \"Night Desk/tvshow.nfo\"\n"), std::string::npos)
      << done.out;
  EXPECT_TRUE(Exists(real.Join("Night Desk/tvshow.nfo")));
}

}  // namespace
