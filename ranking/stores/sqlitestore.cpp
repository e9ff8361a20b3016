/*
 * Keeps the ranking and the replays behind it in one SQLite file, reached through a pool of
 * connections. An operation leases a connection, which returns to the pool when the lease ends.
 * Writes after start-up go through inWriteTransaction, which admits one writer at a time and
 * checks before and after that the path still names the file opened first. Scores reach
 * registerOne from the group commit or an accepted replay, and it stores a registration together
 * with its counts, from which ranks and deep pages are read. The constructor migrates the schema
 * before the pooled statements are prepared.
 */
#include "ranking/stores/sqlitestore.h"

#include "ranking/http/playername.h"
#include "ranking/stores/migrations.h"
#include "ranking/stores/namekeys.h"
#include "ranking/stores/scorecounts.h"

#include <sqlite3.h>

#include <array>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <sys/stat.h>
#include <utility>

namespace Ranking {

namespace {

// Failures of the database as it is now (locked, full, unreadable disk) are
// the store's to report as unavailable; anything else is a fault here.
[[noreturn]] void fail(sqlite3* database, int code, std::string_view doing) {
  const std::string message =
      std::string(doing) + ": " +
      (database != nullptr ? sqlite3_errmsg(database) : sqlite3_errstr(code));
  // The low byte of an extended result code is its primary code: SQLITE_IOERR_READ, 266, becomes
  // 10, SQLITE_IOERR. Without the mask the extended codes that Connection turns on would miss
  // these cases.
  switch (code & 0xFF) {
  case SQLITE_BUSY:
  case SQLITE_LOCKED:
  case SQLITE_FULL:
  case SQLITE_IOERR:
  case SQLITE_CANTOPEN:
  case SQLITE_READONLY:
  case SQLITE_NOMEM:
  case SQLITE_PROTOCOL:
  case SQLITE_CORRUPT:
  case SQLITE_NOTADB:
  case SQLITE_PERM:
    throw StoreUnavailable(message);
  default:
    // A constraint violation ends here, which is what lets registerBatch give up one registration
    // without failing the whole batch.
    throw std::runtime_error(message);
  }
}

// Bytes bound as a BLOB rather than as text.
struct Blob {
  // A reference, not a copy: the string must live until bind returns, after which SQLite has its
  // own copy.
  const std::string& bytes;
};

// One prepared statement, reset for its next use whenever a use ends.
class Statement {
public:
  Statement(sqlite3* database, std::string_view text) : database(database) {
    const int code = sqlite3_prepare_v3(database, text.data(), static_cast<int>(text.size()),
                                        SQLITE_PREPARE_PERSISTENT, &statement, nullptr);
    // A failed prepare leaves the statement null, so nothing is lost although the destructor does
    // not run when the constructor throws.
    if (code != SQLITE_OK) {
      fail(database, code, "preparing a statement");
    }
  }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  ~Statement() { sqlite3_finalize(statement); }

  // Binds the values to ?1, ?2 ... for one use.
  template <typename... Values>
  Statement& bind(const Values&... values) {
    // The result of the reset is ignored because it only repeats the error of the previous run,
    // which step has already reported. Parameters left out of this use become NULL rather than
    // keeping the values of the last one.
    sqlite3_reset(statement);
    sqlite3_clear_bindings(statement);
    int index = 0;
    (bindOne(++index, values), ...);
    return *this;
  }

  // Steps once: true with a row to read, false when done.
  bool step() {
    const int code = sqlite3_step(statement);
    if (code == SQLITE_ROW) {
      return true;
    }
    // Done or failed, the statement is reset before returning, so that it holds no lock or
    // snapshot while it waits for its next use. After a failure the reset leaves the same error on
    // the connection, where fail reads its message.
    sqlite3_reset(statement);
    if (code != SQLITE_DONE) {
      fail(database, code, "running a statement");
    }
    return false;
  }

  std::int64_t integer(int column) const { return sqlite3_column_int64(statement, column); }
  bool isNull(int column) const { return sqlite3_column_type(statement, column) == SQLITE_NULL; }
  std::string blob(int column) const {
    // SQLite gives a null pointer for a zero-length BLOB as well as for NULL, and both become an
    // empty string. The length is asked for after the pointer, since fetching the value may
    // convert it and change its size.
    const auto* bytes = static_cast<const char*>(sqlite3_column_blob(statement, column));
    return bytes == nullptr
               ? std::string()
               : std::string(bytes,
                             static_cast<std::size_t>(sqlite3_column_bytes(statement, column)));
  }
  std::string text(int column) const {
    const auto* bytes = sqlite3_column_text(statement, column);
    return bytes == nullptr
               ? std::string()
               : std::string(reinterpret_cast<const char*>(bytes),
                             static_cast<std::size_t>(sqlite3_column_bytes(statement, column)));
  }

  // The single integer a query such as count(*) gives.
  std::int64_t single() {
    if (!step()) {
      throw std::runtime_error("a query gave no row");
    }
    const std::int64_t value = integer(0);
    sqlite3_reset(statement);
    return value;
  }

  // Ends a use that stopped at a row instead of running to the end. Values must be copied out
  // before it, because the pointers SQLite gave for the row are invalid afterwards.
  void finish() { sqlite3_reset(statement); }

private:
  void bindOne(int index, std::int64_t value) {
    check(sqlite3_bind_int64(statement, index, value));
  }
  void bindOne(int index, const std::string& value) {
    // SQLITE_TRANSIENT makes SQLite copy the bytes during the call, so temporaries may be bound.
    check(sqlite3_bind_text(statement, index, value.data(), static_cast<int>(value.size()),
                            SQLITE_TRANSIENT));
  }
  void bindOne(int index, const Blob& value) {
    check(sqlite3_bind_blob64(statement, index, value.bytes.data(), value.bytes.size(),
                              SQLITE_TRANSIENT));
  }
  void check(int code) {
    if (code != SQLITE_OK) {
      fail(database, code, "binding a value");
    }
  }

  sqlite3* database;
  sqlite3_stmt* statement = nullptr;
};

} // namespace

// One open database handle with its prepared statements. It is opened without SQLite's own mutex,
// so it must be used by one thread at a time, which holding it through a Lease ensures. The
// destructor does not run when the constructor throws, so each failing path in the constructor
// closes the handle itself.
class SqliteStore::Connection {
public:
  // Creates the file only when told: a connection added to the pool later
  // must find the file the first one opened.
  Connection(const std::filesystem::path& path, bool create) {
    const int code = sqlite3_open_v2(
        path.c_str(), &database,
        SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0) | SQLITE_OPEN_NOMUTEX, nullptr);
    if (code != SQLITE_OK) {
      const std::string message = "opening " + path.string() + ": " + sqlite3_errstr(code);
      sqlite3_close(database);
      throw StoreUnavailable(message);
    }
    // SQLite falls back to read-only when the file cannot be written now; in
    // the pool such a connection would refuse every write long after the
    // file is writable again.
    if (sqlite3_db_readonly(database, "main") == 1) {
      sqlite3_close(database);
      throw StoreUnavailable("opening " + path.string() + ": the file is read-only");
    }
    sqlite3_busy_timeout(database, busyTimeoutMilliseconds);
    sqlite3_extended_result_codes(database, 1);
    try {
      // With a write-ahead log, readers keep their snapshot while a writer commits. FULL syncs the
      // log at each commit, which makes commits costly and is why registrations share them.
      execute("PRAGMA journal_mode=WAL");
      execute("PRAGMA synchronous=FULL");
    } catch (...) {
      sqlite3_close(database);
      throw;
    }
  }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  ~Connection() {
    // Finalized before the close: sqlite3_close refuses while statements remain, and the member
    // itself would be destroyed only after this body.
    statements.reset();
    sqlite3_close(database);
  }

  void execute(std::string_view sql) {
    const std::string text(sql);
    const int code = sqlite3_exec(database, text.c_str(), nullptr, nullptr, nullptr);
    if (code != SQLITE_OK) {
      fail(database, code, "running SQL");
    }
  }

  struct Statements {
    // The statements reused across operations. countUp adds one at all four levels and returns the
    // new counts, the one at level 0 being the new entry's tie ordinal. In entriesIn a range whose
    // first exceeds its last matches no bucket and adds nothing. buckets sorts downwards because
    // placeAt subtracts from the highest bucket on. count adds up level 3 alone, where a
    // registration is counted exactly once.
    explicit Statements(sqlite3* database)
        : find(database, "SELECT id, registered_at, tie_ordinal, name FROM registrations "
                         "WHERE name_key = ?1 AND name_key <> '' AND score = ?2"),
          countUp(database, "INSERT INTO score_counts (level, bucket, entries) "
                            "VALUES (0, ?1, 1), (1, ?2, 1), (2, ?3, 1), (3, ?4, 1) "
                            "ON CONFLICT (level, bucket) DO UPDATE SET entries = entries + 1 "
                            "RETURNING level, entries"),
          insert(database,
                 "INSERT INTO registrations (name, name_key, score, registered_at, tie_ordinal) "
                 "VALUES (?1, ?2, ?3, ?4, ?5) RETURNING id"),
          entriesIn(database, "SELECT coalesce(sum(entries), 0) FROM score_counts "
                              "WHERE (level = 0 AND bucket BETWEEN ?1 AND ?2) "
                              "OR (level = 1 AND bucket BETWEEN ?3 AND ?4) "
                              "OR (level = 2 AND bucket BETWEEN ?5 AND ?6) "
                              "OR (level = 3 AND bucket BETWEEN ?7 AND ?8)"),
          buckets(database, "SELECT bucket, entries FROM score_counts "
                            "WHERE level = ?1 AND bucket BETWEEN ?2 AND ?3 AND entries > 0 "
                            "ORDER BY bucket DESC"),
          pageOfScore(database,
                      "SELECT id, name, score, registered_at, verified FROM registrations "
                      "WHERE score = ?1 AND tie_ordinal > ?2 ORDER BY tie_ordinal "
                      "LIMIT ?3"),
          pageBelowScore(database,
                         "SELECT id, name, score, registered_at, verified FROM registrations "
                         "WHERE score < ?1 ORDER BY score DESC, tie_ordinal LIMIT ?2"),
          count(database, "SELECT coalesce(sum(entries), 0) FROM score_counts WHERE level = 3") {}
    Statement find, countUp, insert, entriesIn, buckets, pageOfScore, pageBelowScore, count;
  };

  // Prepared on first use, after the schema exists.
  Statements& prepared() {
    if (!statements) {
      // If a statement cannot be prepared the pointer stays null, and the next use tries again.
      statements = std::make_unique<Statements>(database);
    }
    return *statements;
  }

  sqlite3* handle() const { return database; }

private:
  sqlite3* database = nullptr;
  std::unique_ptr<Statements> statements;
};

// A connection taken from the pool for one operation, given back after it.
class SqliteStore::Lease {
public:
  Lease(SqliteStore& store, std::unique_ptr<Connection> connection)
      : store(store), connection(std::move(connection)) {}
  Lease(Lease&&) = default;
  ~Lease() {
    // A lease that was moved from holds null and gives nothing back. The store must outlive its
    // leases, since this writes to its pool.
    if (connection) {
      std::lock_guard lock(store.idleGuard);
      store.idle.push_back(std::move(connection));
    }
  }
  Connection* operator->() const { return connection.get(); }
  Connection& operator*() const { return *connection; }

private:
  SqliteStore& store;
  std::unique_ptr<Connection> connection;
};

namespace {

// BEGIN ... COMMIT, rolled back when left by an exception: a write takes
// the file's write lock at once (BEGIN IMMEDIATE), a read sees one snapshot.
class Transaction {
public:
  enum class Kind { read, write };
  // Declare it after the lease, so that it is destroyed first and the connection returns to the
  // pool with no transaction open.
  Transaction(SqliteStore::Connection& connection, Kind kind);
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;
  ~Transaction();
  void commit();

private:
  SqliteStore::Connection& connection;
  bool open = true;
};

} // namespace

Transaction::Transaction(SqliteStore::Connection& connection, Kind kind) : connection(connection) {
  // Taking the write lock at the start avoids upgrading a read transaction later, which SQLite can
  // refuse at once, whatever the busy timeout, when another writer has committed in between. A
  // plain BEGIN takes its snapshot at the first read.
  connection.execute(kind == Kind::write ? "BEGIN IMMEDIATE" : "BEGIN");
}

Transaction::~Transaction() {
  // SQLite rolls back by itself after some errors, such as a full disk; autocommit is then on
  // again and a ROLLBACK would itself fail. The result is ignored because a destructor must not
  // throw.
  if (open && sqlite3_get_autocommit(connection.handle()) == 0) {
    sqlite3_exec(connection.handle(), "ROLLBACK", nullptr, nullptr, nullptr);
  }
}

void Transaction::commit() {
  connection.execute("COMMIT");
  // Reached only if COMMIT succeeded; when it throws, the destructor still rolls back.
  open = false;
}

namespace {

// The entries in the counts' RANGES, one a level.
std::int64_t entriesIn(Statement& query,
                       const std::array<ScoreCounts::BucketRange, ScoreCounts::levels>& ranges) {
  // The order follows the SQL's parameters, ?1 and ?2 for level 0 up to ?7 and ?8 for level 3, so
  // the array's index must be the level.
  return query
      .bind(ranges[0].first, ranges[0].last, ranges[1].first, ranges[1].last, ranges[2].first,
            ranges[2].last, ranges[3].first, ranges[3].last)
      .single();
}

} // namespace

SqliteStore::SqliteStore(std::filesystem::path path)
    : path(std::move(path)), writer([this](std::span<const RegistrationRequest> requests) {
        return registerBatch(requests);
      }) {
  // The one place where the file may be created. The member is read through this->path because the
  // parameter of the same name has been moved from.
  Lease connection(*this, std::make_unique<Connection>(this->path, true));
  const std::optional<FileIdentity> identity = identityAtPath();
  if (!identity) {
    throw StoreUnavailable(this->path.string() + " is gone just after it was opened");
  }
  // Set once the file surely exists; every later check compares device and inode with this.
  opened = *identity;
  migrate(*connection);
}

SqliteStore::~SqliteStore() = default;

// Reuses the connection given back last, or opens another when none is idle, so the pool grows to
// as many connections as operations have run at once. The lock is dropped before opening, so a
// slow open does not hold up leases being returned.
SqliteStore::Lease SqliteStore::acquire() {
  {
    std::lock_guard lock(idleGuard);
    if (!idle.empty()) {
      std::unique_ptr<Connection> connection = std::move(idle.back());
      idle.pop_back();
      return Lease(*this, std::move(connection));
    }
  }
  checkFileIsTheOpenedOne();
  auto connection = std::make_unique<Connection>(path, false);
  // Replaced while it opened: closed, never pooled.
  checkFileIsTheOpenedOne();
  return Lease(*this, std::move(connection));
}

std::optional<SqliteStore::FileIdentity> SqliteStore::identityAtPath() const {
  struct stat status {};
  // Any failure of stat gives nullopt, a directory that cannot be searched as well as a missing
  // file.
  if (stat(path.c_str(), &status) != 0) {
    return std::nullopt;
  }
  return FileIdentity{status.st_dev, status.st_ino};
}

// An open handle keeps pointing at its file after that file is renamed or deleted, so SQLite would
// go on reporting success for writes nobody can find by the path. Comparing device and inode
// catches this, as well as a different file put under the same name.
void SqliteStore::checkFileIsTheOpenedOne() const {
  const std::optional<FileIdentity> now = identityAtPath();
  if (!now) {
    throw StoreUnavailable(path.string() + " is gone");
  }
  if (now->device != opened.device || now->inode != opened.inode) {
    throw StoreUnavailable(path.string() + " is another file than the one opened");
  }
}

void SqliteStore::migrate(Connection& connection) {
  // One write transaction covers the version check, the migrations and the keys. Of two processes
  // starting together, the second waits here and then reads the version the first one left; a
  // failure undoes everything, table changes included.
  Transaction transaction(connection, Transaction::Kind::write);
  migrateSchema(
      migrationsFor("sqlite"),
      [&connection] {
        // Asked first because a SELECT on a missing schema_version table would already fail to
        // prepare; a new file counts as version 0.
        Statement hasTable(
            connection.handle(),
            "SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = 'schema_version'");
        if (hasTable.single() == 0) {
          return 0;
        }
        return static_cast<int>(
            Statement(connection.handle(), "SELECT coalesce(max(version), 0) FROM schema_version")
                .single());
      },
      [&connection](const Migration& migration) {
        connection.execute(migration.statements);
        Statement record(
            connection.handle(),
            "INSERT INTO schema_version (version, applied_at) VALUES (?1, strftime('%s', 'now'))");
        record.bind(std::int64_t{migration.version}).step();
      });
  // Prepared after the migrations, which may create what these statements refer to.
  Statement unkeyed(connection.handle(), NameKeys::withoutKey);
  Statement setKey(connection.handle(), NameKeys::setKey);
  NameKeys::fill(
      [&unkeyed](std::int64_t limit) {
        // The rows are collected and the query is run to its end before fill receives them, so
        // setKey never updates the table under an open cursor.
        std::vector<NameKeys::Unkeyed> rows;
        for (Statement& query = unkeyed.bind(limit); query.step();) {
          rows.push_back({query.integer(0), query.text(1)});
        }
        return rows;
      },
      [&setKey](std::int64_t id, const std::string& key) { setKey.bind(key, id).step(); });
  transaction.commit();
}

Registration SqliteStore::registerScore(const std::string& name, std::uint32_t score,
                                        std::int64_t registeredAt) {
  // The writer's callback is registerBatch, so a single registration also runs in a batch, if only
  // of one.
  return writer.submit({name, score, registeredAt});
}

namespace {

// One registration inside the batch's transaction: the entry already stored
// under (the name's key, score), or a new one counted at every level.
Registration registerOne(SqliteStore::Connection::Statements& statements,
                         const RegistrationRequest& request, const std::string& nameKey) {
  // Must run inside a write transaction: the lock keeps another writer from storing the same key
  // and score between the search and the insert. For an entry already there, the stored name, time
  // and ordinal are returned and no count changes.
  Registration registration;
  registration.entry.name = request.name;
  registration.entry.score = request.score;
  std::int64_t tieOrdinal = 0;
  Statement& find = statements.find.bind(nameKey, std::int64_t{request.score});
  if (find.step()) {
    registration.entry.id = find.integer(0);
    registration.entry.registeredAt = find.integer(1);
    tieOrdinal = find.integer(2);
    registration.entry.name = find.text(3);
    find.finish();
  } else {
    const std::uint32_t score = request.score;
    Statement& countUp =
        statements.countUp.bind(ScoreCounts::bucketOf(score, 0), ScoreCounts::bucketOf(score, 1),
                                ScoreCounts::bucketOf(score, 2), ScoreCounts::bucketOf(score, 3));
    // SQLite promises no order for the rows of RETURNING, so the level is checked. With two
    // entries already at 261, level 0 returns 3 and the new entry gets ordinal 3.
    while (countUp.step()) {
      if (countUp.integer(0) == 0) {
        tieOrdinal = countUp.integer(1);
      }
    }
    registration.added = true;
    registration.entry.registeredAt = request.registeredAt;
    registration.entry.id =
        statements.insert
            .bind(request.name, nameKey, std::int64_t{score}, request.registeredAt, tieOrdinal)
            .single();
  }
  // Its place among its ties for now: registerBatch adds the entries above
  // it once the whole batch is in.
  registration.entry.rank = tieOrdinal;
  return registration;
}

} // namespace

template <typename Work>
auto SqliteStore::inWriteTransaction(Work work) {
  // Writers of this store queue on the mutex rather than polling for SQLite's lock until the busy
  // timeout. The declarations unwind in reverse: the transaction ends, then the mutex is released,
  // then the connection goes back.
  Lease connection = acquire();
  std::lock_guard oneWriter(writing);
  checkFileIsTheOpenedOne();
  Transaction transaction(*connection, Transaction::Kind::write);
  // The result is stored, so WORK must return a value even when the caller has no use for it. A
  // WORK that returns early without writing is committed too; only an exception rolls back.
  auto result = work(*connection);
  transaction.commit();
  // Moved away during the transaction: stored where nobody will look.
  checkFileIsTheOpenedOne();
  return result;
}

// A registration the database refuses is rolled back to its savepoint, so
// that its counts go with it and the others of the batch are kept; a
// failure of the database itself (full, gone, locked) fails the batch.
std::vector<RegistrationOutcome>
SqliteStore::registerBatch(std::span<const RegistrationRequest> requests) {
  // Worked out before the transaction, which waits for nothing but the disk.
  std::vector<std::string> nameKeys;
  // Keys stand at the same index as their requests.
  nameKeys.reserve(requests.size());
  for (const RegistrationRequest& request : requests) {
    nameKeys.push_back(nameComparisonKey(request.name));
  }
  return inWriteTransaction([&](Connection& connection) {
    Connection::Statements& statements = connection.prepared();
    std::vector<RegistrationOutcome> outcomes;
    outcomes.reserve(requests.size());
    for (std::size_t i = 0; i < requests.size(); ++i) {
      // A duplicate within the batch finds the row its twin stored just before, since both run in
      // the same transaction.
      connection.execute("SAVEPOINT registration");
      try {
        outcomes.emplace_back(registerOne(statements, requests[i], nameKeys[i]));
      } catch (const StoreUnavailable&) {
        // Caught ahead of the general case, so that it leaves the lambda and rolls back the whole
        // batch.
        throw;
      } catch (const std::exception&) {
        outcomes.emplace_back(std::current_exception());
        // ROLLBACK TO undoes the changes but keeps the savepoint itself, so the RELEASE below is
        // needed on both paths.
        connection.execute("ROLLBACK TO registration");
      }
      connection.execute("RELEASE registration");
    }
    // Each rank as the ranking stands once the batch is committed, the same
    // as what the next reader sees.
    for (RegistrationOutcome& outcome : outcomes) {
      if (auto* registration = std::get_if<Registration>(&outcome)) {
        registration->entry.rank += entriesIn(
            statements.entriesIn, ScoreCounts::rangesAbove(registration->entry.score, false));
      }
    }
    return outcomes;
  });
}

std::int64_t SqliteStore::rankFor(std::uint32_t score) {
  Lease connection = acquire();
  // Counts the ties as ahead, the place a new entry with this score would take: five higher and
  // three equal give rank 9. One statement sees one snapshot, so no transaction is needed.
  return entriesIn(connection->prepared().entriesIn, ScoreCounts::rangesAbove(score, true)) + 1;
}

// The first page is one statement on its own; a deeper one walks down the
// counts and reads its entries in one snapshot.
std::vector<Entry> SqliteStore::page(std::int64_t offset, std::int64_t limit) {
  Lease connection = acquire();
  Connection::Statements& statements = connection->prepared();
  std::vector<Entry> entries;
  const auto read = [&](Statement& query) {
    while (query.step()) {
      Entry entry;
      // Numbering goes on from the entries already collected, so a page built from two queries has
      // consecutive ranks.
      entry.rank = offset + static_cast<std::int64_t>(entries.size()) + 1;
      entry.id = query.integer(0);
      entry.name = query.text(1);
      entry.score = static_cast<std::uint32_t>(query.integer(2));
      entry.registeredAt = query.integer(3);
      entry.verified = query.integer(4) != 0;
      entries.push_back(std::move(entry));
    }
  };
  // SQLite takes a negative LIMIT as no limit at all, which would return the whole ranking.
  if (limit <= 0) {
    return entries;
  }
  if (offset == 0) {
    read(statements.pageBelowScore.bind(ScoreCounts::aboveEveryScore, limit));
    return entries;
  }
  // The counts and the entries must come from the same moment; a registration committed between
  // the queries would shift the page against its offset.
  Transaction snapshot(*connection, Transaction::Kind::read);
  const std::optional<ScoreCounts::Place> place =
      ScoreCounts::placeAt(offset, [&statements](const ScoreCounts::BucketRange& range) {
        Statement& query =
            statements.buckets.bind(std::int64_t{range.level}, range.first, range.last);
        std::vector<ScoreCounts::Bucket> buckets;
        while (query.step()) {
          buckets.push_back({query.integer(0), query.integer(1)});
        }
        return buckets;
      });
  // The offset is negative or past the last entry; the destructor ends the read transaction.
  if (!place) {
    return entries;
  }
  // Ordinals start at 1, so tiesBefore 1 begins with ordinal 2. If a limit of 10 finds three
  // entries left at this score, the next query fetches seven from the scores below.
  read(statements.pageOfScore.bind(std::int64_t{place->score}, place->tiesBefore, limit));
  const auto missing = limit - static_cast<std::int64_t>(entries.size());
  if (missing > 0) {
    read(statements.pageBelowScore.bind(std::int64_t{place->score}, missing));
  }
  snapshot.commit();
  return entries;
}

std::int64_t SqliteStore::count() {
  Lease connection = acquire();
  return connection->prepared().count.bind().single();
}

bool SqliteStore::healthy() {
  try {
    // Checked separately because a pooled connection would still answer from a file that was moved
    // away. Failures other than StoreUnavailable pass through to the caller.
    checkFileIsTheOpenedOne();
    count();
    return true;
  } catch (const StoreUnavailable&) {
    return false;
  }
}

// The replays' statements are prepared for each use: a replay costs a
// verification, next to which preparing is nothing.
bool SqliteStore::keepReplay(const std::string& token, const std::string& bytes,
                             const std::string& digest, std::int64_t receivedAt,
                             std::int64_t maximumWaiting) {
  return inWriteTransaction([&](Connection& connection) {
    // Counted in the transaction that inserts, so simultaneous uploads cannot pass the limit
    // together. At the limit nothing is stored and the result is false.
    if (Statement(connection.handle(), "SELECT count(*) FROM replays WHERE state = 'waiting'")
            .single() >= maximumWaiting) {
      return false;
    }
    Statement(connection.handle(),
              "INSERT INTO replays (token, bytes, digest, received_at) VALUES (?1, ?2, ?3, ?4)")
        .bind(token, Blob{bytes}, digest, receivedAt)
        .step();
    return true;
  });
}

QueueOutcome SqliteStore::queueReplay(const std::string& token, const std::string& name,
                                      std::uint32_t score, std::int64_t queuedAt,
                                      std::int64_t maximumQueued) {
  return inWriteTransaction([&](Connection& connection) {
    sqlite3* database = connection.handle();
    // A missing score reads as -1, which no unsigned score equals, so it cannot be mistaken for a
    // matching request.
    Statement found(database, "SELECT state, coalesce(name, ''), coalesce(score, -1), digest "
                              "FROM replays WHERE token = ?1");
    if (!found.bind(token).step()) {
      return QueueOutcome::unknown;
    }
    const std::string state = found.text(0);
    const std::string digest = found.text(3);
    // Repeating a request with the same name and score is harmless while the replay is queued or
    // verified. A refused one answers taken, even for the same name and score.
    if (state != "waiting") {
      const bool same =
          state != "refused" && found.text(1) == name && found.integer(2) == std::int64_t{score};
      return same ? QueueOutcome::alreadyQueued : QueueOutcome::taken;
    }
    found.finish();
    // The same content under another token counts as a duplicate if queued or verified; copies
    // still waiting or refused do not block it. This comes before the limit, so a duplicate is
    // reported as such even when the queue is full.
    if (Statement(database, "SELECT count(*) FROM replays WHERE digest = ?1 "
                            "AND state IN ('queued', 'verified')")
            .bind(digest)
            .single() > 0) {
      return QueueOutcome::duplicate;
    }
    if (Statement(database, "SELECT count(*) FROM replays WHERE state = 'queued'").single() >=
        maximumQueued) {
      return QueueOutcome::full;
    }
    Statement(database,
              "UPDATE replays SET state = 'queued', name = ?2, score = ?3, queued_at = ?4 "
              "WHERE token = ?1")
        .bind(token, name, std::int64_t{score}, queuedAt)
        .step();
    return QueueOutcome::queued;
  });
}

// Hands out the replay queued longest that no one holds. The state stays queued and only the lease
// marks it as taken, so a claim that is never finished becomes available again: claimed at 1000
// for 60 seconds, it can be claimed from 1061 on. The write transaction keeps two callers from
// getting the same row.
std::optional<ReplayClaim> SqliteStore::claimReplay(std::int64_t now, std::int64_t leaseSeconds) {
  return inWriteTransaction([&](Connection& connection) -> std::optional<ReplayClaim> {
    sqlite3* database = connection.handle();
    Statement next(database, "SELECT token, bytes, name, score, queued_at, attempts FROM replays "
                             "WHERE state = 'queued' AND (lease_until IS NULL OR lease_until < ?1) "
                             "ORDER BY queued_at, token LIMIT 1");
    if (!next.bind(now).step()) {
      return std::nullopt;
    }
    ReplayClaim claim;
    claim.token = next.text(0);
    claim.bytes = next.blob(1);
    claim.name = next.text(2);
    claim.score = static_cast<std::uint32_t>(next.integer(3));
    claim.queuedAt = next.integer(4);
    // Counts this attempt as well, matching the value the UPDATE below stores.
    claim.attempts = static_cast<int>(next.integer(5)) + 1;
    next.finish();
    Statement(database,
              "UPDATE replays SET lease_until = ?2, attempts = attempts + 1 WHERE token = ?1")
        .bind(claim.token, now + leaseSeconds)
        .step();
    return claim;
  });
}

// Registers the score and marks the replay verified in one transaction, so neither can be kept
// without the other. It bypasses the group commit and calls registerOne directly. The registration
// takes the time the replay was queued, not the time it was accepted.
std::optional<Registration> SqliteStore::acceptReplay(const ReplayClaim& claim) {
  const std::string nameKey = nameComparisonKey(claim.name);
  return inWriteTransaction([&](Connection& connection) -> std::optional<Registration> {
    sqlite3* database = connection.handle();
    // A replay already accepted, refused or deleted gives nullopt, so a second verdict cannot
    // register it again.
    if (Statement(database, "SELECT count(*) FROM replays WHERE token = ?1 AND state = 'queued'")
            .bind(claim.token)
            .single() == 0) {
      return std::nullopt;
    }
    Connection::Statements& statements = connection.prepared();
    Registration registration =
        registerOne(statements, {claim.name, claim.score, claim.queuedAt}, nameKey);
    registration.entry.rank +=
        entriesIn(statements.entriesIn, ScoreCounts::rangesAbove(claim.score, false));
    // A separate update, because registerOne may have found an entry stored earlier without a
    // replay; that entry becomes verified too.
    Statement(database, "UPDATE registrations SET verified = 1 WHERE id = ?1")
        .bind(registration.entry.id)
        .step();
    Statement(database, "UPDATE replays SET state = 'verified', registration_id = ?2, "
                        "lease_until = NULL WHERE token = ?1")
        .bind(claim.token, registration.entry.id)
        .step();
    registration.entry.verified = true;
    return registration;
  });
}

void SqliteStore::refuseReplay(const std::string& token, const std::string& refusal,
                               std::int64_t refusedAt) {
  inWriteTransaction([&](Connection& connection) {
    // The state test makes a late refusal of an accepted replay do nothing. The bytes are emptied
    // to save space while the row stays, so that replayStatus can still give the reason. The
    // step's result is returned because inWriteTransaction needs a value.
    return Statement(connection.handle(),
                     "UPDATE replays SET state = 'refused', refusal = ?2, judged_at = ?3, "
                     "bytes = x'', lease_until = NULL WHERE token = ?1 AND state = 'queued'")
        .bind(token, refusal, refusedAt)
        .step();
  });
}

std::optional<ReplayStatus> SqliteStore::replayStatus(const std::string& token) {
  Lease connection = acquire();
  Statement found(connection->handle(),
                  "SELECT state, coalesce(name, ''), coalesce(score, 0), coalesce(refusal, ''), "
                  "coalesce(registration_id, 0) FROM replays WHERE token = ?1");
  if (!found.bind(token).step()) {
    return std::nullopt;
  }
  ReplayStatus status;
  status.state = replayStateNamed(found.text(0));
  status.name = found.text(1);
  status.score = static_cast<std::uint32_t>(found.integer(2));
  status.refusal = found.text(3);
  status.registrationId = found.integer(4);
  found.finish();
  // Zero stands for no registration, the value coalesce puts in place of NULL; the rank is then
  // left at its default.
  if (status.registrationId != 0) {
    Statement place(connection->handle(),
                    "SELECT score, tie_ordinal FROM registrations WHERE id = ?1");
    if (place.bind(status.registrationId).step()) {
      const auto score = static_cast<std::uint32_t>(place.integer(0));
      const std::int64_t tieOrdinal = place.integer(1);
      place.finish();
      // The rank is worked out now rather than stored, so it drops as higher scores arrive.
      status.rank =
          entriesIn(connection->prepared().entriesIn, ScoreCounts::rangesAbove(score, false)) +
          tieOrdinal;
    }
  }
  return status;
}

// Needs both the registration's verified mark and a verified replay linked to it, otherwise
// nullopt. Several replays may lead to the same registration; one row of the join is read.
std::optional<VerifiedReplay> SqliteStore::verifiedReplay(std::int64_t registrationId) {
  Lease connection = acquire();
  Statement found(connection->handle(),
                  "SELECT registrations.name, registrations.score, registrations.registered_at, "
                  "replays.bytes FROM registrations JOIN replays ON replays.registration_id = "
                  "registrations.id WHERE registrations.id = ?1 AND registrations.verified = 1 "
                  "AND replays.state = 'verified'");
  if (!found.bind(registrationId).step()) {
    return std::nullopt;
  }
  VerifiedReplay replay;
  replay.entry.id = registrationId;
  replay.entry.name = found.text(0);
  replay.entry.score = static_cast<std::uint32_t>(found.integer(1));
  replay.entry.registeredAt = found.integer(2);
  replay.entry.verified = true;
  replay.bytes = found.blob(3);
  return replay;
}

// Deletes waiting replays by arrival and refused ones by verdict, each strictly older than its
// limit. Queued and verified replays are untouched, so verifiedReplay keeps its bytes.
void SqliteStore::dropStaleReplays(std::int64_t waitingSince, std::int64_t refusedSince) {
  inWriteTransaction([&](Connection& connection) {
    return Statement(connection.handle(),
                     "DELETE FROM replays WHERE (state = 'waiting' AND received_at < ?1) "
                     "OR (state = 'refused' AND judged_at < ?2)")
        .bind(waitingSince, refusedSince)
        .step();
  });
}

} // namespace Ranking
