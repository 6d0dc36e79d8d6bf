#include "viewer/ViewerWindow.h"

#include <QAction>
#include <QDir>
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QEventLoop>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QLabel>
#include <QMessageBox>
#include <QPrintDialog>
#include <QStandardPaths>
#include <QStatusBar>
#include <QThreadPool>
#include <QToolBar>
#include <algorithm>

#include "calendar/Calendar.h"
#include "os/Memory.h"
#include "os/MessageText.h"
#include "render/Renderer.h"
#include "viewer/PageView.h"
#include "viewer/ReportLoader.h"
#include "viewer/ViewerServer.h"

namespace viewer {

template <class F>
auto ViewerWindow::whileBusy(F f) {
  const bool was = server_ && server_->busy();
  if (server_) server_->setBusy(true);
  struct Reset {
    ViewerServer* s;
    bool was;
    ~Reset() { if (s) s->setBusy(was); }
  } reset{server_, was};
  return f();
}

ViewerWindow::ViewerWindow(ViewerServer* server, QWidget* parent)
    : QMainWindow(parent), server_(server), printer_(QPrinter::HighResolution) {
  setWindowTitle(QStringLiteral("Relatórios de Contas a Pagar"));
  view_ = new PageView(this);
  setCentralWidget(view_);
  connect(view_, &PageView::currentPageChanged, this, &ViewerWindow::updatePageLabel);
  connect(view_, &PageView::pagePainted, this, [this](int index) {
    if (index == 0 && !firstShown_) {
      firstShown_ = true;
      loader_->firstPageShown(shownId_);
      emit firstPageShown();
    }
  });
  loader_ = new ReportLoader(this);
  connect(loader_, &ReportLoader::sourceRead, this, [this](int id, const ReportLoader::Source& source) {
    if (pending_.contains(id)) pending_[id].source = source;
  });
  connect(loader_, &ReportLoader::tableRead, this, &ViewerWindow::onTableRead);
  connect(loader_, &ReportLoader::firstLines, this, &ViewerWindow::onFirstLines);
  connect(loader_, &ReportLoader::loaded, this, &ViewerWindow::onLoaded);
  connect(loader_, &ReportLoader::failed, this, &ViewerWindow::onFailed);

  QToolBar* bar = addToolBar(QStringLiteral("Relatório"));
  bar->setMovable(false);
  auto add = [&](const QString& text, const QKeySequence& key, auto slot) {
    QAction* a = bar->addAction(text);
    if (!key.isEmpty()) a->setShortcut(key);
    connect(a, &QAction::triggered, this, slot);
    return a;
  };
  output_ << add(QStringLiteral("Imprimir..."), QKeySequence::Print, [this] { print(); });
  output_ << add(QStringLiteral("Salvar PDF..."), QKeySequence::Save, [this] { savePdf(); });
  output_ << add(QStringLiteral("Salvar CSV..."), QKeySequence(), [this] { saveCsv(); });
  output_ << add(QStringLiteral("Salvar Excel..."), QKeySequence(), [this] { saveXlsx(); });
  bar->addSeparator();
  add(QStringLiteral("Página inteira"), QKeySequence(), [this] { view_->fitInView(); });
  add(QStringLiteral("Largura"), QKeySequence(), [this] { view_->fitToWidth(); });
  add(QStringLiteral("Ampliar"), QKeySequence::ZoomIn, [this] { view_->zoomIn(); });
  add(QStringLiteral("Reduzir"), QKeySequence::ZoomOut, [this] { view_->zoomOut(); });
  bar->addSeparator();
  add(QStringLiteral("Primeira"), QKeySequence(Qt::Key_Home), [this] { view_->setCurrentPage(1); });
  add(QStringLiteral("Anterior"), QKeySequence(Qt::Key_PageUp), [this] { view_->setCurrentPage(view_->currentPage() - 1); });
  add(QStringLiteral("Próxima"), QKeySequence(Qt::Key_PageDown), [this] { view_->setCurrentPage(view_->currentPage() + 1); });
  add(QStringLiteral("Última"), QKeySequence(Qt::Key_End), [this] { view_->setCurrentPage(view_->pageCount()); });
  bar->addSeparator();
  add(QStringLiteral("Fechar"), QKeySequence::Close, [this] { close(); });
  // The view options: a supplier pattern (Enter applies it) and the summary,
  // on a row of their own: beside the commands a window of usual width
  // squeezed the pattern's box to a few letters and hid the summary.
  addToolBarBreak();
  QToolBar* viewBar = addToolBar(QStringLiteral("Exibição"));
  viewBar->setMovable(false);
  viewBar->addWidget(new QLabel(QStringLiteral(" Fornecedor: "), viewBar));
  supplierBox_ = new QLineEdit(viewBar);
  supplierBox_->setObjectName(QStringLiteral("Fornecedor"));
  supplierBox_->setPlaceholderText(QStringLiteral("todos (* e ? valem)"));
  supplierBox_->setClearButtonEnabled(true);
  supplierBox_->setMinimumWidth(180);
  supplierBox_->setMaximumWidth(260);
  viewBar->addWidget(supplierBox_);
  summaryBox_ = new QCheckBox(QStringLiteral("Resumo"), viewBar);
  summaryBox_->setToolTip(QStringLiteral("Só os títulos e os totais dos grupos, sem as linhas"));
  viewBar->addWidget(summaryBox_);
  // No taller than the buttons: the pages keep the room they had.
  const int buttonHeight = bar->widgetForAction(output_.first())->sizeHint().height();
  supplierBox_->setMaximumHeight(buttonHeight);
  summaryBox_->setMaximumHeight(buttonHeight);
  connect(supplierBox_, &QLineEdit::returnPressed, this, &ViewerWindow::applyView);
  connect(supplierBox_, &QLineEdit::textChanged, this, [this](const QString& t) {
    if (t.isEmpty()) applyView();  // the clear button shows every row again
  });
  connect(summaryBox_, &QCheckBox::toggled, this, &ViewerWindow::applyView);
  enableOutput();

  pageLabel_ = new QLabel(this);
  statusBar()->addPermanentWidget(pageLabel_);
  statusBar()->showMessage(QStringLiteral("Aguardando relatório."));
  placeOnScreen({});
  view_->setFocus();
}

void ViewerWindow::placeOnScreen(const QByteArray& saved) {
  const bool restored = !saved.isEmpty() && restoreGeometry(saved);
  if (!restored) resize(1100, 800);
  const QScreen* scr = screen() ? screen() : QGuiApplication::primaryScreen();
  if (!scr) return;
  // Room for the frame the window manager adds around the window.
  const QRect free = scr->availableGeometry().adjusted(0, 0, -16, -40);
  if (isMaximized() || isFullScreen()) return;
  // Left where it was when that still fits this screen.
  if (restored && free.contains(geometry())) return;
  const QSize fitted = size().boundedTo(free.size());
  QPoint at = restored ? pos() : free.center() - QPoint(fitted.width() / 2, fitted.height() / 2);
  at.setX(std::clamp(at.x(), free.left(), free.right() - fitted.width() + 1));
  at.setY(std::clamp(at.y(), free.top(), free.bottom() - fitted.height() + 1));
  resize(fitted);
  move(at);  // the frame's place, as saveGeometry() keeps it
}

ViewerWindow::~ViewerWindow() {
  // The loads end before the window they report to; the pages go before
  // the model they paint.
  delete loader_;
  view_->blockSignals(true);  // nobody is to hear of a window going away
  view_->setPages(nullptr);
}

int ViewerWindow::pageCount() const { return pages_ && pages_->complete() ? pages_->pageCount() : 0; }

QString ViewerWindow::pageLabel() const {
  if (!pages_) return {};
  return QStringLiteral("Página %1 de %2")
      .arg(view_->currentPage())
      .arg(pages_->complete() ? QString::number(pages_->pageCount()) : QStringLiteral("..."));
}

void ViewerWindow::setView(const QString& supplier, bool summary) {
  const QSignalBlocker a(supplierBox_), b(summaryBox_);
  supplierBox_->setText(supplier);
  summaryBox_->setChecked(summary);
  applyView();
}

void ViewerWindow::applyView() {
  // The report shown, or the one about to replace it.
  const auto source = loading_ ? loadingName_.source : source_;
  if (!source) return;
  runner::RunRequest req = source->request;
  req.supplier = supplierBox_->text().trimmed();
  req.summary = summaryBox_->isChecked();
  if (req.supplier == source->request.supplier && req.summary == source->request.summary) return;
  const int id = loader_->rebuild(source, req);
  const Pending& shown = loading_ ? loadingName_ : name_;
  pending_.insert(id, {{}, shown.baseName, {}, shown.start, shown.end});
  statusBar()->showMessage(QStringLiteral("Preparando o relatório..."));
}

void ViewerWindow::load(const runner::RunRequest& req, Answer answer) {
  {
    const QSignalBlocker a(supplierBox_), b(summaryBox_);
    supplierBox_->setText(req.supplier);
    summaryBox_->setChecked(req.summary);
  }
  const int id = loader_->start(req);
  const QString base = req.agingRanges.isEmpty() ? QFileInfo(req.layoutPath).completeBaseName()
                                                 : QStringLiteral("ContasPorFaixaDeAtraso");
  pending_.insert(id, {std::move(answer), base, {}, req.periodStart, req.periodEnd});
  statusBar()->showMessage(QStringLiteral("Lendo o relatório..."));
  QWidget::show();
  raise();
  activateWindow();
}

QString ViewerWindow::showRequest(const runner::RunRequest& req) {
  QString result;
  bool answered = false;
  QEventLoop wait;
  load(req, [&](const QString& error) {
    result = error;
    answered = true;
    wait.quit();
  });
  if (!answered) wait.exec();
  return result;
}

void ViewerWindow::onTableRead(int id, const QString& error) {
  const Pending p = pending_.take(id);
  if (!error.isEmpty()) {
    // Nothing changes on screen.
    statusBar()->showMessage(error);
    if (p.answer) p.answer(error);
    return;
  }
  if (id > latest_) {
    // The newer request takes the place of the report shown, and of one
    // still being built.
    if (loading_) loader_->cancel(loading_);
    loading_ = latest_ = id;
    loadingName_ = {{}, p.baseName, p.source, p.start, p.end};
    model_.reset();
    enableOutput();
    statusBar()->showMessage(QStringLiteral("Preparando o relatório..."));
  } else {
    loader_->cancel(id);  // a newer one is already in its place
  }
  if (p.answer) p.answer(QString());
}

void ViewerWindow::onFirstLines(int id, const std::shared_ptr<const runner::ReportModel>& model) {
  if (id != loading_) return;
  display(id, model, false);
  statusBar()->showMessage(QStringLiteral("Preparando as páginas..."));
}

void ViewerWindow::onLoaded(int id, const std::shared_ptr<const runner::ReportModel>& model) {
  if (id != loading_) return;
  loading_ = 0;
  display(id, model, true);
  statusBar()->showMessage(QStringLiteral("%1 lançamento(s).").arg(model->rowCount));
  emit previewReady();
}

void ViewerWindow::onFailed(int id, const QString& error) {
  if (id != loading_) return;
  loading_ = 0;
  statusBar()->showMessage(error);
}

void ViewerWindow::display(int id, std::shared_ptr<const runner::ReportModel> model, bool whole) {
  auto set = std::make_shared<render::PageSet>(*model, printer_, whole);
  // The whole report takes the place of its first lines where the reader is.
  const bool samePlace = shownId_ == id;
  if (!samePlace) firstShown_ = false;
  shownId_ = id;
  // The report replaced goes once its pages are gone. A long one takes a
  // while to free: that is done away from the window's thread, and only
  // once the new one is built, so as not to slow its first page.
  if (shown_) retired_.push_back(std::exchange(shown_, model));
  shown_ = model;
  pages_ = set;
  setWindowTitle(QStringLiteral("%1 - Relatórios de Contas a Pagar").arg(model->title));
  view_->setPages(set, samePlace);
  if (whole) {
    model_ = std::move(model);
    name_ = loadingName_;
    if (source_ && source_ != loadingName_.source) retired_.push_back(source_);
    source_ = loadingName_.source;
    printer_.setDocName(proposedName(model_->title, name_.baseName, name_.start, name_.end));
    if (!retired_.empty())
      QThreadPool::globalInstance()->start([old = std::exchange(retired_, {})]() mutable {
        old.clear();
        os::settleFreedMemory();
      });
  }
  enableOutput();
  updatePageLabel();
}

void ViewerWindow::enableOutput() {
  for (QAction* a : std::as_const(output_)) a->setEnabled(model_ != nullptr);
}

void ViewerWindow::updatePageLabel() { pageLabel_->setText(pageLabel()); }

void ViewerWindow::print() {
  // The dialog runs its own event loop: a new request may replace or drop
  // model_ meanwhile. What is printed is what was on screen when asked.
  const auto model = model_;
  if (!model) return;
  whileBusy([&] {
    QPrintDialog dlg(&printer_, this);
    dlg.setWindowTitle(QStringLiteral("Imprimir relatório"));
    if (dlg.exec() != QDialog::Accepted) return;
    try {
      render::renderToDevice(*model, printer_);
    } catch (const std::exception& e) {
      QMessageBox::warning(this, QStringLiteral("Imprimir"), os::userMessage(e));
    }
  });
}

void ViewerWindow::savePdf(const QString& file) {
  saveAs(file, {"Salvar relatório em PDF", "pdf", "Documentos PDF (*.pdf)", "Salvar PDF",
                [](const runner::ReportModel& m, const QString& f) { render::writePdf(m, f); }});
}

void ViewerWindow::saveCsv(const QString& file) {
  saveAs(file, {"Salvar relatório em CSV", "csv", "Planilhas CSV (*.csv)", "Salvar CSV", render::writeCsv});
}

void ViewerWindow::saveXlsx(const QString& file) {
  saveAs(file, {"Salvar relatório em Excel", "xlsx", "Planilhas do Excel (*.xlsx)", "Salvar Excel", render::writeXlsx});
}

QString ViewerWindow::proposedName(const QString& title, const QString& layoutBase, double start, double end) {
  QString name = title.trimmed().isEmpty() ? layoutBase : title.trimmed();
  auto day = [](double d) { return calendar::ddMmYyyy(calendar::date(d)).replace('/', '-'); };
  if (start != 0 && end != 0) name += QStringLiteral(" %1 a %2").arg(day(start), day(end));
  else if (start != 0) name += QStringLiteral(" desde %1").arg(day(start));
  else if (end != 0) name += QStringLiteral(" até %1").arg(day(end));
  // Characters no file name takes on one system or another.
  static const QString forbidden = QStringLiteral("\\/:*?\"<>|");
  for (QChar& c : name)
    if (forbidden.contains(c) || c.unicode() < 32) c = '-';
  return name;
}

void ViewerWindow::saveAs(const QString& file, const SaveKind& kind) {
  // As in print(): the report and its name are taken before the dialog.
  const auto model = model_;
  const Pending name = name_;
  if (!model) return;
  whileBusy([&] {
    QString target = file;
    if (target.isEmpty()) {
      const QString dir =
          saveDir_.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) : saveDir_;
      const QString suffix = QString::fromLatin1(kind.extension);
      QFileDialog dlg(this, QString::fromUtf8(kind.dialogTitle), dir, QString::fromUtf8(kind.filter));
      dlg.setAcceptMode(QFileDialog::AcceptSave);
      // A name typed without an extension gets the format's, and the
      // question before a file is replaced is asked about that name.
      dlg.setDefaultSuffix(suffix);
      dlg.selectFile(proposedName(model->title, name.baseName, name.start, name.end) + '.' + suffix);
      if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return;
      target = dlg.selectedFiles().first();
      // A name with a dot of its own ("Contas 12.2026") or a system dialog
      // that ignored the default suffix: the format's suffix is added.
      if (QFileInfo(target).suffix().compare(suffix, Qt::CaseInsensitive) != 0) {
        target += '.' + suffix;
        if (QFileInfo::exists(target) &&
            QMessageBox::question(this, QString::fromUtf8(kind.boxTitle),
                                  QStringLiteral("%1 já existe.\nDeseja substituí-lo?").arg(QFileInfo(target).fileName()),
                                  QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes)
          return;
      }
      saveDir_ = QFileInfo(target).absolutePath();
    }
    try {
      kind.write(*model, target);
      statusBar()->showMessage(QStringLiteral("Relatório salvo em %1").arg(QDir::toNativeSeparators(target)));
    } catch (const std::exception& e) {
      QMessageBox::warning(this, QString::fromUtf8(kind.boxTitle), os::userMessage(e));
    }
  });
}

}  // namespace viewer
