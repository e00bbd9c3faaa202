#include <gtest/gtest.h>

#include "cli.hpp"

namespace {

using vl::CommandLine;

struct RunCase {
  std::vector<std::string> args;
  long long port;
  bool noBrowser;
  std::string dataDir;
  bool showVersion;
};

TEST(CommandLine, AcceptsBothDashStylesAndBothValueForms) {
  const RunCase cases[] = {
      {{}, 48721, false, "", false},
      {{"-port=0"}, 0, false, "", false},
      {{"-port", "0"}, 0, false, "", false},
      {{"--port", "8080"}, 8080, false, "", false},
      {{"--port=0x10"}, 16, false, "", false},
      {{"-port", "1_000"}, 1000, false, "", false},
      {{"-port", "-5"}, -5, false, "", false},
      {{"-no-browser"}, 48721, true, "", false},
      {{"-no-browser=false"}, 48721, false, "", false},
      {{"--no-browser=TRUE"}, 48721, true, "", false},
      {{"-no-browser=1", "-no-browser=f"}, 48721, false, "", false},
      {{"-data-dir", "a b/c"}, 48721, false, "a b/c", false},
      {{"-data-dir=x=y"}, 48721, false, "x=y", false},
      {{"-data-dir", "-port"}, 48721, false, "-port", false},
      {{"-version", "-port", "1"}, 1, false, "", true},
      // Parsing stops at the first argument that is not an option, and after "--".
      {{"-port", "1", "extra", "-port", "2"}, 1, false, "", false},
      {{"--", "-port", "2"}, 48721, false, "", false},
      {{"-no-browser", "false"}, 48721, true, "", false},
      {{"-", "-port", "2"}, 48721, false, "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    CommandLine parsed = vl::parseCommandLine(c.args);
    ASSERT_EQ(parsed.kind, CommandLine::Kind::Run) << parsed.error;
    EXPECT_EQ(parsed.options.port, c.port);
    EXPECT_EQ(parsed.options.noBrowser, c.noBrowser);
    EXPECT_EQ(parsed.options.dataDir, c.dataDir);
    EXPECT_EQ(parsed.options.showVersion, c.showVersion);
  }
}

TEST(CommandLine, HelpAndErrors) {
  struct Case {
    std::vector<std::string> args;
    CommandLine::Kind kind;
    std::string error;
  };
  const Case cases[] = {
      {{"-h"}, CommandLine::Kind::Help, ""},
      {{"--help"}, CommandLine::Kind::Help, ""},
      {{"-port", "1", "-help"}, CommandLine::Kind::Help, ""},
      {{"-bogus"}, CommandLine::Kind::Error, "opcion no definida: -bogus"},
      {{"-port"}, CommandLine::Kind::Error, "la opcion necesita un valor: -port"},
      {{"-data-dir"}, CommandLine::Kind::Error, "la opcion necesita un valor: -data-dir"},
      {{"-port", "abc"}, CommandLine::Kind::Error, "valor no valido \"abc\" para la opcion -port: no es un numero entero"},
      {{"-port="}, CommandLine::Kind::Error, "valor no valido \"\" para la opcion -port: no es un numero entero"},
      {{"-port", "1__0"}, CommandLine::Kind::Error, "valor no valido \"1__0\" para la opcion -port: no es un numero entero"},
      {{"-port", "99999999999999999999"}, CommandLine::Kind::Error,
       "valor no valido \"99999999999999999999\" para la opcion -port: fuera de rango"},
      {{"-no-browser=maybe"}, CommandLine::Kind::Error,
       "valor no valido \"maybe\" para la opcion -no-browser: se espera true o false"},
      {{"---port"}, CommandLine::Kind::Error, "sintaxis de opcion no valida: ---port"},
      {{"-=1"}, CommandLine::Kind::Error, "sintaxis de opcion no valida: -=1"},
      {{"-Port", "1"}, CommandLine::Kind::Error, "opcion no definida: -Port"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    CommandLine parsed = vl::parseCommandLine(c.args);
    EXPECT_EQ(parsed.kind, c.kind);
    EXPECT_EQ(parsed.error, c.error);
  }
}

TEST(CommandLine, UsageNamesEveryOptionWithItsHelpText) {
  std::string usage = vl::usageText();
  for (const char* text : {"-data-dir", "Carpeta de datos (opcional)", "-no-browser", "No abrir el navegador", "-port",
                           "Puerto local; 0 elige un puerto disponible", "48721", "-version", "Mostrar version"})
    EXPECT_NE(usage.find(text), std::string::npos) << text;
}

}  // namespace
