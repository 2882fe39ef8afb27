// Throughput of the HTML tokenizer and the head parser against two
// references on the same bytes: libxml2's HTML push parser with SAX
// callbacks (a full HTML parser without tree building), and a bare memchr
// scan for "<" (a floor no tokenizer can beat).
#include <benchmark/benchmark.h>
#include <libxml/HTMLparser.h>
#include <libxml/parser.h>

#include <cstring>
#include <string>

#include "page/parser.hpp"
#include "platform/html/tokenizer.hpp"
#include "platform/io.hpp"
#include "support/chunked_reader.hpp"

namespace {

// A page whose head is almost all of it: Open Graph, Twitter and plain meta
// tags, links, microdata items, comments and small JSON-LD scripts, with
// character references in values, as large sites write them.
std::string HeadHeavyPage() {
  std::string s =
      "<!DOCTYPE html>\n<html lang=\"en\" dir=\"ltr\">\n<head>\n<meta charset=\"utf-8\">\n"
      "<title>Episode 12 &amp; more - Example Video</title>\n";
  for (int i = 0; s.size() < (1 << 20); ++i) {
    std::string n = std::to_string(i);
    s += "<meta property=\"og:title\" content=\"Episode " + n +
         ": The &quot;Long&quot; Night &amp; Day\">\n"
         "<meta property=\"og:description\" content=\"In this episode the hosts talk about "
         "streaming, caching, and why &lt;head&gt; metadata matters for media libraries.\">\n"
         "<meta name=\"twitter:card\" content=\"summary_large_image\">\n"
         "<meta property=\"og:image\" content=\"https://img.example.com/vi/" +
         n +
         "/maxresdefault.jpg?sqp=-oaymwEmCIAKENAF&amp;rs=AOn4CLDkQ\">\n"
         "<link rel=\"preload\" href=\"/static/app." +
         n +
         ".js\" as=\"script\" crossorigin>\n"
         "<link rel=\"alternate\" type=\"application/rss+xml\" title=\"Feed " +
         n + "\" href=\"https://example.com/feed/" + n +
         ".xml\">\n"
         "<div itemscope itemtype=\"http://schema.org/VideoObject\" itemid=\"#v" +
         n +
         "\">"
         "<meta itemprop=\"name\" content=\"Episode " +
         n +
         "\">"
         "<meta itemprop=\"uploadDate\" content=\"2024-03-0" +
         std::to_string(i % 9 + 1) +
         "\">"
         "<span itemprop=\"author\" itemscope itemtype=\"http://schema.org/Person\">"
         "<link itemprop=\"url\" href=\"https://example.com/@host\">"
         "<meta itemprop=\"name\" content=\"Host &amp; Co\"></span></div>\n"
         "<!-- build " +
         n +
         " -->\n"
         "<script type=\"application/ld+json\">{\"@context\":\"https://schema.org\","
         "\"@type\":\"VideoObject\",\"name\":\"Episode " +
         n + "\"}</script>\n";
  }
  s += "</head>\n<body><div id=\"app\"><p>Hello</p></div></body></html>\n";
  return s;
}

// A head made mostly of large inline script and style blocks, with "<" in
// comparisons, markup in strings and comment-like text in scripts.
std::string ScriptStylePage() {
  std::string s = "<!DOCTYPE html>\n<html>\n<head>\n<title>Player</title>\n";
  for (int i = 0; s.size() < (1 << 20); ++i) {
    std::string n = std::to_string(i);
    s += "<style>\n.card-" + n +
         " > .title { color: #222; font: 14px/1.4 sans-serif; }\n"
         "@media (max-width: 600px) { .card-" +
         n +
         " { display: none; } }\n"
         ".grid-" +
         n +
         " { grid-template-columns: repeat(auto-fill, minmax(200px, 1fr)); }\n"
         "</style>\n<script>\n(function () {\n  var out = '';\n"
         "  for (var i = 0; i < items.length; i++) {\n"
         "    if (items[i].w < 640 && items[i].h > 360) {\n"
         "      out += '<div class=\"item\">' + items[i].title + '</div>';\n    }\n  }\n"
         "  // <!-- legacy hiding comment -->\n"
         "  document.getElementById('list-" +
         n + "').innerHTML = out;\n})();\n</script>\n";
  }
  s += "</head>\n<body></body></html>\n";
  return s;
}

const std::string& Input(int which) {
  static const std::string head = HeadHeavyPage();
  static const std::string script = ScriptStylePage();
  return which == 0 ? head : script;
}

void Label(benchmark::State& state) { state.SetLabel(state.range(0) == 0 ? "head-heavy" : "script+style"); }

void BM_Tokenizer(benchmark::State& state) {
  const std::string& in = Input(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    platform::io::StringReader reader(in);
    platform::html::Tokenizer z(reader);
    std::size_t attrs = 0;
    for (;;) {
      platform::html::TokenType t = z.Next();
      if (t == platform::html::TokenType::error) break;
      while (auto a = z.NextAttribute()) attrs += a->value.size();
    }
    benchmark::DoNotOptimize(attrs);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * in.size()));
  Label(state);
}

void BM_Parse(benchmark::State& state) {
  const std::string& in = Input(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    platform::io::StringReader reader(in);
    page::ParseResult r = page::Parse(reader);
    benchmark::DoNotOptimize(r.page.get());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * in.size()));
  Label(state);
}

struct SaxCounts {
  std::size_t elements = 0;
  std::size_t bytes = 0;
};

void OnStart(void* ctx, const xmlChar*, const xmlChar** attrs) {
  auto* c = static_cast<SaxCounts*>(ctx);
  ++c->elements;
  for (; attrs != nullptr && attrs[0] != nullptr; attrs += 2) {
    if (attrs[1] != nullptr) c->bytes += std::strlen(reinterpret_cast<const char*>(attrs[1]));
  }
}
void OnEnd(void* ctx, const xmlChar*) { ++static_cast<SaxCounts*>(ctx)->elements; }
void OnText(void* ctx, const xmlChar*, int len) {
  static_cast<SaxCounts*>(ctx)->bytes += static_cast<std::size_t>(len);
}
void OnComment(void* ctx, const xmlChar*) { ++static_cast<SaxCounts*>(ctx)->elements; }

// Fed in 4 KiB chunks, as the tokenizer reads.
void BM_LibXml2Sax(benchmark::State& state) {
  const std::string& in = Input(static_cast<int>(state.range(0)));
  htmlSAXHandler sax;
  std::memset(&sax, 0, sizeof sax);
  sax.startElement = OnStart;
  sax.endElement = OnEnd;
  sax.characters = OnText;
  sax.cdataBlock = OnText;
  sax.comment = OnComment;
  for (auto _ : state) {
    SaxCounts counts;
    htmlParserCtxtPtr ctxt =
        htmlCreatePushParserCtxt(&sax, &counts, nullptr, 0, nullptr, XML_CHAR_ENCODING_UTF8);
    htmlCtxtUseOptions(ctxt, HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET);
    for (std::size_t off = 0; off < in.size(); off += 4096) {
      int n = static_cast<int>(std::min<std::size_t>(4096, in.size() - off));
      htmlParseChunk(ctxt, in.data() + off, n, 0);
    }
    htmlParseChunk(ctxt, nullptr, 0, 1);
    htmlFreeParserCtxt(ctxt);
    benchmark::DoNotOptimize(counts);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * in.size()));
  Label(state);
}

void BM_MemchrFloor(benchmark::State& state) {
  const std::string& in = Input(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    std::size_t count = 0;
    const char* p = in.data();
    const char* end = p + in.size();
    while (const void* lt = std::memchr(p, '<', static_cast<std::size_t>(end - p))) {
      ++count;
      p = static_cast<const char*>(lt) + 1;
    }
    benchmark::DoNotOptimize(count);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * in.size()));
  Label(state);
}

// A 50 MB page with an ordinary head: Parse stops in the chunk holding
// "</head>", so the time and the bytes read do not grow with the body.
void BM_Parse50MBPage(benchmark::State& state) {
  static const std::string page = [] {
    std::string head = HeadHeavyPage().substr(0, 6000);
    head = head.substr(0, head.rfind('\n') + 1) + "</head>\n<body>\n";
    std::string body;
    while (head.size() + body.size() < (50u << 20)) {
      body += "<div class=\"row\"><span>text &amp; more</span><a href=\"/x\">link</a></div>\n";
    }
    return head + body + "</body></html>\n";
  }();
  std::size_t read = 0;
  for (auto _ : state) {
    auto reader = testing_support::ChunkedReader::Borrowing(page);
    page::ParseResult r = page::Parse(reader);
    benchmark::DoNotOptimize(r.page.get());
    read = reader.given();
  }
  state.counters["page_bytes"] = static_cast<double>(page.size());
  state.counters["bytes_read"] = static_cast<double>(read);
}

// One tag of 100,000 short attributes (under the bound on a tag), arriving
// in reads of 64 bytes as from a slow server: what the bound's bookkeeping
// costs must not grow with the attributes already seen.
void BM_ManyAttributesSmallReads(benchmark::State& state) {
  static const std::string page = [] {
    std::string s = "<html><head><meta";
    for (int i = 0; i < 100000; ++i) s += " a";
    return s + "></head>";
  }();
  for (auto _ : state) {
    testing_support::ChunkedReader reader = testing_support::ChunkedReader::Borrowing(page, 64);
    page::ParseResult r = page::Parse(reader);
    benchmark::DoNotOptimize(r.page.get());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * page.size()));
}

BENCHMARK(BM_Tokenizer)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Parse)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LibXml2Sax)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemchrFloor)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Parse50MBPage)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ManyAttributesSmallReads)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
