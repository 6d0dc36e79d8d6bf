/*
 * Words an errno value through a single switch, with no state and no call to the C library's own
 * texts. Codes that mean the same to a user share a line, and an unlisted one keeps its number.
 */
#include "os/SystemError.h"

#include <cerrno>

namespace os {

std::string errorText(int code) {
  switch (code) {
    // Zero is no error to the system, so a failure that left no code gets a text that claims no
    // cause.
    case 0: return "erro desconhecido";
    case ENOENT: return "arquivo ou pasta inexistente";
    case EACCES:
    case EPERM: return "sem permissão";
    case EROFS: return "disco somente para leitura";
    case EISDIR: return "é uma pasta";
    case ENOTDIR: return "parte do caminho não é uma pasta";
    case EEXIST: return "o arquivo já existe";
    case ENOSPC: return "disco cheio";
    case EFBIG: return "arquivo grande demais";
    case EMFILE:
    case ENFILE: return "arquivos abertos demais";
    case ENOMEM: return "memória insuficiente";
    case EIO: return "erro de entrada e saída do disco";
    case ENAMETOOLONG: return "nome de arquivo longo demais";
    case ELOOP: return "links simbólicos demais no caminho";
    case EBUSY: return "recurso ocupado";
    case EAGAIN: return "recurso temporariamente indisponível";
    case EINTR: return "operação interrompida";
    case EINVAL: return "argumento inválido";
    case EXDEV: return "o arquivo está em outro disco";
    case ECONNREFUSED: return "conexão recusada";
    case ETIMEDOUT: return "tempo esgotado";
    case EADDRINUSE: return "endereço em uso";
    case ENXIO: return "dispositivo ou endereço inexistente";
    case ENODEV: return "dispositivo inexistente";
#ifdef EDQUOT
    // Not every system defines this code, hence the guard around it.
    case EDQUOT: return "cota de disco excedida";
#endif
    // The number stays in the text so that it can be looked up: 9999 gives "erro do sistema 9999".
    default: return "erro do sistema " + std::to_string(code);
  }
}

}  // namespace os
