// Names at the real server, on each engine: names that look the same (typed
// composed and decomposed, with something invisible inside, with other
// spaces) are one name, a name of invisible characters only is refused, a
// name's direction stays inside the name wherever a page shows it, and the
// registrations of an older schema get their names' keys.
#include "ranking/stores/migrations.h"
#include "tests/ranking/databaserows.h"
#include "tests/ranking/rankingserverprocess.h"
#include "tests/ranking/scratchpostgres.h"
#include "tests/ranking/storeengines.h"
#include "tests/scratchdirectory.h"

#include <gtest/gtest.h>

#include <ostream>
#include <tuple>

namespace {

using RankingTests::apiRanking;
using RankingTests::DatabaseRow;
using RankingTests::databaseRows;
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

// Names as the registrations table holds them, with their keys, in the
// order of registration.
std::vector<DatabaseRow> namesAndKeys(const std::string& address) {
  return databaseRows(address, "SELECT name, name_key FROM registrations ORDER BY id");
}

struct LookAlikes {
  const char* name;
  // Registered in this order with the same score.
  std::string first;
  std::string second;
  // Whether they are one name; the keys the database holds for them.
  bool one;
  std::string firstKey;
  std::string secondKey;

  friend void PrintTo(const LookAlikes& names, std::ostream* out) { *out << names.name; }
};

class LookAlikeNamesTest : public testing::TestWithParam<std::tuple<StoreEngine, LookAlikes>> {};

// The name shown is the one registered first, as typed.
TEST_P(LookAlikeNamesTest, RegisterAScoreOnce) {
  const auto& [engine, names] = GetParam();
  ScratchDirectory scratch;
  const std::string address = engine.scratchAddress(scratch.path);
  RankingServerProcess server(scratch.path / "server.log",
                              {"--database", address, "--rate-limit", "0"});
  ASSERT_TRUE(server.started()) << server.log();
  const RankingTests::Reply first = postForm(server.port(), registrationFields(1000, names.first));
  EXPECT_NE(first.body.find("Registered: <bdi>" + names.first + "</bdi> is number 1 with 1000."),
            std::string::npos)
      << first.body;
  const RankingTests::Reply second =
      postForm(server.port(), registrationFields(1000, names.second));
  EXPECT_EQ(second.status, 200);
  const std::string answer =
      names.one ? "<bdi>" + names.first + "</bdi> was already registered with 1000, at number 1"
                : "Registered: <bdi>" + names.second + "</bdi> is number 2 with 1000.";
  EXPECT_NE(second.body.find(answer), std::string::npos) << second.body;
  std::vector<DatabaseRow> stored{{names.first, names.firstKey}};
  if (!names.one) {
    stored.push_back({names.second, names.secondKey});
  }
  EXPECT_EQ(namesAndKeys(address), stored);
}

INSTANTIATE_TEST_SUITE_P(
    Names, LookAlikeNamesTest,
    testing::Combine(
        testing::ValuesIn(RankingTests::storeEngines()),
        testing::Values(
            LookAlikes{"ZeroWidthSpaceInside", "Ann", "An\u200Bn", true, "Ann", ""},
            LookAlikes{"ZeroWidthSpaceInTheFirst", "An\u200Bn", "Ann", true, "Ann", ""},
            LookAlikes{"NoBreakSpace", "Big Cheese", "Big\u00A0Cheese", true, "Big Cheese", ""},
            LookAlikes{"RunOfOtherSpaces", "Big Cheese", "Big\u2003\u3000Cheese", true,
                       "Big Cheese", ""},
            LookAlikes{"SoftHyphen", "Mouse", "Mo\u00ADuse", true, "Mouse", ""},
            LookAlikes{"WordJoinerAndTagCharacter", "Cat", "\u2060Cat\U000E0041", true, "Cat", ""},
            // Decomposed with a joiner between the letter and its mark.
            LookAlikes{"DecomposedAroundAJoiner", "Zo\u00EB", "Zoe\u200D\u0308", true, "Zo\u00EB",
                       ""},
            LookAlikes{"HangulFillerInside", "Ann", "A\u3164nn", true, "Ann", ""},
            LookAlikes{"CaseIsSeen", "Ann", "ann", false, "Ann", "ann"},
            LookAlikes{"AGapIsSeen", "Big Cheese", "Big\u200BCheese", false, "Big Cheese",
                       "BigCheese"},
            LookAlikes{"AnAccentIsSeen", "Zoe", "Zo\u00EB", false, "Zoe", "Zo\u00EB"})),
    [](const testing::TestParamInfo<std::tuple<StoreEngine, LookAlikes>>& info) {
      return std::get<0>(info.param).name + "_" + std::get<1>(info.param).name;
    });

class OlderNamesTest : public testing::TestWithParam<StoreEngine> {};

// Registrations as the first schema stored them, the same name among them
// twice with a zero-width space, and a name of Hangul fillers from before
// such names were refused.
TEST_P(OlderNamesTest, GetTheirKeysWhenTheServerStarts) {
  ScratchDirectory scratch;
  const std::string address = GetParam().scratchAddress(scratch.path);
  databaseRows(address, std::string(Ranking::migrationsFor(GetParam().name).front().statements) +
                            ";\nINSERT INTO schema_version (version, applied_at) VALUES (1, 0);");
  const std::vector<std::pair<std::string, std::uint32_t>> older{
      {"Ann", 500},      {"An\u200Bn", 500}, {"Zo\u00EB", 400}, {"Big\u00A0Cheese", 300},
      {"Ann  Lee", 300}, {"Mouse", 200},     {"\u3164", 100}};
  for (const auto& [name, score] : older) {
    databaseRows(address, "INSERT INTO registrations (name, score, registered_at) VALUES ('" +
                              name + "', " + std::to_string(score) + ", 1766400000)");
  }
  RankingServerProcess server(scratch.path / "server.log",
                              {"--database", address, "--rate-limit", "0"});
  ASSERT_TRUE(server.started()) << server.log();
  // The later of the two look-alikes keeps its entry and matches no name.
  EXPECT_EQ(namesAndKeys(address), (std::vector<DatabaseRow>{{"Ann", "Ann"},
                                                             {"An\u200Bn", ""},
                                                             {"Zo\u00EB", "Zo\u00EB"},
                                                             {"Big\u00A0Cheese", "Big Cheese"},
                                                             {"Ann  Lee", "Ann Lee"},
                                                             {"Mouse", "Mouse"},
                                                             {"\u3164", ""}}));
  for (const auto& [typed, score, shown] :
       std::vector<std::tuple<std::string, std::uint32_t, std::string>>{
           {"An\u200Bn", 500, "Ann"},
           {"Zoe\u0308", 400, "Zo\u00EB"},
           {"Big Cheese", 300, "Big\u00A0Cheese"},
           {"Ann Lee", 300, "Ann  Lee"},
           {"Mouse", 200, "Mouse"}}) {
    const RankingTests::Reply again = postForm(server.port(), registrationFields(score, typed));
    EXPECT_NE(again.body.find("<bdi>" + shown + "</bdi> was already registered with " +
                              std::to_string(score)),
              std::string::npos)
        << typed << ": " << again.body;
  }
  EXPECT_EQ(apiRanking(server.port()).total, 7);
}

// During an upgrade an instance of the older version goes on inserting
// without a key beside the new instances.
TEST(OlderInstanceNamesTest, AreFoundByTheirNameUntilTheNextStartKeysThem) {
  ScratchDirectory scratch;
  const std::string address = RankingTests::freshPostgresDatabase();
  const std::vector<std::string> arguments{"--database", address, "--rate-limit", "0"};
  const std::string olderInsert =
      "INSERT INTO registrations (name, score, registered_at) VALUES ('Zo\u00EB', 700, 1) "
      "ON CONFLICT ON CONSTRAINT registrations_once DO NOTHING RETURNING id";
  {
    RankingServerProcess server(scratch.path / "server-1.log", arguments);
    ASSERT_TRUE(server.started()) << server.log();
    databaseRows(address, olderInsert);
    const RankingTests::Reply again = postForm(server.port(), registrationFields(700, "Zoe\u0308"));
    EXPECT_NE(again.body.find("<bdi>Zo\u00EB</bdi> was already registered with 700"),
              std::string::npos)
        << again.body;
  }
  EXPECT_EQ(namesAndKeys(address), (std::vector<DatabaseRow>{{"Zo\u00EB", std::nullopt}}));
  RankingServerProcess restarted(scratch.path / "server-2.log", arguments);
  ASSERT_TRUE(restarted.started()) << restarted.log();
  EXPECT_EQ(namesAndKeys(address), (std::vector<DatabaseRow>{{"Zo\u00EB", "Zo\u00EB"}}));
}

INSTANTIATE_TEST_SUITE_P(Engines, OlderNamesTest, testing::ValuesIn(RankingTests::storeEngines()),
                         RankingTests::engineName<testing::TestParamInfo<StoreEngine>>);

} // namespace
