// Folders of media files made ready for a media centre with -tvshow: a show
// document per folder that lacks one, and a hint for each file whose name a
// media centre cannot match; without the flag, the run is as it always was.
#include <gtest/gtest.h>
#include <httplib.h>

#include <cstdio>
#include <string>
#include <vector>

#include "support/loopback_server.hpp"
#include "support/mp4_builder.hpp"
#include "support/process.hpp"
#include "support/run_in.hpp"
#include "support/show_mark.hpp"
#include "support/temp_dir.hpp"

namespace {

using testing_support::Exists;
using testing_support::In;
using testing_support::LoopbackServer;
using testing_support::Marked;
using testing_support::Mp4File;
using testing_support::Mp4Item;
using testing_support::ReadFile;
using testing_support::RunResult;
using testing_support::RunVantile;
using testing_support::StripLogTimes;
using testing_support::TempDir;

const std::string kDeclaration = "<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"yes\"?>\n";
const std::string kOwnShowDocument = "<tvshow><title>Mine</title></tvshow>\n";

// The page that one episode's comment names: it gives the show its address.
const char kColdOpenPage[] = R"(<html><head>
<div itemscope itemtype="http://schema.org/VideoObject">
  <meta itemprop="name" content="Cold Open">
  <span itemprop="author" itemscope itemtype="http://schema.org/Person">
    <meta itemprop="name" content="Night Desk">
    <link itemprop="url" href="https://www.nightdesk.example/show?id=7&amp;lang=en">
  </span>
</div>
</head></html>)";

// Two shows' worth of downloads, as a user would have them.
class TVShowFlag : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server_.Start());
    server_->Get("/desk/cold-open", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(kColdOpenPage, "text/html; charset=utf-8");
    });
  }

  // Writes the library into `dir`: "Night Desk" holds a minority show title
  // seen first, dated and keyed names and one name by title alone; "Morning
  // Brief" has no show title in its tags; "Kept" has its own show document;
  // "Empty" holds only a file whose tags cannot be read.
  void MakeLibrary(const TempDir& dir) {
    dir.Write("Night Desk/The Long Shift.mp4",
              Mp4File({{"\251nam", "The Long Shift"}, {"\251ART", "Desk Crew"}, {"\251day", "20230315"}}));
    dir.Write("Night Desk/Night Desk 2023-05-01.mp4",
              Mp4File({{"\251nam", "Pilot"}, {"\251ART", "Night Desk"}, {"\251day", "20230501"}}));
    dir.Write("Night Desk/Night Desk 2023.04.20.mp4", Mp4File({{"\251nam", "Tag Title"},
                                                               {"\251ART", "Night Desk"},
                                                               {"\251day", "20230420"},
                                                               {"\251cmt", server_.URL("/desk/cold-open")}}));
    dir.Write("Night Desk/S2023E04 Late Call.mp4",
              Mp4File({{"\251nam", "Late Call"}, {"\251ART", "Night Desk"}, {"\251day", "20230701"}}));
    dir.Write("Night Desk/notes.txt", "not media\n");
    dir.Write("Morning Brief/Interview.mp4", Mp4File({{"\251nam", "Interview"}}));
    dir.Write("Morning Brief/Morning Brief 2022-01-03.mp4",
              Mp4File({{"\251nam", "Opening"}, {"\251day", "20220103"}}));
    dir.Write("Kept/Kept S01E01.mp4", Mp4File({{"\251nam", "Kept"}, {"\251ART", "Kept Show"}}));
    dir.Write("Kept/tvshow.nfo", kOwnShowDocument);
    dir.Write("Empty/broken.mp4", "not a video\n");
  }

  // The folders interleave, and "Night Desk" ends with a file that is not
  // media: its show document follows that last argument.
  const std::vector<std::string> args_ = {
      "Night Desk/The Long Shift.mp4",
      "Morning Brief/Interview.mp4",
      "Night Desk/Night Desk 2023-05-01.mp4",
      "./Morning Brief/Morning Brief 2022-01-03.mp4",
      "Night Desk/Night Desk 2023.04.20.mp4",
      "Kept/Kept S01E01.mp4",
      "Empty/broken.mp4",
      "Night Desk/S2023E04 Late Call.mp4",
      "Night Desk/notes.txt",
  };

  const std::vector<std::string> episodes_ = {
      "Night Desk/The Long Shift.nfo",        "Morning Brief/Interview.nfo",
      "Night Desk/Night Desk 2023-05-01.nfo", "Morning Brief/Morning Brief 2022-01-03.nfo",
      "Night Desk/Night Desk 2023.04.20.nfo", "Kept/Kept S01E01.nfo",
      "Night Desk/S2023E04 Late Call.nfo",
  };

  std::vector<std::string> With(std::vector<std::string> flags) const {
    flags.insert(flags.end(), args_.begin(), args_.end());
    return flags;
  }

  static std::string Hint(const std::string& arg) {
    return "vantile: [nfo] hint: \"" + arg +
           "\" is not matched by Kodi (no episode key or date in its name)\n";
  }

  // The standard output of a run over the library; `tvshow` adds the lines
  // of the flag.
  std::string ExpectedOut(bool tvshow) const {
    std::string url = server_.URL("/desk/cold-open");
    auto only = [tvshow](const std::string& line) { return tvshow ? line : std::string(); };
    return "vantile: [arg] local media: \"Night Desk/The Long Shift.mp4\"\n"
           "vantile: [nfo] wrote: \"Night Desk/The Long Shift.nfo\"\n" +
           only(Hint("Night Desk/The Long Shift.mp4")) +
           "vantile: [arg] local media: \"Morning Brief/Interview.mp4\"\n"
           "vantile: [nfo] wrote: \"Morning Brief/Interview.nfo\"\n" +
           only(Hint("Morning Brief/Interview.mp4")) +
           "vantile: [arg] local media: \"Night Desk/Night Desk 2023-05-01.mp4\"\n"
           "vantile: [nfo] wrote: \"Night Desk/Night Desk 2023-05-01.nfo\"\n"
           "vantile: [arg] local media: \"./Morning Brief/Morning Brief 2022-01-03.mp4\"\n"
           "vantile: [nfo] wrote: \"./Morning Brief/Morning Brief 2022-01-03.nfo\"\n" +
           only("vantile: [nfo] tvshow: \"Morning Brief/tvshow.nfo\"\n") +
           "vantile: [arg] local media: \"Night Desk/Night Desk 2023.04.20.mp4\"\n"
           "vantile: [embedded] URL: \"" +
           url +
           "\"\n"
           "vantile: [http] get: " +
           url +
           "\n"
           "vantile: [nfo] merged 2 sources\n"
           "vantile: [nfo] wrote: \"Night Desk/Night Desk 2023.04.20.nfo\"\n"
           "vantile: [arg] local media: \"Kept/Kept S01E01.mp4\"\n"
           "vantile: [nfo] wrote: \"Kept/Kept S01E01.nfo\"\n" +
           only(
               "vantile: [nfo] tvshow: kept \"Kept/tvshow.nfo\" (not marked as written by vantile); its "
               "episodes give title \"Kept Show\"; delete it to have it remade\n") +
           "vantile: [arg] local media: \"Empty/broken.mp4\"\n"
           "vantile: [arg] local media: \"Night Desk/S2023E04 Late Call.mp4\"\n"
           "vantile: [nfo] wrote: \"Night Desk/S2023E04 Late Call.nfo\"\n" +
           only("vantile: [nfo] tvshow: \"Night Desk/tvshow.nfo\"\n");
  }

  const std::string expected_err_ =
      "[error] Embedded: \"Empty/broken.mp4\": no tags found\n"
      "[error] Unknown: \"Night Desk/notes.txt\": text/plain\n";

  // The majority title with the address its page gave, dated by the
  // earliest episode of the folder (which belongs to the other title).
  const std::string night_desk_ =
      Marked(kDeclaration +
             "<tvshow>\n"
             "  <title>Night Desk</title>\n"
             "  <premiered>2023-03-15</premiered>\n"
             "  <year>2023</year>\n"
             "  <uniqueid type=\"url\">https://www.nightdesk.example/show?id=7&amp;lang=en</uniqueid>\n"
             "</tvshow>\n");

  // No show title in any tag: the folder's name.
  const std::string morning_brief_ = Marked(kDeclaration +
                                            "<tvshow>\n"
                                            "  <title>Morning Brief</title>\n"
                                            "  <premiered>2022-01-03</premiered>\n"
                                            "  <year>2022</year>\n"
                                            "</tvshow>\n");

  LoopbackServer server_;
};

TEST_F(TVShowFlag, WithoutTheFlagTheRunIsUnchanged) {
  TempDir dir;
  MakeLibrary(dir);
  RunResult r = RunVantile(args_, In(dir));
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_EQ(StripLogTimes(r.out), ExpectedOut(false));
  EXPECT_EQ(StripLogTimes(r.err), expected_err_);
  for (std::string folder : {"Night Desk", "Morning Brief", "Empty"}) {
    EXPECT_FALSE(Exists(dir.Join(folder + "/tvshow.nfo"))) << folder;
  }
  EXPECT_EQ(ReadFile(dir.Join("Kept/tvshow.nfo")), kOwnShowDocument);
  EXPECT_EQ(
      ReadFile(dir.Join("Night Desk/Night Desk 2023.04.20.nfo")),
      kDeclaration + "<episodedetails>\n" + "  <uniqueid type=\"url\">" + server_.URL("/desk/cold-open") +
          "</uniqueid>\n"
          "  <title>Cold Open</title>\n"
          "  <showtitle href=\"https://www.nightdesk.example/show?id=7&amp;lang=en\">Night Desk</showtitle>\n"
          "  <season>2023</season>\n"
          "  <premiered>2023-04-20</premiered>\n"
          "  <aired>2023-04-20</aired>\n"
          "  <year>2023</year>\n"
          "</episodedetails>\n");
}

TEST_F(TVShowFlag, WritesEachFolderShowDocumentAfterItsLastArgument) {
  TempDir plain;
  MakeLibrary(plain);
  ASSERT_EQ(RunVantile(args_, In(plain)).exit_status, 0);

  TempDir dir;
  MakeLibrary(dir);
  RunResult r = RunVantile(With({"-tvshow"}), In(dir));
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_EQ(StripLogTimes(r.out), ExpectedOut(true));
  EXPECT_EQ(StripLogTimes(r.err), expected_err_);
  EXPECT_EQ(ReadFile(dir.Join("Night Desk/tvshow.nfo")), night_desk_);
  EXPECT_EQ(ReadFile(dir.Join("Morning Brief/tvshow.nfo")), morning_brief_);
  EXPECT_EQ(ReadFile(dir.Join("Kept/tvshow.nfo")), kOwnShowDocument);
  EXPECT_FALSE(Exists(dir.Join("Empty/tvshow.nfo")));
  // The episodes' documents are those of a run without the flag, but for
  // the season and episode of the names with a key and the numbers of the
  // dated episodes.
  for (const std::string& episode : episodes_) {
    SCOPED_TRACE(episode);
    ASSERT_TRUE(Exists(dir.Join(episode)));
    std::string want = ReadFile(plain.Join(episode));
    if (episode == "Kept/Kept S01E01.nfo") {
      want.replace(want.find("</showtitle>\n") + 13, 0, "  <season>1</season>\n  <episode>1</episode>\n");
    } else if (episode == "Night Desk/S2023E04 Late Call.nfo") {
      want.replace(want.find("</season>\n") + 10, 0, "  <episode>4</episode>\n");
    } else if (auto aired = want.find("<aired>"); aired != std::string::npos) {
      // Each dated one is the first of its day in its show: MMDD01.
      std::string month_day = want.substr(aired + 12, 2) + want.substr(aired + 15, 2);
      want.replace(want.find("</season>\n") + 10, 0,
                   "  <episode>" + std::to_string(std::stoi(month_day)) + "01</episode>\n");
    }
    EXPECT_EQ(ReadFile(dir.Join(episode)), want);
  }
}

TEST_F(TVShowFlag, ConfigurationSetsItAndReplaceNeverTouchesAShowDocument) {
  TempDir dir;
  MakeLibrary(dir);
  dir.Write("vantile.conf", "tvshow = true\n");
  RunResult first = RunVantile(With({"-config", "vantile.conf"}), In(dir));
  EXPECT_EQ(StripLogTimes(first.out), ExpectedOut(true));
  EXPECT_EQ(ReadFile(dir.Join("Night Desk/tvshow.nfo")), night_desk_);

  // A show document replaced by the user's own, and every episode replaced:
  // that one is kept, with a line of what its episodes give; vantile's own,
  // still current, is left as it is, with no line; the hints recur.
  dir.Write("Night Desk/tvshow.nfo", kOwnShowDocument);
  RunResult again = RunVantile(With({"-config", "vantile.conf", "-replace"}), In(dir));
  EXPECT_EQ(again.exit_status, 0);
  std::string expected = ExpectedOut(true);
  std::string brief = "vantile: [nfo] tvshow: \"Morning Brief/tvshow.nfo\"\n";
  expected.erase(expected.find(brief), brief.size());
  std::string desk = "vantile: [nfo] tvshow: \"Night Desk/tvshow.nfo\"\n";
  expected.replace(
      expected.find(desk), desk.size(),
      "vantile: [nfo] tvshow: kept \"Night Desk/tvshow.nfo\" (not marked as written by vantile); "
      "its episodes give title \"Night Desk\", premiered \"2023-03-15\", year 2023, url "
      "\"https://www.nightdesk.example/show?id=7&lang=en\"; delete it to have it remade\n");
  EXPECT_EQ(StripLogTimes(again.out), expected);
  EXPECT_EQ(StripLogTimes(again.err), expected_err_);
  EXPECT_EQ(ReadFile(dir.Join("Night Desk/tvshow.nfo")), kOwnShowDocument);
  EXPECT_EQ(ReadFile(dir.Join("Morning Brief/tvshow.nfo")), morning_brief_);
  EXPECT_EQ(ReadFile(dir.Join("Kept/tvshow.nfo")), kOwnShowDocument);

  // Under -quiet the hints go with the other progress lines. A show
  // document deleted is made again from all the show's documents, not only
  // those of the run.
  std::remove(dir.Join("Morning Brief/tvshow.nfo").c_str());
  RunResult quiet = RunVantile({"-quiet", "-replace", "-tvshow", "Morning Brief/Interview.mp4"}, In(dir));
  EXPECT_EQ(quiet.out, "");
  EXPECT_EQ(quiet.err, "");
  EXPECT_EQ(ReadFile(dir.Join("Morning Brief/tvshow.nfo")), morning_brief_);
}

// What the names say: a year-first date where the tags have none (aired,
// premiered, year and season), never a day-first one, and a hint for each
// name that Kodi or Jellyfin reads otherwise than its document.
TEST(TVShowNames, DatesFromNamesAndHintsThatSayWhatHappens) {
  TempDir dir;
  dir.Write("Desk/20230501 The Long Shift.mp4", Mp4File({{"\251nam", "The Long Shift"}}));
  dir.Write("Desk/Night Desk 2023.05.03.mp4", Mp4File({{"\251nam", "Dated"}}));
  dir.Write("Desk/01-05-2023 Morning.mp4", Mp4File({{"\251nam", "Morning"}}));
  dir.Write("Desk/E3 trailer.mp4", Mp4File({{"\251nam", "Trailer"}, {"\251day", "20230502"}}));
  dir.Write("Desk/shorts/Night Desk 2023-05-04.mp4", Mp4File({{"\251nam", "Short"}}));
  const std::vector<std::string> args = {"-tvshow",
                                         "Desk/20230501 The Long Shift.mp4",
                                         "Desk/Night Desk 2023.05.03.mp4",
                                         "Desk/01-05-2023 Morning.mp4",
                                         "Desk/E3 trailer.mp4",
                                         "Desk/shorts/Night Desk 2023-05-04.mp4"};
  RunResult r = RunVantile(args, In(dir));
  EXPECT_EQ(r.exit_status, 0);
  auto wrote = [](const std::string& media, const std::string& nfo, const std::string& hint) {
    return "vantile: [arg] local media: \"" + media + "\"\nvantile: [nfo] wrote: \"" + nfo + "\"\n" +
           (hint.empty() ? "" : "vantile: [nfo] hint: \"" + media + "\" " + hint + "\n");
  };
  EXPECT_EQ(
      StripLogTimes(r.out),
      wrote("Desk/20230501 The Long Shift.mp4", "Desk/20230501 The Long Shift.nfo",
            "is read by Kodi as season 202305 episode 1, not as its document's season 2023 episode 50101") +
          wrote("Desk/Night Desk 2023.05.03.mp4", "Desk/Night Desk 2023.05.03.nfo", "") +
          wrote("Desk/01-05-2023 Morning.mp4", "Desk/01-05-2023 Morning.nfo",
                "is dated 2023-01-05 by Kodi and 2023-05-01 by Jellyfin") +
          wrote("Desk/E3 trailer.mp4", "Desk/E3 trailer.nfo",
                "is read by Kodi as season 1 episode 3, not as its document's season 2023 episode 50201, and "
                "is "
                "taken by Jellyfin as an extra, not an episode") +
          "vantile: [nfo] tvshow: \"Desk/tvshow.nfo\"\n" +
          wrote("Desk/shorts/Night Desk 2023-05-04.mp4", "Desk/shorts/Night Desk 2023-05-04.nfo",
                "is taken by Jellyfin as an extra, not an episode") +
          "vantile: [nfo] tvshow: \"Desk/shorts/tvshow.nfo\"\n");
  auto dated = [](const std::string& title, const std::string& date, const std::string& episode) {
    return kDeclaration + "<episodedetails>\n  <title>" + title + "</title>\n  <season>" + date.substr(0, 4) +
           "</season>\n  <episode>" + episode + "</episode>\n  <premiered>" + date +
           "</premiered>\n  <aired>" + date + "</aired>\n  <year>" + date.substr(0, 4) +
           "</year>\n</episodedetails>\n";
  };
  EXPECT_EQ(ReadFile(dir.Join("Desk/20230501 The Long Shift.nfo")),
            dated("The Long Shift", "2023-05-01", "50101"));
  EXPECT_EQ(ReadFile(dir.Join("Desk/Night Desk 2023.05.03.nfo")), dated("Dated", "2023-05-03", "50301"));
  EXPECT_EQ(ReadFile(dir.Join("Desk/01-05-2023 Morning.nfo")),
            kDeclaration + "<episodedetails>\n  <title>Morning</title>\n</episodedetails>\n");
  EXPECT_EQ(ReadFile(dir.Join("Desk/E3 trailer.nfo")), dated("Trailer", "2023-05-02", "50201"));
}

// A folder that disappears before its last argument is done: the show
// document's failure is reported for that folder and the run goes on.
TEST(TVShowWrite, FailureIsAnErrorLineForTheFolder) {
  TempDir dir;
  LoopbackServer server;
  ASSERT_TRUE(server.Start());
  server->Get("/move", [&dir](const httplib::Request&, httplib::Response& res) {
    std::rename(dir.Join("Gone").c_str(), dir.Join("Gone.moved").c_str());
    res.set_content("<html><head></head></html>", "text/html");
  });
  dir.Write("Gone/Gone S01E01.mp4", Mp4File({{"\251nam", "Gone"}, {"\251ART", "Gone Show"}}));
  dir.Write("Here/Here S01E01.mp4", Mp4File({{"\251nam", "Here"}, {"\251cmt", server.URL("/move")}}));
  RunResult r =
      RunVantile({"-tvshow", "Gone/Gone S01E01.mp4", "Here/Here S01E01.mp4", "Gone/late.txt"}, In(dir));
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_EQ(StripLogTimes(r.err),
            "[error] Unknown: \"Gone/late.txt\": text/plain\n"
            "[error] write: \"Gone/tvshow.nfo\": write Gone/tvshow.nfo: No such file or directory\n");
  EXPECT_NE(r.out.find("vantile: [nfo] tvshow: \"Here/tvshow.nfo\"\n"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("Gone/tvshow.nfo"), std::string::npos) << r.out;
  EXPECT_TRUE(Exists(dir.Join("Gone.moved/Gone S01E01.nfo")));
  EXPECT_FALSE(Exists(dir.Join("Gone.moved/tvshow.nfo")));
  EXPECT_EQ(ReadFile(dir.Join("Here/tvshow.nfo")), Marked(kDeclaration + "<tvshow>\n"
                                                                         "  <title>Here</title>\n"
                                                                         "</tvshow>\n"));
}

}  // namespace
