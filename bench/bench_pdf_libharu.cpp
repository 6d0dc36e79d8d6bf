// The long listing written as PDF by us and by a direct libharu writer of the
// same pages: the same lines, the same pagination and the same places of
// every text and rule (both draw through render::drawPage), the same faces
// embedded, pages compressed. CPU time of this process, medians.
//
//   bench_pdf_libharu --table TABCPR.db --layout RelCP.rpt
//                     [--start DD/MM/AAAA --end DD/MM/AAAA] [--runs N] [--out PASTA]
//
// bench/pdf-vs-libharu.sh fills the work table with the quarter's report
// code 1 on the 1,000,000-instalment demo suite and runs this program on it.
// Needs libharu (Debian package libhpdf-dev); built only when it is found.
//
// Timed, each run:
//   - relcp, rows -> PDF: the lines built from the work table's rows (as the
//     builder hands them over) and the PDF written, as `relcp-suite report
//     --pdf` does after the builder;
//   - relcp, lines -> PDF: the PDF written from lines already built;
//   - libharu, lines -> PDF: the same pages drawn with libharu from lines
//     already built (its head start: the lines are not its cost).
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QPageLayout>
#include <QTemporaryDir>
#include <algorithm>
#include <array>
#include <cstdio>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include <hpdf.h>

#include "QuarterRequest.h"
#include "render/PageGeometry.h"
#include "render/PdfFont.h"
#include "render/Renderer.h"
#include "runner/Layout.h"
#include "runner/Protocol.h"
#include "runner/ReportModel.h"

namespace {

double cpuMs() { return 1000.0 * double(std::clock()) / CLOCKS_PER_SEC; }

double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

void say(const char* what, const std::vector<double>& ms) {
  std::printf("%-34s median %8.1f ms CPU   (min %.1f, max %.1f, %zu runs)\n", what, median(ms),
              ms.empty() ? 0 : *std::min_element(ms.begin(), ms.end()),
              ms.empty() ? 0 : *std::max_element(ms.begin(), ms.end()), ms.size());
}

void haruError(HPDF_STATUS error, HPDF_STATUS detail, void*) {
  std::fprintf(stderr, "libharu: erro 0x%04X (%u)\n", unsigned(error), unsigned(detail));
}

// WinAnsi bytes of a report's text (Latin-1 covers the reports' Portuguese).
std::string winAnsi(const QString& s) {
  std::string out = s.toLatin1().toStdString();
  for (char& c : out)
    if (static_cast<unsigned char>(c) < 0x20) c = ' ';
  return out;
}

// One role's font in libharu, with the vertical metrics the pages use.
struct HaruFace {
  HPDF_Font font = nullptr;
  double sizePt = 0;
  double ascent = 0, fontHeight = 0, lineHeight = 0;  // layout pixels
};

// The page drawn with libharu, in points (y upwards): the layout's pixels
// mapped as our writer's page matrix maps them.
class HaruSurface : public render::PageSurface {
 public:
  HaruSurface(HPDF_Page page, const std::array<HaruFace, render::kFontRoles>& faces, double scale, double left,
              double top)
      : page_(page), faces_(faces), scale_(scale), left_(left), top_(top) {}
  ~HaruSurface() override { endText(); }

  double fontHeight(render::FontRole role) override { return face(role).fontHeight; }
  void boxText(render::FontRole role, const QRectF& b, const QString& text, bool right) override {
    const HaruFace& f = face(role);
    const std::string s = winAnsi(text);
    if (s.empty()) return;
    use(f);
    const double w = HPDF_Page_TextWidth(page_, s.c_str()) / scale_;
    show(right ? b.right() - w : b.left(), b.top() + (b.height() - f.fontHeight) / 2 + f.ascent, s);
  }
  void cellText(render::FontRole role, const QRectF& b, const QString& text, bool right) override {
    if (text.isEmpty()) return;
    const HaruFace& f = face(role);
    std::string s = winAnsi(text);
    use(f);
    elide(f, s, b.width());
    if (s.empty()) return;
    const double w = HPDF_Page_TextWidth(page_, s.c_str()) / scale_;
    show(right ? b.right() - w : b.left(), b.top() + (b.height() - f.lineHeight) / 2 + f.ascent, s);
  }
  void labelText(render::FontRole role, const QRectF& b, const QString& text) override {
    const HaruFace& f = face(role);
    std::string s = winAnsi(text);
    use(f);
    elide(f, s, b.width());
    if (s.empty()) return;
    show(b.left(), b.top() + (b.height() - f.fontHeight) / 2 + f.ascent, s);
  }
  void rule(const QPointF& a, const QPointF& b) override {
    endText();
    HPDF_Page_MoveTo(page_, x(a.x()), y(a.y()));
    HPDF_Page_LineTo(page_, x(b.x()), y(b.y()));
    HPDF_Page_Stroke(page_);
  }

 private:
  const HaruFace& face(render::FontRole role) const { return faces_[std::size_t(role)]; }
  double x(double px) const { return left_ + px * scale_; }
  double y(double px) const { return top_ - px * scale_; }
  void use(const HaruFace& f) {
    if (current_ == &f) return;
    beginText();
    HPDF_Page_SetFontAndSize(page_, f.font, HPDF_REAL(f.sizePt));
    current_ = &f;
  }
  void beginText() {
    if (inText_) return;
    HPDF_Page_BeginText(page_);
    inText_ = true;
  }
  void endText() {
    if (!inText_) return;
    HPDF_Page_EndText(page_);
    inText_ = false;
  }
  void show(double px, double baseline, const std::string& s) {
    if (!inText_) {
      beginText();
      HPDF_Page_SetFontAndSize(page_, current_->font, HPDF_REAL(current_->sizePt));
    }
    HPDF_Page_TextOut(page_, HPDF_REAL(x(px)), HPDF_REAL(y(baseline)), s.c_str());
  }
  // Cut with an ellipsis to the box's width, as the pages cut cells.
  void elide(const HaruFace& f, std::string& s, double widthPx) {
    const double room = widthPx * scale_;
    if (s.size() <= 1 || HPDF_Page_TextWidth(page_, s.c_str()) <= room) return;
    const double ellipsis = HPDF_Page_TextWidth(page_, "\x85");
    if (room < ellipsis) {
      s.clear();
      return;
    }
    HPDF_REAL used = 0;
    const HPDF_UINT n = HPDF_Font_MeasureText(f.font, reinterpret_cast<const HPDF_BYTE*>(s.data()), HPDF_UINT(s.size()),
                                              HPDF_REAL(room - ellipsis), HPDF_REAL(f.sizePt), 0, 0, HPDF_FALSE, &used);
    s.resize(n);
    s += '\x85';
  }

  HPDF_Page page_;
  const std::array<HaruFace, render::kFontRoles>& faces_;
  double scale_, left_, top_;
  bool inText_ = false;
  const HaruFace* current_ = nullptr;
};

// The model's pages written with libharu; returns the number of pages.
int writeWithLibharu(const runner::ReportModel& model, const QString& file, const QString& fontDir) {
  HPDF_Doc pdf = HPDF_New(haruError, nullptr);
  HPDF_SetCompressionMode(pdf, HPDF_COMP_ALL);
  // The faces our writer embeds (the system's Arial), or the standard ones.
  const char* regular = nullptr;
  const char* bold = nullptr;
  const auto reg = render::embeddableFont(render::reportFont(render::FontRole::Body), 'A');
  const auto bol = render::embeddableFont(render::reportFont(render::FontRole::Bold), 'B');
  if (reg && bol) {
    auto save = [&](const render::PdfFont& f, const char* name) {
      const QString path = QDir(fontDir).filePath(QString::fromLatin1(name));
      QFile out(path);
      if (out.open(QIODevice::WriteOnly)) out.write(f.file);
      return path.toStdString();
    };
    const std::string r = save(*reg, "regular.ttf"), b = save(*bol, "bold.ttf");
    regular = HPDF_LoadTTFontFromFile(pdf, r.c_str(), HPDF_TRUE);
    bold = HPDF_LoadTTFontFromFile(pdf, b.c_str(), HPDF_TRUE);
  }
  if (!regular || !bold) regular = "Helvetica", bold = "Helvetica-Bold";

  const render::Geometry g = render::measure(model);
  const QVector<QVector<int>> pages = render::paginate(model, g);
  const QPageLayout layout = render::reportPageLayout(model.layout);
  const QRect paint = layout.paintRectPixels(render::kLayoutDpi);
  const QRect points = layout.fullRectPoints();
  const double scale = 72.0 / render::kLayoutDpi;

  std::array<HaruFace, render::kFontRoles> faces;
  for (std::size_t r = 0; r < faces.size(); ++r) {
    const QFont font = render::reportFont(render::FontRole(r));
    HaruFace& f = faces[r];
    f.font = HPDF_GetFont(pdf, font.bold() ? bold : regular, "WinAnsiEncoding");
    f.sizePt = font.pixelSize() * scale;
    const render::FontMeasures m = render::measuresOf(font);
    f.ascent = m.ascent;
    f.fontHeight = m.fontHeight;
    f.lineHeight = m.lineHeight;
  }
  for (int i = 0; i < pages.size(); ++i) {
    HPDF_Page page = HPDF_AddPage(pdf);
    HPDF_Page_SetWidth(page, HPDF_REAL(points.width()));
    HPDF_Page_SetHeight(page, HPDF_REAL(points.height()));
    HPDF_Page_SetLineWidth(page, HPDF_REAL(g.rule * scale));
    HaruSurface surface(page, faces, scale, paint.left() * scale, points.height() - paint.top() * scale);
    render::drawPage(surface, model, g, pages[i], i, int(pages.size()));
  }
  HPDF_SaveToFile(pdf, QFile::encodeName(file).constData());
  HPDF_Free(pdf);
  return int(pages.size());
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const bench::Options opt{app.arguments()};
  const runner::RunRequest req = opt.quarterRequest();
  const int runs = std::max(1, opt("runs", "5").toInt());
  if (req.tablePath.isEmpty() || req.layoutPath.isEmpty()) {
    std::fprintf(stderr, "uso: bench_pdf_libharu --table TABCPR.db --layout ARQ.rpt [--runs N] [--out PASTA]\n");
    return 2;
  }
  QTemporaryDir tmp;
  const QString outDir = opt("out", tmp.path());
  const QString ours = QDir(outDir).filePath("relcp.pdf"), theirs = QDir(outDir).filePath("libharu.pdf");

  const runner::Layout layout = runner::loadLayout(req.layoutPath);
  const runner::WorkTable table = runner::readWorkTable(req.tablePath, runner::requestFields(layout, req));
  const QDateTime printedAt = QDateTime::currentDateTime();
  const runner::ReportModel built = runner::buildModel(layout, table, req, printedAt);

  std::vector<double> rowsMs, linesMs, haruMs;
  int pages = 0, haruPages = 0;
  for (int run = 0; run < runs; ++run) {
    // The three take turns, so that a machine that slows down for a while
    // slows them alike.
    {
      const double t = cpuMs();
      runner::BuildHooks onlyDrawn;  // as relcp-suite draws a PDF: no CSV rows, no typed values
      onlyDrawn.csv = false;
      onlyDrawn.values = false;
      auto* model = new runner::ReportModel(runner::buildModel(layout, table, req, printedAt, onlyDrawn));
      pages = render::writePdf(*model, ours);
      rowsMs.push_back(cpuMs() - t);
      delete model;  // not timed: the program leaves it to the system at exit
    }
    {
      const double t = cpuMs();
      render::writePdf(built, ours);
      linesMs.push_back(cpuMs() - t);
    }
    {
      const double t = cpuMs();
      haruPages = writeWithLibharu(built, theirs, tmp.path());
      haruMs.push_back(cpuMs() - t);
    }
  }
  std::printf("relatório: %d linha(s), %d página(s) (libharu: %d), PDF %lld kB (libharu: %lld kB)\n", built.rowCount,
              pages, haruPages, QFileInfo(ours).size() / 1024, QFileInfo(theirs).size() / 1024);
  say("relcp: linhas da tabela -> PDF", rowsMs);
  say("relcp: linhas montadas -> PDF", linesMs);
  say("libharu: linhas montadas -> PDF", haruMs);
  return 0;
}
