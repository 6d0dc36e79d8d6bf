// relcp-dump: one table as CSV, the same bytes as `relcp-suite dump`, in a
// program without Qt (it builds wherever the table engine builds).
#include <iostream>
#include <new>
#include <sstream>

#include "os/Console.h"
#include "paradox/Dump.h"
#include "os/File.h"

namespace {
constexpr const char* kUsage = "uso: relcp-dump ARQUIVO";
}

int main(int argc, char** argv) {
  if (os::asksForHelp(argc, argv)) {
    os::printOut(std::string(kUsage) +
                 "\nMostra a tabela Paradox ARQUIVO em CSV na saída padrão (o nome vale em maiúsculas ou minúsculas).\n"
                 "Um arquivo chamado --help ou -h se informa depois de --: relcp-dump -- -h\n"
                 "  -h, --help   mostra este texto e termina\n");
    return 0;
  }
  auto args = os::argumentPaths(argc, argv);
  if (!args.empty() && args[0] == "--") args.erase(args.begin());
  if (args.size() != 1) {
    os::printError(kUsage);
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
