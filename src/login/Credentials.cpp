#include "login/Credentials.h"

#include <string>

#include "paradox/Codepage.h"

namespace login {

namespace {

const px::Codepage& cp1252() {
  static const auto cp = px::Codepage::get(1252);
  return *cp;
}

}  // namespace

QByteArray toCp1252(const QString& text) {
  QByteArray out;
  out.reserve(text.size());
  std::string one;
  for (qsizetype i = 0; i < text.size();) {
    const qsizetype n = (text[i].isHighSurrogate() && i + 1 < text.size()) ? 2 : 1;
    const QByteArray utf8 = text.mid(i, n).toUtf8();
    if (cp1252().encode(std::string_view(utf8.constData(), size_t(utf8.size())), one) && one.size() == 1)
      out += one[0];
    else
      out += '?';
    i += n;
  }
  return out;
}

QString fromCp1252(const QByteArray& bytes) {
  return QString::fromStdString(cp1252().decode(std::string_view(bytes.constData(), size_t(bytes.size()))));
}

bool fitsCp1252(const QString& text) {
  const QByteArray utf8 = text.toUtf8();
  std::string out;
  return cp1252().encode(std::string_view(utf8.constData(), size_t(utf8.size())), out);
}

QString upperCase(const QString& text) {
  QString s = text;
  for (QChar& c : s)
    if (c >= QChar('a') && c <= QChar('z')) c = QChar(c.unicode() - 'a' + 'A');
  return s;
}

QString Embaralha(const QString& text) {
  const QByteArray in = toCp1252(text.left(kMaxScrambled));
  const int n = int(in.size());
  if (n == 0) return {};
  // The bits of every byte, most significant first, rotated left by kRotation:
  // output bit k is input bit (k + kRotation) mod 8n.
  const int bits = 8 * n;
  auto bit = [&](int k) { return (uchar(in[k / 8]) >> (7 - k % 8)) & 1; };
  QByteArray rotated(n, '\0');
  for (int k = 0; k < bits; ++k)
    if (bit((k + kRotation) % bits)) rotated[k / 8] = char(uchar(rotated[k / 8]) | (0x80 >> (k % 8)));
  // Byte order of the format: last to first; each byte as two letters A..P.
  QString out;
  out.reserve(2 * n);
  for (int i = n - 1; i >= 0; --i) {
    const uchar b = uchar(rotated[i]);
    out += QChar('A' + (b >> 4));
    out += QChar('A' + (b & 0x0F));
  }
  return out;
}

bool hasModuleRight(const QString& access, const QString& upperName) {
  if (access.size() <= kRightPosition || upperName.isEmpty()) return false;
  // A character outside the code page cannot be a right the suite wrote.
  if (!fitsCp1252(access.mid(kRightPosition, 1))) return false;
  const QByteArray right = toCp1252(access.mid(kRightPosition, 1));
  const QByteArray initial = toCp1252(upperName.left(1));
  return uchar(uchar(right[0]) - kRightOffset) == uchar(initial[0]);
}

QString userAccess(const QString& upperName, bool withRight, int length) {
  QString access(qMax(length, kRightPosition + 1), QChar(kNoRight));
  if (withRight && !upperName.isEmpty()) {
    const uchar initial = uchar(toCp1252(upperName.left(1))[0]);
    access[kRightPosition] = fromCp1252(QByteArray(1, char(uchar(initial + kRightOffset))))[0];
  }
  return access;
}

}  // namespace login
