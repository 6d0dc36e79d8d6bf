// The report menu without widgets: which buttons are usable, the period panel
// over table Periodo, the report code and period, and the dispatch to the
// builder of the code. The window mirrors this state onto its controls.
//
// Thread-safety: none; the window's thread only.
#pragma once

#include <QString>
#include <QStringList>
#include <map>
#include <optional>

#include "menu/Dispatch.h"
#include "reports/ReportContext.h"

namespace menu {

// The buttons that DesabilitaMenu disables: the catalog's locked ones and "Sair".
QStringList disabledWhileEntering();
// Every button whose state the menu keeps: the catalog's report buttons and "Sair".
QStringList menuButtons();

class ReportMenu {
 public:
  // `ctx` carries the tables, clock, message sink, report component and chart;
  // its code and period are overwritten at every request.
  ReportMenu(reports::ReportContext ctx, Dispatch& dispatch);

  // --- state ---
  bool enabled(const QString& button) const;
  bool panelVisible() const { return panelVisible_; }
  int reportCode() const { return ctx_.reportCode; }  // PainelPeriodo.Tag
  double periodStart() const { return ctx_.periodStart; }
  double periodEnd() const { return ctx_.periodEnd; }
  // True from the moment a builder is called until it returns: no other
  // request (button, "Montar Relatório", "Cancelar") acts meanwhile.
  bool busy() const { return busy_; }

  void DesabilitaMenu();
  void HabilitaMenu();

  // --- report button: open the period panel for `code` ---
  // False (nothing done) while a builder runs. Engine errors propagate.
  bool openPeriod(int code);

  // --- the two date boxes, bound to Periodo.DataInicial / DataFinal ---
  static constexpr const char* kDataInicial = "DataInicial";
  static constexpr const char* kDataFinal = "DataFinal";
  // The field's value as the box shows it ("dd/mm/yy"), "" for no date or a closed table.
  QString fieldDateText(const QString& field) const;
  // The error text for a box text that is not a date, nullopt when it is one
  // (an empty box is no date, and valid).
  std::optional<QString> checkDate(const QString& text) const;
  // Writes the box text into the record being edited; returns the error text
  // and writes nothing when the text is not a date.
  std::optional<QString> storeDate(const QString& field, const QString& text);

  // --- "Cancelar" ---
  void cancelPanel();

  // --- "Montar Relatório" ---
  enum class Outcome {
    Ignored,             // a builder is running
    BadStartDate,  // message shown, nothing else done
    BadEndDate,
    Finished,            // builder returned (or none for the code): back in the menu state
    BuilderFailed,    // builder raised: error shown, panel stays, buttons stay disabled
  };
  // The two texts are what the date boxes show.
  Outcome buildReport(const QString& startText, const QString& endText);

  // --- aged payables, from the window's aging panel ---
  // The day a date box shows ("dd/mm/yy" with the workstation's separator);
  // nullopt for an empty box or a text that is no date.
  std::optional<double> dayOfBox(const QString& text) const;
  // The box text of a day.
  QString boxTextOf(double day) const;
  // Runs reports::MontaAging as of the date the box shows, with the default
  // ranges, every supplier and the summary (the viewer widens them), as
  // "Montar Relatório" runs a builder: no other request acts meanwhile, an
  // error is shown. BadEndDate (message shown) for a box without a date; the
  // menu's own state is not touched.
  Outcome buildAging(const QString& boxText);

  reports::ReportContext& context() { return ctx_; }

 private:
  void setEnabled(const QStringList& names, bool on);

  reports::ReportContext ctx_;
  Dispatch& dispatch_;
  std::map<QString, bool> enabled_;
  bool panelVisible_ = false;
  bool busy_ = false;
};

}  // namespace menu
