#include "platform/image_format.hpp"

#include <gtest/gtest.h>

#include <string>

namespace platform {
namespace {

using namespace std::string_literals;

TEST(ImageFormatOf, SignaturesAndLookalikes) {
  struct Case {
    std::string head;
    ImageFormat want;
  } cases[] = {
      {"\xFF\xD8\xFF\xE0\0\x10JFIF\0\x01"s, ImageFormat::jpeg},
      {"\xFF\xD8\xFF\xDB"s, ImageFormat::jpeg},
      {"\x89PNG\r\n\x1A\n\0\0\0\x0D"s, ImageFormat::png},
      {"RIFF\x36\0\0\0WEBPVP8 "s, ImageFormat::webp},
      {"GIF89a\x10\0\x09\0"s, ImageFormat::gif},
      {"GIF87a"s, ImageFormat::gif},
      // A WAV file is RIFF too; a WebP header cut short is no WebP.
      {"RIFF\x24\0\0\0WAVEfmt "s, ImageFormat::none},
      {"RIFF\x36\0\0\0WEB"s, ImageFormat::none},
      {"\xFF\xD8"s, ImageFormat::none},
      {"\x89PNG\r\n"s, ImageFormat::none},
      {"<!DOCTYPE html><html>"s, ImageFormat::none},
      {"GIF88a"s, ImageFormat::none},
      {""s, ImageFormat::none},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.head);
    EXPECT_EQ(ImageFormatOf(c.head), c.want);
  }
}

TEST(ImageExtension, FollowsTheFormat) {
  EXPECT_EQ(ImageExtension(ImageFormat::jpeg), ".jpg");
  EXPECT_EQ(ImageExtension(ImageFormat::png), ".png");
  EXPECT_EQ(ImageExtension(ImageFormat::webp), ".webp");
  EXPECT_EQ(ImageExtension(ImageFormat::gif), ".gif");
  EXPECT_EQ(ImageExtension(ImageFormat::none), "");
}

}  // namespace
}  // namespace platform
