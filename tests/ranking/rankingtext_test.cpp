// The pure pieces of the ranking server, as tables: the check of the two
// numbers (shared with the game), the form and query decoder, the HTML
// escape and the page templates.
#include "ranking/http/formdecoding.h"
#include "ranking/pages/htmlescape.h"
#include "ranking/pages/pagetemplate.h"
#include "ranking/protocol/scorecheck.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace {

using Ranking::BadRequest;
using Ranking::FormField;

// ---- The two numbers ----

struct NumbersCase {
  std::uint32_t score;
  // Both numbers are held signed, as they travel in the form: a score of 0x20000000 gives
  // 3758097618 before the cast, which is written as -536869678.
  std::int32_t cryptScore;
  std::int32_t checksum;
};

class ScoreNumbersTest : public testing::TestWithParam<NumbersCase> {};

// Worked by hand from cryptscore = 7 x score + 1234 (mod 2^32) and checksum =
// score / 13 + score mod 97 + 42, written as signed 32-bit numbers.
TEST_P(ScoreNumbersTest, WritesAndReadsBackTheScore) {
  // One row checks both directions. The two writers are compared after a cast to signed, then the
  // reader must turn the same pair back into the unsigned score.
  const NumbersCase& c = GetParam();
  EXPECT_EQ(static_cast<std::int32_t>(ScoreCheck::cryptScore(c.score)), c.cryptScore);
  EXPECT_EQ(static_cast<std::int32_t>(ScoreCheck::checksum(c.score)), c.checksum);
  EXPECT_EQ(ScoreCheck::scoreFromNumbers(c.cryptScore, c.checksum), c.score);
}

// Score 1000 works out as 7000 + 1234 = 8234 and 76 + 30 + 42 = 148. For 0xFFFFFFFF, 7 x score is
// -7 modulo 2^32, so cryptscore is -7 + 1234 = 1227.
INSTANTIATE_TEST_SUITE_P(
    Scores, ScoreNumbersTest,
    testing::Values(NumbersCase{0, 1234, 42}, NumbersCase{1, 1241, 43},
                    NumbersCase{1000, 8234, 148},
                    // 7 x 2^29 passes 2^31: a negative cryptscore.
                    NumbersCase{0x20000000, -536869678, 41297869},
                    // The largest score wraps cryptscore round to a small number.
                    NumbersCase{0xFFFFFFFF, 1227, 330382175},
                    NumbersCase{0xF0000000, -1879046958, 309733311},
                    // Just under and at the divisors: the quotient and remainder turn over.
                    NumbersCase{12, 1318, 0 + 12 + 42}, NumbersCase{13, 1325, 1 + 13 + 42},
                    NumbersCase{96, 1906, 7 + 96 + 42}, NumbersCase{97, 1913, 7 + 0 + 42}));

TEST(ScoreCheckTest, EachConstantIsTheOneAgreedWithTheGame) {
  // A round trip still succeeds when a constant changes for the writer and the reader together, so
  // the values are pinned as literals here. A change must be made in the game at the same time.
  EXPECT_EQ(ScoreCheck::cryptScoreFactor, 7u);
  EXPECT_EQ(ScoreCheck::cryptScoreAddend, 1234u);
  EXPECT_EQ(ScoreCheck::checksumDivisor, 13u);
  EXPECT_EQ(ScoreCheck::checksumModulus, 97u);
  EXPECT_EQ(ScoreCheck::checksumAddend, 42u);
}

struct ForgedCase {
  // Becomes the last part of the test's name, so it has to be unique within the table and made of
  // characters GoogleTest accepts there: letters, digits and underscores.
  const char* name;
  std::int32_t cryptScore;
  std::int32_t checksum;
};

class ForgedNumbersTest : public testing::TestWithParam<ForgedCase> {};

// Refusal is an empty optional, not an exception, unlike the form functions below, which throw
// BadRequest.
TEST_P(ForgedNumbersTest, AreRefused) {
  EXPECT_EQ(ScoreCheck::scoreFromNumbers(GetParam().cryptScore, GetParam().checksum), std::nullopt);
}

// The base pair is 8234 and 148, the numbers of score 1000. Because 7 is odd, each cryptscore
// belongs to exactly one 32-bit score: 8235 belongs to 3067834783, whose checksum is far above
// 148, so a cryptscore one off is caught by the checksum.
INSTANTIATE_TEST_SUITE_P(
    Pairs, ForgedNumbersTest,
    testing::Values(ForgedCase{"ChecksumOneOff", 8234, 149},
                    ForgedCase{"CryptScoreOneOff", 8235, 148},
                    // The score typed where cryptscore belongs.
                    ForgedCase{"ScoreInPlaceOfCryptScore", 1000, 148},
                    ForgedCase{"NegativeChecksum", 8234, -148},
                    ForgedCase{"Extremes", std::numeric_limits<std::int32_t>::min(),
                               std::numeric_limits<std::int32_t>::max()}),
    [](const testing::TestParamInfo<ForgedCase>& info) { return std::string(info.param.name); });

// Every score has exactly one pair: random scores go there and back, and a
// changed checksum never passes.
TEST(ScoreCheckTest, RandomScoresRoundTripAndAChangedChecksumFails) {
  // The fixed seed gives the same scores on each run, so a failure can be repeated. mt19937 yields
  // full 32-bit values, which covers scores whose cryptscore wraps or turns negative.
  std::mt19937 random(20261222);
  for (int i = 0; i < 100000; ++i) {
    const std::uint32_t score = random();
    const auto cryptScore = static_cast<std::int32_t>(ScoreCheck::cryptScore(score));
    const auto checksum = static_cast<std::int32_t>(ScoreCheck::checksum(score));
    // ASSERT ends the test at the first bad score instead of reporting up to 100000 failures.
    ASSERT_EQ(ScoreCheck::scoreFromNumbers(cryptScore, checksum), score);
    // The addition cannot overflow: a checksum is at most 330382099 + 96 + 42, well inside a
    // signed 32-bit number.
    ASSERT_EQ(ScoreCheck::scoreFromNumbers(cryptScore, checksum + 1), std::nullopt);
  }
}

// ---- The decoder ----

struct DecodeCase {
  const char* name;
  // A C string ends at its first NUL, so a NUL byte can be given here as the escape %00 but not
  // raw.
  const char* encoded;
  // The expected fields in the order they stand in the text. The comparison is of whole vectors,
  // so order, repeats and empty values all count.
  std::vector<FormField> fields;
};

class FormDecodingTest : public testing::TestWithParam<DecodeCase> {};

TEST_P(FormDecodingTest, GivesTheFields) {
  EXPECT_EQ(Ranking::decodeForm(GetParam().encoded), GetParam().fields);
}

// Splitting has to come before unescaping: in EscapesOfBothCases the value holds %26 and %3D,
// which become & and = inside the value and must not start a new field or a new value. EscapedNul
// builds its expected string with a length of 3, since a plain literal would stop after the a.
INSTANTIATE_TEST_SUITE_P(
    Texts, FormDecodingTest,
    testing::Values(DecodeCase{"Empty", "", {}},
                    DecodeCase{
                        "TheGamesQuery",
                        "title=rukato&command=showregistry&cryptscore=-536869678&checksum=41297869",
                        {{"title", "rukato"},
                         {"command", "showregistry"},
                         {"cryptscore", "-536869678"},
                         {"checksum", "41297869"}}},
                    DecodeCase{"PlusIsASpace", "name=Big+Cheese", {{"name", "Big Cheese"}}},
                    DecodeCase{"EscapedPlusStaysAPlus", "name=a%2Bb", {{"name", "a+b"}}},
                    DecodeCase{"EscapesOfBothCases", "name=%3cb%3E%26%3D", {{"name", "<b>&="}}},
                    DecodeCase{"EscapedNul", "name=a%00b", {{"name", std::string("a\0b", 3)}}},
                    DecodeCase{"Utf8Escapes", "name=%F0%9F%A7%80", {{"name", "\xF0\x9F\xA7\x80"}}},
                    DecodeCase{"EscapedKey", "na%6De=x", {{"name", "x"}}},
                    DecodeCase{"EmptyPiecesSkipped", "&&a=1&&b=2&", {{"a", "1"}, {"b", "2"}}},
                    DecodeCase{"KeyWithoutValue", "a&b=", {{"a", ""}, {"b", ""}}},
                    DecodeCase{"SecondEqualsBelongsToTheValue", "a=b=c", {{"a", "b=c"}}},
                    DecodeCase{"RepeatsKept", "a=1&a=2", {{"a", "1"}, {"a", "2"}}}),
    [](const testing::TestParamInfo<DecodeCase>& info) { return std::string(info.param.name); });

struct RefusedCase {
  const char* name;
  // A std::string rather than a C string, because the overlong cases are assembled at run time.
  std::string encoded;
};

class FormRefusalTest : public testing::TestWithParam<RefusedCase> {};

// The whole text is refused by an exception; no fields decoded before the bad place are handed
// back.
TEST_P(FormRefusalTest, IsABadRequest) {
  EXPECT_THROW(Ranking::decodeForm(GetParam().encoded), BadRequest);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, FormRefusalTest,
    testing::Values(RefusedCase{"EscapeCutShort", "name=ab%4"},
                    RefusedCase{"EscapeAtTheEnd", "name=%"},
                    RefusedCase{"EscapeNotHex", "name=%G1"},
                    RefusedCase{"OverlongValue", "name=" + std::string(257, 'x')},
                    RefusedCase{"OverlongEscapedValue",
                                [] {
                                  // The text is 5 + 3 x 257 = 776 bytes long and decodes to 257
                                  // times the letter A, the same decoded length as the plain
                                  // overlong value above.
                                  std::string escaped = "name=";
                                  for (int i = 0; i < 257; ++i) {
                                    escaped += "%41";
                                  }
                                  return escaped;
                                }()},
                    RefusedCase{"OverlongKey", std::string(33, 'k') + "=1"},
                    RefusedCase{"TooManyFields",
                                [] {
                                  // The keys k0 to k16 differ, so the refusal comes from the count
                                  // of 17 and not from a repeated key. The lengths 257 and 33 and
                                  // this 17 are written out, so raising a limit in the decoder
                                  // that far means changing these cases too.
                                  std::string many;
                                  for (int i = 0; i < 17; ++i) {
                                    many += "k" + std::to_string(i) + "=1&";
                                  }
                                  return many;
                                }()}),
    [](const testing::TestParamInfo<RefusedCase>& info) { return std::string(info.param.name); });

// Plain tests may share the name FormDecodingTest with the table above because GoogleTest
// registers the table under its prefix, as Texts/FormDecodingTest.
TEST(FormDecodingTest, TheLimitsThemselvesAreAccepted) {
  std::string many;
  // The limits are reached together: the largest number of fields, each with a value of the
  // largest length. The & after the last field leaves an empty piece, which must not count as one
  // field more.
  for (std::size_t i = 0; i < Ranking::maximumFormFields; ++i) {
    many += "k" + std::to_string(i) + "=" + std::string(Ranking::maximumFormValueBytes, 'v') + "&";
  }
  EXPECT_EQ(Ranking::decodeForm(many).size(), Ranking::maximumFormFields);
  // A key with no equals sign is one field with an empty value, so this text tests the key length
  // alone.
  EXPECT_EQ(Ranking::decodeForm(std::string(Ranking::maximumFormKeyBytes, 'k')).size(), 1u);
}

TEST(FormDecodingTest, EncodingAndDecodingGiveBackEveryByte) {
  std::string everyByte;
  for (int byte = 0; byte < 256; ++byte) {
    // Bytes from 128 up become negative where char is signed, so the encoder and decoder must
    // treat them as unsigned when they work out hex digits.
    everyByte += static_cast<char>(byte);
  }
  // The 256 bytes are split into two values of 128, which keeps each below the value limit. The
  // first key contains a space and both separators; the second is empty, and its piece must still
  // come back as a field rather than be skipped.
  const std::vector<FormField> fields{{"a b&c=d", everyByte.substr(0, 128)},
                                      {"", everyByte.substr(128)}};
  EXPECT_EQ(Ranking::decodeForm(Ranking::encodeForm(fields)), fields);
}

TEST(FormDecodingTest, SingleValueTellsMissingOneAndRepeated) {
  // The decoder keeps both b fields; it is singleValue that refuses the repeat, so a caller who
  // needs one value must go through it instead of searching the fields.
  const std::vector<FormField> fields = Ranking::decodeForm("a=1&b=2&b=3");
  EXPECT_EQ(Ranking::singleValue(fields, "a"), "1");
  EXPECT_EQ(Ranking::singleValue(fields, "c"), std::nullopt);
  EXPECT_THROW(Ranking::singleValue(fields, "b"), BadRequest);
}

struct NumberCase {
  const char* text;
  // Empty means that the text must be refused with BadRequest.
  std::optional<std::int32_t> number;
};

class Int32ParsingTest : public testing::TestWithParam<NumberCase> {};

TEST_P(Int32ParsingTest, TakesOnlySigned32BitDecimals) {
  if (GetParam().number) {
    EXPECT_EQ(Ranking::parseInt32(GetParam().text, "n"), *GetParam().number);
  } else {
    EXPECT_THROW(Ranking::parseInt32(GetParam().text, "n"), BadRequest);
  }
}

// The limits are tested on both sides: 2147483647 passes and 2147483648 does not. 4294967295 is
// refused rather than wrapped to -1. The last text has the value 1 but is 12 characters long, one
// more than -2147483648, the longest text accepted.
INSTANTIATE_TEST_SUITE_P(
    Texts, Int32ParsingTest,
    testing::Values(NumberCase{"0", 0}, NumberCase{"8234", 8234}, NumberCase{"-1", -1},
                    NumberCase{"2147483647", 2147483647},
                    NumberCase{"-2147483648", std::numeric_limits<std::int32_t>::min()},
                    NumberCase{"2147483648", std::nullopt}, NumberCase{"-2147483649", std::nullopt},
                    NumberCase{"4294967295", std::nullopt}, NumberCase{"", std::nullopt},
                    NumberCase{"-", std::nullopt}, NumberCase{"+5", std::nullopt},
                    NumberCase{" 5", std::nullopt}, NumberCase{"5 ", std::nullopt},
                    NumberCase{"0x10", std::nullopt}, NumberCase{"1e3", std::nullopt},
                    NumberCase{"12345678901234567890", std::nullopt},
                    NumberCase{"000000000001", std::nullopt}));

TEST(CountParsingTest, TakesZeroToTheMaximumOnly) {
  // The maximum itself is accepted, and a number too large for 64 bits must give the same
  // BadRequest as 101 does.
  EXPECT_EQ(Ranking::parseCount("0", "n", 100), 0);
  EXPECT_EQ(Ranking::parseCount("100", "n", 100), 100);
  EXPECT_THROW(Ranking::parseCount("101", "n", 100), BadRequest);
  EXPECT_THROW(Ranking::parseCount("-1", "n", 100), BadRequest);
  EXPECT_THROW(Ranking::parseCount("99999999999999999999", "n", 100), BadRequest);
  EXPECT_THROW(Ranking::parseCount("1a", "n", 100), BadRequest);
}

// ---- Escaping and templates ----

struct EscapeCase {
  // Both are std::string so that a case can carry a NUL byte.
  std::string text;
  std::string html;
};

class HtmlEscapeTest : public testing::TestWithParam<EscapeCase> {};

TEST_P(HtmlEscapeTest, WritesTextAsText) {
  std::string out;
  Ranking::appendEscapedHtml(GetParam().text, out);
  EXPECT_EQ(out, GetParam().html);
}

// Text that already looks escaped is escaped again, so &amp; shows on the page as it was typed;
// escaping must therefore happen once. A NUL becomes U+FFFD, the bytes EF BF BD. Some literals are
// split because a hex escape takes in all hex digits that follow, and the b or abc after it would
// be read as part of it.
INSTANTIATE_TEST_SUITE_P(Texts, HtmlEscapeTest,
                         testing::Values(EscapeCase{"Mouse", "Mouse"},
                                         EscapeCase{"<script>alert(1)</script>",
                                                    "&lt;script&gt;alert(1)&lt;/script&gt;"},
                                         EscapeCase{"\" onmouseover='x'",
                                                    "&quot; onmouseover=&#39;x&#39;"},
                                         EscapeCase{"&amp;", "&amp;amp;"},
                                         EscapeCase{std::string("a\0b", 3), "a\xEF\xBF\xBD"
                                                                            "b"},
                                         // Direction marks and emoji are text: they pass unchanged.
                                         EscapeCase{"\xE2\x80\xAE"
                                                    "abc",
                                                    "\xE2\x80\xAE"
                                                    "abc"},
                                         EscapeCase{"\xF0\x9F\xA7\x80", "\xF0\x9F\xA7\x80"}));

// Finds no partial for any name, for templates that use none.
std::optional<std::string_view> noPartials(std::string_view) {
  return std::nullopt;
}

TEST(PageTemplateTest, EscapesEveryValueAndRepeatsSections) {
  // The rows set only name, so {{title}} inside the section is looked up in the data around it and
  // gives the escaped <T> in both cells.
  const Ranking::PageTemplate page = Ranking::PageTemplate::parse(
      "<h1>{{title}}</h1>{{#rows}}<td>{{name}}/{{title}}</td>{{/rows}}"
      "{{^rows}}none{{/rows}}{{#flag}}F{{/flag}}{{^flag}}f{{/flag}}{{missing}}",
      noPartials);
  Ranking::TemplateData data;
  data.set("title", "<T>")
      .set("rows", Ranking::TemplateData::List{Ranking::TemplateData().set("name", "a&b"),
                                               Ranking::TemplateData().set("name", "\"")})
      .set("flag", true);
  EXPECT_EQ(page.render(data),
            "<h1>&lt;T&gt;</h1><td>a&amp;b/&lt;T&gt;</td><td>&quot;/&lt;T&gt;</td>F");
  // Title is not set and renders as nothing, as {{missing}} does. An empty list and a false flag
  // both skip their # section and take their ^ section, giving none and f.
  Ranking::TemplateData empty;
  empty.set("rows", Ranking::TemplateData::List{}).set("flag", false);
  EXPECT_EQ(page.render(empty), "<h1></h1>nonef");
}

TEST(PageTemplateTest, TripleBracesAreNoWayAroundTheEscape) {
  // The refusal comes at parse, so a template with either raw form never gets as far as rendering.
  EXPECT_THROW(Ranking::PageTemplate::parse("{{{raw}}}", noPartials), Ranking::TemplateError);
  EXPECT_THROW(Ranking::PageTemplate::parse("{{&raw}}", noPartials), Ranking::TemplateError);
}

TEST(PageTemplateTest, PartialsArePutInPlace) {
  // The returned views point into string literals, which last for the whole program, so they stay
  // valid after the lambda returns.
  const auto partials = [](std::string_view name) -> std::optional<std::string_view> {
    if (name == "row") {
      return "[{{name}}]";
    }
    return std::nullopt;
  };
  const Ranking::PageTemplate page =
      Ranking::PageTemplate::parse("{{#rows}}{{>row}}{{/rows}}", partials);
  Ranking::TemplateData data;
  data.set("rows", Ranking::TemplateData::List{Ranking::TemplateData().set("name", "<x>")});
  // The partial's {{name}} is looked up in the row around it and is escaped as in the page itself.
  EXPECT_EQ(page.render(data), "[&lt;x&gt;]");
  EXPECT_THROW(Ranking::PageTemplate::parse("{{>unknown}}", partials), Ranking::TemplateError);
}

TEST(PageTemplateTest, BrokenTemplatesAreRefused) {
  // In order: a section left open, a close with no open, a close of another name, a tag left open,
  // an empty name, and two sections that cross instead of nesting.
  for (const char* broken :
       {"{{#a}}x", "{{/a}}", "{{#a}}{{/b}}", "{{a", "{{}}", "{{#a}}{{#b}}{{/a}}{{/b}}"}) {
    EXPECT_THROW(Ranking::PageTemplate::parse(broken, noPartials), Ranking::TemplateError)
        << broken;
  }
}

} // namespace
