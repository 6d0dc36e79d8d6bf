// The table engine as the module sees it: the suite folder, the sessions with
// their aliases and network control directory, the persistent configuration,
// the index definitions of the tables and the workstation's date settings.
//
// One Engine per program. Thread-safety: none.
#pragma once

#include <QString>
#include <QStringList>
#include <map>
#include <memory>
#include <vector>

#include "store/DateFormat.h"
#include "store/TableRegistry.h"

namespace store {

class Table;

class Engine;

// A named ordering of a table file: the fields of its key, in order.
struct IndexDef {
  QString table;       // file name without folder, e.g. "Parcelas.DB" (letter case ignored)
  QString name;        // "DataVenc"
  QStringList fields;  // {"DataVencim"}
};

// A parameter list of an alias or a driver: ordered NAME=VALUE lines.
using ParamList = std::vector<std::pair<QString, QString>>;

class Session {
 public:
  const QString& name() const;  // "" for the default session
  bool active() const;
  // Switching off closes the session's open tables.
  void setActive(bool on);
  QString netFileDir() const;
  void setNetFileDir(const QString& dir);

  // Alias operations (the configuration is shared by all sessions).
  ParamList aliasParams(const QString& alias) const;
  // Changes only names the alias already has; others are ignored.
  void modifyAlias(const QString& alias, const ParamList& params);
  // Driver "PARADOX": "NET DIR", "LEVEL", ...; only existing names change.
  void modifyDriverParams(const QString& driver, const ParamList& params);
  void saveConfigFile();

 private:
  friend class Engine;
  Session(Engine& e, QString name);
  Engine& engine_;
  QString name_;
  bool active_ = true;
  QString netDir_;
};

class Engine {
 public:
  // `suiteDir` is the suite folder (c:\zeduziri of the suite's texts).
  explicit Engine(const QString& suiteDir);
  ~Engine();

  const QString& suiteDir() const;
  // A path under the suite folder, each part matched without regard to
  // letter case ("DADOS/TABCPR.db" finds "Dados/TabCPR.DB"). Parts that do
  // not exist keep the given spelling. Throws when two entries differ only in case.
  QString suitePath(const QString& relative) const;

  Session& defaultSession();
  Session& session(const QString& name);  // created on first use ("Sessao2")

  // Folder of an alias (NUVFDADOS, ZEDUZIRI) from the configuration, or the
  // folder itself when `databaseName` is not an alias. Windows-style fixed
  // paths under c:\zeduziri map into the suite folder.
  QString resolveDatabase(const QString& databaseName) const;
  // When `databaseName` is an alias whose folder does not exist, a sentence
  // naming the folder, the alias and the configuration file; else "".
  QString missingAliasFolder(const QString& databaseName) const;

  // Persistent configuration (a file of ours under the suite folder).
  ParamList aliasParams(const QString& alias) const;
  void setAliasParams(const QString& alias, const ParamList& params);
  ParamList driverParams(const QString& driver) const;
  void setDriverParams(const QString& driver, const ParamList& params);
  void loadConfig();
  void saveConfig() const;
  QString configPath() const;

  // Index definitions; src/data registers the module's.
  void registerIndex(const IndexDef& def);
  const IndexDef* findIndex(const QString& tableFile, const QString& indexName) const;

  // The workstation's date forms: the system locale (Brazilian defaults under
  // the C locale), overridden by a [FORMATS] section of the configuration
  // (SHORT DATE, LONG TIME, DATE SEPARATOR, TIME SEPARATOR, DECIMAL SEPARATOR).
  DateFormat& dateFormat();
  const DateFormat& dateFormat() const;

  // Full path of a table file in a database (alias or folder), the name
  // matched without regard to letter case; ".DB" is added to a name without
  // extension. Throws when two files of the folder differ only in case.
  QString tablePath(const QString& databaseName, const QString& tableName) const;

  // Folder of the persistent index cache ("" switches it off). Default:
  // ".relcp-cache" in the suite folder.
  void setIndexCacheDir(const QString& dir);
  QString indexCacheDir() const;

  // The table components made on this engine.
  TableRegistry& tables();

 private:
  struct Impl;
  std::unique_ptr<Impl> d;
};

}  // namespace store
