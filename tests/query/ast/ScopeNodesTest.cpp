// The simple map in its two forms, ordered/unordered and namespace-binding
// scopes (the context's settings inside and restored after), and deep
// copies of resolved type-operation trees.
#include "AstTestSupport.hpp"

#include <functional>

#include "ast/XQCastAs.hpp"
#include "ast/XQInstanceOf.hpp"
#include "ast/XQMap.hpp"
#include "ast/XQNamespaceBinding.hpp"
#include "ast/XQOrderingChange.hpp"
#include "ast/XQTreatAs.hpp"
#include "context/DynamicContext.hpp"
#include "dom-api/VintrelNSResolverImpl.hpp"
#include "items/ATDecimalOrDerived.hpp"
#include "schema/SequenceType.hpp"

using namespace asttest;

namespace {

// Yields the context position and size, or what `probe` returns; records
// what `onResolve` sees at static resolution.
class FocusProbe : public TestLeaf
{
public:
  // One flag drives both what the probe declares and what it yields, so the declared use of the
  // context size agrees with whether createResult reads it.
  FocusProbe(XPath2MemoryManager *mm, bool readsSize) : TestLeaf(mm), readsSize_(readsSize) {}
  ASTNode *staticResolution(StaticContext *context) override
  {
    // The hook runs inside the enclosing node's resolution. An exception thrown by it leaves this
    // method uncaught, and that is how a failing operand is simulated below.
    if(onResolve) onResolve(context);
    return this;
  }
  ASTNode *staticTypingImpl(StaticContext *) override
  {
    // The record is cleared first, so typing the probe again starts from nothing. The position is
    // declared as used in both forms, the size only with readsSize_, and the type allows any
    // number of decimals although one evaluation yields one or two.
    src_.clear();
    src_.contextPositionUsed(true);
    src_.contextSizeUsed(readsSize_);
    src_.getStaticType() = StaticType(StaticType::DECIMAL_TYPE, 0, StaticType::UNLIMITED);
    return this;
  }
  Result createResult(DynamicContext *context, int) const override
  {
    if(onEvaluate) onEvaluate(context);
    Sequence s(context->getMemoryManager());
    // With readsSize_ an evaluation yields a pair, position then size. Over range(7, 9) the three
    // evaluations give 1,3 then 2,3 then 3,3.
    s.addItem(context->getItemFactory()->createInteger(static_cast<int>(context->getContextPosition()), context));
    if(readsSize_)
      s.addItem(context->getItemFactory()->createInteger(static_cast<int>(context->getContextSize()), context));
    return Result(s);
  }
  std::function<void(StaticContext *)> onResolve;
  std::function<void(DynamicContext *)> onEvaluate;

private:
  bool readsSize_;
};

class ScopeNodesTest : public AstTest
{
protected:
  void TearDown() override
  {
    probes_.clear();
    AstTest::TearDown();
  }
  // The probe's functions belong to the fixture: released nodes run no
  // destructors.
  FocusProbe *probe(bool readsSize = false)
  {
    FocusProbe *p = new(mm) FocusProbe(mm, readsSize);
    probes_.push_back(p);
    return p;
  }
  std::vector<FocusProbe *> probes_;
};

TEST_F(ScopeNodesTest, MapFocusForm)
{
  // Items and positions coincide for 1 to 3. The next case maps 7 to 9, where only positions can
  // give 1, 2 and 3.
  TestExpr *first = range(1, 3);
  EXPECT_EQ(eval(compile(new(mm) XQMap(first, probe(), mm))), u"1,2,3");
  // Reading the size makes the first operand be read in full first.
  EXPECT_EQ(eval(compile(new(mm) XQMap(range(7, 9), probe(true), mm))), u"1,3,2,3,3,3");
  // An empty first operand never evaluates the second.
  FocusProbe *unused = probe();
  int evaluated = 0;
  // Counting calls is needed because an empty result alone would not show that the second operand
  // was left alone.
  unused->onEvaluate = [&](DynamicContext *) { ++evaluated; };
  EXPECT_EQ(eval(compile(new(mm) XQMap(range(1, 0), unused, mm))), u"");
  EXPECT_EQ(evaluated, 0);
}

TEST_F(ScopeNodesTest, MapVariableForm)
{
  const XMLCh *m = mm->getPooledString(u"m");
  ASTNode *q = compile(new(mm) XQMap(range(1, 3), seq({var(u"m"), var(u"m")}), nullptr, m, mm));
  EXPECT_EQ(eval(q), u"1,1,2,2,3,3");
  // Three items times two references to m per item give exactly six, and the integers are typed as
  // their primitive type xs:decimal.
  EXPECT_EQ(typeOf(q), u"xs:decimal{6,6}");
  // Mapping each item to itself is the first operand.
  TestExpr *first = range(1, 2);
  // The comparison is by pointer: compile must hand back the first operand node itself, not an
  // equivalent map.
  EXPECT_EQ(compile(new(mm) XQMap(first, var(u"m"), nullptr, m, mm)), first);
}

TEST_F(ScopeNodesTest, OrderingChangeScopesTheNodeSetOrdering)
{
  FocusProbe *p = probe();
  // Starts at the opposite of the expected value, so the check below also fails if the hook never
  // ran.
  StaticContext::NodeSetOrdering seen = StaticContext::ORDERING_ORDERED;
  p->onResolve = [&](StaticContext *c) { seen = c->getNodeSetOrdering(); };
  // The node is built with the probe as its operand, so the probe resolves while the unordered
  // setting is in force.
  ASTNode *q = compile(new(mm) XQOrderingChange(StaticContext::ORDERING_UNORDERED, p, mm));
  EXPECT_EQ(seen, StaticContext::ORDERING_UNORDERED);
  EXPECT_EQ(ctx->getNodeSetOrdering(), StaticContext::ORDERING_ORDERED);
  // Changing the ordering mode leaves the operand's static type as it was.
  EXPECT_EQ(typeOf(q), typeOf(p));

  // Restored also when the operand's resolution fails.
  FocusProbe *failing = probe();
  // The exception passes through the ordering node while its setting is active. The last check of
  // the test therefore proves that the old value comes back on the error path as well as on a
  // normal return.
  failing->onResolve = [](StaticContext *) {
    throw XPath2ErrorException(u"t", u"no [err:FOER0000]", nullptr, __FILE__, __LINE__);
  };
  EXPECT_EQ(errorOf([&] { compile(new(mm) XQOrderingChange(StaticContext::ORDERING_UNORDERED, failing, mm)); }),
            u"no [err:FOER0000]");
  EXPECT_EQ(ctx->getNodeSetOrdering(), StaticContext::ORDERING_ORDERED);
}

TEST_F(ScopeNodesTest, NamespaceBindingScopesTheDeclarations)
{
  // The binding node is given the address of this local resolver, so it has to stay in scope until
  // eval(q) has run, not only until compile returns.
  VintrelNSResolverImpl declared(mm, nullptr, ctx->getNSResolver());
  declared.addNamespaceBinding(u"", u"urn:default");
  declared.addNamespaceBinding(u"p", u"urn:p");
  // Set after the local resolver was built and different from its default, so that urn:default can
  // only come from the binding and urn:outside only from the restored context.
  ctx->setDefaultElementAndTypeNS(u"urn:outside");
  const xercesc::DOMXPathNSResolver *outside = ctx->getNSResolver();

  FocusProbe *p = probe();
  // The hooks copy the text out, because the context's settings have already been put back by the
  // time the values are compared.
  std::u16string atResolve, atEvaluate, prefixAtEvaluate;
  p->onResolve = [&](StaticContext *c) { atResolve = c->getDefaultElementAndTypeNS(); };
  p->onEvaluate = [&](DynamicContext *c) {
    atEvaluate = c->getDefaultElementAndTypeNS();
    prefixAtEvaluate = c->getNSResolver()->lookupNamespaceURI(u"p");
  };
  ASTNode *q = compile(new(mm) XQNamespaceBinding(&declared, p, mm));
  EXPECT_EQ(atResolve, u"urn:default");
  // The result itself is of no interest; evaluating is what makes the probe run its hook and fill
  // the two strings.
  eval(q);
  EXPECT_EQ(atEvaluate, u"urn:default");
  EXPECT_EQ(prefixAtEvaluate, u"urn:p");
  EXPECT_EQ(std::u16string(ctx->getDefaultElementAndTypeNS()), u"urn:outside");
  // The resolver is compared by address: the very same object must be in place again, not one with
  // equal bindings.
  EXPECT_EQ(ctx->getNSResolver(), outside);
}

TEST_F(ScopeNodesTest, CopiesOfResolvedTreesEvaluateAlike)
{
  SequenceType *integer1 = new(mm) SequenceType(XS, u"integer", SequenceType::EXACTLY_ONE, mm);
  SequenceType *strings = new(mm) SequenceType(XS, u"string", SequenceType::ZERO_TO_MANY, mm);
  // The trees are compiled before they are copied, so the copies start from resolved and typed
  // nodes. Two of them share the one `strings` type object.
  ASTNode *trees[] = {
    compile(new(mm) XQCastAs(str(u"12"), integer1, mm)),
    compile(new(mm) XQInstanceOf(seq({str(u"a"), integer(1)}), strings, mm)),
    compile(new(mm) XQTreatAs(seq({str(u"a"), str(u"b")}), strings, mm)),
  };
  for(ASTNode *t : trees) {
    ASTNode *copy = t->copy(ctx.get());
    EXPECT_NE(copy, t);
    EXPECT_EQ(copy->getType(), t->getType());
    EXPECT_EQ(eval(copy), eval(t));
    // The copy is never compiled on its own, so its static type can only have come across with the
    // copy.
    EXPECT_EQ(typeOf(copy), typeOf(t));
  }
}

} // namespace
