/*
 * Holds the name-to-function table that Role constructors fill during static initialisation and
 * runRoleIfAsked searches through findRole.
 */
#include "helpers/ChildProcess.h"

#include <map>

namespace testutil {

namespace {
// Function-local, so the map exists before the first Role registers, whichever test file is
// initialised first.
std::map<std::string, RoleFn>& roles() {
  static std::map<std::string, RoleFn> r;
  return r;
}
}  // namespace

Role::Role(const std::string& name, RoleFn fn) { roles()[name] = std::move(fn); }

namespace detail {
const RoleFn* findRole(const std::string& name) {
  auto it = roles().find(name);
  return it == roles().end() ? nullptr : &it->second;
}
}  // namespace detail

}  // namespace testutil
