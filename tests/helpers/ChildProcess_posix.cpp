/*
 * Starts, ends and awaits a child process running this same executable on Linux. The role and its
 * arguments travel on the command line, where runRoleIfAsked picks them up in the child. A Child
 * owns one pid, and its destructor kills and reaps a child nobody waited for.
 */
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <stdexcept>

#include "helpers/ChildProcess.h"

extern char** environ;

namespace testutil {

Child Child::start(const std::string& role, const std::vector<std::string>& args) {
  char self[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) throw std::runtime_error("readlink /proc/self/exe");
  self[n] = '\0';
  std::vector<std::string> all = {self, "--papel", role};
  all.insert(all.end(), args.begin(), args.end());
  // These pointers lead into the strings of all, which must not change until posix_spawn has
  // returned.
  std::vector<char*> argv;
  for (auto& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid;
  if (posix_spawn(&pid, self, nullptr, nullptr, argv.data(), environ) != 0) throw std::runtime_error("posix_spawn");
  Child c;
  c.id_ = pid;
  return c;
}

Child::Child(Child&& o) noexcept : id_(o.id_), done_(o.done_), status_(o.status_) { o.id_ = -1; }

Child::~Child() {
  if (id_ < 0 || done_) return;
  kill();
  wait();
}

void Child::kill() {
  // Once wait() has reaped the child, the system may give its pid to another process, so done_
  // bars the signal.
  if (id_ >= 0 && !done_) ::kill(pid_t(id_), SIGKILL);
}

int Child::wait() {
  if (done_ || id_ < 0) return status_;
  int st = 0;
  while (waitpid(pid_t(id_), &st, 0) < 0 && errno == EINTR) {
  }
  done_ = true;
  // A child ended by SIGKILL (9) gives 128 + 9 = 137.
  status_ = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + (WIFSIGNALED(st) ? WTERMSIG(st) : 0);
  return status_;
}

bool runRoleIfAsked(int argc, char** argv, int& status) {
  if (argc < 3 || std::string(argv[1]) != "--papel") return false;
  const RoleFn* fn = detail::findRole(argv[2]);
  if (!fn) {
    status = 99;
    return true;
  }
  status = (*fn)(std::vector<std::string>(argv + 3, argv + argc));
  return true;
}

}  // namespace testutil
