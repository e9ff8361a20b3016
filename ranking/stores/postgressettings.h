// How a PostgresStore uses its database: the pool, the waits and the limits,
// read from the query of a "postgresql://..." address.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>

namespace Ranking {

struct PostgresSettings {
  // Connections one server instance keeps; the primary's max_connections
  // bounds the sum over all instances.
  std::size_t poolSize = 8;
  // How long a request waits for a free connection before the answer is 503.
  std::chrono::milliseconds poolWait{1000};
  // The longest any statement may run before the database cancels it.
  std::chrono::milliseconds statementTimeout{2000};
};

struct PostgresAddress {
  // For libpq: the address without the parameters below, with a
  // connect_timeout (2 s) unless it names one.
  std::string connection;
  PostgresSettings settings;
};

// Takes pool_size, pool_wait_ms and statement_timeout_ms out of the query of
// ADDRESS; every other parameter is libpq's own. std::invalid_argument for a
// value that is not a whole number in range.
PostgresAddress parsePostgresAddress(const std::string& address);

} // namespace Ranking
