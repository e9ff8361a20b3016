#include "tests/ranking/storeengines.h"

namespace RankingTests {

std::vector<StoreEngine> storeEngines() {
  return {
      StoreEngine{"sqlite",
                  [](const std::filesystem::path& scratch) {
                    return "sqlite:" + (scratch / "ranking.sqlite").string();
                  }},
  };
}

} // namespace RankingTests
