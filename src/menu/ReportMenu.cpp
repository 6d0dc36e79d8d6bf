/*
 * Takes a report request from button to builder over one record of Periodo. openPeriod disables
 * the buttons and puts the record in edit; buildReport checks and stores the two box texts, reads
 * the period back into ctx_, closes the table and calls the builder for the code. cancelPanel
 * leaves the panel without a builder. buildAging uses neither Periodo nor the panel and works on a
 * copy of the context. These four share busy_, which is set during a run and turns away requests
 * that arrive meanwhile.
 */
#include "menu/ReportMenu.h"

#include <QRegularExpression>
#include <exception>

#include "calendar/Calendar.h"
#include "os/LockWaitStatus.h"
#include "os/MessageText.h"
#include "store/DateFormat.h"
#include "reports/Aging.h"
#include "reports/Catalog.h"

namespace menu {

namespace {
constexpr const char* kExitButton = "BitBtn2";
}

QStringList disabledWhileEntering() {
  QStringList names;
  for (const reports::ReportEntry& e : reports::kCatalog)
    if (e.lockedByPanel) names << e.button;
  names << kExitButton;
  return names;
}

QStringList menuButtons() {
  QStringList names;
  for (const reports::ReportEntry& e : reports::kCatalog) names << e.button;
  names << kExitButton;
  return names;
}

ReportMenu::ReportMenu(reports::ReportContext ctx, Dispatch& dispatch) : ctx_(ctx), dispatch_(dispatch) {
  for (const QString& n : menuButtons()) enabled_[n] = true;
}

// A name the menu does not keep counts as disabled; find is used so that asking does not add it to
// the map.
bool ReportMenu::enabled(const QString& button) const {
  auto it = enabled_.find(button);
  return it != enabled_.end() && it->second;
}

void ReportMenu::setEnabled(const QStringList& names, bool on) {
  for (const QString& n : names) enabled_[n] = on;
}

// Both calls use the same list, so enabling restores just the buttons that disabling took away.
void ReportMenu::DesabilitaMenu() { setEnabled(disabledWhileEntering(), false); }
void ReportMenu::HabilitaMenu() { setEnabled(disabledWhileEntering(), true); }

bool ReportMenu::openPeriod(int code) {
  if (busy_) return false;
  store::Table& periodTable = ctx_.tables.Periodo;
  // The charts fill DespCons on its primary index.
  if (reports::isChart(code)) ctx_.tables.DespCons.setIndexName("");
  DesabilitaMenu();
  panelVisible_ = true;
  ctx_.reportCode = code;
  if (!periodTable.active()) periodTable.open();
  // A table already in Edit or Insert is left alone, so a repeated request keeps the dates typed
  // so far. From Browse, an empty table gets a new record and any other has its current record
  // edited.
  if (periodTable.state() == store::DataSetState::Browse) {
    if (periodTable.recordCount() == 0)
      periodTable.append();
    else
      periodTable.edit();
  }
  return true;
}

QString ReportMenu::fieldDateText(const QString& field) const {
  const store::Table& periodTable = ctx_.tables.Periodo;
  if (!periodTable.active()) return {};
  const double day = periodTable.asDateTime(field);
  // Day 0 is taken as "no date" and shown as an empty box.
  if (day == 0) return {};
  const QChar sep = ctx_.engine.dateFormat().dateSeparator;
  return calendar::date(day).toString(QString("dd%1MM%1yy").arg(sep));
}

namespace {

// The box text with its mask blanks as spaces; "" when no digit was typed.
QString withoutBlanks(const QString& text) {
  // An untouched "__/__/__" has no digit and becomes "", a valid empty box. A half-typed
  // "05/__/__" becomes "05/  /  " and is later refused as a date.
  QString t = text;
  t.replace('_', ' ');
  static const QRegularExpression digit("\\d");
  return t.contains(digit) ? t : QString();
}

// The mask's shape (two digits each, the workstation's separator between),
// read as day, month and year the way the box shows them.
std::optional<double> dayFromMask(const QString& text, QChar sep) {
  // The fixed positions matter as much as the length: "5/3/2024" also has 8 characters, but its
  // third one is not the separator. Only the shape is tested here, so "99/99/99" still reaches
  // parseParts, and an empty answer from there is passed on as nullopt.
  if (text.size() != 8 || text[2] != sep || text[5] != sep) return std::nullopt;
  for (int i : {0, 1, 3, 4, 6, 7})
    if (text[i] < u'0' || text[i] > u'9') return std::nullopt;
  const auto d = calendar::parseParts(text, sep, u"dmy");
  if (!d) return std::nullopt;
  return calendar::dayNumber(*d);
}

}  // namespace

std::optional<double> ReportMenu::dayOfBox(const QString& text) const {
  const QString t = withoutBlanks(text);
  if (t.isEmpty()) return std::nullopt;
  return dayFromMask(t, ctx_.engine.dateFormat().dateSeparator);
}

QString ReportMenu::boxTextOf(double day) const {
  const QChar sep = ctx_.engine.dateFormat().dateSeparator;
  return calendar::date(day).toString(QString("dd%1MM%1yy").arg(sep));
}

ReportMenu::Outcome ReportMenu::buildAging(const QString& boxText) {
  if (busy_) return Outcome::Ignored;
  const auto day = dayOfBox(boxText);
  // dayOfBox gives nullopt both for an empty box and for a bad date, so the two are told apart
  // here. For a box that is not empty, checkDate repeats the test that just failed and therefore
  // holds a text to show.
  if (!day) {
    ctx_.messages.message(withoutBlanks(boxText).isEmpty() ? QStringLiteral("Informe a data da posição.")
                                                        : *checkDate(boxText));
    return Outcome::BadEndDate;
  }
  busy_ = true;
  // Clears busy_ on every way out, exceptions included; otherwise one failed run would block the
  // menu for good.
  struct Release {
    bool& busy;
    ~Release() { busy = false; }
  } release{busy_};
  // Changes go to a copy, so the report code and period of an open panel stay as they were.
  reports::ReportContext ctx = ctx_;
  // Aging looks at a single day, so the period starts and ends on it.
  ctx.periodStart = ctx.periodEnd = *day;
  ctx.supplier.clear();
  ctx.summary = true;
  try {
    reports::MontaAging(ctx, reports::kAgingRanges);
  } catch (const std::exception& e) {
    ctx_.messages.error(os::userMessage(e));
    return Outcome::BuilderFailed;
  }
  return Outcome::Finished;
}

std::optional<QString> ReportMenu::checkDate(const QString& text) const {
  const QString t = withoutBlanks(text);
  if (t.isEmpty()) return std::nullopt;
  if (dayFromMask(t, ctx_.engine.dateFormat().dateSeparator)) return std::nullopt;
  return QString("'%1' não é uma data válida").arg(os::clipEcho(t));
}

// A nullopt does not prove that anything was written: outside Edit and Insert a valid text is
// dropped without a message. The dereference further down relies on checkDate having accepted the
// same text.
std::optional<QString> ReportMenu::storeDate(const QString& field, const QString& text) {
  if (auto err = checkDate(text)) return err;
  store::Table& periodTable = ctx_.tables.Periodo;
  const auto st = periodTable.state();
  if (st != store::DataSetState::Edit && st != store::DataSetState::Insert) return std::nullopt;
  const QString t = withoutBlanks(text);
  if (t.isEmpty())
    periodTable.clearField(field);
  else
    periodTable.setAsDateTime(field, *dayFromMask(t, ctx_.engine.dateFormat().dateSeparator));
  return std::nullopt;
}

void ReportMenu::cancelPanel() {
  // During a run this would bring the buttons back and close Periodo under the builder.
  if (busy_) return;
  HabilitaMenu();
  panelVisible_ = false;
  store::Table& periodTable = ctx_.tables.Periodo;
  if (periodTable.active()) {
    periodTable.cancel();
    periodTable.close();
  }
}

ReportMenu::Outcome ReportMenu::buildReport(const QString& startText, const QString& endText) {
  if (busy_) return Outcome::Ignored;
  // Both texts are checked before any state changes, so after a bad date the panel and the record
  // are as they were and the user can correct the box.
  if (auto err = checkDate(startText)) {
    ctx_.messages.message(*err);
    return Outcome::BadStartDate;
  }
  if (auto err = checkDate(endText)) {
    ctx_.messages.message(*err);
    return Outcome::BadEndDate;
  }

  store::Table& periodTable = ctx_.tables.Periodo;
  busy_ = true;
  struct Release {
    bool& b;
    ~Release() { b = false; }
  } release{busy_};

  try {
    // After a failed builder Periodo is closed while the panel stays up: a
    // new press takes the dates the boxes show, as a fresh request would.
    if (!periodTable.active()) {
      periodTable.open();
      if (periodTable.recordCount() == 0)
        periodTable.append();
      else
        periodTable.edit();
    }
    // The returned errors can be ignored, as both texts have passed checkDate above.
    storeDate(kDataInicial, startText);
    storeDate(kDataFinal, endText);
    // Only a record in Edit is posted; one appended to an empty table is read below while still in
    // Insert.
    if (periodTable.state() == store::DataSetState::Edit) {
      try {
        periodTable.post();
      } catch (const std::exception&) {
        // A failed post is ignored: the dates typed are still read below.
      }
    }
    // The dates must be taken into ctx_ before the close two lines down.
    ctx_.periodStart = periodTable.asDateTime(kDataInicial);
    ctx_.periodEnd = periodTable.asDateTime(kDataFinal);
    periodTable.close();

    // A table held by another program is waited for a few seconds, said on the status line.
    const os::LockWaitStatus waitShown(ctx_.messages);
    // find returns a copy, so replacing the entry during the run does not destroy the function
    // being called.
    if (BuilderFn builder = dispatch_.find(ctx_.reportCode)) builder(ctx_);
  } catch (const std::exception& e) {
    ctx_.messages.error(os::userMessage(e));
    if (periodTable.active()) periodTable.close();
    return Outcome::BuilderFailed;
  }

  // Reached only when nothing was thrown; the failure path has returned with the panel up and the
  // buttons disabled.
  HabilitaMenu();
  panelVisible_ = false;
  // Periodo was closed before the builder, so it is active here only if it was opened again during
  // the run.
  if (periodTable.active()) {
    periodTable.cancel();
    periodTable.close();
  }
  return Outcome::Finished;
}

}  // namespace menu
