#pragma once

#include <QByteArray>
#include <QString>

// Windows-1251, the code page of every text kept in the program's binary
// files. The table is our own; a character that has no place in it is
// stored as "?", and the one unassigned byte (0x98) reads back as "?".
namespace Cp1251 {

QByteArray encode(const QString &text);
QString decode(const char *data, int size);
inline QString decode(const QByteArray &bytes)
{
    return decode(bytes.constData(), int(bytes.size()));
}

// A length-prefixed text of a fixed-size field: one length byte n, n
// characters, the rest of the field zero. The text is cut to fieldSize - 1
// characters (and never beyond 255).
QByteArray packShortString(const QString &text, int fieldSize);
// Reads such a field; a length byte beyond the field is cut to the field.
QString unpackShortString(const char *field, int fieldSize);

} // namespace Cp1251
