// relcp-suite adduser as a person runs it, then the user looked up as the login does.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>

#include "data/Form1Tables.h"
#include "data/Schema.h"
#include "helpers/SuiteTool.h"
#include "login/Credentials.h"
#include "store/Engine.h"
#include "store/Table.h"

namespace {

using testutil::fileBytes;
using testutil::ToolRun;

// Runs the adduser command as a separate process on a scratch suite folder, then reads the
// Usuarios table directly to see what was stored. Each test first writes that table with no rows,
// runs the tool, and looks users up by their scrambled name. Accepted commands exit with 0;
// refused ones exit with 1 or 2.
ToolRun adduser(const QStringList& args) { return testutil::runSuiteTool("adduser", args, 30000); }

// Runs `check` on the suite's Usuarios table, open as the login opens it.
void withUsers(const QString& suite, const std::function<void(store::Table&)>& check) {
  // Declared before the tables built on it, so it is destroyed after them. The table handed to
  // `check` is valid only during the call.
  store::Engine engine(suite);
  data::registerIndexes(engine);
  data::Form1Tables t(engine);
  t.Usuarios.open();
  check(t.Usuarios);
}

}  // namespace

TEST(AddUserCommand, AddsAUserTheLoginFindsAndRefusesClearly) {
  QTemporaryDir dir;
  {
    // The inner scope destroys this engine before the tool opens the same folder from its own
    // process.
    store::Engine engine(dir.path());
    data::writeSuiteTable(engine, *data::layoutOf("Usuarios.DB"), {});
  }
  const ToolRun ok = adduser({"--suite", dir.path(), "maria", "segredo"});
  EXPECT_EQ(ok.exit, 0) << ok.err.toStdString();
  EXPECT_TRUE(ok.out.contains("MARIA")) << ok.out.toStdString();
  EXPECT_EQ(adduser({"--suite", dir.path(), "PAULO", "x", "--sem-direito"}).exit, 0);

  // An ASSERT inside the lambda leaves only the lambda; the wrapper makes the test stop too. Typed
  // as "maria" and "segredo", the user is found and stored in capitals.
  ASSERT_NO_FATAL_FAILURE(withUsers(dir.path(), [](store::Table& users) {
    ASSERT_TRUE(users.findKey({login::Embaralha("MARIA")}));
    EXPECT_EQ(users.asString("Senha"), login::Embaralha("SEGREDO"));
    EXPECT_TRUE(login::hasModuleRight(users.asString("Acesso"), "MARIA"));
    ASSERT_TRUE(users.findKey({login::Embaralha("PAULO")}));
    EXPECT_FALSE(login::hasModuleRight(users.asString("Acesso"), "PAULO"));
  }));

  const QString file = QDir(dir.path()).filePath("Usuarios.DB");
  // Taken after both additions, so it holds MARIA and PAULO; every refusal below must leave these
  // bytes as they are.
  const QByteArray before = fileBytes(file);
  // The first five rows are complete commands refused for a value or the folder, with exit 1. The
  // last two, a missing password and `--direitos`, are refused with exit 2.
  const struct {
    QStringList args;
    int exit;
  } refusals[] = {
      {{"--suite", dir.path(), "MARIA", "outra"}, 1},              // exists
      {{"--suite", dir.path(), QString(31, 'N'), "x"}, 1},         // name too long
      {{"--suite", dir.path(), "ANA", "12345678901"}, 1},          // password too long
      {{"--suite", dir.path(), QString::fromUtf8("ΑΝΑ"), "x"}, 1}, // outside cp1252
      {{"--suite", dir.path() + "/nao-ha", "ANA", "x"}, 1},
      {{"--suite", dir.path(), "ANA"}, 2},
      {{"--suite", dir.path(), "ANA", "x", "--direitos"}, 2},
  };
  for (const auto& r : refusals) {
    const ToolRun run = adduser(r.args);
    EXPECT_EQ(run.exit, r.exit) << r.args.join(' ').toStdString();
    EXPECT_TRUE(run.err.startsWith("relcp-suite adduser: ")) << run.err.toStdString();
    EXPECT_EQ(fileBytes(file), before);
  }
}

TEST(AddUserCommand, ANameBeginningWithADashComesAfterTwoDashes) {
  QTemporaryDir dir;
  {
    store::Engine engine(dir.path());
    data::writeSuiteTable(engine, *data::layoutOf("Usuarios.DB"), {});
  }
  EXPECT_EQ(adduser({"--suite", dir.path(), "-ANA", "x"}).exit, 2);  // read as an option
  // Options go before the two dashes; after them both the name and the password may begin with
  // one, and "-x" is stored as "-X".
  const ToolRun ok = adduser({"--suite", dir.path(), "--sem-direito", "--", "-ANA", "-x"});
  EXPECT_EQ(ok.exit, 0) << ok.err.toStdString();
  withUsers(dir.path(), [](store::Table& users) {
    ASSERT_TRUE(users.findKey({login::Embaralha("-ANA")}));
    EXPECT_EQ(users.asString("Senha"), login::Embaralha("-X"));
    EXPECT_FALSE(login::hasModuleRight(users.asString("Acesso"), "-ANA"));
  });
}
