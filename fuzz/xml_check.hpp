#pragma once

#include <expat.h>

#include <string>
#include <string_view>

#include "fuzz_support.hpp"
#include "nfo/document.hpp"

namespace fuzz {

// Checks a whole NFO document with an XML parser of its own: well-formed,
// UTF-8 throughout, the fixed header line first, the root element
// "episodedetails", one newline at the end.
inline void CheckDocument(const std::string& doc) {
  Check(doc.starts_with(nfo::kXMLHeader), "document starts with the XML header", doc);
  Check(doc.ends_with("</episodedetails>\n"), "document ends with the root end tag and a newline", doc);
  Check(ValidUtf8(doc), "document holds no byte outside UTF-8", doc);

  struct State {
    int depth = 0;
    std::string root;
  } state;
  XML_Parser parser = XML_ParserCreate("UTF-8");
  XML_SetUserData(parser, &state);
  XML_SetElementHandler(
      parser,
      [](void* data, const XML_Char* name, const XML_Char**) {
        auto* s = static_cast<State*>(data);
        if (s->depth++ == 0) s->root = name;
      },
      [](void* data, const XML_Char*) { --static_cast<State*>(data)->depth; });
  bool ok = XML_Parse(parser, doc.data(), static_cast<int>(doc.size()), 1) != XML_STATUS_ERROR;
  std::string why = ok ? "" : XML_ErrorString(XML_GetErrorCode(parser));
  if (!ok) why += " at line " + std::to_string(XML_GetCurrentLineNumber(parser));
  XML_ParserFree(parser);
  Check(ok, "document is well-formed XML", why + "\n" + doc);
  Check(state.root == "episodedetails", "root element is episodedetails", state.root);
}

}  // namespace fuzz
