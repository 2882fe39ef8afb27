#pragma once

#include <string>
#include <vector>

#include "platform/context.hpp"
#include "platform/log.hpp"

namespace vantile {

// Turns each argument (web address, local HTML file, local media file) into
// a ".nfo" document, in order. Failures of one argument are logged on the
// error logger and the loop goes on; nothing is returned.
void writeCommand(const platform::Context& ctx, const std::vector<std::string>& args, bool replace,
                  platform::Logger& info);

// What an argument is taken for.
enum class Kind { web, html, media, unknown };

// The extension of the last path element, from its last "." to the end;
// "" when that element has no ".".
std::string Extension(const std::string& arg);

// The ".nfo" path beside a local file: the argument without its extension,
// then ".nfo".
std::string OutputPath(const std::string& arg);

// The kind of a local path from its lower-cased extension and media type.
Kind LocalKind(const std::string& lowerExt, const std::string& mediaType);

// The file name for a web address's document: "untitled.nfo" for an empty
// title, else each character that is not a letter, a number, "-" or "_" (and
// each byte that is not valid UTF-8) replaced by "-", then ".nfo".
std::string FileNameFromTitle(const std::string& title);

}  // namespace vantile
