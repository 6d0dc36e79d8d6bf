#include "store/Engine.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QTextStream>
#include <algorithm>
#include <optional>
#include <string>
#include <string_view>

#include "store/SuitePaths.h"
#include "os/QtFile.h"
#include "os/BoundedRead.h"
#include "os/MessageText.h"
#include "paradox/PxError.h"
#include "os/File.h"

namespace store {

namespace {

constexpr const char* kConfigFile = "relcp-engine.cfg";
// A real configuration is a few kilobytes; 16 MiB holds hundreds of
// thousands of aliases and keeps a runaway file from filling the memory.
constexpr qint64 kMaxConfig = 16 * 1024 * 1024;

bool sameName(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

[[noreturn]] void fail(px::ErrorKind kind, const QString& msg) { throw px::EngineError(kind, msg.toStdString()); }

template <class List>
auto findNamed(List& list, const QString& name) {
  return std::find_if(list.begin(), list.end(), [&](const auto& e) { return sameName(e.first, name); });
}

// Whether `pattern`'s letters are runs of `letters` only, each at most once
// and every one of `needed` present ("dd/mm/yyyy" for u"dmy").
bool patternOf(const QString& pattern, std::u16string_view letters, std::u16string_view needed) {
  std::u16string seen;
  for (qsizetype i = 0; i < pattern.size(); ++i) {
    const QChar c = pattern[i].toLower();
    if (!c.isLetter()) continue;
    if (letters.find(c.unicode()) == std::u16string_view::npos) return false;
    if (i > 0 && pattern[i - 1].toLower() == c) continue;
    if (seen.find(c.unicode()) != std::u16string::npos) return false;
    seen += c.unicode();
  }
  for (char16_t l : needed)
    if (seen.find(l) == std::u16string::npos) return false;
  return true;
}

ParamList defaultAlias(const QString& path) {
  return {{"TYPE", "STANDARD"}, {"PATH", path}, {"DEFAULT DRIVER", "PARADOX"},
          {"ENABLE BCD", "FALSE"}};
}

// Changes the values of names the list already has; other names are ignored.
void mergeParams(ParamList& into, const ParamList& changes) {
  for (const auto& [name, value] : changes) {
    auto it = findNamed(into, name);
    if (it != into.end()) it->second = value;
  }
}

}  // namespace

struct Engine::Impl {
  QString suiteDir;
  QString cacheDir;
  std::vector<std::unique_ptr<Session>> sessions;  // front: the default session
  std::vector<std::pair<QString, ParamList>> aliases;
  std::vector<std::pair<QString, ParamList>> drivers;
  ParamList formats;  // optional [FORMATS] section: overrides of the system's date forms
  std::vector<IndexDef> indexes;
  DateFormat fmt;
  // Last member: the tables are let go before anything else of the engine.
  TableRegistry tables;

  // A folder or file path as the suite's texts write it, in this machine's terms.
  QString mapPath(const QString& raw) const;
};

namespace {

// The file level's one rule for names; `name` when the folder has no such entry.
QString findEntryIgnoringCase(const QString& dir, const QString& name) {
  return os::findEntryIgnoringCase(dir, name).value_or(name);
}

}  // namespace

// Session ---------------------------------------------------------------

Session::Session(Engine& e, QString name) : engine_(e), name_(std::move(name)) {
  for (const auto& [k, v] : e.driverParams("PARADOX"))
    if (sameName(k, "NET DIR")) netDir_ = v;
}

const QString& Session::name() const { return name_; }
bool Session::active() const { return active_; }

void Session::setActive(bool on) {
  if (on == active_) return;
  if (!on) engine_.tables().closeSession(name_);
  active_ = on;
}

QString Session::netFileDir() const { return netDir_; }
void Session::setNetFileDir(const QString& dir) { netDir_ = dir; }
ParamList Session::aliasParams(const QString& alias) const { return engine_.aliasParams(alias); }

void Session::modifyAlias(const QString& alias, const ParamList& params) {
  ParamList cur = engine_.aliasParams(alias);
  mergeParams(cur, params);
  engine_.setAliasParams(alias, cur);
}

void Session::modifyDriverParams(const QString& driver, const ParamList& params) {
  ParamList cur = engine_.driverParams(driver);
  mergeParams(cur, params);
  engine_.setDriverParams(driver, cur);
}

void Session::saveConfigFile() { engine_.saveConfig(); }

// Engine ----------------------------------------------------------------

Engine::Engine(const QString& suiteDir) : d(std::make_unique<Impl>()) {
  d->suiteDir = QDir::cleanPath(QDir::fromNativeSeparators(suiteDir));
  d->cacheDir = d->suiteDir + "/.relcp-cache";
  d->fmt = DateFormat::fromSystem();
  loadConfig();
  d->sessions.emplace_back(new Session(*this, QString()));
}

// The registry tells the tables that outlive the engine not to call it again.
Engine::~Engine() = default;

const QString& Engine::suiteDir() const { return d->suiteDir; }

QString Engine::suitePath(const QString& relative) const {
  QString path = d->suiteDir;
  const QStringList parts = QString(relative).replace('\\', '/').split('/', Qt::SkipEmptyParts);
  for (const QString& p : parts) path += '/' + findEntryIgnoringCase(path, p);
  return path;
}

Session& Engine::defaultSession() { return *d->sessions.front(); }

Session& Engine::session(const QString& name) {
  if (name.isEmpty()) return defaultSession();
  for (auto& s : d->sessions)
    if (sameName(s->name(), name)) return *s;
  d->sessions.emplace_back(new Session(*this, name));
  return *d->sessions.back();
}

namespace {

// What follows "c:/zeduziri" (slashes repeated, any letter case) in `p`:
// "" or "/..."; nullopt when `p` is not under that folder. Checked by hand:
// a pattern costs every start its compilation.
std::optional<QStringView> underFixedRoot(QStringView p) {
  if (p.size() < 3 || (p[0] != u'c' && p[0] != u'C') || p[1] != u':' || p[2] != u'/') return std::nullopt;
  qsizetype i = 2;
  while (i < p.size() && p[i] == u'/') ++i;
  const QStringView name = p.mid(i, 8);
  if (name.compare(u"zeduziri", Qt::CaseInsensitive) != 0) return std::nullopt;
  const QStringView rest = p.mid(i + 8);
  if ((!rest.isEmpty() && rest[0] != u'/') || rest.contains(u'\n')) return std::nullopt;
  return rest;
}

}  // namespace

QString Engine::Impl::mapPath(const QString& raw) const {
  // The suite's texts write Windows paths; backslashes are separators here too.
  QString p = QString(raw.trimmed()).replace('\\', '/');
  if (const auto rest = underFixedRoot(p)) {
    QString path = suiteDir;
    for (const QStringView part : rest->split(u'/', Qt::SkipEmptyParts))
      path += '/' + findEntryIgnoringCase(path, part.toString());
    return path;
  }
  if (QDir::isRelativePath(p) && !p.contains(':')) p = suiteDir + '/' + p;
  p = QDir::cleanPath(p);
  // Outside the suite folder only the last part is matched ignoring case.
  const QFileInfo fi(p);
  if (!fi.exists() && !fi.fileName().isEmpty()) {
    const QString parent = fi.path();
    return parent + '/' + findEntryIgnoringCase(parent, fi.fileName());
  }
  return p;
}

QString Engine::resolveDatabase(const QString& databaseName) const {
  if (databaseName.trimmed().isEmpty())
    fail(px::ErrorKind::InvalidArgument, "Nenhum banco de dados (alias ou pasta) foi informado para a tabela.");
  auto it = findNamed(d->aliases, databaseName);
  if (it != d->aliases.end()) {
    auto path = findNamed(it->second, QString("PATH"));
    if (path == it->second.end() || path->second.trimmed().isEmpty())
      fail(px::ErrorKind::NotFound, QString("O alias %1 não tem caminho (PATH) na configuração %2.")
                                        .arg(os::clipEcho(databaseName), QDir::toNativeSeparators(configPath())));
    return d->mapPath(path->second);
  }
  return d->mapPath(databaseName);
}

QString Engine::missingAliasFolder(const QString& databaseName) const {
  if (findNamed(d->aliases, databaseName) == d->aliases.end()) return {};
  const QString folder = resolveDatabase(databaseName);
  if (QFileInfo(folder).isDir()) return {};
  return QString("A pasta %1 do alias %2 não existe; corrija o caminho (PATH) em %3.")
      .arg(QDir::toNativeSeparators(folder), os::clipEcho(databaseName), QDir::toNativeSeparators(configPath()));
}

QString Engine::tablePath(const QString& databaseName, const QString& tableName) const {
  QString file = QString(tableName.trimmed()).replace('\\', '/');
  if (file.isEmpty()) fail(px::ErrorKind::InvalidArgument, "Nenhuma tabela foi informada.");
  if (!QFileInfo(file).fileName().contains('.')) file += ".DB";
  if (file.contains('/')) return d->mapPath(file);
  const QString folder = resolveDatabase(databaseName);
  return folder + '/' + findEntryIgnoringCase(folder, file);
}

namespace {

// The parameters of a named alias or driver; NotFound when there is none.
template <class List>
auto& paramsOf(List& list, const QString& name, const char* kind) {
  auto it = findNamed(list, name);
  if (it == list.end()) fail(px::ErrorKind::NotFound, QString("%1 não encontrado: %2").arg(kind, os::clipEcho(name)));
  return it->second;
}

}  // namespace

ParamList Engine::aliasParams(const QString& alias) const { return paramsOf(d->aliases, alias, "Alias"); }
void Engine::setAliasParams(const QString& alias, const ParamList& params) {
  paramsOf(d->aliases, alias, "Alias") = params;
}
ParamList Engine::driverParams(const QString& driver) const { return paramsOf(d->drivers, driver, "Driver"); }
void Engine::setDriverParams(const QString& driver, const ParamList& params) {
  paramsOf(d->drivers, driver, "Driver") = params;
}

QString Engine::configPath() const { return d->suiteDir + '/' + findEntryIgnoringCase(d->suiteDir, kConfigFile); }

void Engine::loadConfig() {
  // The suite's own Windows paths, which map into whatever folder the suite
  // is in: a saved configuration still names this suite after a copy or move.
  d->aliases = {{"NUVFDADOS", defaultAlias(kLocalDataDir)}, {"ZEDUZIRI", defaultAlias(kSuiteWindowsDir)}};
  d->drivers = {{"PARADOX", {{"NET DIR", "C:\\"}, {"LANGDRIVER", "ascii"}, {"LEVEL", "7"}, {"BLOCK SIZE", "4096"}}}};
  d->formats.clear();
  QString why;
  bool missing = false;
  const auto bytes = os::readFileBounded(configPath(), kMaxConfig, &why, &missing);
  if (missing) return;
  if (!bytes)
    fail(px::ErrorKind::IO, QString("Não foi possível ler a configuração do motor de tabelas %1: %2")
                                .arg(QDir::toNativeSeparators(configPath()), why));
  decltype(d->aliases) aliases, drivers;
  ParamList* cur = nullptr;
  QTextStream in(*bytes);
  in.setEncoding(QStringConverter::Utf8);
  while (!in.atEnd()) {
    const QString line = in.readLine();
    const QString t = line.trimmed();
    if (t.isEmpty() || t.startsWith(';')) continue;
    if (t.startsWith('[') && t.endsWith(']')) {
      const QString head = t.mid(1, t.size() - 2).trimmed();
      cur = nullptr;
      if (head.startsWith("ALIAS ", Qt::CaseInsensitive)) {
        aliases.push_back({head.mid(6).trimmed(), {}});
        cur = &aliases.back().second;
      } else if (head.startsWith("DRIVER ", Qt::CaseInsensitive)) {
        drivers.push_back({head.mid(7).trimmed(), {}});
        cur = &drivers.back().second;
      } else if (sameName(head, "FORMATS")) {
        d->formats.clear();
        cur = &d->formats;
      }
      continue;
    }
    const int eq = line.indexOf('=');
    if (cur && eq > 0) cur->push_back({line.left(eq).trimmed(), line.mid(eq + 1)});
  }
  // A file that leaves out an alias or driver (one written only to set the
  // date forms, say) keeps its built-in definition rather than losing it.
  // By a hash of the folded names: a file of many sections is read in linear time.
  auto mergeSections = [](auto& into, auto& from) {
    QHash<QString, size_t> at;
    for (size_t i = 0; i < into.size(); ++i) at.insert(into[i].first.toCaseFolded(), i);
    for (auto& entry : from) {
      const QString key = entry.first.toCaseFolded();
      const auto it = at.constFind(key);
      if (it != at.constEnd()) {
        into[*it].second = std::move(entry.second);
      } else {
        at.insert(key, into.size());
        into.push_back(std::move(entry));
      }
    }
  };
  mergeSections(d->aliases, aliases);
  mergeSections(d->drivers, drivers);
  // A setting overrides what the system locale says. One that would turn
  // every date into text no date reads back is refused here, naming the
  // file, rather than later at the first date, naming a field.
  auto invalid = [&](const QString& name, const QString& value, const char* use) {
    fail(px::ErrorKind::InvalidArgument, QString("A configuração %1 tem um valor inválido em [FORMATS]: %2=%3 (%4).")
                                             .arg(QDir::toNativeSeparators(configPath()), name.trimmed(),
                                                  os::clipEcho(value), QString::fromUtf8(use)));
  };
  for (const auto& [k, v] : d->formats) {
    const QString name = k.trimmed();
    const bool separator = sameName(name, "DATE SEPARATOR") || sameName(name, "TIME SEPARATOR") ||
                           sameName(name, "DECIMAL SEPARATOR");
    if (separator && v.size() == 1 && v[0].isLetterOrNumber()) invalid(k, v, "um separador não pode ser letra nem algarismo");
    if (sameName(name, "SHORT DATE") && !v.isEmpty()) {
      if (!patternOf(v, u"dmy", u"dmy")) invalid(k, v, "use d, m e y uma vez cada, como em dd/mm/yyyy");
      d->fmt.shortDateFormat = v;
    } else if (sameName(name, "LONG TIME") && !v.isEmpty()) {
      if (!patternOf(v, u"hns", u"hn")) invalid(k, v, "use h, n e s uma vez cada, como em hh:nn:ss");
      d->fmt.longTimeFormat = v;
    } else if (sameName(name, "DATE SEPARATOR") && v.size() == 1) d->fmt.dateSeparator = v[0];
    else if (sameName(name, "TIME SEPARATOR") && v.size() == 1) d->fmt.timeSeparator = v[0];
    else if (sameName(name, "DECIMAL SEPARATOR") && v.size() == 1) d->fmt.decimalSeparator = v[0];
  }
}

void Engine::saveConfig() const {
  QByteArray out = "; relcp: configuração do motor de tabelas (aliases e drivers)\n";
    auto section = [&](const char* kind, const auto& list) {
      for (const auto& [name, params] : list) {
        out += QString("[%1 %2]\n").arg(kind, name).toUtf8();
        for (const auto& [k, v] : params) out += (k + '=' + v + '\n').toUtf8();
      }
    };
    section("ALIAS", d->aliases);
    section("DRIVER", d->drivers);
    if (!d->formats.empty()) {
      out += "[FORMATS]\n";
      for (const auto& [k, v] : d->formats) out += (k + '=' + v + '\n').toUtf8();
    }
  QString why;
  if (os::writeSuiteFile(configPath(), out, &why)) return;
  fail(px::ErrorKind::IO, os::cannotWrite("a configuração do motor de tabelas " + QDir::toNativeSeparators(configPath()), why));
}

static QString tableKey(const QString& file) { return QFileInfo(file).completeBaseName().toLower(); }

void Engine::registerIndex(const IndexDef& def) {
  for (IndexDef& x : d->indexes)
    if (tableKey(x.table) == tableKey(def.table) && sameName(x.name, def.name)) {
      x = def;
      return;
    }
  d->indexes.push_back(def);
}

const IndexDef* Engine::findIndex(const QString& tableFile, const QString& indexName) const {
  for (const IndexDef& x : d->indexes)
    if (tableKey(x.table) == tableKey(tableFile) && sameName(x.name, indexName)) return &x;
  return nullptr;
}

DateFormat& Engine::dateFormat() { return d->fmt; }
const DateFormat& Engine::dateFormat() const { return d->fmt; }

void Engine::setIndexCacheDir(const QString& dir) { d->cacheDir = dir; }
TableRegistry& Engine::tables() { return d->tables; }
QString Engine::indexCacheDir() const { return d->cacheDir; }

}  // namespace store
