#include "platform/mime/mime.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/temp_dir.hpp"

namespace platform::mime {
namespace {

using testing_support::TempDir;

TEST(MimeTest, TypeByExtensionFromTables) {
  TempDir dir;
  std::string globs2 = dir.Write("globs2",
                                 "# generated\n"
                                 "80:text/html:*.html\n"
                                 "60:application/x-sharedlib:*.so.[0-9]*\n"
                                 "50:application/xhtml+xml:*.html\n"
                                 "50:text/x-makefile:makefile\n"
                                 "50:text/x-c++src:*.C:cs\n"
                                 "50:text/x-csrc:*.c:cs\n"
                                 "50:video/mp4:*.mp4\r\n"
                                 "40:broken line\n"
                                 "40:text/plain:*.\n"
                                 "30:video/x-matroska:*.mkv");
  std::string mime_types = dir.Write("mime.types",
                                     "# type  extensions\n"
                                     "\n"
                                     "application/mp4\n"
                                     "text/html\t\thtml htm shtml\n"
                                     "video/mp4  mp4 m4v # comment ext\n"
                                     "Video/X-Odd\todd\n");
  LoadTables(globs2, mime_types);
  struct Case {
    const char* ext;
    const char* want;
  } cases[] = {
      {".html", "text/html"},  // first glob wins over the later one
      {".htm", "text/html"},   // only in mime.types
      {".shtml", "text/html"},
      {".mp4", "video/mp4"},  // CRLF line end
      {".m4v", "video/mp4"},
      {".mkv", "video/x-matroska"},  // last line without newline
      {".c", "text/x-csrc"},
      {".C", "text/x-c++src"},  // kept as written; callers pass lower case
      {".odd", "Video/X-Odd"},  // returned as the table writes it
      {".so", ""},              // patterns are not extensions
      {"makefile", ""},
      {".comment", ""},
      {".ext", ""},
      {"html", ""},
      {".", ""},
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ext);
    EXPECT_EQ(TypeByExtension(c.ext), c.want);
  }
}

TEST(MimeTest, MissingTablesKnowNothing) {
  TempDir dir;
  LoadTables(dir.Join("none"), dir.Join("none.types"));
  EXPECT_EQ(TypeByExtension(".html"), "");

  LoadTables(dir.Join("none"), dir.Write("mime.types", "text/html html\n"));
  EXPECT_EQ(TypeByExtension(".html"), "text/html");
}

// The parsed answer is remembered per extension, and forgotten when the
// tables are loaded again.
TEST(MimeTest, MediaTypeByExtensionFollowsTheTables) {
  TempDir dir;
  LoadTables(dir.Join("none"), dir.Write("mime.types", "Video/X-Odd odd\nnot-a-type bad\n"));
  EXPECT_EQ(MediaTypeByExtension(".odd"), "video/x-odd");
  EXPECT_EQ(MediaTypeByExtension(".odd"), "video/x-odd");
  EXPECT_EQ(MediaTypeByExtension(".bad"), "");
  EXPECT_EQ(MediaTypeByExtension(".none"), "");

  LoadTables(dir.Write("globs2", "50:audio/x-odd:*.odd\n"), dir.Join("none.types"));
  EXPECT_EQ(MediaTypeByExtension(".odd"), "audio/x-odd");
  EXPECT_EQ(TypeByExtension(".odd"), "audio/x-odd");
}

TEST(MimeTest, HostTables) {
  bool globs = std::filesystem::exists("/usr/share/mime/globs2");
  if (!globs && !std::filesystem::exists("/etc/mime.types")) GTEST_SKIP() << "no MIME tables on this host";
  LoadTables("/usr/share/mime/globs2", "/etc/mime.types");
  EXPECT_EQ(TypeByExtension(".html"), "text/html");
  EXPECT_EQ(TypeByExtension(".mp4"), "video/mp4");
}

TEST(MimeTest, ParseMediaType) {
  struct Case {
    const char* in;
    const char* want;
  } cases[] = {
      {"text/html", "text/html"},
      {"Text/HTML; charset=UTF-8", "text/html"},
      {" \tvideo/mp4 ;codecs=x", "video/mp4"},
      {"application/vnd.ms-excel", "application/vnd.ms-excel"},
      {"image/svg+xml;", "image/svg+xml"},
      {"text/html; bad param", "text/html"},
      {"", ""},
      {"text", ""},
      {"text/", ""},
      {"/html", ""},
      {"text/html/x", ""},
      {"text /html", ""},
      {"te(x)t/html", ""},
      {"tèxt/html", ""},
      {"; charset=utf-8", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(ParseMediaType(c.in), c.want);
  }
}

}  // namespace
}  // namespace platform::mime
