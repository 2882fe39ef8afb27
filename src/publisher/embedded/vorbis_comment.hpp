#pragma once

#include <string_view>

#include "publisher/embedded/tag_reader.hpp"

namespace publisher::embedded {

// Title, artist, comment and year of a Vorbis comment block (FLAC, Ogg),
// from the block's own bytes: TagLib drops a whole field over one invalid
// UTF-8 byte, so the texts are taken as stored. Field names are matched
// without regard to case; several values of one field are joined by a
// space; the comment is DESCRIPTION, else COMMENT; the year comes from DATE,
// else YEAR. Gives nothing when the block is damaged.
Tags VorbisCommentTags(std::string_view block);

}  // namespace publisher::embedded
