/*
 * Pairs the begin on a session with one end: m_active is true while that end is owed, and leaving
 * the scope then rolls back.
 */
#include "platform/db/Transaction.h"

#include "platform/db/DbError.h"
#include "platform/db/Session.h"

namespace db {

Transaction::Transaction(std::shared_ptr<Session> session) : m_session(std::move(session))
{
    if (!m_session)
        throw DbError(QStringLiteral("No database is open"));
    m_session->begin();
    m_active = true;
}

Transaction::Transaction() : Transaction(Session::current()) {}

Transaction::~Transaction()
{
    if (m_active)
        m_session->rollback();
}

void Transaction::commit()
{
    if (!m_active)
        throw DbError(QStringLiteral("The transaction is no longer active"));
    // Cleared before the session is called, so after a failed commit and its rollback here the
    // destructor does not roll back again.
    m_active = false;
    try {
        m_session->commit();
    } catch (...) {
        m_session->rollback();
        throw;
    }
}

void Transaction::rollback()
{
    if (!m_active)
        return;
    m_active = false;
    m_session->rollback();
}

} // namespace db
