// Names at the real server, on each engine: the same name typed composed and
// decomposed is one name, a name of invisible characters only is refused, and
// a name's direction stays inside the name wherever a page shows it.
#include "tests/ranking/rankingserverprocess.h"
#include "tests/ranking/storeengines.h"
#include "tests/scratchdirectory.h"

#include <gtest/gtest.h>

#include <ostream>
#include <tuple>

namespace {

using RankingTests::apiRanking;
using RankingTests::postForm;
using RankingTests::RankingServerProcess;
using RankingTests::registrationFields;
using RankingTests::StoreEngine;

struct NamesCase {
  const char* name;
  // Registered one after the other with the same score.
  std::vector<std::string> typed;
  // The last answer's status, what the ranking holds afterwards, and a part
  // of the last answer's page.
  int lastStatus;
  std::vector<std::string> stored;
  std::string lastPageHas;

  friend void PrintTo(const NamesCase& names, std::ostream* out) { *out << names.name; }
};

class RankingNamesTest : public testing::TestWithParam<std::tuple<StoreEngine, NamesCase>> {};

TEST_P(RankingNamesTest, AreStoredOnceAndShownIsolated) {
  const auto& [engine, names] = GetParam();
  ScratchDirectory scratch;
  RankingServerProcess server(
      scratch.path / "server.log",
      {"--database", engine.scratchAddress(scratch.path), "--rate-limit", "0"});
  ASSERT_TRUE(server.started()) << server.log();
  RankingTests::Reply last;
  for (const std::string& typed : names.typed) {
    last = postForm(server.port(), registrationFields(1000, typed));
  }
  EXPECT_EQ(last.status, names.lastStatus);
  EXPECT_EQ(apiRanking(server.port()).names, names.stored);
  EXPECT_NE(last.body.find(names.lastPageHas), std::string::npos) << last.body;
}

INSTANTIATE_TEST_SUITE_P(
    Names, RankingNamesTest,
    testing::Combine(
        testing::ValuesIn(RankingTests::storeEngines()),
        testing::Values(NamesCase{"DecomposedThenComposed",
                                  {"Ame\xCC\x81lie", "Am\xC3\xA9lie"},
                                  200,
                                  {"Am\xC3\xA9lie"},
                                  "<bdi>Am\xC3\xA9lie</bdi> was already registered with 1000"},
                        NamesCase{"OnlyHangulFillers",
                                  {"\xE3\x85\xA4\xE3\x85\xA4"},
                                  400,
                                  {},
                                  "The name holds nothing visible."},
                        NamesCase{"OnlyBrailleBlankAndSoftHyphen",
                                  {"\xE2\xA0\x80\xC2\xAD"},
                                  400,
                                  {},
                                  "The name holds nothing visible."},
                        // A right-to-left override inside the name turns only the name.
                        NamesCase{"RightToLeftOverride",
                                  {"\xE2\x80\xAE"
                                   "Mouse"},
                                  200,
                                  {"\xE2\x80\xAE"
                                   "Mouse"},
                                  "Registered: <bdi>\xE2\x80\xAE"
                                  "Mouse</bdi> is number 1 with 1000."})),
    [](const testing::TestParamInfo<std::tuple<StoreEngine, NamesCase>>& info) {
      return std::get<0>(info.param).name + "_" + std::get<1>(info.param).name;
    });

} // namespace
