// The report's fonts as the PDF carries them: the TrueType face Qt draws a
// font with, embedded, cut down to the glyphs of the WinAnsi characters, with
// its own advance widths, so that a PDF reader shows the very letters (and
// cuts texts at the very places) the preview and the printer do.
#pragma once

#include <QByteArray>
#include <QFont>
#include <array>
#include <optional>

namespace render {

struct PdfFont {
  QByteArray baseName;              // PostScript name with its subset tag, "RELCPA+LiberationSans"
  std::array<double, 256> widths{}; // advance of each WinAnsi code, thousandths of the font size
  QByteArray file;                  // the TrueType file to embed (FontFile2)
  // Font descriptor values, in thousandths of the font size.
  double ascent = 0, descent = 0, capHeight = 0;
  double bbox[4] = {0, 0, 0, 0};
  bool bold = false;
};

// The embeddable face of `font`; none when the system's face is not a
// TrueType one (the caller then falls back on a standard font). `tag` is the
// subset tag's last letter, one per font of a document.
std::optional<PdfFont> embeddableFont(const QFont& font, char tag);

// Unicode of each WinAnsiEncoding code (0: no character there).
extern const char16_t kWinAnsiUnicode[256];

}  // namespace render
