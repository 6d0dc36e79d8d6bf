// The suite's credential formats: the scrambler of names and passwords kept
// in Usuarios, the upper-casing of the login, the module right inside
// Acesso, and the 8-bit Windows text the suite's files hold.
//
// The scrambler is a storage format shared with the suite's user
// administration, not a protection: it has no key and can be undone.
#pragma once

#include <QByteArray>
#include <QString>

namespace login {

// The suite's format. The rotation (bits moved from the front to the end)
// and the byte order below must stay as they are: every Usuarios of the
// suite was written with them.
inline constexpr int kRotation = 3;
// Bytes are written last to first (see Embaralha.cpp).
// The module's right: the seventh character of Acesso is the user name's
// initial plus this offset (one byte, wrapping).
inline constexpr int kRightPosition = 6;  // zero-based
inline constexpr unsigned char kRightOffset = 5;
// What the administration leaves in Acesso where a right is not given.
inline constexpr char kNoRight = ' ';
// Longest input scrambled as a whole; longer inputs are cut to it first.
inline constexpr int kMaxScrambled = 31;

// Text as the workstation's 8-bit code page (Windows 1252) holds it; a
// character that code page lacks becomes '?'.
QByteArray toCp1252(const QString& text);
QString fromCp1252(const QByteArray& bytes);
// True when every character of `text` exists in Windows 1252.
bool fitsCp1252(const QString& text);

// Upper-casing of the login: only a to z change.
QString upperCase(const QString& text);

// Letters A to P, two per character of `text` (cp1252). Empty gives empty.
// Inputs longer than kMaxScrambled characters are scrambled from their
// first kMaxScrambled characters, so they give 62 letters: the suite never
// compares more than 30 characters of a name or 10 of a password.
QString Embaralha(const QString& text);

// The module right check: the seventh character of `access`, minus the
// offset, is the cp1252 code of the initial of `upperName`. Fails for
// an `access` shorter than seven characters or an empty name.
bool hasModuleRight(const QString& access, const QString& upperName);

// Acesso as the administration writes it for a new user: `length`
// characters of kNoRight, with this module's right at the seventh when
// `withRight`.
QString userAccess(const QString& upperName, bool withRight, int length = 10);

}  // namespace login
