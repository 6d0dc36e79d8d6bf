#include "os/CanalLocal.h"

namespace os {

// Named pipes live in the system's own name space: no folder to keep private,
// nothing left behind by a program that died.
std::string nomeDoCanal(const std::string& base, std::string*) { return base; }

Ocupante ocupanteDoCanal(const std::string&, std::string*) { return Ocupante::Nenhum; }

bool removeCanalAbandonado(const std::string&, std::string*) { return true; }

}  // namespace os
