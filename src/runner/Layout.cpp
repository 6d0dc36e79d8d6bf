/*
 * Turns the JSON text of a report layout into a checked Layout, and later answers which column
 * holds a field and whether a value passes the filter. loadLayout reads the file under a size
 * limit and passes the text to parseLayout, which checks each object's keys before reading its
 * values. Problems found in the text leave through fail as a LayoutError, so a caller gets a
 * complete Layout or an exception. Columns are parsed before the group and the totals, because the
 * sums of both are checked against the columns already stored.
 */
#include "runner/Layout.h"

#include <algorithm>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include "os/BoundedRead.h"
#include "os/MessageText.h"

namespace runner {

namespace {

// A layout is a few kilobytes of JSON; a megabyte is far past any real one.
constexpr qint64 kMaxLayout = 1024 * 1024;

// Qt's own texts for a JSON error are English.
QString jsonError(QJsonParseError::ParseError e) {
  // NoError and a code without a case here both end at the general text after the switch, so the
  // caller still gets a message.
  switch (e) {
    case QJsonParseError::UnterminatedObject: return QStringLiteral("objeto sem \"}\" de fechamento");
    case QJsonParseError::MissingNameSeparator: return QStringLiteral("falta \":\" depois do nome");
    case QJsonParseError::UnterminatedArray: return QStringLiteral("lista sem \"]\" de fechamento");
    case QJsonParseError::MissingValueSeparator: return QStringLiteral("falta \",\" entre os valores");
    case QJsonParseError::IllegalValue: return QStringLiteral("valor inválido");
    case QJsonParseError::TerminationByNumber: return QStringLiteral("o texto termina no meio de um número");
    case QJsonParseError::IllegalNumber: return QStringLiteral("número inválido");
    case QJsonParseError::IllegalEscapeSequence: return QStringLiteral("sequência de escape inválida");
    case QJsonParseError::IllegalUTF8String: return QStringLiteral("texto com UTF-8 inválido");
    case QJsonParseError::UnterminatedString: return QStringLiteral("texto sem aspas de fechamento");
    case QJsonParseError::MissingObject: return QStringLiteral("era esperado um objeto");
    case QJsonParseError::DeepNesting: return QStringLiteral("aninhamento profundo demais");
    case QJsonParseError::DocumentTooLarge: return QStringLiteral("documento grande demais");
    case QJsonParseError::GarbageAtEnd: return QStringLiteral("texto a mais depois do fim do objeto");
    case QJsonParseError::NoError: break;
  }
  return QStringLiteral("erro de sintaxe");
}

// The parsing code relies on this not returning: after a failed check it goes straight on to use
// the value. The two-argument arg fills both places in one pass, so a "%2" inside the file name
// stays as it is.
[[noreturn]] void fail(const QString& fileName, const QString& what) {
  throw LayoutError(QStringLiteral("Layout de relatório inválido (%1): %2").arg(fileName, what).toStdString());
}

// An absent key and a null both give an empty text. Callers with a default other than the empty
// text must ask contains() first.
QString textOf(const QJsonObject& o, const char* key, const QString& fileName, const QString& where) {
  const QJsonValue v = o.value(QLatin1String(key));
  if (v.isUndefined() || v.isNull()) return {};
  if (!v.isString()) fail(fileName, QStringLiteral("\"%1\" %2 deve ser um texto").arg(QLatin1String(key), where));
  return v.toString();
}

// Absent or null gives an empty list, but an empty name inside the list is refused. Order and
// duplicates are kept, and whether the names exist is left to the caller.
QStringList namesOf(const QJsonObject& o, const char* key, const QString& fileName, const QString& where) {
  const QJsonValue v = o.value(QLatin1String(key));
  if (v.isUndefined() || v.isNull()) return {};
  if (!v.isArray()) fail(fileName, QStringLiteral("\"%1\" %2 deve ser uma lista de campos").arg(QLatin1String(key), where));
  QStringList out;
  for (const QJsonValue& e : v.toArray()) {
    if (!e.isString() || e.toString().isEmpty())
      fail(fileName, QStringLiteral("\"%1\" %2 deve ser uma lista de campos").arg(QLatin1String(key), where));
    out << e.toString();
  }
  return out;
}

// A misspelt key would otherwise be dropped without a word.
void checkKeys(const QJsonObject& o, std::initializer_list<const char*> known, const QString& fileName, const QString& where) {
  // The comparison is exact, so "Title" is refused where "title" is known.
  for (auto it = o.begin(); it != o.end(); ++it) {
    bool ok = false;
    for (const char* k : known) ok = ok || it.key() == QLatin1String(k);
    if (!ok) fail(fileName, QStringLiteral("chave \"%1\" desconhecida %2").arg(os::clipEcho(it.key()), where));
  }
}

}  // namespace

// One matching pattern is enough; a field with no patterns matches nothing. Only the value is
// trimmed, so blanks inside a pattern count.
bool LayoutFilter::matches(const QString& value) const {
  if (field.isEmpty()) return true;
  const QString v = value.trimmed();
  for (const QString& p : patterns) {
    // Only * and ? are special: a value like "Cheque 30/60" or "[PIX]" is plain text.
    QString rx;
    // Builds the expression one character at a time: "*cheque*" becomes ".*cheque.*", while the
    // "[" of "[PIX]" is escaped and stands for itself.
    for (const QChar c : p) {
      if (c == '*') rx += QLatin1String(".*");
      else if (c == '?') rx += '.';
      else rx += QRegularExpression::escape(QString(c));
    }
    // Anchoring makes the pattern cover the whole value: "cheque" does not match "Cheque 30", but
    // "cheque*" does. The dot option lets * run across line breaks.
    const QRegularExpression re(QRegularExpression::anchoredPattern(rx),
                                QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    if (re.match(v).hasMatch()) return true;
  }
  return false;
}

// When two columns show the same field the first one wins, so a sum over that field is printed
// under the first.
int Layout::columnIndex(const QString& field) const {
  for (int i = 0; i < columns.size(); ++i)
    if (columns[i].field.compare(field, Qt::CaseInsensitive) == 0) return i;
  return -1;
}

int lineOfOffset(const QByteArray& text, qsizetype offset) {
  offset = std::clamp<qsizetype>(offset, 0, text.size());
  int line = 1;
  for (qsizetype i = 0; i < offset; ++i)
    if (text[i] == '\n') ++line;
  return line;
}

Layout parseLayout(const QByteArray& text, const QString& fileName) {
  QJsonParseError err;
  const QJsonDocument doc = QJsonDocument::fromJson(text, &err);
  if (err.error != QJsonParseError::NoError)
    fail(fileName, QStringLiteral("erro de sintaxe na linha %1 (%2)").arg(lineOfOffset(text, err.offset)).arg(jsonError(err.error)));
  if (!doc.isObject()) fail(fileName, QStringLiteral("o arquivo deve conter um objeto JSON"));
  const QJsonObject root = doc.object();
  checkKeys(root, {"version", "title", "subtitle", "orientation", "sort", "columns", "group", "totals", "filter"}, fileName,
            QStringLiteral("no layout"));

  const QJsonValue version = root.value("version");
  // toInt(-1) gives -1 for anything but a whole number, so "1", 1.5 and null are refused along
  // with 2. Only leaving the key out means the default.
  if (!version.isUndefined() && version.toInt(-1) != 1)
    fail(fileName, QStringLiteral("versão de layout não suportada"));

  Layout l;
  l.title = textOf(root, "title", fileName, QString());
  l.subtitle = textOf(root, "subtitle", fileName, QString());
  const QString orientation = textOf(root, "orientation", fileName, QString());
  if (orientation.isEmpty() || orientation == "portrait") l.landscape = false;
  else if (orientation == "landscape") l.landscape = true;
  else fail(fileName, QStringLiteral("orientação \"%1\" desconhecida (use \"portrait\" ou \"landscape\")").arg(os::clipEcho(orientation)));
  // Sort fields are not checked against the columns, since a report may be ordered by a field it
  // does not print. orderRows raises the error if the table lacks one.
  l.sort = namesOf(root, "sort", fileName, QString());

  const QJsonValue cols = root.value("columns");
  if (!cols.isArray() || cols.toArray().isEmpty()) fail(fileName, QStringLiteral("\"columns\" deve ser uma lista com ao menos uma coluna"));
  int n = 0;
  for (const QJsonValue& cv : cols.toArray()) {
    ++n;
    const QString where = QStringLiteral("na coluna %1").arg(n);
    if (!cv.isObject()) fail(fileName, QStringLiteral("a coluna %1 deve ser um objeto").arg(n));
    const QJsonObject co = cv.toObject();
    checkKeys(co, {"field", "heading", "width", "format"}, fileName, where);
    LayoutColumn c;
    c.field = textOf(co, "field", fileName, where);
    if (c.field.isEmpty()) fail(fileName, QStringLiteral("a coluna %1 não tem \"field\"").arg(n));
    // Only a missing heading falls back to the field name; "heading": "" is kept and gives a
    // column without a heading.
    c.heading = co.contains("heading") ? textOf(co, "heading", fileName, where) : c.field;
    const QJsonValue w = co.value("width");
    // A missing width keeps the default of LayoutColumn. Null is not treated as missing here and
    // fails the number check, as do 0 and anything above 1000.
    if (!w.isUndefined()) {
      if (!w.isDouble() || w.toDouble() <= 0 || w.toDouble() > 1000)
        fail(fileName, QStringLiteral("\"width\" %1 deve ser um número positivo").arg(where));
      c.width = w.toDouble();
    }
    const QString format = textOf(co, "format", fileName, where);
    if (format.isEmpty() || format == "text") c.format = ColumnFormat::Text;
    else if (format == "date") c.format = ColumnFormat::Date;
    else if (format == "money") c.format = ColumnFormat::Money;
    else fail(fileName, QStringLiteral("formato \"%1\" desconhecido %2 (use \"text\", \"date\" ou \"money\")").arg(os::clipEcho(format), where));
    l.columns << c;
  }

  // Must run after the column loop, as it looks names up in l.columns. buildModel later uses
  // columnIndex of these names as an index without testing for -1, so an unknown name has to be
  // stopped here. Case is ignored: "valor" finds the column "Valor", which must have the format
  // "money".
  auto checkSums = [&](const QStringList& sums, const QString& where) {
    for (const QString& s : sums) {
      const int i = l.columnIndex(s);
      if (i < 0) fail(fileName, QStringLiteral("\"%1\" em \"sum\" %2 não é uma coluna do layout").arg(os::clipEcho(s), where));
      if (l.columns[i].format != ColumnFormat::Money)
        fail(fileName, QStringLiteral("\"%1\" em \"sum\" %2 não é uma coluna de valor (\"money\")").arg(os::clipEcho(s), where));
    }
  };

  const QJsonValue group = root.value("group");
  // Null counts as no group. l.group.field then stays empty, which the model builder reads as no
  // grouping.
  if (!group.isUndefined() && !group.isNull()) {
    if (!group.isObject()) fail(fileName, QStringLiteral("\"group\" deve ser um objeto"));
    const QJsonObject go = group.toObject();
    const QString where = QStringLiteral("do grupo");
    checkKeys(go, {"field", "header", "footer", "sum", "empty"}, fileName, QStringLiteral("no grupo"));
    l.group.field = textOf(go, "field", fileName, where);
    if (l.group.field.isEmpty()) fail(fileName, QStringLiteral("\"group\" não tem \"field\""));
    // The defaults apply only when the key is absent, so a layout can ask for a blank heading or
    // footer line with "".
    l.group.header = go.contains("header") ? textOf(go, "header", fileName, where) : QStringLiteral("{value}");
    l.group.footer = go.contains("footer") ? textOf(go, "footer", fileName, where) : QStringLiteral("Total {value}");
    l.group.sum = namesOf(go, "sum", fileName, where);
    l.group.empty = textOf(go, "empty", fileName, where);
    checkSums(l.group.sum, where);
  }

  const QJsonValue totals = root.value("totals");
  if (!totals.isUndefined() && !totals.isNull()) {
    if (!totals.isObject()) fail(fileName, QStringLiteral("\"totals\" deve ser um objeto"));
    const QJsonObject to = totals.toObject();
    const QString where = QStringLiteral("do total geral");
    checkKeys(to, {"label", "sum"}, fileName, QStringLiteral("no total geral"));
    // The object's presence alone turns the total line on: "totals": {} prints "Total geral" with
    // no sums.
    l.hasTotals = true;
    l.totalsLabel = to.contains("label") ? textOf(to, "label", fileName, where) : QStringLiteral("Total geral");
    l.totalsSum = namesOf(to, "sum", fileName, where);
    checkSums(l.totalsSum, where);
  }

  const QJsonValue filter = root.value("filter");
  if (!filter.isUndefined() && !filter.isNull()) {
    if (!filter.isObject()) fail(fileName, QStringLiteral("\"filter\" deve ser um objeto"));
    const QJsonObject fo = filter.toObject();
    const QString where = QStringLiteral("do filtro");
    checkKeys(fo, {"field", "patterns"}, fileName, QStringLiteral("no filtro"));
    l.filter.field = textOf(fo, "field", fileName, where);
    // An empty field would make matches() accept every row, so the filter would silently do
    // nothing.
    if (l.filter.field.isEmpty()) fail(fileName, QStringLiteral("\"filter\" não tem \"field\""));
    const QJsonValue pv = fo.value("patterns");
    // An empty list would have the opposite effect, with every row rejected and an empty report.
    if (!pv.isArray() || pv.toArray().isEmpty())
      fail(fileName, QStringLiteral("\"patterns\" do filtro deve ser uma lista de textos com ao menos um padrão"));
    for (const QJsonValue& e : pv.toArray()) {
      if (!e.isString()) fail(fileName, QStringLiteral("\"patterns\" do filtro deve ser uma lista de textos com ao menos um padrão"));
      // An empty pattern is allowed: it matches just the blank values.
      l.filter.patterns << e.toString();
    }
  }
  return l;
}

// TReport::Run uses this text too, so a missing layout reads the same whether it is noticed before
// the launch or while loading.
QString layoutNotFound(const QString& path) {
  return QStringLiteral("Arquivo de relatório não encontrado: %1").arg(QDir::toNativeSeparators(path));
}

// A missing file is told apart from one that could not be read, and only the second carries the
// reason. The path doubles as the file name in the parser's messages.
Layout loadLayout(const QString& path) {
  QString why;
  bool missing = false;
  const auto text = os::readFileBounded(path, kMaxLayout, &why, &missing);
  if (missing) throw LayoutError(layoutNotFound(path).toStdString());
  if (!text) throw LayoutError(QStringLiteral("Não foi possível ler o layout %1: %2").arg(path, why).toStdString());
  return parseLayout(*text, path);
}

}  // namespace runner
