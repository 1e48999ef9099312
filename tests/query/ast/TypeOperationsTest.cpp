// Type operations over hand-built trees: instance of, treat as, cast as and
// castable as, with their static folding and their exact error texts, and
// the lazy sequence-type checks under them.
#include "AstTestSupport.hpp"

#include "ast/XQCastAs.hpp"
#include "ast/XQCastableAs.hpp"
#include "ast/XQFunctionConversion.hpp"
#include "ast/XQInstanceOf.hpp"
#include "ast/XQTreatAs.hpp"
#include "context/DynamicContext.hpp"
#include "context/MessageListener.hpp"
#include "runtime/ResultImpl.hpp"
#include "schema/SequenceType.hpp"

using namespace asttest;

namespace {

// Fixture for the type tests. Its helpers allocate every node and type with new(mm), so the tests
// hand them around as plain pointers and never delete them.
class TypeOperationsTest : public AstTest
{
protected:
  // Builds a new type in the XS namespace on each call, so no two trees share one. The name is
  // pooled in mm first, which ties it to the memory manager rather than to the caller's argument.
  SequenceType *type(const XMLCh *name, SequenceType::OccurrenceIndicator occ = SequenceType::EXACTLY_ONE)
  {
    return new(mm) SequenceType(XS, mm->getPooledString(name), occ, mm);
  }
  SequenceType *emptyType() { return new(mm) SequenceType(); }
  // The type is given twice, by name and by index, and nothing here compares the two: a caller
  // must pass a matching pair, such as u"date" with AnyAtomicType::DATE.
  ASTNode *literal(const XMLCh *typeName, const XMLCh *text, AnyAtomicType::AtomicObjectType index)
  {
    return new(mm) XQLiteral(XS, mm->getPooledString(typeName), mm->getPooledString(text), index, mm);
  }
  // A value of `n` items whose static type the test gives.
  TestExpr *opaque(int n, const StaticType &st)
  {
    // The items are the integers 1 to n, so n = 0 gives an empty operand. They stay integers
    // whatever st claims.
    TestExpr *e = range(1, n);
    // The preset replaces the range's own type, so it has to be in place before the node is
    // compiled. For a tree that is evaluated, st should allow the real items: two integers fit
    // DECIMAL_TYPE with 0 to UNLIMITED.
    e->preset().getStaticType() = st;
    // A claimed variable dependency keeps the operand from being treated as a constant and
    // evaluated during compilation. The items still come from the range, so no test has to bind v.
    e->preset().variableUsed(0, u"v");
    return e;
  }
  // Compiles and evaluates in one go, so an error from either phase reaches the caller alike.
  // Tests that care about the phase call compile and eval separately.
  std::u16string run(ASTNode *node) { return eval(compile(node)); }
};

TEST_F(TypeOperationsTest, InstanceOfAnswers)
{
  // The item type is xs:integer in each row; only the number of items and the occurrence indicator
  // vary. Two items fail EXACTLY_ONE but pass ONE_TO_MANY, and zero items pass only where the
  // indicator allows none.
  struct Case
  {
    const char *what;
    int items;
    SequenceType::OccurrenceIndicator occ;
    const char16_t *answer;
  } cases[] = {
    {"(1, 2) instance of xs:integer", 2, SequenceType::EXACTLY_ONE, u"false"},
    {"(1, 2) instance of xs:integer+", 2, SequenceType::ONE_TO_MANY, u"true"},
    {"() instance of xs:integer?", 0, SequenceType::ZERO_OR_ONE, u"true"},
    {"() instance of xs:integer", 0, SequenceType::EXACTLY_ONE, u"false"},
    {"(1) instance of xs:integer*", 1, SequenceType::ZERO_TO_MANY, u"true"},
  };
  for(const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // An operand the compiler cannot see through, so the run-time checks
    // decide.
    ASTNode *operand = opaque(c.items, StaticType(StaticType::DECIMAL_TYPE, 0, StaticType::UNLIMITED));
    // A static type of any number of decimals overlaps xs:integer under each indicator without
    // implying it, so neither true nor false can be settled before evaluation.
    EXPECT_EQ(run(new(mm) XQInstanceOf(operand, type(u"integer", c.occ), mm)), c.answer);
  }
}

TEST_F(TypeOperationsTest, InstanceOfPullsEverythingAndPassesOtherErrors)
{
  TestExpr *operand = opaque(3, StaticType(StaticType::DECIMAL_TYPE, 0, StaticType::UNLIMITED));
  EXPECT_EQ(run(new(mm) XQInstanceOf(operand, type(u"integer", SequenceType::ZERO_TO_MANY), mm)), u"true");
  // The count can never fail for xs:integer*, but each item's type can, so true may be answered
  // only after all three items were seen.
  EXPECT_EQ(operand->pulled(), 3);

  TestExpr *failing = opaque(1, StaticType(StaticType::DECIMAL_TYPE, 0, 1))->failing();
  // Compiled outside errorOf, so the error expected below can come only from evaluation. It must
  // pass through instance of unchanged and not turn into the answer false.
  ASTNode *node = compile(new(mm) XQInstanceOf(failing, type(u"integer"), mm));
  EXPECT_EQ(errorOf([&] { eval(node); }), u"Test failure [err:FOER0000]");
}

TEST_F(TypeOperationsTest, InstanceOfThatCannotHoldIsFoldedToFalse)
{
  ASTNode *node = compile(new(mm) XQInstanceOf(integer(1), type(u"string"), mm));
  // The answer would be false without folding too; only the node type shows that the decision was
  // made at compile time.
  EXPECT_EQ(node->getType(), ASTNode::LITERAL);
  EXPECT_EQ(eval(node), u"false");
}

TEST_F(TypeOperationsTest, TreatAsStaticVerdicts)
{
  // Both checks provably pass: the node goes.
  EXPECT_EQ(compile(new(mm) XQTreatAs(str(u"a"), type(u"string"), mm))->getType(), ASTNode::LITERAL);

  // xs:integer is not exact (a decimal may not be an integer): the type
  // check stays, the cardinality check goes.
  ASTNode *kept = compile(new(mm) XQTreatAs(integer(1), type(u"integer"), mm));
  // ASSERT and not EXPECT, because the casts below are valid only if the node is still an
  // XQTreatAs.
  ASSERT_EQ(kept->getType(), ASTNode::TREAT_AS);
  EXPECT_TRUE(static_cast<XQTreatAs *>(kept)->getDoTypeCheck());
  EXPECT_FALSE(static_cast<XQTreatAs *>(kept)->getDoCardinalityCheck());
  EXPECT_EQ(eval(kept), u"1");

  // treat as item()* checks nothing.
  EXPECT_NE(compile(new(mm) XQTreatAs(range(1, 3), type(u"anyAtomicType", SequenceType::ZERO_TO_MANY), mm))->getType(),
            ASTNode::TREAT_AS);

  // Filled by errorOf with the name of the function that raised the error, which pins the failure
  // to static typing and not to a run-time check.
  std::u16string function;
  EXPECT_EQ(errorOf([&] {
              // Two items can never satisfy exactly one: the static range {2,2} misses {1,1}, so
              // compile itself throws. The message says xs:decimal because the static type of an
              // integer literal is recorded as decimal.
              compile(new(mm) XQTreatAs(seq({integer(1), integer(2)}), type(u"integer"), mm, XQTreatAs::err_XPDY0050));
            },
                    &function),
            u"Expression does not match type xs:integer - the expression has a static type of xs:decimal{2,2} "
            u"[err:XPDY0050]");
  EXPECT_EQ(function, u"XQTreatAs::staticTypingImpl");
}

TEST_F(TypeOperationsTest, TreatAsRunTimeChecks)
{
  // Wide enough in both type and count that the checks which decide these rows are left for run
  // time.
  const StaticType anyAtoms(StaticType::ANY_ATOMIC_TYPE, 0, StaticType::UNLIMITED);
  // The outcome column holds either the result or the complete error text. In the xs:string+ row
  // two items satisfy the count, so it is the type check that fails, and it names the type of the
  // item it found.
  struct Case
  {
    const char *what;
    int items;
    SequenceType *target;
    const char16_t *outcome;
  } cases[] = {
    {"() as xs:integer", 0, type(u"integer"),
     u"Sequence does not match type xs:integer - the sequence does not contain items [err:XPDY0050]"},
    {"(1, 2) as xs:integer?", 2, type(u"integer", SequenceType::ZERO_OR_ONE),
     u"Sequence does not match type xs:integer? - the sequence contains more than one item [err:XPDY0050]"},
    {"(1) as empty-sequence()", 1, emptyType(),
     u"Sequence does not match type empty-sequence() - the sequence contains items [err:XPDY0050]"},
    {"(1, 2) as xs:string+", 2, type(u"string", SequenceType::ONE_TO_MANY),
     u"Sequence does not match type xs:string+ - found item of type {http://www.w3.org/2001/XMLSchema}integer "
     u"[err:XPDY0050]"},
    {"(1, 2, 3) as xs:integer+", 3, type(u"integer", SequenceType::ONE_TO_MANY), u"1,2,3"},
    {"() as xs:integer?", 0, type(u"integer", SequenceType::ZERO_OR_ONE), u""},
  };
  for(const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // Compilation sits outside errorOf: a static error here would break the test instead of
    // passing for a run-time one.
    ASTNode *node = compile(new(mm) XQTreatAs(opaque(c.items, anyAtoms), c.target, mm, XQTreatAs::err_XPDY0050));
    std::u16string out;
    std::u16string err = errorOf([&] { out = eval(node); });
    // When eval throws, out was never assigned, so the error text has to be consulted first.
    EXPECT_EQ(err == u"<no error>" ? out : err, c.outcome);
  }
}

TEST_F(TypeOperationsTest, OccurrenceCheckCountsOnlyAtTheFirstPull)
{
  // After the first pull the check hands over to its input: later items
  // are never counted again, while a type check still sees each one.
  SequenceType *st = type(u"integer", SequenceType::ONE_TO_MANY);
  TestExpr *input = range(1, 4);
  // Calls the check directly, with no treat as node around it, so that only the count is tested
  // and pulls on the input can be observed.
  Result r = st->occurrenceMatches(input->createResult(dc(), 0), nullptr, XQTreatAs::err_XPTY0004);
  EXPECT_EQ(text(r->next(dc())), u"1");
  // One item is enough to satisfy xs:integer+, so the check must not read ahead to learn more.
  EXPECT_EQ(input->pulled(), 1);
  std::u16string rest;
  for(Item::Ptr i = r->next(dc()); i.notNull(); i = r->next(dc())) rest += text(i);
  // Item 1 was already delivered by the first pull. The hand-over must neither repeat it nor lose
  // the item after it, which leaves 2, 3 and 4.
  EXPECT_EQ(rest, u"234");
}

TEST_F(TypeOperationsTest, StaticSubtypes)
{
  // Both the item type and the occurrence range of the given type must fit inside the wanted one.
  // xs:integer? is no subtype of xs:integer because it admits zero items; empty-sequence() fits
  // xs:integer* but not xs:integer+.
  struct Case
  {
    SequenceType *wanted;
    SequenceType *given;
    bool subtype;
  } cases[] = {
    {type(u"integer"), type(u"integer", SequenceType::ZERO_OR_ONE), false},
    {type(u"integer", SequenceType::ZERO_TO_MANY), type(u"integer"), true},
    {type(u"integer", SequenceType::ZERO_OR_ONE), type(u"integer", SequenceType::ZERO_TO_MANY), false},
    {type(u"integer", SequenceType::ZERO_TO_MANY), emptyType(), true},
    {type(u"integer", SequenceType::ONE_TO_MANY), emptyType(), false},
    {type(u"decimal"), type(u"integer"), true},
    {type(u"integer"), type(u"decimal"), false},
  };
  for(const Case &c : cases) {
    // Both types are resolved against the context before they are compared.
    c.wanted->staticResolution(ctx.get());
    c.given->staticResolution(ctx.get());
    // The receiver is the wanted type and the argument the candidate subtype. Swapping them
    // reverses the xs:decimal and xs:integer rows.
    EXPECT_EQ(c.wanted->matches(c.given, ctx.get()), c.subtype);
  }
}

TEST_F(TypeOperationsTest, CastAs)
{
  // A string is cast by its lexical form, so '1.5' is an error for xs:integer and is not truncated
  // to 1. The rows for xs:NOTATION and xs:anyAtomicType fail because of the target alone, whatever
  // the operand is.
  struct Case
  {
    const char *what;
    ASTNode *operand;
    SequenceType *target;
    const char16_t *outcome;
  } cases[] = {
    {"'12' cast as xs:integer", str(u"12"), type(u"integer"), u"12"},
    {"'1.5' cast as xs:integer", str(u"1.5"), type(u"integer"), u"Invalid lexical value [err:FORG0001]"},
    {"() cast as xs:integer", seq({}), type(u"integer"),
     u"The input to a non-optional cast as expression is an empty sequence [err:XPTY0004]"},
    {"() cast as xs:integer?", seq({}), type(u"integer", SequenceType::ZERO_OR_ONE), u""},
    {"(1, 2) cast as xs:string", seq({integer(1), integer(2)}), type(u"string"),
     u"The input to a cast as expression is more than one atomic value [err:XPTY0004]"},
    {"date cast as xs:integer", literal(u"date", u"2020-01-01", AnyAtomicType::DATE), type(u"integer"),
     u"Casting from {http://www.w3.org/2001/XMLSchema}date to {http://www.w3.org/2001/XMLSchema}integer is not "
     u"supported [err:XPTY0004]"},
    {"'3' cast as xs:double", str(u"3"), type(u"double"), u"3"},
    {"cast as xs:NOTATION", str(u"x"), type(u"NOTATION"),
     u"The target type of a cast expression must be an atomic type that is in the in-scope schema types and is "
     u"not xs:NOTATION or xdt:anyAtomicType [err:XPST0080]"},
    {"cast as xs:anyAtomicType", str(u"x"), type(u"anyAtomicType"),
     u"The target type of a cast expression must be an atomic type that is in the in-scope schema types and is "
     u"not xs:NOTATION or xdt:anyAtomicType [err:XPST0080]"},
  };
  for(const Case &c : cases) {
    SCOPED_TRACE(c.what);
    std::u16string out;
    // Both phases run inside errorOf, since a bad target or a constant operand may already fail
    // during compilation.
    std::u16string err = errorOf([&] { out = run(new(mm) XQCastAs(c.operand, c.target, mm)); });
    EXPECT_EQ(err == u"<no error>" ? out : err, c.outcome);
  }
}

TEST_F(TypeOperationsTest, CastErrorsCarryTheCastLocation)
{
  XQCastAs *node = new(mm) XQCastAs(str(u"1.5"), type(u"integer"), mm);
  // Only the cast node is given a location, so finding 7 and 3 in the exception shows that the
  // conversion error took them from the cast. It is set before compile because a constant cast may
  // be evaluated there.
  node->setLocationInfo(u"q.xq", 7, 3);
  try {
    eval(compile(node));
    // Without this, a cast that wrongly succeeded would skip the catch block and the test would
    // pass.
    FAIL() << "no error";
  }
  catch(const XQException &e) {
    EXPECT_EQ(e.getXQueryLine(), 7u);
    EXPECT_EQ(e.getXQueryColumn(), 3u);
  }
}

TEST_F(TypeOperationsTest, CastToQNameIsFoldedOrRejectedStatically)
{
  // The prefix of a literal string can be resolved during compilation, so the cast ends up as a
  // QName constant.
  ASTNode *folded = compile(new(mm) XQCastAs(str(u"xs:x"), type(u"QName"), mm));
  EXPECT_EQ(folded->getType(), ASTNode::QNAME_LITERAL);

  // Here the string would be known only at run time, so the cast is refused from its static type.
  // The operand is never evaluated, which is why integer items behind a STRING_TYPE claim do no
  // harm.
  EXPECT_EQ(errorOf([&] {
              compile(new(mm) XQCastAs(opaque(1, StaticType(StaticType::STRING_TYPE)), type(u"QName"), mm));
            }),
            u"Only a subtype of xs:QName can be cast to a subtype of xs:QName [err:XPTY0004]");
  // An empty operand has no value to convert, so the QName restriction does not reject it when the
  // target is optional.
  EXPECT_EQ(run(new(mm) XQCastAs(seq({}), type(u"QName", SequenceType::ZERO_OR_ONE), mm)), u"");
}

TEST_F(TypeOperationsTest, CastableAs)
{
  // Most operands repeat those of the cast as table. What raises an error there must come back as
  // false here: two items, a string that does not parse, or a date, which has no cast to
  // xs:integer.
  struct Case
  {
    const char *what;
    ASTNode *operand;
    SequenceType *target;
    const char16_t *answer;
  } cases[] = {
    {"() castable as xs:integer", seq({}), type(u"integer"), u"false"},
    {"() castable as xs:integer?", seq({}), type(u"integer", SequenceType::ZERO_OR_ONE), u"true"},
    {"(1, 2) castable as xs:integer", seq({integer(1), integer(2)}), type(u"integer"), u"false"},
    {"'abc' castable as xs:integer", str(u"abc"), type(u"integer"), u"false"},
    {"'12' castable as xs:integer", str(u"12"), type(u"integer"), u"true"},
    {"'1.5' castable as xs:integer", str(u"1.5"), type(u"integer"), u"false"},
    {"date castable as xs:integer", literal(u"date", u"2020-01-01", AnyAtomicType::DATE), type(u"integer"),
     u"false"},
  };
  for(const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // Not wrapped in errorOf, so an error that escapes castable as fails the test.
    EXPECT_EQ(run(new(mm) XQCastableAs(c.operand, c.target, mm)), c.answer);
  }
}

TEST_F(TypeOperationsTest, CastableToQNameLiteralIsFolded)
{
  ASTNode *bound = compile(new(mm) XQCastableAs(str(u"xs:x"), type(u"QName"), mm));
  EXPECT_EQ(bound->getType(), ASTNode::LITERAL);
  EXPECT_EQ(eval(bound), u"true");
  // An unbound prefix is an answer, not an error: the node is folded to false just as the bound
  // one is folded to true.
  ASTNode *unbound = compile(new(mm) XQCastableAs(str(u"nope:x"), type(u"QName"), mm));
  EXPECT_EQ(unbound->getType(), ASTNode::LITERAL);
  EXPECT_EQ(eval(unbound), u"false");

  // A forbidden target is a mistake in the query and not a property of the value, so it still
  // raises a static error instead of answering false.
  EXPECT_EQ(errorOf([&] { compile(new(mm) XQCastableAs(str(u"x"), type(u"NOTATION"), mm)); }),
            u"The target type of a castable expression must be an atomic type that is in the in-scope schema types "
            u"and is not xs:NOTATION or xdt:anyAtomicType [err:XPST0080]");
}

TEST_F(TypeOperationsTest, FunctionConversionBecomesTheConversionChain)
{
  // An xs:integer arrives as an xs:double; the placeholder is gone.
  ASTNode *q = compile(new(mm) XQFunctionConversion(integer(3), type(u"double"), mm));
  EXPECT_NE(q->getType(), ASTNode::FUNCTION_CONVERSION);
  EXPECT_EQ(typeOf(q), u"xs:double");
  // The item itself is fetched because its text proves nothing: an xs:double of 3 also prints as
  // 3. Its type name shows that the conversion really took place.
  Item::Ptr value = q->createResult(dc(), 0)->next(dc());
  EXPECT_EQ(std::u16string(value->getTypeName()), u"double");

  // A mismatch is reported where the declared type was written.
  SequenceType *declared = type(u"integer");
  declared->setLocationInfo(u"q.xsl", 12, 5);
  try {
    compile(new(mm) XQFunctionConversion(str(u"x"), declared, mm));
    FAIL() << "no error";
  }
  catch(const XQException &e) {
    EXPECT_EQ(e.getXQueryLine(), 12u);
  }
}

TEST_F(TypeOperationsTest, XPath1CompatibleConversionTakesTheFirstItem)
{
  // Must be on before convertFunctionArg is called, since that call receives the context and
  // builds the conversion.
  ctx->setXPath1CompatibilityMode(true);
  // Results are written as value:type. For (1, 2, 3) as xs:string the first item, 1, is kept and
  // converted, giving 1:string. An empty argument for xs:string? becomes one zero-length string,
  // although the type would allow no item at all. Text that is no number becomes NaN instead of
  // raising an error.
  struct Case
  {
    const char *what;
    ASTNode *arg;
    SequenceType *declared;
    const char16_t *result;
  } cases[] = {
    {"(1, 2, 3) as xs:string", seq({integer(1), integer(2), integer(3)}), type(u"string"), u"1:string"},
    {"() as xs:string?", seq({}), type(u"string", SequenceType::ZERO_OR_ONE), u":string"},
    {"'abc' as xs:double", str(u"abc"), type(u"double"), u"NaN:double"},
    {"() as xs:double", seq({}), type(u"double"), u"NaN:double"},
    {"(5, 6) as xs:integer", seq({integer(5), integer(6)}), type(u"integer"), u"5:integer"},
  };
  for(const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // convertFunctionArg returns a tree that still has to be compiled before it can be evaluated.
    ASTNode *q = compile(c.declared->convertFunctionArg(c.arg, ctx.get(), false, nullptr));
    std::u16string out;
    Result r = q->createResult(dc(), 0);
    for(Item::Ptr i = r->next(dc()); i.notNull(); i = r->next(dc())) {
      if(!out.empty()) out += u",";
      // With the type name appended, a zero-length string item shows up as ":string" and cannot be
      // confused with a result that has no items.
      out += text(i) + u":" + i->getTypeName();
    }
    EXPECT_EQ(out, c.result);
  }
  ctx->setXPath1CompatibilityMode(false);
}

// Collects warning texts in order of arrival. Each is copied into a string of its own, so it
// outlives the message pointer; locations and trace calls are ignored.
class Warnings : public MessageListener
{
public:
  void warning(const XMLCh *message, const LocationInfo *) override { texts.push_back(message); }
  void trace(const XMLCh *, const Sequence &, const LocationInfo *, const DynamicContext *) override {}
  std::vector<std::u16string> texts;
};

TEST_F(TypeOperationsTest, LintWarningForChecksThatMayFail)
{
  Warnings listener;
  // The context holds a pointer to a local object, so it has to be detached again before the test
  // returns.
  ctx->setMessageListener(&listener);
  ctx->setDoLintWarnings(true);
  // An xs:integer? value where exactly one is wanted: the cardinality
  // verdict is doubtful.
  const StaticType maybe(StaticType::DECIMAL_TYPE, 0, 1);
  compile(new(mm) XQTreatAs(opaque(1, maybe), type(u"integer"), mm));
  // ASSERT, because the next check indexes the first text.
  ASSERT_EQ(listener.texts.size(), 1u);
  EXPECT_EQ(listener.texts[0],
            u"The expression might not match type xs:integer - the expression has a static type of xs:decimal?");
  // A treat as written in the query never warns.
  compile(new(mm) XQTreatAs(opaque(1, maybe), type(u"integer"), mm, XQTreatAs::err_XPDY0050));
  // The list is not cleared between the two compilations, so a count still at one means that the
  // second added nothing.
  EXPECT_EQ(listener.texts.size(), 1u);
  ctx->setMessageListener(nullptr);
}

} // namespace
