/*
 * Drives login::ValidaLogin with typed names and passwords and checks its result, the sink's
 * messages and errors, the tables left open and the files written. A refusal is a message with a
 * focus, an engine or file error goes to sink.errors, and only a login that succeeds calls the
 * entry callback. A session file that cannot be written leaves loggedIn true, with complete false.
 */
#include "login/SessionFiles.h"
#include "login/Credentials.h"
#include "login/LoginFixture.h"

using login::Focus;

namespace {

px::Value txt(const QString& s) { return s.isEmpty() ? px::Value::null() : px::Value::text(s.toStdString()); }

}  // namespace

struct ValidaLogin : LoginFixture {
  login::LoginResult logIn(const QString& name, const QString& password) {
    // The count starts again at each attempt, so entries tells what the last one did.
    entries = 0;
    return login::ValidaLogin(*ctx, name, password, [this] { ++entries; });
  }
  int entries = 0;
};

TEST_F(ValidaLogin, RefusalsLeaveThePanelWithTheirMessageAndFocus) {
  // Records the administration may hold but no login reaches.
  const QString longa = "ABCDEFGHIJK";  // eleven characters
  const QString shortKey = login::Embaralha("ANA");
  // These records go in directly, since addUser refuses a password of more than ten characters
  // such as LONGO's. PAULO's password is right but his access lacks this module, and ANA's Acesso
  // is only six characters long.
  writeUsers({{txt(login::Embaralha("MARIA")), txt(login::Embaralha("SEGREDO")), txt(login::userAccess("MARIA", true))},
            {txt(login::Embaralha("PAULO")), txt(login::Embaralha("ABC")), txt(login::userAccess("PAULO", false))},
            {txt(login::Embaralha("LONGO")), txt(login::Embaralha(longa)), txt(login::userAccess("LONGO", true))},
            {txt(shortKey), txt(login::Embaralha("X")), txt("ABCDEF")}});

  const struct {
    const char *name, *password;
    QString message;
    Focus focus;
  } cases[] = {
      {"", "x", "Não foi informado o Nome do Usuário.", Focus::Name},
      {"JOAO", "x", "Usuário JOAO não autorizado", Focus::Name},
      {"MARIA", "errada", "Senha incorreta. Tente novamente.", Focus::Password},
      {" MARIA", "segredo", "Usuário  MARIA não autorizado", Focus::Name},  // a leading space is another user
      {"PAULO", "abc", "Usuário PAULO não autorizado", Focus::Name},        // no right to this module
      {"LONGO", "ABCDEFGHIJK", "Senha incorreta. Tente novamente.", Focus::Password},
      {"ANA", "x", "Usuário ANA não autorizado", Focus::Name},  // Acesso of six characters
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Only messages are cleared for each case; sink.errors gathers over all of them and is checked
    // once after the loop.
    sink.messages.clear();
    const auto r = logIn(QString::fromUtf8(c.name), c.password);
    EXPECT_FALSE(r.loggedIn);
    EXPECT_EQ(r.focus, c.focus);
    EXPECT_EQ(sink.messages, QStringList{c.message});
    EXPECT_EQ(entries, 0);
    EXPECT_FALSE(tables->Usuarios.active());
    EXPECT_FALSE(tables->Parsist.active());
  }
  EXPECT_TRUE(sink.errors.isEmpty()) << sink.errors.join('\n').toStdString();
  EXPECT_FALSE(QFileInfo::exists(path("LOGON.NLF")));
  // Log preparation ran at every press, the empty name included.
  EXPECT_TRUE(QFileInfo(path("LOG")).isDir());
}

TEST_F(ValidaLogin, SuccessWritesTheFilesAndTheLogInOrder) {
  addUser(QString::fromUtf8("JOSÉ"), "Segredo");
  em(9, 5, 7);
  const auto r = logIn(QString::fromUtf8("josÉ"), "sEGREDO");  // name upper-cased, password any case
  ASSERT_TRUE(r.loggedIn) << sink.errors.join('\n').toStdString() << sink.messages.join('\n').toStdString();
  EXPECT_TRUE(r.complete);
  EXPECT_EQ(entries, 1);
  EXPECT_TRUE(sink.messages.isEmpty());
  EXPECT_TRUE(tables->Parsist.active() && tables->Parsist2.active());
  EXPECT_FALSE(tables->Usuarios.active());
  EXPECT_EQ(contents("LOGON.NLF"), "EKJOHKFC\r\nJOS\xC9\r\n16/12/26\r\n09:05:07\r\n");
  EXPECT_EQ(contents("ULTATIV.NLF"), "16/12/26\r\n09:05:07\r\n");
  // The log's name is built from month and day, 12 and 16, and its entry gives the time without
  // seconds. A line holding one space comes before the entry.
  EXPECT_EQ(contents("LOG/LOG1216.TXT"), " \r\nEm 16/12/2026 as 09:05 JOS\xC9 entrou nos Parametros do Sistema.\r\n");
}

TEST_F(ValidaLogin, EmptyStoredPasswordTakesAnEmptyBox) {
  addUser("CAIXA", "");
  EXPECT_TRUE(logIn("CAIXA", "").loggedIn);
  tables->Parsist.close();
  tables->Parsist2.close();
  EXPECT_FALSE(logIn("CAIXA", "x").loggedIn);
}

TEST_F(ValidaLogin, LogSwitchedOffWritesNoEntry) {
  setParameters(0, "5");
  addUser("MARIA", "s");
  // With no entry wanted the login still counts as complete, and the LOG folder is still made.
  ASSERT_TRUE(logIn("MARIA", "s").complete);
  EXPECT_TRUE(QFileInfo(path("LOG")).isDir());
  EXPECT_TRUE(QDir(path("LOG")).isEmpty());
}

TEST_F(ValidaLogin, EngineErrorsKeepThePanel) {
  QFile::remove(path("Usuarios.DB"));
  const auto r = logIn("MARIA", "s");
  EXPECT_FALSE(r.loggedIn);
  // An engine error names no box to correct: the focus is None and the text goes to sink.errors.
  EXPECT_EQ(r.focus, Focus::None);
  ASSERT_EQ(sink.errors.size(), 1);
  EXPECT_TRUE(sink.errors[0].contains("Usuarios", Qt::CaseInsensitive)) << sink.errors[0].toStdString();
  EXPECT_EQ(entries, 0);
}

TEST_F(ValidaLogin, ASessionFileThatCannotBeWrittenKeepsTheLoginButSkipsTheRest) {
  addUser("MARIA", "s");
  QDir().mkdir(path("LOGON.NLF"));
  const auto r = logIn("MARIA", "s");
  EXPECT_TRUE(r.loggedIn);
  EXPECT_FALSE(r.complete);
  EXPECT_EQ(entries, 1);
  ASSERT_EQ(sink.errors.size(), 1);
  EXPECT_TRUE(sink.errors[0].contains("LOGON.NLF"));
  // LOGON.NLF comes first: its failure also keeps ULTATIV.NLF and the log entry from being
  // written.
  EXPECT_FALSE(QFileInfo::exists(path("ULTATIV.NLF")));
  EXPECT_FALSE(QFileInfo::exists(path("LOG/LOG1216.TXT")));
}

TEST_F(ValidaLogin, NamesCountUpToThirtyCharacters) {
  const QString thirty = QString(30, 'N');
  writeUsers({{txt(login::Embaralha(thirty)), txt(login::Embaralha("S")), txt(login::userAccess(thirty, true))}});
  // Lengths of 30, 31, 33 and 38: what goes beyond the thirtieth character is ignored, and lower
  // case is raised as well.
  for (const QString& typed : {thirty, thirty + "X", thirty + "XYZ", thirty.toLower() + "qualquer"}) {
    SCOPED_TRACE(typed.toStdString());
    sink.messages.clear();
    EXPECT_TRUE(logIn(typed, "s").loggedIn) << sink.messages.join('\n').toStdString();
  }
  sink.messages.clear();
  EXPECT_FALSE(logIn(QString(29, 'N'), "s").loggedIn);  // a shorter name is another user
}
