-- Whether an entry's score was proved by its game's replay, replayed by a
-- verifier with the game's own rules.
ALTER TABLE registrations ADD COLUMN verified INTEGER NOT NULL DEFAULT 0;

-- The replays the game posted, from their arrival until they are dropped:
-- waiting for their registration (dropped when it does not come in time),
-- queued for a verifier (claimed by one until lease_until; another takes it
-- up after that), then verified (kept for good, beside their entry) or
-- refused (kept a while for the player's page, then dropped).
CREATE TABLE replays (
  token TEXT PRIMARY KEY,
  bytes BLOB NOT NULL,
  -- SHA-256 of the bytes, in hexadecimal: one game registers once.
  digest TEXT NOT NULL,
  received_at INTEGER NOT NULL,
  state TEXT NOT NULL DEFAULT 'waiting'
    CHECK (state IN ('waiting', 'queued', 'verified', 'refused')),
  name TEXT,
  score INTEGER CHECK (score BETWEEN 0 AND 4294967295),
  queued_at INTEGER,
  lease_until INTEGER,
  attempts INTEGER NOT NULL DEFAULT 0,
  refusal TEXT,
  -- When it was refused.
  judged_at INTEGER,
  registration_id INTEGER REFERENCES registrations (id)
);

CREATE UNIQUE INDEX replays_registered_once ON replays (digest)
  WHERE state IN ('queued', 'verified');
CREATE INDEX replays_by_queue ON replays (state, queued_at);
CREATE INDEX replays_by_arrival ON replays (state, received_at);
