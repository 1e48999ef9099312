// The tree copier over operators: each operator class is rebuilt with its
// own fields over copies of its operands, and the copy evaluates as the
// original does.
#include "QueryTestSupport.hpp"

#include "functions/FunctionCodepointEqual.hpp"
#include "ast/XQFunction.hpp"
#include "ast/And.hpp"
#include "ast/Equals.hpp"
#include "ast/GeneralComp.hpp"
#include "operators/Minus.hpp"
#include "ast/Or.hpp"
#include "operators/Range.hpp"
#include "operators/UnaryMinus.hpp"

namespace {

using namespace qtest;

class OperatorCopyTest : public QueryTest
{
protected:
  // for $x in (1, 2) return `op`, compiled and copied: both give `expected`,
  // and the original stays whole when the copy is released.
  void expectCopy(ASTNode *op, const std::u16string &expected)
  {
    ASTNode *original = compile(flwor(forClause(start(), u"x", seq({integer(1), integer(2)})), op));
    ASTNode *copy = original->copy(dc());
    EXPECT_EQ(typeOf(original), typeOf(copy));
    EXPECT_EQ(expected, eval(copy));
    copy->release();
    EXPECT_EQ(expected, eval(original));
  }
  ASTNode *x() { return var(u"x"); }
};

TEST_F(OperatorCopyTest, EachOperatorClassIsRebuiltWithItsFields)
{
  expectCopy(new(mm) Minus(args({x(), integer(7)}), mm), u"-6,-5");
  expectCopy(new(mm) UnaryMinus(false, args({x()}), mm), u"-1,-2");
  expectCopy(new(mm) Equals(args({x(), integer(2)}), mm), u"false,true");
  expectCopy(new(mm) And(args({x(), seq({})}), mm), u"false,false");
  expectCopy(new(mm) Or(args({seq({}), x()}), mm), u"true,true");
  expectCopy(new(mm) Range(args({x(), integer(2)}), mm), u"1,2,2");
  // The operation and the XPath 1.0 mode travel with the copy.
  expectCopy(new(mm) GeneralComp(GeneralComp::LESS_THAN, args({x(), integer(2)}), mm), u"true,false");
  expectCopy(new(mm) GeneralComp(GeneralComp::GREATER_THAN_EQUAL, args({x(), integer(2)}), mm), u"false,true");
  ctx->setXPath1CompatibilityMode(true);
  ASTNode *compat = compile(new(mm) GeneralComp(GeneralComp::EQUAL, args({integer(1), str(u"1")}), mm));
  ctx->setXPath1CompatibilityMode(false);
  EXPECT_EQ(u"true", eval(compat->copy(dc())));
}

// A built-in function is rebuilt through the context's function table:
// the copy is a new function object over copies of the arguments.
TEST_F(OperatorCopyTest, BuiltInFunctionsAreRebuiltThroughTheFunctionTable)
{
  ASTNode *concat = dc()->lookUpFunction(XQFunction::XMLChFunctionURI, u"concat",
                                         args({x(), str(u"a")}));
  expectCopy(concat, u"1a,2a");
  ASTNode *codepoints = new(mm) FunctionCodepointEqual(caseBlind(), args({str(u"b"), str(u"b")}), mm);
  ASTNode *original = compile(codepoints);
  ASTNode *copy = original->copy(dc());
  ASSERT_EQ(ASTNode::FUNCTION, copy->getType());
  EXPECT_EQ(static_cast<FunctionCodepointEqual *>(original)->getCollation(),
            static_cast<FunctionCodepointEqual *>(copy)->getCollation());
  EXPECT_EQ(eval(original), eval(copy));
}

} // namespace
