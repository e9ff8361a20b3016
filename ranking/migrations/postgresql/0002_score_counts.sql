-- The counts of registrations per score range (ranking/stores/scorecounts.h):
-- level 0 counts each score, each level above 256 buckets of the one below,
-- a bucket being the score shifted right by 8 bits a level.
CREATE TABLE score_counts (
  level integer NOT NULL,
  bucket bigint NOT NULL,
  entries bigint NOT NULL,
  PRIMARY KEY (level, bucket)
);

-- Each registration's place among those of its score, 1 for the earliest:
-- (score DESC, tie_ordinal) is the ranking's order, walked from a key.
ALTER TABLE registrations ADD COLUMN tie_ordinal bigint;

UPDATE registrations SET tie_ordinal = placed.ordinal
FROM (SELECT id, row_number() OVER (PARTITION BY score ORDER BY id) AS ordinal
      FROM registrations) AS placed
WHERE placed.id = registrations.id;

ALTER TABLE registrations ALTER COLUMN tie_ordinal SET NOT NULL;
CREATE UNIQUE INDEX registrations_by_place ON registrations (score DESC, tie_ordinal);

INSERT INTO score_counts (level, bucket, entries)
SELECT 0, score, count(*) FROM registrations GROUP BY score;
INSERT INTO score_counts (level, bucket, entries)
SELECT 1, score >> 8, count(*) FROM registrations GROUP BY score >> 8;
INSERT INTO score_counts (level, bucket, entries)
SELECT 2, score >> 16, count(*) FROM registrations GROUP BY score >> 16;
INSERT INTO score_counts (level, bucket, entries)
SELECT 3, score >> 24, count(*) FROM registrations GROUP BY score >> 24;

-- Every registration, from this server or from an older instance still
-- running beside it during an upgrade, takes its place and is counted by
-- these triggers. Before the insert it locks its score's count (so that
-- registrations of one score queue there) and only then takes its id, so
-- that the ids of one score grow with their places; after the insert, and
-- only for a row really inserted (not one ON CONFLICT skipped), it counts
-- itself at every level, locking the wider ranges, which every
-- registration shares, for as short as it can. The rows are locked in the
-- order of their levels, the same in every transaction, so concurrent
-- registrations queue rather than deadlock.
CREATE FUNCTION place_registration() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN
  INSERT INTO score_counts (level, bucket, entries) VALUES (0, NEW.score, 0)
  ON CONFLICT (level, bucket) DO NOTHING;
  SELECT entries + 1 INTO NEW.tie_ordinal FROM score_counts
  WHERE level = 0 AND bucket = NEW.score FOR UPDATE;
  NEW.id := nextval(pg_get_serial_sequence('registrations', 'id'));
  RETURN NEW;
END $$;

CREATE FUNCTION count_registration() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN
  UPDATE score_counts SET entries = entries + 1 WHERE level = 0 AND bucket = NEW.score;
  INSERT INTO score_counts (level, bucket, entries)
  VALUES (1, NEW.score >> 8, 1), (2, NEW.score >> 16, 1), (3, NEW.score >> 24, 1)
  ON CONFLICT (level, bucket) DO UPDATE SET entries = score_counts.entries + 1;
  RETURN NULL;
END $$;

CREATE TRIGGER place_registration BEFORE INSERT ON registrations
FOR EACH ROW EXECUTE FUNCTION place_registration();
CREATE TRIGGER count_registration AFTER INSERT ON registrations
FOR EACH ROW EXECUTE FUNCTION count_registration();

ANALYZE registrations;
ANALYZE score_counts;
