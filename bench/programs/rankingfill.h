// Fills a ranking database of the benchmarks' own up to a number of
// registrations behind the store's back: one INSERT ... SELECT, with scores
// spread like a real ranking's (many low ones, few high ones) and each
// entry's place among its ties, then the counts per score range rebuilt
// from the table. Ten million entries take about a minute on either engine.
#pragma once

#include <cstdint>
#include <string>

namespace RankingFill {

// ADDRESS is the store's ("sqlite:PATH" or "postgresql://..."); adds the
// entries numbered after the ones there up to SIZE.
void fill(const std::string& address, std::int64_t size);

} // namespace RankingFill
