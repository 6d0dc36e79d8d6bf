#include "viewer/PageView.h"

#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

#include "render/Renderer.h"

namespace viewer {

namespace {

constexpr double kGap = 12;          // around and between pages, screen pixels
constexpr double kZoomStep = 1.25;
constexpr double kMinScale = 0.01;   // device pixels are the printer's (1200 dpi)
constexpr double kMaxScale = 0.25;   // a sheet then takes some 50 MB as an image
constexpr int kCachedPages = 8;
constexpr qsizetype kCachedBytes = 160 << 20;

}  // namespace

PageView::PageView(QWidget* parent) : QAbstractScrollArea(parent) {
  // Always there, so that fitting the width never makes it come and go.
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  setFocusPolicy(Qt::StrongFocus);
  viewport()->setAutoFillBackground(false);
  verticalScrollBar()->setSingleStep(40);
  horizontalScrollBar()->setSingleStep(40);
}

PageView::~PageView() = default;

void PageView::setPages(std::shared_ptr<const render::PageSet> pages, bool keepPlace) {
  const int keep = keepPlace ? current_ : 0;
  const double rel = keepPlace ? placeInPage() : 0;
  pages_ = std::move(pages);
  shown_ = pages_ ? pages_->readyPages() : 0;
  cache_.clear();
  current_ = 0;
  if (fit_ == Fit::None) updateScrollBars();
  else setScale(scale_, fit_);  // the new sheet may be another size
  const int page = std::clamp(keep, shown_ > 0 ? 1 : 0, shown_);
  scrollTo(page, rel);
  current_ = page;
  viewport()->update();
  emit currentPageChanged(current_);
}

QSizeF PageView::pageSize() const {
  if (!pages_) return {};
  return pages_->paperRect().size() * scale_;
}

double PageView::pageTop(int index) const { return kGap + index * (pageSize().height() + kGap); }

int PageView::pageAt(double y) const {
  if (shown_ == 0) return -1;
  const double step = pageSize().height() + kGap;
  return std::clamp(int(std::floor((y - kGap / 2) / step)), 0, shown_ - 1);
}

void PageView::setCurrentPage(int page) {
  if (shown_ == 0) return;
  page = std::clamp(page, 1, shown_);
  moving_ = true;
  verticalScrollBar()->setValue(int(std::lround(pageTop(page - 1) - kGap)));
  moving_ = false;
  if (page != current_) {
    current_ = page;
    emit currentPageChanged(current_);
  }
}

void PageView::setScale(double s, Fit fit) {
  fit_ = fit;
  if (pages_) {
    const QSizeF paper = pages_->paperRect().size();
    const double w = (viewport()->width() - 2 * kGap) / paper.width();
    const double h = (viewport()->height() - 2 * kGap) / paper.height();
    if (fit == Fit::Width) s = w;
    else if (fit == Fit::Page) s = std::min(w, h);
  }
  s = std::clamp(s, kMinScale, kMaxScale);
  // The page shown stays where it was on screen.
  const double rel = placeInPage();
  if (s != scale_) cache_.clear();
  scale_ = s;
  updateScrollBars();
  if (current_ > 0) {
    scrollTo(current_, rel);
    // Where the page could not be brought (the pages end first, or all of
    // them fit), the page is the one in view, as after a scroll.
    if (verticalScrollBar()->value() != int(std::lround(pageTop(current_ - 1) + rel * pageSize().height())))
      followScroll();
  }
  viewport()->update();
}

double PageView::placeInPage() const {
  const double h = pageSize().height();
  if (current_ == 0 || h <= 0) return 0;
  // Within the current page: with several pages in view the top of the view
  // may lie on one before it, and keeping that place would show that page
  // under the current one's number.
  return std::clamp((verticalScrollBar()->value() - pageTop(current_ - 1)) / h, -kGap / h, 1.0);
}

void PageView::scrollTo(int page, double rel) {
  moving_ = true;
  verticalScrollBar()->setValue(page > 0 ? int(std::lround(pageTop(page - 1) + rel * pageSize().height())) : 0);
  moving_ = false;
}

void PageView::fitToWidth() { setScale(scale_, Fit::Width); }
void PageView::fitInView() { setScale(scale_, Fit::Page); }
void PageView::zoomIn() { setScale(scale_ * kZoomStep, Fit::None); }
void PageView::zoomOut() { setScale(scale_ / kZoomStep, Fit::None); }

void PageView::updateScrollBars() {
  const QSizeF page = pageSize();
  const double contentH = shown_ > 0 ? kGap + shown_ * (page.height() + kGap) : 0;
  const double contentW = shown_ > 0 ? page.width() + 2 * kGap : 0;
  QScrollBar* v = verticalScrollBar();
  QScrollBar* h = horizontalScrollBar();
  v->setPageStep(viewport()->height());
  v->setRange(0, std::max(0, int(std::ceil(contentH)) - viewport()->height()));
  h->setPageStep(viewport()->width());
  h->setRange(0, std::max(0, int(std::ceil(contentW)) - viewport()->width()));
}

void PageView::resizeEvent(QResizeEvent* e) {
  QAbstractScrollArea::resizeEvent(e);
  if (fit_ == Fit::None) updateScrollBars();
  else setScale(scale_, fit_);
}

void PageView::scrollContentsBy(int, int) {
  viewport()->update();
  followScroll();
}

void PageView::followScroll() {
  if (moving_ || shown_ == 0) return;
  // The page under the middle of the view; at the very top, the first (when
  // the pages are small, several share the view and the first is the one
  // read first).
  const int value = verticalScrollBar()->value();
  const int page = value <= 0 ? 1 : pageAt(value + viewport()->height() / 2.0) + 1;
  if (page != current_) {
    current_ = page;
    emit currentPageChanged(current_);
  }
}

void PageView::wheelEvent(QWheelEvent* e) {
  if (e->modifiers() & Qt::ControlModifier) {
    if (e->angleDelta().y() > 0) zoomIn();
    else if (e->angleDelta().y() < 0) zoomOut();
    e->accept();
    return;
  }
  QAbstractScrollArea::wheelEvent(e);
}

const QImage& PageView::imageOf(int index) {
  for (int i = 0; i < cache_.size(); ++i)
    if (cache_[i].index == index) {
      if (i > 0) cache_.move(i, 0);
      return cache_.first().image;
    }
  const double dpr = devicePixelRatioF();
  const QSizeF size = pageSize() * dpr;
  QImage image(QSize(std::max(1, int(std::ceil(size.width()))), std::max(1, int(std::ceil(size.height())))),
               QImage::Format_RGB32);
  image.fill(Qt::white);
  // The image takes the printer's resolution, so that fonts come out in the
  // printer's pixels the layout was measured in; the painter scales them down.
  const int dpm = int(std::lround(pages_->resolution() / 0.0254));
  image.setDotsPerMeterX(dpm);
  image.setDotsPerMeterY(dpm);
  {
    QPainter p(&image);
    p.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
    p.scale(image.width() / pages_->paperRect().width(), image.height() / pages_->paperRect().height());
    p.translate(pages_->paintRect().topLeft() - pages_->paperRect().topLeft());
    pages_->paint(p, index);
  }
  image.setDevicePixelRatio(dpr);
  cache_.prepend({index, std::move(image)});
  qsizetype bytes = 0;
  for (int i = 0; i < cache_.size(); ++i) {
    bytes += cache_[i].image.sizeInBytes();
    // The pages on screen stay: they were painted last.
    if (i >= kCachedPages || (i >= 2 && bytes > kCachedBytes)) {
      cache_.erase(cache_.begin() + i, cache_.end());
      break;
    }
  }
  return cache_.first().image;
}

void PageView::paintEvent(QPaintEvent* e) {
  QPainter p(viewport());
  p.fillRect(e->rect(), palette().color(QPalette::Dark));
  if (shown_ == 0) return;
  const QSizeF page = pageSize();
  const double top = verticalScrollBar()->value();
  const double contentW = page.width() + 2 * kGap;
  const double x = contentW <= viewport()->width() ? (viewport()->width() - page.width()) / 2
                                                   : kGap - horizontalScrollBar()->value();
  const int first = pageAt(top + e->rect().top());
  const int last = pageAt(top + e->rect().bottom());
  for (int i = first; i <= last; ++i) {
    const QRectF box(x, pageTop(i) - top, page.width(), page.height());
    if (!box.intersects(e->rect())) continue;
    p.setPen(QPen(Qt::black, 1));
    p.drawRect(box.adjusted(-1, -1, 0, 0));
    p.drawImage(box.topLeft(), imageOf(i));
    emit pagePainted(i);
  }
}

}  // namespace viewer
