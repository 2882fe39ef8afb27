// Reading JSON-LD blocks as web pages carry them, with each of Debian's C++
// JSON libraries: parse the block, find the article or video item (top
// level or in "@graph") and take its title and date, which is what the page
// reader needs of most blocks. Blocks that are not JSON are part of the mix,
// as they are on real pages.
#include <benchmark/benchmark.h>
#include <rapidjson/document.h>
#include <simdjson.h>

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace {

// A news site's block: an @graph of organisation, web page, breadcrumbs and
// the article, with escapes and non-ASCII text.
std::string GraphBlock(int i) {
  std::string n = std::to_string(i);
  std::string s = R"({"@context":"https://schema.org","@graph":[
{"@type":"Organization","@id":"https://news.example/#org","name":"News Example","url":"https://news.example/",
 "logo":{"@type":"ImageObject","url":"https://news.example/logo.png","width":600,"height":60},
 "sameAs":["https://social.example/news","https://video.example/news"]},
{"@type":"WebPage","@id":"https://news.example/story-)" +
                  n + R"(","url":"https://news.example/story-)" + n +
                  R"(","name":"Story \u00e9 \"quoted\"","isPartOf":{"@id":"https://news.example/#site"}},
{"@type":"BreadcrumbList","itemListElement":[)";
  for (int k = 0; k < 4; ++k) {
    std::string m = std::to_string(k);
    s += R"({"@type":"ListItem","position":)" + m + R"(,"name":"Section )" + m +
         R"(","item":"https://news.example/s/)" + m + "\"}" + (k < 3 ? "," : "");
  }
  s += R"(]},
{"@type":"NewsArticle","headline":"Storm over the coast, day )" +
       n + R"( — Überblick","datePublished":"2024-11-30T08:00:00+01:00",
 "dateModified":"2024-11-30T09:30:00+01:00","description":"The long report on the storm, with maps and a timeline.",
 "image":[{"@type":"ImageObject","url":"https://img.news.example/)" +
       n + R"(.jpg","width":1200,"height":675}],
 "author":[{"@type":"Person","name":"A. Writer","url":"https://news.example/a"}],
 "keywords":["storm","coast","weather","maps"],"articleSection":"Weather","wordCount":1250}]})";
  return s;
}

// A video page's block: one object, a long description.
std::string VideoBlock(int i) {
  std::string n = std::to_string(i);
  return R"({"@context":"https://schema.org","@type":"VideoObject","name":"Episode )" + n +
         R"(: The Long Shift","description":")" + std::string(3000, 'd') +
         R"(","uploadDate":"2023-05-01T23:30:00-05:00","duration":"PT42M","thumbnailUrl":["https://img.example/)" +
         n +
         R"(.jpg"],"interactionStatistic":{"@type":"InteractionCounter","userInteractionCount":12345},
"author":{"@type":"Person","name":"Night Desk"},"genre":["News"]})";
}

const std::vector<std::string>& Blocks() {
  static const std::vector<std::string> blocks = [] {
    std::vector<std::string> b;
    for (int i = 0; i < 64; ++i) {
      b.push_back(GraphBlock(i));
      b.push_back(VideoBlock(i));
      if (i % 8 == 0) b.push_back(R"({"@type":"Article","headline":)");  // cut off
    }
    return b;
  }();
  return blocks;
}

std::size_t TotalBytes() {
  std::size_t n = 0;
  for (const auto& b : Blocks()) n += b.size();
  return n;
}

bool Wanted(std::string_view type) { return type == "NewsArticle" || type == "VideoObject"; }

// --- RapidJSON: DOM, iterative (no recursion on deep input), no exceptions.
std::size_t RapidItem(const rapidjson::Value& v) {
  if (!v.IsObject()) return 0;
  auto t = v.FindMember("@type");
  if (t == v.MemberEnd() || !t->value.IsString() || !Wanted(t->value.GetString())) return 0;
  std::size_t n = 0;
  for (const char* key : {"headline", "name", "datePublished", "uploadDate"}) {
    auto m = v.FindMember(key);
    if (m != v.MemberEnd() && m->value.IsString()) n += m->value.GetStringLength();
  }
  return n;
}

void BM_RapidJSON(benchmark::State& state) {
  for (auto _ : state) {
    std::size_t found = 0;
    for (const auto& block : Blocks()) {
      rapidjson::Document doc;
      doc.Parse<rapidjson::kParseIterativeFlag | rapidjson::kParseValidateEncodingFlag>(block.data(),
                                                                                        block.size());
      if (doc.HasParseError()) continue;
      found += RapidItem(doc);
      auto g = doc.IsObject() ? doc.FindMember("@graph") : doc.MemberEnd();
      if (doc.IsObject() && g != doc.MemberEnd() && g->value.IsArray()) {
        for (const auto& item : g->value.GetArray()) found += RapidItem(item);
      }
    }
    benchmark::DoNotOptimize(found);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * TotalBytes()));
}
BENCHMARK(BM_RapidJSON);

// --- nlohmann-json: DOM; the non-throwing parse gives a discarded value.
std::size_t NlohmannItem(const nlohmann::json& v) {
  if (!v.is_object()) return 0;
  auto t = v.find("@type");
  if (t == v.end() || !t->is_string() || !Wanted(t->get_ref<const std::string&>())) return 0;
  std::size_t n = 0;
  for (const char* key : {"headline", "name", "datePublished", "uploadDate"}) {
    auto m = v.find(key);
    if (m != v.end() && m->is_string()) n += m->get_ref<const std::string&>().size();
  }
  return n;
}

void BM_Nlohmann(benchmark::State& state) {
  for (auto _ : state) {
    std::size_t found = 0;
    for (const auto& block : Blocks()) {
      nlohmann::json doc = nlohmann::json::parse(block, nullptr, false);
      if (doc.is_discarded()) continue;
      found += NlohmannItem(doc);
      auto g = doc.is_object() ? doc.find("@graph") : doc.end();
      if (doc.is_object() && g != doc.end() && g->is_array()) {
        for (const auto& item : *g) found += NlohmannItem(item);
      }
    }
    benchmark::DoNotOptimize(found);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * TotalBytes()));
}
BENCHMARK(BM_Nlohmann);

// --- simdjson: DOM parser (the on-demand API reads lazily and would skip
// validating what it does not touch); error codes, no exceptions.
std::size_t SimdItem(simdjson::dom::element v) {
  simdjson::dom::object o;
  if (v.get(o)) return 0;
  std::string_view type;
  if (o["@type"].get(type) || !Wanted(type)) return 0;
  std::size_t n = 0;
  for (const char* key : {"headline", "name", "datePublished", "uploadDate"}) {
    std::string_view s;
    if (!o[key].get(s)) n += s.size();
  }
  return n;
}

void BM_Simdjson(benchmark::State& state) {
  simdjson::dom::parser parser;
  for (auto _ : state) {
    std::size_t found = 0;
    for (const auto& block : Blocks()) {
      // The block comes out of the page as a plain string; simdjson reads
      // past its end, so it needs a padded copy (counted here).
      simdjson::padded_string padded(block);
      simdjson::dom::element doc;
      if (parser.parse(padded).get(doc)) continue;
      found += SimdItem(doc);
      simdjson::dom::array graph;
      if (!doc["@graph"].get(graph)) {
        for (simdjson::dom::element item : graph) found += SimdItem(item);
      }
    }
    benchmark::DoNotOptimize(found);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * TotalBytes()));
}
BENCHMARK(BM_Simdjson);

}  // namespace

BENCHMARK_MAIN();
