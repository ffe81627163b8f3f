#pragma once

#include <QStringList>

#include "platform/db/Table.h"

// An ingredient's note fields (DSrvn's SRVN_READ and SRVN_EDIT) as lines.

// The note's lines with CR-LF folded to LF and blank lines trimmed from both
// ends; an empty or null field gives no lines.
QStringList NoteLines(const db::Field &f);

// Writes the lines back joined by LF after trimming blank lines from both
// ends; no lines left clears the field.
void SetNoteLines(db::Field &f, QStringList lines);
