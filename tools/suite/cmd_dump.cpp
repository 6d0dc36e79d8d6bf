#include <cstdio>
#include <iostream>
#include <sstream>

#include "os/MessageText.h"
#include "paradox/Dump.h"
#include "os/CommandLine.h"
#include "os/File.h"
#include "suite/Commands.h"

namespace suite {

int cmdDump(const QStringList& args) {
  os::CommandLine cl;
  if (!cl.parse(args) || cl.positional().size() != 1) {
    std::fprintf(stderr, "uso: %s\n", kUsoDump);
    return 2;
  }
  // The whole dump is formed first so that a table failing half-way prints
  // its message alone, not a truncated listing.
  std::ostringstream out;
  try {
    // Through UTF-8 as char8_t: a plain std::string would be read in the
    // ANSI code page on Windows.
    const QByteArray name = cl.positional()[0].toUtf8();
    px::dumpCsv(os::resolveCaseInsensitive(std::filesystem::path(std::u8string(name.begin(), name.end()))), out);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", os::userMessage(e).toUtf8().constData());
    return 1;
  }
  std::cout << out.str();
  std::cout.flush();
  return std::cout ? 0 : 1;
}

}  // namespace suite
