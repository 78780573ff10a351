#include "platform/PerlRegEx.h"

#include <gtest/gtest.h>

namespace {

// First match of Pattern in Subject; group 1 when the pattern has one, else group 0.
struct Case {
  const char* Pattern;
  std::string Subject;
  bool Matches;
  std::string Taken;
};

void PrintTo(const Case& C, std::ostream* Os) {
  *Os << "/" << C.Pattern << "/";
}

class MatcherConfig : public ::testing::TestWithParam<Case> {};

TEST_P(MatcherConfig, FirstMatch) {
  const Case& C = GetParam();
  TPerlRegEx R;
  R.SetSubject(C.Subject);
  R.SetRegEx(C.Pattern);
  ASSERT_EQ(R.Match(), C.Matches);
  if (C.Matches) {
    std::string G1 = R.Groups(1);
    EXPECT_EQ(G1.empty() ? R.Groups(0) : G1, C.Taken);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, MatcherConfig,
    ::testing::Values(
        // "\s" is tab, LF, FF, CR and space; VT is out of it and in "\S" and "[^\s]".
        Case{"a\\sb", "a\tb", true, "a\tb"}, Case{"a\\sb", "a\nb", true, "a\nb"},
        Case{"a\\sb", "a\fb", true, "a\fb"}, Case{"a\\sb", "a\rb", true, "a\rb"},
        Case{"a\\sb", "a b", true, "a b"}, Case{"a\\sb", "a\vb", false, ""},
        Case{"a[\\s]b", "a\vb", false, ""}, Case{"a\\Sb", "a\vb", true, "a\vb"},
        Case{"a[^\\s]b", "a\vb", true, "a\vb"},
        // "." stops at every newline of the convention "any"; CR LF ends a value before CR.
        Case{"(.+)", "ab \r\ncd", true, "ab "},
        Case{"(.+)",
             "ab\x0B"
             "cd",
             true, "ab"},
        Case{"(.+)", "ab\fcd", true, "ab"},
        Case{"(.+)",
             "ab\x85"
             "cd",
             true, "ab"},
        Case{"(.+)", "ab\ncd", true, "ab"},
        Case{"a.b",
             "a\x84"
             "b",
             true,
             "a\x84"
             "b"},
        // "^" only at the start of the subject.
        Case{"^b", "a\nb", false, ""},
        // C-locale classes: high bytes belong to none.
        Case{"(\\w+)", "\xC4\xE3x_9", true, "x_9"},
        Case{"(\\d+)",
             "\xB3"
             "42",
             true, "42"},
        Case{"(\\s)", "\xA0 ", true, " "},
        // Case-sensitive, greedy with backtracking.
        Case{"Content", "content", false, ""}, Case{"(a.+)b", "a1b2b", true, "a1b2"},
        // Empty matches are refused: the first non-empty one wins.
        Case{"(x*)", "abxx", true, "xx"}, Case{"x*", "abc", false, ""}));

TEST(Matcher, NextMatchWalksLeftToRightWithoutOverlap) {
  TPerlRegEx R;
  R.SetRegEx("<(\\w+)>");
  R.SetSubject("<a><bb> <c>");
  std::vector<std::string> Seen;
  while (R.MatchAgain()) Seen.push_back(R.Groups(1));
  EXPECT_EQ(Seen, (std::vector<std::string>{"a", "bb", "c"}));

  // A new subject starts again at its beginning; first match always does.
  R.SetSubject("<z>");
  ASSERT_TRUE(R.MatchAgain());
  EXPECT_EQ(R.Groups(1), "z");
  EXPECT_FALSE(R.MatchAgain());
  ASSERT_TRUE(R.Match());
  EXPECT_EQ(R.Groups(1), "z");
}

TEST(Matcher, SamePatternKeepsStateAnotherClearsIt) {
  TPerlRegEx R;
  R.SetSubject("a1a2a3");
  R.SetRegEx("a(\\d)");
  ASSERT_TRUE(R.MatchAgain());
  R.SetRegEx("a(\\d)");  // unchanged: the walk goes on
  ASSERT_TRUE(R.MatchAgain());
  EXPECT_EQ(R.Groups(1), "2");
  R.SetRegEx("a(\\d)()");  // another pattern: back to the start
  ASSERT_TRUE(R.MatchAgain());
  EXPECT_EQ(R.Groups(1), "1");
}

TEST(Matcher, GroupTexts) {
  TPerlRegEx R;
  R.SetSubject("k= v \x85");
  R.SetRegEx("(k)(x)?=(.+)(y)?");
  ASSERT_TRUE(R.Match());
  EXPECT_EQ(R.Groups(0), "k= v ");
  EXPECT_EQ(R.Groups(1), "k");
  EXPECT_EQ(R.Groups(2), "");     // took no part
  EXPECT_EQ(R.Groups(3), " v ");  // untrimmed
  EXPECT_EQ(R.Groups(4), "");     // above the highest group that took part
  EXPECT_EQ(R.Groups(9), "");
  EXPECT_EQ(R.Groups(-1), "");
}

TEST(Matcher, ZeroBytesAreOrdinarySubjectBytes) {
  TPerlRegEx R;
  R.SetSubject(std::string("a\0b", 3));
  R.SetRegEx("a.b");
  ASSERT_TRUE(R.Match());
  EXPECT_EQ(R.Groups(0), std::string("a\0b", 3));
}

TEST(Matcher, FailuresAreNoMatch) {
  TPerlRegEx R;
  R.SetSubject("abc");
  EXPECT_FALSE(R.Match());  // no pattern yet
  R.SetRegEx("(unclosed");
  EXPECT_FALSE(R.Match());
  EXPECT_EQ(R.Groups(0), "");
  // Catastrophic backtracking hits PCRE2's match limit: no match, no exception.
  R.SetRegEx("(a+)+b");
  R.SetSubject(std::string(40, 'a'));
  EXPECT_FALSE(R.Match());
}

}  // namespace
