// The viewer's window: the report of the last request in a print preview,
// with zoom, page moves, print, save as PDF, CSV and Excel. It stays open
// between requests; the server hands each new request to show().
#pragma once

#include <QMainWindow>
#include <QPrinter>
#include <functional>
#include <memory>
#include <optional>

#include "platform/report/ReportModel.h"

class QLabel;
class QPrintPreviewWidget;

namespace report {

class ViewerServer;

class ViewerWindow : public QMainWindow {
  Q_OBJECT
 public:
  explicit ViewerWindow(ViewerServer* server = nullptr, QWidget* parent = nullptr);
  ~ViewerWindow() override;

  // Loads a request and shows it (the pages are drawn right after, from the
  // event loop; previewReady() then). Returns "" or the error message; the
  // report shown before stays on screen when a request fails.
  QString showRequest(const RunRequest& req);
  // Draws the pages of the last request now, if not done yet.
  void refreshPreview();
  const std::optional<ReportModel>& model() const { return model_; }
  QPrintPreviewWidget* preview() const { return preview_; }
  int pageCount() const;

  void print();
  void savePdf(const QString& file = {});
  void saveCsv(const QString& file = {});
  void saveXlsx(const QString& file = {});

 signals:
  void previewReady();

 private:
  void paintPages(QPrinter* printer);
  void updatePageLabel();
  // Marks the viewer busy for the module while a dialog is open.
  template <class F> auto whileBusy(F f);
  // One "save as" for every format: its dialog, its writer and its messages.
  struct SaveKind {
    const char* dialogTitle;
    const char* extension;
    const char* filter;
    const char* boxTitle;
    std::function<void(const ReportModel&, const QString&)> write;
  };
  void saveAs(const QString& file, const SaveKind& kind);

  ViewerServer* server_;
  QPrinter printer_;
  QPrintPreviewWidget* preview_ = nullptr;
  QLabel* pageLabel_ = nullptr;
  std::optional<ReportModel> model_;
  QString baseName_;
  int pendingPreview_ = 0;
  int pageLimit_ = 0;    // the first pass draws only the first page
  int totalPages_ = 0;
};

}  // namespace report
