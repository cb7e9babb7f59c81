// Deck lines, keyword matching and the free-format reads (continuation over lines,
// separators, retried reads, reads ending a list at the end of the deck, strict records
// and lenient reads).
#include "model/free_format.hpp"

#include <gtest/gtest.h>

#include "common/fatal.hpp"
#include "model/deck_file.hpp"
#include "model/deck_test_util.hpp"

namespace bemhom {
namespace {

using testing::StopMessageOf;

TEST(FreeFormat, IntegerTokens) {
  struct Case {
    const char* token;
    bool ok;
    int value;
  };
  const Case cases[] = {
      {"12", true, 12},         {"-3", true, -3},          {"+7", true, 7},
      {"0007", true, 7},        {"2147483647", true, 2147483647}, {"-2147483648", true, -2147483647 - 1},
      {"2147483648", false, 0}, {"99999999999999999999", false, 0},
      {"1.0", false, 0},        {"1e3", false, 0},         {"", false, 0},
      {"-", false, 0},          {"abc", false, 0},         {"4x", false, 0},
  };
  for (const Case& c : cases) {
    int v = -99;
    EXPECT_EQ(ParseFreeInt(c.token, &v), c.ok) << c.token;
    if (c.ok) {
      EXPECT_EQ(v, c.value) << c.token;
    }
  }
}

TEST(FreeFormat, RealTokens) {
  struct Case {
    const char* token;
    bool ok;
    double value;
  };
  const Case cases[] = {
      {"1", true, 1.0},        {"-2", true, -2.0},       {"1.", true, 1.0},       {".5", true, 0.5},
      {"-2.5e3", true, -2500}, {"1.5D2", true, 150.0},   {"1d-2", true, 0.01},    {"+3.25E+01", true, 32.5},
      {"e5", false, 0},        {"1e", false, 0},         {"1e+", false, 0},       {".", false, 0},
      {"1e999", false, 0},     {"--1", false, 0},        {"1.2.3", false, 0},     {"nan", false, 0},
      {"inf", false, 0},       {"0x10", false, 0},       {"1.5q3", false, 0},
  };
  for (const Case& c : cases) {
    double v = -99;
    EXPECT_EQ(ParseFreeReal(c.token, &v), c.ok) << c.token;
    if (c.ok) {
      EXPECT_DOUBLE_EQ(v, c.value) << c.token;
    }
  }
}

TEST(DeckFileLines, KeywordMatchesOnLeadingCharacters) {
  EXPECT_TRUE(DeckFile::Matches("*NEL", "*NEL"));
  EXPECT_TRUE(DeckFile::Matches("*NELEMENTS", "*NEL"));
  EXPECT_TRUE(DeckFile::Matches("*NODES of body 1", "*NODE"));
  EXPECT_TRUE(DeckFile::Matches("*INTERNAL MESH and more text beyond thirty characters", "*INTERNAL MESH"));
  EXPECT_FALSE(DeckFile::Matches(" *NEL", "*NEL"));
  EXPECT_FALSE(DeckFile::Matches("*nel", "*NEL"));
  EXPECT_FALSE(DeckFile::Matches("*NE", "*NEL"));
  EXPECT_FALSE(DeckFile::Matches("*INTERNAL", "*INTERNAL MESH"));
  EXPECT_FALSE(DeckFile::Matches("*NNOD", "*NODE"));
}

TEST(DeckFileLines, LinesSearchesAndCounts) {
  DeckFile d;
  d.Load("a\r\n*NODE 1\n\n*NODE 2\nlast without end");
  EXPECT_EQ(d.LineCount(), 5);
  EXPECT_EQ(d.Line(1), "a");  // CR of a CRLF end removed
  EXPECT_EQ(d.CountKeywordLines("*NODE"), 2);
  EXPECT_TRUE(d.SearchFromStart("*NODE", d.LineCount()));
  EXPECT_EQ(d.NextLineNumber(), 3);
  EXPECT_EQ(d.SearchFromHere("*NODE", d.LineCount()), DeckFile::Search::Found);
  EXPECT_EQ(d.NextLineNumber(), 5);
  // From inside the deck a search runs into the end of the deck.
  EXPECT_EQ(d.SearchFromHere("*NODE", d.LineCount()), DeckFile::Search::EndOfDeck);
  // From the start it reads every line and reports the keyword as missing.
  EXPECT_FALSE(d.SearchFromStart("*CONTACT", d.LineCount()));
  d.Rewind();
  EXPECT_EQ(d.SearchFromHere("*CONTACT", d.LineCount()), DeckFile::Search::NotFound);
  DeckFile empty;
  empty.Load("");
  EXPECT_EQ(empty.LineCount(), 0);
  empty.Load("\n");
  EXPECT_EQ(empty.LineCount(), 1);
}

TEST(FreeFormat, ReadContinuesOverLinesAndIgnoresTheRest) {
  DeckFile d;
  d.Load("1\n\n 2.5, 3 junk\n4 5\n");
  int i = 0;
  double a = 0, b = 0;
  ASSERT_TRUE(ReadOnce(d, FreeRecord().Int(&i).Real(&a).Real(&b), "values", AtEnd::Error));
  EXPECT_EQ(i, 1);
  EXPECT_EQ(a, 2.5);
  EXPECT_EQ(b, 3.0);
  // The next read begins on the line after the last one used; a lenient read ignores
  // the rest of its last line.
  int j = 0;
  ASSERT_TRUE(ReadOnce(d, FreeRecord().Int(&j).Lenient(), "value", AtEnd::Error));
  EXPECT_EQ(j, 4);
  EXPECT_EQ(d.NextLineNumber(), 5);
}

TEST(FreeFormat, SeparatorsAndEmptyValues) {
  struct Case {
    const char* text;
    bool readable;
  };
  const Case cases[] = {
      {"1,2,3", true}, {"1 , 2 ,3", true}, {"1\t2\t3", true}, {"1 2,\n3", true},
      {"1,,3", false}, {",1 2 3", false},  {"1 2\n,3", false}, {"1 2/3", false},
  };
  for (const Case& c : cases) {
    DeckFile d;
    d.Load(c.text);
    int x = 0, y = 0, z = 0;
    int bad = 0;
    const auto status = FreeRecord().Int(&x).Int(&y).Int(&z).Attempt(d, &bad);
    EXPECT_EQ(status == FreeRecord::Status::Ok, c.readable) << c.text;
    if (c.readable) {
      EXPECT_EQ(x + 10 * y + 100 * z, 321) << c.text;
    }
  }
}

TEST(FreeFormat, LenientRetriedReadPassesOverUnreadableLines) {
  DeckFile d;
  // A comment, a keyword line, a real where an integer is wanted, and a read that
  // fails on its second line: the read restarts on the line after the failure.
  d.Load("comment\n*KEY\n3.5\n1\nbad 2\n7 8\n");
  int x = 0, y = 0;
  ASSERT_TRUE(ReadRetried(d, FreeRecord().Int(&x).Int(&y).Lenient(), "two integers", AtEnd::Error));
  EXPECT_EQ(x, 7);
  EXPECT_EQ(y, 8);
}

TEST(FreeFormat, EndOfDeckEndsAListOrStops) {
  DeckFile d;
  d.Load("x\n5\n");
  int v = 0;
  ASSERT_TRUE(ReadRetried(d, FreeRecord().Int(&v), "an integer", AtEnd::EndsList));
  EXPECT_EQ(v, 5);
  EXPECT_FALSE(ReadRetried(d, FreeRecord().Int(&v), "an integer", AtEnd::EndsList));
  EXPECT_EQ(v, 5);
  d.Rewind();
  d.SetNextLine(3);
  EXPECT_EQ(StopMessageOf([&] { ReadRetried(d, FreeRecord().Int(&v), "an integer (body number) under *NODE",
                                            AtEnd::Error); }),
            "End of the deck after line 2: expected an integer (body number) under *NODE");
}

TEST(FreeFormat, ReadOnceStopsOnAnUnreadableLine) {
  DeckFile d;
  d.Load("1 2\n3 x 4\n");
  int a = 0, b = 0, c = 0, e = 0;
  ASSERT_TRUE(ReadOnce(d, FreeRecord().Int(&a).Int(&b), "two", AtEnd::Error));
  EXPECT_EQ(StopMessageOf([&] { ReadOnce(d, FreeRecord().Int(&c).Int(&e), "three integers under *NINTERNAL",
                                         AtEnd::Error); }),
            "Deck line 2: expected three integers under *NINTERNAL; 'x' is not an integer");
  // An unreadable line leaves the targets alone.
  EXPECT_EQ(c, 0);
}

TEST(FreeFormat, NumberLikeTokens) {
  for (const char* t : {"1", "-9", "+3", "1.", ".5", "-.5", "2.5d0", "1e", "1,", "0x10"}) {
    // "1," never reaches the test as a token; "0x10" starts like a number but holds an x.
    const bool expected = std::string(t) != "1," && std::string(t) != "0x10";
    EXPECT_EQ(LooksLikeNumber(t), expected) << t;
  }
  for (const char* t : {"l", "#1", "3-layer", "E11", "-", ".", "*NODE", "body", "x1"})
    EXPECT_FALSE(LooksLikeNumber(t)) << t;
}

// Strict records (the default): comments only before the record begins, every value of
// its kind, nothing cut short, no further number on the last line.
TEST(FreeFormat, StrictRecordsTable) {
  struct Case {
    const char* text;
    const char* message;  // "" when the read succeeds with 7, 8
  };
  const Case cases[] = {
      {"# comment\n\n7 8\n", ""},
      {"3-layer cell\nE11 of body 1\n7 8\n", ""},
      {"7\n8\n", ""},
      {"7, 8 steel layer\n", ""},
      {"7 8 9\n", "Deck line 1: expected two integers; the extra value '9' is not part of it"},
      {"7 8.\n", "Deck line 1: expected two integers; '8.' is not an integer"},
      {"7 l\n", "Deck line 1: expected two integers; 'l' is not an integer"},
      {"2.5\n7 8\n", "Deck line 1: expected two integers; '2.5' is not an integer"},
      {"-7\n# note\n8\n",
       "Deck line 2: expected two integers; the record begun on line 1 is cut short by the text '#'"},
      {"7\n*NODE\n", "Deck line 2: expected two integers; the record begun on line 1 is cut short by the keyword "
                      "line *NODE"},
      {"7", "Deck line 1: expected two integers; the record begun on line 1 is cut short by the end of the deck"},
      {"7,,8\n", "Deck line 1: expected two integers; a value is missing before a comma"},
      {"*DIM\n7 8\n", "Deck line 1: expected two integers; found the keyword line *DIM"},
  };
  for (const Case& c : cases) {
    DeckFile d;
    d.Load(c.text);
    int x = 0, y = 0;
    if (std::string(c.message).empty()) {
      ASSERT_TRUE(ReadRetried(d, FreeRecord().Int(&x).Int(&y), "two integers", AtEnd::Error)) << c.text;
      EXPECT_EQ(x * 10 + y, 78) << c.text;
    } else {
      EXPECT_EQ(StopMessageOf([&] { ReadRetried(d, FreeRecord().Int(&x).Int(&y), "two integers", AtEnd::Error); }),
                c.message)
          << c.text;
      EXPECT_EQ(x, 0) << c.text;  // the targets change only on success
    }
  }
}

TEST(FreeFormat, DecimalCommaIsNamed) {
  DeckFile d;
  d.Load("2 0,45 1\n");
  int b = 0;
  double nu = 0, e = 0;
  EXPECT_EQ(StopMessageOf([&] { ReadRetried(d, FreeRecord().Int(&b).Real(&nu).Real(&e), "a material record",
                                            AtEnd::EndsList); }),
            "Deck line 1: expected a material record; the extra value '1' is not part of it (commas separate "
            "values: write decimals with a point)");
}

TEST(FreeFormat, KeywordLineEndsAListAndStaysForTheSearch) {
  DeckFile d;
  d.Load("4\n*NODE\n2\n");
  int n = 0;
  ASSERT_TRUE(ReadRetried(d, FreeRecord().Int(&n), "a count", AtEnd::EndsList));
  EXPECT_EQ(n, 4);
  EXPECT_FALSE(ReadRetried(d, FreeRecord().Int(&n), "a count", AtEnd::EndsList));
  EXPECT_EQ(d.NextLineNumber(), 2);
  EXPECT_EQ(d.SearchFromHere("*NODE", d.LineCount()), DeckFile::Search::Found);
  // A read made once meets it as an unreadable line.
  d.Rewind();
  d.SetNextLine(2);
  EXPECT_EQ(StopMessageOf([&] { ReadOnce(d, FreeRecord().Int(&n), "an integer", AtEnd::Error); }),
            "Deck line 2: expected an integer");
}

TEST(DeckFileLines, ByteOrderMarkIsNotPartOfTheFirstLine) {
  DeckFile d;
  d.Load("\xEF\xBB\xBF*NEL\n3\n");
  EXPECT_EQ(d.Line(1), "*NEL");
  EXPECT_TRUE(d.SearchFromStart("*NEL", d.LineCount()));
}

}  // namespace
}  // namespace bemhom
