-- The versions of the schema applied to this database, one row each.
CREATE TABLE schema_version (
  version integer PRIMARY KEY,
  -- Seconds since the Unix epoch, UTC.
  applied_at bigint NOT NULL
);

-- The registrations of the ranking. A name registers a score once; among
-- equal scores the earlier registration (the lower id) ranks first, so the
-- index on (score DESC, id) is the order of the ranking itself.
CREATE TABLE registrations (
  id bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
  name text NOT NULL,
  score bigint NOT NULL CHECK (score BETWEEN 0 AND 4294967295),
  -- Seconds since the Unix epoch, UTC.
  registered_at bigint NOT NULL,
  CONSTRAINT registrations_once UNIQUE (name, score)
);

CREATE INDEX registrations_by_rank ON registrations (score DESC, id);
