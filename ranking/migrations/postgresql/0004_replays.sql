-- Whether an entry's score was proved by its game's replay, replayed by a
-- verifier with the game's own rules. A default that is a constant adds the
-- column without rewriting the table.
ALTER TABLE registrations ADD COLUMN verified boolean NOT NULL DEFAULT false;

-- The replays the game posted, from their arrival until they are dropped:
-- waiting for their registration (dropped when it does not come in time),
-- queued for a verifier (claimed by one until lease_until, with FOR UPDATE
-- SKIP LOCKED; another instance takes it up after that), then verified
-- (kept for good, beside their entry) or refused (kept a while for the
-- player's page, then dropped).
CREATE TABLE replays (
  token text PRIMARY KEY,
  bytes bytea NOT NULL,
  -- SHA-256 of the bytes, in hexadecimal: one game registers once.
  digest text NOT NULL,
  received_at bigint NOT NULL,
  state text NOT NULL DEFAULT 'waiting'
    CHECK (state IN ('waiting', 'queued', 'verified', 'refused')),
  name text,
  score bigint CHECK (score BETWEEN 0 AND 4294967295),
  queued_at bigint,
  lease_until bigint,
  attempts integer NOT NULL DEFAULT 0,
  refusal text,
  -- When it was refused.
  judged_at bigint,
  registration_id bigint REFERENCES registrations (id)
);

CREATE UNIQUE INDEX replays_registered_once ON replays (digest)
  WHERE state IN ('queued', 'verified');
CREATE INDEX replays_by_queue ON replays (state, queued_at);
CREATE INDEX replays_by_arrival ON replays (state, received_at);
