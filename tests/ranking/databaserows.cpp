/*
 * Runs SQL on the engine the address names and brings both engines' results into one form. An
 * address with the SQLite prefix loses it and the rest is opened as a file through the C
 * interface; any other goes to libpqxx as it is. Either way values become text, NULL an empty
 * optional, and failure an exception.
 */
#include "tests/ranking/databaserows.h"

#include <pqxx/pqxx>
#include <sqlite3.h>

#include <stdexcept>
#include <string_view>

namespace RankingTests {

namespace {

constexpr std::string_view sqlitePrefix = "sqlite:";

std::vector<DatabaseRow> sqliteRows(const std::string& path, const std::string& sql) {
  sqlite3* database = nullptr;
  int code =
      sqlite3_open_v2(path.c_str(), &database, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  std::vector<DatabaseRow> rows;
  char* error = nullptr;
  if (code == SQLITE_OK) {
    // Waits up to five seconds for a lock held by another connection, such as the store's own.
    sqlite3_busy_timeout(database, 5000);
    // The callback is a C function pointer and cannot capture, so the rows reach it through the
    // void pointer.
    code = sqlite3_exec(
        database, sql.c_str(),
        [](void* into, int columns, char** values, char**) {
          DatabaseRow row;
          for (int column = 0; column < columns; ++column) {
            row.push_back(values[column] == nullptr ? std::nullopt
                                                    : std::optional<std::string>(values[column]));
          }
          static_cast<std::vector<DatabaseRow>*>(into)->push_back(std::move(row));
          return 0;
        },
        &rows, &error);
  }
  // Copied before sqlite3_free releases the text; a failed open leaves error null, and the code's
  // general text serves.
  const std::string message = error != nullptr ? error : sqlite3_errstr(code);
  sqlite3_free(error);
  sqlite3_close(database);
  if (code != SQLITE_OK) {
    throw std::runtime_error("running SQL on " + path + ": " + message);
  }
  return rows;
}

std::vector<DatabaseRow> postgresRows(const std::string& address, const std::string& sql) {
  pqxx::connection connection(address);
  // Without a transaction block, writes stay without a commit.
  pqxx::nontransaction transaction(connection);
  std::vector<DatabaseRow> rows;
  for (const auto& result : transaction.exec(sql)) {
    DatabaseRow row;
    for (const auto& field : result) {
      row.push_back(field.is_null() ? std::nullopt
                                    : std::optional<std::string>(field.as<std::string>()));
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

} // namespace

std::vector<DatabaseRow> databaseRows(const std::string& address, const std::string& sql) {
  if (address.starts_with(sqlitePrefix)) {
    return sqliteRows(address.substr(sqlitePrefix.size()), sql);
  }
  return postgresRows(address, sql);
}

} // namespace RankingTests
