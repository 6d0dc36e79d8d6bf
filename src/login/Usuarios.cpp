#include "login/Usuarios.h"

#include <QDir>
#include <QFileInfo>

#include "data/Form1Tables.h"
#include "login/Credentials.h"
#include "os/QtFile.h"
#include "paradox/PxRewrite.h"

namespace login {

namespace {

[[noreturn]] void recusa(const QString& text) { throw UserRefused(text.toStdString()); }

bool temControle(const QString& s) {
  for (QChar c : s)
    if (c.unicode() < 0x20 || c.unicode() == 0x7F) return true;
  return false;
}

}  // namespace

void addUser(store::Engine& engine, const QString& nome, const QString& senha, bool comDireito) {
  if (nome.isEmpty()) recusa("informe o nome do usuário");
  if (temControle(nome)) recusa("o nome tem caracteres de controle (tabulação, quebra de linha ou DEL)");
  if (nome.trimmed().isEmpty()) recusa("o nome só tem espaços");
  // " ANA" or "DEMO " would be a second ANA or DEMO that no one can tell apart at the login.
  if (nome.trimmed() != nome) recusa("o nome não pode começar nem terminar com espaços");
  if (nome.size() > kMaxName) recusa(QString("o nome tem mais de %1 caracteres").arg(kMaxName));
  if (senha.size() > kMaxPassword)
    recusa(QString("a senha tem mais de %1 caracteres e nunca seria aceita no login").arg(kMaxPassword));
  if (!fitsCp1252(nome)) recusa("o nome tem caracteres que a suíte não grava (fora da página de código 1252)");
  if (temControle(senha)) recusa("a senha tem caracteres de controle (tabulação, quebra de linha ou DEL)");
  if (!fitsCp1252(senha)) recusa("a senha tem caracteres que a suíte não grava (fora da página de código 1252)");

  const QString usuario = upperCase(nome);
  const QString chave = Embaralha(usuario);
  const QString acesso = userAccess(usuario, comDireito);
  if (!fitsCp1252(acesso)) recusa("o direito ao módulo não pode ser gravado para a inicial de " + usuario);

  const QString path = engine.tablePath(data::kAliasZeduziri, "Usuarios.DB");
  if (!QFileInfo(path).isFile()) recusa("tabela de usuários não encontrada: " + QDir::toNativeSeparators(path));
  // The suite's own primary index would be left behind by our rewrite.
  const QFileInfo fi(path);
  const QStringList indice = QDir(fi.absolutePath()).entryList({fi.completeBaseName() + ".px"}, QDir::Files);
  if (!indice.isEmpty())
    recusa("a tabela de usuários tem o índice " + indice.first() +
           " da suíte, que ficaria desatualizado: cadastre o usuário pela administração de usuários da suíte");

  px::rewriteTable(os::fsPath(path), [&](const px::TableInfo& info, px::Records& records) {
    auto campo = [&](const char* name) {
      for (size_t i = 0; i < info.fields.size(); ++i)
        if (QString::fromStdString(info.fields[i].name).compare(name, Qt::CaseInsensitive) == 0) return int(i);
      recusa(QString("a tabela de usuários não tem o campo %1").arg(name));
    };
    if (info.keyFieldCount != 1 || info.fields[0].type != px::FieldType::Alpha)
      recusa("a tabela de usuários não tem a chave de um campo de texto que a suíte usa");
    const int fSenha = campo("Senha"), fAcesso = campo("Acesso");
    auto cabe = [&](int f, const QString& v, const char* what) {
      if (v.size() > int(info.fields[size_t(f)].size)) recusa(QString("%1 não cabe no campo da tabela de usuários").arg(what));
    };
    cabe(0, chave, "o nome");
    cabe(fSenha, Embaralha(upperCase(senha)), "a senha");

    const std::string key = chave.toStdString();
    // Keys are letters A to P: byte order is the table's order.
    auto pos = records.begin();
    for (; pos != records.end(); ++pos) {
      const std::string& k = (*pos)[0].s;
      if (k == key) recusa("o usuário " + usuario + " já existe");
      if (k > key) break;
    }
    std::vector<px::Value> rec(info.fields.size());
    rec[0] = px::Value::text(key);
    const QString senhaEmb = Embaralha(upperCase(senha));
    if (!senhaEmb.isEmpty()) rec[size_t(fSenha)] = px::Value::text(senhaEmb.toStdString());
    cabe(fAcesso, acesso.left(kRightPosition + 1), "o direito de acesso");
    rec[size_t(fAcesso)] = px::Value::text(acesso.left(int(info.fields[size_t(fAcesso)].size)).toStdString());
    records.insert(pos, std::move(rec));
    return true;
  });
}

}  // namespace login
