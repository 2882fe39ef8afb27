// One download record read for an episode, two ways: vantile's reader
// (RapidJSON's SAX reader parsing in place, passing over what it does not
// take) and simdjson's on-demand reader over the whole padded document,
// taking the same top-level texts, numbers and lists.
// Usage: sidecar_parse --record=<file.info.json> [benchmark flags]
#include <benchmark/benchmark.h>
#include <simdjson.h>

#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <string_view>

#include "publisher/sidecar/info_json.hpp"

namespace {

std::string record;

void RapidJsonSax(benchmark::State& state) {
  for (auto _ : state) {
    // The copy stands for the file's read, as the reader parses in place.
    auto info = publisher::sidecar::ReadInfo(record);
    if (!info) state.SkipWithError(info.error().message.c_str());
    benchmark::DoNotOptimize(info);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * record.size()));
}

bool IsText(std::string_view key) {
  for (std::string_view k :
       {"id", "title", "fulltitle", "episode", "description", "series", "channel", "uploader", "channel_url",
        "uploader_url", "release_date", "upload_date", "thumbnail", "webpage_url", "extractor_key"}) {
    if (k == key) return true;
  }
  return false;
}

// The same fields; the copy of the document into a padded buffer counts, as
// the reader must make it for every file.
void SimdjsonOnDemand(benchmark::State& state) {
  simdjson::ondemand::parser parser;
  for (auto _ : state) {
    publisher::sidecar::Info info;
    simdjson::padded_string padded(record);
    simdjson::ondemand::document doc;
    if (parser.iterate(padded).get(doc)) state.SkipWithError("iterate");
    simdjson::ondemand::object object;
    if (doc.get_object().get(object)) state.SkipWithError("object");
    for (auto field : object) {
      std::string_view key;
      if (field.unescaped_key().get(key)) break;
      std::string_view text;
      std::int64_t number = 0;
      if (IsText(key)) {
        if (!field.value().get_string().get(text)) info.title.assign(text);
      } else if (key == "timestamp" || key == "season_number" || key == "episode_number") {
        if (!field.value().get_int64().get(number)) info.timestamp = number;
      } else if (key == "tags" || key == "categories" || key == "genres") {
        simdjson::ondemand::array list;
        if (field.value().get_array().get(list)) continue;
        for (auto item : list) {
          if (!item.get_string().get(text)) info.tags.emplace_back(text);
        }
      }
    }
    benchmark::DoNotOptimize(info);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * record.size()));
}

BENCHMARK(RapidJsonSax);
BENCHMARK(SimdjsonOnDemand);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (arg.starts_with("--record=")) {
      std::ifstream in(std::string(arg.substr(9)), std::ios::binary);
      std::ostringstream bytes;
      bytes << in.rdbuf();
      record = bytes.str();
    }
  }
  if (record.empty()) {
    std::cerr << "usage: sidecar_parse --record=<file.info.json>\n";
    return 2;
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
