// The counts of registrations per score range that both stores keep beside
// the registrations (table score_counts, updated in each registration's own
// transaction), so that a rank, a page at any depth and the count cost the
// same at ten thousand and at ten million entries. Four levels: level 0
// counts each score, each level above counts 256 buckets of the one below
// (a bucket of level L holds the scores whose value shifted right by 8 L is
// the bucket). The entries above a score are then at most 256 buckets a
// level, and the entry at an offset is found by walking down the levels.
// Each registration also keeps its place among the entries of its score
// (tie_ordinal, 1 for the earliest), the count of its score at level 0 when
// it was stored: the index on (score DESC, tie_ordinal) is the ranking's
// order, and a page starts from a key on it rather than an OFFSET.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace Ranking::ScoreCounts {

constexpr int levels = 4;
constexpr int bitsPerLevel = 8;
constexpr std::int64_t bucketsPerParent = std::int64_t{1} << bitsPerLevel;

// Higher than every score: the entries below it are the whole ranking.
constexpr std::int64_t aboveEveryScore = std::int64_t{1} << 32;

constexpr std::int64_t bucketOf(std::uint32_t score, int level) {
  return std::int64_t{score} >> (bitsPerLevel * level);
}

// The buckets first to last (inclusive; empty when first > last) of a level.
struct BucketRange {
  int level = 0;
  std::int64_t first = 0;
  std::int64_t last = 0;
};

// The ranges whose counts add up to the entries with a higher score than
// SCORE, and with that score too when withScore: one range a level.
std::array<BucketRange, levels> rangesAbove(std::uint32_t score, bool withScore);

struct Bucket {
  std::int64_t bucket = 0;
  std::int64_t entries = 0;
};

// Reads the non-empty buckets of a range, highest bucket first.
using BucketReader = std::function<std::vector<Bucket>(const BucketRange&)>;

// Where the entry at a 0-based offset of the ranking stands.
struct Place {
  std::uint32_t score = 0;
  // The entries of that score ranked before it.
  std::int64_t tiesBefore = 0;
};

// The place of the entry at OFFSET, reading one range a level from the top;
// nullopt when the ranking has no entry there.
std::optional<Place> placeAt(std::int64_t offset, const BucketReader& read);

} // namespace Ranking::ScoreCounts
