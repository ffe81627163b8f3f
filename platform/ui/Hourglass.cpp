/*
 * Nested guards share one override cursor: s_depth counts the live guards, and s_shown records
 * whether the cursor is set, so that each set is matched by one restore.
 */
#include "platform/ui/Hourglass.h"

#include <QApplication>
#include <QCursor>

int Hourglass::s_depth = 0;
bool Hourglass::s_shown = false;

Hourglass::Hourglass()
{
    ++s_depth;
    // Tests s_shown, not the depth, so that a nested guard shows the cursor again after suspend().
    if (!s_shown && qobject_cast<QApplication *>(QCoreApplication::instance())) {
        QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
        s_shown = true;
    }
}

Hourglass::~Hourglass()
{
    if (--s_depth == 0)
        suspend();
}

void Hourglass::suspend()
{
    if (s_shown) {
        QApplication::restoreOverrideCursor();
        s_shown = false;
    }
}

bool Hourglass::active()
{
    return s_shown;
}
