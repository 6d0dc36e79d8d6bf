/*
 * Builds one fixed-size window of stacked panels and turns clicks, focus changes, Esc and
 * activation into calls on menu_ and startup_. The first activation runs the start-up steps and
 * ends either in the menu or in the login panel, which frees the menu through ValidaLogin's
 * callback. A report button opens the period panel, its two dates go into the record through
 * storeBox, and BitBtn10Click builds the report; a chart comes back through showChart and covers
 * the menu. After a change of state the handlers call syncMenu first and set the focus afterwards,
 * because a disabled control cannot take it. cancelButton_ (what Esc presses) and origin_ (where
 * the focus returns) are shared between the panels.
 */
#include "app/TForm1.h"

#include "calendar/Calendar.h"

#include <QApplication>
#include <QCoreApplication>
#include <QCloseEvent>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QShortcut>
#include <QTimer>
#include <exception>

#include "app/Controls.h"
#include "render/ExpenseChartView.h"
#include "app/Pictures.h"
#include "app/QtMessageSink.h"
#include "login/Credentials.h"
#include "os/MessageText.h"
#include "store/DateFormat.h"
#include "store/SuitePaths.h"
#include "reports/Catalog.h"

namespace app {

namespace {

const QColor kNavy(0, 0, 128);
const QColor kMaroon(128, 0, 0);
const QColor kRed(255, 0, 0);

QFont makeFont(const QString& family, int pixels, bool bold) {
  QFont f(family);
  // Pixels, not points: the controls have fixed pixel geometry, and a point size would grow with
  // the screen's DPI and overflow them.
  f.setPixelSize(pixels);
  f.setBold(bold);
  return f;
}

// Text colour for the enabled look only: a disabled control keeps its greyed text.
void setTextColour(QWidget* w, QPalette::ColorRole role, const QColor& c) {
  QPalette p = w->palette();
  p.setColor(QPalette::Active, role, c);
  // With the Active group alone the text would change colour whenever the window loses activation.
  p.setColor(QPalette::Inactive, role, c);
  w->setPalette(p);
}

QFrame* panel(QWidget* parent, const char* name, QRect geom) {
  auto* f = new QFrame(parent);
  f->setObjectName(name);
  f->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  f->setLineWidth(1);
  // The panels overlap, and a child widget that does not fill its background lets what lies
  // beneath show through.
  f->setAutoFillBackground(true);
  f->setGeometry(geom);
  return f;
}

QLabel* label(QWidget* parent, const char* name, const QString& text, const QFont& font) {
  auto* l = new QLabel(text, parent);
  l->setObjectName(name);
  l->setFont(font);
  return l;
}

QLabel* textLabel(QWidget* parent, const char* name, const QString& text, QPoint at, const QFont& font,
                  const QColor& colour) {
  QLabel* l = label(parent, name, text, font);
  setTextColour(l, QPalette::WindowText, colour);
  l->move(at);
  // There is no layout to size the label, so it takes its size from its text and font, both of
  // which must be set by now.
  l->adjustSize();
  return l;
}

QLabel* titleBar(QWidget* parent, const char* name, const QString& text, QRect geom, const QFont& font) {
  QLabel* l = label(parent, name, text, font);
  l->setAlignment(Qt::AlignCenter);
  l->setAutoFillBackground(true);
  QPalette p = l->palette();
  p.setColor(QPalette::Window, kNavy);
  p.setColor(QPalette::WindowText, Qt::white);
  l->setPalette(p);
  l->setFrameStyle(QFrame::Panel | QFrame::Raised);
  l->setGeometry(geom);
  return l;
}

BitBtn* makeButton(QWidget* parent, const char* name, const QString& caption, QRect geom, const QFont& font,
                   const QColor& colour) {
  auto* b = new BitBtn(caption, parent);
  // The name is functional: focusOrder, syncMenu and openAgingPanel find buttons by it. One
  // renamed here alone drops silently out of the Tab order, the enabling or the Esc handling.
  b->setObjectName(name);
  b->setFont(font);
  setTextColour(b, QPalette::ButtonText, colour);
  b->setGeometry(geom);
  b->setAutoDefault(false);
  return b;
}

}  // namespace

// Members initialise in the header's order, which matters: ownSink_ must exist before messages_
// binds to it, and messages_ and tables_ before startup_ and loginCtx_ take them. The engine, the
// clock and a sink passed in are held by reference, so the caller keeps them alive longer than the
// window.
TForm1::TForm1(store::Engine& engine, const os::Clock& clock, os::MessageSink* messages,
               runner::ReportLauncher* launcher, menu::StartupHooks hooks, QWidget* parent)
    : QWidget(parent),
      engine_(engine),
      clock_(clock),
      ownSink_(messages ? nullptr : std::make_unique<QtMessageSink>(this)),
      messages_(messages ? *messages : *ownSink_),
      tables_(engine),
      relatorio_(launcher),
      startup_(engine, messages_, std::move(hooks)),
      loginCtx_{engine_, tables_, clock_, messages_, QCoreApplication::applicationDirPath()} {
  setObjectName("Form1");
  engine_.session(data::kSessao2);  // the window's named session, alive for the whole run
  try {
    relatorio_.ReportDir = engine_.suitePath(store::kReportFolder);
  } catch (const std::exception&) {
    // When suitePath throws, the path is joined by hand, so the window still opens and ReportDir
    // still has a value.
    relatorio_.ReportDir = engine_.suiteDir() + '/' + store::kReportFolder;
  }

  // The last entry passes the window itself as the chart display, which is how showChart is
  // reached.
  reports::ReportContext ctx{engine_, tables_, clock_, messages_, relatorio_, this};
  // Must come before buildWindow, which calls syncMenu and there reads menu_.
  menu_ = std::make_unique<menu::ReportMenu>(ctx, dispatch_);

  buildWindow();

  Timer1 = new QTimer(this);
  Timer1->setObjectName("Timer1");
  Timer1->setInterval(60000);
  connect(Timer1, &QTimer::timeout, this, &TForm1::Timer1Timer);
  Timer1->start();
}

// Defaulted here and not in the header, where QtMessageSink is only declared: unique_ptr needs the
// complete type to delete it.
TForm1::~TForm1() = default;

void TForm1::buildWindow() {
  setWindowTitle(QString::fromUtf8(kCaption));
  setFont(makeFont("MS Sans Serif", 11, false));
  // FormCreate: 640 x 480 outside; the client area inside the classic frame is 632 x 453.
  setFixedSize(632, 453);
  if (QScreen* s = QGuiApplication::primaryScreen()) {
    const QRect area = s->availableGeometry();
    // move places the outer frame, hence the halves of 640 x 480 and not of the client size. On an
    // available area of 1920 x 1040 at 0, 0 the centre is 959, 519 and the window goes to 639,
    // 279.
    move(area.center() - QPoint(640 / 2, 480 / 2));
  }

  PainelRelatorios = panel(this, "PainelRelatorios", QRect(0, 0, 632, 453));
  buildMenu(PainelRelatorios);

  buildLoginPanel();

  BitBtn12 = makeButton(this, "BitBtn12", "Fechar Gráfico", QRect(452, 418, 163, 25),
                        makeFont("MS Sans Serif", 13, true), kNavy);
  BitBtn12->hide();
  connect(BitBtn12, &QPushButton::clicked, this, &TForm1::BitBtn12Click);

  // Runs after the builders, since it looks the controls up by name and passes over those not yet
  // created.
  focusOrder();

  auto* esc = new QShortcut(QKeySequence(Qt::Key_Escape), this);
  connect(esc, &QShortcut::activated, this, [this] {
    // cancelButton_ changes with the panel in front, so it is read at each key press. Visibility
    // and enabling also count the parents: Esc does nothing when the button's panel is hidden or
    // disabled.
    if (cancelButton_ && cancelButton_->isVisible() && cancelButton_->isEnabled()) cancelButton_->click();
  });
  cancelButton_ = BotCancSenha;
  syncMenu();
  // Until the start-up sequence has run nothing of the menu may start a
  // report: the click that activates the window would otherwise do so.
  PainelRelatorios->setEnabled(false);
}

void TForm1::buildMenu(QWidget* p) {
  // Created first, so the panel's later children are stacked above the picture.
  auto* Image1 = new QLabel(p);
  Image1->setObjectName("Image1");
  Image1->setGeometry(1, 1, 630, 451);
  Image1->setPixmap(drawBackground(Image1->size()));

  auto* Label24 = textLabel(p, "Label24", "Relatórios de Contas a Pagar", QPoint(24, 16),
                            makeFont("MS Sans Serif", 19, true), Qt::white);
  Label24->setAttribute(Qt::WA_TranslucentBackground);

  const QFont f13 = makeFont("MS Sans Serif", 13, true);
  // Where each report button sits; its name and caption come from the catalog.
  struct Def {
    int code;
    int left, top, width;
    QColor colour;
  };
  // Rows run from x 184 to 472 with a gap of one pixel between buttons: 184 + 125 = 309, the next
  // starts at 310; 310 + 129 = 439, the next at 440; 440 + 32 = 472. A changed width has to be
  // made up in the same row.
  const Def defs[] = {
      {3, 184, 64, 255, kNavy},     {31, 440, 64, 32, kNavy},     {1, 184, 94, 288, kNavy},
      {2, 184, 124, 288, kNavy},    {5, 184, 154, 288, kNavy},    {6, 184, 184, 288, kNavy},
      {7, 184, 214, 125, kMaroon},  {9, 310, 214, 129, kMaroon},  {91, 440, 214, 32, kNavy},
      {8, 184, 244, 125, kMaroon},  {11, 310, 244, 162, kMaroon}, {4, 184, 274, 288, kNavy},
  };
  for (const Def& d : defs) {
    // The result is dereferenced without a check, so a code may stand in defs only if the catalog
    // has it.
    const reports::ReportEntry& r = *reports::findReport(d.code);
    BitBtn* b = makeButton(p, r.button, QString::fromUtf8(r.caption), QRect(d.left, d.top, d.width, 30), f13, d.colour);
    if (r.chart) {
      b->setIcon(pieIcon());
      b->setIconSize(QSize(16, 16));
    }
    // The click handler outlives defs and the loop variable, so it keeps its own copy of the code.
    const int code = d.code;
    connect(b, &QPushButton::clicked, this, [this, code, b] { reportButton(code, b); });
    // Kept apart because BotOkSenhaClick gives it the focus and Esc after a login. It stays null
    // if no listed entry has this name, which that method allows for.
    if (QLatin1String(r.button) == QLatin1String("BitBtn1")) BitBtn1 = b;
  }
  BitBtn* quitButton =
      makeButton(p, "BitBtn2", "Sair", QRect(184, 304, 288, 30), makeFont("MS Sans Serif", 16, true), kRed);
  connect(quitButton, &QPushButton::clicked, this, &TForm1::BitBtn2Click);

  buildPeriodPanel(p);
  buildAgingPanel(p);

  chart_ = new render::ExpenseChartView(p);
  // The chart ends at y 411, which leaves the strip below free for "Fechar Gráfico" at y 418. That
  // button is a child of the window, not of this panel.
  chart_->setGeometry(2, 1, 628, 410);
  chart_->hide();
}

void TForm1::buildPeriodPanel(QWidget* p) {
  // A starting place only: releaseMenu or BotOkSenhaClick later moves the panel to 180, 104.
  PainelPeriodo = panel(p, "PainelPeriodo", QRect(51, 88, 277, 138));
  PainelPeriodo->hide();
  const QFont bold = makeFont("MS Sans Serif", 11, true);
  titleBar(PainelPeriodo, "Panel6", "Periodo", QRect(3, 3, 270, 25), bold);
  textLabel(PainelPeriodo, "Label25", "Data Inicial", QPoint(46, 41), font(), kNavy);
  textLabel(PainelPeriodo, "Label26", "Data Final", QPoint(50, 69), font(), kNavy);

  const QChar sep = engine_.dateFormat().dateSeparator;
  DBEditDataInicial = new DateBox(sep, PainelPeriodo);
  DBEditDataInicial->setObjectName("DBEditDataInicial");
  DBEditDataInicial->setGeometry(116, 39, 100, 24);
  DBEditDataFinal = new DateBox(sep, PainelPeriodo);
  DBEditDataFinal->setObjectName("DBEditDataFinal");
  DBEditDataFinal->setGeometry(116, 66, 100, 24);
  // Both boxes share the same handlers, which tell them apart by comparing the pointer with
  // DBEditDataInicial.
  for (DateBox* box : {DBEditDataInicial, DBEditDataFinal}) {
    connect(box, &DateBox::enterPressed, this, [this, box] { enterInDate(box); });
    connect(box, &DateBox::focusLeft, this, [this, box] { leftDate(box); });
  }

  BitBtn10 = makeButton(PainelPeriodo, "BitBtn10", "Montar Relatório", QRect(134, 104, 129, 25), font(), kNavy);
  BitBtn4 = makeButton(PainelPeriodo, "BitBtn4", "Cancelar", QRect(15, 104, 108, 25), font(), kRed);
  connect(BitBtn10, &QPushButton::clicked, this, &TForm1::BitBtn10Click);
  connect(BitBtn4, &QPushButton::clicked, this, &TForm1::BitBtn4Click);
}

void TForm1::buildAgingPanel(QWidget* p) {
  agingButton_ = makeButton(p, "AgingButton", "Contas em Aberto por Atraso", QRect(184, 344, 288, 30),
                            makeFont("MS Sans Serif", 13, true), kNavy);
  // Outside the menu's Tab order, which stays as it is.
  agingButton_->setFocusPolicy(Qt::ClickFocus);
  connect(agingButton_, &QPushButton::clicked, this, &TForm1::openAgingPanel);

  // The same spot the period panel is moved to, so the two must not be open together;
  // openAgingPanel and syncMenu see to that.
  agingPanel_ = panel(p, "AgingPanel", QRect(180, 104, 277, 110));
  agingPanel_->hide();
  titleBar(agingPanel_, "AgingTitle", "Posição em", QRect(3, 3, 270, 25), makeFont("MS Sans Serif", 11, true));
  textLabel(agingPanel_, "AgingLabel", "Data", QPoint(80, 41), font(), kNavy);
  agingDate_ = new DateBox(engine_.dateFormat().dateSeparator, agingPanel_);
  agingDate_->setObjectName("AgingDate");
  agingDate_->setGeometry(116, 39, 100, 24);
  auto* buildButton =
      makeButton(agingPanel_, "AgingBuild", "Montar Relatório", QRect(134, 76, 129, 25), font(), kNavy);
  auto* cancelButton = makeButton(agingPanel_, "AgingCancel", "Cancelar", QRect(15, 76, 108, 25), font(), kRed);
  // Enter just moves on. Unlike the period dates, this one is not stored on the way; buildAging
  // reads it from the box.
  connect(agingDate_, &DateBox::enterPressed, buildButton, [buildButton] { buildButton->setFocus(); });
  connect(buildButton, &QPushButton::clicked, this, &TForm1::buildAging);
  connect(cancelButton, &QPushButton::clicked, this, &TForm1::closeAgingPanel);
}

void TForm1::openAgingPanel() {
  if (menu_->busy() || menu_->panelVisible()) return;
  agingPanel_->show();
  agingPanel_->raise();
  // Called once the panel is shown, because syncMenu reads that to disable the menu buttons and
  // agingButton_.
  syncMenu();
  agingDate_->setText(menu_->boxTextOf(calendar::dayNumber(clock_.today())));
  agingDate_->setFocus();
  agingDate_->setCursorPosition(0);
  // Saved before it is replaced. As agingButton_ is disabled while the panel is open, a second
  // click cannot save the panel's own "Cancelar" here.
  cancelBeforeAging_ = cancelButton_;
  cancelButton_ = agingPanel_->findChild<QPushButton*>("AgingCancel");
}

void TForm1::closeAgingPanel() {
  if (menu_->busy()) return;
  agingPanel_->hide();
  cancelButton_ = cancelBeforeAging_;
  // Needs the panel hidden already; it enables agingButton_ again, which could not take the focus
  // below while disabled.
  syncMenu();
  agingButton_->setFocus();
}

void TForm1::buildAging() {
  using R = menu::ReportMenu::Outcome;
  R r;
  {
    const InputBlocker blocker(this);
    r = menu_->buildAging(agingDate_->displayText());
  }
  if (r == R::Ignored) return;
  // The panel's single date counts as an end date, so a refusal comes back under that name. The
  // panel then stays open for a correction; outcomes other than this one and Ignored close it.
  if (r == R::BadEndDate) {
    agingDate_->setFocus();
    return;
  }
  closeAgingPanel();
}

void TForm1::buildLoginPanel() {
  PainelLogin = panel(this, "PainelLogin", QRect(4, 4, 625, 425));
  PainelLogin->hide();
  const QFont times = makeFont("Times New Roman", 16, true);

  auto* Bevel1 = new QFrame(PainelLogin);
  Bevel1->setObjectName("Bevel1");
  Bevel1->setFrameStyle(QFrame::Box | QFrame::Sunken);
  Bevel1->setGeometry(151, 127, 331, 131);
  titleBar(PainelLogin, "Panel48", "Identificação do Usuário", QRect(155, 132, 323, 25), times);
  auto* Bevel10 = new QFrame(PainelLogin);
  Bevel10->setObjectName("Bevel10");
  Bevel10->setFrameStyle(QFrame::Box | QFrame::Sunken);
  Bevel10->setGeometry(159, 161, 234, 89);

  textLabel(PainelLogin, "Label429", "Nome", QPoint(169, 179), times, Qt::black);
  EditNome = new EditBox(PainelLogin);
  EditNome->setObjectName("EditNome");
  EditNome->setFont(times);
  EditNome->setGeometry(214, 176, 166, 27);
  textLabel(PainelLogin, "Label430", "Senha", QPoint(168, 210), times, Qt::black);
  EditSenhaU = new EditBox(PainelLogin);
  EditSenhaU->setObjectName("EditSenhaU");
  EditSenhaU->setFont(times);
  EditSenhaU->setEchoMode(QLineEdit::Password);
  EditSenhaU->setStyleSheet("lineedit-password-character: 35;");  // '#'
  EditSenhaU->setGeometry(214, 207, 73, 27);

  // The panel's face is Times throughout; only the two buttons are smaller.
  const QFont times13 = makeFont("Times New Roman", 13, true);
  BotOkSenha = makeButton(PainelLogin, "BotOkSenha", "OK", QRect(401, 175, 69, 25), times13, kNavy);
  BotCancSenha = makeButton(PainelLogin, "BotCancSenha", "Cancela", QRect(401, 204, 69, 25), times13, kRed);
  connect(BotOkSenha, &QPushButton::clicked, this, &TForm1::BotOkSenhaClick);
  // "Cancela" ends the program.
  connect(BotCancSenha, &QPushButton::clicked, this, &QWidget::close);
  // Enter moves on along the focus order; leaving the name upper-cases it.
  connect(EditNome, &EditBox::enterPressed, this, [this] { EditSenhaU->setFocus(Qt::TabFocusReason); });
  connect(EditSenhaU, &EditBox::enterPressed, this, [this] { BotOkSenha->setFocus(Qt::TabFocusReason); });
  connect(EditNome, &EditBox::focusLeft, this, &TForm1::leftName);
}

void TForm1::leftName() {
  const QString upper = login::upperCase(EditNome->text());
  // Setting an unchanged text would still move the cursor and drop the undo history.
  if (upper != EditNome->text()) EditNome->setText(upper);
}

void TForm1::BotOkSenhaClick() {
  if (!PainelLogin->isVisible()) return;
  leftName();  // a click on OK may come before the box saw its focus go
  // The lambda is run by ValidaLogin and opens the menu; the result, with completeness and the box
  // to return to, is handled after the call.
  const login::LoginResult r =
      login::ValidaLogin(loginCtx_, EditNome->text(), EditSenhaU->text(), [this] {
        // false leaves the period panel where it is: its move waits for r.complete, known once
        // ValidaLogin has returned.
        releaseMenu(false);
        EditNome->clear();
        EditSenhaU->clear();
        cancelButton_ = BitBtn1;  // Esc now opens "Contas Pagas por F. Pagto."
        if (BitBtn1) BitBtn1->setFocus();
      });
  if (r.complete) PainelPeriodo->move(180, 104);
  if (r.focus == login::Focus::Name) EditNome->setFocus();
  if (r.focus == login::Focus::Password) EditSenhaU->setFocus();
}

void TForm1::focusOrder() {
  // The report buttons by their codes (the catalog names them), the
  // window's own controls between them.
  auto buttonOf = [](int code) { return reports::findReport(code)->button; };
  const char* order[] = {buttonOf(3),  buttonOf(1),         buttonOf(2),       buttonOf(5), buttonOf(4),
                         "BitBtn2",    "DBEditDataInicial", "DBEditDataFinal", "BitBtn10",  "BitBtn4",
                         buttonOf(6),  buttonOf(8),         buttonOf(7),       buttonOf(9), buttonOf(11),
                         buttonOf(91), buttonOf(31),        "EditNome",        "EditSenhaU", "BotOkSenha",
                         "BotCancSenha", "BitBtn12"};
  // Each control found is chained to the last one found, so a missing name leaves no break: with B
  // absent from A, B, C, the Tab key goes from A to C.
  QWidget* prev = nullptr;
  for (const char* n : order) {
    auto* w = findChild<QWidget*>(n);
    if (prev && w) setTabOrder(prev, w);
    if (w) prev = w;
  }
}

// Works the whole state out afresh from menu_, the chart and the aging panel, so call it after any
// of them changes. It asks isHidden, not isVisible, because the latter is also false while the
// window itself is not yet shown.
void TForm1::syncMenu() {
  // The buttons behind the chart must not take the focus (Tab would reach
  // them unseen) nor a key press meant for "Fechar Gráfico".
  const bool behindChart = chart_ && !chart_->isHidden();
  const bool aging = agingPanel_ && !agingPanel_->isHidden();
  for (const QString& n : menu::menuButtons())
    if (auto* b = PainelRelatorios->findChild<QPushButton*>(n)) b->setEnabled(menu_->enabled(n) && !behindChart && !aging);
  PainelPeriodo->setVisible(menu_->panelVisible());
  // Also disabled while the period panel is open, since both panels use the same place.
  if (agingButton_) agingButton_->setEnabled(!behindChart && !aging && !menu_->panelVisible());
}

// Call syncMenu first: the choice depends on the period panel's visibility and on origin_ being
// enabled again. If neither case holds, the focus stays where it is.
void TForm1::focusOrigin() {
  if (!chart_->isHidden()) {
    BitBtn12->setFocus();
  } else if (origin_ && origin_->isEnabled() && !PainelPeriodo->isVisible()) {
    origin_->setFocus();
  }
}

void TForm1::FormActivate() {
  // Activation returns each time the window regains the focus, for instance after a message box,
  // so later calls must end here.
  if (startup_.startState() != menu::Startup::StartState::NotStarted) return;
  if (startup_.runSteps() == menu::Startup::StartState::Menu)
    releaseMenu(startup_.movePeriodPanel());
  else
    showLoginPanel();
}

void TForm1::showLoginPanel() {
  PainelRelatorios->setEnabled(false);  // covered: neither mouse nor Tab reaches the menu
  PainelLogin->setGeometry(4, 4, 625, 425);
  PainelLogin->show();
  PainelLogin->raise();
  if (EditNome->isEnabled() && EditNome->isVisible()) EditNome->setFocus();
  // From here Esc presses "Cancela", which closes the window.
  cancelButton_ = BotCancSenha;
}

void TForm1::releaseMenu(bool movePeriodPanel) {
  PainelLogin->hide();
  // Undoes the disabling by buildWindow or showLoginPanel. Buttons that syncMenu disabled one by
  // one stay disabled, as Qt keeps a child's own setting.
  PainelRelatorios->setEnabled(true);
  if (movePeriodPanel) PainelPeriodo->move(180, 104);
}

void TForm1::FechaTabelas() { menu::FechaTabelas(tables_); }

void TForm1::reportButton(int code, QPushButton* makeButton) {
  if (menu_->busy()) return;
  origin_ = makeButton;
  try {
    menu_->openPeriod(code);
  } catch (const std::exception& e) {
    // An exception must not escape from a slot into Qt's event loop. It ends as a message, and
    // syncMenu below still brings the controls in line with the state menu_ was left in.
    messages_.error(os::userMessage(e));
  }
  syncMenu();
  if (!menu_->panelVisible()) return;
  PainelPeriodo->raise();
  // The boxes are filled from the record after openPeriod, so text left over from an earlier
  // opening does not survive.
  DBEditDataInicial->setText(menu_->fieldDateText(menu::ReportMenu::kDataInicial));
  DBEditDataFinal->setText(menu_->fieldDateText(menu::ReportMenu::kDataFinal));
  DBEditDataInicial->setFocus();
  DBEditDataInicial->setCursorPosition(0);
}

// False means just one thing: storeDate refused the text and the user was told. With the panel
// closed, a report running or an exception reported, the result is true, so the focus is not held
// in a box the user cannot put right.
bool TForm1::storeBox(DateBox* box) {
  if (menu_->busy() || !menu_->panelVisible()) return true;
  const QString field = box == DBEditDataInicial ? menu::ReportMenu::kDataInicial : menu::ReportMenu::kDataFinal;
  try {
    if (auto err = menu_->storeDate(field, box->displayText())) {
      messages_.message(*err);
      return false;
    }
  } catch (const std::exception& e) {
    messages_.error(os::userMessage(e));
  }
  return true;
}

void TForm1::enterInDate(DateBox* box) {
  if (!storeBox(box)) {
    box->setFocus();
    return;
  }
  if (box == DBEditDataInicial)
    DBEditDataFinal->setFocus();
  else
    BitBtn10->setFocus();
}

void TForm1::leftDate(DateBox* box) {
  // Hiding the panel also takes the focus from a box; there is nothing left to check then.
  if (!PainelPeriodo->isVisible()) return;
  // The panel's two buttons check the boxes themselves ("Cancelar" needs no
  // valid date), but a valid date still goes into the record: the focus may
  // pass on to a report button that reopens the panel from it.
  QWidget* to = QApplication::focusWidget();
  if (to == BitBtn10 || to == BitBtn4) {
    // checkDate returns something when it objects to the text, so the negation means a valid date.
    // An objection passes without a message here.
    if (!menu_->checkDate(box->displayText())) storeBox(box);
    return;
  }
  // The focus change is still under way, so taking the focus back waits for the next turn of the
  // event loop. With box as the context object, the call is dropped if the box is destroyed first.
  if (!storeBox(box)) QTimer::singleShot(0, box, [box] { box->setFocus(); });
}

void TForm1::BitBtn10Click() {
  using R = menu::ReportMenu::Outcome;
  R r;
  {
    // Clicks and keys meant for the window while the report is built or the
    // viewer is awaited are dropped, never replayed afterwards.
    const InputBlocker blocker(this);
    r = menu_->buildReport(DBEditDataInicial->displayText(), DBEditDataFinal->displayText());
  }
  if (r == R::Ignored) return;
  // On a refused date the method returns before syncMenu, with the panel still open and the focus
  // on the box concerned.
  if (r == R::BadStartDate) {
    DBEditDataInicial->setFocus();
    return;
  }
  if (r == R::BadEndDate) {
    DBEditDataFinal->setFocus();
    return;
  }
  syncMenu();
  // Back on the button that opened the panel, or on "Fechar Gráfico" when
  // the chart hides the menu; never on whatever followed the panel.
  if (r == R::Finished) focusOrigin();
}

void TForm1::BitBtn4Click() {
  if (menu_->busy()) return;
  try {
    menu_->cancelPanel();
  } catch (const std::exception& e) {
    messages_.error(os::userMessage(e));
  }
  // First the panel is hidden and the menu enabled, then focusOrigin can return to the report
  // button.
  syncMenu();
  focusOrigin();
}

void TForm1::BitBtn2Click() {
  try {
    FechaTabelas();
  } catch (const std::exception& e) {
    messages_.error(os::userMessage(e));
  }
  // close leads to closeEvent, which runs the shutdown and can still refuse while a report is
  // running. An error in FechaTabelas is reported but does not stop the exit.
  close();
}

void TForm1::showChart(const QString& title, store::Table& despCons) {
  chart_->setGeometry(2, 1, 628, 410);
  // The period of the chart beside its title; an empty date shows as nothing.
  auto dayText = [](double d) { return d == 0 ? QString() : calendar::ddMmYy(calendar::date(d)); };
  // Day numbers, 0 meaning no date: 45658 and 45688 give "01/01/25 a 31/01/25"; a start of 0 with
  // 45688 gives "a 31/01/25" once trimmed; two zeros give an empty text.
  const double start = menu_->periodStart(), end = menu_->periodEnd();
  chart_->showExpenses(title, render::readDespCons(despCons),
                 start == 0 && end == 0 ? QString() : QStringLiteral("%1 a %2").arg(dayText(start), dayText(end)).trimmed());
  // The menu buttons are not touched here. The next syncMenu, which BitBtn10Click runs after the
  // build, finds the chart shown and disables them.
  chart_->show();
  chart_->raise();
  BitBtn12->show();
  BitBtn12->raise();
}

void TForm1::BitBtn12Click() {
  try {
    tables_.DespCons.close();
  } catch (const std::exception& e) {
    messages_.error(os::userMessage(e));
  }
  // Done even when closing the table failed, so the user is not stuck behind the chart. Both must
  // be hidden before syncMenu, which keeps the menu disabled while the chart shows.
  chart_->hide();
  BitBtn12->hide();
  syncMenu();
  focusOrigin();
}

void TForm1::Timer1Timer() {
  // Stopped during the tick, so a slow one cannot be entered again by the next timeout. The full
  // interval then counts from the tick's end, and a false result leaves the timer stopped.
  Timer1->stop();
  if (startup_.heartbeatTick()) Timer1->start();
}

void TForm1::changeEvent(QEvent* e) {
  QWidget::changeEvent(e);
  // The event comes on losing activation as well as on gaining it; isActiveWindow picks out the
  // gain.
  if (e->type() == QEvent::ActivationChange && isActiveWindow()) FormActivate();
}

void TForm1::closeEvent(QCloseEvent* e) {
  // A report still running (its viewer hand-off lets events through) keeps the window.
  if (menu_->busy()) {
    e->ignore();
    return;
  }
  try {
    // A failure here is reported and the window closes all the same; only a running report keeps
    // it open.
    startup_.shutDown(tables_);
  } catch (const std::exception& e2) {
    messages_.error(os::userMessage(e2));
  }
  e->accept();
}

}  // namespace app
