-- The versions of the schema applied to this database, one row each.
CREATE TABLE schema_version (
  version INTEGER PRIMARY KEY,
  applied_at INTEGER NOT NULL
);

-- One row a registration; the id grows with every registration (never
-- reused), so it is the order of registration that breaks ties.
CREATE TABLE registrations (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  name TEXT NOT NULL,
  score INTEGER NOT NULL CHECK (score BETWEEN 0 AND 4294967295),
  registered_at INTEGER NOT NULL,
  UNIQUE (name, score)
);

CREATE INDEX registrations_by_rank ON registrations (score DESC, id);
