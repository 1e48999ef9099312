// User-defined functions built by hand and driven through their two stages
// of resolution and the typer: the declaration errors, the mode lists, the
// update rules, unused parameters, tail recursion in constant stack, the
// recursion marks and the return type's conversion.
#include "../ast/AstTestSupport.hpp"

#include <functional>

#include "ast/XQIf.hpp"
#include "context/DynamicContext.hpp"
#include "context/VariableStore.hpp"
#include "functions/ExternalFunction.hpp"
#include "ast/XQUserFunction.hpp"
#include "functions/XQUserFunctionInstance.hpp"
#include "items/ATBooleanOrDerived.hpp"
#include "items/ATDecimalOrDerived.hpp"
#include "items/ATStringOrDerived.hpp"
#include "items/Numeric.hpp"
#include "runtime/ResultImpl.hpp"
#include "schema/SequenceType.hpp"

using namespace asttest;

namespace {

typedef XQUserFunction::Mode Mode;

// A leaf computed at pull time from the variable $n, which it declares as
// read.
class OfN : public TestLeaf
{
public:
  typedef std::function<Result(int, DynamicContext *)> Fn;
  OfN(const Fn &fn, const StaticType &type, XPath2MemoryManager *mm) : TestLeaf(mm), fn_(fn), type_(type) {}

  ASTNode *staticResolution(StaticContext *) override { return this; }
  ASTNode *staticTypingImpl(StaticContext *) override
  {
    // Cleared before refilling because typing can run more than once: declare types each function
    // as a root in turn.
    src_.clear();
    src_.getStaticType() = type_;
    // Reporting the read of n is what makes the parameter count as referenced. An unreferenced
    // parameter is never evaluated, so leaving this out would break the pull below.
    src_.variableUsed(0, getMemoryManager()->getPooledString(u"n"));
    return this;
  }
  Result createResult(DynamicContext *context, int) const override
  {
    // Relies on n holding a numeric item; the cast does not check.
    Item::Ptr n = context->getVariableStore()->getVar(0, u"n")->next(context);
    return fn_(static_cast<const Numeric *>(n.get())->asInt(), context);
  }

private:
  Fn fn_;
  StaticType type_;
};

// Answers a string whatever the declared return type says.
class WrongExternal : public ExternalFunction
{
public:
  // Namespace, local name and the one argument must agree with the declaration of x:ext in the
  // last test for the two to be bound.
  explicit WrongExternal(XPath2MemoryManager *mm) : ExternalFunction(u"urn:x", u"ext", 1, mm) {}
  Result execute(const Arguments *, DynamicContext *context) const override
  {
    return Result(Item::Ptr(context->getItemFactory()->createString(u"s", context)));
  }
};

class UserFunctionTest : public AstTest
{
protected:
  void SetUp() override
  {
    AstTest::SetUp();
    ctx->setNamespaceBinding(u"x", u"urn:x");
    // Two prefixes for one namespace, so that x:a and y:a are the same expanded name and the
    // duplicate checks cannot pass by comparing prefixes.
    ctx->setNamespaceBinding(u"y", u"urn:x");
  }

  XQUserFunction::ArgumentSpecs *params(std::initializer_list<const XMLCh *> names, SequenceType *type = nullptr)
  {
    // The list and its entries all live in memory from mm, so nothing here is deleted by hand. One
    // type object serves all the parameters, and null leaves them undeclared.
    XQUserFunction::ArgumentSpecs *specs = new(mm->allocate(sizeof(XQUserFunction::ArgumentSpecs)))
      XQUserFunction::ArgumentSpecs(VintrelAllocator<XQUserFunction::ArgumentSpec *>(mm));
    for(const XMLCh *n : names) specs->push_back(new(mm) XQUserFunction::ArgumentSpec(n, type, mm));
    return specs;
  }
  XQUserFunction *function(const XMLCh *name, XQUserFunction::ArgumentSpecs *specs, ASTNode *body,
                           SequenceType *returnType = nullptr, bool updating = false)
  {
    return new(mm) XQUserFunction(name, specs, body, returnType, updating, true, mm);
  }
  ASTNode *call(const XQUserFunction *f, std::initializer_list<ASTNode *> list)
  {
    // Builds the call from the function object without looking up its name, so it works before
    // registration and inside the function's own body.
    return f->createInstance(VectorOfASTNode(list.begin(), list.end(), VintrelAllocator<ASTNode *>(mm)), mm);
  }
  SequenceType *xs(const XMLCh *name) { return new(mm) SequenceType(XS, name, SequenceType::EXACTLY_ONE, mm); }

  // What XQQuery does with its declarations: stage 1 of each, registration,
  // stage 2 of each, then each typed as a root.
  void declare(std::initializer_list<XQUserFunction *> functions)
  {
    // Stage 1 and registration finish for all the functions before stage 2 starts on any, so a
    // body may refer to a function later in the list.
    for(XQUserFunction *f : functions) {
      f->staticResolutionStage1(ctx.get());
      ctx->addCustomFunction(f);
    }
    for(XQUserFunction *f : functions) f->staticResolutionStage2(ctx.get());
    for(XQUserFunction *f : functions) {
      // Marks are reset on all functions before each root. Otherwise one already typed through a
      // caller would be skipped when its own turn as root comes.
      for(XQUserFunction *g : functions) g->resetStaticTypingOnce();
      f->staticTypingOnce(ctx.get(), nullptr);
    }
  }
  std::u16string stage1Error(XQUserFunction *f)
  {
    return errorOf([&] { f->staticResolutionStage1(ctx.get()); });
  }
  XQUserFunction *templateWithModes(std::initializer_list<Mode *> modes)
  {
    XQUserFunction *t = new(mm) XQUserFunction(u"x:t", nullptr, nullptr, str(u"t"), nullptr, mm);
    t->setModeList(new(mm->allocate(sizeof(XQUserFunction::ModeList)))
                     XQUserFunction::ModeList(modes.begin(), modes.end(), VintrelAllocator<Mode *>(mm)));
    return t;
  }
};

TEST_F(UserFunctionTest, DeclarationErrors)
{
  struct Row
  {
    XQUserFunction *f;
    const char16_t *error;
  };
  // An unprefixed function name takes the default function namespace, which is reserved, hence the
  // first error. An unprefixed parameter has no namespace, so a and x:a differ while x:a and y:a
  // collide. A null body declares an external function, which needs an implementation.
  const Row rows[] = {
    {function(u"f", nullptr, integer(1)),
     u"A user defined function must not be in the namespaces xml, xsd, xsi, fn or xdt [err:XQST0045]"},
    {function(u"local:f", nullptr, integer(1)), u"<no error>"},
    {function(u"x:f", params({u"x:a", u"y:a"}), integer(1)),
     u"User-defined function '{urn:x}f' has two parameters with the expanded QName '{urn:x}a' [err:XQST0039]"},
    {function(u"x:f", params({u"a", u"x:a"}), integer(1)), u"<no error>"},
    {function(nullptr, params({u"a", u"a"}), integer(1)),
     u"User-defined function has two parameters with the expanded QName '{}a' [err:XQST0039]"},
    {function(u"x:f", params({u"a", u"b"}), nullptr),
     u"External function '{urn:x}f' with 2 argument(s) has not been bound to an implementation"},
    {templateWithModes({}), u"At least one mode must be specified for a template [err:XTSE0550]"},
    {templateWithModes({new(mm) Mode(Mode::ALL_MODES)}), u"<no error>"},
    {templateWithModes({new(mm) Mode(Mode::ALL_MODES), new(mm) Mode(Mode::DEFAULT_MODE)}),
     u"The mode #all must not be specified in addition to other modes [err:XTSE0550]"},
    {templateWithModes({new(mm) Mode(Mode::DEFAULT_MODE), new(mm) Mode(Mode::DEFAULT_MODE)}),
     u"The mode {} has been specified more than once [err:XTSE0550]"},
    {templateWithModes({new(mm) Mode(u"x:m"), new(mm) Mode(u"y:m")}),
     u"The mode {urn:x}m has been specified more than once [err:XTSE0550]"},
    // A template in the function namespace is no error.
    {new(mm) XQUserFunction(u"fn:t", nullptr, nullptr, str(u"t"), nullptr, mm), u"<no error>"},
  };
  for(const Row &row : rows) EXPECT_EQ(stage1Error(row.f), row.error);

  // With no default function namespace an unprefixed name has none.
  ctx->setDefaultFuncNS(u"");
  // The same declaration as the first row, now failing for having no namespace instead of a
  // reserved one.
  EXPECT_EQ(stage1Error(function(u"f", nullptr, integer(1))),
            u"A user defined function must be defined in a namespace [err:XQST0060]");
}

TEST_F(UserFunctionTest, UpdateRulesOfTheBody)
{
  struct Row
  {
    XQUserFunction *f;
    const char16_t *error;
  };
  // An updating body is required when the function is declared updating and forbidden when it is
  // not. A body that is only possibly updating satisfies the first rule, as x:u3 shows.
  const Row rows[] = {
    {function(u"x:u1", nullptr, range(1, 0)->updating(), new(mm) SequenceType(), true),
     u"It is a static error for an updating function to declare a return type [err:XUST0028]"},
    {function(u"x:u2", nullptr, range(1, 1), nullptr, true),
     u"It is a static error for the body expression of a user defined updating function not to be an updating "
     u"expression [err:XUST0002]"},
    {function(u"x:u3", nullptr, range(1, 0)->possiblyUpdating(), nullptr, true), u"<no error>"},
    {function(u"x:u4", nullptr, range(1, 0)->updating()),
     u"It is a static error for the body expression of a user defined function to be an updating expression "
     u"[err:XUST0001]"},
  };
  for(const Row &row : rows) EXPECT_EQ(errorOf([&] { declare({row.f}); }), row.error);

  XQUserFunction *f = function(u"x:g", params({u"a"}), integer(1));
  declare({f});
  // The function itself is valid, so the error belongs to the call and appears when the call is
  // compiled.
  EXPECT_EQ(errorOf([&] { compile(call(f, {range(1, 0)->updating()})); }),
            u"It is a static error for the argument expression of a function call expression to be an updating "
            u"expression [err:XUST0001]");
}

TEST_F(UserFunctionTest, UnusedParameterIsNeverEvaluated)
{
  // local:f($x) { 1 } called with an argument that fails.
  XQUserFunction *f = function(u"local:f", params({u"x"}), integer(1));
  declare({f});
  // The flag is settled by typing, so it is read after declare.
  EXPECT_FALSE((*f->getArgumentSpecs())[0]->isReferenced());
  TestExpr *failing = range(1, 1)->failing();
  // The leaf would raise an error if pulled, so getting 1 proves it was not.
  EXPECT_EQ(eval(compile(call(f, {failing}))), u"1");

  // A parameter read twice is evaluated once.
  XQUserFunction *g = function(u"local:g", params({u"x"}), seq({var(u"x"), var(u"x")}));
  declare({g});
  TestExpr *arg = range(4, 4);
  EXPECT_EQ(eval(compile(call(g, {arg}))), u"4,4");
  // Both reads deliver 4 from one evaluation; a second one would raise the count to 2.
  EXPECT_EQ(arg->pulled(), 1);
}

TEST_F(UserFunctionTest, TailRecursionRunsInConstantStack)
{
  // local:down($n) { if ($n = 0) then "done" else local:down($n - 1) }
  XQUserFunction *down = function(u"local:down", params({u"n"}), integer(0));
  ASTNode *recurse = call(down, {new(mm) OfN(
                                  [](int n, DynamicContext *c) {
                                    return Result(Item::Ptr(c->getItemFactory()->createInteger(n - 1, c)));
                                  },
                                  StaticType(StaticType::DECIMAL_TYPE, 1, 1), mm)});
  ASTNode *test = new(mm) OfN(
    [](int n, DynamicContext *c) { return Result(Item::Ptr(c->getItemFactory()->createBoolean(n == 0, c))); },
    StaticType(StaticType::BOOLEAN_TYPE, 1, 1), mm);
  // The recursive call is the whole else branch, so nothing remains to be done after it returns.
  // Work wrapped around it would take it out of tail position.
  down->setFunctionBody(new(mm) XQIf(test, str(u"done"), recurse, mm));
  declare({down});
  EXPECT_TRUE(down->isRecursive());
  // At this depth a native stack frame or more for each call would be likely to exhaust the stack.
  EXPECT_EQ(eval(compile(call(down, {integer(100000)}))), u"done");
}

TEST_F(UserFunctionTest, MutualRecursionIsTypedAndMarked)
{
  XQUserFunction *f = function(u"x:f", nullptr, integer(0));
  XQUserFunction *g = function(u"x:g", nullptr, integer(0));
  XQUserFunction *h = function(u"x:h", nullptr, str(u"h"));
  // The bodies are set once all three functions exist, since f and g call each other.
  f->setFunctionBody(seq({call(g, {}), call(h, {})}));
  g->setFunctionBody(call(f, {}));
  declare({f, g, h});
  EXPECT_TRUE(f->isRecursive());
  EXPECT_TRUE(g->isRecursive());
  // h is called from the cycle but calls nothing back, so being reachable from a recursive
  // function is not enough to be marked.
  EXPECT_FALSE(h->isRecursive());
  // h was typed before f, whose body's type includes it.
  EXPECT_EQ(print(h->getBodyStaticAnalysis().getStaticType()), u"xs:string");
  // The string type reaches f through the call to h, beside the recursive call to g.
  EXPECT_TRUE(f->getBodyStaticAnalysis().getStaticType().containsType(StaticType::STRING_TYPE));
}

TEST_F(UserFunctionTest, ReturnTypeConvertsTheBody)
{
  // declare function x:f() as xs:double { 1 }
  XQUserFunction *f = function(u"x:f", nullptr, integer(1), xs(u"double"));
  // The steps are taken by hand instead of through declare, to look at the function between stage
  // 1 and typing. Registration can be left out because the call is built from f itself.
  f->staticResolutionStage1(ctx.get());
  // Before typing, calls see the declared type and no folding.
  EXPECT_EQ(print(f->getBodyStaticAnalysis().getStaticType()), u"xs:double");
  EXPECT_TRUE(f->getBodyStaticAnalysis().isNoFoldingForced());
  f->staticResolutionStage2(ctx.get());
  f->staticTypingOnce(ctx.get(), nullptr);
  ASTNode *c = compile(call(f, {}));
  Item::Ptr one = c->createResult(dc(), 0)->next(dc());
  // The body yields the integer 1, and the declared return type turns it into a double.
  EXPECT_EQ(std::u16string(one->getTypeName()), u"double");

  // An external implementation's value is checked against the return type.
  WrongExternal ext(mm);
  // Registered before declare, since stage 1 rejects a function without a body that has no
  // implementation. The object is a local, so it has to outlive the evaluation below.
  ctx->addExternalFunction(&ext);
  XQUserFunction *e = function(u"x:ext", params({u"a"}), nullptr, xs(u"integer"));
  declare({e});
  ASTNode *ec = compile(call(e, {integer(1)}));
  // Compilation happens outside errorOf, so the mismatch must surface at evaluation, when the
  // string arrives in place of an integer. Only the error code is matched, not the wording.
  EXPECT_EQ(errorOf([&] { eval(ec); }).find(u"[err:XPTY0004]") != std::u16string::npos, true);
}

} // namespace
