// The login and the session hand-over, without widgets: the window's panel
// hands over what was typed and shows what these return.
//
// Thread-safety: none; the window's thread only.
#pragma once

#include <QString>
#include <functional>

#include "data/Form1Tables.h"
#include "os/Clock.h"
#include "os/MessageSink.h"
#include "store/Engine.h"

namespace login {

// What the login and the start-up check work with.
struct LoginContext {
  store::Engine& engine;
  data::Form1Tables& tables;
  const os::Clock& clock;
  os::MessageSink& messages;
  QString programFolder;  // folder of the running program (the access log's place)
};

inline constexpr const char* kNoNameMessage = "Não foi informado o Nome do Usuário.";
inline constexpr const char* kWrongPasswordMessage = "Senha incorreta. Tente novamente.";
// "Usuário " + name + " não autorizado"
QString notAuthorizedMessage(const QString& name);

enum class Focus { None, Name, Password };

struct LoginResult {
  bool loggedIn = false;      // the login took effect: the menu is usable
  Focus focus = Focus::None;  // where a failed attempt puts the focus
  bool complete = false;      // every step after the files done: the period panel moves
};

// ValidaLogin: `name` and `password` as the boxes hold them. On success
// Parsist2 and Parsist are left open and `onEntry` is called (hide the panel,
// empty the boxes, move the cancel role, focus) before the session files
// and the log entry are written. Messages and errors go to ctx.messages;
// never throws.
LoginResult ValidaLogin(LoginContext& ctx, const QString& name, const QString& password,
                           const std::function<void()>& onEntry);

// Idle limit of the hand-over, minutes: Parsist2.Op109, 5 when empty or not
// a number. Errors of the table engine are thrown.
int idleLimitMinutes(LoginContext& ctx);

// The hand-over check at start-up: true when the user of LOGON.NLF may go on
// without logging in. Deletes expired session files. Limits of 60 minutes
// and more are longer timeouts; a negative limit, unreadable files or dates
// and times that do not convert throw (the step fails).
bool verifySession(LoginContext& ctx, int limitMinutes);

// Re-validation of the hand-over's user: found by `key` in Usuarios with
// the right to this module. Writes the log entry when the log is on.
bool RevalidaSessao(LoginContext& ctx, const QString& key, const QString& name);

}  // namespace login
