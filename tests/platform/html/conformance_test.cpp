// Runs the html5lib tokenizer suite (as JSON lines kept beside the project,
// never copied into it) and compares the tag tokens.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <string>

#include "platform/html/tokenizer.hpp"
#include "platform/io.hpp"
#include "support/chunked_reader.hpp"

namespace platform::html {
namespace {

using nlohmann::json;
using testing_support::ChunkedReader;

StartState StateNamed(const std::string& name) {
  if (name == "RCDATA") return StartState::rcdata;
  if (name == "RAWTEXT") return StartState::rawtext;
  if (name == "ScriptData") return StartState::script_data;
  if (name == "PLAINTEXT") return StartState::plaintext;
  return StartState::data;
}

// The tag tokens in the suite's form. The standard keeps only the first of
// repeated attributes; the tokenizer reports each, so later ones are dropped
// here.
json Tags(io::Reader& reader, StartState state, const std::string& last_start_tag, std::string* error) {
  Tokenizer z(reader, state, last_start_tag);
  json tags = json::array();
  for (;;) {
    TokenType t = z.Next();
    if (t == TokenType::error) {
      if (!Is(z.Err(), ErrorKind::eof)) *error = z.Err().message;
      return tags;
    }
    if (t == TokenType::end_tag) {
      tags.push_back({"E", std::string(z.TagName())});
    } else if (t == TokenType::start_tag || t == TokenType::self_closing_tag) {
      json attrs = json::array();
      std::vector<std::string> seen;
      while (auto a = z.NextAttribute()) {
        std::string name(a->name);
        if (std::find(seen.begin(), seen.end(), name) != seen.end()) continue;
        seen.push_back(name);
        attrs.push_back({name, std::string(a->value)});
      }
      tags.push_back({"S", std::string(z.TagName()), attrs, t == TokenType::self_closing_tag});
    }
  }
}

TEST(Html5libTokenizer, TagTokensMatchTheSuite) {
  std::filesystem::path file =
      std::filesystem::path(VANTILE_SHARED_DIR) / "html5lib-tests" / "h5tok-tags+attr.jsonl";
  if (!std::filesystem::exists(file)) {
    GTEST_SKIP() << "html5lib tokenizer tests not found at " << file.string();
  }
  std::ifstream in(file);
  std::string line;
  int run = 0;
  int failed = 0;
  while (std::getline(in, line)) {
    json c = json::parse(line);
    ++run;
    std::string input = c["in"];
    std::string lst = c["lst"].is_null() ? "" : c["lst"].get<std::string>();
    StartState state = StateNamed(c["st"]);
    // Whole, and one byte a read: chunk boundaries must not change a token.
    for (std::size_t step : {std::size_t{1} << 20, std::size_t{1}}) {
      ChunkedReader reader(input, step);
      std::string error;
      json got = Tags(reader, state, lst, &error);
      if (got != c["tags"] || !error.empty()) {
        ++failed;
        ADD_FAILURE() << c["f"].get<std::string>() << ": " << c["d"].get<std::string>() << " (state "
                      << c["st"].get<std::string>() << ", " << step
                      << " bytes a read)\n  input:    " << json(input).dump()
                      << "\n  expected: " << c["tags"].dump() << "\n  got:      " << got.dump() << error;
        break;
      }
    }
  }
  std::cout << "html5lib tokenizer lines: " << run << " run, " << run - failed << " passed\n";
  EXPECT_GT(run, 0);
}

}  // namespace
}  // namespace platform::html
