#include "os/LocalChannel.h"

#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "os/ChannelAddress_posix.h"
#include "os/SystemError.h"

namespace os {

namespace {

std::string uidText(uid_t u) { return std::to_string(static_cast<unsigned long long>(u)); }

// A folder only this user can enter: a real folder (not a link), ours, 0700.
bool pastaPrivada(const std::string& dir, std::string* porque) {
  struct stat st;
  auto nao = [&](const std::string& why) {
    if (porque) *porque = why;
    return false;
  };
  if (::lstat(dir.c_str(), &st) != 0) return nao(errorText(errno));
  if (S_ISLNK(st.st_mode)) return nao("é um link simbólico");
  if (!S_ISDIR(st.st_mode)) return nao("não é uma pasta");
  if (st.st_uid != ::geteuid()) return nao("pertence a outro usuário (uid " + uidText(st.st_uid) + ")");
  if ((st.st_mode & 07777) != 0700) {
    char modo[16];
    std::snprintf(modo, sizeof modo, "%04o", unsigned(st.st_mode & 07777));
    return nao(std::string("tem permissões ") + modo + " em vez de 0700");
  }
  return true;
}

// `dir` made 0700 when absent; "" with the reason in `porque` when it cannot
// be had or, present, is not a folder private to this user.
bool pastaPropria(const std::string& dir, std::string* porque) {
  if (::mkdir(dir.c_str(), 0700) == 0) {
    ::chmod(dir.c_str(), 0700);  // whatever the umask took away
  } else if (errno != EEXIST) {
    if (porque) *porque = "não pôde ser criada (" + errorText(errno) + ")";
    return false;
  }
  return pastaPrivada(dir, porque);
}

// The user's home folder: $HOME, else the system's account entry.
std::string pastaPessoal() {
  const char* home = std::getenv("HOME");
  if (home && home[0] == '/') return home;
  if (const passwd* pw = ::getpwuid(::geteuid()); pw && pw->pw_dir && pw->pw_dir[0] == '/') return pw->pw_dir;
  return {};
}

std::string semBarraFinal(std::string p) {
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  return p;
}

std::string pastaDoCanal(std::string* erro) {
  const char* xdg = std::getenv("XDG_RUNTIME_DIR");
  if (xdg && xdg[0] == '/' && pastaPrivada(xdg, nullptr)) return xdg;
  std::error_code ec;
  std::string tmp = std::filesystem::temp_directory_path(ec).string();
  if (ec || tmp.empty()) tmp = "/tmp";
  const std::string dir = semBarraFinal(tmp) + "/relcp-" + uidText(::geteuid());
  std::string porque;
  if (pastaPropria(dir, &porque)) return dir;
  // Anyone may make that name first in a shared temporary folder: then a
  // folder of the user's own home, which no one else can take. Named after
  // the machine: a home shared between machines holds one per machine, and
  // a socket left by another machine's viewer is never taken for ours.
  const std::string home = pastaPessoal();
  char host[256] = {};
  if (::gethostname(host, sizeof host - 1) != 0 || !host[0]) std::snprintf(host, sizeof host, "local");
  const std::string reserva = home.empty() ? std::string() : semBarraFinal(home) + "/.relcp-viewer-" + host;
  std::string porqueReserva = "não há pasta pessoal";
  if (!reserva.empty() && pastaPropria(reserva, &porqueReserva)) return reserva;
  if (erro)
    *erro = "A pasta " + dir + " do canal do visualizador de relatórios " + porque + ", e a pasta " +
            (reserva.empty() ? std::string("pessoal") : reserva) + " " + porqueReserva +
            "; por segurança o canal não é aberto nelas. Remova-as ou deixe-as só para este usuário (modo 0700).";
  return {};
}

}  // namespace

std::string channelPath(const std::string& base, std::string* erro) {
  std::string nome = base;
  if (base.find('/') == std::string::npos) {
    const std::string dir = pastaDoCanal(erro);
    if (dir.empty()) return {};
    nome = dir + "/" + base;
  }
  if (!fitsInAddress(nome)) {
    if (erro) *erro = "O nome do canal do visualizador de relatórios é longo demais: " + nome + ".";
    return {};
  }
  return nome;
}

ChannelHolder channelHolder(const std::string& nome, std::string* oque) {
  struct stat st;
  if (::lstat(nome.c_str(), &st) != 0) {
    if (errno == ENOENT) return ChannelHolder::None;
    if (oque) *oque = "um arquivo que não pôde ser examinado (" + errorText(errno) + ")";
    return ChannelHolder::Other;
  }
  if (S_ISSOCK(st.st_mode) && st.st_uid == ::geteuid()) return ChannelHolder::OurSocket;
  if (oque) {
    if (S_ISSOCK(st.st_mode)) *oque = "um canal de outro usuário (uid " + uidText(st.st_uid) + ")";
    else if (S_ISLNK(st.st_mode)) *oque = "um link simbólico";
    else if (S_ISDIR(st.st_mode)) *oque = "uma pasta";
    else *oque = "um arquivo que não é um canal";
  }
  return ChannelHolder::Other;
}

bool removeAbandonedChannel(const std::string& nome, std::string* erro) {
  auto nao = [&](const std::string& why) {
    if (erro) *erro = why;
    return false;
  };
  std::string oque;
  if (channelHolder(nome, &oque) != ChannelHolder::OurSocket) return nao("o nome está ocupado por " + oque);
  sockaddr_un addr;
  if (!channelAddress(nome, addr)) return nao("nome longo demais");
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return nao(errorText(errno));
  const int r = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  const int e = errno;
  ::close(fd);
  if (r == 0 || e == EAGAIN || e == EINPROGRESS) return nao("outro visualizador está usando o canal");
  if (e != ECONNREFUSED) return nao(errorText(e));
  if (::unlink(nome.c_str()) != 0 && errno != ENOENT) return nao(errorText(errno));
  return true;
}

}  // namespace os
