#pragma once

#include <QString>

#include <stdexcept>

namespace db {

// An error of the table engine: a table or field that does not match its
// declaration, a database file that cannot be opened, a refused write. The
// message is meant for the caller to show or to log.
class DbError : public std::runtime_error {
public:
    explicit DbError(const QString &message)
        : std::runtime_error(message.toStdString()), m_message(message)
    {
    }
    const QString &message() const { return m_message; }

private:
    QString m_message;
};

// A silent refusal: thrown by an event handler (typically before post) that
// has already told the user why. The operation stops and nothing more is
// shown; the table keeps its state (a refused post stays in edit or insert).
class Abort : public std::exception {
public:
    const char *what() const noexcept override { return "Operation aborted"; }
};

} // namespace db
