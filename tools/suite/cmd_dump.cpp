#include <cstdio>

#include "suite/Commands.h"

namespace suite {

int cmdDump(const QStringList&) {
  std::fputs("relcp-suite: comando ainda não disponível\n", stderr);
  return 2;
}

}  // namespace suite
