#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariant>

// The starter catalogue that ships with the program: readable CSV files in
// data/content, loaded into a new database by the build step. The files name
// rows by name or designation; the loader resolves those names into the codes
// the tables use, converts norm formulas into stored form and checks every
// reference, so that a broken content file fails the build instead of
// shipping a broken catalogue.

// One table row for the sink: field names and values (a null QVariant is NULL).
using ContentFields = QList<QPair<QString, QVariant>>;

// Where the loader writes rows. append returns the row's key (its
// auto-increment code) or -1 with an error text.
class ContentSink {
public:
    virtual ~ContentSink() = default;
    virtual qint64 append(const QString &table, const ContentFields &fields, QString &error) = 0;
};

// A parsed CSV file: the header and the data rows; lines beginning with '#'
// are comments.
struct CsvTable {
    QString fileName;
    QStringList header;
    QList<QStringList> rows;
    QList<int> lineNumbers; // source line of each row, for messages

    int column(const QString &name) const { return header.indexOf(name); }
};

// Reads an RFC 4180 style UTF-8 CSV file with '#' comment lines. Returns false
// with an error text on a missing file, an unterminated quote or a row whose
// cell count differs from the header's.
bool readCsv(const QString &path, CsvTable &table, QString &error);

// Loads every content file of folder into sink, in dependency order.
bool loadShippedContent(const QString &folder, ContentSink &sink, QString &error);
