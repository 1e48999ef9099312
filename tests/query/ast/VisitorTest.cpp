// The optimiser protocol: pass chains, the kind table and its dispatch, the
// releaser and the copier on the core nodes.
#include "AstTestSupport.hpp"

#include <stdexcept>

#include "ast/ASTWalker.hpp"
#include "ast/ExpressionDepth.hpp"
#include "ast/XQEffectiveBooleanValue.hpp"
#include "ast/XQIf.hpp"
#include "context/DynamicContext.hpp"
#include "items/ATDecimalOrDerived.hpp"
#include "ast/ASTVisitor.hpp"
#include "ast/Optimizer.hpp"

using namespace asttest;

namespace {

// Records the order of the passes of a chain and replaces the node it is
// given by `replacement` when one is set.
class Pass : public Optimizer
{
public:
  Pass(std::string name, std::string *log, Optimizer *parent, ASTNode *replacement = nullptr)
    : Optimizer(parent), name_(name), log_(log), replacement_(replacement) {}
  ~Pass() override { *log_ += "~" + name_; }
  ASTNode *seen = nullptr;

protected:
  ASTNode *optimize(ASTNode *item) override
  {
    *log_ += name_;
    seen = item;
    return replacement_ != nullptr ? replacement_ : item;
  }
  void resetInternal() override { *log_ += "r" + name_; }

private:
  std::string name_;
  std::string *log_;
  ASTNode *replacement_;
};

class VisitorTest : public AstTest
{
};

TEST_F(VisitorTest, ChainsRunParentFirstAndDeleteParentLast)
{
  std::string log;
  ASTNode *a = integer(1), *b = integer(2);
  Pass *first = new Pass("1", &log, nullptr, b);
  Pass *second = new Pass("2", &log, first);
  Pass *third = new Pass("3", &log, second);
  EXPECT_EQ(third->startOptimize(a), b);
  EXPECT_EQ(second->seen, b);  // later passes see the replacement
  third->reset();
  delete third;
  EXPECT_EQ(log, "123r1r2r3~3~2~1");

  bool flag = false;
  try {
    AutoReset<bool> guard(flag);
    flag = true;
    throw std::runtime_error("x");
  }
  catch(const std::runtime_error &) {
  }
  EXPECT_FALSE(flag);
}

TEST_F(VisitorTest, EveryKindHasItsNumberAndName)
{
  EXPECT_EQ(ASTNode::LITERAL, 0);
  EXPECT_EQ(ASTNode::IF, 8);
  EXPECT_EQ(ASTNode::OPERATOR, 13);
  EXPECT_EQ(ASTNode::QUANTIFIED, 16);
  EXPECT_EQ(ASTNode::EFFECTIVE_BOOLEAN_VALUE, 29);
  EXPECT_EQ(ASTNode::RETURN, 45);
  EXPECT_EQ(ASTNode::AST_DEBUG_HOOK, 58);
  EXPECT_EQ(ASTNode::KIND_COUNT, 59);
  EXPECT_STREQ(ASTNode::kindName(ASTNode::NUMERIC_LITERAL), "NumericLiteral");
  EXPECT_STREQ(ASTNode::kindName(ASTNode::AST_DEBUG_HOOK), "ASTDebugHook");
  EXPECT_STREQ(ASTNode::kindName(static_cast<ASTNode::whichType>(59)), "Unknown");
  EXPECT_EQ(TupleNode::CONTEXT_TUPLE, 0);
  EXPECT_EQ(TupleNode::DEBUG_HOOK, 5);

  const struct
  {
    ASTNode *node;
    ASTNode::whichType kind;
  } cases[] = {
    {str(u"s"), ASTNode::LITERAL},
    {integer(1), ASTNode::NUMERIC_LITERAL},
    {seq({}), ASTNode::SEQUENCE},
    {var(u"v"), ASTNode::VARIABLE},
    {new(mm) XQIf(seq({}), seq({}), seq({}), mm), ASTNode::IF},
    {flwor(start(), seq({})), ASTNode::RETURN},
  };
  for(const auto &c : cases) EXPECT_EQ(c.node->getType(), c.kind);
}

// Counts the nodes it visits, by kind name, and keeps the default walk.
class Counter : public ASTVisitor
{
public:
  std::string visited;
  ASTNode *run(ASTNode *item) { return optimize(item); }

protected:
  ASTNode *optimize(ASTNode *item) override
  {
    visited += ASTNode::kindName(item->getType());
    visited += " ";
    return ASTVisitor::optimize(item);
  }
};

TEST_F(VisitorTest, DefaultWalksVisitChildrenInOrder)
{
  // if (1) then (for $x in "a" let $y := 2 return $x) else $z
  LetTuple *let = letClause(forClause(start(), u"x", str(u"a")), u"y", integer(2));
  ASTNode *tree = new(mm) XQIf(integer(1), flwor(let, var(u"x")), var(u"z"), mm);
  Counter counter;
  EXPECT_EQ(counter.run(tree), tree);
  EXPECT_EQ(counter.visited, "If NumericLiteral Return Literal NumericLiteral Variable Variable ");
}

TEST_F(VisitorTest, ReleaserAndCopierHandleTheCoreNodes)
{
  // Absent operands are left alone.
  ASTReleaseWalker releaser;
  EXPECT_EQ(releaser.walk(nullptr), nullptr);
  EXPECT_EQ(releaser.walkClause(nullptr), nullptr);

  ASTNode *tree = compile(flwor(letClause(forClause(start(), u"x", seq({integer(1), integer(2)})), u"y", str(u"b")),
                                new(mm) XQIf(var(u"x"), var(u"y"), seq({}), mm)));
  tree->setLocationInfo(u"q.xq", 3, 4);
  ASTNode *copy = tree->copy(ctx.get());
  EXPECT_EQ(eval(copy), eval(tree));
  EXPECT_EQ(copy->getLine(), 3u);
  EXPECT_EQ(typeOf(copy), typeOf(tree));
  // The copy is independent: releasing it leaves the original whole.
  copy->release();
  EXPECT_EQ(eval(tree), u"b,b");
  tree->release();
}

// Yields position * 10 + size of the focus it is evaluated in.
class FocusLeaf : public TestLeaf
{
public:
  FocusLeaf(bool usesSize, XPath2MemoryManager *mm) : TestLeaf(mm)
  {
    src_.contextPositionUsed(true);
    src_.contextSizeUsed(usesSize);
  }
  ASTNode *staticResolution(StaticContext *) override { return this; }
  ASTNode *staticTypingImpl(StaticContext *) override { return this; }
  Result createResult(DynamicContext *context, int) const override
  {
    ++evaluations;
    int value = static_cast<int>(context->getContextPosition() * 10 + context->getContextSize());
    return Result(Item::Ptr(context->getItemFactory()->createInteger(value, context)));
  }
  mutable int evaluations = 0;
};

TEST_F(VisitorTest, IterateResultGivesEachItemTheFocus)
{
  FocusLeaf *sized = new(mm) FocusLeaf(true, mm), *unsized = new(mm) FocusLeaf(false, mm);
  size_t callerSize = ctx->getContextSize(), callerPosition = ctx->getContextPosition();
  const struct
  {
    FocusLeaf *leaf;
    int items;
    const char16_t *values;
  } cases[] = {{sized, 3, u"13,23,33"}, {unsized, 3, u"10,20,30"}, {unsized, 0, u""}};
  for(const auto &c : cases) {
    int before = c.leaf->evaluations;
    Result r = c.leaf->iterateResult(range(1, c.items)->createResult(ctx.get(), 0), ctx.get());
    std::u16string out;
    for(Item::Ptr i = r->next(ctx.get()); i.notNull(); i = r->next(ctx.get())) out += (out.empty() ? u"" : u",") + text(i);
    EXPECT_EQ(out, c.values);
    EXPECT_EQ(c.leaf->evaluations - before, c.items);
  }
  // The caller's focus is back.
  EXPECT_EQ(ctx->getContextSize(), callerSize);
  EXPECT_EQ(ctx->getContextPosition(), callerPosition);
}

TEST_F(VisitorTest, DeepTreesAreAStaticErrorNotAStackOverflow)
{
  // A chain of `levels` effective-boolean-value nodes over the literal 1.
  auto nested = [this](unsigned int levels) {
    ASTNode *node = integer(1);
    for(unsigned int i = 0; i < levels; ++i) node = new(mm) XQEffectiveBooleanValue(node, mm);
    return node;
  };
  const unsigned int limit = ExpressionDepth::MAX_DEPTH;
  const std::u16string tooDeep = u"The expression is nested too deeply [err:VINTREL]";

  // Static resolution counts the nodes with operands.
  EXPECT_EQ(errorOf([&] { nested(limit)->staticResolution(ctx.get()); }), u"<no error>");
  try {
    nested(limit + 1)->staticResolution(ctx.get());
    ADD_FAILURE() << "no error";
  }
  catch(const StaticErrorException &e) {
    EXPECT_EQ(std::u16string(e.getError()), tooDeep);
  }
  EXPECT_EQ(ExpressionDepth::current(), 0u);

  // A visitor pass counts every node it visits.
  Counter counter;
  EXPECT_EQ(errorOf([&] { counter.run(nested(limit - 1)); }), u"<no error>");
  EXPECT_EQ(errorOf([&] { counter.run(nested(limit)); }), tooDeep);
  EXPECT_EQ(ExpressionDepth::current(), 0u);

  // A release never stops half-way.
  EXPECT_EQ(errorOf([&] { nested(limit + 10)->release(); }), u"<no error>");
}

} // namespace
