-- The key each name is compared by (ranking/stores/namekeys.h): NULL until
-- the server has worked it out, '' for an older registration that matches
-- no name. A name registers a score once under its key.
ALTER TABLE registrations ADD COLUMN name_key TEXT;

CREATE UNIQUE INDEX registrations_once_by_key ON registrations (name_key, score)
WHERE name_key <> '';
CREATE INDEX registrations_without_key ON registrations (id) WHERE name_key IS NULL;

-- Printable ASCII with single spaces between words is its own key; the
-- server keys the other names when it starts.
UPDATE registrations SET name_key = name
WHERE name <> '' AND name NOT GLOB '*[^ -~]*' AND name NOT GLOB '*  *'
  AND name NOT GLOB ' *' AND name NOT GLOB '* ';
