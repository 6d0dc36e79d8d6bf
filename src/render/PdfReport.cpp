#include "render/PdfReport.h"

#include <QDateTime>
#include <QFontInfo>
#include <QIODevice>
#include <QPageLayout>
#include <array>
#include <cmath>
#include <initializer_list>
#include <new>
#include <optional>
#include <utility>
#include <cstdio>
#include <string>

#include <zlib.h>

#include "render/PageGeometry.h"
#include "render/PdfFont.h"

namespace render {

namespace {

// Advance widths of the standard Helvetica and Helvetica-Bold by WinAnsi
// code, in thousandths of the font size (Arial has the same): the fonts of a
// PDF whose faces cannot be embedded.
const unsigned short kHelveticaWidths[256] = {
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    278, 278, 355, 556, 556, 889, 667, 191, 333, 333, 389, 584, 278, 333, 278, 278,
    556, 556, 556, 556, 556, 556, 556, 556, 556, 556, 278, 278, 584, 584, 584, 556,
    1015, 667, 667, 722, 722, 667, 611, 778, 722, 278, 500, 667, 556, 833, 722, 778,
    667, 778, 722, 667, 611, 722, 667, 944, 667, 667, 611, 278, 278, 278, 469, 556,
    333, 556, 556, 500, 556, 556, 278, 556, 556, 222, 222, 500, 222, 833, 556, 556,
    556, 556, 333, 500, 278, 556, 500, 722, 500, 500, 500, 334, 260, 334, 584, 0,
    556, 0, 222, 556, 333, 1000, 556, 556, 333, 1000, 667, 333, 1000, 0, 611, 0,
    0, 222, 222, 333, 333, 350, 556, 1000, 333, 1000, 500, 333, 944, 0, 500, 667,
    278, 333, 556, 556, 556, 556, 260, 556, 333, 737, 370, 556, 584, 333, 737, 333,
    400, 584, 333, 333, 333, 556, 537, 278, 333, 333, 365, 556, 834, 834, 834, 611,
    667, 667, 667, 667, 667, 667, 1000, 722, 667, 667, 667, 667, 278, 278, 278, 278,
    722, 722, 778, 778, 778, 778, 778, 584, 778, 722, 722, 722, 722, 667, 667, 611,
    556, 556, 556, 556, 556, 556, 889, 500, 556, 556, 556, 556, 278, 278, 278, 278,
    556, 556, 556, 556, 556, 556, 556, 584, 611, 556, 556, 556, 556, 500, 556, 500};
const unsigned short kHelveticaBoldWidths[256] = {
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    278, 333, 474, 556, 556, 889, 722, 238, 333, 333, 389, 584, 278, 333, 278, 278,
    556, 556, 556, 556, 556, 556, 556, 556, 556, 556, 333, 333, 584, 584, 584, 611,
    975, 722, 722, 722, 722, 667, 611, 778, 722, 278, 556, 722, 611, 833, 722, 778,
    667, 778, 722, 667, 611, 722, 667, 944, 667, 667, 611, 333, 278, 333, 584, 556,
    333, 556, 611, 556, 611, 556, 333, 611, 611, 278, 278, 556, 278, 889, 611, 611,
    611, 611, 389, 556, 333, 611, 556, 778, 556, 556, 500, 389, 280, 389, 584, 0,
    556, 0, 278, 556, 500, 1000, 556, 556, 333, 1000, 667, 333, 1000, 0, 611, 0,
    0, 278, 278, 500, 500, 350, 556, 1000, 333, 1000, 556, 333, 944, 0, 500, 667,
    278, 333, 556, 556, 556, 556, 280, 556, 333, 737, 370, 556, 584, 333, 737, 333,
    400, 584, 333, 333, 333, 611, 556, 278, 333, 333, 365, 556, 834, 834, 834, 611,
    722, 722, 722, 722, 722, 722, 1000, 722, 667, 667, 667, 667, 278, 278, 278, 278,
    722, 722, 778, 778, 778, 778, 778, 584, 778, 722, 722, 722, 722, 667, 667, 611,
    556, 556, 556, 556, 556, 556, 889, 556, 556, 556, 556, 556, 278, 278, 278, 278,
    611, 611, 611, 611, 611, 611, 611, 584, 611, 611, 611, 611, 611, 556, 611, 556};

constexpr unsigned char kEllipsis = 0x85;

// Unicode -> WinAnsi code, for the characters past Latin-1's ranges.
unsigned char winAnsiOf(char16_t u) {
  if ((u >= 0x20 && u < 0x7F) || (u >= 0xA0 && u <= 0xFF)) return static_cast<unsigned char>(u);
  for (int c = 0x80; c < 0xA0; ++c)
    if (kWinAnsiUnicode[c] == u && u != 0) return static_cast<unsigned char>(c);
  return 0;
}

// Text as WinAnsi bytes into `out`: a character the encoding lacks becomes
// '?' (one for a surrogate pair), a control character a space.
void toWinAnsi(const QString& text, std::string& out) {
  out.clear();
  for (qsizetype i = 0; i < text.size(); ++i) {
    const char16_t u = text[i].unicode();
    if (u < 0x80) {
      out += u < 0x20 || u == 0x7F ? ' ' : char(u);
      continue;
    }
    if (QChar::isHighSurrogate(u) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) ++i;
    const unsigned char c = winAnsiOf(u);
    out += c ? char(c) : '?';
  }
}

// One font as the pages use it: the face and its size in device pixels, with
// Qt's own vertical metrics of Arial at that size, so that every baseline
// falls where the painter puts it.
struct Face {
  int id = 1;  // /F1 regular, /F2 bold
  std::array<double, 256> widths{};  // thousandths of the size, by WinAnsi code
  double size = 0;
  double ascent = 0;
  double fontHeight = 0;  // QPainter::drawText centres this height in its box
  double lineHeight = 0;  // a laid-out line's height, which the cells centre
  double width(const std::string& s) const {
    double units = 0;
    for (unsigned char c : s) units += widths[c];
    return units * size / 1000.0;
  }
  // Cuts `s` to `maxWidth` with an ellipsis the way QFontMetrics::elidedText
  // does (ElideRight): whole text when it fits; otherwise the characters that
  // stay under the room left by the ellipsis; nothing when not even that fits.
  void elide(std::string& s, int maxWidth) const {
    if (s.size() <= 1 || width(s) <= maxWidth) return;
    const double room = maxWidth - widths[kEllipsis] * size / 1000.0;
    if (room < 0) {
      s.clear();
      return;
    }
    double used = 0;
    size_t pos = 0, next = 0;
    do {
      pos = next++;
      used += widths[static_cast<unsigned char>(s[pos])] * size / 1000.0;
    } while (next < s.size() && used < room);
    s.resize(pos);
    s += char(kEllipsis);
  }
};

// The documents's two fonts: the faces embedded, or the standard Helvetica
// when the system's face cannot be (the widths are Arial's either way).
struct DocumentFonts {
  std::optional<PdfFont> regular, bold;
  DocumentFonts() {
    regular = embeddableFont(reportFont(FontRole::Body), 'A');
    bold = embeddableFont(reportFont(FontRole::Bold), 'B');
    if (!regular || !bold) regular.reset(), bold.reset();
  }
  bool embedded() const { return regular.has_value(); }
};

Face faceOf(FontRole role, const DocumentFonts& fonts) {
  const QFont font = reportFont(role);
  Face f;
  if (font.bold()) f.id = 2;
  if (fonts.embedded()) {
    f.widths = (font.bold() ? fonts.bold : fonts.regular)->widths;
  } else {
    const unsigned short* table = font.bold() ? kHelveticaBoldWidths : kHelveticaWidths;
    for (int c = 0; c < 256; ++c) f.widths[std::size_t(c)] = table[c];
  }
  f.size = font.pixelSize();
  const FontMeasures m = measuresOf(font);
  f.ascent = m.ascent;
  f.fontHeight = m.fontHeight;
  f.lineHeight = m.lineHeight;
  return f;
}

// Numbers of a content stream, written by hand: printf would follow the
// user's locale (a decimal comma) once Qt has set it. Two decimals of a
// device pixel (1/1250 inch) are finer than anything a printer shows.
void putNumber(std::string& out, double v, int decimals = 2) {
  long long scale = 1;
  for (int i = 0; i < decimals; ++i) scale *= 10;
  long long n = std::llround(v * double(scale));
  if (n < 0) {
    out += '-';
    n = -n;
  }
  char buf[32];
  char* end = buf + sizeof buf;
  char* p = end;
  long long fraction = n % scale;
  int digits = decimals;
  while (digits > 0 && fraction % 10 == 0 && fraction != 0) fraction /= 10, --digits;
  if (fraction != 0) {
    for (int i = 0; i < digits; ++i, fraction /= 10) *--p = char('0' + fraction % 10);
    *--p = '.';
  }
  long long whole = n / scale;
  do {
    *--p = char('0' + whole % 10);
    whole /= 10;
  } while (whole > 0);
  out.append(p, size_t(end - p));
}

// Several numbers, a space between them, then the operator that takes them.
void putOperation(std::string& out, std::initializer_list<double> numbers, const char* op) {
  for (double v : numbers) {
    putNumber(out, v);
    out += ' ';
  }
  out += op;
}

// The content stream of one page, in the painter's device pixels (the page
// matrix maps them to points, y downwards as in Qt).
class PageContent {
 public:
  std::string out;

  void begin(double scale, double left, double top, double lineWidth) {
    out.clear();
    out += "q ";
    putNumber(out, scale, 6);
    out += " 0 0 ";
    putNumber(out, -scale, 6);
    out += ' ';
    putNumber(out, left, 4);
    out += ' ';
    putNumber(out, top, 4);
    out += " cm ";
    putNumber(out, lineWidth);
    out += " w 2 J 2 j\n";
    inText_ = false;
    font_ = nullptr;
  }
  void end() {
    endText();
    out += "Q\n";
  }

  // QPainter::drawText(box, AlignVCenter | left or right, text): whole text,
  // clipped to the box when it runs out of it.
  void boxText(const Face& f, double x, double y, double w, double h, const QString& text, bool right) {
    std::string& s = scratch_;
    toWinAnsi(text, s);
    if (s.empty()) return;
    const double tw = f.width(s);
    const double baseline = y + (h - f.fontHeight) / 2 + f.ascent;
    const double at = right ? x + w - tw : x;
    if (tw <= w) {
      show(f, at, baseline, s);
      return;
    }
    endText();
    out += "q ";
    putOperation(out, {x, y, w, h}, "re W n\n");
    show(f, at, baseline, s);
    endText();
    out += "Q\n";
    font_ = nullptr;  // Q took the font back
  }

  // A cell: elided to its box, centred as a laid-out line.
  void cellText(const Face& f, double x, double y, double w, double h, const QString& text, bool right) {
    if (text.isEmpty()) return;
    std::string& s = scratch_;
    toWinAnsi(text, s);
    f.elide(s, int(w));
    if (s.empty()) return;
    const double baseline = y + (h - f.lineHeight) / 2 + f.ascent;
    show(f, right ? x + w - f.width(s) : x, baseline, s);
  }

  // An elided label drawn as boxText draws it.
  void labelText(const Face& f, double x, double y, double w, double h, const QString& text) {
    std::string& s = scratch_;
    toWinAnsi(text, s);
    f.elide(s, int(w));
    if (s.empty()) return;
    show(f, x, y + (h - f.fontHeight) / 2 + f.ascent, s);
  }

  void rule(double x0, double y0, double x1, double y1) {
    endText();
    putOperation(out, {x0, y0}, "m ");
    putOperation(out, {x1, y1}, "l S\n");
  }

 private:
  void endText() {
    if (!inText_) return;
    out += "ET\n";
    inText_ = false;
  }
  // Text space is flipped back upright; after the first string of a text
  // object, each one moves from the last (shorter than placing it anew).
  void show(const Face& f, double x, double baseline, const std::string& s) {
    if (!inText_) {
      out += "BT\n";
      inText_ = true;
      font_ = nullptr;
      placed_ = false;
    }
    if (font_ != &f) {
      out += "/F";
      out += char('0' + f.id);
      out += ' ';
      putNumber(out, f.size);
      out += " Tf ";
      font_ = &f;
    }
    if (!placed_) {
      out += "1 0 0 -1 ";
      putOperation(out, {x, baseline}, "Tm");
      placed_ = true;
    } else {
      putOperation(out, {x - lastX_, lastY_ - baseline}, "Td");
    }
    // Moves are rounded: keep the place the reader ends at, not the exact one.
    lastX_ = std::round(x * 100) / 100;
    lastY_ = std::round(baseline * 100) / 100;
    out += '(';
    for (char c : s) {
      if (c == '(' || c == ')' || c == '\\') out += '\\';
      out += c;
    }
    out += ")Tj\n";
  }

  std::string scratch_;  // the text being placed, as WinAnsi
  bool inText_ = false, placed_ = false;
  const Face* font_ = nullptr;
  double lastX_ = 0, lastY_ = 0;
};

using Faces = std::array<Face, kFontRoles>;  // indexed by FontRole

// The page as the PDF writer draws it.
class PdfSurface : public PageSurface {
 public:
  PdfSurface(PageContent& pc, const Faces& faces) : pc_(pc), faces_(faces) {}
  double fontHeight(FontRole role) override { return face(role).fontHeight; }
  void boxText(FontRole role, const QRectF& b, const QString& text, bool right) override {
    pc_.boxText(face(role), b.x(), b.y(), b.width(), b.height(), text, right);
  }
  void cellText(FontRole role, const QRectF& b, const QString& text, bool right) override {
    pc_.cellText(face(role), b.x(), b.y(), b.width(), b.height(), text, right);
  }
  void labelText(FontRole role, const QRectF& b, const QString& text) override {
    pc_.labelText(face(role), b.x(), b.y(), b.width(), b.height(), text);
  }
  void rule(const QPointF& a, const QPointF& b) override { pc_.rule(a.x(), a.y(), b.x(), b.y()); }

 private:
  const Face& face(FontRole role) const { return faces_[std::size_t(role)]; }
  PageContent& pc_;
  const Faces& faces_;
};

// The file's bytes in order, with the place of each object for the
// cross-reference table; written out in large pieces.
class PdfOut {
 public:
  explicit PdfOut(QIODevice& dev) : dev_(dev) { buf_.reserve(kChunk + 65536); }
  bool ok() const { return ok_; }
  qint64 pos() const { return written_ + buf_.size(); }
  void add(const char* s) { buf_.append(s); }
  void add(const std::string& s) { buf_.append(s.data(), qsizetype(s.size())); }
  void add(const QByteArray& b) { buf_.append(b); }
  void beginObject(int n) {
    if (offsets_.size() <= n) offsets_.resize(n + 1);
    offsets_[n] = pos();
    buf_.append(QByteArray::number(n)).append(" 0 obj\n");
  }
  void flush(bool all = false) {
    if (!ok_ || (!all && buf_.size() < kChunk)) return;
    if (dev_.write(buf_) != buf_.size()) ok_ = false;
    written_ += buf_.size();
    buf_.clear();
  }
  const QVector<qint64>& offsets() const { return offsets_; }

 private:
  static constexpr qsizetype kChunk = 1 << 20;
  QIODevice& dev_;
  QByteArray buf_;
  qint64 written_ = 0;
  bool ok_ = true;
  QVector<qint64> offsets_;
};

// One zlib stream for every page, reset between pages: a fresh stream per
// page allocated and cleared its quarter of a megabyte of state each time.
// A fast level: the pages are text that any level shrinks several times.
class PageDeflater {
 public:
  PageDeflater() { ok_ = deflateInit(&z_, 1) == Z_OK; }
  ~PageDeflater() {
    if (ok_) deflateEnd(&z_);
  }
  PageDeflater(const PageDeflater&) = delete;
  PageDeflater& operator=(const PageDeflater&) = delete;
  // The zlib stream of `in`; false when zlib fails (out of memory only).
  bool pack(const std::string& in, QByteArray& out) {
    if (!ok_ || deflateReset(&z_) != Z_OK) return false;
    out.resize(qsizetype(deflateBound(&z_, uLong(in.size()))));
    z_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
    z_.avail_in = uInt(in.size());
    z_.next_out = reinterpret_cast<Bytef*>(out.data());
    z_.avail_out = uInt(out.size());
    if (deflate(&z_, Z_FINISH) != Z_STREAM_END) return false;
    out.resize(qsizetype(z_.total_out));
    return true;
  }

 private:
  z_stream z_{};
  bool ok_ = false;
};

QByteArray hexUtf16(const QString& s) {
  QByteArray b("<FEFF");
  for (QChar c : s) b += QByteArray::number(c.unicode() | 0x10000, 16).right(4).toUpper();
  return b + '>';
}

}  // namespace

int writeReportPdf(const runner::ReportModel& model, QIODevice& out, const PageProgress& progress) {
  // The pages the preview and the printer show: the same measure, in the
  // layout's pixels, which the page matrix maps to points.
  const Geometry g = measure(model);
  const DocumentFonts fonts;
  Faces faces;
  for (std::size_t r = 0; r < faces.size(); ++r) faces[r] = faceOf(FontRole(r), fonts);
  const QVector<QVector<int>> pages = paginate(model, g);
  const QPageLayout page = reportPageLayout(model.layout);
  const QRect paint = page.paintRectPixels(kLayoutDpi);
  const QRect points = page.fullRectPoints();
  const double scale = 72.0 / kLayoutDpi;

  enum { kCatalog = 1, kPages, kInfo, kRegular, kBold, kResources, kRegularDescriptor, kRegularFile, kBoldDescriptor,
         kBoldFile, kFirstPage };
  PdfOut pdf(out);
  pdf.add("%PDF-1.4\n%\xe2\xe3\xcf\xd3\n");
  pdf.beginObject(kCatalog);
  pdf.add("<< /Type /Catalog /Pages 2 0 R >>\nendobj\n");
  pdf.beginObject(kInfo);
  pdf.add("<< /Title ");
  pdf.add(hexUtf16(model.title));
  pdf.add(" /Creator (relcp-viewer) /CreationDate (D:");
  pdf.add(QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMddHHmmss")).toLatin1());
  pdf.add("Z) >>\nendobj\n");
  if (fonts.embedded()) {
    for (const auto& [font, obj] : {std::pair{&*fonts.regular, int(kRegular)}, std::pair{&*fonts.bold, int(kBold)}}) {
      const int descriptor = obj == kRegular ? kRegularDescriptor : kBoldDescriptor;
      std::string d = "<< /Type /Font /Subtype /TrueType /BaseFont /" + font->baseName.toStdString() +
                      " /FirstChar 32 /LastChar 255 /Widths [";
      for (int c = 32; c < 256; ++c) {
        putNumber(d, font->widths[std::size_t(c)]);
        d += c % 16 == 15 ? '\n' : ' ';
      }
      d += "] /Encoding /WinAnsiEncoding /FontDescriptor " + std::to_string(descriptor) + " 0 R >>\nendobj\n";
      pdf.beginObject(obj);
      pdf.add(d);
      std::string fd = "<< /Type /FontDescriptor /FontName /" + font->baseName.toStdString() + " /Flags 32 /FontBBox [";
      for (double v : font->bbox) {
        putNumber(fd, v, 0);
        fd += ' ';
      }
      fd += "] /ItalicAngle 0 /Ascent ";
      putNumber(fd, font->ascent, 0);
      fd += " /Descent ";
      putNumber(fd, font->descent, 0);
      fd += " /CapHeight ";
      putNumber(fd, font->capHeight, 0);
      fd += font->bold ? " /StemV 140" : " /StemV 80";
      fd += " /FontFile2 " + std::to_string(descriptor + 1) + " 0 R >>\nendobj\n";
      pdf.beginObject(descriptor);
      pdf.add(fd);
      const QByteArray packed = qCompress(font->file, 6);
      pdf.beginObject(descriptor + 1);
      pdf.add("<< /Length " + std::to_string(packed.size() - 4) + " /Length1 " + std::to_string(font->file.size()) +
              " /Filter /FlateDecode >>\nstream\n");
      pdf.add(QByteArray::fromRawData(packed.constData() + 4, packed.size() - 4));
      pdf.add("\nendstream\nendobj\n");
    }
  } else {
    pdf.beginObject(kRegular);
    pdf.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>\nendobj\n");
    pdf.beginObject(kBold);
    pdf.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica-Bold /Encoding /WinAnsiEncoding >>\nendobj\n");
  }
  pdf.beginObject(kResources);
  pdf.add("<< /Font << /F1 4 0 R /F2 5 0 R >> >>\nendobj\n");

  const QByteArray mediaBox = QStringLiteral("[0 0 %1 %2]").arg(points.width()).arg(points.height()).toLatin1();
  PageContent pc;
  pc.out.reserve(1 << 18);
  PdfSurface surface(pc, faces);
  PageDeflater deflater;
  QByteArray packed;
  for (int i = 0; i < pages.size() && pdf.ok(); ++i) {
    pc.begin(scale, paint.left() * scale, points.height() - paint.top() * scale, g.rule);
    drawPage(surface, model, g, pages[i], i, int(pages.size()));
    pc.end();
    if (!deflater.pack(pc.out, packed)) throw std::bad_alloc();
    const int obj = kFirstPage + 2 * i;
    pdf.beginObject(obj);
    pdf.add("<< /Type /Page /Parent 2 0 R /MediaBox ");
    pdf.add(mediaBox);
    pdf.add(" /Resources 6 0 R /Contents " + std::to_string(obj + 1) + " 0 R >>\nendobj\n");
    pdf.beginObject(obj + 1);
    pdf.add("<< /Length " + std::to_string(packed.size()) + " /Filter /FlateDecode >>\nstream\n");
    pdf.add(packed);
    pdf.add("\nendstream\nendobj\n");
    pdf.flush();
    if (progress) progress(i + 1, int(pages.size()));
  }

  pdf.beginObject(kPages);
  std::string kids = "<< /Type /Pages /Count " + std::to_string(pages.size()) + " /Kids [";
  for (int i = 0; i < pages.size(); ++i) kids += std::to_string(kFirstPage + 2 * i) + " 0 R\n";
  kids += "] >>\nendobj\n";
  pdf.add(kids);

  const qint64 xref = pdf.pos();
  const int objects = int(pdf.offsets().size());
  std::string table = "xref\n0 " + std::to_string(objects) + "\n0000000000 65535 f \n";
  char entry[24];
  for (int n = 1; n < objects; ++n) {
    std::snprintf(entry, sizeof entry, "%010lld 00000 n \n", static_cast<long long>(pdf.offsets()[n]));
    table += entry;
  }
  table += "trailer\n<< /Size " + std::to_string(objects) + " /Root 1 0 R /Info 3 0 R >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
  pdf.add(table);
  pdf.flush(true);
  return pdf.ok() ? int(pages.size()) : 0;
}

}  // namespace render
