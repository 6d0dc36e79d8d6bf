/*
 * Checks a new user's name and password, derives the three stored texts from them and inserts one
 * record into the users table. Everything that can be refused without the table is tested first,
 * then the table's path and index, and only then does px::rewriteTable run the lambda. The lambda
 * checks the table's layout and the field sizes, finds the record's place by key and inserts it
 * there. Each refusal goes through refuse, which throws, so nothing after a failed check runs.
 */
#include "login/Usuarios.h"

#include <QDir>
#include <QFileInfo>

#include "data/Form1Tables.h"
#include "login/Credentials.h"
#include "os/QtFile.h"
#include "paradox/PxRewrite.h"

namespace login {

namespace {

// The [[noreturn]] also lets the field lambda below end in a refusal without a value to return.
[[noreturn]] void refuse(const QString& text) { throw UserRefused(text.toStdString()); }

// Covers the codes below 0x20 and DEL only; characters from 0x80 up pass here and are left to
// fitsCp1252.
bool hasControlChars(const QString& s) {
  for (QChar c : s)
    if (c.unicode() < 0x20 || c.unicode() == 0x7F) return true;
  return false;
}

}  // namespace

void addUser(store::Engine& engine, const QString& name, const QString& password, bool withRight) {
  if (name.isEmpty()) refuse("informe o nome do usuário");
  if (hasControlChars(name)) refuse("o nome tem caracteres de controle (tabulação, quebra de linha ou DEL)");
  // Tested before the next check, which would refuse it too, so that an all-blank name gets its
  // own message.
  if (name.trimmed().isEmpty()) refuse("o nome só tem espaços");
  // " ANA" or "DEMO " would be a second ANA or DEMO that no one can tell apart at the login.
  if (name.trimmed() != name) refuse("o nome não pode começar nem terminar com espaços");
  if (name.size() > kMaxName) refuse(QString("o nome tem mais de %1 caracteres").arg(kMaxName));
  // Only the upper bound is tested: an empty password is accepted.
  if (password.size() > kMaxPassword)
    refuse(QString("a senha tem mais de %1 caracteres e nunca seria aceita no login").arg(kMaxPassword));
  if (!fitsCp1252(name)) refuse("o nome tem caracteres que a suíte não grava (fora da página de código 1252)");
  if (hasControlChars(password)) refuse("a senha tem caracteres de controle (tabulação, quebra de linha ou DEL)");
  if (!fitsCp1252(password)) refuse("a senha tem caracteres que a suíte não grava (fora da página de código 1252)");

  // The key comes from the upper-cased name, so "ana" and "ANA" give the same key and the
  // duplicate check below catches the second one.
  const QString userName = upperCase(name);
  const QString userKey = Embaralha(userName);
  const QString access = userAccess(userName, withRight);
  if (!fitsCp1252(access)) refuse("o direito ao módulo não pode ser gravado para a inicial de " + userName);

  const QString path = engine.tablePath(data::kAliasZeduziri, "Usuarios.DB");
  if (!QFileInfo(path).isFile()) refuse("tabela de usuários não encontrada: " + QDir::toNativeSeparators(path));
  // The suite's own primary index would be left behind by our rewrite.
  const QFileInfo fi(path);
  // QDir matches name filters without regard to case, so an index named ".PX" is found as well.
  const QStringList suiteIndex = QDir(fi.absolutePath()).entryList({fi.completeBaseName() + ".px"}, QDir::Files);
  if (!suiteIndex.isEmpty())
    refuse("a tabela de usuários tem o índice " + suiteIndex.first() +
           " da suíte, que ficaria desatualizado: cadastre o usuário pela administração de usuários da suíte");

  px::rewriteTable(os::fsPath(path), [&](const px::TableInfo& info, px::Records& records) {
    auto field = [&](const char* fieldName) {
      for (size_t i = 0; i < info.fields.size(); ++i)
        if (QString::fromStdString(info.fields[i].name).compare(fieldName, Qt::CaseInsensitive) == 0) return int(i);
      refuse(QString("a tabela de usuários não tem o campo %1").arg(fieldName));
    };
    // The key is read and written at position 0 below, so the table must have a single key field,
    // of text.
    if (info.keyFieldCount != 1 || info.fields[0].type != px::FieldType::Alpha)
      refuse("a tabela de usuários não tem a chave de um campo de texto que a suíte usa");
    const int fPassword = field("Senha"), fAccess = field("Acesso");
    auto mustFit = [&](int f, const QString& v, const char* what) {
      if (v.size() > int(info.fields[size_t(f)].size)) refuse(QString("%1 não cabe no campo da tabela de usuários").arg(what));
    };
    mustFit(0, userKey, "o nome");
    mustFit(fPassword, Embaralha(upperCase(password)), "a senha");

    const std::string key = userKey.toStdString();
    // Keys are letters A to P: byte order is the table's order.
    auto pos = records.begin();
    // Stops at the first larger key, so the new record goes in just before it: with keys AB and
    // CD, BC lands before CD. A key above all others, or an empty table, leaves pos at the end.
    // The early stop relies on the records being in ascending order.
    for (; pos != records.end(); ++pos) {
      const std::string& k = (*pos)[0].s;
      if (k == key) refuse("o usuário " + userName + " já existe");
      if (k > key) break;
    }
    std::vector<px::Value> rec(info.fields.size());
    rec[0] = px::Value::text(key);
    const QString scrambledPassword = Embaralha(upperCase(password));
    // For an empty password the field keeps its default-constructed value instead of an empty
    // text.
    if (!scrambledPassword.isEmpty()) rec[size_t(fPassword)] = px::Value::text(scrambledPassword.toStdString());
    // Only the part up to and including kRightPosition has to fit. The next line cuts the text to
    // the field's size, so characters after the right may be dropped but the right itself may not.
    mustFit(fAccess, access.left(kRightPosition + 1), "o direito de acesso");
    rec[size_t(fAccess)] = px::Value::text(access.left(int(info.fields[size_t(fAccess)].size)).toStdString());
    records.insert(pos, std::move(rec));
    return true;
  });
}

}  // namespace login
