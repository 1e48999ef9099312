// Full-text selections from query text: the selection trees with their
// flattening and option chaining, the values of the any/all options, units
// and ranges, and the one trace line each match option writes.

#include <gtest/gtest.h>

#include <string>

#include "constructors_support.hpp"
#include "fulltext/FTContains.hpp"
#include "fulltext/FTDistance.hpp"
#include "fulltext/FTPositional.hpp"
#include "fulltext/FTWords.hpp"

using namespace grammar2test;

namespace {

// The selection of the ftcontains expression that `text` is.
const FTSelection *selection(const Parse &p)
{
  // A wrong node type is only recorded here and the cast still runs, so the caller must pass the
  // parse of a text that is itself an ftcontains expression. Tests that loop over texts assert
  // p.result before they call this.
  EXPECT_EQ(ASTNode::FT_CONTAINS, p.body()->getType());
  return static_cast<const FTContains *>(p.body())->getSelection();
}

// Pins how the grammar nests selections. The texts go through expectShapes, which compares the
// printed tree, while stderr is captured around the whole table because one row writes trace
// lines.
TEST(FullTextGrammar, SelectionTrees)
{
  // In a shape the first child of FTContains is the searched expression, here the step a, and the
  // second is the selection; a "without content" expression follows as ignore(...). An option
  // written later sits further out: in 'x' ordered distance at most 3 words, FTOrder wraps the
  // words and FTDistance wraps FTOrder. The bound 3 is the Literal inside FTRange, while a window
  // holds its Literal directly.
  const ShapeCase cases[] = {
    {FT, u"a ftcontains 'x' || 'y' || 'z'",
     "FTContains(Step,FTOr(FTWords(Literal),FTWords(Literal),FTWords(Literal)))"},
    // A parenthesised selection without options is extended too.
    {FT, u"a ftcontains ('x' || 'y') || 'z'",
     "FTContains(Step,FTOr(FTWords(Literal),FTWords(Literal),FTWords(Literal)))"},
    {FT, u"a ftcontains ! 'x' || 'y'", "FTContains(Step,FTOr(FTUnaryNot(FTWords(Literal)),FTWords(Literal)))"},
    {FT, u"a ftcontains 'x' && 'y' && 'z' || 'w'",
     "FTContains(Step,FTOr(FTAnd(FTWords(Literal),FTWords(Literal),FTWords(Literal)),FTWords(Literal)))"},
    // One with options is an option, never extended.
    {FT, u"a ftcontains ('x' || 'y' ordered) || 'z'",
     "FTContains(Step,FTOr(FTOrder(FTOr(FTWords(Literal),FTWords(Literal))),FTWords(Literal)))"},
    {FT, u"a ftcontains 'x' not in 'y' not in 'z'",
     "FTContains(Step,FTMildnot(FTMildnot(FTWords(Literal),FTWords(Literal)),FTWords(Literal)))"},
    // Options wrap the selection in source order.
    {FT, u"a ftcontains 'x' ordered distance at most 3 words",
     "FTContains(Step,FTDistance(FTOrder(FTWords(Literal)),FTRange(Literal)))"},
    {FT, u"a ftcontains 'x' same sentence at start entire content",
     "FTContains(Step,FTContent(FTContent(FTScope(FTWords(Literal)))))"},
    {FT, u"a ftcontains 'x' window 5 words at end", "FTContains(Step,FTContent(FTWindow(FTWords(Literal),Literal)))"},
    // The occurs option and match options leave nothing in the tree.
    {FT, u"a ftcontains 'x' occurs exactly 2 times lowercase", "FTContains(Step,FTWords(Literal))"},
    {FT, u"a ftcontains $w all words weight 1.5 without content b", "FTContains(Step,FTWords(Variable),ignore(Step))"},
    {FT, u"a ftcontains . phrase", "FTContains(Step,FTWords(ContextItem))"},
    {FT, u"a ftcontains f() any word", "FTContains(Step,FTWords(FunctionCall))"},
    {FT, u"a ftcontains {'x', 'y'} all", "FTContains(Step,FTWords(Sequence(Literal,Literal)))"},
  };
  // The capture must begin before the first parse, since match options write to stderr while the
  // text is being parsed.
  testing::internal::CaptureStderr();
  // The ASSERT checks inside expectShapes return from that helper alone, so after a failed row the
  // capture below is still ended. The remaining rows are then skipped, and the trace comparison
  // may fail as a consequence.
  expectShapes(cases);
  // Both lines come from the single row with "occurs exactly 2 times lowercase", in source order.
  // Output from another row would break this exact match, so a new row with a match option must
  // add its line here.
  EXPECT_EQ("occurs\nlowercase\n", testing::internal::GetCapturedStderr());
}

// Checks values that the printed shapes leave out: which any/all option was stored, the unit of a
// scope, window or distance, and the kind and bounds of a range.
TEST(FullTextGrammar, AnyAllUnitsAndRanges)
{
  // The first two rows show that a missing option means the same as a written "any". The two-word
  // forms are values of their own: "any word" is ANY_WORD, not ANY.
  const struct {
    const char16_t *text;
    FTWords::FTAnyallOption option;
  } words[] = {
    {u"a ftcontains 'x'", FTWords::ANY},         {u"a ftcontains 'x' any", FTWords::ANY},
    {u"a ftcontains 'x' any word", FTWords::ANY_WORD}, {u"a ftcontains 'x' all", FTWords::ALL},
    {u"a ftcontains 'x' all words", FTWords::ALL_WORDS}, {u"a ftcontains 'x' phrase", FTWords::PHRASE},
  };
  // The ASSERT checks end the whole test at the first bad row, which keeps the cast to FTWords
  // from running on a selection of another type.
  for(const auto &c : words) {
    SCOPED_TRACE(utf8(c.text));
    Parse p = parse(c.text, FT);
    ASSERT_EQ(0, p.result) << utf8(p.error);
    ASSERT_EQ(FTSelection::WORDS, selection(p)->getType());
    EXPECT_EQ(c.option, static_cast<const FTWords *>(selection(p))->getOption());
  }

  // "sentence" of a scope and "sentences" of a window are one unit.
  Parse scope = parse(u"a ftcontains 'x' different sentence", FT);
  // The node type has to be settled before the casts to FTScope that follow.
  ASSERT_EQ(FTSelection::SCOPE, selection(scope)->getType());
  // Through an FTScope pointer getType tells same from different; through the FTSelection pointer
  // one line earlier it told the kind of selection. The static type of the pointer decides which
  // meaning is read.
  EXPECT_EQ(FTScope::DIFFERENT, static_cast<const FTScope *>(selection(scope))->getType());
  EXPECT_EQ(FTOption::SENTENCES, static_cast<const FTScope *>(selection(scope))->getUnit());
  Parse window = parse(u"a ftcontains 'x' window 2 sentences", FT);
  ASSERT_EQ(FTSelection::WINDOW, selection(window)->getType());
  EXPECT_EQ(FTOption::SENTENCES, static_cast<const FTWindow *>(selection(window))->getUnit());
  Parse paragraph = parse(u"a ftcontains 'x' same paragraph", FT);
  EXPECT_EQ(FTOption::PARAGRAPHS, static_cast<const FTScope *>(selection(paragraph))->getUnit());

  // The column "second" says whether the range has an upper argument as well. Of the four forms
  // just "from 1 to 2" has one; the others keep their single bound in arg1, whether it is a
  // minimum, a maximum or an exact value.
  const struct {
    const char16_t *text;
    FTRange::Type type;
    bool second;
    FTOption::FTUnit unit;
  } ranges[] = {
    {u"a ftcontains 'x' distance exactly 1 words", FTRange::EXACTLY, false, FTOption::WORDS},
    {u"a ftcontains 'x' distance at least 1 sentences", FTRange::AT_LEAST, false, FTOption::SENTENCES},
    {u"a ftcontains 'x' distance at most 1 paragraphs", FTRange::AT_MOST, false, FTOption::PARAGRAPHS},
    {u"a ftcontains 'x' distance from 1 to 2 words", FTRange::FROM_TO, true, FTOption::WORDS},
  };
  for(const auto &c : ranges) {
    SCOPED_TRACE(utf8(c.text));
    Parse p = parse(c.text, FT);
    ASSERT_EQ(0, p.result) << utf8(p.error);
    ASSERT_EQ(FTSelection::DISTANCE, selection(p)->getType());
    const FTDistance *distance = static_cast<const FTDistance *>(selection(p));
    EXPECT_EQ(c.type, distance->getRange().type);
    EXPECT_NE(nullptr, distance->getRange().arg1);
    // Comparing the null test with the flag checks both directions: arg2 must be set for FROM_TO
    // and must stay null for the one-bound forms.
    EXPECT_EQ(c.second, distance->getRange().arg2 != nullptr);
    EXPECT_EQ(c.unit, distance->getUnit());
    // The distance node is located at its keyword, not at the start of the selection. In the
    // shared prefix a is column 1, ftcontains 3 to 12 and 'x' 14 to 16, so "distance" begins at
    // 18; a row with another prefix would need its own column.
    EXPECT_EQ(18u, distance->getColumn());
  }
}

// Each match option is accepted and writes its text, one line per reduced
// production, inner productions first.
TEST(FullTextGrammar, MatchOptionsTraceOneLineEach)
{
  // The trace names the kind of token and not its text, so 't' appears as StringLiteral. For ('a',
  // 'b') union at 'u' the first string, the comma with the second string and the closed list write
  // a line apiece, then come the "at" part, the union and last the enclosing "with stop words".
  const struct {
    const char16_t *text;
    const char *trace;
  } cases[] = {
    {u"a ftcontains 'x' with stemming", "with stemming\n"},
    {u"a ftcontains 'x' without stemming", "without stemming\n"},
    {u"a ftcontains 'x' lowercase", "lowercase\n"},
    {u"a ftcontains 'x' uppercase", "uppercase\n"},
    {u"a ftcontains 'x' case sensitive", "case sensitive\n"},
    {u"a ftcontains 'x' case insensitive", "case insensitive\n"},
    {u"a ftcontains 'x' with diacritics", "with diacritics\n"},
    {u"a ftcontains 'x' without diacritics", "without diacritics\n"},
    {u"a ftcontains 'x' diacritics sensitive", "diacritics sensitive\n"},
    {u"a ftcontains 'x' diacritics insensitive", "diacritics insensitive\n"},
    {u"a ftcontains 'x' with thesaurus at 't'", "at StringLiteral\nwith thesaurus\n"},
    {u"a ftcontains 'x' with thesaurus default", "with thesaurus default\n"},
    {u"a ftcontains 'x' with thesaurus at 't' relationship 'r' exactly 2 levels",
     "at StringLiteral relationship StringLiteral levels\nwith thesaurus\n"},
    {u"a ftcontains 'x' with thesaurus (at 't' at most 1 levels, at 'u' relationship 'r')",
     "at StringLiteral levels\nat StringLiteral relationship StringLiteral\nwith thesaurus ()\n"},
    {u"a ftcontains 'x' with thesaurus (default, at 't')", "at StringLiteral\nwith thesaurus (default)\n"},
    {u"a ftcontains 'x' without thesaurus", "without thesaurus\n"},
    {u"a ftcontains 'x' with stop words ('a', 'b') union at 'u'",
     "StringLiteral\n, StringLiteral\n()\nat StringLiteral\nunion\nwith stop words\n"},
    {u"a ftcontains 'x' without stop words", "without stop words\n"},
    {u"a ftcontains 'x' with default stop words except ('s')", "StringLiteral\n()\nexcept\nwith default stop words\n"},
    {u"a ftcontains 'x' language 'en'", "language StringLiteral\n"},
    {u"a ftcontains 'x' with wildcards", "with wildcards\n"},
    {u"a ftcontains 'x' without wildcards", "without wildcards\n"},
    {u"a ftcontains 'x' occurs at least 2 times", "occurs\n"},
    {u"declare ft-option with stemming; a ftcontains 'x'", "with stemming\n"},
  };
  for(const auto &c : cases) {
    SCOPED_TRACE(utf8(c.text));
    // A capture per row ties the output to one text. It is ended straight after the parse and
    // before the first ASSERT, so a failing row cannot leave it active for a later test.
    testing::internal::CaptureStderr();
    Parse p = parse(c.text, FT);
    const std::string trace = testing::internal::GetCapturedStderr();
    ASSERT_EQ(0, p.result) << utf8(p.error);
    EXPECT_EQ(c.trace, trace);
    // One shape serves the whole table, because neither a match option nor a declared ft-option
    // adds a node to the tree.
    EXPECT_EQ("FTContains(Step,FTWords(Literal))", shape(p.body(), p.context));
  }
}

// The match options change nothing in matching; the selections built from
// text match as the full-text evaluation defines.
TEST(FullTextGrammar, Evaluation)
{
  // Worked numbers for the positional rows: in "a x y b" the words a and b span four words, so
  // window 4 holds and window 3 does not. Distance counts the words between: one in "a x b", which
  // lies in 1 to 2, none in "a b", and two in "a x y b", which is over "at most 1". In the
  // searched sequence a match in the first node gives true before the 1 behind it matters, while a
  // leading 1 is an error.
  const RunCase cases[] = {
    {FT, u"<p>Hello world</p> ftcontains 'hello'", "true"},
    {FT, u"<p>Hello world</p> ftcontains 'hello' with stemming", "true"},
    {FT, u"<p>Hello world</p> ftcontains 'hellos' with stemming", "false"},
    {FT, u"<p>Hello world</p> ftcontains 'HELLO' case sensitive", "true"},
    // Words: the any/all options over strings of two words.
    {FT, u"<p>a b c d</p> ftcontains {'a b', 'x y'} any", "true"},
    {FT, u"<p>a b c d</p> ftcontains {'a b', 'x y'} all", "false"},
    {FT, u"<p>a b c d</p> ftcontains {'a b', 'c d'} all", "true"},
    {FT, u"<p>a b c d</p> ftcontains {'x y', 'z d'} any word", "true"},
    {FT, u"<p>a b c d</p> ftcontains {'a x', 'b'} all words", "false"},
    {FT, u"<p>a b c d</p> ftcontains {'b c', 'd'} phrase", "true"},
    {FT, u"<p>a b c d</p> ftcontains {'c b'} phrase", "false"},
    {FT, u"<p>a</p> ftcontains ''", "false"},
    {FT, u"<p>a</p> ftcontains {()}", "false"},
    // Logical selections.
    {FT, u"<p>a b</p> ftcontains 'a' && 'b'", "true"},
    {FT, u"<p>a b</p> ftcontains 'a' && 'z'", "false"},
    {FT, u"<p>a b</p> ftcontains 'z' || 'b'", "true"},
    {FT, u"<p>a b</p> ftcontains 'a' not in 'a b' phrase", "false"},
    {FT, u"<p>a b</p> ftcontains 'a' not in 'b'", "true"},
    {FT, u"<p>a b</p> ftcontains 'a' not in ! 'b'", "error: Invalid expression on the right-hand side of a not-in"},
    {FT, u"<p>a b</p> ftcontains ! 'z' && 'b'", "true"},
    // Positional options.
    {FT, u"<p>a b</p> ftcontains 'b' && 'a' ordered", "false"},
    {FT, u"<p>a b</p> ftcontains 'a' && 'b' ordered", "true"},
    {FT, u"<p>a b. c</p> ftcontains 'a' && 'c' same sentence", "false"},
    {FT, u"<p>a b. c</p> ftcontains 'a' && 'b' same sentence", "true"},
    {FT, u"<p>a b. c</p> ftcontains 'a' && 'c' different sentence", "true"},
    {FT, u"<p>a b</p> ftcontains 'a' at start", "true"},
    {FT, u"<p>a b</p> ftcontains 'b' at start", "false"},
    {FT, u"<p>a b</p> ftcontains 'b' at end", "true"},
    {FT, u"<p>a</p> ftcontains 'a' entire content", "true"},
    {FT, u"<p>a b</p> ftcontains 'a' entire content", "false"},
    {FT, u"<p>a x y b</p> ftcontains 'a' && 'b' window 4 words", "true"},
    {FT, u"<p>a x y b</p> ftcontains 'a' && 'b' window 3 words", "false"},
    {FT, u"<p>a x b</p> ftcontains 'a' && 'b' distance from 1 to 2 words", "true"},
    {FT, u"<p>a b</p> ftcontains 'a' && 'b' distance from 1 to 2 words", "false"},
    {FT, u"<p>a x y b</p> ftcontains 'a' && 'b' distance at most 1 words", "false"},
    {FT, u"<p>a b</p> ftcontains 'a' && 'b' distance exactly '1' words",
     "error: Expression does not match type xs:integer - the expression has a static type of xs:string "
     "[err:XPTY0004]"},
    // The searched sequence.
    {FT, u"() ftcontains 'a'", "false"},
    {FT, u"(<p>a</p>, 1) ftcontains 'a'", "true"},
    {FT, u"(1, <p>a</p>) ftcontains 'a'", "error: The argument to ftcontains contains non nodes [err:XPTY0004]"},
    // The ignore option is read and takes no part in matching.
    {FT, u"<p><q>a</q>, <i>b</i></p> ftcontains 'b' without content ./i", "true"},
  };
  // The capture spans parsing, static resolution and evaluation of all rows, so trace output from
  // a later stage would show up in the comparison too.
  testing::internal::CaptureStderr();
  // expectRuns uses EXPECT, so a wrong result does not keep the later rows from running and the
  // trace below stays complete.
  expectRuns(cases);
  // Three rows carry a match option, two with stemming and one case sensitive, and their lines
  // appear in table order. Each is written once, so evaluating the query adds no second line.
  EXPECT_EQ("with stemming\nwith stemming\ncase sensitive\n", testing::internal::GetCapturedStderr());
}

}  // namespace
