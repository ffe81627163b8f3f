#pragma once

#include <QString>

namespace db {

// The text a user is shown for an error of the database engine: for the
// engine's common failures (a full disk, an input/output error, a database
// that may not be written, a locked or damaged file) what happened and what to
// do, in Bulgarian, with the engine's own text after it; any other text as it
// is.
QString FailureText(const QString &engineText);

} // namespace db
