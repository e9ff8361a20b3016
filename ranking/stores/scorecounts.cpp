/*
 * Turns counts per score range into positions: rangesAbove picks the buckets to add up for a rank,
 * and placeAt goes the other way, from an offset down to a score.
 */
#include "ranking/stores/scorecounts.h"

namespace Ranking::ScoreCounts {

// For score 261 without its own entries, the ranges from level 0 up are 262 to 511, 2 to 255, 1 to
// 255 and 1 to 255.
std::array<BucketRange, levels> rangesAbove(std::uint32_t score, bool withScore) {
  std::array<BucketRange, levels> ranges;
  for (int level = 0; level < levels; ++level) {
    const std::int64_t own = bucketOf(score, level);
    const bool countsOwn = level == 0 && withScore;
    // The buckets after it under the same parent (at the top level, all of
    // them, the scores' 32 bits giving it at most 256 buckets).
    ranges[level] = BucketRange{level, countsOwn ? own : own + 1, own | (bucketsPerParent - 1)};
  }
  return ranges;
}

std::optional<Place> placeAt(std::int64_t offset, const BucketReader& read) {
  if (offset < 0) {
    return std::nullopt;
  }
  std::int64_t remaining = offset;
  BucketRange range{levels - 1, 0, bucketsPerParent - 1};
  for (;;) {
    std::optional<Bucket> holding;
    for (const Bucket& bucket : read(range)) {
      if (remaining < bucket.entries) {
        holding = bucket;
        break;
      }
      // With two entries at 300 and three at 261, offset 3 leaves 1 here and ends as score 261
      // with one tie before it.
      remaining -= bucket.entries;
    }
    if (!holding) {
      return std::nullopt;
    }
    if (range.level == 0) {
      return Place{static_cast<std::uint32_t>(holding->bucket), remaining};
    }
    const std::int64_t firstChild = holding->bucket << bitsPerLevel;
    range = BucketRange{range.level - 1, firstChild, firstChild + bucketsPerParent - 1};
  }
}

} // namespace Ranking::ScoreCounts
