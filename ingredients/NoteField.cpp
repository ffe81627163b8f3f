/*
 * Turns note text into lines and back, trimming both ways, so blank lines at the ends are neither
 * shown nor stored.
 */
#include "ingredients/NoteField.h"

#include "core/StrUtil.h"

QStringList NoteLines(const db::Field &f)
{
    QStringList lines;
    if (!f.isNull() && !f.asString().isEmpty())
        lines = QString(f.asString())
                    .replace(QStringLiteral("\r\n"), QStringLiteral("\n"))
                    .split(u'\n');
    TrimBlankLines(&lines);
    return lines;
}

void SetNoteLines(db::Field &f, QStringList lines)
{
    // Trimming precedes the empty test, so a blank-only note clears the field.
    TrimBlankLines(&lines);
    if (lines.isEmpty())
        f.clear();
    else
        f.setValue(lines.join(u'\n'));
}
