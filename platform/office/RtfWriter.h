#pragma once

// Plain lines written as an RTF document: one paragraph per line, tabs kept,
// every character outside ASCII as a \uN escape, so Cyrillic reads back in
// any RTF reader.

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace office {

QByteArray rtfDocument(const QStringList &lines, const QString &fontName, int fontSize);
// Writes the document; false with the reason when the file cannot be written.
bool writeRtfFile(const QString &fileName, const QStringList &lines, const QString &fontName,
                  int fontSize, QString *error);

} // namespace office
