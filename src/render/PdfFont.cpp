/*
 * Cuts a TrueType font down to the glyphs a WinAnsi text can show and writes it as a new font
 * file, with the metrics a PDF wants. embeddableFont reads the raw font's tables, gathers the
 * glyphs and their parts, rebuilds glyf and loca, then writes the table directory, the data and
 * last the checksum adjustment. Glyphs keep their numbers, so the copied cmap and hmtx and the
 * references inside composite glyphs still hold.
 */
#include "render/PdfFont.h"

#include <QRawFont>
#include <QSet>
#include <QVector>
#include <algorithm>
#include <cmath>
#include <cstdint>

namespace render {

// Indexed by the code, so the places matter; embeddableFont skips a 0 entry, which leaves its
// width at 0. The extern declaration in PdfFont.h is what gives this const table external linkage.
const char16_t kWinAnsiUnicode[256] = {
    0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000,
    0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000,
    0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000,
    0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000,
    0x0020, 0x0021, 0x0022, 0x0023, 0x0024, 0x0025, 0x0026, 0x0027,
    0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F,
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037,
    0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F,
    0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047,
    0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F,
    0x0050, 0x0051, 0x0052, 0x0053, 0x0054, 0x0055, 0x0056, 0x0057,
    0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F,
    0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067,
    0x0068, 0x0069, 0x006A, 0x006B, 0x006C, 0x006D, 0x006E, 0x006F,
    0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077,
    0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x0000,
    0x20AC, 0x0000, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x0000, 0x017D, 0x0000,
    0x0000, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x0000, 0x017E, 0x0178,
    0x00A0, 0x00A1, 0x00A2, 0x00A3, 0x00A4, 0x00A5, 0x00A6, 0x00A7,
    0x00A8, 0x00A9, 0x00AA, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x00AF,
    0x00B0, 0x00B1, 0x00B2, 0x00B3, 0x00B4, 0x00B5, 0x00B6, 0x00B7,
    0x00B8, 0x00B9, 0x00BA, 0x00BB, 0x00BC, 0x00BD, 0x00BE, 0x00BF,
    0x00C0, 0x00C1, 0x00C2, 0x00C3, 0x00C4, 0x00C5, 0x00C6, 0x00C7,
    0x00C8, 0x00C9, 0x00CA, 0x00CB, 0x00CC, 0x00CD, 0x00CE, 0x00CF,
    0x00D0, 0x00D1, 0x00D2, 0x00D3, 0x00D4, 0x00D5, 0x00D6, 0x00D7,
    0x00D8, 0x00D9, 0x00DA, 0x00DB, 0x00DC, 0x00DD, 0x00DE, 0x00DF,
    0x00E0, 0x00E1, 0x00E2, 0x00E3, 0x00E4, 0x00E5, 0x00E6, 0x00E7,
    0x00E8, 0x00E9, 0x00EA, 0x00EB, 0x00EC, 0x00ED, 0x00EE, 0x00EF,
    0x00F0, 0x00F1, 0x00F2, 0x00F3, 0x00F4, 0x00F5, 0x00F6, 0x00F7,
    0x00F8, 0x00F9, 0x00FA, 0x00FB, 0x00FC, 0x00FD, 0x00FE, 0x00FF};
namespace {

// Font numbers are big-endian. A read outside the table gives 0 instead of failing, so a short
// table reads as zeros.
uint16_t u16(const QByteArray& b, qsizetype at) {
  if (at < 0 || at + 2 > b.size()) return 0;
  return uint16_t((uint8_t(b[at]) << 8) | uint8_t(b[at + 1]));
}
int16_t s16(const QByteArray& b, qsizetype at) { return int16_t(u16(b, at)); }
uint32_t u32(const QByteArray& b, qsizetype at) { return (uint32_t(u16(b, at)) << 16) | u16(b, at + 2); }
void put16(QByteArray& b, qsizetype at, uint16_t v) {
  b[at] = char(v >> 8);
  b[at + 1] = char(v & 0xFF);
}
void append16(QByteArray& b, uint16_t v) {
  b.append(char(v >> 8));
  b.append(char(v & 0xFF));
}
void append32(QByteArray& b, uint32_t v) {
  append16(b, uint16_t(v >> 16));
  append16(b, uint16_t(v & 0xFFFF));
}

// Sum of big-endian 32-bit words, wrapping on overflow, a short last word filled up with zeros: 01
// 02 03 04 05 gives 0x01020304 + 0x05000000 = 0x06020304.
uint32_t checksum(const QByteArray& t) {
  uint32_t sum = 0;
  for (qsizetype i = 0; i < t.size(); i += 4) {
    uint32_t w = 0;
    for (int k = 0; k < 4; ++k) w = (w << 8) | (i + k < t.size() ? uint8_t(t[i + k]) : 0);
    sum += w;
  }
  return sum;
}

// Glyph `g`'s bytes in glyf, by loca (short or long offsets).
QByteArray glyphData(const QByteArray& glyf, const QByteArray& loca, bool longLoca, int g) {
  // A short loca holds half the offset, hence the doubling. A glyph ends where the next begins, so
  // equal entries mean no outline.
  const qsizetype from = longLoca ? qsizetype(u32(loca, g * 4)) : qsizetype(u16(loca, g * 2)) * 2;
  const qsizetype to = longLoca ? qsizetype(u32(loca, g * 4 + 4)) : qsizetype(u16(loca, g * 2 + 2)) * 2;
  if (from < 0 || to <= from || to > glyf.size()) return {};
  return glyf.mid(from, to - from);
}

// The glyphs a composite glyph is built of.
QVector<int> components(const QByteArray& data) {
  QVector<int> out;
  // A composite glyph has a negative contour count; its parts follow the 10-byte header.
  if (data.size() < 10 || s16(data, 0) >= 0) return out;
  qsizetype at = 10;
  for (;;) {
    if (at + 4 > data.size()) break;
    const uint16_t flags = u16(data, at);
    out << u16(data, at + 2);
    // Steps over the arguments and the scale, whose sizes the flags tell: 0x0029 means word
    // arguments, one scale and more parts to come, so the step is 4 + 4 + 2 = 10 bytes.
    at += 4 + ((flags & 0x0001) ? 4 : 2);
    if (flags & 0x0008) at += 2;
    else if (flags & 0x0040) at += 4;
    else if (flags & 0x0080) at += 8;
    if (!(flags & 0x0020)) break;
  }
  return out;
}

}  // namespace

std::optional<PdfFont> embeddableFont(const QFont& font, char tag) {
  const QRawFont raw = QRawFont::fromFont(font);
  if (!raw.isValid()) return std::nullopt;
  QByteArray head = raw.fontTable("head");
  const QByteArray hhea = raw.fontTable("hhea"), hmtx = raw.fontTable("hmtx"), maxp = raw.fontTable("maxp");
  const QByteArray loca = raw.fontTable("loca"), glyf = raw.fontTable("glyf");
  if (head.size() < 54 || hhea.size() < 36 || maxp.size() < 6 || loca.isEmpty() || glyf.isEmpty() || hmtx.isEmpty())
    return std::nullopt;  // not TrueType outlines
  const double upem = u16(head, 18);
  if (upem <= 0) return std::nullopt;
  const bool longLoca = s16(head, 50) == 1;
  const int glyphs = u16(maxp, 4);
  const int hMetrics = std::max<int>(1, u16(hhea, 34));
  // Glyphs past the last full hmtx entry share its advance. 1139 units in a face of 2048 per em
  // come to 556.15 thousandths.
  auto advance = [&](int g) { return u16(hmtx, qsizetype(std::min(g, hMetrics - 1)) * 4) * 1000.0 / upem; };

  PdfFont f;
  f.bold = font.bold();
  // The glyphs of the WinAnsi characters, and those they are built of.
  QSet<int> keep{0};
  for (int c = 0; c < 256; ++c) {
    if (!kWinAnsiUnicode[c]) continue;
    const QChar ch(kWinAnsiUnicode[c]);
    quint32 g = 0;
    int n = 1;
    // A character the face lacks is given glyph 0, and with it that glyph's width.
    if (!raw.glyphIndexesForChars(&ch, 1, &g, &n) || n != 1) g = 0;
    f.widths[std::size_t(c)] = advance(int(g));
    keep.insert(int(g));
  }
  // A part may itself be composite, so parts are followed until none is new. A glyph is queued
  // once, as it enters keep, which ends the loop even if parts refer to each other.
  QVector<int> todo(keep.begin(), keep.end());
  while (!todo.isEmpty()) {
    const int g = todo.takeLast();
    if (g >= glyphs) continue;
    for (int part : components(glyphData(glyf, loca, longLoca, g)))
      if (!keep.contains(part)) {
        keep.insert(part);
        todo << part;
      }
  }
  // glyf and loca again with only those glyphs (the others empty), loca long.
  QByteArray newGlyf, newLoca;
  // A dropped glyph still gets a loca entry, equal to the next one, so the numbering holds. The
  // entry added after the loop closes the last glyph.
  for (int g = 0; g < glyphs; ++g) {
    append32(newLoca, uint32_t(newGlyf.size()));
    if (!keep.contains(g)) continue;
    newGlyf += glyphData(glyf, loca, longLoca, g);
    while (newGlyf.size() % 4) newGlyf.append('\0');
  }
  append32(newLoca, uint32_t(newGlyf.size()));
  // The new loca is long whatever the old one was, and head must say so, or a reader would take
  // its entries for short ones.
  put16(head, 50, 1);
  head[8] = head[9] = head[10] = head[11] = 0;  // checkSumAdjustment, set below

  struct Table {
    QByteArray tag, data;
  };
  QVector<Table> tables;
  // The directory must be sorted by tag, and this list is in byte order, capitals first. Tags are
  // four bytes, hence the space after cvt.
  for (const char* tag : {"OS/2", "cmap", "cvt ", "fpgm", "glyf", "head", "hhea", "hmtx", "loca", "maxp", "name", "post", "prep"}) {
    QByteArray data = qstrcmp(tag, "glyf") == 0   ? newGlyf
                      : qstrcmp(tag, "loca") == 0 ? newLoca
                      : qstrcmp(tag, "head") == 0 ? head
                                                  : raw.fontTable(tag);
    if (!data.isEmpty()) tables.append({QByteArray(tag), data});
  }
  const uint16_t n = uint16_t(tables.size());
  // Values for the header's search fields: 13 tables give power 8 and log2 3, so 128, 3 and 13 *
  // 16 - 128 = 80 are written.
  uint16_t power = 1, log2 = 0;
  while (power * 2 <= n) power *= 2, ++log2;
  QByteArray file;
  append32(file, 0x00010000);
  append16(file, n);
  append16(file, uint16_t(power * 16));
  append16(file, log2);
  append16(file, uint16_t(n * 16 - power * 16));
  uint32_t offset = uint32_t(12 + 16 * n);
  qsizetype headAt = 0;
  for (const Table& t : tables) {
    file += t.tag;
    append32(file, checksum(t.data));
    append32(file, offset);
    append32(file, uint32_t(t.data.size()));
    if (t.tag == "head") headAt = offset;
    // Offsets count the padding, the length in the directory does not: 10 bytes of data take up
    // 12. The loop that writes the data must pad alike and keep this order.
    offset += uint32_t((t.data.size() + 3) & ~qsizetype(3));
  }
  for (const Table& t : tables) {
    file += t.data;
    while (file.size() % 4) file.append('\0');
  }
  // Once this fills the zeroed field, the checksum of the whole file comes to 0xB1B0AFBA. The
  // unsigned subtraction may wrap.
  const uint32_t adjust = 0xB1B0AFBAu - checksum(file);
  for (int k = 0; k < 4; ++k) file[headAt + 8 + k] = char((adjust >> (24 - 8 * k)) & 0xFF);
  f.file = file;

  QByteArray family = raw.familyName().toLatin1();
  family.replace(' ', "");
  if (family.isEmpty()) family = "Sans";
  // Six capitals and a plus sign mark a subset font in a PDF: tag 'A' puts RELCPA+ before the
  // family.
  f.baseName = QByteArray("RELCP") + tag + '+' + family + (f.bold ? "-Bold" : "");
  for (int k = 0; k < 4; ++k) f.bbox[k] = s16(head, 36 + 2 * k) * 1000.0 / upem;
  f.ascent = s16(hhea, 4) * 1000.0 / upem;
  f.descent = s16(hhea, 6) * 1000.0 / upem;
  const QByteArray os2 = raw.fontTable("OS/2");
  // OS/2 holds a cap height from version 2 on. A missing table reads as version 0, and the ascent
  // stands in.
  f.capHeight = u16(os2, 0) >= 2 && os2.size() >= 90 ? s16(os2, 88) * 1000.0 / upem : f.ascent;
  return f;
}

}  // namespace render
