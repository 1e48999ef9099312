// and, or and the range operator: short-circuit evaluation, one node per
// chain, and the lazy arbitrary-precision range.
#include "QueryTestSupport.hpp"

#include "ast/And.hpp"
#include "ast/Or.hpp"
#include "operators/Range.hpp"

namespace {

using namespace qtest;

class LogicalRangeTest : public QueryTest
{
protected:
  ASTNode *boolean(bool b) { return lit(u"boolean", b ? u"true" : u"false"); }
  ASTNode *to(ASTNode *a, ASTNode *b) { return new(mm) Range(args({a, b}), mm); }
};

TEST_F(LogicalRangeTest, AndOrStopAtTheDecidingOperand)
{
  TestExpr *error = range(1, 1)->failing();
  EXPECT_EQ(u"false", run(new(mm) And(args({boolean(false), error}), mm)));
  EXPECT_EQ(u"true", run(new(mm) Or(args({boolean(true), error}), mm)));
  EXPECT_EQ(0, error->evaluations());
  EXPECT_EQ(u"!Test failure [err:FOER0000]", run(new(mm) And(args({range(1, 1)->failing(), boolean(false)}), mm)));

  // A chain of three is one node; the third operand is reached only when
  // the first two are true.
  TestExpr *third = range(1, 1);
  And *chain = new(mm) And(args({boolean(true), range(0, 0)}), mm);
  chain->addArgument(third);
  EXPECT_EQ(u"false", run(chain));
  EXPECT_EQ(0, third->evaluations());
  EXPECT_EQ(u"true", run(new(mm) And(args({boolean(true), range(3, 3), lit(u"string", u"x")}), mm)));
  EXPECT_EQ(u"false", run(new(mm) Or(args({empty(), boolean(false)}), mm)));
  EXPECT_EQ(u"!Effective Boolean Value cannot be extracted from this type [err:FORG0006]",
            run(new(mm) Or(args({boolean(false), range(1, 2)}), mm)));
}

TEST_F(LogicalRangeTest, AndIsOneBooleanAndRefusesUpdatingOperands)
{
  EXPECT_EQ(u"xs:boolean", typeOf(compile(new(mm) And(args({empty(), range(1, 1)}), mm))));
  std::u16string error = errorOf([&]() { compile(new(mm) Or(args({boolean(true), range(1, 1)->updating()}), mm)); });
  EXPECT_NE(std::u16string::npos, error.find(u"[err:XUST0001]"));
}

TEST_F(LogicalRangeTest, Ranges)
{
  EXPECT_EQ(u"1,2,3", run(to(integer(1), integer(3))));
  EXPECT_EQ(u"5", run(to(integer(5), integer(5))));
  EXPECT_EQ(u"", run(to(integer(3), integer(1))));
  EXPECT_EQ(u"", run(to(empty(), integer(1))));
  EXPECT_EQ(u"999999999999999999999999999998,999999999999999999999999999999,1000000000000000000000000000000",
            run(to(lit(u"integer", u"999999999999999999999999999998"),
                   lit(u"integer", u"1000000000000000000000000000000"))));
  EXPECT_EQ(u"3,4", run(to(lit(u"untypedAtomic", u"3"), integer(4))));
  std::u16string error = run(to(lit(u"decimal", u"1.5"), integer(2)));
  EXPECT_NE(std::u16string::npos, error.find(u"[err:XPTY0004]")) << narrow(error);
  EXPECT_EQ(u"xs:decimal*", typeOf(compile(to(integer(1), integer(2)))));
}

TEST_F(LogicalRangeTest, RangeIsLazyAndReadsItsOperandsOnce)
{
  TestExpr *end = range(1000000000, 1000000000);
  ASTNode *node = compile(to(integer(1), end));
  Result result = node->createResult(dc(), 0);
  const long before = conf.interrupts;
  for(int i = 1; i <= 1000; ++i) ASSERT_EQ(std::to_string(i), narrow(text(result->next(dc()))));
  EXPECT_EQ(1, end->evaluations());
  EXPECT_EQ(1000, conf.interrupts - before);
}

} // namespace
