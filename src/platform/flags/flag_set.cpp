/*
 * Implements FlagSet: registration binds each name to a caller variable through a variant target,
 * Parse walks the arguments and stores values through Flag::Set, and ParseOrExit turns a failure
 * into printed usage and an exit. Flags sit in a name-sorted map, so usage lists them
 * alphabetically.
 */
#include "platform/flags/flag_set.hpp"

#include <cerrno>
#include <charconv>
#include <cstdlib>

#include "platform/text/quote.hpp"

namespace platform::flags {

namespace {

constexpr std::string_view kParseError = "parse error";
// ParseOrExit recognises a help request by comparing the error message with this exact text.
constexpr std::string_view kHelpRequested = "flag: help requested";

// Accepts only the twelve spellings listed; anything else, such as "yes" or an empty string,
// fails.
Result<bool> ParseBool(std::string_view s) {
  if (s == "1" || s == "t" || s == "T" || s == "true" || s == "TRUE" || s == "True") return true;
  if (s == "0" || s == "f" || s == "F" || s == "false" || s == "FALSE" || s == "False") return false;
  return Fail(std::string(kParseError));
}

std::string BoolText(bool b) { return b ? "true" : "false"; }

// Registration mistakes are bugs in the program, not user errors: there is
// no caller that could recover, so stop at once and say why.
[[noreturn]] void Misuse(std::FILE* out, const std::string& message) {
  std::fputs(message.c_str(), out);
  std::fputc('\n', out);
  std::fflush(out);
  std::abort();
}

}  // namespace

std::string FlagSet::Flag::Value() const {
  if (auto* s = std::get_if<std::string*>(&target)) return **s;
  if (auto* n = std::get_if<Bounded>(&target)) return std::to_string(*n->value);
  return BoolText(*std::get<bool*>(target));
}

Status FlagSet::Flag::Set(std::string_view value) const {
  if (auto* s = std::get_if<std::string*>(&target)) {
    **s = std::string(value);
    return {};
  }
  if (auto* n = std::get_if<Bounded>(&target)) {
    std::string_view digits = value;
    // from_chars rejects a leading '+', so one is stripped first: "+5" parses as 5, while "++5"
    // still fails.
    if (digits.starts_with('+')) digits.remove_prefix(1);
    int parsed = 0;
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), parsed);
    // Fails on empty text, a number beyond int, trailing characters or a value outside min..max;
    // e.g. with min 1 and max 10, "12" and "3x" both fail, and nothing is stored.
    if (digits.empty() || ec != std::errc() || end != digits.data() + digits.size() || parsed < n->min ||
        parsed > n->max) {
      return Fail("not a whole number from " + std::to_string(n->min) + " to " + std::to_string(n->max));
    }
    *n->value = parsed;
    return {};
  }
  auto b = ParseBool(value);
  if (!b) return std::unexpected(b.error());
  *std::get<bool*>(target) = *b;
  return {};
}

FlagSet::FlagSet(std::string name, std::FILE* output) : name_(std::move(name)), output_(output) {}

void FlagSet::Add(Flag flag) {
  // A name holding "=" would be split by Parse, and one starting with '-' is rejected there as bad
  // syntax, so neither could ever be set.
  if (flag.name.empty() || flag.name.front() == '-' || flag.name.find('=') != std::string::npos) {
    Misuse(output_, "flag " + text::Quote(flag.name) + " begins with -, contains =, or is empty");
  }
  if (flags_.contains(flag.name)) {
    Misuse(output_, (name_.empty() ? std::string() : name_ + " ") + "flag redefined: " + flag.name);
  }
  std::string key = flag.name;
  flags_.emplace(std::move(key), std::move(flag));
}

void FlagSet::String(std::string* target, std::string name, std::string default_value, std::string usage) {
  *target = default_value;
  Add(Flag{std::move(name), std::move(usage), false, std::move(default_value), target});
}

void FlagSet::Bool(bool* target, std::string name, bool default_value, std::string usage) {
  *target = default_value;
  Add(Flag{std::move(name), std::move(usage), true, BoolText(default_value), target});
}

void FlagSet::Int(int* target, std::string name, int default_value, int min, int max, std::string usage) {
  *target = default_value;
  Add(Flag{std::move(name), std::move(usage), false, std::to_string(default_value),
           Flag::Bounded{target, min, max}});
}

const FlagSet::Flag* FlagSet::Lookup(std::string_view name) const {
  auto it = flags_.find(name);
  return it == flags_.end() ? nullptr : &it->second;
}

Status FlagSet::Set(std::string_view name, std::string_view value) {
  const Flag* flag = Lookup(name);
  if (flag == nullptr) return Fail("no such flag -" + std::string(name));
  return flag->Set(value);
}

bool FlagSet::Parsed() const { return parsed_; }

Status FlagSet::Parse(const std::vector<std::string>& args) {
  // Set before any argument is read, so Parsed is true even after a failed parse.
  parsed_ = true;
  std::size_t i = 0;
  // Every return goes through finish, which keeps the arguments from index i on as Args; e.g. for
  // "-x a" with x undefined, i is already past "-x", so Args is {"a"}.
  auto finish = [&](Status status) {
    args_.assign(args.begin() + static_cast<std::ptrdiff_t>(i), args.end());
    return status;
  };
  while (i < args.size()) {
    const std::string& arg = args[i];
    if (arg.size() < 2 || arg[0] != '-') break;  // "-" alone is an argument
    std::size_t dashes = 1;
    if (arg[1] == '-') {
      dashes = 2;
      if (arg.size() == 2) {  // "--" ends the flags and is dropped
        ++i;
        break;
      }
    }
    std::string_view name = std::string_view(arg).substr(dashes);
    // Rejects three or more dashes and a name starting with '=', e.g. "---x" or "-=v".
    if (name.empty() || name[0] == '-' || name[0] == '=') {
      return finish(Fail("bad flag syntax: " + arg));
    }
    ++i;
    bool has_value = false;
    std::string_view value;
    // Splits at the first '=', so "-a=b=c" sets a to "b=c", and "-a=" gives an empty value that
    // still counts as given.
    if (auto eq = name.find('='); eq != std::string_view::npos) {
      value = name.substr(eq + 1);
      name = name.substr(0, eq);
      has_value = true;
    }
    const Flag* flag = Lookup(name);
    if (flag == nullptr) {
      // help and h are a help request only when unregistered; a registered -h is parsed like any
      // other flag.
      if (name == "help" || name == "h") return finish(Fail(std::string(kHelpRequested)));
      return finish(Fail("flag provided but not defined: -" + std::string(name)));
    }
    if (flag->is_bool) {
      // A boolean never consumes the next argument: "-v false" sets v to true and leaves "false"
      // as the first remaining argument.
      auto set = flag->Set(has_value ? value : "true");
      if (!set) {
        return finish(std::unexpected(
            Wrap("invalid boolean value " + text::Quote(value) + " for -" + std::string(name), set.error())));
      }
      continue;
    }
    if (!has_value) {
      if (i == args.size()) {
        return finish(Fail("flag needs an argument: -" + std::string(name)));
      }
      // The next argument is taken even when it looks like a flag, so "-name -x" sets name to
      // "-x".
      value = args[i++];
    }
    auto set = flag->Set(value);
    if (!set) {
      return finish(std::unexpected(
          Wrap("invalid value " + text::Quote(value) + " for flag -" + std::string(name), set.error())));
    }
  }
  return finish({});
}

void FlagSet::ParseOrExit(const std::vector<std::string>& args) {
  auto parsed = Parse(args);
  if (parsed) return;
  if (parsed.error().message == kHelpRequested) {
    PrintUsage();
    std::fflush(output_);
    std::exit(0);
  }
  std::fputs(parsed.error().message.c_str(), output_);
  std::fputc('\n', output_);
  PrintUsage();
  std::fflush(output_);
  std::exit(2);
}

const std::vector<std::string>& FlagSet::Args() const { return args_; }

std::string FlagSet::UsageText() const {
  std::string out = "Usage of " + name_ + ":\n";
  for (const auto& [name, flag] : flags_) {
    std::string entry = "  -" + name;
    bool is_int = std::holds_alternative<Flag::Bounded>(flag.target);
    if (!flag.is_bool) entry += is_int ? " int" : " string";
    // One-letter boolean flags are common enough to keep on one line.
    entry += entry.size() <= 4 ? "\t" : "\n    \t";
    for (char c : flag.usage) {
      entry += c;
      // Each line break in the usage text is followed by the same indent, so multi-line usage
      // stays aligned.
      if (c == '\n') entry += "    \t";
    }
    if (flag.is_bool || is_int) {
      // A zero or false default is left out; e.g. an Int with default 0 shows none, while default
      // 8080 adds " (default 8080)".
      if (flag.default_value != "false" && flag.default_value != "0")
        entry += " (default " + flag.default_value + ")";
    } else if (!flag.default_value.empty()) {
      entry += " (default " + text::Quote(flag.default_value) + ")";
    }
    out += entry;
    out += '\n';
  }
  return out;
}

void FlagSet::PrintUsage() const {
  std::string text = UsageText();
  std::fwrite(text.data(), 1, text.size(), output_);
}

std::FILE* FlagSet::Output() const { return output_; }

const std::string& FlagSet::Name() const { return name_; }

FlagSet& CommandLine() {
  // Until start-up names it, the set carries the name the process was
  // started with, as the C library recorded it from argv[0].
  static FlagSet command_line(program_invocation_name != nullptr ? program_invocation_name : "", stderr);
  return command_line;
}

// Only the name changes; flags already registered stay, and the usage header and redefinition
// messages use the new name.
void InitCommandLine(std::string program_name) { CommandLine().name_ = std::move(program_name); }

}  // namespace platform::flags
