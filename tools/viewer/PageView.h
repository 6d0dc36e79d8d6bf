// The viewer's page view: the pages of a report one under the other, painted
// only when they come on screen, at the zoom of the moment. The last few
// pages painted are kept as images, so that scrolling back and forth paints
// nothing again.
#pragma once

#include <QAbstractScrollArea>
#include <QImage>
#include <QList>
#include <memory>

namespace render {
class PageSet;
}  // namespace render

namespace viewer {


class PageView : public QAbstractScrollArea {
  Q_OBJECT
 public:
  enum class Fit { Width, Page, None };

  explicit PageView(QWidget* parent = nullptr);
  ~PageView() override;

  // Shows the pages of `pages` fit to show (PageSet::readyPages), from the
  // first page, or where the view was when `keepPlace`.
  void setPages(std::shared_ptr<const render::PageSet> pages, bool keepPlace = false);
  int pageCount() const { return shown_; }
  // The page shown (from 1), 0 without pages: the one under the middle of the
  // view, or the one a page move went to.
  int currentPage() const { return current_; }
  // Brings page `page` (from 1, kept within the pages) to the top of the view.
  void setCurrentPage(int page);

  void fitToWidth();
  void fitInView();
  void zoomIn();
  void zoomOut();
  Fit fit() const { return fit_; }
  // Screen pixels per device pixel of the pages.
  double scale() const { return scale_; }

 signals:
  void currentPageChanged(int page);
  // Page `index` (from 0) was painted on screen.
  void pagePainted(int index);

 protected:
  void paintEvent(QPaintEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void scrollContentsBy(int dx, int dy) override;
  void wheelEvent(QWheelEvent* e) override;

 private:
  QSizeF pageSize() const;       // a page on screen
  double pageTop(int index) const;
  int pageAt(double y) const;   // content y -> page index, clamped
  void setScale(double s, Fit fit);
  // Where the view's top lies in the current page, in page heights, and
  // back: the place kept when the pages or the zoom change.
  double placeInPage() const;
  void scrollTo(int page, double rel);
  void updateScrollBars();
  void followScroll();
  const QImage& imageOf(int index);

  std::shared_ptr<const render::PageSet> pages_;
  int shown_ = 0;
  int current_ = 0;
  Fit fit_ = Fit::Width;
  double scale_ = 0.1;
  bool moving_ = false;  // a page move scrolls: the page is the one asked for
  struct Cached {
    int index;
    QImage image;
  };
  QList<Cached> cache_;  // most recent first
};

}  // namespace viewer
