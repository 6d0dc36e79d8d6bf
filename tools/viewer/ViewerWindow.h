// The viewer's window: the report of the last request in its page view,
// with zoom, page moves, print, save as PDF, CSV and Excel. It stays open
// between requests; the server hands each new request to load(). A long
// report shows its first pages while the rest is still being built.
#pragma once

#include <QHash>
#include <QMainWindow>
#include <QPrinter>
#include <functional>
#include <memory>
#include <vector>

#include "runner/ReportModel.h"

class QAction;
class QCheckBox;
class QLabel;
class QLineEdit;

namespace render {
class PageSet;
}  // namespace render

namespace viewer {

class PageView;
struct ReportSource;
class ReportLoader;
class ViewerServer;

class ViewerWindow : public QMainWindow {
  Q_OBJECT
 public:
  using Answer = std::function<void(const QString& error)>;

  explicit ViewerWindow(ViewerServer* server = nullptr, QWidget* parent = nullptr);
  ~ViewerWindow() override;

  // Loads a request in the background. `answer` gets "" once the work table
  // has been read whole, or the error message; a failed request leaves the
  // report shown as it was. A request replaces one still loading.
  void load(const runner::RunRequest& req, Answer answer = {});
  // load() waited for: returns the answer.
  QString showRequest(const runner::RunRequest& req);

  // The whole report shown; null while none is, or while the one that
  // replaces it is still being built.
  const runner::ReportModel* model() const { return model_.get(); }
  bool loading() const { return loading_ != 0; }
  PageView* pageView() const { return view_; }
  // Pages of the report shown; 0 until they are all counted.
  int pageCount() const;
  QString pageLabel() const;

  // The view options of the report shown: only the rows of the suppliers
  // matching `supplier` ("" all), and the summary (group headings and
  // footers only). The report is built again from the rows already read;
  // what is then printed or saved is what is shown.
  void setView(const QString& supplier, bool summary);
  QLineEdit* supplierBox() const { return supplierBox_; }
  QCheckBox* summaryBox() const { return summaryBox_; }
  // Size and place: those kept from the last run (`saved`, from
  // saveGeometry()) or 1100 × 800 in the middle of the screen, made to fit
  // the screen's free area either way.
  void placeOnScreen(const QByteArray& saved);

  void print();
  void savePdf(const QString& file = {});
  void saveCsv(const QString& file = {});
  void saveXlsx(const QString& file = {});

  // The name a save proposes: the report's title and its period,
  // "Contas a Pagar 01-12-2026 a 31-12-2026"; the layout's name without a title.
  static QString proposedName(const QString& title, const QString& layoutBase, double start, double end);

 signals:
  // The first page of a new report was painted on screen.
  void firstPageShown();
  // The whole report is laid out: its pages are counted.
  void previewReady();

 private:
  void onTableRead(int id, const QString& error);
  void onFirstLines(int id, const std::shared_ptr<const runner::ReportModel>& model);
  void onLoaded(int id, const std::shared_ptr<const runner::ReportModel>& model);
  void onFailed(int id, const QString& error);
  void display(int id, std::shared_ptr<const runner::ReportModel> model, bool whole);
  void updatePageLabel();
  void enableOutput();
  // Marks the viewer busy for the module while a dialog is open.
  template <class F> auto whileBusy(F f);
  // One "save as" for every format: its dialog, its writer and its messages.
  struct SaveKind {
    const char* dialogTitle;
    const char* extension;
    const char* filter;
    const char* boxTitle;
    std::function<void(const runner::ReportModel&, const QString&)> write;
  };
  void saveAs(const QString& file, const SaveKind& kind);

  ViewerServer* server_;
  QPrinter printer_;
  PageView* view_ = nullptr;
  QLabel* pageLabel_ = nullptr;
  QList<QAction*> output_;  // print and save: the whole report only
  ReportLoader* loader_ = nullptr;
  void applyView();
  struct Pending {
    Answer answer;
    QString baseName;
    std::shared_ptr<const ReportSource> source;
    double start = 0, end = 0;
  };
  QHash<int, Pending> pending_;  // loads whose table is being read
  int loading_ = 0;              // the load that replaces the report shown
  int latest_ = 0;               // the newest load whose table was read
  int shownId_ = 0;              // the load whose pages are in the view
  Pending loadingName_;           // layout, period and rows of the load in the making
  std::shared_ptr<const ReportSource> source_;  // what the report shown was built from
  QLineEdit* supplierBox_ = nullptr;
  QCheckBox* summaryBox_ = nullptr;
  bool firstShown_ = true;       // firstPageShown told for what is on screen
  std::shared_ptr<const runner::ReportModel> model_;  // whole report shown
  std::shared_ptr<const runner::ReportModel> shown_;  // what the view paints, whole or not
  // Replaced reports and the rows they were built from, to be freed away
  // from the window's thread.
  std::vector<std::shared_ptr<const void>> retired_;
  std::shared_ptr<const render::PageSet> pages_;
  Pending name_;                  // layout and period of the whole report shown
  QString saveDir_;               // where the last file was saved
};

}  // namespace viewer
