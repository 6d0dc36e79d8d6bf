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
bool isPrivateFolder(const std::string& dir, std::string* why) {
  struct stat st;
  auto fail = [&](const std::string& reason) {
    if (why) *why = reason;
    return false;
  };
  if (::lstat(dir.c_str(), &st) != 0) return fail(errorText(errno));
  if (S_ISLNK(st.st_mode)) return fail("é um link simbólico");
  if (!S_ISDIR(st.st_mode)) return fail("não é uma pasta");
  if (st.st_uid != ::geteuid()) return fail("pertence a outro usuário (uid " + uidText(st.st_uid) + ")");
  if ((st.st_mode & 07777) != 0700) {
    char mode[16];
    std::snprintf(mode, sizeof mode, "%04o", unsigned(st.st_mode & 07777));
    return fail(std::string("tem permissões ") + mode + " em vez de 0700");
  }
  return true;
}

// `dir` made 0700 when absent; "" with the reason in `why` when it cannot
// be had or, present, is not a folder private to this user.
bool ownFolder(const std::string& dir, std::string* why) {
  if (::mkdir(dir.c_str(), 0700) == 0) {
    ::chmod(dir.c_str(), 0700);  // whatever the umask took away
  } else if (errno != EEXIST) {
    if (why) *why = "não pôde ser criada (" + errorText(errno) + ")";
    return false;
  }
  return isPrivateFolder(dir, why);
}

// The user's home folder: $HOME, else the system's account entry.
std::string homeFolder() {
  const char* home = std::getenv("HOME");
  if (home && home[0] == '/') return home;
  if (const passwd* pw = ::getpwuid(::geteuid()); pw && pw->pw_dir && pw->pw_dir[0] == '/') return pw->pw_dir;
  return {};
}

std::string withoutTrailingSlash(std::string p) {
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  return p;
}

std::string channelFolder(std::string* error) {
  const char* xdg = std::getenv("XDG_RUNTIME_DIR");
  if (xdg && xdg[0] == '/' && isPrivateFolder(xdg, nullptr)) return xdg;
  std::error_code ec;
  std::string tmp = std::filesystem::temp_directory_path(ec).string();
  if (ec || tmp.empty()) tmp = "/tmp";
  const std::string dir = withoutTrailingSlash(tmp) + "/relcp-" + uidText(::geteuid());
  std::string why;
  if (ownFolder(dir, &why)) return dir;
  // Anyone may make that name first in a shared temporary folder: then a
  // folder of the user's own home, which no one else can take. Named after
  // the machine: a home shared between machines holds one per machine, and
  // a socket left by another machine's viewer is never taken for ours.
  const std::string home = homeFolder();
  char host[256] = {};
  if (::gethostname(host, sizeof host - 1) != 0 || !host[0]) std::snprintf(host, sizeof host, "local");
  const std::string fallback = home.empty() ? std::string() : withoutTrailingSlash(home) + "/.relcp-viewer-" + host;
  std::string fallbackWhy = "não há pasta pessoal";
  if (!fallback.empty() && ownFolder(fallback, &fallbackWhy)) return fallback;
  if (error)
    *error = "A pasta " + dir + " do canal do visualizador de relatórios " + why + ", e a pasta " +
            (fallback.empty() ? std::string("pessoal") : fallback) + " " + fallbackWhy +
            "; por segurança o canal não é aberto nelas. Remova-as ou deixe-as só para este usuário (modo 0700).";
  return {};
}

}  // namespace

std::string channelPath(const std::string& base, std::string* error) {
  std::string name = base;
  if (base.find('/') == std::string::npos) {
    const std::string dir = channelFolder(error);
    if (dir.empty()) return {};
    name = dir + "/" + base;
  }
  if (!fitsInAddress(name)) {
    if (error) *error = "O nome do canal do visualizador de relatórios é longo demais: " + name + ".";
    return {};
  }
  return name;
}

ChannelHolder channelHolder(const std::string& name, std::string* what) {
  struct stat st;
  if (::lstat(name.c_str(), &st) != 0) {
    if (errno == ENOENT) return ChannelHolder::None;
    if (what) *what = "um arquivo que não pôde ser examinado (" + errorText(errno) + ")";
    return ChannelHolder::Other;
  }
  if (S_ISSOCK(st.st_mode) && st.st_uid == ::geteuid()) return ChannelHolder::OurSocket;
  if (what) {
    if (S_ISSOCK(st.st_mode)) *what = "um canal de outro usuário (uid " + uidText(st.st_uid) + ")";
    else if (S_ISLNK(st.st_mode)) *what = "um link simbólico";
    else if (S_ISDIR(st.st_mode)) *what = "uma pasta";
    else *what = "um arquivo que não é um canal";
  }
  return ChannelHolder::Other;
}

bool removeAbandonedChannel(const std::string& name, std::string* error) {
  auto fail = [&](const std::string& why) {
    if (error) *error = why;
    return false;
  };
  std::string what;
  if (channelHolder(name, &what) != ChannelHolder::OurSocket) return fail("o nome está ocupado por " + what);
  sockaddr_un addr;
  if (!channelAddress(name, addr)) return fail("nome longo demais");
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return fail(errorText(errno));
  const int r = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  const int e = errno;
  ::close(fd);
  if (r == 0 || e == EAGAIN || e == EINPROGRESS) return fail("outro visualizador está usando o canal");
  if (e != ECONNREFUSED) return fail(errorText(e));
  if (::unlink(name.c_str()) != 0 && errno != ENOENT) return fail(errorText(errno));
  return true;
}

}  // namespace os
