// Value comparisons by type, the value comparison nodes and the general
// comparisons.
#include "QueryTestSupport.hpp"

#include "context/Collation.hpp"
#include "ast/Equals.hpp"
#include "ast/GeneralComp.hpp"
#include "ast/GreaterThan.hpp"
#include "operators/GreaterThanEqual.hpp"
#include "operators/LessThan.hpp"
#include "operators/LessThanEqual.hpp"
#include "operators/NotEquals.hpp"

namespace {

using namespace qtest;

// The signature shared by the static functions of the six comparison classes, which lets one table
// drive them all.
typedef bool (*Compare)(const AnyAtomicType::Ptr &, const AnyAtomicType::Ptr &, Collation *, DynamicContext *,
                        const LocationInfo *);

// The function to call, its left and right operand, and "true", "false" or "!" with the error
// message.
struct Pair
{
  Compare compare;
  const XMLCh *type1, *value1, *type2, *value2;
  const XMLCh *expected;
};

class ComparisonTest : public QueryTest
{
protected:
  // The default collation, which the tests rely on to tell "a" from "A".
  Collation *codepoint() { return dc()->getDefaultCollation(nullptr); }
  ASTNode *general(GeneralComp::ComparisonOperation op, ASTNode *a, ASTNode *b)
  {
    return new(mm) GeneralComp(op, args({a, b}), mm);
  }
};

TEST_F(ComparisonTest, ComparisonByType)
{
  const XMLCh *strErr = u"!An attempt to compare a string type to a non string type has occurred [err:XPTY0004]";
  // The left operand's type selects the check, so integer with string and string with integer fail
  // with different messages. NaN is unequal to everything, itself included, and every ordering
  // with it is false. That is why less_than_equal cannot just negate greater_than: NaN gt 1 is
  // false, and so is NaN le 1. Types that have equality need not have an order: two xs:gYear
  // values can be equal, but lt refuses them. For le the refusal names 'gt' in its message.
  const Pair cases[] = {
    {Equals::equals, u"integer", u"1", u"double", u"1.0", u"true"},
    {Equals::equals, u"integer", u"1", u"string", u"1", u"!Equality operator for given types not supported [err:XPTY0004]"},
    {Equals::equals, u"string", u"1", u"integer", u"1", strErr},
    {Equals::equals, u"string", u"a", u"anyURI", u"a", u"true"},
    {Equals::equals, u"anyURI", u"a", u"string", u"a", u"true"},
    {Equals::equals, u"duration", u"P1M", u"yearMonthDuration", u"P1M", u"true"},
    {Equals::equals, u"gYear", u"2020", u"gYear", u"2020", u"true"},
    {Equals::equals, u"untypedAtomic", u"a", u"untypedAtomic", u"a", u"true"},
    {Equals::equals, u"double", u"NaN", u"double", u"NaN", u"false"},
    {NotEquals::not_equals, u"double", u"NaN", u"integer", u"1", u"true"},
    {LessThan::less_than, u"double", u"NaN", u"integer", u"1", u"false"},
    {GreaterThan::greater_than, u"double", u"NaN", u"integer", u"1", u"false"},
    {LessThanEqual::less_than_equal, u"double", u"NaN", u"integer", u"1", u"false"},
    {GreaterThanEqual::greater_than_equal, u"integer", u"1", u"double", u"NaN", u"false"},
    {LessThanEqual::less_than_equal, u"integer", u"1", u"integer", u"1", u"true"},
    {LessThan::less_than, u"boolean", u"false", u"boolean", u"true", u"true"},
    {LessThan::less_than, u"string", u"a", u"anyURI", u"b", u"true"},
    {GreaterThan::greater_than, u"date", u"2020-01-02", u"date", u"2020-01-01", u"true"},
    {LessThan::less_than, u"dayTimeDuration", u"PT1H", u"dayTimeDuration", u"PT2H", u"true"},
    {LessThan::less_than, u"integer", u"1", u"string", u"2",
     u"!An attempt to compare a numeric type to a non numeric type has occurred [err:XPTY0004]"},
    {LessThan::less_than, u"dayTimeDuration", u"PT1H", u"yearMonthDuration", u"P1M",
     u"!An attempt to compare a duration type to a non duration type has occurred [err:XPTY0004]"},
    {LessThan::less_than, u"duration", u"P1D", u"duration", u"P2D", u"!Unexpected data type in operator 'lt' [err:XPTY0004]"},
    {LessThan::less_than, u"gYear", u"2020", u"gYear", u"2021", u"!Unexpected data type in operator 'lt' [err:XPTY0004]"},
    {LessThanEqual::less_than_equal, u"gYear", u"2020", u"gYear", u"2021",
     u"!Unexpected data type in operator 'gt' [err:XPTY0004]"},
    {GreaterThan::greater_than, u"untypedAtomic", u"a", u"untypedAtomic", u"b",
     u"!Unexpected data type in operator 'gt' [err:XPTY0004]"},
    {GreaterThan::greater_than, u"boolean", u"true", u"date", u"2020-01-01",
     u"!An attempt to compare a boolean type to a non boolean type has occurred [err:XPTY0004]"},
  };
  LocationInfo where;
  where.setLocationInfo(u"cmp.xq", 2, 5);
  for(const Pair &c : cases) {
    std::u16string got;
    try {
      // The answer is turned into text so that results and errors can share one expected column.
      got = c.compare(atom(c.type1, c.value1), atom(c.type2, c.value2), codepoint(), dc(), &where) ? u"true" : u"false";
    }
    catch(const XQException &e) {
      got = std::u16string(u"!") + e.getError();
      // Checked for the error rows only: the location given to the function has to arrive in the
      // exception.
      EXPECT_EQ(2u, e.getXQueryLine());
    }
    EXPECT_EQ(c.expected, got) << narrow(c.type1) << " " << narrow(c.value1) << " / " << narrow(c.type2) << " "
                               << narrow(c.value2);
  }
}

TEST_F(ComparisonTest, StringAgainstURIIsAsymmetric)
{
  // A string on the left compares through the collation; an xs:anyURI on
  // the left compares code units whatever the collation.
  Collation *ci = caseBlind();
  // The same two letters give true here and false with the operands exchanged below, because only
  // the left operand's type decides how equality is tested.
  EXPECT_TRUE(Equals::equals(atom(u"string", u"A"), atom(u"anyURI", u"a"), ci, dc(), nullptr));
  EXPECT_FALSE(Equals::equals(atom(u"anyURI", u"a"), atom(u"string", u"A"), ci, dc(), nullptr));
  // Ordering does not share that asymmetry. By code units "a" (97) comes after "B" (66), so a true
  // answer shows that less_than used the collation even with the xs:anyURI on the left.
  EXPECT_TRUE(LessThan::less_than(atom(u"anyURI", u"a"), atom(u"string", u"B"), ci, dc(), nullptr));
}

TEST_F(ComparisonTest, ValueComparisonNodes)
{
  // A statically empty operand makes the whole comparison the empty sequence.
  ASTNode *folded = compile(new(mm) Equals(args({empty(), integer(1)}), mm));
  // compile replaces the comparison by a sequence node, so nothing is left to compare at run time.
  EXPECT_EQ(ASTNode::SEQUENCE, folded->getType());

  // A value comparison treats an untyped operand as a string and does not cast it to the other
  // side's type. Beside an integer it therefore fails, and beside the string "1" it is equal.
  EXPECT_EQ(u"!An attempt to compare a string type to a non string type has occurred [err:XPTY0004]",
            run(new(mm) Equals(args({lit(u"untypedAtomic", u"1"), integer(1)}), mm)));
  EXPECT_EQ(u"true", run(new(mm) Equals(args({lit(u"untypedAtomic", u"1"), str(u"1")}), mm)));
  // The nodes must give the same NaN answers as the static functions in the table above.
  EXPECT_EQ(u"false", run(new(mm) LessThanEqual(args({dbl(u"NaN"), integer(1)}), mm)));
  EXPECT_EQ(u"false", run(new(mm) GreaterThanEqual(args({dbl(u"NaN"), integer(1)}), mm)));
  EXPECT_EQ(u"true", run(new(mm) NotEquals(args({dbl(u"NaN"), integer(1)}), mm)));
  EXPECT_EQ(u"!Unexpected data type in operator 'gt' [err:XPTY0004]",
            run(new(mm) LessThanEqual(args({lit(u"gYear", u"2020"), lit(u"gYear", u"2021")}), mm)));
  EXPECT_EQ(u"true", run(new(mm) Equals(args({lit(u"duration", u"P1M"), lit(u"yearMonthDuration", u"P1M")}), mm)));

  // An empty left operand at run time: the right one is never evaluated.
  TestExpr *left = range(1, 0);
  // range(1, 0) yields nothing, but its static type promises zero or one item. The comparison
  // therefore cannot be folded at compile time as it was above, and the empty operand is found
  // only when it is evaluated.
  left->preset().getStaticType() = StaticType(StaticType::DECIMAL_TYPE, 0, 1);
  // This operand raises an error if it is evaluated, so the empty result already shows that it was
  // skipped; the count below confirms it.
  TestExpr *right = range(1, 1)->failing();
  ASTNode *node = compile(new(mm) Equals(args({left, right}), mm));
  // The question mark comes from the left operand, which may be empty and then makes the result
  // empty.
  EXPECT_EQ(u"xs:boolean?", typeOf(node));
  EXPECT_EQ(u"", eval(node));
  EXPECT_EQ(0, right->evaluations());
}

TEST_F(ComparisonTest, GeneralComparisons)
{
  // A general comparison is true as soon as one pair of items satisfies it. Even two identical
  // sequences are "not equal" here, because 1 on the left differs from 2 on the right.
  EXPECT_EQ(u"true", run(general(GeneralComp::NOT_EQUAL, seq({integer(1), integer(2)}), seq({integer(1), integer(2)}))));
  // With an empty side there is no pair to satisfy the comparison, so the answer is false for
  // equality and, on the next line, for inequality too.
  EXPECT_EQ(u"false", run(general(GeneralComp::EQUAL, empty(), integer(1))));
  EXPECT_EQ(u"false", run(general(GeneralComp::NOT_EQUAL, integer(1), empty())));
  // An untyped value beside a number is cast to a number. As texts "1.0" and "1" would differ.
  EXPECT_EQ(u"true", run(general(GeneralComp::EQUAL, lit(u"untypedAtomic", u"1.0"), integer(1))));
  // Here the untyped text is cast to the xs:date of the other side before the two are ordered.
  EXPECT_EQ(u"true", run(general(GeneralComp::LESS_THAN, lit(u"untypedAtomic", u"2020-01-01"), lit(u"date", u"2020-01-02"))));
  EXPECT_EQ(u"true", run(general(GeneralComp::EQUAL, lit(u"untypedAtomic", u"a"), lit(u"untypedAtomic", u"a"))));
  // The text "x" cannot be cast to a number, which is an error and not a false answer.
  EXPECT_NE(std::u16string::npos,
            run(general(GeneralComp::EQUAL, lit(u"untypedAtomic", u"x"), integer(1))).find(u"FORG0001"));
  // Only untyped values are cast. A real string beside an integer stays a type error.
  EXPECT_EQ(u"!Equality operator for given types not supported [err:XPTY0004]",
            run(general(GeneralComp::EQUAL, integer(1), str(u"1"))));
  // No question mark, unlike the value comparisons: empty operands give false, not the empty
  // sequence.
  EXPECT_EQ(u"xs:boolean", typeOf(compile(general(GeneralComp::EQUAL, empty(), empty()))));

  // Switched on last, since the checks above expect the stricter rules. The string "1" and the
  // integer 1, a type error a few lines earlier, now compare as equal, while ordering a boolean
  // against a string is still refused.
  ctx->setXPath1CompatibilityMode(true);
  EXPECT_EQ(u"true", run(general(GeneralComp::EQUAL, str(u"1"), integer(1))));
  EXPECT_EQ(u"!An attempt to compare a boolean type to a non boolean type has occurred [err:XPTY0004]",
            run(general(GeneralComp::LESS_THAN, lit(u"boolean", u"true"), str(u"a"))));
}

// Untyped values beside untyped values or plain strings compare as their
// texts under the collation, for every operation; a type derived from
// xs:string still casts the untyped value (xs:token collapses spaces).
TEST_F(ComparisonTest, GeneralComparisonOfUntypedText)
{
  Collation *ci = caseBlind();
  Collation *cp = ctx->getDefaultCollation(nullptr);
  struct Row
  {
    GeneralComp::ComparisonOperation op;
    const XMLCh *type1, *text1, *type2, *text2;
    // The expected answers for the same operands under the code point and under the case-blind
    // collation. For "B" le "a" they differ: by code points 66 is below 97, which is true, but
    // without case b comes after a, which is false. In the xs:token row the untyped " a  b " has
    // to be cast to "a b" first, as the raw texts would be unequal under either collation.
    bool codepoint, caseBlind;
  } rows[] = {
    {GeneralComp::EQUAL, u"untypedAtomic", u"a", u"string", u"a", true, true},
    {GeneralComp::EQUAL, u"string", u"A", u"untypedAtomic", u"a", false, true},
    {GeneralComp::NOT_EQUAL, u"untypedAtomic", u"a", u"untypedAtomic", u"A", true, false},
    {GeneralComp::LESS_THAN, u"untypedAtomic", u"a", u"untypedAtomic", u"b", true, true},
    {GeneralComp::LESS_THAN_EQUAL, u"untypedAtomic", u"B", u"string", u"a", true, false},
    {GeneralComp::LESS_THAN_EQUAL, u"untypedAtomic", u"a", u"untypedAtomic", u"A", false, true},
    {GeneralComp::LESS_THAN, u"string", u"a", u"untypedAtomic", u"A", false, false},
    {GeneralComp::GREATER_THAN, u"string", u"b", u"untypedAtomic", u"B", true, false},
    {GeneralComp::GREATER_THAN_EQUAL, u"untypedAtomic", u"b", u"untypedAtomic", u"b", true, true},
    {GeneralComp::GREATER_THAN_EQUAL, u"untypedAtomic", u"a", u"string", u"b", false, false},
    {GeneralComp::EQUAL, u"untypedAtomic", u" a  b ", u"token", u"a b", true, true},
    {GeneralComp::EQUAL, u"untypedAtomic", u"", u"untypedAtomic", u"", true, true},
  };
  for(const Row &r : rows) {
    // Narrows each code unit to one char, which is enough for the ASCII texts of this table.
    SCOPED_TRACE(std::string(r.text1, r.text1 + std::char_traits<char16_t>::length(r.text1)));
    EXPECT_EQ(r.codepoint, GeneralComp::compare(r.op, atom(r.type1, r.text1), atom(r.type2, r.text2), cp, dc(),
                                                false, nullptr));
    EXPECT_EQ(r.caseBlind, GeneralComp::compare(r.op, atom(r.type1, r.text1), atom(r.type2, r.text2), ci, dc(),
                                                false, nullptr));
  }
}

TEST_F(ComparisonTest, GeneralComparisonStopsAtTheFirstMatch)
{
  TestExpr *right = range(1, 5);
  EXPECT_EQ(u"true", run(general(GeneralComp::EQUAL, integer(1), right)));
  // The first of the five items already matches, so the other four must stay unread.
  EXPECT_EQ(1, right->pulled());

  // Left items after the first are compared with the cached right items.
  TestExpr *again = range(5, 7);
  EXPECT_EQ(u"true", run(general(GeneralComp::EQUAL, seq({integer(9), integer(6)}), again)));
  // The 9 matches nothing and so reads 5, 6 and 7 to the end. The 6 is then found among the kept
  // items, which leaves three items pulled in a single evaluation; evaluating the operand again
  // for each left item would raise both counts.
  EXPECT_EQ(3, again->pulled());
  EXPECT_EQ(1, again->evaluations());
}

} // namespace
