#pragma once

#include <memory>

namespace db {

class Session;

// A transaction scope: begun on construction, rolled back on destruction
// unless committed. Scopes nest (inner ones are save points); a failed inner
// scope undoes only its own work. Every post made in the scope becomes durable
// at the outermost commit, and a failure leaves nothing of the scope behind.
class Transaction {
public:
    explicit Transaction(std::shared_ptr<Session> session);
    Transaction(); // on Session::current()
    ~Transaction();
    Transaction(const Transaction &) = delete;
    Transaction &operator=(const Transaction &) = delete;

    void commit();
    void rollback();
    bool active() const { return m_active; }

private:
    std::shared_ptr<Session> m_session;
    bool m_active = false;
};

} // namespace db
