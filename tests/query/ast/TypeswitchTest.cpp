// Typeswitch over hand-built trees: the case chosen at compile time for a
// constant operand, pruning by static types for a variable one, run-time
// choice with bound variables, and the variable store restored after an
// error.
#include "AstTestSupport.hpp"

#include <vector>

#include "ast/XQTypeswitch.hpp"
#include "context/DynamicContext.hpp"
#include "schema/SequenceType.hpp"

using namespace asttest;

namespace {

// A case body that notes when it is given back.
class Tracked : public TestExpr
{
public:
  Tracked(int value, std::vector<int> *released, XPath2MemoryManager *mm)
    : TestExpr(value, value, mm), value_(value), released_(released)
  {
  }
  void release() override
  {
    released_->push_back(value_);
    TestExpr::release();
  }

private:
  int value_;
  std::vector<int> *released_;
};

class TypeswitchTest : public AstTest
{
protected:
  std::vector<int> released;
  Tracked *tracked(int value) { return new(mm) Tracked(value, &released, mm); }
  SequenceType *type(const XMLCh *name, SequenceType::OccurrenceIndicator occ = SequenceType::EXACTLY_ONE)
  {
    return new(mm) SequenceType(XS, mm->getPooledString(name), occ, mm);
  }
  XQTypeswitch::Case *when(SequenceType *st, ASTNode *expr, const XMLCh *var = nullptr)
  {
    return new(mm) XQTypeswitch::Case(var == nullptr ? nullptr : mm->getPooledString(var), st, expr);
  }
  XQTypeswitch *typeswitch(ASTNode *operand, std::initializer_list<XQTypeswitch::Case *> cases,
                           XQTypeswitch::Case *otherwise)
  {
    XQTypeswitch::Cases *v = new(mm->allocate(sizeof(XQTypeswitch::Cases)))
      XQTypeswitch::Cases(XQTypeswitch::Cases::allocator_type(mm));
    for(XQTypeswitch::Case *c : cases) v->push_back(c);
    return new(mm) XQTypeswitch(operand, v, otherwise, mm);
  }
  // An operand that reads a variable, so that only its static type is
  // known to the compiler.
  TestExpr *opaque(int n, const StaticType &st)
  {
    TestExpr *e = range(1, n);
    e->preset().getStaticType() = st;
    e->preset().variableUsed(0, u"v");
    return e;
  }
};

TEST_F(TypeswitchTest, ConstantOperandIsDecidedAtCompileTime)
{
  // typeswitch (1) case xs:string return 1 case xs:integer return 2
  // default return 3
  XQTypeswitch *ts = typeswitch(integer(1), {when(type(u"string"), integer(1)), when(type(u"integer"), integer(2))},
                                when(nullptr, integer(3)));
  ASTNode *q = compile(ts);
  ASSERT_EQ(q, ts);
  EXPECT_TRUE(ts->getCases()->empty());
  EXPECT_EQ(ts->getDefaultCase()->getSequenceType(), nullptr);
  EXPECT_EQ(eval(q), u"2");
}

TEST_F(TypeswitchTest, StaticTypesPruneTheCases)
{
  // An xs:integer operand: xs:string never matches, xs:integer may (it is
  // not exact), xs:decimal always does and becomes the default, and what
  // follows it is dropped.
  ASTNode *operand = opaque(1, StaticType(StaticType::DECIMAL_TYPE));
  XQTypeswitch::Case *maybe = when(type(u"integer"), str(u"integer"));
  XQTypeswitch::Case *always = when(type(u"decimal"), str(u"decimal"));
  XQTypeswitch *ts = typeswitch(operand,
                                {when(type(u"string"), str(u"string")), maybe, always,
                                 when(type(u"double"), str(u"double"))},
                                when(nullptr, str(u"default")));
  compile(ts);
  ASSERT_EQ(ts->getCases()->size(), 1u);
  EXPECT_EQ((*ts->getCases())[0], maybe);
  EXPECT_EQ(ts->getDefaultCase(), always);
  EXPECT_EQ(eval(ts), u"integer");
  EXPECT_EQ(typeOf(ts), u"xs:string");
}

TEST_F(TypeswitchTest, PrunedCasesAreReleased)
{
  // Pruned by static type: the xs:string case (1), the cases after the
  // xs:decimal case that always matches (4), and the former default (5).
  XQTypeswitch *pruned = typeswitch(opaque(1, StaticType(StaticType::DECIMAL_TYPE)),
                                    {when(type(u"string"), tracked(1)), when(type(u"integer"), tracked(2)),
                                     when(type(u"decimal"), tracked(3)), when(type(u"double"), tracked(4))},
                                    when(nullptr, tracked(5)));
  compile(pruned);
  EXPECT_EQ(released, (std::vector<int>{1, 5, 4}));
  EXPECT_EQ(eval(pruned), u"2");

  // Decided at compile time: every case but the chosen one (7).
  released.clear();
  XQTypeswitch *decided = typeswitch(integer(1), {when(type(u"string"), tracked(6)), when(type(u"integer"), tracked(7)),
                                                 when(type(u"decimal"), tracked(8))},
                                     when(nullptr, tracked(9)));
  compile(decided);
  EXPECT_EQ(released, (std::vector<int>{6, 8, 9}));
  EXPECT_EQ(eval(decided), u"7");

  // No case matches: the default stays.
  released.clear();
  XQTypeswitch *none = typeswitch(integer(1), {when(type(u"string"), tracked(10))}, when(nullptr, tracked(11)));
  compile(none);
  EXPECT_EQ(released, (std::vector<int>{10}));
  EXPECT_EQ(eval(none), u"11");
}

TEST_F(TypeswitchTest, RunTimeChoiceAndBoundVariables)
{
  const StaticType many(StaticType::DECIMAL_TYPE, 0, StaticType::UNLIMITED);
  struct Case
  {
    const char *what;
    int items;
    SequenceType *first;
    SequenceType *second;
    const char16_t *result;
  } cases[] = {
    {"two items: xs:integer, xs:integer+", 2, type(u"integer"), type(u"integer", SequenceType::ONE_TO_MANY),
     u"second:,1,2"},
    {"two items: xs:anyAtomicType, xs:integer*", 2, type(u"anyAtomicType"),
     type(u"integer", SequenceType::ZERO_TO_MANY), u"second:,1,2"},
    {"one item: xs:integer, xs:integer+", 1, type(u"integer"), type(u"integer", SequenceType::ONE_TO_MANY),
     u"first:,1"},
    {"nothing matches: the default sees the whole value", 3, type(u"string"), type(u"integer"), u"default:,1,2,3"},
  };
  for(const Case &c : cases) {
    SCOPED_TRACE(c.what);
    XQTypeswitch *ts =
      typeswitch(opaque(c.items, many),
                 {when(c.first, seq({str(u"first:"), var(u"a")}), u"a"),
                  when(c.second, seq({str(u"second:"), var(u"b")}), u"b")},
                 when(nullptr, seq({str(u"default:"), var(u"d")}), u"d"));
    EXPECT_EQ(eval(compile(ts)), c.result);
  }
}

TEST_F(TypeswitchTest, UnusedCaseVariableIsDropped)
{
  XQTypeswitch::Case *c = when(type(u"integer"), str(u"x"), u"unused");
  XQTypeswitch *ts = typeswitch(opaque(1, StaticType(StaticType::DECIMAL_TYPE, 0, 1)), {c}, when(nullptr, str(u"d")));
  compile(ts);
  EXPECT_FALSE(c->isVariableUsed());
  EXPECT_EQ(eval(ts), u"x");
}

TEST_F(TypeswitchTest, VariableStoreIsRestoredAfterAnError)
{
  TestExpr *failing = range(1, 1)->failing();
  failing->preset().variableUsed(0, u"x");
  XQTypeswitch *ts = typeswitch(opaque(1, StaticType(StaticType::DECIMAL_TYPE, 0, 1)),
                                {when(type(u"integer"), failing, u"x")}, when(nullptr, str(u"d")));
  compile(ts);
  const VariableStore *before = ctx->getVariableStore();
  EXPECT_EQ(errorOf([&] { eval(ts); }), u"Test failure [err:FOER0000]");
  EXPECT_EQ(ctx->getVariableStore(), before);
}

TEST_F(TypeswitchTest, UpdatingOperandIsRefused)
{
  XQTypeswitch *ts = typeswitch(range(1, 1)->updating(), {}, when(nullptr, str(u"d")));
  EXPECT_EQ(errorOf([&] { compile(ts); }),
            u"It is a static error for the operand expression of a typeswitch expression to be an updating "
            u"expression [err:XUST0001]");
}

} // namespace
