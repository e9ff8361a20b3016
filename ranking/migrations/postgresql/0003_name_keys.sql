-- The key each name is compared by (ranking/stores/namekeys.h): NULL until
-- the server has worked it out, '' for an older registration that matches
-- no name. A name registers a score once under its key; an instance of the
-- older version still running during the upgrade inserts without one, and
-- the next start keys those.
ALTER TABLE registrations ADD COLUMN name_key text;

CREATE UNIQUE INDEX registrations_once_by_key ON registrations (name_key, score)
WHERE name_key <> '';
CREATE INDEX registrations_without_key ON registrations (id) WHERE name_key IS NULL;

-- Printable ASCII with single spaces between words is its own key; the
-- server keys the other names when it starts.
UPDATE registrations SET name_key = name WHERE name ~ '^[!-~]+( [!-~]+)*$';

ANALYZE registrations;
