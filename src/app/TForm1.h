// The main window: the report menu, the period panel, the login panel's
// controls and the expense chart, all panels of this one window. It only
// wires events to the logic of src/menu and mirrors that logic's state.
//
// Thread-safety: none; the user-interface thread only.
#pragma once

#include <QPointer>
#include <QPushButton>
#include <QWidget>
#include <memory>

#include "data/Form1Tables.h"
#include "login/Login.h"
#include "menu/Dispatch.h"
#include "menu/ReportMenu.h"
#include "menu/Startup.h"
#include "os/Clock.h"
#include "os/MessageSink.h"
#include "runner/Report.h"
#include "reports/ReportContext.h"

class QFrame;
class QLabel;
class QLineEdit;
class QTimer;
namespace render { class ExpenseChartView; }

namespace app {

class DateBox;
class EditBox;
class QtMessageSink;

inline constexpr const char* kCaption = "NUV SISTEMAS - Módulo Financeiro";

class TForm1 : public QWidget, public reports::ExpenseChart {
  Q_OBJECT
 public:
  // `messages` null: message boxes. `launcher` is the report viewer hand-off.
  TForm1(store::Engine& engine, const os::Clock& clock, os::MessageSink* messages = nullptr,
         runner::ReportLauncher* launcher = nullptr, menu::StartupHooks hooks = {}, QWidget* parent = nullptr);
  ~TForm1() override;

  data::Form1Tables& tables() { return tables_; }
  menu::Dispatch& dispatch() { return dispatch_; }
  menu::ReportMenu& reportMenu() { return *menu_; }
  menu::Startup& startup() { return startup_; }
  runner::TReport& relatorio() { return relatorio_; }
  // What the login and the start-up checks work with (tables, clock, messages).
  login::LoginContext& loginContext() { return loginCtx_; }
  // The heartbeat timer (60000 ms); tests shorten it.
  QTimer* timer1() const { return Timer1; }

  // The start-up sequence, once per run (FormActivate).
  void FormActivate();
  void FechaTabelas();
  // Login state: PainelLogin covers the menu, which cannot be reached.
  void showLoginPanel();
  // After a successful login: the menu is usable and the period panel moves.
  void releaseMenu(bool movePeriodPanel = true);
  // The button that Esc presses (BotCancSenha at start).
  QPushButton* cancelButton() const { return cancelButton_; }
  void setCancelButton(QPushButton* b) { cancelButton_ = b; }

  // Phase 3 of the expense charts.
  void showChart(const QString& title, store::Table& despCons) override;
  render::ExpenseChartView* chartView() const { return chart_; }

 protected:
  void changeEvent(QEvent* e) override;
  void closeEvent(QCloseEvent* e) override;

 private:
  void buildWindow();
  void buildMenu(QWidget* panel);
  void buildPeriodPanel(QWidget* panel);
  void buildLoginPanel();
  void buildAgingPanel(QWidget* panel);
  void openAgingPanel();
  void closeAgingPanel();
  void buildAging();
  void focusOrder();
  void syncMenu();

  void reportButton(int code, QPushButton* button);
  void focusOrigin();
  void BitBtn10Click();  // "Montar Relatório"
  void BitBtn4Click();   // "Cancelar"
  void BitBtn2Click();   // "Sair"
  void BitBtn12Click();  // "Fechar Gráfico"
  void Timer1Timer();
  void BotOkSenhaClick();
  void leftName();
  void enterInDate(DateBox* box);
  void leftDate(DateBox* box);
  bool storeBox(DateBox* box);

  store::Engine& engine_;
  const os::Clock& clock_;
  std::unique_ptr<QtMessageSink> ownSink_;
  os::MessageSink& messages_;
  data::Form1Tables tables_;
  runner::TReport relatorio_;
  menu::Dispatch dispatch_;
  std::unique_ptr<menu::ReportMenu> menu_;
  menu::Startup startup_;
  login::LoginContext loginCtx_;

  QFrame* PainelRelatorios = nullptr;
  QFrame* PainelPeriodo = nullptr;
  QFrame* PainelLogin = nullptr;
  DateBox* DBEditDataInicial = nullptr;
  DateBox* DBEditDataFinal = nullptr;
  QPushButton* BitBtn10 = nullptr;
  QPushButton* BitBtn4 = nullptr;
  QPushButton* BitBtn12 = nullptr;
  // Aged payables: a button in the menu's free space below "Sair" and a
  // panel with the one date it asks for, over the period panel's place.
  QPushButton* agingButton_ = nullptr;
  QFrame* agingPanel_ = nullptr;
  DateBox* agingDate_ = nullptr;
  QPointer<QPushButton> cancelBeforeAging_;  // Esc's button before the panel opened
  QPushButton* BotCancSenha = nullptr;
  QPushButton* BotOkSenha = nullptr;
  QPushButton* BitBtn1 = nullptr;
  EditBox* EditNome = nullptr;
  EditBox* EditSenhaU = nullptr;
  render::ExpenseChartView* chart_ = nullptr;
  QTimer* Timer1 = nullptr;
  QPointer<QPushButton> cancelButton_;
  QPointer<QPushButton> origin_;  // the report button that last opened the panel
};

}  // namespace app
