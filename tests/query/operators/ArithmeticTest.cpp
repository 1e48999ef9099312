// Arithmetic operators: the value tables of each operator, the static
// typing rules and the lazy evaluation with its error positions.
#include "QueryTestSupport.hpp"

#include "ast/XQIf.hpp"
#include "operators/Divide.hpp"
#include "operators/IntegerDivide.hpp"
#include "operators/Minus.hpp"
#include "operators/Mod.hpp"
#include "ast/Multiply.hpp"
#include "operators/Plus.hpp"
#include "operators/UnaryMinus.hpp"

namespace {

using namespace qtest;

// One row of the execute table. A null type stands for an empty operand. The expected text is the
// type and value of the result, "()" for an empty result, or "!" followed by the error message.
struct Pair
{
  const char *op;
  const XMLCh *type1, *value1, *type2, *value2;
  const XMLCh *expected;
};

class ArithmeticTest : public QueryTest
{
protected:
  // Builds the node for an operator name with a as the left and b as the right operand. A name
  // that matches none of the five tests gives Mod, which is how "mod" is reached. The nodes are
  // allocated from mm, so no test deletes them.
  ArithmeticOperator *make(const std::string &op, ASTNode *a, ASTNode *b)
  {
    VectorOfASTNode v = args({a, b});
    if(op == "+") return new(mm) Plus(v, mm);
    if(op == "-") return new(mm) Minus(v, mm);
    if(op == "*") return new(mm) Multiply(v, mm);
    if(op == "div") return new(mm) Divide(v, mm);
    if(op == "idiv") return new(mm) IntegerDivide(v, mm);
    return new(mm) Mod(v, mm);
  }
  // A null type gives a null value, the form in which execute receives an empty sequence; the
  // lexical text is not read then.
  AnyAtomicType::Ptr maybe(const XMLCh *type, const XMLCh *lexical)
  {
    return type == nullptr ? AnyAtomicType::Ptr() : atom(type, lexical);
  }
};

// The value of each pair as execute computes it; the static typing of a
// tree would refuse most of the error rows before they run.
TEST_F(ArithmeticTest, ExecuteTables)
{
  // Integer division truncates toward zero, so -7 idiv 2 is -3 and not -4, and mod keeps the
  // dividend's sign: -7 is 2 times -3 plus -1. A zero divisor is reported before a NaN dividend,
  // as NaN idiv 0 shows. Dates follow the calendar: 2020 is a leap year, so 28 February plus two
  // days is 1 March, and 31 January plus one month is cut back to 29 February. A time wraps at
  // midnight, 23:00 plus two hours being 01:00.
  const Pair cases[] = {
    {"idiv", u"integer", u"7", u"integer", u"2", u"integer 3"},
    {"idiv", u"integer", u"-7", u"integer", u"2", u"integer -3"},
    {"idiv", u"integer", u"7", u"integer", u"-2", u"integer -3"},
    {"idiv", u"double", u"7.5", u"integer", u"2", u"integer 3"},
    {"idiv", u"decimal", u"7.5", u"integer", u"2", u"integer 3"},
    {"idiv", u"integer", u"5", u"double", u"INF", u"integer 0"},
    {"idiv", u"integer", u"5", u"integer", u"0", u"!Division by zero [err:FOAR0001]"},
    {"idiv", u"double", u"NaN", u"integer", u"0", u"!Division by zero [err:FOAR0001]"},
    {"idiv", u"double", u"INF", u"integer", u"2", u"!Either operand is NaN or the dividend is INF or -INF [err:FOAR0002]"},
    {"idiv", u"integer", u"5", u"double", u"NaN", u"!Either operand is NaN or the dividend is INF or -INF [err:FOAR0002]"},
    {"idiv", u"string", u"5", u"integer", u"2",
     u"!An attempt to integer divide a non numeric type to a numeric type has occurred [err:XPTY0004]"},
    {"div", u"integer", u"1", u"integer", u"0", u"!Division by zero [err:FOAR0001]"},
    {"div", u"double", u"1.0e0", u"integer", u"0", u"double INF"},
    {"div", u"integer", u"1", u"integer", u"4", u"decimal 0.25"},
    {"div", u"dayTimeDuration", u"P2D", u"dayTimeDuration", u"P1D", u"decimal 2"},
    {"div", u"dayTimeDuration", u"P2D", u"integer", u"0", u"!Overflow in duration operation [err:FODT0002]"},
    {"div", u"dayTimeDuration", u"P2D", u"double", u"NaN", u"!Cannot divide a duration by NaN [err:FOCA0005]."},
    {"div", u"integer", u"1", u"dayTimeDuration", u"P1D",
     u"!An attempt to divide a numeric type by a non-numeric type has occurred [err:XPTY0004]"},
    {"div", u"dayTimeDuration", u"P1D", u"string", u"a",
     u"!An attempt to divide an xs:duration by an invalid type has occured [err:XPTY0004]"},
    {"div", u"string", u"a", u"integer", u"1", u"!The operator div has been called on invalid operand types [err:XPTY0004]"},
    {"*", u"integer", u"2", u"dayTimeDuration", u"PT1H", u"dayTimeDuration PT2H"},
    {"*", u"dayTimeDuration", u"PT1H", u"integer", u"2", u"dayTimeDuration PT2H"},
    {"*", u"yearMonthDuration", u"P1M", u"double", u"NaN", u"!Cannot multiply a duration by NaN [err:FOCA0005]."},
    {"*", u"dayTimeDuration", u"P1D", u"dayTimeDuration", u"P1D",
     u"!The operator * has been called on invalid operand types [err:XPTY0004]"},
    {"*", u"integer", u"2", u"string", u"a",
     u"!An attempt to multiply a non numeric type to a numeric type has occurred [err:XPTY0004]"},
    {"*", u"duration", u"P1D", u"integer", u"2", u"!The operator * has been called on invalid operand types [err:XPTY0004]"},
    {"mod", u"integer", u"7", u"integer", u"0", u"!Division by zero [err:FOAR0001]"},
    {"mod", u"integer", u"-7", u"integer", u"2", u"integer -1"},
    {"mod", u"string", u"a", u"integer", u"2", u"!The operator mod has been called on invalid operand types [err:XPTY0004]"},
    {"mod", u"integer", u"7", u"string", u"a",
     u"!An attempt to mod a non numeric type to a numeric type has occurred [err:XPTY0004]"},
    {"+", nullptr, nullptr, u"string", u"a", u"()"},
    {"+", u"integer", u"1", u"string", u"a",
     u"!An attempt to add a non numeric type to a numeric type has occurred [err:XPTY0004]"},
    {"+", u"string", u"a", u"integer", u"1",
     u"!The operator add ('+') has been called on invalid operand types [err:XPTY0004]"},
    {"+", u"integer", u"1", u"double", u"1.5", u"double 2.5"},
    {"+", u"date", u"2020-02-28", u"dayTimeDuration", u"P2D", u"date 2020-03-01"},
    {"+", u"dayTimeDuration", u"P2D", u"date", u"2020-02-28", u"date 2020-03-01"},
    {"+", u"yearMonthDuration", u"P1M", u"dateTime", u"2020-01-31T00:00:00", u"dateTime 2020-02-29T00:00:00"},
    {"+", u"time", u"23:00:00", u"dayTimeDuration", u"PT2H", u"time 01:00:00"},
    {"+", u"yearMonthDuration", u"P1M", u"time", u"10:00:00",
     u"!An invalid attempt to add to xdt:yearMonthDuration type has occurred [err:XPTY0004]"},
    {"+", u"dayTimeDuration", u"P1D", u"yearMonthDuration", u"P1M",
     u"!An invalid attempt to add to xdt:dayTimeDuration type has occurred [err:XPTY0004]"},
    {"+", u"date", u"2020-01-01", u"duration", u"P1D",
     u"!An invalid attempt to add to xs:date type has occurred [err:XPTY0004]"},
    {"-", u"date", u"2020-03-01", u"date", u"2020-02-01", u"dayTimeDuration P29D"},
    {"-", u"dateTime", u"2020-03-01T00:00:00Z", u"dateTime", u"2020-03-01T01:30:00Z", u"dayTimeDuration -PT1H30M"},
    {"-", u"time", u"10:00:00", u"time", u"09:00:00", u"dayTimeDuration PT1H"},
    {"-", u"dayTimeDuration", u"P1D", u"date", u"2020-01-01",
     u"!An invalid attempt to subtract from xdt:dayTimeDuration type has occurred [err:XPTY0004]"},
    {"-", u"integer", u"1", u"string", u"a",
     u"!An attempt to subtract a non numeric type from a numeric type has occurred [err:XPTY0004]"},
    {"-", u"string", u"a", u"integer", u"1",
     u"!The operator subtract ('-') has been called on invalid operand types [err:XPTY0004]"},
    {"-", u"integer", u"1", nullptr, nullptr, u"()"},
  };
  for(const Pair &c : cases) {
    // The empty operands only fill the two argument places, because execute is handed its values
    // directly.
    ArithmeticOperator *op = make(c.op, empty(), empty());
    AnyAtomicType::Ptr a = maybe(c.type1, c.value1), b = maybe(c.type2, c.value2);
    // The call is passed as a lambda so that it runs inside value, where an exception can become
    // the "!" text that the error rows expect.
    EXPECT_EQ(c.expected, value([&]() { return op->execute(a, b, dc()); }))
      << c.op << " " << narrow(c.value1 ? c.value1 : u"()") << " " << narrow(c.value2 ? c.value2 : u"()");
  }
}

TEST_F(ArithmeticTest, PlusReportsAtTheGivenLocation)
{
  LocationInfo where;
  where.setLocationInfo(u"sum.xq", 7, 3);
  // Caught by hand because the test needs the line and the function name from the exception, which
  // the error text alone does not give.
  try {
    Plus::plus(atom(u"integer", u"1"), atom(u"string", u"a"), dc(), &where);
    // Reached only if plus returns normally. FAIL leaves the test by a return and does not end up
    // in the catch below.
    FAIL();
  }
  catch(const XQException &e) {
    EXPECT_EQ(7u, e.getXQueryLine());
    EXPECT_EQ(std::u16string(u"add"), e.getCppFunction());
  }
}

TEST_F(ArithmeticTest, StaticTyping)
{
  // Each row is a tree and either the static type that compiling gives it or "!" and the error
  // that compiling raises. Adding a string is refused at this stage, but idiv by a string is not:
  // it types as xs:decimal, and the error appears only in execute. The XQIf row has an empty else
  // branch, which is why its sum may be empty and the type ends in "?".
  struct Case
  {
    ASTNode *node;
    const XMLCh *expected;
  } cases[] = {
    {make("+", integer(1), str(u"a")), u"!The operator plus has been called on invalid operand types [err:XPTY0004]"},
    {make("-", lit(u"date", u"2020-01-01"), lit(u"date", u"2020-01-02")), u"xs:dayTimeDuration"},
    {make("+", lit(u"date", u"2020-01-01"), lit(u"dayTimeDuration", u"P1D")), u"xs:date"},
    {make("+", integer(1), new(mm) XQIf(range(1, 1), integer(2), empty(), mm)), u"xs:decimal?"},
    {make("idiv", integer(1), str(u"a")), u"xs:decimal"},
    {make("div", dbl(u"1"), integer(2)), u"xs:double"},
    {make("*", integer(2), lit(u"yearMonthDuration", u"P1M")), u"xs:yearMonthDuration"},
    {new(mm) UnaryMinus(false, args({str(u"a")}), mm),
     u"!The operator uminus has been called on invalid operand types [err:XPTY0004]"},
    {new(mm) UnaryMinus(false, args({lit(u"untypedAtomic", u"2")}), mm), u"xs:double"},
  };
  for(Case &c : cases) {
    std::u16string got;
    try {
      // The type is read from the node that compile returns, since compiling may replace the node
      // it was given.
      got = typeOf(compile(c.node));
    }
    catch(const XQException &e) {
      // The mark keeps an error message from being mistaken for the name of a type.
      got = std::u16string(u"!") + e.getError();
    }
    EXPECT_EQ(c.expected, got);
  }
}

TEST_F(ArithmeticTest, EvaluationThroughTheTree)
{
  // An empty operand makes the sum empty, and an empty result prints as no text at all.
  EXPECT_EQ(u"", run(make("+", empty(), integer(1))));
  // The untyped "1" is converted to a number before the addition, whereas a string operand would
  // be refused.
  EXPECT_EQ(u"3", run(make("+", lit(u"untypedAtomic", u"1"), integer(2))));
  // The first argument of UnaryMinus chooses the sign: false negates, true is the unary plus.
  EXPECT_EQ(u"-5", run(new(mm) UnaryMinus(false, args({integer(5)}), mm)));
  TestExpr *oneOrTwo = range(1, 2);
  // The operand claims one or two decimal items, so its static type alone does not settle whether
  // it fits item()?. The two items it really yields then break the limit.
  oneOrTwo->preset().getStaticType() = StaticType(StaticType::DECIMAL_TYPE, 1, 2);
  EXPECT_EQ(u"!Sequence does not match type item()? - the sequence contains more than one item [err:XPTY0004]",
            run(make("+", oneOrTwo, integer(1))));

  // Both operands fail: the right operand is evaluated first.
  EXPECT_EQ(u"!Test failure [err:FOER0000]",
            run(make("+", make("idiv", integer(5), integer(0)), range(1, 1)->failing())));

  // XPath 1.0 compatibility takes the first item of a longer operand.
  ctx->setXPath1CompatibilityMode(true);
  // Only the 1 of the left operand is used, so the sum is 1 + 10. The mode is switched on after
  // the other checks because it would change the answer for the two-item operand above.
  EXPECT_EQ(u"11", run(make("+", range(1, 2), integer(10))));
}

TEST_F(ArithmeticTest, RunTimeErrorsCarryTheOperatorsPosition)
{
  ArithmeticOperator *op = make("idiv", integer(5), integer(0));
  // Set before compiling, so that the position is already on the node when the tree is built from
  // it.
  op->setLocationInfo(u"q.xq", 4, 9);
  // Compiling stands outside the try block: 5 idiv 0 has constant operands, yet the error must
  // wait until the tree is evaluated, and one raised here would fail the test.
  ASTNode *node = compile(op);
  try {
    eval(node);
    FAIL();
  }
  catch(const XQException &e) {
    EXPECT_EQ(4u, e.getXQueryLine());
    EXPECT_EQ(9u, e.getXQueryColumn());
  }
}

TEST_F(ArithmeticTest, UnaryPlusLeavesOnlyOverNumbers)
{
  ASTNode *overNumber = compile(new(mm) UnaryMinus(true, args({integer(5)}), mm));
  // Over a value known to be a number the plus has nothing to do, so compile answers with a node
  // that is no longer an operator.
  EXPECT_NE(ASTNode::OPERATOR, overNumber->getType());
  EXPECT_EQ(u"5", eval(overNumber));

  // A string or a number: statically fine, so the node stays and checks
  // the value it finds.
  ASTNode *mixed = new(mm) XQIf(range(1, 1), str(u"a"), integer(1), mm);
  ASTNode *overMixed = compile(new(mm) UnaryMinus(true, args({mixed}), mm));
  EXPECT_EQ(ASTNode::OPERATOR, overMixed->getType());
  // The condition yields 1, which counts as true, so the string branch is taken and the number is
  // never chosen. The message speaks of unary minus although the node is a plus, as one class
  // serves both signs.
  EXPECT_EQ(u"!An attempt to apply unary minus a non numeric type has occurred [err:XPTY0004]", run(overMixed));
}

TEST_F(ArithmeticTest, UpdatingOperandIsRefused)
{
  // The atomisation over the operand is the first to refuse it.
  std::u16string error = errorOf([&]() { compile(make("*", integer(1), range(1, 1)->updating())); });
  // Only the error code is looked for, so the wording of the message may change without breaking
  // the test.
  EXPECT_NE(std::u16string::npos, error.find(u"[err:XUST0001]"));
}

} // namespace
