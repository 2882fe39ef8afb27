// The configuration file reader over arbitrary bytes, with the program's own
// flags registered. Whatever the file holds, reading ends in success or in
// one of the documented failures, and how the reader's chunks fall does not
// change the outcome.
#include <cstdint>
#include <cstdio>
#include <string>

#include "application/core/flags.hpp"
#include "fuzz_support.hpp"
#include "platform/flags/flag_set.hpp"
#include "support/chunked_reader.hpp"

namespace {

// What one run of the reader leaves behind; the run over the whole input and the run over small
// chunks must produce equal Outcomes.
struct Outcome {
  std::string values;  // every flag's value after reading
  std::string error;   // "" on success
  int line = -1;       // the ConfigError's line, -1 for other failures
};

// Builds a fresh flag set on every call, so both runs start from the same defaults and share only
// the static sink that swallows the flag set's output. The loop below also expects common.Set to
// have registered help, config, version and legal.
Outcome Apply(std::string_view input, std::size_t chunk) {
  static std::FILE* devnull = std::fopen("/dev/null", "w");
  platform::flags::FlagSet set("vantile", devnull);
  std::string cache;
  bool replace = false;
  bool quiet = false;
  set.String(&cache, "cache", "/tmp/corvandel", "Directory to cache http requests");
  set.Bool(&replace, "replace", false, "Replace existing .nfo files");
  set.Bool(&quiet, "quiet", false, "Quieten non-critical output.");
  application::core::Flags common;
  common.Version = "1.0.0";
  common.LegalNotices = platform::files::Tree(std::span<const platform::files::FileEntry>{});
  (void)common.Set(set);

  auto reader = testing_support::ChunkedReader::Borrowing(input, chunk);
  auto status = application::core::ApplyConfig(set, reader);

  Outcome out;
  // Each value is followed by a NUL byte, so two flags' values cannot run together into the same
  // string. A null lookup aborts through Check before Value is called.
  for (const char* name : {"cache", "replace", "quiet", "help", "h", "config", "version", "v", "legal"}) {
    const auto* flag = set.Lookup(name);
    fuzz::Check(flag != nullptr, "registered flag stays registered", name);
    out.values += flag->Value();
    out.values += '\0';
  }
  // A failure is either a ConfigError, which carries its line, or a flag set's platform::Error,
  // for which line stays -1.
  if (!status) {
    const auto& failure = status.error();
    if (const auto* config = std::get_if<application::core::ConfigError>(&failure)) {
      out.error = config->Message;
      out.line = config->Line;
      fuzz::Check(config->Message.starts_with("missing equals: ") || config->Message == "line too long",
                  "configuration error is a documented one", config->Message);
      fuzz::Check(config->Line >= 1, "configuration error names its line", config->Message);
    } else {
      out.error = std::get<platform::Error>(failure).message;
      fuzz::Check(out.error.starts_with("no such flag -") || out.error.ends_with("parse error"),
                  "flag set error is a documented one", out.error);
    }
    // Both kinds of failure must reach ToError with their message unchanged.
    fuzz::Check(application::core::ToError(failure).message == out.error, "ToError keeps the text",
                out.error);
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  // A chunk one byte larger than the input lets one read deliver it all. The split run cuts it
  // into 1 to 17 bytes: for example, 40 bytes give 1 + 40 % 17 = 7.
  Outcome whole = Apply(input, input.size() + 1);
  Outcome split = Apply(input, 1 + size % 17);
  fuzz::Check(whole.values == split.values, "chunking does not change the values", input);
  fuzz::Check(whole.error == split.error && whole.line == split.line, "chunking does not change the error",
              whole.error + " / " + split.error);
  return 0;
}
