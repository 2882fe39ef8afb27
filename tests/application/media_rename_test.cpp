#include "application/media_rename.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "application/rename_journal.hpp"
#include "support/memory_folder.hpp"
#include "support/recording_logger.hpp"

namespace application {
namespace {

using testing_support::MemoryFolder;
using testing_support::RecordingLogger;
using Type = RenameEntry::Type;

// What -rename makes of a media file's name: "" where both media centres
// already read its numbers from it, "no room", "unread" (the new name would
// not do either), else the new name.
std::string Renamed(const std::string& path, int season, int episode, std::size_t name_max = 255,
                    std::size_t suffix_room = 4) {
  if (NameAsIntended(path, season, episode)) return "";
  NewName name = NewMediaName(path, season, episode, name_max, suffix_room);
  switch (name.verdict) {
    case NewName::Verdict::renamed:
      return name.name;
    case NewName::Verdict::no_room:
      return "no room";
    case NewName::Verdict::still_unread:
      return "unread";
  }
  return "?";
}

TEST(MediaRename, NamesAsIntendedOrRenamed) {
  struct Case {
    const char* path;
    int season;
    int episode;
    const char* renamed;
  } cases[] = {
      // Read by their dates, the documents' numbers stay: fine as they are.
      {"/tv/Night Desk/Night Desk 2023-05-01.mp4", 2023, 50101, ""},
      {"/tv/Night Desk/2023-05-01 The Long Shift.mkv", 2023, 50101, ""},
      {"/tv/Night Desk/2023.05.01 The Long Shift.webm", 2023, 50101, ""},
      {"/tv/Night Desk/Season 2023/2023-05-01 Second.mp4", 2023, 50102, ""},
      // Kodi reads the plain date as season 202305 episode 1.
      {"/tv/Night Desk/20230501 The Long Shift.mp4", 2023, 50101, "S2023E50101 20230501 The Long Shift.mp4"},
      // "_" dates are "s20e23,5,1" to Kodi.
      {"/tv/Night Desk/2023_05_01 The Long Shift.mp4", 2023, 50101,
       "S2023E50101 2023_05_01 The Long Shift.mp4"},
      // The download tool's default name: nothing for Kodi to match.
      {"/tv/Night Desk/The Long Shift [aB3dE5fG7hI].mp4", 2023, 50101,
       "S2023E50101 The Long Shift [aB3dE5fG7hI].mp4"},
      {"/tv/Night Desk/Season 2023/The Long Shift [aB3dE5fG7hI].mp4", 2023, 50101,
       "S2023E50101 The Long Shift [aB3dE5fG7hI].mp4"},
      // A key that is right, and keys that are not the document's.
      {"/tv/Night Desk/Night Desk S01E02.mp4", 1, 2, ""},
      {"/tv/Night Desk/S2023E50101 The Long Shift.mp4", 2023, 50101, ""},
      // A second key after ours is a second episode to Kodi: no name mends it.
      {"/tv/Night Desk/Night Desk S01E02.mp4", 2023, 50101, "unread"},
      {"/tv/Night Desk/Night Desk S01E02E03.mp4", 1, 2, "unread"},
      {"/tv/Night Desk/AWE64 review.mp4", 2023, 50101, "S2023E50101 AWE64 review.mp4"},
      {"/tv/Night Desk/Part 2 of the Night.mp4", 2023, 50101, "S2023E50101 Part 2 of the Night.mp4"},
      {"/tv/Night Desk/x264 clip.mp4", 3, 7, "S03E07 x264 clip.mp4"},
      // Names the key does not save: an extra to Jellyfin, a sample to Kodi.
      {"/tv/Night Desk/E3 trailer.mp4", 2023, 50101, "unread"},
      {"/tv/Night Desk/sample.mp4", 2023, 50101, "unread"},
      {"/tv/Night Desk/shorts/Clip.mp4", 2023, 50101, "unread"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Renamed(c.path, c.season, c.episode), c.renamed) << c.path;
  }
}

TEST(MediaRename, LongNamesAreCutKeepingTheKeyAndIdentifier) {
  struct Case {
    const char* stem;
    std::size_t name_max;
    std::size_t suffix_room;
    const char* keyed;  // "" for none
  } cases[] = {
      {"The Long Shift [aB3dE5fG7hI]", 255, 10, "S2023E50101 The Long Shift [aB3dE5fG7hI]"},
      // 12 + 8 + 14 + 10 bytes of room: "The Long" fits, its blank goes.
      {"The Long Shift [aB3dE5fG7hI]", 12 + 9 + 14 + 10, 10, "S2023E50101 The Long [aB3dE5fG7hI]"},
      // "é" is two bytes: one byte of room for it is none.
      {"Café Shift [aB3dE5fG7hI]", 12 + 4 + 14 + 10, 10, "S2023E50101 Caf [aB3dE5fG7hI]"},
      {"Café Shift [aB3dE5fG7hI]", 12 + 5 + 14 + 10, 10, "S2023E50101 Café [aB3dE5fG7hI]"},
      // No room for any text: the key and the identifier.
      {"The Long Shift [aB3dE5fG7hI]", 12 + 13 + 10, 10, "S2023E50101 [aB3dE5fG7hI]"},
      {"The Long Shift [aB3dE5fG7hI]", 12 + 12 + 10, 10, ""},
      // Without an identifier the text is cut at the end.
      {"Ünïcödé everywhere", 12 + 8 + 4, 4, "S2023E50101 Ünïcö"},
      {"Ünïcödé everywhere", 12 + 7 + 4, 4, "S2023E50101 Ünïc"},
      {"A name [with brackets] inside", 12 + 6 + 4, 4, "S2023E50101 A name"},
      {"[aB3dE5fG7hI]", 12 + 13 + 4, 4, "S2023E50101 [aB3dE5fG7hI]"},
  };
  for (const Case& c : cases) {
    auto keyed = KeyedStem(c.stem, 2023, 50101, c.name_max, c.suffix_room);
    EXPECT_EQ(keyed.value_or(""), c.keyed) << c.stem << " " << c.name_max;
    if (keyed) {
      EXPECT_LE(keyed->size() + c.suffix_room, c.name_max) << c.stem;
    }
  }
  // The whole group fits: its longest member decides.
  std::string title(300, 'x');
  NewName name = NewMediaName("/tv/Show/" + title + " [aB3dE5fG7hI].mp4", 2023, 50101, 255,
                              std::string(".info.json").size() + 14);
  ASSERT_EQ(name.verdict, NewName::Verdict::renamed);
  EXPECT_EQ(name.name.size() - 4 + 14 + 10, 255u);
  EXPECT_TRUE(name.name.ends_with(" [aB3dE5fG7hI].mp4"));
  EXPECT_EQ(RenameKey(1, 2), "S01E02");
}

TEST(MediaRename, TheGroupIsTheStemsFilesAndNeverAnotherMediaFile) {
  auto is_media = [](const std::string& name) { return name.ends_with(".mp4") || name.ends_with(".mkv"); };
  std::vector<RenameEntry> folder = {
      {"Shift [id].mp4", Type::regular},       {"Shift [id].nfo", Type::regular},
      {"Shift [id].info.json", Type::regular}, {"Shift [id].en.vtt", Type::regular},
      {"Shift [id]-thumb.jpg", Type::regular}, {"Shift [id].webp", Type::link},
      {"Shift [id].d", Type::directory},       {"Shift [id]-poster.jpg", Type::regular},
      {"Shift [id] 2.nfo", Type::regular},     {"Shift.nfo", Type::regular},
      {"tvshow.nfo", Type::regular},
  };
  RenameGroup group = SelectGroup(folder, "Shift [id].mp4", is_media);
  EXPECT_EQ(group.verdict, RenameGroup::Verdict::ok);
  EXPECT_EQ(group.names,
            (std::vector<std::string>{"Shift [id].mp4", "Shift [id]-thumb.jpg", "Shift [id].en.vtt",
                                      "Shift [id].info.json", "Shift [id].nfo", "Shift [id].webp"}));
  EXPECT_EQ(GroupMoves({"a.mp4", "a-thumb.jpg"}, "a", "S01E02 a"),
            (std::vector<RenamePair>{{"a.mp4", "S01E02 a.mp4"}, {"a-thumb.jpg", "S01E02 a-thumb.jpg"}}));

  folder.push_back({"Shift [id].mkv", Type::regular});
  group = SelectGroup(folder, "Shift [id].mp4", is_media);
  EXPECT_EQ(group.verdict, RenameGroup::Verdict::shared_stem);
  EXPECT_EQ(group.other, "Shift [id].mkv");
  EXPECT_EQ(SelectGroup(folder, "Shift [id].mkv", is_media).verdict, RenameGroup::Verdict::shared_stem);

  EXPECT_EQ(SelectGroup({{"a.mp4", Type::link}}, "a.mp4", is_media).verdict,
            RenameGroup::Verdict::not_regular);
  EXPECT_EQ(SelectGroup({}, "a.mp4", is_media).verdict, RenameGroup::Verdict::not_regular);
  EXPECT_EQ(SelectGroup({{".mp4", Type::regular}}, ".mp4", is_media).verdict, RenameGroup::Verdict::no_stem);
}

TEST(MediaRename, TheGroupTakesOnlyTheVideosOwnFiles) {
  auto is_media = [](const std::string& name) {
    return name.ends_with(".mp4") || name.ends_with(".mkv") || name.ends_with(".webm");
  };
  struct Case {
    const char* name;
    bool moves;
  } cases[] = {
      // What media centres read beside the video and the download tool
      // writes for it.
      {"N.nfo", true},
      {"N.info.json", true},
      {"N.description", true},
      {"N.annotations.xml", true},
      {"N.live_chat.json", true},
      {"N.url", true},
      {"N.webloc", true},
      {"N.desktop", true},
      {"N.en.vtt", true},
      {"N.pt-BR.srt", true},
      {"N.zh-Hans.ass", true},
      {"N.en-orig.srv3", true},
      {"N.de.json3", true},
      {"N.srt", true},
      {"N.webp", true},
      {"N.JPG", true},
      {"N.3.jpg", true},
      {"N.maxresdefault.webp", true},
      {"N-thumb.jpg", true},
      {"N-thumb.tbn", true},
      // Another download's pieces, under way or kept.
      {"N.f137.mp4", false},
      {"N.f299.mp4.part", false},
      {"N.f299.mp4.ytdl", false},
      {"N.Extended Cut.f137.mp4.part", false},
      {"N.temp.mp4", false},
      {"N.en.vtt.part", false},
      {"N.part-Frag3", false},
      {"N.webp.part", false},
      {"N.temp.webp", false},
      // Another video's files, and what is no video's.
      {"N.Extended Cut.info.json", false},
      {"N.Extended Cut.mp4", false},
      {"N.Extended Cut.en.vtt", false},
      {"N.en.mp4", false},
      {"N.mp3", false},
      {"N.json", false},
      {"N.txt", false},
      {"N.nfo.bak", false},
      {"N-poster.jpg", false},
      {"N-thumb.", false},
      {"N.", false},
      {"N 2.nfo", false},
  };
  for (const Case& c : cases) {
    std::vector<RenameEntry> folder = {{"N.mp4", Type::regular}, {c.name, Type::regular}};
    // The pieces of a download under way are told by the names beside them.
    if (std::string(c.name) == "N.webp.part") folder.push_back({"N.webp", Type::regular});
    RenameGroup group = SelectGroup(folder, "N.mp4", is_media);
    ASSERT_EQ(group.verdict, RenameGroup::Verdict::ok) << c.name;
    bool moves = std::find(group.names.begin(), group.names.end(), c.name) != group.names.end();
    EXPECT_EQ(moves, c.moves) << c.name;
  }
  // A picture beside a download under way stays with it.
  RenameGroup group =
      SelectGroup({{"N.mp4", Type::regular}, {"N.webp", Type::regular}, {"N.webp.part", Type::regular}},
                  "N.mp4", is_media);
  EXPECT_EQ(group.names, (std::vector<std::string>{"N.mp4"}));

  // "News.mp4" and "News.Extended.mp4" are two videos, whichever comes
  // first: a file that could be either's goes with the longer name.
  std::vector<RenameEntry> news = {
      {"News.mp4", Type::regular},          {"News.nfo", Type::regular},
      {"News.Extended.mp4", Type::regular}, {"News.Extended.nfo", Type::regular},
      {"News.Extended.jpg", Type::regular}, {"News.Extended.en.vtt", Type::regular},
      {"News.Extended.vtt", Type::regular}, {"News.Extended-thumb.jpg", Type::regular},
      {"News.1.jpg", Type::regular},
  };
  group = SelectGroup(news, "News.mp4", is_media);
  EXPECT_EQ(group.verdict, RenameGroup::Verdict::ok);
  EXPECT_EQ(group.names, (std::vector<std::string>{"News.mp4", "News.1.jpg", "News.nfo"}));
  group = SelectGroup(news, "News.Extended.mp4", is_media);
  EXPECT_EQ(group.verdict, RenameGroup::Verdict::ok);
  EXPECT_EQ(group.names,
            (std::vector<std::string>{"News.Extended.mp4", "News.Extended-thumb.jpg", "News.Extended.en.vtt",
                                      "News.Extended.jpg", "News.Extended.nfo", "News.Extended.vtt"}));
  // Two media files of one stem would take the same files.
  news.push_back({"News.webm", Type::regular});
  group = SelectGroup(news, "News.mp4", is_media);
  EXPECT_EQ(group.verdict, RenameGroup::Verdict::shared_stem);
  EXPECT_EQ(group.other, "News.webm");
}

TEST(MediaRename, RoomIsKeptForWhatTheRunWritesAfterTheRename) {
  // The document and a WebP thumbnail come after the rename.
  EXPECT_EQ(SuffixRoom({"N.mp4"}, "N"), std::string("-thumb.webp").size());
  EXPECT_EQ(SuffixRoom({"N.mp4", "N.nfo"}, "N"), std::string("-thumb.webp").size());
  EXPECT_EQ(SuffixRoom({"N.mp4", "N.live_chat.json"}, "N"), std::string(".live_chat.json").size());
}

TEST(RenameJournal, EncodedDecodedAndPlanned) {
  std::vector<RenamePair> moves = {{"a.mp4", "S01E02 a.mp4"}, {"a.nfo", "S01E02 a.nfo"}};
  EXPECT_EQ(DecodeJournal(EncodeJournal(moves)), moves);
  for (std::string bad : {std::string(""), std::string("vantile rename journal 1\n"),
                          std::string("vantile rename journal 1\na\0", 27),
                          std::string("vantile rename journal 1\na\0../b\0", 32),
                          std::string("vantile rename journal 2\na\0b\0", 29)}) {
    EXPECT_FALSE(DecodeJournal(bad)) << bad;
  }

  JournalPlan none = PlanJournal(moves, {"a.mp4", "a.nfo"});
  EXPECT_TRUE(none.settles);
  EXPECT_EQ(none.to_do, moves);
  JournalPlan half = PlanJournal(moves, {"S01E02 a.mp4", "a.nfo"});
  EXPECT_TRUE(half.settles);
  EXPECT_EQ(half.done, std::vector<RenamePair>{moves[0]});
  EXPECT_EQ(half.to_do, std::vector<RenamePair>{moves[1]});
  EXPECT_FALSE(PlanJournal(moves, {"a.mp4", "S01E02 a.mp4", "a.nfo"}).settles);
  EXPECT_FALSE(PlanJournal(moves, {"a.nfo"}).settles);
}

const std::string kDir = "/tv/Night Desk/";
const std::string kMedia = "The Long Shift [aB3dE5fG7hI]";
const std::string kKeyed = "S2023E50101 " + kMedia;

MemoryFolder Download() {
  MemoryFolder folder;
  for (const char* suffix : {".mp4", ".info.json", ".en.vtt", "-thumb.webp"}) {
    folder.entries[kMedia + suffix] = Type::regular;
  }
  folder.entries["Other.mp4"] = Type::regular;
  return folder;
}

TEST(MediaRenamer, MovesTheGroupUnderAJournalAndThenNothing) {
  MemoryFolder folder = Download();
  RecordingLogger info, error;
  MediaRenamer renamer(folder.Effects(), error);
  EXPECT_EQ(renamer.Rename(kDir + kMedia + ".mp4", 2023, 50101, false, info), kDir + kKeyed + ".mp4");
  EXPECT_EQ(folder.Names(), (std::vector<std::string>{"Other.mp4", kKeyed + "-thumb.webp", kKeyed + ".en.vtt",
                                                      kKeyed + ".info.json", kKeyed + ".mp4"}));
  ASSERT_EQ(folder.journals_written.size(), 1u);
  EXPECT_EQ(DecodeJournal(folder.journals_written[0])->size(), 4u);
  EXPECT_FALSE(folder.journal);
  EXPECT_EQ(info.lines,
            (std::vector<std::string>{
                "[rename] \"" + kDir + kMedia + ".mp4\" -> \"" + kDir + kKeyed + ".mp4\"",
                "[rename] \"" + kDir + kMedia + "-thumb.webp\" -> \"" + kDir + kKeyed + "-thumb.webp\"",
                "[rename] \"" + kDir + kMedia + ".en.vtt\" -> \"" + kDir + kKeyed + ".en.vtt\"",
                "[rename] \"" + kDir + kMedia + ".info.json\" -> \"" + kDir + kKeyed + ".info.json\"",
            }));
  EXPECT_TRUE(error.lines.empty());

  // Renamed, it is as intended: a second run moves nothing.
  RecordingLogger again;
  EXPECT_EQ(renamer.Rename(kDir + kKeyed + ".mp4", 2023, 50101, false, again), kDir + kKeyed + ".mp4");
  EXPECT_EQ(folder.moves, 4);
  EXPECT_TRUE(again.lines.empty());

  // A kept document gives its numbers.
  folder.entries["Late.mp4"] = Type::regular;
  folder.documents[kDir + "Late.nfo"] = {2023, 50102};
  EXPECT_EQ(renamer.RenameKept(kDir + "Late.mp4", kDir + "Late.nfo", false, again),
            kDir + "S2023E50102 Late.mp4");
}

TEST(MediaRenamer, DryRunPrintsTheMovesAndMovesNothing) {
  MemoryFolder folder = Download();
  MemoryFolder before = folder;
  RecordingLogger info, error;
  MediaRenamer renamer(folder.Effects(), error);
  EXPECT_EQ(renamer.Rename(kDir + kMedia + ".mp4", 2023, 50101, true, info), kDir + kKeyed + ".mp4");
  EXPECT_EQ(info.lines.size(), 4u);
  EXPECT_EQ(folder.Names(), before.Names());
  EXPECT_TRUE(folder.journals_written.empty());
}

TEST(MediaRenamer, NothingMovesOnAClashAnUnsupportedFileSystemOrAFailurePartWay) {
  struct Case {
    const char* name;
    void (*script)(MemoryFolder&);
    std::string error;
    bool journal_written;
  } cases[] = {
      {"clash", [](MemoryFolder& f) { f.entries[kKeyed + ".en.vtt"] = Type::regular; },
       "[error] rename: \"" + kDir + kMedia + ".mp4\": \"" + kDir + kKeyed +
           ".en.vtt\" exists; nothing moved",
       false},
      {"no-replace unsupported", [](MemoryFolder& f) { f.no_replace_unsupported = true; },
       "[error] rename: \"" + kDir + kMedia +
           ".mp4\": the file system cannot rename without replacing (Invalid argument); nothing moved",
       true},
      {"failure part way",
       [](MemoryFolder& f) {
         f.failing[kMedia + ".info.json"] = {MoveStatus::Kind::failed, "Input/output error"};
       },
       "[error] rename: \"" + kDir + kMedia + ".mp4\": cannot rename \"" + kDir + kMedia +
           ".info.json\": Input/output error; nothing moved",
       true},
  };
  for (const Case& c : cases) {
    MemoryFolder folder = Download();
    c.script(folder);
    auto before = folder.Names();
    RecordingLogger info, error;
    MediaRenamer renamer(folder.Effects(), error);
    EXPECT_EQ(renamer.Rename(kDir + kMedia + ".mp4", 2023, 50101, false, info), kDir + kMedia + ".mp4")
        << c.name;
    EXPECT_EQ(folder.Names(), before) << c.name;
    EXPECT_EQ(error.lines, std::vector<std::string>{c.error}) << c.name;
    EXPECT_TRUE(info.lines.empty()) << c.name;
    EXPECT_FALSE(folder.journal) << c.name;
    EXPECT_EQ(folder.journals_written.size(), c.journal_written ? 1u : 0u) << c.name;
  }
}

TEST(MediaRenamer, AMoveThatCannotBeUndoneKeepsTheJournal) {
  MemoryFolder folder = Download();
  folder.failing[kMedia + ".info.json"] = {MoveStatus::Kind::failed, "Input/output error"};
  folder.failing[kKeyed + ".mp4"] = {MoveStatus::Kind::failed, "Input/output error"};
  RecordingLogger info, error;
  MediaRenamer renamer(folder.Effects(), error);
  renamer.Rename(kDir + kMedia + ".mp4", 2023, 50101, false, info);
  EXPECT_TRUE(folder.journal);
  EXPECT_EQ(error.lines.size(), 2u);
  EXPECT_TRUE(folder.entries.contains(kKeyed + ".mp4"));
  // Nothing more in that folder this run.
  folder.entries["Night.mp4"] = Type::regular;
  EXPECT_EQ(renamer.Rename(kDir + "Night.mp4", 2023, 50103, false, info), kDir + "Night.mp4");
}

// A run killed between moves left its journal: the next run finishes the
// group, or undoes it when it cannot be finished.
TEST(MediaRenamer, AJournalLeftByAKilledRunIsSettled) {
  auto killed = [] {
    MemoryFolder folder = Download();
    std::vector<RenamePair> moves = GroupMoves(
        {kMedia + ".mp4", kMedia + "-thumb.webp", kMedia + ".en.vtt", kMedia + ".info.json"}, kMedia, kKeyed);
    folder.journal = EncodeJournal(moves);
    // The first two moves were made.
    for (std::size_t i = 0; i < 2; ++i) {
      folder.entries.erase(moves[i].from);
      folder.entries[moves[i].to] = Type::regular;
    }
    folder.entries["Night.mp4"] = Type::regular;
    return folder;
  };
  {
    MemoryFolder folder = killed();
    RecordingLogger info, error;
    MediaRenamer renamer(folder.Effects(), error);
    renamer.Rename(kDir + "Night.mp4", 2023, 50103, false, info);
    EXPECT_TRUE(error.lines.empty());
    EXPECT_FALSE(folder.journal);
    EXPECT_EQ(folder.Names(),
              (std::vector<std::string>{"Other.mp4", kKeyed + "-thumb.webp", kKeyed + ".en.vtt",
                                        kKeyed + ".info.json", kKeyed + ".mp4", "S2023E50103 Night.mp4"}));
    ASSERT_EQ(info.lines.size(), 4u);
    EXPECT_EQ(info.lines[0], "[rename] finished the renames of a stopped run in \"" + kDir + "\"");
  }
  {
    // The third's new name was taken since: all go back.
    MemoryFolder folder = killed();
    folder.entries[kKeyed + ".en.vtt"] = Type::regular;
    folder.entries.erase(kMedia + ".en.vtt");
    folder.entries["Stray.en.vtt"] = Type::regular;
    folder.failing[kMedia + ".info.json"] = {MoveStatus::Kind::exists, "File exists"};
    RecordingLogger info, error;
    MediaRenamer renamer(folder.Effects(), error);
    renamer.Rename(kDir + "Night.mp4", 2023, 50103, false, info);
    // The third counts as done; the fourth cannot be: the group is undone.
    EXPECT_FALSE(folder.journal);
    EXPECT_TRUE(folder.entries.contains(kMedia + ".mp4"));
    EXPECT_TRUE(folder.entries.contains(kMedia + "-thumb.webp"));
    EXPECT_TRUE(folder.entries.contains(kMedia + ".en.vtt"));
    EXPECT_TRUE(folder.entries.contains(kMedia + ".info.json"));
    EXPECT_EQ(error.lines.size(), 1u);
    EXPECT_EQ(info.lines.front(), "[rename] undid the renames of a stopped run in \"" + kDir + "\"");
  }
  {
    // Both names of a move are there: the folder changed; nothing is touched.
    MemoryFolder folder = killed();
    folder.entries[kMedia + ".mp4"] = Type::regular;
    auto before = folder.Names();
    RecordingLogger info, error;
    MediaRenamer renamer(folder.Effects(), error);
    EXPECT_EQ(renamer.Rename(kDir + "Night.mp4", 2023, 50103, false, info), kDir + "Night.mp4");
    EXPECT_EQ(folder.Names(), before);
    EXPECT_TRUE(folder.journal);
    EXPECT_EQ(error.lines.size(), 1u);
  }
}

TEST(MediaRenamer, TwoMediaFilesOfOneStemAndLinksKeepTheirNames) {
  MemoryFolder folder = Download();
  folder.entries[kMedia + ".mkv"] = Type::regular;
  folder.entries["Linked.mp4"] = Type::link;
  RecordingLogger info, error;
  MediaRenamer renamer(folder.Effects(), error);
  auto before = folder.Names();
  EXPECT_EQ(renamer.Rename(kDir + kMedia + ".mp4", 2023, 50101, false, info), kDir + kMedia + ".mp4");
  EXPECT_EQ(renamer.Rename(kDir + kMedia + ".mkv", 2023, 50102, false, info), kDir + kMedia + ".mkv");
  EXPECT_EQ(renamer.Rename(kDir + "Linked.mp4", 2023, 50103, false, info), kDir + "Linked.mp4");
  EXPECT_EQ(folder.Names(), before);
  EXPECT_EQ(info.lines,
            (std::vector<std::string>{
                "[rename] hint: \"" + kDir + kMedia + ".mp4\" keeps its name: \"" + kDir + kMedia +
                    ".mkv\" is a media file of the same name",
                "[rename] hint: \"" + kDir + kMedia + ".mkv\" keeps its name: \"" + kDir + kMedia +
                    ".mp4\" is a media file of the same name",
                "[rename] \"" + kDir + "Linked.mp4\" keeps its name: it is a link or no longer a file",
            }));
}

}  // namespace
}  // namespace application
