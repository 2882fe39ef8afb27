#pragma once

#include <string>

namespace testing_support {

// The smallest page that names a title, and the document vantile writes
// for it: for end-to-end tests whose subject is not the mapping.
inline std::string TitlePage(const std::string& title) {
  return "<html><head><meta property=\"og:title\" content=\"" + title + "\"></head></html>";
}

inline std::string TitleDocument(const std::string& title) {
  return "<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"yes\"?>\n<episodedetails>\n  <title>" +
         title + "</title>\n</episodedetails>\n";
}

}  // namespace testing_support
