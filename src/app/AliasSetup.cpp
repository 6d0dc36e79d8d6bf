#include "app/AliasSetup.h"

#include "store/StoreError.h"

namespace app {

namespace {

// A value of PathCent goes into a line of the configuration file: a line
// break in it would start lines (an alias path, a section) of its own.
QString singleLine(const QString& value, const char* field) {
  for (QChar ch : value)
    if (ch == '\r' || ch == '\n' || ch == QChar(0))
      throw store::Error(store::ErrorKind::InvalidArgument,
                            QString("O campo %1 da tabela PathCent contém uma quebra de linha; corrija o caminho "
                                    "nos parâmetros da suíte.")
                                .arg(field)
                                .toStdString());
  return value;
}

}  // namespace

void configureAlias(store::Engine& engine, data::Form1Tables& t) {
  t.PathCent.open();
  t.Parsist.open();
  const bool networked = t.Parsist.asInteger("OP57") == 1;

  store::Session& sessao2 = engine.session(data::kSessao2);
  if (!sessao2.active()) sessao2.setActive(true);

  store::ParamList params = sessao2.aliasParams(data::kAliasDados);
  if (params.empty())
    throw store::Error(store::ErrorKind::InvalidArgument,
                          QString("A lista de parâmetros do alias %1 está vazia.").arg(data::kAliasDados).toStdString());
  // The first line that starts with PATH, in capitals, whatever follows.
  for (auto& [name, value] : params) {
    if (!(name + '=' + value).startsWith("PATH", Qt::CaseSensitive)) continue;
    name = "PATH";
    value = networked ? singleLine(t.PathCent.asString("NUVFDADOS"), "NUVFDADOS") : QString(kPathLocal);
    break;
  }
  sessao2.modifyAlias(data::kAliasDados, params);

  const QString netDir = networked ? singleLine(t.PathCent.asString("NetFileDir"), "NetFileDir") : QString(kNetDirLocal);
  sessao2.setNetFileDir(netDir);
  sessao2.modifyDriverParams("PARADOX", {{"NET DIR", netDir}, {"LEVEL", "7"}});
  sessao2.saveConfigFile();

  // Tables opened from now on use the new settings.
  sessao2.setActive(false);
  sessao2.setActive(true);
  t.PathCent.close();
  t.Parsist.close();
}

}  // namespace app
