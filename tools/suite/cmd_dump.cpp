#include <cstdio>
#include <iostream>
#include <sstream>

#include "os/MessageText.h"
#include "paradox/Dump.h"
#include "os/CommandLine.h"
#include "os/File.h"
#include "os/QtFile.h"
#include "suite/Commands.h"

namespace suite {

int cmdDump(const QStringList& args) {
  os::CommandLine cl;
  if (!cl.parse(args) || cl.positional().size() != 1) {
    std::fprintf(stderr, "uso: %s\n", kUsageDump);
    return 2;
  }
  // The whole dump is formed first so that a table failing half-way prints
  // its message alone, not a truncated listing.
  std::ostringstream out;
  try {
    px::dumpCsv(os::resolveCaseInsensitive(os::fsPath(cl.positional()[0])), out);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", os::userMessage(e).toUtf8().constData());
    return 1;
  }
  std::cout << out.str();
  std::cout.flush();
  return std::cout ? 0 : 1;
}

}  // namespace suite
