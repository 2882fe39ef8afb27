#include "application/media_rename.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <set>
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

std::function<bool(const std::string&)> In(std::set<std::string> names) {
  return [names = std::move(names)](const std::string& name) { return names.contains(name); };
}

TEST(RenameJournal, EncodedDecodedAndPlanned) {
  using Mark = JournalGroup::Mark;
  std::vector<RenamePair> moves = {{"a.mp4", "S01E02 a.mp4"}, {"a.nfo", "S01E02 a.nfo"}};
  std::vector<RenamePair> others = {{"b.mp4", "S01E03 b.mp4"}, {"b.en.vtt", "S01E03 b.en.vtt"}};
  std::string header = JournalHeader();
  std::string first = EncodeGroup(moves);
  std::string second = EncodeGroup(others);
  std::string done = EncodeMark(Mark::done);
  std::string back = EncodeMark(Mark::back);
  std::string pad(100, '\0');
  using Groups = std::vector<JournalGroup>;
  struct Case {
    std::string bytes;
    std::optional<Groups> groups;
  } cases[] = {
      {EncodeJournal(moves), Groups{{moves, Mark::none}}},
      {header, Groups{}},
      {header + first + done + second + back, Groups{{moves, Mark::done}, {others, Mark::back}}},
      {header + first + done + second, Groups{{moves, Mark::done}, {others, Mark::none}}},
      // Cut short while the last record or mark was appended: the record
      // is no group (none of its moves was made), the mark none.
      {header + first + done + second.substr(0, second.size() - 3), Groups{{moves, Mark::done}}},
      {header + first + done + second.substr(0, 8), Groups{{moves, Mark::done}}},
      {header + first + done + second + "do", Groups{{moves, Mark::done}, {others, Mark::none}}},
      // The NUL bytes kept ahead of the end in the file: a record cut short
      // before them, even within a name, is no group; NULs between records
      // are no journal's.
      {header + first + done + second + pad, Groups{{moves, Mark::done}, {others, Mark::none}}},
      {header + first + done + second.substr(0, second.size() - 6) + pad, Groups{{moves, Mark::done}}},
      {header + pad, Groups{}},
      {header + first + std::string(3, '\0') + done, std::nullopt},
      // A record is whole with its end only.
      {header + std::string("group\0001\0a\0b\0", 12) + done, std::nullopt},
      // A group after one not settled, a mark of nothing, a mark twice.
      {header + first + second, std::nullopt},
      {header + done, std::nullopt},
      {header + first + done + back, std::nullopt},
      // A record short of names can only be the last one, cut short.
      {header + std::string("group\0002\0a\0b\0", 12) + done, Groups{}},
      {header + std::string("group\0x\0a\0b\0", 12), std::nullopt},
      {header + std::string("group\0001\0a\0../b\0", 15), std::nullopt},
      {header + std::string("moves\0", 6), std::nullopt},
      // The one-group journal of earlier versions.
      {std::string("vantile rename journal 1\na\0b\0", 29), Groups{{{{"a", "b"}}, Mark::none}}},
      {"", std::nullopt},
      {"vantile rename journal 1\n", std::nullopt},
      {std::string("vantile rename journal 1\na\0", 27), std::nullopt},
      {std::string("vantile rename journal 1\na\0../b\0", 32), std::nullopt},
      {std::string("vantile rename journal 3\na\0b\0", 29), std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DecodeJournal(c.bytes), c.groups) << testing::PrintToString(c.bytes);
  }

  JournalPlan none = PlanJournal(moves, In({"a.mp4", "a.nfo"}));
  EXPECT_TRUE(none.settles);
  EXPECT_EQ(none.to_do, moves);
  JournalPlan half = PlanJournal(moves, In({"S01E02 a.mp4", "a.nfo"}));
  EXPECT_TRUE(half.settles);
  EXPECT_EQ(half.done, std::vector<RenamePair>{moves[0]});
  EXPECT_EQ(half.to_do, std::vector<RenamePair>{moves[1]});
  EXPECT_FALSE(PlanJournal(moves, In({"a.mp4", "S01E02 a.mp4", "a.nfo"})).settles);
  EXPECT_FALSE(PlanJournal(moves, In({"a.nfo"})).settles);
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
  // The folder's journal stays for the run's next groups, this one marked done.
  ASSERT_TRUE(folder.journal);
  auto groups = DecodeJournal(*folder.journal);
  ASSERT_TRUE(groups);
  ASSERT_EQ(groups->size(), 1u);
  EXPECT_EQ(groups->front().moves.size(), 4u);
  EXPECT_EQ(groups->front().mark, JournalGroup::Mark::done);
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
  // One move alone is whole without the journal.
  EXPECT_EQ(DecodeJournal(*folder.journal)->size(), 1u);
  renamer.CloseJournals([](const std::string&) { return true; });
  EXPECT_FALSE(folder.journal);
  EXPECT_EQ(folder.journals_created, 1);
}

TEST(MediaRenamer, DryRunPrintsTheMovesAndMovesNothing) {
  MemoryFolder folder = Download();
  MemoryFolder before = folder;
  RecordingLogger info, error;
  MediaRenamer renamer(folder.Effects(), error);
  EXPECT_EQ(renamer.Rename(kDir + kMedia + ".mp4", 2023, 50101, true, info), kDir + kKeyed + ".mp4");
  EXPECT_EQ(info.lines.size(), 4u);
  EXPECT_EQ(folder.Names(), before.Names());
  EXPECT_EQ(folder.journals_created, 0);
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
    // A group moved back is marked so: the next run leaves it as it is.
    EXPECT_EQ(folder.journals_created, c.journal_written ? 1 : 0) << c.name;
    if (c.journal_written) {
      ASSERT_TRUE(folder.journal);
      EXPECT_EQ(DecodeJournal(*folder.journal)->back().mark, JournalGroup::Mark::back) << c.name;
    }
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

// Many groups in one folder: the folder is listed once, its journal made
// once and flushed once per group, and each group's moves follow from the
// listing as the earlier renames left it.
TEST(MediaRenamer, OneListingAndOneJournalPerFolder) {
  MemoryFolder folder;
  constexpr int kGroups = 300;
  for (int i = 0; i < kGroups; ++i) {
    std::string stem = "Clip " + std::to_string(i);
    folder.entries[stem + ".mp4"] = Type::regular;
    folder.entries[stem + ".info.json"] = Type::regular;
  }
  folder.entries["Lone.mp4"] = Type::regular;
  RecordingLogger info, error;
  {
    MediaRenamer renamer(folder.Effects(), error);
    for (int i = 0; i < kGroups; ++i) {
      std::string stem = "Clip " + std::to_string(i);
      ASSERT_EQ(renamer.Rename(kDir + stem + ".mp4", 1, i + 1, false, info),
                kDir + RenameKey(1, i + 1) + " " + stem + ".mp4");
    }
    // A document written by the run moves with its media file.
    renamer.Created(kDir + "Lone.nfo");
    folder.entries["Lone.nfo"] = Type::regular;
    EXPECT_EQ(renamer.Rename(kDir + "Lone.mp4", 2, 1, false, info), kDir + "S02E01 Lone.mp4");
    EXPECT_TRUE(folder.entries.contains("S02E01 Lone.nfo"));
    ASSERT_TRUE(folder.journal);
    auto groups = DecodeJournal(*folder.journal);
    ASSERT_TRUE(groups);
    EXPECT_EQ(groups->size(), static_cast<std::size_t>(kGroups + 1));
    for (const JournalGroup& group : *groups) EXPECT_EQ(group.mark, JournalGroup::Mark::done);
  }
  // The run's end removes the journal.
  EXPECT_FALSE(folder.journal);
  EXPECT_EQ(folder.listings, 1);
  EXPECT_EQ(folder.journals_created, 1);
  EXPECT_EQ(folder.syncs, kGroups + 1);
  EXPECT_EQ(folder.moves, 2 * kGroups + 2);
  EXPECT_TRUE(error.lines.empty());
}

// A dry run reads the folder as the renames it printed leave it: a media
// file whose stem begins another's, and one given twice, get the real
// run's lines.
TEST(MediaRenamer, ADryRunSeesTheFolderAsItsRenamesLeaveIt) {
  auto run = [](bool dry_run) {
    MemoryFolder folder;
    for (const char* name : {"News.mp4", "News.Extended.mp4", "Twice.mp4", "Twice.en.vtt"}) {
      folder.entries[name] = Type::regular;
    }
    RecordingLogger info, error;
    MediaRenamer renamer(folder.Effects(), error);
    std::vector<std::string> named;
    named.push_back(renamer.Rename(kDir + "News.Extended.mp4", 1, 2, dry_run, info));
    named.push_back(renamer.Rename(kDir + "News.mp4", 1, 1, dry_run, info));
    named.push_back(renamer.Rename(kDir + "Twice.mp4", 1, 3, dry_run, info));
    named.push_back(renamer.Rename(kDir + "Twice.mp4", 1, 3, dry_run, info));
    info.lines.insert(info.lines.end(), named.begin(), named.end());
    info.lines.insert(info.lines.end(), error.lines.begin(), error.lines.end());
    return info.lines;
  };
  std::vector<std::string> real = run(false);
  EXPECT_EQ(run(true), real);
  EXPECT_EQ(real.back(), kDir + "Twice.mp4");
  EXPECT_NE(std::find(real.begin(), real.end(),
                      "[rename] \"" + kDir + "Twice.mp4\" keeps its name: it is a link or no longer a file"),
            real.end());
}

// A journal a run left after Ctrl-C or a power cut: groups marked done or
// moved back are left as they are (their files may have changed since),
// save a done group whose moves did not all reach the disk, which is
// finished; the group under way is finished. A dry run says the same and
// moves nothing.
TEST(MediaRenamer, AStoppedRunsMarkedGroupsAreLeftAndTheRestSettled) {
  using Mark = JournalGroup::Mark;
  auto stopped = [] {
    MemoryFolder folder;
    for (const char* name : {"S01E01 a.mp4", "S01E01 a.nfo", "b.mp4", "b.nfo", "S01E03 c.mp4", "c.nfo",
                             "S01E04 d.mp4", "d.nfo", "e.mp4"}) {
      folder.entries[name] = Type::regular;
    }
    auto group = [](const std::string& stem, const std::string& key) {
      return EncodeGroup(
          {{stem + ".mp4", key + " " + stem + ".mp4"}, {stem + ".nfo", key + " " + stem + ".nfo"}});
    };
    // a: done, and its document since deleted; b: moved back; c: marked
    // done but its second move lost with the power; d: under way.
    folder.journal = JournalHeader() + group("a", "S01E01") + EncodeMark(Mark::done) + group("b", "S01E02") +
                     EncodeMark(Mark::back) + group("c", "S01E03") + EncodeMark(Mark::done) +
                     group("d", "S01E04");
    folder.entries.erase("S01E01 a.nfo");
    return folder;
  };
  std::vector<std::string> lines[2];
  for (bool dry_run : {false, true}) {
    MemoryFolder folder = stopped();
    auto before = folder.Names();
    RecordingLogger info, error;
    MediaRenamer renamer(folder.Effects(), error);
    std::vector<std::string> args = {kDir + "S01E04 d.mp4", kDir + "e.mp4"};
    EXPECT_EQ(renamer.SettleFirst(args, dry_run, info), args);
    EXPECT_TRUE(error.lines.empty());
    lines[dry_run] = info.lines;
    if (dry_run) {
      EXPECT_EQ(folder.Names(), before);
      EXPECT_TRUE(folder.journal);
      continue;
    }
    EXPECT_FALSE(folder.journal);
    EXPECT_EQ(folder.Names(),
              (std::vector<std::string>{"S01E01 a.mp4", "S01E03 c.mp4", "S01E03 c.nfo", "S01E04 d.mp4",
                                        "S01E04 d.nfo", "b.mp4", "b.nfo", "e.mp4"}));
  }
  EXPECT_EQ(lines[1], lines[0]);
  EXPECT_EQ(lines[0], (std::vector<std::string>{
                          "[rename] finished the renames of a stopped run in \"" + kDir + "\"",
                          "[rename] \"" + kDir + "c.nfo\" -> \"" + kDir + "S01E03 c.nfo\"",
                          "[rename] finished the renames of a stopped run in \"" + kDir + "\"",
                          "[rename] \"" + kDir + "d.nfo\" -> \"" + kDir + "S01E04 d.nfo\"",
                      }));

  // The arguments go by the names the settling gave: a group whose media
  // file had not moved yet.
  MemoryFolder folder;
  folder.entries["f.mp4"] = Type::regular;
  folder.entries["f.nfo"] = Type::regular;
  folder.journal = EncodeJournal({{"f.mp4", "S01E06 f.mp4"}, {"f.nfo", "S01E06 f.nfo"}});
  RecordingLogger info, error;
  MediaRenamer renamer(folder.Effects(), error);
  EXPECT_TRUE(renamer.AnyJournal({kDir + "f.mp4"}));
  EXPECT_EQ(renamer.SettleFirst({kDir + "f.mp4", "https://example.com/f"}, false, info),
            (std::vector<std::string>{kDir + "S01E06 f.mp4", "https://example.com/f"}));
}

// An entry of the journal's name that is no regular file (a link anyone
// who may add to the folder can make) is never followed nor replaced: an
// error, and nothing in that folder is renamed.
TEST(MediaRenamer, AJournalThatIsNoFileStopsTheFolder) {
  for (bool dry_run : {false, true}) {
    MemoryFolder folder = Download();
    folder.journal_not_a_file = true;
    auto before = folder.Names();
    RecordingLogger info, error;
    MediaRenamer renamer(folder.Effects(), error);
    EXPECT_EQ(renamer.Rename(kDir + kMedia + ".mp4", 2023, 50101, dry_run, info), kDir + kMedia + ".mp4");
    EXPECT_EQ(renamer.Rename(kDir + "Other.mp4", 2023, 50102, dry_run, info), kDir + "Other.mp4");
    EXPECT_EQ(folder.Names(), before);
    EXPECT_EQ(folder.journals_created, 0);
    EXPECT_EQ(error.lines, std::vector<std::string>{"[error] rename: \"" + kDir +
                                                    ".vantile-rename\" is not a regular file; it stays, and "
                                                    "nothing in its folder is renamed"});
    EXPECT_TRUE(info.lines.empty());
  }
}

}  // namespace
}  // namespace application
