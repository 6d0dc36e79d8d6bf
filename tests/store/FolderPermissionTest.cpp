// A folder the user may not read is told as such, not as a missing table.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "store/StoreFixture.h"

namespace storetest {
namespace {

using FolderPermission = Suite;

TEST_F(FolderPermission, UnreadableFolderIsNotAMissingTable) {
  makeParcelas({});
  const QString dados = dir.path() + "/DADOS";
  const bool root = geteuid() == 0;
  // Root reads every folder: the table is looked for as a second user.
  chmod(QFile::encodeName(dir.path()).constData(), 0755);
  chmod(QFile::encodeName(dados).constData(), root ? 0700 : 0);
  int out[2];
  ASSERT_EQ(pipe(out), 0);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    close(out[0]);
    if (root && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(2);
    std::string msg = "(aberta)";
    try {
      table("Parcelas.DB")->open();
    } catch (const std::exception& e) {
      msg = e.what();
    }
    (void)!write(out[1], msg.data(), msg.size());
    _exit(0);
  }
  close(out[1]);
  std::string msg;
  char buf[512];
  for (ssize_t n; (n = read(out[0], buf, sizeof buf)) > 0;) msg.append(buf, size_t(n));
  close(out[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  chmod(QFile::encodeName(dados).constData(), 0755);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the second user could not be taken";
  // DADOS, or a folder above it when the temporary folder's own parents are closed.
  EXPECT_NE(msg.find("sem permissão para ler a pasta "), std::string::npos) << msg;
  EXPECT_NE(msg.find("Parcelas.DB"), std::string::npos) << msg;
  EXPECT_EQ(msg.find("não encontrada"), std::string::npos) << msg;
}

}  // namespace
}  // namespace storetest
