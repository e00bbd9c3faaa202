#include "cli.hpp"

#include <cstdint>
#include <limits>
#include <optional>

#include "version.hpp"

namespace vl {
namespace {

enum class Kind { Integer, Boolean, Text };

struct OptionSpec {
  std::string_view name;
  Kind kind;
};

constexpr OptionSpec kOptions[] = {
    {"data-dir", Kind::Text},
    {"no-browser", Kind::Boolean},
    {"port", Kind::Integer},
    {"version", Kind::Boolean},
};

std::optional<bool> parseBool(std::string_view s) {
  for (std::string_view yes : {"1", "t", "T", "true", "TRUE", "True"})
    if (s == yes) return true;
  for (std::string_view no : {"0", "f", "F", "false", "FALSE", "False"})
    if (s == no) return false;
  return std::nullopt;
}

int digitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'z') return c - 'a' + 10;
  if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
  return 99;
}

// Integers are written in decimal, or with a 0x, 0o, 0b or leading-0 (octal)
// prefix, optionally signed, with single underscores allowed between digits.
std::optional<std::string> parseInteger(std::string_view s, long long& out) {
  bool negative = false;
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
    negative = s[0] == '-';
    s.remove_prefix(1);
  }
  int base = 10;
  bool prefixed = false;
  if (s.size() >= 2 && s[0] == '0') {
    char p = static_cast<char>(s[1] | 0x20);
    if (p == 'x') base = 16;
    if (p == 'o') base = 8;
    if (p == 'b') base = 2;
    if (base != 10) {
      s.remove_prefix(2);
      prefixed = true;
    } else {
      base = 8;
      s.remove_prefix(1);
      prefixed = true;
    }
  }
  if (s.empty() && !(prefixed && base == 8)) return "no es un numero entero";
  std::uint64_t value = 0;
  const std::uint64_t limit =
      negative ? std::uint64_t{1} << 63 : static_cast<std::uint64_t>(std::numeric_limits<long long>::max());
  bool overflow = false;
  for (std::size_t k = 0; k < s.size(); ++k) {
    if (s[k] == '_') {
      bool placed = (k == 0 && prefixed) || (k > 0 && s[k - 1] != '_');
      if (!placed || k + 1 == s.size()) return "no es un numero entero";
      continue;
    }
    auto d = static_cast<std::uint64_t>(digitValue(s[k]));
    if (d >= static_cast<std::uint64_t>(base)) return "no es un numero entero";
    if (value > (limit - d) / static_cast<std::uint64_t>(base)) overflow = true;
    else value = value * static_cast<std::uint64_t>(base) + d;
  }
  if (overflow) return "fuera de rango";
  out = negative ? static_cast<long long>(0 - value) : static_cast<long long>(value);
  return std::nullopt;
}

CommandLine failure(std::string message) {
  CommandLine result;
  result.kind = CommandLine::Kind::Error;
  result.error = std::move(message);
  return result;
}

std::string invalidValue(std::string_view value, std::string_view name, std::string_view reason) {
  return "valor no valido \"" + std::string(value) + "\" para la opcion -" + std::string(name) + ": " +
         std::string(reason);
}

}  // namespace

CommandLine parseCommandLine(const std::vector<std::string>& args) {
  CommandLine result;
  Options& options = result.options;
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string_view arg = args[i];
    if (arg.size() < 2 || arg[0] != '-') break;
    std::size_t dashes = 1;
    if (arg[1] == '-') {
      if (arg.size() == 2) break;
      dashes = 2;
    }
    std::string_view name = arg.substr(dashes);
    if (name.empty() || name[0] == '-' || name[0] == '=')
      return failure("sintaxis de opcion no valida: " + std::string(arg));
    std::optional<std::string_view> value;
    if (auto eq = name.find('='); eq != std::string_view::npos) {
      value = name.substr(eq + 1);
      name = name.substr(0, eq);
    }
    const OptionSpec* spec = nullptr;
    for (const auto& candidate : kOptions)
      if (candidate.name == name) spec = &candidate;
    if (spec == nullptr) {
      if (name == "h" || name == "help") {
        result.kind = CommandLine::Kind::Help;
        return result;
      }
      return failure("opcion no definida: -" + std::string(name));
    }
    if (spec->kind == Kind::Boolean) {
      bool on = true;
      if (value) {
        auto parsed = parseBool(*value);
        if (!parsed) return failure(invalidValue(*value, name, "se espera true o false"));
        on = *parsed;
      }
      (name == "version" ? options.showVersion : options.noBrowser) = on;
      continue;
    }
    if (!value) {
      if (i + 1 >= args.size()) return failure("la opcion necesita un valor: -" + std::string(name));
      value = args[++i];
    }
    if (spec->kind == Kind::Text) {
      options.dataDir = std::string(*value);
    } else if (auto problem = parseInteger(*value, options.port)) {
      return failure(invalidValue(*value, name, *problem));
    }
  }
  return result;
}

std::string usageText() {
  return "Uso de " + std::string(kAppId) +
         ":\n"
         "  -data-dir texto\n"
         "    \tCarpeta de datos (opcional)\n"
         "  -no-browser\n"
         "    \tNo abrir el navegador\n"
         "  -port entero\n"
         "    \tPuerto local; 0 elige un puerto disponible (por defecto " +
         std::to_string(kDefaultPort) +
         ")\n"
         "  -version\n"
         "    \tMostrar version\n";
}

}  // namespace vl
