#pragma once

#include <cstdio>
#include <map>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/error.hpp"

namespace platform::flags {

// A named set of command-line flags, each bound to a variable of the caller.
// Flags are written "-name", "--name", "-name=value" or, for text flags,
// "-name value"; a boolean flag named alone is true. Parsing stops before the
// first argument that is not a flag (a lone "-" is an argument) or after
// "--".
class FlagSet {
 public:
  // One registered flag. Several flags may share one target variable.
  struct Flag {
    std::string name;
    std::string usage;
    bool is_bool = false;
    std::string default_value;  // the default as text, as Value() would give it

    // The target's current value as text: the text itself, or "true"/"false".
    std::string Value() const;
    // Stores `value` into the target; a boolean that is not one of 1 0 t f T F
    // true false TRUE FALSE True False fails with "parse error".
    Status Set(std::string_view value) const;

    // A whole-number flag's variable and the values it takes.
    struct Bounded {
      int* value;
      int min;
      int max;
    };
    std::variant<std::string*, bool*, Bounded> target;
  };

  // `name` is the program's name as invoked, shown in the usage output;
  // messages and usage go to `output` (not owned).
  explicit FlagSet(std::string name, std::FILE* output = stderr);

  // Registers a text flag bound to *target and stores the default there.
  // Registering a name twice, or a name that starts with "-" or holds "=",
  // is a programming error and aborts.
  void String(std::string* target, std::string name, std::string default_value, std::string usage);
  // Registers a boolean flag bound to *target and stores the default there.
  void Bool(bool* target, std::string name, bool default_value, std::string usage);
  // Registers a whole-number flag bound to *target that takes the values
  // from `min` to `max` (decimal, an optional sign) and stores the default
  // there. Any other value fails with "not a whole number from <min> to <max>".
  void Int(int* target, std::string name, int default_value, int min, int max, std::string usage);

  // The flag of that name, or nullptr.
  const Flag* Lookup(std::string_view name) const;

  // Sets a flag from text as the command line would. Fails with
  // "no such flag -<name>" or with the flag's own error ("parse error").
  Status Set(std::string_view name, std::string_view value);

  // True once Parse or ParseOrExit has started.
  bool Parsed() const;

  // Parses `args` (the arguments after the program name) and keeps the rest
  // for Args(). Fails at the first bad flag with "flag provided but not
  // defined: -x", "flag needs an argument: -x", "bad flag syntax: <arg>",
  // "invalid boolean value <quoted> for -x: parse error" or, when an
  // unregistered "-help"/"-h" is given, "flag: help requested". Writes nothing.
  Status Parse(const std::vector<std::string>& args);

  // Parse; on failure writes the message line and the usage output to
  // Output() and exits with status 2 (status 0 for an unregistered help
  // request, after the usage output alone).
  void ParseOrExit(const std::vector<std::string>& args);

  // The arguments left after the flags.
  const std::vector<std::string>& Args() const;

  // Writes "Usage of <name>:" and one entry per flag, sorted by name, to Output().
  void PrintUsage() const;
  // The usage output as text.
  std::string UsageText() const;

  std::FILE* Output() const;
  const std::string& Name() const;

 private:
  friend void InitCommandLine(std::string program_name);
  void Add(Flag flag);

  std::string name_;
  std::FILE* output_;
  std::map<std::string, Flag, std::less<>> flags_;
  std::vector<std::string> args_;
  bool parsed_ = false;
};

// The process-wide flag set. Its name is the program's name as invoked
// until InitCommandLine gives another.
FlagSet& CommandLine();

// Names the process-wide flag set after the program (argv[0]); the flags
// already registered stay.
void InitCommandLine(std::string program_name);

}  // namespace platform::flags
