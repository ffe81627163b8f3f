/*
 * Builds the document in memory as ASCII bytes, with the font name and the lines both escaped by
 * appendText(), and writeRtfFile() then saves those bytes in one write.
 */
#include "platform/office/RtfWriter.h"

#include <QSaveFile>

namespace office {

namespace {
void appendText(QByteArray &out, const QString &text)
{
    for (const QChar ch : text) {
        const char16_t u = ch.unicode();
        if (u == u'\\' || u == u'{' || u == u'}') {
            out += '\\';
            out += char(u);
        } else if (u == u'\t') {
            out += "\\tab ";
        } else if (u >= 0x20 && u < 0x80) {
            out += char(u);
        } else if (u < 0x20) {
            // control characters have no place in the text
        } else {
            // \uN takes a signed 16-bit number; "?" stands for readers
            // that do not know the escape.
            out += "\\u" + QByteArray::number(qint16(u)) + '?';
        }
    }
}
} // namespace

QByteArray rtfDocument(const QStringList &lines, const QString &fontName, int fontSize)
{
    QByteArray out = "{\\rtf1\\ansi\\ansicpg1251\\deff0\\uc1{\\fonttbl{\\f0\\fnil\\fcharset204 ";
    appendText(out, fontName.isEmpty() ? QStringLiteral("Arial") : fontName);
    // \fs counts half points: size 12 gives \fs24, and a size of 0 or less falls back to 10
    // points.
    out += ";}}\n\\f0\\fs" + QByteArray::number(2 * (fontSize > 0 ? fontSize : 10)) + ' ';
    for (qsizetype i = 0; i < lines.size(); ++i) {
        appendText(out, lines[i]);
        out += "\\par\n";
    }
    out += "}\n";
    return out;
}

bool writeRtfFile(const QString &fileName, const QStringList &lines, const QString &fontName,
                  int fontSize, QString *error)
{
    // QSaveFile replaces the target only in commit(), so a failed write leaves an older file as it
    // was.
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(rtfDocument(lines, fontName, fontSize)) < 0 || !file.commit()) {
        if (error)
            *error = QStringLiteral("Файлът не може да бъде записан: ") + fileName;
        return false;
    }
    return true;
}

} // namespace office
