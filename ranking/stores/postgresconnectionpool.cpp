/*
 * Lends connections out as leases and takes them back when the leases end. One mutex guards the
 * idle list and the count of open connections, and each change that could let a waiting acquire go
 * on signals the condition variable. Connections are opened and closed outside that mutex, so a
 * slow database does not hold up threads that only return one. A lease refers to its pool, which
 * therefore has to outlive it.
 */
#include "ranking/stores/postgresconnectionpool.h"

#include "ranking/stores/store.h"

#include <pqxx/except>

#include <utility>

namespace Ranking {

PostgresConnectionPool::PostgresConnectionPool(std::string connection, PostgresSettings settings,
                                               std::function<void(pqxx::connection&)> prepare)
    : connection(std::move(connection)), settings(settings), prepare(std::move(prepare)) {}

PostgresConnectionPool::Lease::Lease(PostgresConnectionPool& pool,
                                     std::unique_ptr<pqxx::connection> connection)
    : pool(pool), connection(std::move(connection)) {}

PostgresConnectionPool::Lease::~Lease() {
  if (connection) {
    pool.giveBack(std::move(connection));
  }
}

void PostgresConnectionPool::Lease::discard() {
  if (connection) {
    // Closed before its place is freed, so that a replacement is not opened while this one still
    // counts at the server. The null pointer then keeps the destructor from giving it back.
    connection.reset();
    pool.forget();
  }
}

PostgresConnectionPool::Lease PostgresConnectionPool::acquire() {
  {
    std::unique_lock lock(mutex);
    if (!released.wait_for(lock, settings.poolWait,
                           [this] { return !idle.empty() || open < settings.poolSize; })) {
      throw StoreUnavailable("every database connection stayed busy");
    }
    if (!idle.empty()) {
      auto leased = std::move(idle.back());
      idle.pop_back();
      return Lease(*this, std::move(leased));
    }
    // The place is claimed before the lock is released; otherwise two threads could both see 7 of
    // 8 open and make 9.
    ++open;
  }
  try {
    auto opened = connect();
    prepare(*opened);
    return Lease(*this, std::move(opened));
  } catch (const pqxx::failure& error) {
    // The place claimed above is returned, or each failed attempt would shrink the pool for good.
    forget();
    throw StoreUnavailable(std::string("the database cannot be reached: ") + error.what());
  } catch (...) {
    forget();
    throw;
  }
}

void PostgresConnectionPool::discardIdle() {
  std::vector<std::unique_ptr<pqxx::connection>> closing;
  {
    std::lock_guard lock(mutex);
    // Leased connections stay counted: with 5 open and 3 idle, open becomes 2. The swapped-out
    // ones close when the function returns, after the lock is gone.
    closing.swap(idle);
    open -= closing.size();
  }
  released.notify_all();
}

std::unique_ptr<pqxx::connection> PostgresConnectionPool::connect() const {
  return std::make_unique<pqxx::connection>(connection);
}

void PostgresConnectionPool::giveBack(std::unique_ptr<pqxx::connection> connection) {
  {
    std::lock_guard lock(mutex);
    // The count stays as it is, since an idle connection is still an open one.
    idle.push_back(std::move(connection));
  }
  released.notify_one();
}

void PostgresConnectionPool::forget() {
  {
    std::lock_guard lock(mutex);
    --open;
  }
  released.notify_one();
}

} // namespace Ranking
