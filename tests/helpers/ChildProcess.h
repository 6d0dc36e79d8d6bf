// Another process running this very test program in a named role: the tests
// of locking and crash safety need real processes, on Linux and on Windows.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace testutil {

using RoleFn = std::function<int(const std::vector<std::string>& args)>;

// A role a child can be started in; register one from a test file with a
// namespace-scope `const Role r("name", fn);`.
struct Role {
  Role(const std::string& name, RoleFn fn);
};

class Child {
 public:
  // Starts this program in `role` with `args` (UTF-8).
  static Child start(const std::string& role, const std::vector<std::string>& args);
  Child(Child&& o) noexcept;
  Child& operator=(Child&&) = delete;
  ~Child();

  // Ends the process at once, wherever it is, as a crash would.
  void kill();
  // Waits for the end; the exit status (a killed process: not 0).
  int wait();

 private:
  Child() = default;
  long long id_ = -1;  // pid on POSIX, process HANDLE on Windows
  bool done_ = false;
  int status_ = -1;
};

// Called first by the test program's main: when started as a child, runs the
// role and returns true with its exit status in `status`.
bool runRoleIfAsked(int argc, char** argv, int& status);

namespace detail {
const RoleFn* findRole(const std::string& name);
}

}  // namespace testutil
