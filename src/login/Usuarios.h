// Adding a user to the suite's Usuarios as the suite's user administration
// does: the key is the scrambled upper-cased name, Senha the scrambled
// upper-cased password, Acesso the rights with this module's at the seventh
// character.
#pragma once

#include <QString>
#include <stdexcept>

#include "store/Engine.h"

namespace login {

class UserRefused : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Longest name and password that can ever log in.
inline constexpr int kMaxName = 30;
inline constexpr int kMaxPassword = 10;

// Writes the user into ZEDUZIRI's Usuarios.DB, the whole table rewritten
// under its lock and renamed into place: the other users' records keep
// their bytes. Throws UserRefused (Portuguese, naming the reason) for a
// name or password that could never log in, an existing user, or a table
// the suite indexes itself; the table is then untouched.
void addUser(store::Engine& engine, const QString& name, const QString& password, bool withRight);

}  // namespace login
