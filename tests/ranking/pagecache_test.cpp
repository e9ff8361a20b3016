// The answers the server keeps: found under their own key within the second
// only, never kept across a registration, and at most maximumBytes of them,
// the old ones making room for new ones.
#include "ranking/pages/pagecache.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

using namespace std::chrono_literals;
using Ranking::PageCache;

const PageCache::Clock::time_point start{100s};

std::shared_ptr<const std::string> answer(std::string text) {
  return std::make_shared<const std::string>(std::move(text));
}

struct Lookup {
  const char* name;
  // A registration between the ticket and the keeping, or after the keeping.
  bool registeredWhileRendering;
  bool registeredAfter;
  std::string askedKey;
  std::chrono::milliseconds askedAfter;
  bool found;

  friend void PrintTo(const Lookup& row, std::ostream* out) { *out << row.name; }
};

class PageCacheLookupTest : public testing::TestWithParam<Lookup> {};

TEST_P(PageCacheLookupTest, FindsWhatWasKeptUnderItsKeyForASecond) {
  const Lookup& lookup = GetParam();
  PageCache cache;
  const PageCache::Ticket ticket = cache.ticket(start);
  if (lookup.registeredWhileRendering) {
    cache.clear();
  }
  cache.keep("page 7", answer("the seventh page"), ticket);
  if (lookup.registeredAfter) {
    cache.clear();
  }
  const std::shared_ptr<const std::string> found =
      cache.find(lookup.askedKey, start + lookup.askedAfter);
  if (lookup.found) {
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(*found, "the seventh page");
  } else {
    EXPECT_EQ(found, nullptr);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Lookups, PageCacheLookupTest,
    testing::Values(Lookup{"TheSameKeyWithinTheSecond", false, false, "page 7", 1000ms, true},
                    Lookup{"TheSameKeyAfterTheSecond", false, false, "page 7", 1001ms, false},
                    Lookup{"AnotherKey", false, false, "page 8", 0ms, false},
                    Lookup{"ARegistrationAfterIt", false, true, "page 7", 0ms, false},
                    Lookup{"ARegistrationWhileItWasRead", true, false, "page 7", 0ms, false}),
    [](const testing::TestParamInfo<Lookup>& info) { return std::string(info.param.name); });

TEST(PageCacheTest, KeepsAtMostItsBytesAndDropsTheOldForTheNew) {
  PageCache cache;
  const std::string quarter(PageCache::maximumBytes / 4, 'x');
  for (const char* key : {"page 1", "page 2", "page 3", "page 4"}) {
    cache.keep(key, answer(quarter), cache.ticket(start));
  }
  // Three quarters and their keys fit; the fourth does not while the others
  // are younger than a second.
  EXPECT_NE(cache.find("page 3", start), nullptr);
  EXPECT_EQ(cache.find("page 4", start), nullptr);
  cache.keep("page 4", answer(quarter), cache.ticket(start + 1001ms));
  EXPECT_NE(cache.find("page 4", start + 1001ms), nullptr);
  // The older ones went to make room, even though they were kept at a time
  // that would still find them.
  EXPECT_EQ(cache.find("page 1", start + 500ms), nullptr);
}

} // namespace
