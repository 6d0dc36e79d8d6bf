#include "viewer/ViewerWindow.h"

#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPrintDialog>
#include <QPrintPreviewWidget>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <algorithm>

#include "platform/os/Mensagens.h"
#include "render/Renderer.h"
#include "viewer/ViewerServer.h"

namespace report {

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
  preview_ = new QPrintPreviewWidget(&printer_, this);
  setCentralWidget(preview_);
  connect(preview_, &QPrintPreviewWidget::paintRequested, this, &ViewerWindow::paintPages);
  connect(preview_, &QPrintPreviewWidget::previewChanged, this, &ViewerWindow::updatePageLabel);

  QToolBar* bar = addToolBar(QStringLiteral("Relatório"));
  bar->setMovable(false);
  auto add = [&](const QString& text, const QKeySequence& key, auto slot) {
    QAction* a = bar->addAction(text);
    if (!key.isEmpty()) a->setShortcut(key);
    connect(a, &QAction::triggered, this, slot);
    return a;
  };
  add(QStringLiteral("Imprimir..."), QKeySequence::Print, [this] { print(); });
  add(QStringLiteral("Salvar PDF..."), QKeySequence::Save, [this] { savePdf(); });
  add(QStringLiteral("Salvar CSV..."), QKeySequence(), [this] { saveCsv(); });
  add(QStringLiteral("Salvar Excel..."), QKeySequence(), [this] { saveXlsx(); });
  bar->addSeparator();
  add(QStringLiteral("Página inteira"), QKeySequence(), [this] { preview_->fitInView(); });
  add(QStringLiteral("Largura"), QKeySequence(), [this] { preview_->fitToWidth(); });
  add(QStringLiteral("Ampliar"), QKeySequence::ZoomIn, [this] { preview_->zoomIn(); });
  add(QStringLiteral("Reduzir"), QKeySequence::ZoomOut, [this] { preview_->zoomOut(); });
  bar->addSeparator();
  add(QStringLiteral("Primeira"), QKeySequence(Qt::Key_Home), [this] { preview_->setCurrentPage(1); updatePageLabel(); });
  add(QStringLiteral("Anterior"), QKeySequence(Qt::Key_PageUp), [this] {
    preview_->setCurrentPage(preview_->currentPage() - 1);
    updatePageLabel();
  });
  add(QStringLiteral("Próxima"), QKeySequence(Qt::Key_PageDown), [this] {
    preview_->setCurrentPage(preview_->currentPage() + 1);
    updatePageLabel();
  });
  add(QStringLiteral("Última"), QKeySequence(Qt::Key_End), [this] { preview_->setCurrentPage(preview_->pageCount()); updatePageLabel(); });
  bar->addSeparator();
  add(QStringLiteral("Fechar"), QKeySequence::Close, [this] { close(); });

  // The preview has no signal for scrolling: follow the page shown.
  auto* follow = new QTimer(this);
  connect(follow, &QTimer::timeout, this, [this] {
    if (isVisible()) updatePageLabel();
  });
  follow->start(300);

  pageLabel_ = new QLabel(this);
  statusBar()->addPermanentWidget(pageLabel_);
  statusBar()->showMessage(QStringLiteral("Aguardando relatório."));
  resize(1100, 800);
}

ViewerWindow::~ViewerWindow() = default;

int ViewerWindow::pageCount() const { return preview_->pageCount(); }

QString ViewerWindow::showRequest(const RunRequest& req) {
  QString error;
  try {
    // Read and check everything first: a failed request leaves the report on
    // screen as it was.
    ReportModel loaded = loadReport(req);
    model_ = std::move(loaded);
    baseName_ = QFileInfo(req.layoutPath).completeBaseName();
    setWindowTitle(QStringLiteral("%1 - Relatórios de Contas a Pagar").arg(model_->title));
    statusBar()->showMessage(QStringLiteral("Preparando %1 lançamento(s)...").arg(model_->rowCount));
    // The pages are drawn after the answer went out, so that the module does
    // not wait for them; the viewer says it is busy until they are done.
    ++pendingPreview_;
    if (server_) server_->setBusy(true);
    QTimer::singleShot(0, this, &ViewerWindow::refreshPreview);
  } catch (const std::exception& e) {
    error = os::mensagemDe(e);
    statusBar()->showMessage(error);
  }
  QWidget::show();
  raise();
  activateWindow();
  return error;
}

void ViewerWindow::refreshPreview() {
  if (pendingPreview_ == 0) return;
  if (model_) {
    preparePage(printer_, model_->layout);
    // The first page goes on screen as soon as it is laid out; the preview
    // draws every page in one pass, so the others follow in a second one.
    pageLimit_ = 1;
    preview_->updatePreview();
    pageLimit_ = 0;
    preview_->setCurrentPage(1);
    preview_->fitToWidth();
    updatePageLabel();
    if (totalPages_ > 1) {
      statusBar()->showMessage(QStringLiteral("%1 lançamento(s); preparando as %2 páginas...")
                                   .arg(model_->rowCount)
                                   .arg(totalPages_));
      QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents | QEventLoop::ExcludeSocketNotifiers);
      preview_->updatePreview();
      preview_->setCurrentPage(1);
    }
    statusBar()->showMessage(QStringLiteral("%1 lançamento(s).").arg(model_->rowCount));
    updatePageLabel();
  }
  pendingPreview_ = 0;
  if (server_) server_->setBusy(false);
  emit previewReady();
}

void ViewerWindow::paintPages(QPrinter* printer) {
  if (!model_) {
    totalPages_ = 0;
    QPainter p(printer);
    p.drawText(QRectF(0, 0, 4000, 400), Qt::AlignLeft | Qt::AlignTop, QStringLiteral("Aguardando relatório."));
    return;
  }
  try {
    totalPages_ = renderToDevice(*model_, *printer, {}, pageLimit_);
  } catch (const std::exception& e) {
    statusBar()->showMessage(os::mensagemDe(e));
  }
}

void ViewerWindow::updatePageLabel() {
  pageLabel_->setText(QStringLiteral("Página %1 de %2")
                          .arg(preview_->currentPage())
                          .arg(std::max(preview_->pageCount(), totalPages_)));
}

void ViewerWindow::print() {
  if (!model_) return;
  whileBusy([&] {
    QPrintDialog dlg(&printer_, this);
    dlg.setWindowTitle(QStringLiteral("Imprimir relatório"));
    if (dlg.exec() == QDialog::Accepted) preview_->print();
  });
}

void ViewerWindow::savePdf(const QString& file) {
  saveAs(file, {"Salvar relatório em PDF", "pdf", "Documentos PDF (*.pdf)", "Salvar PDF",
                [](const ReportModel& m, const QString& f) { writePdf(m, f); }});
}

void ViewerWindow::saveCsv(const QString& file) {
  saveAs(file, {"Salvar relatório em CSV", "csv", "Planilhas CSV (*.csv)", "Salvar CSV", writeCsv});
}

void ViewerWindow::saveXlsx(const QString& file) {
  saveAs(file, {"Salvar relatório em Excel", "xlsx", "Planilhas do Excel (*.xlsx)", "Salvar Excel", writeXlsx});
}

void ViewerWindow::saveAs(const QString& file, const SaveKind& kind) {
  if (!model_) return;
  whileBusy([&] {
    QString target = file;
    if (target.isEmpty()) {
      const QString dir = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
      target = QFileDialog::getSaveFileName(this, QString::fromUtf8(kind.dialogTitle),
                                            dir + "/" + baseName_ + "." + kind.extension, QString::fromUtf8(kind.filter));
      if (target.isEmpty()) return;
    }
    try {
      kind.write(*model_, target);
      statusBar()->showMessage(QStringLiteral("Relatório salvo em %1").arg(target));
    } catch (const std::exception& e) {
      QMessageBox::warning(this, QString::fromUtf8(kind.boxTitle), os::mensagemDe(e));
    }
  });
}

}  // namespace report
