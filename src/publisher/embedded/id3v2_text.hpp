#pragma once

#include <taglib/id3v2framefactory.h>
#include <taglib/id3v2tag.h>

#include "publisher/embedded/tag_reader.hpp"

namespace publisher::embedded {

// The frame factory for every ID3v2 tag handed to TagLib. Chapter and
// table-of-contents frames stay opaque: TagLib would parse the frames
// embedded in them by recursion, one stack frame per level, so a tag that
// nests them thousands deep would exhaust the stack; their contents give
// nothing we read. The frames whose text we give (title, artist, comment,
// recording time) stay opaque as well and are decoded by Id3v2Tags, because
// TagLib drops a whole UTF-8 text over one invalid byte.
class Id3v2Frames final : public TagLib::ID3v2::FrameFactory {
  // TagLib hides the name of its frame header class from all but its own
  // factory; the type is reached through the hook's signature instead.
  template <class Hook>
  struct ArgumentOf;
  template <class Class, class Arg>
  struct ArgumentOf<bool (Class::*)(Arg) const> {
    using type = Arg;
  };
  using HeaderPointer = ArgumentOf<decltype(&Id3v2Frames::updateFrame)>::type;

 public:
  Id3v2Frames() = default;
  ~Id3v2Frames() override = default;

 protected:
  bool updateFrame(HeaderPointer header) const override;
};

// Title, artist, comment and year of a tag read with Id3v2Frames (empty when
// `tag` is null). UTF-8 texts keep their bytes, valid or not; Latin-1 and
// UTF-16 texts are converted to UTF-8. Several values in one frame are
// joined by a space.
Tags Id3v2Tags(const TagLib::ID3v2::Tag* tag);

}  // namespace publisher::embedded
