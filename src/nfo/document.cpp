#include "nfo/document.hpp"

#include <initializer_list>
#include <string_view>
#include <vector>

#include "platform/unicode/unicode.hpp"

namespace nfo {

const char kXMLHeader[] = "<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"yes\"?>\n";

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

bool InXMLRange(char32_t c) {
  if (c < 0x20) return c == '\t' || c == '\n' || c == '\r';
  return c != 0xFFFE && c != 0xFFFF;
}

// Media centres reject the whole file on one bad byte, so text that XML
// cannot carry is repaired rather than reported.
void AppendEscaped(std::string& out, std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    auto r = platform::unicode::Decode(s, i);
    if (!r.valid || !InXMLRange(r.value)) {
      out += kReplacement;
      i += r.valid ? r.size : 1;
      continue;
    }
    switch (r.value) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&#34;";
        break;
      case '\'':
        out += "&#39;";
        break;
      case '\t':
        out += "&#x9;";
        break;
      case '\n':
        out += "&#xA;";
        break;
      case '\r':
        out += "&#xD;";
        break;
      default:
        out.append(s.substr(i, r.size));
    }
    i += r.size;
  }
}

struct Attr {
  std::string_view name;
  std::string_view value;
};

class Writer {
 public:
  // Opens an element on its own line (the root needs no line break).
  void Open(std::string_view name, int depth, std::initializer_list<Attr> attrs = {}) {
    if (depth > 0) NewLine(depth);
    out_ += '<';
    out_ += name;
    for (const Attr& a : attrs) {
      if (a.value.empty()) continue;
      out_ += ' ';
      out_ += a.name;
      out_ += "=\"";
      AppendEscaped(out_, a.value);
      out_ += '"';
    }
    out_ += '>';
  }

  // Closes an element that had child elements: the end tag gets a line of its own.
  void CloseBlock(std::string_view name, int depth) {
    NewLine(depth);
    Close(name);
  }

  void Close(std::string_view name) {
    out_ += "</";
    out_ += name;
    out_ += '>';
  }

  // An element holding character data only, all on one line.
  void Leaf(std::string_view name, int depth, std::string_view text, std::initializer_list<Attr> attrs = {}) {
    Open(name, depth, attrs);
    AppendEscaped(out_, text);
    Close(name);
  }

  std::string Take() { return std::move(out_); }

 private:
  void NewLine(int depth) {
    out_ += '\n';
    out_.append(static_cast<std::size_t>(depth) * 2, ' ');
  }

  std::string out_;
};

void LeafIfSet(Writer& w, std::string_view name, const std::string& text) {
  if (!text.empty()) w.Leaf(name, 1, text);
}

void LeafIfSet(Writer& w, std::string_view name, int number) {
  if (number != 0) w.Leaf(name, 1, std::to_string(number));
}

void Leaves(Writer& w, std::string_view name, const std::vector<std::string>& texts) {
  for (const std::string& t : texts) LeafIfSet(w, name, t);
}

}  // namespace

platform::Result<std::string> Encode(const EpisodeDetails& e) {
  Writer w;
  w.Open("episodedetails", 0);
  for (const UniqueID& id : e.UniqueID) {
    w.Leaf("uniqueid", 1, id.Value, {{"type", id.Type}, {"default", id.Default ? "true" : ""}});
  }
  w.Leaf("title", 1, e.Title);
  if (e.ShowTitle) w.Leaf("showtitle", 1, e.ShowTitle->Value, {{"href", e.ShowTitle->HRef}});
  LeafIfSet(w, "set", e.Set);
  LeafIfSet(w, "season", e.Season);
  LeafIfSet(w, "episode", e.Episode);
  Leaves(w, "tag", e.Tag);
  LeafIfSet(w, "plot", e.Plot);
  Leaves(w, "genre", e.Genre);
  LeafIfSet(w, "premiered", e.Premiered);
  LeafIfSet(w, "aired", e.Aired);
  LeafIfSet(w, "year", e.Year);
  for (const Thumb& t : e.Thumb) {
    w.Leaf("thumb", 1, t.Value,
           {{"spoof", t.Spoof}, {"cache", t.Cache}, {"preview", t.Preview}, {"aspect", t.Aspect}});
  }
  if (e.Art) {
    w.Open("art", 1);
    if (e.Art->Poster.empty() && e.Art->FanArt.empty()) {
      w.Close("art");
    } else {
      if (!e.Art->Poster.empty()) w.Leaf("poster", 2, e.Art->Poster);
      if (!e.Art->FanArt.empty()) w.Leaf("fanart", 2, e.Art->FanArt);
      w.CloseBlock("art", 1);
    }
  }
  LeafIfSet(w, "youtubeid", e.YouTubeID);
  w.CloseBlock("episodedetails", 0);
  return w.Take();
}

platform::Result<std::string> Document(const EpisodeDetails& e) {
  auto body = Encode(e);
  if (!body) return body;
  std::string doc = kXMLHeader;
  doc += *body;
  doc += '\n';
  return doc;
}

}  // namespace nfo
