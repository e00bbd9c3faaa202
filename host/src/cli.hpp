#pragma once
#include <string>
#include <vector>

#include "limits.hpp"

namespace vl {

struct Options {
  long long port = kDefaultPort;
  bool noBrowser = false;
  std::string dataDir;
  bool showVersion = false;
};

// What the command line asks for: run with options, print the usage (exit 0),
// or a command-line error (printed with the usage, exit 2).
struct CommandLine {
  enum class Kind { Run, Help, Error };
  Kind kind = Kind::Run;
  Options options;
  std::string error;
};

// Options take one or two dashes; a value follows "=" or comes as the next
// argument; a boolean option is set by its bare name or takes "=true"/"=false".
// Parsing stops at the first argument that is not an option, or after "--".
CommandLine parseCommandLine(const std::vector<std::string>& args);

std::string usageText();

}  // namespace vl
