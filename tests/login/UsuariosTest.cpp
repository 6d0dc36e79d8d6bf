#include "login/Credentials.h"
#include "login/LoginFixture.h"
#include "os/QtFile.h"
#include "paradox/PxTable.h"

namespace {

QByteArray bytesOf(const QString& file) {
  QFile f(file);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Each record's bytes as they lie in the file, by key. Tables written whole
// hold their blocks in chain order, each after the header.
std::map<std::string, std::string> recordsByKey(const QString& file) {
  auto t = px::PxTable::open(os::fsPath(file), px::OpenMode::ReadOnly);
  const px::TableInfo& info = t->info();
  const QByteArray bytes = bytesOf(file);
  std::map<std::string, std::string> out;
  for (size_t off = info.headerSize; off + 6 <= size_t(bytes.size()); off += info.blockSize) {
    const int add = uchar(bytes[qsizetype(off + 4)]) | (uchar(bytes[qsizetype(off + 5)]) << 8);
    for (int r = 0; r <= add / info.recordSize; ++r) {
      const std::string rec = bytes.mid(qsizetype(off + 6 + size_t(r) * info.recordSize), info.recordSize).toStdString();
      out[std::string(rec.c_str())] = rec;  // the key field comes first, ended by NUL
    }
  }
  EXPECT_EQ(out.size(), t->recordCount());
  return out;
}

}  // namespace

using AddUser = LoginFixture;

TEST_F(AddUser, TheNewUserIsFoundByItsKeyAndTheOthersKeepTheirBytes) {
  addUser("MARIA", "segredo");
  addUser("ZECA", "1");
  addUser("ANA", "2", false);
  const QString file = path("Usuarios.DB");
  const auto before = recordsByKey(file);
  addUser(QString::fromUtf8("josé"), "senha");
  const auto after = recordsByKey(file);
  ASSERT_EQ(after.size(), 4u);
  for (const auto& [key, bytes] : before) EXPECT_EQ(after.at(key), bytes);

  store::Table& u = tables->Usuarios;
  u.open();
  // Only a to z are upper-cased: "josé" is the user "JOSé".
  ASSERT_TRUE(u.findKey({login::Embaralha(QString::fromUtf8("JOSé"))}));
  EXPECT_EQ(u.asString("Senha"), login::Embaralha("SENHA"));
  EXPECT_TRUE(login::hasModuleRight(u.asString("Acesso"), QString::fromUtf8("JOSé")));
  ASSERT_TRUE(u.findKey({login::Embaralha("ANA")}));
  EXPECT_FALSE(login::hasModuleRight(u.asString("Acesso"), "ANA"));
  // In key order in the file, as a keyed table must be.
  auto t = px::PxTable::open(os::fsPath(file), px::OpenMode::ReadOnly);
  for (uint32_t r = 1; r < t->recordCount(); ++r) {
    const std::string previous = t->record(r - 1).text(0);
    EXPECT_LT(previous, t->record(r).text(0));
  }
}

TEST_F(AddUser, RefusalsLeaveTheTableUntouched) {
  addUser("MARIA", "segredo");
  const QByteArray before = bytesOf(path("Usuarios.DB"));
  const struct {
    QString name, password;
    const char* reason;
  } cases[] = {
      {QString(31, 'N'), "x", "mais de 30"},
      {"PEDRO", "12345678901", "mais de 10"},
      {"maria", "outra", "já existe"},
      {QString::fromUtf8("中文"), "x", "1252"},
      {"PEDRO", QString::fromUtf8("ω"), "1252"},
      {"PE\tDRO", "x", "controle"},
      {"PEDRO\n", "x", "controle"},
      {QString("PE") + QChar(0x7F), "x", "controle"},
      {"PEDRO", "se\tnha", "controle"},
      {"", "x", "informe"},
      {"   ", "x", "só tem espaços"},
      {" ANA", "x", "começar nem terminar"},
      {"MARIA ", "x", "começar nem terminar"},
  };
  for (const auto& c : cases) {
    try {
      addUser(c.name, c.password);
      ADD_FAILURE() << c.name.toStdString();
    } catch (const login::UserRefused& e) {
      EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QString::fromUtf8(c.reason))) << e.what();
    }
    EXPECT_EQ(bytesOf(path("Usuarios.DB")), before);
  }
  // The suite's own index beside the table would be left out of date.
  writeFile("usuarios.px", "x");
  EXPECT_THROW(addUser("PEDRO", "x"), login::UserRefused);
  EXPECT_EQ(bytesOf(path("Usuarios.DB")), before);
}

TEST_F(AddUser, KeepsTheTablesModeAndRefusesATableThatDoesNotAddUp) {
  addUser("MARIA", "segredo");
  const QString file = path("Usuarios.DB");
  QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  addUser("ZECA", "1");
  const auto others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ReadOther | QFileDevice::WriteOther;
  EXPECT_FALSE(QFileInfo(file).permissions() & others) << "0600 stays 0600";

  // The block counts one record more than the header: a blank phantom user
  // that a rewrite would make real.
  QByteArray bytes = bytesOf(file);
  const int hs = uchar(bytes[2]) | (uchar(bytes[3]) << 8);
  const int rs = uchar(bytes[0]) | (uchar(bytes[1]) << 8);
  const int add = (uchar(bytes[hs + 4]) | (uchar(bytes[hs + 5]) << 8)) + rs;
  bytes[hs + 4] = char(add & 0xFF);
  bytes[hs + 5] = char(add >> 8);
  writeFile("Usuarios.DB", bytes);
  QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  try {
    addUser("ANA", "2");
    ADD_FAILURE() << "rewritten";
  } catch (const std::exception& e) {
    EXPECT_TRUE(QString::fromUtf8(e.what()).contains("Usuarios.DB")) << e.what();
  }
  EXPECT_EQ(bytesOf(file), bytes);
}
