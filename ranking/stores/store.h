// The registrations of the ranking, behind one interface so that the server
// runs on an embedded SQLite file or on a PostgreSQL database shared by
// several server instances.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace Ranking {

struct Entry {
  // 1-based; among equal scores the earlier registration ranks first.
  std::int64_t rank = 0;
  std::int64_t id = 0;
  // Valid UTF-8, checked by the server before it reaches a store.
  std::string name;
  std::uint32_t score = 0;
  // Seconds since the Unix epoch, UTC.
  std::int64_t registeredAt = 0;
  // Proved by its game's replay (see ReplayClaim).
  bool verified = false;
};

struct Registration {
  Entry entry;
  // False when the same name, or one that looks the same (nameComparisonKey),
  // had already registered the same score: the earlier entry is returned,
  // with the name it was registered with, and nothing is stored.
  bool added = false;
};

// The database cannot do the work now (gone, locked, full, timed out, no free
// connection): the server answers 503 and nothing is half stored.
class StoreUnavailable : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// A replay the game posted, from its arrival to its verdict: waiting for its
// registration, queued for a verifier, then verified (kept beside its
// entry) or refused.
enum class ReplayState { waiting, queued, verified, refused };

// The state as the stores write it: "waiting", "queued", "verified" or
// "refused"; std::runtime_error for any other text.
ReplayState replayStateNamed(std::string_view name);

struct ReplayStatus {
  ReplayState state = ReplayState::waiting;
  // The registration's, once queued.
  std::string name;
  std::uint32_t score = 0;
  // Why, when refused.
  std::string refusal;
  // The entry and its rank now, when verified.
  std::int64_t registrationId = 0;
  std::int64_t rank = 0;
};

// What queueReplay did with a registration that names a replay.
enum class QueueOutcome {
  queued,
  // The same name and score had queued it before (a form sent twice).
  alreadyQueued,
  // No such replay: never posted, or dropped since.
  unknown,
  // Queued by another registration, or already judged.
  taken,
  // The same game (the same digest) is queued or verified under another
  // token.
  duplicate,
  // As many replays as the queue holds wait for a verifier.
  full,
};

// A queued replay given to one verifier until the lease's end; after that
// another may take it.
struct ReplayClaim {
  std::string token;
  std::string bytes;
  std::string name;
  std::uint32_t score = 0;
  std::int64_t queuedAt = 0;
  // Counting this claim.
  int attempts = 0;
};

// A verified entry with the replay that proved it (its rank left 0).
struct VerifiedReplay {
  Entry entry;
  std::string bytes;
};

// Every operation may be called from several threads at once.
class Store {
public:
  virtual ~Store() = default;
  // Durable on disk when it returns; idempotent on (the name's key, score).
  virtual Registration registerScore(const std::string& name, std::uint32_t score,
                                     std::int64_t registeredAt) = 0;
  // The rank a new registration of this score would get now.
  virtual std::int64_t rankFor(std::uint32_t score) = 0;
  // The entries ranked offset + 1 to offset + limit, best first.
  virtual std::vector<Entry> page(std::int64_t offset, std::int64_t limit) = 0;
  virtual std::int64_t count() = 0;
  // Whether the database answers a trivial query now.
  virtual bool healthy() = 0;

  // Keeps a posted replay under its TOKEN (random, from the caller) and
  // DIGEST (of the game it holds, see replayDigest), waiting for its
  // registration; false,
  // keeping nothing, when MAXIMUMWAITING replays wait already.
  virtual bool keepReplay(const std::string& token, const std::string& bytes,
                          const std::string& digest, std::int64_t receivedAt,
                          std::int64_t maximumWaiting) = 0;
  // Queues the waiting replay for the verification of this registration.
  virtual QueueOutcome queueReplay(const std::string& token, const std::string& name,
                                   std::uint32_t score, std::int64_t queuedAt,
                                   std::int64_t maximumQueued) = 0;
  // The longest queued replay that no verifier holds (or whose verifier's
  // lease ran out before NOW), claimed until NOW + LEASESECONDS.
  virtual std::optional<ReplayClaim> claimReplay(std::int64_t now, std::int64_t leaseSeconds) = 0;
  // The claimed replay verified: its registration stored (or the entry of
  // its name and score found) and marked verified, the replay kept beside
  // it, in one transaction, durable when it returns. Empty when the replay
  // was judged already (by a verifier that took it up after this one's
  // lease ran out).
  virtual std::optional<Registration> acceptReplay(const ReplayClaim& claim) = 0;
  // The claimed replay refused for REFUSAL; nothing is registered.
  virtual void refuseReplay(const std::string& token, const std::string& refusal,
                            std::int64_t refusedAt) = 0;
  virtual std::optional<ReplayStatus> replayStatus(const std::string& token) = 0;
  // The entry REGISTRATIONID with its replay; empty when there is no such
  // entry or it is not verified.
  virtual std::optional<VerifiedReplay> verifiedReplay(std::int64_t registrationId) = 0;
  // Drops the replays still waiting that arrived before WAITINGSINCE and the
  // refused ones refused before REFUSEDSINCE.
  virtual void dropStaleReplays(std::int64_t waitingSince, std::int64_t refusedSince) = 0;
};

// "sqlite:PATH" or "postgresql://..."; std::invalid_argument for any other.
std::unique_ptr<Store> openStore(const std::string& address);

} // namespace Ranking
