// The built-in function base and function calls: arity checks, signature
// display texts, the argument conversion of every argument (the last
// declared type covering the rest), numeric checks, resolution by name and
// arity, and the lazy evaluation's error position.
#include "AstTestSupport.hpp"

#include "context/DynamicContext.hpp"
#include "ast/FuncFactory.hpp"
#include "functions/NumericFunction.hpp"
#include "functions/XQFunctionCall.hpp"
#include "ast/XQFunctionDeref.hpp"
#include "ast/XQFunctionRef.hpp"
#include "ast/XQInlineFunction.hpp"
#include "ast/XQTreatAs.hpp"
#include "ast/XQUserFunction.hpp"
#include "items/ATStringOrDerived.hpp"
#include "schema/SequenceType.hpp"

using namespace asttest;

namespace {

// Joiner, Absolute and JoinFactory share this namespace. Tests that call by name bind the prefix t
// to it before compiling, which is why the expected messages spell the function as
// {urn:test-functions}join.
const XMLCh kURI[] = u"urn:test-functions";

// A function over a declared signature that returns its arguments'
// concatenated string values (or raises when asked to).
class Joiner : public ConstantFoldingFunction
{
public:
  // The count of `args` is checked against minArgs and maxArgs in the base constructor, so with a
  // wrong count the body below is not reached. `decl` holds the parameter types as text, separated
  // by commas.
  Joiner(size_t minArgs, size_t maxArgs, const char *decl, const VectorOfASTNode &args, XPath2MemoryManager *mm,
         bool fail = false)
    : ConstantFoldingFunction(u"join", static_cast<unsigned>(minArgs), static_cast<unsigned>(maxArgs), decl, args, mm),
      fail_(fail)
  {
    fURI_ = kURI;
    // createSequence gives exactly one string whatever the arguments hold, so the static type can
    // be a single string. NamedReferencesAndDynamicCalls reads this type back through a function
    // reference and a dynamic call.
    src_.getStaticType() = StaticType(StaticType::STRING_TYPE);
  }
  // Flattens the arguments into one string of value:type entries joined by "|", so a test sees
  // both the order of the items and the type each was converted to. A double 1 followed by a
  // string a gives "1:double|a:string". An empty argument leaves no entry, and with no items at
  // all the result is still one item, the empty string.
  Sequence createSequence(DynamicContext *context, int) const override
  {
    // The call's query position is not passed here. ErrorsOfTheBodyCarryTheCallPosition expects
    // the caught exception to have it nonetheless.
    if(fail_) throw XPath2ErrorException(u"Joiner::createSequence", u"Joined badly [err:FOER0000]", 0, __FILE__,
                                         __LINE__);
    std::u16string out;
    for(size_t i = 1; i <= getNumArgs(); ++i) {
      // Parameters count from 1, hence the loop's bounds. The items read here have already been
      // through the argument conversion, so getTypeName() below reports the converted type.
      Result r = getParamNumber(i, context);
      for(Item::Ptr item = r->next(context); item.notNull(); item = r->next(context)) {
        // Testing `out` is enough to find the first item: each entry adds at least its ":", so
        // even an item with an empty value leaves the string non-empty.
        if(!out.empty()) out += u"|";
        out += item->asString(context);
        out += u":";
        out += item->getTypeName();
      }
    }
    Sequence s(context->getMemoryManager());
    s.addItem(context->getItemFactory()->createString(out.c_str(), context));
    return s;
  }
  using XQFunction::UNLIMITED;

private:
  bool fail_;
};

class Absolute : public NumericFunction
{
public:
  Absolute(const VectorOfASTNode &args, XPath2MemoryManager *mm)
    : NumericFunction(u"abs", 1, 1, "anyAtomicType?", args, mm)
  {
    fURI_ = kURI;
  }
  // Hands the argument back as the numeric base class delivers it, with no change of sign: the
  // tests are about the checks and conversion that happen before this point. A null number stands
  // for an empty argument and yields the empty sequence.
  Sequence createSequence(DynamicContext *context, int) const override
  {
    Sequence s(context->getMemoryManager());
    Numeric::Ptr n = getNumericParam(1, context);
    if(n.notNull()) s.addItem(n);
    return s;
  }
};

class JoinFactory : public FuncFactory
{
public:
  JoinFactory(size_t minArgs, size_t maxArgs, const char *decl, XPath2MemoryManager *mm)
    : FuncFactory(kURI, u"join", minArgs, maxArgs, mm), decl_(decl)
  {
  }
  // Passes on the factory's whole range rather than the number of arguments given, so Joiner's
  // constructor checks the count against the same limits the factory was registered with.
  ASTNode *createInstance(const VectorOfASTNode &args, XPath2MemoryManager *mm) const override
  {
    return new(mm) Joiner(minArgs_, maxArgs_, decl_, args, mm);
  }

private:
  // Only the pointer is kept, so the text must outlive the factory. The tests pass string
  // literals.
  const char *decl_;
};

class FunctionCallTest : public AstTest
{
protected:
  VectorOfASTNode args(std::initializer_list<ASTNode *> list)
  {
    VectorOfASTNode v{VintrelAllocator<ASTNode *>(mm)};
    for(ASTNode *a : list) v.push_back(a);
    return v;
  }
  ASTNode *call(const XMLCh *name, std::initializer_list<ASTNode *> list)
  {
    // The call node takes a pointer to the vector, and args() returns a temporary. The copy is
    // therefore built in memory from `mm`, where it survives the return of this method.
    VectorOfASTNode *v = new(mm->allocate(sizeof(VectorOfASTNode))) VectorOfASTNode(args(list));
    return new(mm) XQFunctionCall(mm->getPooledString(name), v, mm);
  }
  // An untyped literal is converted to the declared parameter type, while a string literal is not:
  // for a double parameter, untyped "1" becomes 1 but the string "x" is a type error. Tests use
  // this one to see a conversion happen.
  ASTNode *untyped(const XMLCh *text)
  {
    return new(mm) XQLiteral(XS, u"untypedAtomic", mm->getPooledString(text), AnyAtomicType::UNTYPED_ATOMIC, mm);
  }
};

TEST_F(FunctionCallTest, ArityIsCheckedAtConstruction)
{
  struct Case
  {
    size_t minArgs, maxArgs, given;
    bool ok;
  } cases[] = {{1, 2, 0, false}, {1, 2, 1, true}, {1, 2, 2, true}, {1, 2, 3, false}, {2, Joiner::UNLIMITED, 7, true}};
  for(const Case &c : cases) {
    VectorOfASTNode v{VintrelAllocator<ASTNode *>(mm)};
    for(size_t i = 0; i < c.given; ++i) v.push_back(integer(1));
    std::u16string function;
    // The node is only constructed, not compiled, so an error here can come from the constructor
    // alone. `function` receives the name of the place that raised it.
    std::u16string err = errorOf([&] { new(mm) Joiner(c.minArgs, c.maxArgs, "item()*", v, mm); }, &function);
    EXPECT_EQ(err, c.ok ? u"<no error>" : u"Wrong number of arguments") << c.given;
    if(!c.ok) EXPECT_EQ(function, u"XQFunction::XQFunction");
  }
}

TEST_F(FunctionCallTest, SignatureDisplayTexts)
{
  struct Case
  {
    size_t minArgs, maxArgs;
    const char *decl;
    const char16_t *shown;
  } cases[] = {
    {1, 1, "anyAtomicType?", u"anyAtomicType?"},
    {2, 3, "item()*, double, double", u"item()*, double [, double]"},
    {0, 1, "node()?", u" [node()?]"},
    {1, 2, "anyAtomicType?, integer", u"anyAtomicType? [, integer]"},
    {1, Joiner::UNLIMITED, "string?, string?", u"string? [, string?],..."},
  };
  for(const Case &c : cases) {
    VectorOfASTNode v{VintrelAllocator<ASTNode *>(mm)};
    // Gives the least number of arguments allowed, so that construction passes the arity check.
    // The text shown depends on the range: with 2 to 3 arguments the first two types stand plain
    // and the third goes in brackets.
    for(size_t i = 0; i < c.minArgs; ++i) v.push_back(integer(1));
    Joiner *j = new(mm) Joiner(c.minArgs, c.maxArgs, c.decl, v, mm);
    EXPECT_EQ(std::u16string(j->getFunctionSignature()), c.shown) << c.decl;
  }
}

TEST_F(FunctionCallTest, SignatureItemsBecomeSequenceTypes)
{
  // The arity is 0 although five types are declared, so the list is parsed without regard to the
  // number of arguments. The uneven spaces around the commas must be dropped, and the "*" after
  // empty() does not show in the printed type.
  Joiner *j = new(mm) Joiner(0, 0, " integer+ ,node()?, item(), empty()*, function()", args({}), mm);
  // Fatal on a mismatch, because the loop below indexes five entries.
  ASSERT_EQ(j->getParamTypes().size(), 5u);
  const char16_t *printed[] = {u"xs:integer+", u"node()?", u"item()", u"empty-sequence()", u"function()"};
  for(size_t i = 0; i < 5; ++i) {
    xercesc::XMLBuffer buf;
    j->getParamTypes()[i]->toBuffer(buf);
    EXPECT_EQ(std::u16string(buf.getRawBuffer()), printed[i]);
  }
}

TEST_F(FunctionCallTest, EveryArgumentIsConvertedTheLastTypeCoveringTheRest)
{
  // join(xs:double, xs:string*) over (untyped 1, untyped "a", untyped "b"):
  // the first becomes a double, the other two strings.
  ctx->addCustomFunction(new(mm) JoinFactory(1, Joiner::UNLIMITED, "double, string*", mm));
  ctx->setNamespaceBinding(u"t", kURI);
  ASTNode *q = compile(call(u"t:join", {untyped(u"1"), untyped(u"a"), untyped(u"b")}));
  // The arguments are literals, yet the compiled result must still be a function node, so that
  // eval() below goes through Joiner and its argument conversion.
  ASSERT_EQ(q->getType(), ASTNode::FUNCTION);
  EXPECT_EQ(eval(q), u"1:double|a:string|b:string");

  // A value that can never convert fails the final check at compile time.
  EXPECT_EQ(errorOf([&] { compile(call(u"t:join", {str(u"x")})); }),
            u"Expression does not match type xs:double - the expression has a static type of xs:string "
            u"[err:XPTY0004]");
}

TEST_F(FunctionCallTest, UnknownNamesAndAritiesAreStaticErrors)
{
  ctx->addCustomFunction(new(mm) JoinFactory(2, 2, "string, string", mm));
  ctx->setNamespaceBinding(u"t", kURI);
  std::u16string function;
  // The name is known but accepts exactly two arguments. A wrong count is thus reported as an
  // undefined function, with the count asked for, and not as the constructor's "Wrong number of
  // arguments".
  EXPECT_EQ(errorOf([&] { compile(call(u"t:join", {str(u"a")})); }, &function),
            u"A function called {urn:test-functions}join with 1 arguments is not defined [err:XPST0017]");
  EXPECT_EQ(function, u"XQFunctionCall::staticResolution");
  // A name without a prefix is looked up in the default function namespace, which the message
  // prints.
  EXPECT_EQ(errorOf([&] { compile(call(u"nowhere", {})); }),
            u"A function called {http://www.w3.org/2005/xpath-functions}nowhere with 0 arguments is not defined "
            u"[err:XPST0017]");
  // An unbound prefix gives no namespace to look in, so the error has a different code and the
  // name "join" plays no part in it.
  EXPECT_EQ(errorOf([&] { compile(call(u"zz:join", {})); }), u"No namespace for prefix 'zz' [err:XPST0081]");
}

TEST_F(FunctionCallTest, ErrorsOfTheBodyCarryTheCallPosition)
{
  Joiner *j = new(mm) Joiner(0, 0, "empty()", args({}), mm, true);
  // The position must be set before compiling and running, since the handler below compares it
  // with that of the exception.
  j->setLocationInfo(u"q.xq", 4, 9);
  try {
    eval(compile(j));
    FAIL() << "no error";
  }
  catch(const XQException &e) {
    EXPECT_EQ(e.getXQueryLine(), 4u);
    EXPECT_EQ(e.getXQueryColumn(), 9u);
  }
}

TEST_F(FunctionCallTest, NumericFunctionChecks)
{
  EXPECT_EQ(errorOf([&] { compile(new(mm) Absolute(args({str(u"a")}), mm)); }),
            u"Non-numeric argument in numeric function [err:XPTY0004]");
  // Untyped values arrive as doubles; an empty argument gives nothing.
  EXPECT_EQ(eval(compile(new(mm) Absolute(args({untyped(u"2")}), mm))), u"2");
  // The "?" in Absolute's signature lets the empty sequence through the type check.
  // getNumericParam() then returns null and no item is added.
  EXPECT_EQ(eval(compile(new(mm) Absolute(args({seq({})}), mm))), u"");
}

TEST_F(FunctionCallTest, NamedReferencesAndDynamicCalls)
{
  ctx->addCustomFunction(new(mm) JoinFactory(1, 3, "string*", mm));
  ctx->setNamespaceBinding(u"t", kURI);
  auto dynamicCall = [&](ASTNode *function, std::initializer_list<ASTNode *> list) {
    VectorOfASTNode *v = new(mm->allocate(sizeof(VectorOfASTNode))) VectorOfASTNode(args(list));
    return new(mm) XQFunctionDeref(function, v, mm);
  };

  // t:join#2 called with two strings.
  ASTNode *q = compile(dynamicCall(new(mm) XQFunctionRef(u"t:join", 2, mm), {str(u"a"), str(u"b")}));
  EXPECT_EQ(eval(q), u"a:string|b:string");
  // Joiner's static type must come through both the reference and the dynamic call.
  EXPECT_EQ(typeOf(q), u"xs:string");

  // Any arity in the factory's range resolves; outside it, XPST0017 names
  // the arity asked for.
  EXPECT_EQ(errorOf([&] { compile(new(mm) XQFunctionRef(u"t:join", 4, mm)); }),
            u"A function called {urn:test-functions}join with 4 arguments is not defined [err:XPST0017]");

  // A call with the wrong number of arguments fails in the function item.
  ASTNode *wrong = compile(dynamicCall(new(mm) XQFunctionRef(u"t:join", 2, mm), {str(u"a")}));
  // The factory accepts one to three arguments, but t:join#2 fixes the item's arity at 2, so a
  // single argument is refused. Compiling succeeds and the error comes only when the call is
  // evaluated.
  EXPECT_EQ(errorOf([&] { eval(wrong); }),
            u"The function item invoked does not accept 1 arguments - found item of type function(2) [err:TBD]");

  // No function item: the empty sequence, and no argument is evaluated.
  TestExpr *nothing = range(1, 0);
  // The type "function, zero or one" lets the empty expression pass the function()? check at
  // compile time. Without it the run that finds no function item would not be reached.
  nothing->preset().getStaticType() = StaticType(StaticType::FUNCTION_TYPE, 0, 1);
  nothing->preset().variableUsed(0, u"v");
  TestExpr *failing = range(1, 1)->failing();
  ASTNode *none = compile(dynamicCall(nothing, {failing}));
  EXPECT_EQ(eval(none), u"");
  // Had the argument been evaluated, its failure would also have replaced the empty answer above.
  EXPECT_EQ(failing->evaluations(), 0);

  // Calling something that is not a function fails the function()? check.
  EXPECT_EQ(errorOf([&] { compile(dynamicCall(str(u"f"), {})); }),
            u"Expression does not match type function()? - the expression has a static type of xs:string "
            u"[err:TBD]");
}

TEST_F(FunctionCallTest, InlineFunctionsCaptureTheValuesOfTheirTime)
{
  // Builds the specs vector and the function in memory from `mm`, because the nodes keep pointers
  // to them after the lambda returns.
  auto inlineFunction = [&](std::initializer_list<const XMLCh *> params, ASTNode *body) {
    XQUserFunction::ArgumentSpecs *specs = new(mm->allocate(sizeof(XQUserFunction::ArgumentSpecs)))
      XQUserFunction::ArgumentSpecs(VintrelAllocator<XQUserFunction::ArgumentSpec *>(mm));
    for(const XMLCh *p : params) specs->push_back(new(mm) XQUserFunction::ArgumentSpec(p, nullptr, mm));
    XQUserFunction *f = new(mm) XQUserFunction(nullptr, specs, body, nullptr, false, false, mm);
    return new(mm) XQInlineFunction(f, mm);
  };
  auto dynamicCall = [&](ASTNode *function, std::initializer_list<ASTNode *> list) {
    VectorOfASTNode *v = new(mm->allocate(sizeof(VectorOfASTNode))) VectorOfASTNode(args(list));
    return new(mm) XQFunctionDeref(function, v, mm);
  };

  // for $g in (for $x in 1 to 2 return function() { $x }) return $g():
  // each item keeps the $x of the tuple that made it.
  ASTNode *makers = flwor(forClause(start(), u"x", range(1, 2)), inlineFunction({}, var(u"x")));
  // The call is written outside the scope of $x, so the body can only get its value from the
  // function item. Results of 1 and 2 show that the two items do not share one binding.
  ASTNode *q = compile(flwor(forClause(start(), u"g", makers), dynamicCall(var(u"g"), {})));
  EXPECT_EQ(eval(q), u"1,2");

  // A parameter beside a captured variable:
  // for $x in 1 to 2 return function($a) { ($a, $x) }(10)
  ASTNode *withParam =
    compile(flwor(forClause(start(), u"x", range(1, 2)),
                  dynamicCall(inlineFunction({u"a"}, seq({var(u"a"), var(u"x")})), {integer(10)})));
  // $a comes from the argument and $x from the enclosing tuple: the first tuple gives 10 and 1,
  // the second 10 and 2.
  EXPECT_EQ(eval(withParam), u"10,1,10,2");

  // The item's analysis lists what it captures, not its parameters.
  XQInlineFunction *alone = inlineFunction({u"a"}, seq({var(u"a"), var(u"x")}));
  // The function is compiled inside a for clause because its body reads $x, which must be in
  // scope. `alone` is then inspected directly, so its node has to stay in use through compilation.
  ASTNode *inFlwor = compile(flwor(forClause(start(), u"x", range(1, 1)), alone));
  EXPECT_TRUE(alone->getStaticAnalysis().isVariableUsed(0, mm->getPooledString(u"x")));
  EXPECT_FALSE(alone->getStaticAnalysis().isVariableUsed(0, mm->getPooledString(u"a")));
  // One parameter, and a result of at least one item: $a may be any sequence, but $x adds exactly
  // one item.
  EXPECT_EQ(typeOf(alone), u"function(1,1,item()+)");
  (void)inFlwor;
}

TEST_F(FunctionCallTest, TreatAsFunctionTypeConvertsTheFunctionItem)
{
  // (function($a) { $a }) treat as function(xs:integer) as xs:integer,
  // then called: the item is replaced by one that converts its argument
  // (when the function reads it) and its result.
  XQUserFunction::ArgumentSpecs *specs = new(mm->allocate(sizeof(XQUserFunction::ArgumentSpecs)))
    XQUserFunction::ArgumentSpecs(VintrelAllocator<XQUserFunction::ArgumentSpec *>(mm));
  specs->push_back(new(mm) XQUserFunction::ArgumentSpec(u"a", nullptr, mm));
  // Each use needs its own function, body and target type, as compiling works on the nodes
  // themselves. The specs vector is the one part both functions share.
  auto makeTreated = [&] {
    XQUserFunction *f = new(mm) XQUserFunction(nullptr, specs, var(u"a"), nullptr, false, false, mm);
    SequenceType::VectorOfSequenceTypes *argTypes = new(mm->allocate(sizeof(SequenceType::VectorOfSequenceTypes)))
      SequenceType::VectorOfSequenceTypes(VintrelAllocator<SequenceType *>(mm));
    argTypes->push_back(new(mm) SequenceType(XS, u"integer", SequenceType::EXACTLY_ONE, mm));
    SequenceType *target = new(mm) SequenceType(
      new(mm) SequenceType::ItemType(argTypes, new(mm) SequenceType(XS, u"integer", SequenceType::EXACTLY_ONE, mm)),
      SequenceType::EXACTLY_ONE);
    return new(mm) XQTreatAs(new(mm) XQInlineFunction(f, mm), target, mm);
  };
  auto dynamicCall = [&](ASTNode *function, std::initializer_list<ASTNode *> list) {
    VectorOfASTNode *v = new(mm->allocate(sizeof(VectorOfASTNode))) VectorOfASTNode(args(list));
    return new(mm) XQFunctionDeref(function, v, mm);
  };

  XQTreatAs *treated = makeTreated();
  ASTNode *ok = compile(dynamicCall(treated, {untyped(u"3")}));
  // Compiling the treat as must have prepared the conversion of the function item, which the call
  // then depends on.
  EXPECT_NE(treated->getFuncConvert(), nullptr);
  // Reads the item itself rather than using eval(), because its type name is needed: the text "3"
  // would look the same if the untyped value had not been converted.
  Item::Ptr three = ok->createResult(dc(), 0)->next(dc());
  EXPECT_EQ(text(three), u"3");
  EXPECT_EQ(std::u16string(three->getTypeName()), u"integer");

  // Compiling accepts the string argument. The mismatch appears only on evaluation, when the body
  // reads $a and the converting item checks it against xs:integer.
  ASTNode *bad = compile(dynamicCall(makeTreated(), {str(u"x")}));
  EXPECT_EQ(errorOf([&] { eval(bad); }),
            u"Sequence does not match type xs:integer - found item of type {http://www.w3.org/2001/XMLSchema}string "
            u"[err:XPTY0004]");
}

} // namespace
