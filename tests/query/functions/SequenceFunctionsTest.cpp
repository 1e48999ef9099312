// The sequence, numeric, date and aggregate functions through hand-built
// calls: each case with its exact result, its result types, or its error.
#include <cstdlib>
#include <ctime>
#include <functional>

#include "FunctionTestSupport.hpp"

#include "ast/XQSequence.hpp"
#include "items/ATDurationOrDerived.hpp"
#include "items/ATStringOrDerived.hpp"

namespace {

using namespace qtest;

// Builds argument trees from small literal helpers, hands them to a function by name and compares
// the outcome as text. Cases run through fn show values alone, while typedFn adds the type name of
// each item, which is what tells an integer 1 from a decimal 1. Laziness is measured separately,
// with leaves that count the items pulled from them. Some tests change the context as they go
// (context item, time zone, current time, collations), so the order of statements inside a test
// matters.
class SequenceFunctionsTest : public FunctionTest
{
protected:
  ASTNode *dec(const XMLCh *v) { return lit(u"decimal", v); }
  ASTNode *flt(const XMLCh *v) { return lit(u"float", v); }
  ASTNode *untyped(const XMLCh *v) { return lit(u"untypedAtomic", v); }
  ASTNode *dtd(const XMLCh *v) { return lit(u"dayTimeDuration", v); }
  ASTNode *ints(std::initializer_list<int> values)
  {
    std::vector<ASTNode *> items;
    for(int v : values) items.push_back(integer(v));
    return seqOf(items);
  }
  // Nests instead of appending: items a, b, c become ((((), a), b), c), one level for each item.
  // Results come out flat all the same, so this suits short lists.
  ASTNode *seqOf(const std::vector<ASTNode *> &items)
  {
    ASTNode *s = seq({});
    for(ASTNode *i : items) s = seq({s, i});
    return s;
  }
  // The items of the call as "type value", comma-joined, or "!" and the
  // error.
  std::u16string typedFn(const XMLCh *name, std::initializer_list<ASTNode *> arguments)
  {
    // Compilation stands inside the try together with evaluation, because folding and static
    // typing can already raise the error a case expects.
    try {
      ASTNode *node = compile(call(name, arguments));
      std::u16string out;
      Result result = node->createResult(dc(), 0);
      for(Item::Ptr item; (item = result->next(dc())).notNull();) {
        // The type name makes out non-empty after the first item even when that item's value is a
        // zero-length string, so testing out is enough to place the commas.
        if(!out.empty()) out += u",";
        out += typed(item);
      }
      return out;
    }
    catch(const XQException &e) {
      // Items gathered before the failure are dropped with out, so an error is the whole outcome
      // and never follows a partial list.
      return std::u16string(u"!") + e.getError();
    }
  }
  // A leaf of `count` integers typed as zero or more, so that no call over
  // it folds; counts the items pulled from it.
  TestExpr *unknownLength(int count)
  {
    TestExpr *e = range(1, count);
    // Overwrites the type the leaf would report. Bounds of 0 and UNLIMITED leave count, empty or
    // exists nothing to decide statically, so the answer has to come from pulling items. A count
    // of 0 gives a leaf without items.
    e->preset().getStaticType() = StaticType(StaticType::DECIMAL_TYPE, 0, StaticType::UNLIMITED);
    return e;
  }
};

TEST_F(SequenceFunctionsTest, EditingFunctions)
{
  // The position is clamped at both ends: 0 acts like 1, and 10, past the end of three items,
  // appends.
  EXPECT_EQ(u"x,1,2,3", fn(u"insert-before", {ints({1, 2, 3}), integer(0), str(u"x")}));
  EXPECT_EQ(u"1,x,2,3", fn(u"insert-before", {ints({1, 2, 3}), integer(2), str(u"x")}));
  EXPECT_EQ(u"1,2,3,x", fn(u"insert-before", {ints({1, 2, 3}), integer(10), str(u"x")}));
  EXPECT_EQ(u"x", fn(u"insert-before", {empty(), integer(1), str(u"x")}));
  EXPECT_EQ(u"1,3", fn(u"remove", {ints({1, 2, 3}), integer(2)}));
  // A position outside the sequence, here 0 or 4 for three items, removes nothing and is no error.
  EXPECT_EQ(u"1,2,3", fn(u"remove", {ints({1, 2, 3}), integer(0)}));
  EXPECT_EQ(u"1,2,3", fn(u"remove", {ints({1, 2, 3}), integer(4)}));
  EXPECT_EQ(u"3,2,1", fn(u"reverse", {ints({1, 2, 3})}));
  // The standard lets this function return any order; the case pins that the input order is kept.
  EXPECT_EQ(u"3,1,2", fn(u"unordered", {ints({3, 1, 2})}));

  ASTNode *five = ints({1, 2, 3, 4, 5});
  // The start is rounded first, so 1.5 becomes 2 and the first item is left out.
  EXPECT_EQ(u"2,3,4,5", fn(u"subsequence", {five, dbl(u"1.5")}));
  // Start 0 and length 3 select positions p with 0 <= p < 3. No item has position 0, so two items
  // come back and not three.
  EXPECT_EQ(u"1,2", fn(u"subsequence", {ints({1, 2, 3, 4, 5}), integer(0), integer(3)}));
  // The end is start plus length, and -INF + INF is NaN. No position is less than NaN, so nothing
  // is selected, although the arguments seem to ask for everything.
  EXPECT_EQ(u"", fn(u"subsequence", {ints({1, 2, 3}), dbl(u"-INF"), dbl(u"INF")}));
  EXPECT_EQ(u"2,3", fn(u"subsequence", {ints({1, 2, 3}), integer(2), dbl(u"INF")}));
  EXPECT_EQ(u"", fn(u"subsequence", {ints({1, 2, 3}), dbl(u"NaN")}));
  EXPECT_EQ(u"", fn(u"subsequence", {ints({1, 2, 3}), integer(1), dbl(u"NaN")}));
  EXPECT_EQ(u"", fn(u"subsequence", {ints({1, 2, 3}), dbl(u"INF")}));

  // The lazy forms pull no more than they deliver.
  TestExpr *input = unknownLength(100);
  ASTNode *node = compile(call(u"subsequence", {input, integer(2), integer(2)}));
  EXPECT_EQ(u"2,3", eval(node));
  // Item 1 has to be pulled to be skipped, then 2 and 3 are delivered. Once the length is used up
  // the fourth of the 100 items is never requested.
  EXPECT_EQ(3, input->pulled());
}

TEST_F(SequenceFunctionsTest, IndexOfAndDistinctValues)
{
  // Comparing the integer 1 with a string is a plain mismatch, not a type error, and it still
  // takes up a position.
  EXPECT_EQ(u"1", fn(u"index-of", {seq({str(u"a"), integer(1), str(u"b")}), str(u"a")}));
  EXPECT_EQ(u"2,4", fn(u"index-of", {ints({10, 20, 30, 20}), integer(20)}));
  // An untypedAtomic value is compared as a string, so it matches the string 5 here and not the
  // integer 5 in the next case.
  EXPECT_EQ(u"1", fn(u"index-of", {untyped(u"5"), str(u"5")}));
  EXPECT_EQ(u"", fn(u"index-of", {untyped(u"5"), integer(5)}));
  // NaN does not equal itself under the eq comparison used here. distinct-values and deep-equal
  // below treat two NaN values as equal instead.
  EXPECT_EQ(u"", fn(u"index-of", {dbl(u"NaN"), dbl(u"NaN")}));
  EXPECT_EQ(u"!Invalid collationURI", fn(u"index-of", {ints({1}), integer(1), str(u"::")}));

  // The double 1.0e0 equals the integer 1 already delivered and is dropped, so the first
  // occurrence also decides the type that survives. The decimal 2.0 is printed as 2.
  EXPECT_EQ(u"integer 1,decimal 2,integer 3",
            typedFn(u"distinct-values", {seq({integer(1), dec(u"2.0"), dbl(u"1.0e0"), integer(3)})}));
  EXPECT_EQ(u"double NaN", typedFn(u"distinct-values", {seq({dbl(u"NaN"), flt(u"NaN")})}));
  EXPECT_EQ(u"string a", typedFn(u"distinct-values", {seq({str(u"a"), untyped(u"a"), lit(u"anyURI", u"a")})}));
  EXPECT_EQ(u"integer 1,string 1", typedFn(u"distinct-values", {seq({integer(1), str(u"1")})}));
  // Twelve months and one year are the same duration, whatever the two types. The item kept is the
  // first one, P12M, shown in its canonical form P1Y.
  EXPECT_EQ(u"yearMonthDuration P1Y",
            typedFn(u"distinct-values", {seq({lit(u"yearMonthDuration", u"P12M"), lit(u"duration", u"P1Y")})}));
  EXPECT_EQ(u"!Invalid collationURI", fn(u"distinct-values", {ints({1}), str(u"::")}));

  TestExpr *input = unknownLength(3);
  Result result = compile(call(u"distinct-values", {input}))->createResult(dc(), 0);
  EXPECT_EQ(u"1", text(result->next(dc())));
  // The first item cannot repeat an earlier one, so it is delivered at once, without reading
  // ahead.
  EXPECT_EQ(1, input->pulled());
}

TEST_F(SequenceFunctionsTest, DistinctStringsKeepTheirFirstOccurrence)
{
  // Strings by their code units, beside values of other classes, which
  // never equal a string; the first of equal values is the one kept. Each
  // case runs without a collation and with the codepoint one named.
  const XMLCh *codepoint = u"http://www.w3.org/2005/xpath-functions/collation/codepoint";
  struct Case
  {
    // A function rather than a list, so that the two calls made for each case build their own
    // nodes and share none between compilations.
    std::function<std::vector<ASTNode *>()> items;
    const char16_t *answer;
  };
  // string, untypedAtomic and anyURI compare as one class, numbers as another and booleans as a
  // third. So from the string 1, integer 1, untyped 1, double 1 and anyURI 1 only the first two
  // survive. In the first answer the gap before the comma is the zero-length string's value.
  const Case cases[] = {
    {[&] { return std::vector<ASTNode *>{str(u""), str(u"a"), untyped(u""), str(u"a"), lit(u"anyURI", u"")}; },
     u"string ,string a"},
    {[&] { return std::vector<ASTNode *>{untyped(u"x"), str(u"x"), lit(u"anyURI", u"x")}; }, u"untypedAtomic x"},
    {[&] { return std::vector<ASTNode *>{str(u"A"), str(u"a"), str(u"a "), str(u"A")}; },
     u"string A,string a,string a "},
    {[&] { return std::vector<ASTNode *>{str(u"1"), integer(1), untyped(u"1"), dbl(u"1"), lit(u"anyURI", u"1")}; },
     u"string 1,integer 1"},
    {[&] { return std::vector<ASTNode *>{str(u"\U0001D11E"), untyped(u"\U0001D11E"), str(u"\U0001D11F")}; },
     u"string \U0001D11E,string \U0001D11F"},
    {[&] { return std::vector<ASTNode *>{dbl(u"NaN"), str(u"NaN"), flt(u"NaN"), untyped(u"NaN")}; },
     u"double NaN,string NaN"},
    {[&] { return std::vector<ASTNode *>{lit(u"boolean", u"true"), str(u"true"), lit(u"boolean", u"1")}; },
     u"boolean true,string true"},
    // Many values of few texts: the first occurrence of each, in order.
    {[&] {
       std::vector<ASTNode *> many;
       for(int i = 0; i < 2000; ++i) {
         // 7 and 23 share no factor, so i from 0 to 22 gives 23 different letters and later values
         // repeat them: 0 gives va, 1 gives vh, 4 gives 28 % 23 = 5 and so vf.
         const XMLCh text[] = {u'v', static_cast<XMLCh>(u'a' + (i * 7) % 23), 0};
         // The type alternates independently of the text. vv first appears at i = 3 as
         // untypedAtomic and again at i = 26 as a string; the answer must keep the untypedAtomic
         // one.
         many.push_back(i % 3 == 0 ? untyped(text) : str(text));
       }
       return many;
     },
     u"untypedAtomic va,string vh,string vo,untypedAtomic vv,string vf,string vm,untypedAtomic vt,string vd,"
     u"string vk,untypedAtomic vr,string vb,string vi,untypedAtomic vp,string vw,string vg,untypedAtomic vn,"
     u"string vu,string ve,untypedAtomic vl,string vs,string vc,untypedAtomic vj,string vq"},
  };
  // One flat sequence of the items.
  const auto flat = [&](const std::vector<ASTNode *> &items) {
    // The cast relies on seq({}) building an XQSequence. Adding to that one node keeps the tree
    // shallow, where seqOf would nest 2000 levels for the last case.
    XQSequence *s = static_cast<XQSequence *>(seq({}));
    for(ASTNode *i : items) s->addItem(i);
    return s;
  };
  for(const Case &c : cases) {
    EXPECT_EQ(c.answer, typedFn(u"distinct-values", {flat(c.items())}));
    EXPECT_EQ(c.answer, typedFn(u"distinct-values", {flat(c.items()), str(codepoint)}));
  }
}

TEST_F(SequenceFunctionsTest, DeepEqualOfAtomicValues)
{
  EXPECT_EQ(u"true", fn(u"deep-equal", {empty(), empty()}));
  EXPECT_EQ(u"false", fn(u"deep-equal", {empty(), integer(1)}));
  // Sequences of different length are unequal even when their leading items match.
  EXPECT_EQ(u"false", fn(u"deep-equal", {ints({1, 2}), integer(1)}));
  EXPECT_EQ(u"true", fn(u"deep-equal", {dbl(u"NaN"), dbl(u"NaN")}));
  // The matching NaN pair must not end the comparison: the second pair, 1 against 2, decides.
  EXPECT_EQ(u"false", fn(u"deep-equal", {seq({dbl(u"NaN"), integer(1)}), seq({dbl(u"NaN"), integer(2)})}));
  EXPECT_EQ(u"true", fn(u"deep-equal", {integer(1), dbl(u"1.0e0")}));
  // Types that cannot be compared make the answer false rather than an error.
  EXPECT_EQ(u"false", fn(u"deep-equal", {integer(1), str(u"1")}));
  EXPECT_EQ(u"true", fn(u"deep-equal", {str(u"a"), untyped(u"a")}));
  // The collation argument is checked even though two integers have no use for one. Text that is
  // no valid URI and a valid URI naming no collation give different errors.
  EXPECT_EQ(u"!Invalid collationURI", fn(u"deep-equal", {integer(1), integer(1), str(u"::")}));
  EXPECT_EQ(u"!The requested collation ('urn:none') is not defined [err:FOCH0002]",
            fn(u"deep-equal", {integer(1), integer(1), str(u"urn:none")}));
}

TEST_F(SequenceFunctionsTest, Aggregates)
{
  // Without a second argument an empty sum is the integer 0. With one, that argument is the answer
  // as it stands, be it empty or a string that could not itself be summed.
  EXPECT_EQ(u"integer 0", typedFn(u"sum", {empty()}));
  EXPECT_EQ(u"", typedFn(u"sum", {empty(), empty()}));
  EXPECT_EQ(u"string x", typedFn(u"sum", {empty(), str(u"x")}));
  EXPECT_EQ(u"decimal 3.5", typedFn(u"sum", {seq({integer(1), dec(u"2.5")})}));
  // Untyped values are converted to double before adding, so 1 and 2 give a double and not an
  // integer.
  EXPECT_EQ(u"double 3", typedFn(u"sum", {seq({untyped(u"1"), untyped(u"2")})}));
  // After the NaN the string raises no error, though a string alone does below. The result type
  // follows the operands met: a double on either side makes it double, while integer with float
  // stays float.
  EXPECT_EQ(u"double NaN", typedFn(u"sum", {seq({integer(1), dbl(u"NaN"), str(u"a")})}));
  EXPECT_EQ(u"double NaN", typedFn(u"sum", {seq({dbl(u"1"), flt(u"NaN")})}));
  EXPECT_EQ(u"float NaN", typedFn(u"sum", {seq({integer(1), flt(u"NaN")})}));
  EXPECT_EQ(u"dayTimeDuration PT2H", typedFn(u"sum", {dtd(u"PT2H")}));
  const std::u16string sumError = u"!Invalid argument to fn:sum() function [err:FORG0006]";
  EXPECT_EQ(sumError, typedFn(u"sum", {str(u"a")}));
  EXPECT_EQ(sumError, typedFn(u"sum", {seq({str(u"a"), str(u"b")})}));
  // A plain duration mixes months and seconds and has no addition; only its two subtypes can be
  // summed.
  EXPECT_EQ(sumError, typedFn(u"sum", {lit(u"duration", u"P1D")}));

  // Dividing integers yields a decimal: 3 / 2 = 1.5. A single integer keeps its type, as the next
  // case shows.
  EXPECT_EQ(u"decimal 1.5", typedFn(u"avg", {ints({1, 2})}));
  EXPECT_EQ(u"integer 3", typedFn(u"avg", {integer(3)}));
  EXPECT_EQ(u"", typedFn(u"avg", {empty()}));
  EXPECT_EQ(u"dayTimeDuration PT3H", typedFn(u"avg", {seq({dtd(u"PT2H"), dtd(u"PT4H")})}));
  EXPECT_EQ(u"!Invalid argument to fn:avg() function [err:FORG0006]", typedFn(u"avg", {str(u"a")}));

  // The integer 1 and the decimal 1.0 tie, and the earlier one is returned with its own type.
  EXPECT_EQ(u"integer 1", typedFn(u"min", {seq({integer(2), integer(1), dec(u"1.0")})}));
  EXPECT_EQ(u"double 2.5", typedFn(u"max", {seq({integer(1), dbl(u"2.5")})}));
  // The winner is the integer 3, yet it comes out as a double because the sequence also holds a
  // double.
  EXPECT_EQ(u"double 3", typedFn(u"max", {seq({integer(3), dbl(u"2.5")})}));
  // NaN takes over the result, and the larger 5 after it does not displace it.
  EXPECT_EQ(u"float NaN", typedFn(u"max", {seq({integer(1), flt(u"NaN"), integer(5)})}));
  // Order matters when NaN meets a string: a NaN after the string gives NaN, while a string after
  // the NaN is an error, as the maxError case below shows.
  EXPECT_EQ(u"double NaN", typedFn(u"max", {seq({str(u"a"), dbl(u"NaN")})}));
  const std::u16string maxError = u"!Invalid argument to fn:max() function [err:FORG0006]";
  EXPECT_EQ(maxError, typedFn(u"max", {seq({dbl(u"NaN"), str(u"a")})}));
  EXPECT_EQ(maxError, typedFn(u"max", {seq({lit(u"date", u"2000-01-01"), integer(1)})}));
  // QName values have no order, so even a single one is rejected.
  EXPECT_EQ(maxError, typedFn(u"max", {lit(u"QName", u"a")}));
  EXPECT_EQ(u"!Invalid argument to fn:min() function [err:FORG0006]", typedFn(u"min", {lit(u"QName", u"a")}));
  // With no items to compare, the undefined collation goes unreported.
  EXPECT_EQ(u"", typedFn(u"max", {empty(), str(u"urn:none")}));
  caseBlind();
  // Ignoring case, B sorts after a. By code units the answer flips in the next case, since a is 97
  // and B is 66.
  EXPECT_EQ(u"string B", typedFn(u"max", {seq({str(u"a"), str(u"B")}), str(u"urn:test:ci")}));
  EXPECT_EQ(u"string a", typedFn(u"max", {seq({str(u"a"), str(u"B")})}));
}

TEST_F(SequenceFunctionsTest, NumericFunctions)
{
  // Halves go towards positive infinity, so 2.5 gives 3 but -2.5 gives -2. The double -0.3 becomes
  // negative zero and keeps its sign.
  EXPECT_EQ(u"decimal 3", typedFn(u"round", {dec(u"2.5")}));
  EXPECT_EQ(u"decimal -2", typedFn(u"round", {dec(u"-2.5")}));
  EXPECT_EQ(u"double -0", typedFn(u"round", {dbl(u"-0.3")}));
  EXPECT_EQ(u"integer 7", typedFn(u"round", {integer(7)}));
  // Halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
  EXPECT_EQ(u"decimal 2", typedFn(u"round-half-to-even", {dec(u"2.5")}));
  EXPECT_EQ(u"decimal 4", typedFn(u"round-half-to-even", {dec(u"3.5")}));
  EXPECT_EQ(u"decimal 3.57", typedFn(u"round-half-to-even", {dec(u"3.567812"), integer(2)}));
  // A negative precision rounds to the left of the decimal point: -2 means hundreds, so 35612.25
  // becomes 35600.
  EXPECT_EQ(u"decimal 35600", typedFn(u"round-half-to-even", {dec(u"35612.25"), integer(-2)}));
  EXPECT_EQ(u"double NaN", typedFn(u"round-half-to-even", {dbl(u"NaN"), integer(2)}));
  EXPECT_EQ(u"integer 3", typedFn(u"abs", {integer(-3)}));
  EXPECT_EQ(u"double INF", typedFn(u"abs", {dbl(u"-INF")}));
  EXPECT_EQ(u"double NaN", typedFn(u"floor", {dbl(u"NaN")}));
  EXPECT_EQ(u"double -INF", typedFn(u"ceiling", {dbl(u"-INF")}));
  EXPECT_EQ(u"double 2", typedFn(u"floor", {untyped(u"2.5")}));
  EXPECT_EQ(u"", typedFn(u"abs", {empty()}));
  // Only untyped values are converted to a number, as 2.5 was above; a string is a type error even
  // if it looks numeric.
  EXPECT_EQ(u"!Non-numeric argument in numeric function [err:XPTY0004]", typedFn(u"floor", {str(u"1")}));

  EXPECT_EQ(u"double 12", typedFn(u"number", {str(u"12")}));
  EXPECT_EQ(u"double NaN", typedFn(u"number", {str(u"abc")}));
  // A value that cannot become a number gives NaN, not an error, and so does an empty argument.
  EXPECT_EQ(u"double NaN", typedFn(u"number", {lit(u"date", u"2000-01-01")}));
  EXPECT_EQ(u"double NaN", typedFn(u"number", {empty()}));
  // The call without arguments reads the context item, so it has to be set first. The string 4 is
  // then converted to a double.
  dc()->setContextItem(dc()->getItemFactory()->createString(u"4", dc()));
  EXPECT_EQ(u"double 4", typedFn(u"number", {}));
}

TEST_F(SequenceFunctionsTest, ComponentGetters)
{
  // Durations are normalised before a component is read: PT25H is one day and 1 hour, P20M one
  // year and 8 months, PT90M one hour and 30 minutes. A negative duration makes each component
  // read from it negative.
  struct Case {
    // Dates and times give the fields as written, not shifted to UTC: 08:20 at -05:00 answers 8,
    // not 13. A value without a time zone answers the empty sequence, while Z answers a zero
    // duration.
    const XMLCh *function, *type, *value, *expected;
  } cases[] = {
    {u"days-from-duration", u"dayTimeDuration", u"-P3DT10H", u"integer -3"},
    {u"hours-from-duration", u"dayTimeDuration", u"-P3DT10H", u"integer -10"},
    {u"years-from-duration", u"yearMonthDuration", u"-P2Y11M", u"integer -2"},
    {u"months-from-duration", u"yearMonthDuration", u"-P2Y11M", u"integer -11"},
    {u"seconds-from-duration", u"dayTimeDuration", u"-PT1.5S", u"decimal -1.5"},
    {u"hours-from-duration", u"dayTimeDuration", u"PT25H", u"integer 1"},
    {u"months-from-duration", u"yearMonthDuration", u"P20M", u"integer 8"},
    {u"minutes-from-duration", u"dayTimeDuration", u"PT90M", u"integer 30"},
    {u"days-from-duration", u"duration", u"P1Y2M3DT4H", u"integer 3"},
    {u"seconds-from-dateTime", u"dateTime", u"1999-05-31T13:20:10.5Z", u"decimal 10.5"},
    {u"hours-from-dateTime", u"dateTime", u"1999-05-31T08:20:00-05:00", u"nonNegativeInteger 8"},
    {u"day-from-dateTime", u"dateTime", u"1999-12-31T19:20:00-05:00", u"nonNegativeInteger 31"},
    {u"month-from-date", u"date", u"1999-05-31", u"nonNegativeInteger 5"},
    {u"year-from-date", u"date", u"1999-05-31", u"integer 1999"},
    {u"hours-from-time", u"time", u"13:20:00-05:00", u"nonNegativeInteger 13"},
    {u"timezone-from-dateTime", u"dateTime", u"2000-01-01T00:00:00", u""},
    {u"timezone-from-dateTime", u"dateTime", u"2000-01-01T00:00:00Z", u"dayTimeDuration PT0S"},
    {u"timezone-from-date", u"date", u"2000-01-01-05:30", u"dayTimeDuration -PT5H30M"},
    {u"timezone-from-time", u"time", u"10:00:00+01:00", u"dayTimeDuration PT1H"},
  };
  // The function name is attached to each check because all rows fail on the same source line.
  for(const Case &c : cases)
    EXPECT_EQ(c.expected, typedFn(c.function, {lit(c.type, c.value)})) << narrow(c.function);
  EXPECT_EQ(u"", typedFn(u"day-from-date", {empty()}));
}

TEST_F(SequenceFunctionsTest, TimezoneAdjustmentAndDateTime)
{
  // With a time zone on the value the instant is kept: 10:00 at -05:00 is 15:00 UTC, which is
  // 05:00 at -10:00.
  EXPECT_EQ(u"2002-03-07T05:00:00-10:00",
            fn(u"adjust-dateTime-to-timezone", {lit(u"dateTime", u"2002-03-07T10:00:00-05:00"), dtd(u"-PT10H")}));
  // A value without a time zone is only labelled, its clock time unchanged.
  EXPECT_EQ(u"2002-03-07T10:00:00-10:00",
            fn(u"adjust-dateTime-to-timezone", {lit(u"dateTime", u"2002-03-07T10:00:00"), dtd(u"-PT10H")}));
  // An empty second argument strips the time zone and keeps the clock time.
  EXPECT_EQ(u"2002-03-07T10:00:00",
            fn(u"adjust-dateTime-to-timezone", {lit(u"dateTime", u"2002-03-07T10:00:00-07:00"), empty()}));
  // A date counts as its midnight: 00:00 at -07:00 is 07:00 UTC, or 21:00 of the day before at
  // -10:00.
  EXPECT_EQ(u"2002-03-06-10:00",
            fn(u"adjust-date-to-timezone", {lit(u"date", u"2002-03-07-07:00"), dtd(u"-PT10H")}));
  // 10:00 at -07:00 is 17:00 UTC, which is 27:00 at +10:00 and wraps to 03:00, the day being
  // dropped.
  EXPECT_EQ(u"03:00:00+10:00", fn(u"adjust-time-to-timezone", {lit(u"time", u"10:00:00-07:00"), dtd(u"PT10H")}));
  // Fourteen hours is the limit and still accepted; one minute more fails.
  EXPECT_EQ(u"10:00:00+14:00", fn(u"adjust-time-to-timezone", {lit(u"time", u"10:00:00"), dtd(u"PT14H")}));
  EXPECT_EQ(u"!Timezone outside of valid range created [err:FODT0003].",
            fn(u"adjust-time-to-timezone", {lit(u"time", u"10:00:00"), dtd(u"PT14H1M")}));
  EXPECT_EQ(u"!Timezone must have an integral number of minutes [err:FODT0003].",
            fn(u"adjust-time-to-timezone", {lit(u"time", u"10:00:00"), dtd(u"PT5H30M10S")}));
  // An empty value answers first, so the same out-of-range time zone raises nothing here.
  EXPECT_EQ(u"", fn(u"adjust-time-to-timezone", {empty(), dtd(u"PT14H1M")}));
  // Set late on purpose of order: the one-argument form below takes its time zone from here, while
  // the cases above name theirs.
  dc()->setImplicitTimezone(
    static_cast<const ATDurationOrDerived *>(atom(u"dayTimeDuration", u"PT3H").get()));
  EXPECT_EQ(u"2002-03-07T10:00:00+03:00", fn(u"adjust-dateTime-to-timezone", {lit(u"dateTime", u"2002-03-07T10:00:00")}));

  EXPECT_EQ(u"1999-12-31T12:00:00", fn(u"dateTime", {lit(u"date", u"1999-12-31"), lit(u"time", u"12:00:00")}));
  EXPECT_EQ(u"1999-12-31T12:00:00-05:00",
            fn(u"dateTime", {lit(u"date", u"1999-12-31"), lit(u"time", u"12:00:00-05:00")}));
  EXPECT_EQ(u"1999-12-31T12:00:00-05:00",
            fn(u"dateTime", {lit(u"date", u"1999-12-31-05:00"), lit(u"time", u"12:00:00-05:00")}));
  EXPECT_EQ(u"2000-01-01T10:00:00.5", fn(u"dateTime", {lit(u"date", u"2000-01-01"), lit(u"time", u"10:00:00.5")}));
  // Equal time zones are accepted above, but differing ones conflict, even though either alone
  // would do.
  EXPECT_EQ(u"!Both arguments to fn:dateTime have a timezone specified [err:FORG0008]",
            fn(u"dateTime", {lit(u"date", u"1999-12-31+01:00"), lit(u"time", u"12:00:00Z")}));
  EXPECT_EQ(u"", fn(u"dateTime", {empty(), lit(u"time", u"12:00:00")}));
}

TEST_F(SequenceFunctionsTest, CurrentTimeFollowsTheOffsetOfItsInstant)
{
  const char *old = std::getenv("TZ");
  // Copied because setenv may invalidate what getenv returned. From here on old serves only to
  // tell whether TZ was set at all.
  std::string saved = old != nullptr ? old : "";
  // POSIX counts offsets westward, so CET-1 is one hour ahead of UTC. The rest puts summer time
  // from the last Sunday of March to the last Sunday of October.
  setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
  tzset();
  // Five hours matches neither offset of the zone above, so the results show which of the two
  // sources was used.
  dc()->setImplicitTimezone(static_cast<const ATDurationOrDerived *>(atom(u"dayTimeDuration", u"PT5H").get()));
  dc()->setCurrentTime(1579089600); // 2020-01-15T12:00:00Z
  EXPECT_EQ(u"2020-01-15T13:00:00+01:00", fn(u"current-dateTime", {}));
  // The same zone in July gives +02:00, so the offset must come from the instant itself and not
  // from a fixed value.
  dc()->setCurrentTime(1594814400); // 2020-07-15T12:00:00Z
  EXPECT_EQ(u"2020-07-15T14:00:00+02:00", fn(u"current-dateTime", {}));
  EXPECT_EQ(u"2020-07-15+02:00", fn(u"current-date", {}));
  EXPECT_EQ(u"14:00:00+02:00", fn(u"current-time", {}));
  EXPECT_EQ(u"PT5H", fn(u"implicit-timezone", {}));
  // The environment belongs to the whole process, so it is put back for later tests, and a
  // variable that was unset is removed rather than left empty. A failed EXPECT does not leave the
  // test, so control still arrives here.
  if(old != nullptr)
    setenv("TZ", saved.c_str(), 1);
  else
    unsetenv("TZ");
  tzset();
}

TEST_F(SequenceFunctionsTest, CardinalityAndBooleanFunctions)
{
  // Folded when the static cardinality decides.
  EXPECT_EQ(u"3", fn(u"count", {ints({1, 2, 3})}));
  EXPECT_EQ(u"true", fn(u"empty", {empty()}));
  EXPECT_EQ(u"false", fn(u"exists", {empty()}));
  // The integer 1 already proves the sequence non-empty, so the failing leaf behind it must not be
  // reached.
  EXPECT_EQ(u"false", fn(u"empty", {seq({integer(1), range(1, 1)->failing()})}));
  // This message speaks of the static type; the same function has another wording in the table
  // below, where only run time can tell.
  EXPECT_EQ(u"!Expression does not match type item() - the expression has a static type of empty-sequence() [err:FORG0005]",
            fn(u"exactly-one", {empty()}));
  EXPECT_EQ(u"!Effective Boolean Value cannot be extracted from this type [err:FORG0006]",
            fn(u"boolean", {ints({1, 2})}));
  EXPECT_EQ(u"true", fn(u"not", {empty()}));
  EXPECT_EQ(u"false", fn(u"not", {str(u"a")}));
  EXPECT_EQ(u"true", fn(u"true", {}));
  EXPECT_EQ(u"false", fn(u"false", {}));

  // The folds happen at static typing, unless documents are read or
  // folding is forced off.
  auto literal = [](const ASTNode *node) {
    // Numbers have their own literal node type, so both have to be accepted.
    return node->getType() == ASTNode::LITERAL || node->getType() == ASTNode::NUMERIC_LITERAL;
  };
  EXPECT_TRUE(literal(compile(call(u"count", {ints({1, 2, 3})}))));
  EXPECT_TRUE(literal(compile(call(u"exists", {ints({1})}))));
  TestExpr *docs = range(1, 2);
  // The flag is put on the preset before compiling, as typing is where the decision to fold is
  // taken.
  docs->preset().availableDocumentsUsed(true);
  EXPECT_FALSE(literal(compile(call(u"count", {docs}))));
  TestExpr *forced = range(1, 2);
  forced->preset().forceNoFolding(true);
  EXPECT_FALSE(literal(compile(call(u"empty", {forced}))));
  EXPECT_FALSE(literal(compile(call(u"count", {unknownLength(2)}))));

  // At run time no more items are pulled than the answer needs.
  struct Case {
    const XMLCh *function;
    int items;
    const XMLCh *expected;
    // Counts delivered items, not the request that meets the end: count over five items shows 5,
    // and an empty input 0. exactly-one and zero-or-one need a second item to notice the surplus,
    // and no third.
    int pulled;
  } cases[] = {
    {u"empty", 5, u"false", 1},
    {u"exists", 5, u"true", 1},
    {u"exactly-one", 5, u"!Sequence does not match type item() - the sequence contains more than one item [err:FORG0005]", 2},
    {u"zero-or-one", 5, u"!Sequence does not match type item()? - the sequence contains more than one item [err:FORG0003]", 2},
    {u"exactly-one", 0, u"!Sequence does not match type item() - the sequence does not contain items [err:FORG0005]", 0},
    {u"count", 5, u"5", 5},
    {u"one-or-more", 2, u"1,2", 2},
  };
  for(const Case &c : cases) {
    // A new leaf for each row, so its counter starts at zero.
    TestExpr *input = unknownLength(c.items);
    EXPECT_EQ(c.expected, fn(c.function, {input})) << narrow(c.function);
    EXPECT_EQ(c.pulled, input->pulled()) << narrow(c.function);
  }
}

} // namespace
