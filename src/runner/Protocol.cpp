/*
 * Turns messages into single lines of JSON and back, and works out the name of the channel they
 * use. encode writes the fields that belong to the message's type. decode checks the length, the
 * version and the type, and for a load request the kind of every field, before it fills the
 * request. Days travel as text written by dayText and are read back through dayValue, which
 * accepts day numbers as well. Bad input is reported by an empty optional with a reason, not by an
 * exception.
 */
#include "runner/Protocol.h"

#include <QDate>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cmath>

#include "calendar/Calendar.h"
#include "os/LocalChannel.h"
#include "os/UserId.h"

namespace runner::proto {

namespace {

// These words must stay the same as those decode compares with, or the two ends stop understanding
// each other.
const char* typeName(Type t) {
  switch (t) {
    case Type::Load: return "load";
    case Type::Ping: return "ping";
    case Type::Quit: return "quit";
    case Type::Ok: return "ok";
    case Type::Busy: return "busy";
    case Type::Error: return "error";
  }
  return "error";
}

// Absent, null and blank text all give 0, meaning no date, while nullopt means a value that is
// wrong. A number is taken as it is, fraction included, if it lies from 0 to 3e6.
std::optional<double> dayValue(const QJsonValue& v) {
  if (v.isUndefined() || v.isNull()) return 0.0;
  if (v.isDouble()) {
    const double d = v.toDouble();
    if (!std::isfinite(d) || d < 0 || d > 3e6) return std::nullopt;
    return d;
  }
  if (v.isString()) return parseDayText(v.toString());
  return std::nullopt;
}

}  // namespace

QString dayText(double dayNumber) {
  // Day 0 means no date. Without this test it would go out as 30/12/1899; as "" it comes back as 0
  // from parseDayText.
  if (dayNumber == 0) return {};
  return calendar::ddMmYyyy(calendar::date(dayNumber));
}

// Blank text is a success with the value 0, so callers must test the optional and not the number.
std::optional<double> parseDayText(const QString& text) {
  if (text.trimmed().isEmpty()) return 0.0;
  const auto d = calendar::parseDdMmYyyy(text);
  if (!d) return std::nullopt;
  return calendar::dayNumber(*d);
}

QByteArray encode(const Message& m) {
  QJsonObject o;
  o["v"] = kVersion;
  o["type"] = QString::fromLatin1(typeName(m.type));
  if (m.type == Type::Load) {
    o["layout"] = m.request.layoutPath;
    o["table"] = m.request.tablePath;
    o["code"] = m.request.reportCode;
    o["start"] = dayText(m.request.periodStart);
    o["end"] = dayText(m.request.periodEnd);
    // Optional keys are left out at their default, and decode gives the same default for an absent
    // key. For the ranges this is required, because decode refuses an empty list.
    if (!m.request.supplier.isEmpty()) o["supplier"] = m.request.supplier;
    if (m.request.summary) o["summary"] = true;
    if (!m.request.agingRanges.isEmpty()) {
      QJsonArray ranges;
      for (int r : m.request.agingRanges) ranges.append(r);
      o["ranges"] = ranges;
    }
  } else if (m.type == Type::Error) {
    o["message"] = m.message;
  }
  // Compact JSON has no line breaks of its own and escapes those inside texts, so the added "\n"
  // is the only one and marks the end of the message.
  return QJsonDocument(o).toJson(QJsonDocument::Compact) + '\n';
}

std::optional<Message> decode(const QByteArray& line, QString* error) {
  auto bad = [&](const QString& why) -> std::optional<Message> {
    if (error) *error = why;
    return std::nullopt;
  };
  // Checked before parsing, so an overlong line costs no JSON work. A "\n" still on the line
  // counts towards the limit.
  if (line.size() > kMaxLine) return bad(QStringLiteral("mensagem longa demais"));
  QJsonParseError err;
  const QJsonDocument doc = QJsonDocument::fromJson(line.trimmed(), &err);
  if (err.error != QJsonParseError::NoError || !doc.isObject()) return bad(QStringLiteral("mensagem ilegível"));
  const QJsonObject o = doc.object();
  if (o.value("v").toInt(-1) != kVersion || !o.value("v").isDouble())
    return bad(QStringLiteral("versão de mensagem não suportada"));
  const QString type = o.value("type").toString();
  Message m;
  if (type == "load") {
    m.type = Type::Load;
    // Aged payables carry their ranges in place of a layout file.
    QVector<int> ranges;
    const QJsonValue rv = o.value("ranges");
    if (!rv.isUndefined()) {
      if (!rv.isArray() || rv.toArray().isEmpty()) return bad(QStringLiteral("faixas de dias inválidas"));
      for (const QJsonValue& r : rv.toArray()) {
        // The floor test refuses fractions such as 30.5, and the bounds ensure that the conversion
        // to int fits. The order of the ranges is not checked.
        if (!r.isDouble() || r.toDouble() != std::floor(r.toDouble()) || r.toDouble() < 1 || r.toDouble() > 1e6)
          return bad(QStringLiteral("faixas de dias inválidas"));
        ranges << int(r.toDouble());
      }
    }
    if (ranges.isEmpty() && (!o.value("layout").isString() || o.value("layout").toString().isEmpty()))
      return bad(QStringLiteral("pedido sem layout"));
    // Still needed after the test above, which skips the layout when there are ranges:
    // {"ranges":[30],"layout":5} is caught only here.
    if (!o.value("layout").isUndefined() && !o.value("layout").isString()) return bad(QStringLiteral("layout inválido"));
    if (!o.value("supplier").isUndefined() && !o.value("supplier").isString())
      return bad(QStringLiteral("fornecedor inválido"));
    if (!o.value("summary").isUndefined() && !o.value("summary").isBool()) return bad(QStringLiteral("resumo inválido"));
    if (!o.value("table").isUndefined() && !o.value("table").isString()) return bad(QStringLiteral("tabela inválida"));
    if (!o.value("code").isUndefined() && !o.value("code").isDouble()) return bad(QStringLiteral("código de relatório inválido"));
    const auto start = dayValue(o.value("start"));
    const auto end = dayValue(o.value("end"));
    if (!start || !end) return bad(QStringLiteral("período inválido"));
    // Nothing can fail from here on. Absent keys come out as an empty text, 0 or false.
    m.request.layoutPath = o.value("layout").toString();
    m.request.tablePath = o.value("table").toString();
    m.request.reportCode = o.value("code").toInt();
    m.request.periodStart = *start;
    m.request.periodEnd = *end;
    m.request.supplier = o.value("supplier").toString();
    m.request.summary = o.value("summary").toBool();
    m.request.agingRanges = ranges;
  } else if (type == "ping") {
    m.type = Type::Ping;
  } else if (type == "quit") {
    m.type = Type::Quit;
  } else if (type == "ok") {
    m.type = Type::Ok;
  } else if (type == "busy") {
    m.type = Type::Busy;
  } else if (type == "error") {
    m.type = Type::Error;
    // A missing text is not an error: the message is still an Error, with an empty reason.
    m.message = o.value("message").toString();
  } else {
    return bad(QStringLiteral("tipo de mensagem desconhecido"));
  }
  return m;
}

QString defaultServerName() {
  const QString env = qEnvironmentVariable("RELCP_VIEWER_SERVER");
  // A variable that is set but empty counts as not set.
  if (!env.isEmpty()) return env;
  return QStringLiteral("relcp-viewer-") + QString::fromStdString(os::userId());
}

// The name is converted to the file system's encoding and back, since the channel is a path. An
// empty result from channelPath is the sign of failure.
std::optional<QString> channelName(const QString& serverName, QString* error) {
  std::string why;
  const std::string name = os::channelPath(QFile::encodeName(serverName).toStdString(), &why);
  if (name.empty()) {
    if (error) *error = QString::fromStdString(why);
    return std::nullopt;
  }
  return QFile::decodeName(QByteArray::fromStdString(name));
}

}  // namespace runner::proto
