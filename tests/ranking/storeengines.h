// The storage engines every store and server test runs on: one entry an
// engine, each making the address of a fresh, empty database for one test.
#pragma once

#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace RankingTests {

struct StoreEngine {
  std::string name;
  // The address (for openStore and --database) of a new empty database;
  // scratch is the test's own directory.
  std::function<std::string(const std::filesystem::path& scratch)> scratchAddress;

  friend void PrintTo(const StoreEngine& engine, std::ostream* out) { *out << engine.name; }
};

std::vector<StoreEngine> storeEngines();

// For INSTANTIATE_TEST_SUITE_P: the engine's name as the case's name.
template <typename ParamInfo>
std::string engineName(const ParamInfo& info) {
  return info.param.name;
}

} // namespace RankingTests
