// The name rules, as tables: what is stored for a typed name, or that it
// is refused; and which names compare as one.
#include "ranking/http/playername.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Runs typed names through checkPlayerName and pairs of names through nameComparisonKey, one table
// row a test. A refusal shows as a non-empty problem; for an accepted name the problem must be
// empty and the stored text must match byte for byte. Two names count as one when their keys are
// equal, whatever the keys themselves look like. The helper repeats one piece twenty times, so
// that a row sits exactly at the length limit with characters of several bytes or code points.
std::string twenty(const std::string& piece) {
  std::string text;
  for (int i = 0; i < 20; ++i) {
    text += piece;
  }
  return text;
}

struct NameCase {
  // Becomes the end of the test's name in GoogleTest, so it has to be unique in its table and hold
  // no spaces or punctuation.
  const char* name;
  // A std::string because one row has a zero byte in the middle and is built with its length, 4;
  // taken as a plain literal it would end after "ab".
  std::string typed;
  std::string stored; // empty: refused
};

class PlayerNameTest : public testing::TestWithParam<NameCase> {};

TEST_P(PlayerNameTest, IsStoredOrRefused) {
  const Ranking::NameCheck check = Ranking::checkPlayerName(GetParam().typed);
  if (GetParam().stored.empty()) {
    // Only that there is a problem is checked, not its wording, so messages can change without
    // touching the table.
    EXPECT_FALSE(check.problem.empty()) << check.name;
  } else {
    EXPECT_EQ(check.problem, "");
    EXPECT_EQ(check.name, GetParam().stored);
  }
}

// Length counts characters after composing: twenty times e and U+0301 are 60 bytes typed, but 20
// characters in 40 bytes stored. Invisible characters are refused only when nothing visible stands
// with them: a soft hyphen inside "Mouse" is stored as typed, two alone are refused. The literal
// before "abc" is split because a \x escape takes in every hex digit that follows it, and a, b and
// c are hex digits.
INSTANTIATE_TEST_SUITE_P(
    Names, PlayerNameTest,
    testing::Values(
        NameCase{"Plain", "Mouse", "Mouse"},
        NameCase{"SpacesAroundDropped", "  Big Cheese ", "Big Cheese"},
        NameCase{"MarkupIsJustText", "<script>x</script>", "<script>x</script>"},
        NameCase{"Quotes", "\"O'Brien\"", "\"O'Brien\""},
        NameCase{"TwentyCharacters", std::string(20, 'a'), std::string(20, 'a')},
        NameCase{"TwentyOneCharacters", std::string(21, 'a'), ""},
        // Four bytes, one character: twenty of them fit.
        NameCase{"FourByteEmoji", "\xF0\x9F\xA7\x80", "\xF0\x9F\xA7\x80"},
        NameCase{"TwentyEmoji", twenty("\xF0\x9F\xA7\x80"), twenty("\xF0\x9F\xA7\x80")},
        NameCase{"RightToLeftMarkBesideLetters",
                 "\xE2\x80\x8F"
                 "abc",
                 "\xE2\x80\x8F"
                 "abc"},
        NameCase{"Hebrew", "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D", "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D"},
        NameCase{"DecomposedIsStoredComposed", "Ame\xCC\x81lie", "Am\xC3\xA9lie"},
        NameCase{"HangulJamoAreComposed", "\xE1\x84\x80\xE1\x85\xA1", "\xEA\xB0\x80"},
        // Twenty characters once composed, forty code points as typed.
        NameCase{"TwentyDecomposedCharacters", twenty("e\xCC\x81"), twenty("\xC3\xA9")},
        NameCase{"SoftHyphenInsideLetters", "Mo\xC2\xADuse", "Mo\xC2\xADuse"},
        NameCase{"OnlyHangulFillers", "\xE3\x85\xA4\xEF\xBE\xA0\xE1\x85\x9F\xE1\x85\xA0", ""},
        NameCase{"OnlyBrailleBlanks", "\xE2\xA0\x80\xE2\xA0\x80", ""},
        NameCase{"OnlySoftHyphens", "\xC2\xAD\xC2\xAD", ""},
        NameCase{"OnlyTagCharacters", "\xF3\xA0\x81\x81\xF3\xA0\x81\xA2", ""},
        NameCase{"OnlyZeroWidthSpaceAndJoiners", "\xE2\x80\x8B\xE2\x80\x8C\xE2\x80\x8D", ""},
        NameCase{"OnlyCombiningGraphemeJoiner", "\xCD\x8F", ""},
        NameCase{"OnlyVariationSelector", "\xEF\xB8\x8F", ""},
        NameCase{"OnlyMongolianVowelSeparator", "\xE1\xA0\x8E", ""},
        NameCase{"OnlyWordJoinerAndFigureSpace", "\xE2\x81\xA0\xE2\x80\x87", ""},
        NameCase{"OnlyRightToLeftOverride", "\xE2\x80\xAE", ""}, NameCase{"Empty", "", ""},
        NameCase{"OnlySpaces", "     ", ""},
        NameCase{"OnlyRightToLeftMarks", "\xE2\x80\x8F\xE2\x80\x8F", ""},
        NameCase{"OnlyNoBreakAndIdeographicSpaces", "\xC2\xA0\xE3\x80\x80", ""},
        NameCase{"Nul", std::string("ab\0c", 4), ""}, NameCase{"Tab", "a\tb", ""},
        NameCase{"Newline", "a\nb", ""}, NameCase{"Delete", "a\x7F", ""},
        NameCase{"C1Control", "a\xC2\x85", ""}, NameCase{"StrayContinuationByte", "a\x80", ""},
        NameCase{"CutShortSequence", "a\xE2\x80", ""}, NameCase{"OverlongSlash", "\xC0\xAF", ""},
        NameCase{"Surrogate", "\xED\xA0\x80", ""},
        NameCase{"PastTheLastCodePoint", "\xF4\x90\x80\x80", ""}, NameCase{"ByteFF", "\xFF", ""}),
    [](const testing::TestParamInfo<NameCase>& info) { return std::string(info.param.name); });

struct KeyCase {
  const char* name;
  std::string a;
  std::string b;
  // The false rows matter as much as the true ones: they keep the key from merging names that can
  // be told apart, such as "Mouse" and "mouse".
  bool same;
};

class NameComparisonKeyTest : public testing::TestWithParam<KeyCase> {};

TEST_P(NameComparisonKeyTest, IsOneForNamesThatLookTheSame) {
  const std::string a = Ranking::nameComparisonKey(GetParam().a);
  const std::string b = Ranking::nameComparisonKey(GetParam().b);
  EXPECT_EQ(a == b, GetParam().same) << a << " / " << b;
  // Two empty keys would be equal and let a row marked as the same pass for nothing.
  EXPECT_FALSE(a.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Names, NameComparisonKeyTest,
    testing::Values(
        KeyCase{"Itself", "Mouse", "Mouse", true},
        KeyCase{"ZeroWidthSpace", "Mouse", "Mo\u200Buse", true},
        KeyCase{"ZeroWidthJoinersAndMarks", "Mouse", "\u200EM\u200Co\u200Du\u200Fse", true},
        KeyCase{"SoftHyphen", "Mouse", "Mou\u00ADse", true},
        KeyCase{"ByteOrderMarkAndWordJoiner", "Mouse", "\uFEFFMouse\u2060", true},
        KeyCase{"TagCharacters", "Mouse", "Mouse\U000E0041\U000E007F", true},
        KeyCase{"HangulFillers", "Mouse", "\u3164Mo\u115Fuse\uFFA0", true},
        KeyCase{"VariationSelector", "Mouse", "Mo\uFE0Fuse", true},
        KeyCase{"DirectionOverrideAndIsolate", "Mouse", "\u202DMouse\u2069", true},
        KeyCase{"NoBreakSpace", "Big Cheese", "Big\u00A0Cheese", true},
        KeyCase{"IdeographicAndEmSpaces", "Big Cheese", "Big\u3000\u2003Cheese", true},
        KeyCase{"SpacesAroundAndDoubled", "Big Cheese", "\u00A0Big  Cheese\u2002", true},
        KeyCase{"BrailleBlankIsAGap", "Big Cheese", "Big\u2800Cheese", true},
        KeyCase{"InvisibleBetweenSpaces", "Big Cheese", "Big \u200B Cheese", true},
        KeyCase{"DecomposedAndComposed", "Am\u00E9lie", "Ame\u0301lie", true},
        KeyCase{"MarkAfterAJoiner", "Am\u00E9lie", "Ame\u200D\u0301lie", true},
        KeyCase{"Case", "Mouse", "mouse", false}, KeyCase{"AGap", "Big Cheese", "BigCheese", false},
        KeyCase{"AnAccent", "Amelie", "Am\u00E9lie", false},
        KeyCase{"ACompatibilityForm", "Mouse", "\uFF2Douse", false},
        KeyCase{"AnotherScriptsLetter", "Mouse", "M\u043Euse", false}),
    [](const testing::TestParamInfo<KeyCase>& info) { return std::string(info.param.name); });

} // namespace
