#include "publisher/embedded/id3v2_text.hpp"

#include <taglib/unknownframe.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "publisher/embedded/text_bound.hpp"

namespace publisher::embedded {
namespace {

using TagLib::ByteVector;

enum Encoding : unsigned char { latin1 = 0, utf16 = 1, utf16be = 2, utf8 = 3 };

// A frame that TagLib kept opaque, holding its field bytes; null otherwise.
const TagLib::ID3v2::UnknownFrame* Opaque(const TagLib::ID3v2::Frame* frame) {
  return dynamic_cast<const TagLib::ID3v2::UnknownFrame*>(frame);
}

std::size_t Terminator(std::string_view bytes, unsigned char encoding, std::size_t from) {
  if (encoding == utf16 || encoding == utf16be) {
    for (std::size_t i = from; i + 1 < bytes.size(); i += 2) {
      if (bytes[i] == '\0' && bytes[i + 1] == '\0') return i;
    }
    return std::string_view::npos;
  }
  return bytes.find('\0', from);
}

std::size_t TerminatorWidth(unsigned char encoding) {
  return encoding == utf16 || encoding == utf16be ? 2 : 1;
}

// One value in the frame's encoding, as UTF-8.
std::string Decode(std::string_view bytes, unsigned char encoding) {
  switch (encoding) {
    case utf8:
      return std::string(bytes);
    case latin1: {
      std::string out;
      for (char c : bytes) {
        auto b = static_cast<unsigned char>(c);
        if (b < 0x80) {
          out += c;
        } else {
          out += static_cast<char>(0xC0 | b >> 6);
          out += static_cast<char>(0x80 | (b & 0x3F));
        }
      }
      return out;
    }
    case utf16:
    case utf16be: {
      ByteVector data(bytes.data(), static_cast<unsigned>(bytes.size()));
      auto type = encoding == utf16 ? TagLib::String::UTF16 : TagLib::String::UTF16BE;
      return TagLib::String(data, type).to8Bit(true);
    }
    default:
      return {};
  }
}

// The values of a text field, each up to its terminator, joined by a space.
std::string Values(std::string_view bytes, unsigned char encoding) {
  std::vector<std::string> values;
  std::size_t at = 0;
  while (at < bytes.size()) {
    std::size_t end = Terminator(bytes, encoding, at);
    std::string_view value = bytes.substr(at, end == std::string_view::npos ? bytes.size() - at : end - at);
    if (!value.empty()) values.push_back(Decode(value, encoding));
    if (end == std::string_view::npos) break;
    at = end + TerminatorWidth(encoding);
  }
  std::string out;
  for (const auto& v : values) {
    if (!v.empty() && !out.empty()) out += ' ';
    out += v;
  }
  return out;
}

std::string_view Bytes(const ByteVector& data) { return {data.data(), data.size()}; }

// A text frame: the encoding byte, then the values.
std::string TextOf(const TagLib::ID3v2::FrameList& frames) {
  if (frames.isEmpty()) return {};
  const auto* frame = Opaque(frames.front());
  if (frame == nullptr) return frames.front()->toString().to8Bit(true);
  ByteVector data = frame->data();
  // TagLib holds the frame already; the bound spares the copies of decoding.
  if (data.isEmpty() || static_cast<std::int64_t>(data.size()) > kMaxTagText) return {};
  return Values(Bytes(data).substr(1), static_cast<unsigned char>(data[0]));
}

struct Comment {
  std::string description;
  std::string text;
};

// A comment frame: the encoding byte, a three-byte language, a terminated
// description, then the text up to its terminator.
Comment CommentOf(const ByteVector& data) {
  if (data.size() < 4 || static_cast<std::int64_t>(data.size()) > kMaxTagText) return {};
  auto encoding = static_cast<unsigned char>(data[0]);
  std::string_view rest = Bytes(data).substr(4);
  std::size_t end = Terminator(rest, encoding, 0);
  if (end == std::string_view::npos) return {Decode(rest, encoding), {}};
  std::string_view text = rest.substr(end + TerminatorWidth(encoding));
  std::size_t text_end = Terminator(text, encoding, 0);
  return {Decode(rest.substr(0, end), encoding), Decode(text.substr(0, text_end), encoding)};
}

// The comment without description, else the first one, as TagLib chooses.
std::string CommentText(const TagLib::ID3v2::FrameList& frames) {
  if (frames.isEmpty()) return {};
  std::vector<Comment> comments;
  for (const auto* frame : frames) {
    const auto* opaque = Opaque(frame);
    comments.push_back(opaque ? CommentOf(opaque->data()) : Comment{"", frame->toString().to8Bit(true)});
  }
  auto plain =
      std::find_if(comments.begin(), comments.end(), [](const Comment& c) { return c.description.empty(); });
  return plain != comments.end() ? plain->text : comments.front().text;
}

}  // namespace

bool Id3v2Frames::updateFrame(HeaderPointer header) const {
  // The base class renames older versions' frames ("TT2", "TYER") first.
  if (!FrameFactory::updateFrame(header)) return false;
  const ByteVector id = header->frameID();
  return !(id == "CHAP" || id == "CTOC" || id == "TIT2" || id == "TPE1" || id == "COMM" || id == "TDRC" ||
           id == "TYER");
}

Tags Id3v2Tags(const TagLib::ID3v2::Tag* tag) {
  Tags tags;
  if (tag == nullptr) return tags;
  const auto& frames = tag->frameListMap();
  auto list = [&](const char* id) {
    auto it = frames.find(id);
    return it == frames.end() ? TagLib::ID3v2::FrameList() : it->second;
  };
  tags.Title = TextOf(list("TIT2"));
  tags.Artist = TextOf(list("TPE1"));
  tags.Comment = CommentText(list("COMM"));
  std::string date = TextOf(list("TDRC"));
  if (date.empty()) date = TextOf(list("TYER"));
  tags.Year = LeadingYear(date);
  return tags;
}

}  // namespace publisher::embedded
