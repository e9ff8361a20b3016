-- The counts of registrations per score range (ranking/stores/scorecounts.h):
-- level 0 counts each score, each level above 256 buckets of the one below,
-- a bucket being the score shifted right by 8 bits a level.
CREATE TABLE score_counts (
  level INTEGER NOT NULL,
  bucket INTEGER NOT NULL,
  entries INTEGER NOT NULL,
  PRIMARY KEY (level, bucket)
) WITHOUT ROWID;

-- Each registration's place among those of its score, 1 for the earliest:
-- (score DESC, tie_ordinal) is the ranking's order, walked from a key.
ALTER TABLE registrations ADD COLUMN tie_ordinal INTEGER NOT NULL DEFAULT 0;

UPDATE registrations SET tie_ordinal = placed.ordinal
FROM (SELECT id, row_number() OVER (PARTITION BY score ORDER BY id) AS ordinal
      FROM registrations) AS placed
WHERE placed.id = registrations.id;

CREATE UNIQUE INDEX registrations_by_place ON registrations (score DESC, tie_ordinal);

INSERT INTO score_counts (level, bucket, entries)
SELECT 0, score, count(*) FROM registrations GROUP BY score;
INSERT INTO score_counts (level, bucket, entries)
SELECT 1, score >> 8, count(*) FROM registrations GROUP BY score >> 8;
INSERT INTO score_counts (level, bucket, entries)
SELECT 2, score >> 16, count(*) FROM registrations GROUP BY score >> 16;
INSERT INTO score_counts (level, bucket, entries)
SELECT 3, score >> 24, count(*) FROM registrations GROUP BY score >> 24;
