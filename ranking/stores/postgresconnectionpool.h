// A few open connections to one PostgreSQL database shared by the threads of
// a server instance. A request waits a bounded time for one; a connection
// found broken is dropped, and the next request opens a new one, so the
// instance reconnects by itself once the database is back.
#pragma once

#include "ranking/stores/postgressettings.h"

#include <pqxx/connection>

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace Ranking {

class PostgresConnectionPool {
public:
  // PREPARE readies each new connection (its session settings and prepared
  // statements) before first use.
  PostgresConnectionPool(std::string connection, PostgresSettings settings,
                         std::function<void(pqxx::connection&)> prepare);
  PostgresConnectionPool(const PostgresConnectionPool&) = delete;
  PostgresConnectionPool& operator=(const PostgresConnectionPool&) = delete;

  // One connection, given back to the pool when the lease ends unless it was
  // discarded.
  class Lease {
  public:
    Lease(PostgresConnectionPool& pool, std::unique_ptr<pqxx::connection> connection);
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;
    ~Lease();
    pqxx::connection& operator*() const { return *connection; }
    // The connection is broken: close it instead of giving it back.
    void discard();

  private:
    PostgresConnectionPool& pool;
    std::unique_ptr<pqxx::connection> connection;
  };

  // StoreUnavailable when no connection is free within the pool's wait or a
  // new one cannot be opened.
  Lease acquire();
  // Closes the idle connections, which a restart of the database has broken
  // as surely as the one that was found so.
  void discardIdle();

  // Opens a connection outside the pool, with nothing prepared.
  std::unique_ptr<pqxx::connection> connect() const;

private:
  void giveBack(std::unique_ptr<pqxx::connection> connection);
  void forget();

  const std::string connection;
  const PostgresSettings settings;
  const std::function<void(pqxx::connection&)> prepare;
  std::mutex mutex;
  std::condition_variable released;
  std::vector<std::unique_ptr<pqxx::connection>> idle;
  // Idle and leased connections, and those being opened.
  std::size_t open = 0;
};

} // namespace Ranking
