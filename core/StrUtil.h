#pragma once

// Blank handling of texts; a blank is the character " ".

#include <QString>
#include <QStringList>

// Leading and trailing blanks go; when more than three characters remain,
// every run of blanks inside becomes one blank.
QString CompactBlanks(const QString &s);
QString TrimLeftBlanks(const QString &s);
QString TrimRightBlanks(const QString &s);
QString RemoveBlanks(const QString &s);
// The upper-case CompactBlanks texts of A and B are equal.
bool SameCompactText(const QString &a, const QString &b);
// Deletes the leading, then the trailing lines that are empty after
// CompactBlanks. A missing list is ignored.
void TrimBlankLines(QStringList *list);
