/*
 * Trims, compacts and compares texts by the blank character alone, so tabs and line ends count as
 * content. The comparison and the trimming of line lists both go through CompactBlanks, which
 * trims first.
 */
#include "core/StrUtil.h"

QString TrimLeftBlanks(const QString &s)
{
    qsizetype i = 0;
    while (i < s.size() && s.at(i) == u' ')
        ++i;
    return s.mid(i);
}

QString TrimRightBlanks(const QString &s)
{
    qsizetype n = s.size();
    while (n > 0 && s.at(n - 1) == u' ')
        --n;
    return s.left(n);
}

QString RemoveBlanks(const QString &s)
{
    QString r = s;
    r.remove(u' ');
    return r;
}

QString CompactBlanks(const QString &s)
{
    const QString t = TrimRightBlanks(TrimLeftBlanks(s));
    // Nothing is lost by stopping here: a trimmed text needs at least four characters, as in "A
    // B", to hold two blanks side by side.
    if (t.size() <= 3)
        return t;
    QString r;
    r.reserve(t.size());
    for (qsizetype i = 0; i < t.size(); ++i) {
        if (t.at(i) == u' ' && i > 0 && t.at(i - 1) == u' ')
            continue;
        r += t.at(i);
    }
    return r;
}

bool SameCompactText(const QString &a, const QString &b)
{
    return CompactBlanks(a).toUpper() == CompactBlanks(b).toUpper();
}

void TrimBlankLines(QStringList *list)
{
    if (!list)
        return;
    while (!list->isEmpty() && CompactBlanks(list->first()).isEmpty())
        list->removeFirst();
    while (!list->isEmpty() && CompactBlanks(list->last()).isEmpty())
        list->removeLast();
}
