// relcp-dump: one table as CSV, the same bytes as `relcp-suite dump`, in a
// program without Qt (it builds wherever the table engine builds).
#include <iostream>
#include <new>
#include <sstream>

#include "os/Console.h"
#include "paradox/Dump.h"
#include "os/File.h"

int main(int argc, char** argv) {
  const auto args = os::argumentPaths(argc, argv);
  if (args.size() != 1) {
    os::printError("uso: relcp-dump ARQUIVO");
    return 2;
  }
  // Formed whole first: a table failing half-way prints its message alone.
  std::ostringstream out;
  try {
    px::dumpCsv(os::resolveCaseInsensitive(args[0]), out);
  } catch (const std::bad_alloc&) {
    os::printError("memória insuficiente para ler a tabela (arquivo grande demais ou danificado?)");
    return 1;
  } catch (const std::exception& e) {
    os::printError(e.what());
    return 1;
  }
  os::binaryStdout();
  std::cout << out.str();
  std::cout.flush();
  return std::cout ? 0 : 1;
}
