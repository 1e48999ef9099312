// fn:error, fn:trace, fn:resolve-uri, fn:static-base-uri, fn:base-uri,
// fn:default-collation and fn:data through the registry.
#include "../ast/FastXDMPathTest.hpp"

#include "ast/XQContextItem.hpp"
#include "ast/XQQNameLiteral.hpp"
#include "context/MessageListener.hpp"
#include "ast/XQFunction.hpp"

using namespace asttest;

namespace {

// Each test looks functions up by name in the static context, compiles the call and evaluates it,
// then compares printed text or static types. `run` does all these steps inside errorOf: it
// returns the error text and leaves the value in `result`, so a test that needs both reads the two
// together. Settings of the context matter by time: a base URI has to be set before a call is
// compiled, a message listener before it is evaluated. Listener writes what it is told into a log
// that a test compares as one string.
class Listener : public MessageListener
{
public:
  void warning(const XMLCh *, const LocationInfo *) override {}
  void trace(const XMLCh *label, const Sequence &sequence, const LocationInfo *, const DynamicContext *) override
  {
    // Adding the length to '0' gives one readable digit for up to nine items; two items under the
    // label "lbl" are logged as "lbl:2 ", where the trailing space separates successive reports.
    log += std::u16string(label) + u":" + std::u16string(1, u'0' + sequence.getLength()) + u" ";
  }
  std::u16string log;
};

class ContextFunctionsTest : public FastXDMPathTest
{
protected:
  ASTNode *call(const XMLCh *name, std::initializer_list<ASTNode *> list)
  {
    ASTNode *node = ctx->lookUpFunction(XQFunction::XMLChFunctionURI, name,
                                        VectorOfASTNode(list.begin(), list.end(), VintrelAllocator<ASTNode *>(mm)));
    // The check records a failure but does not stop the test, so a null node is still returned to
    // the caller.
    EXPECT_NE(node, nullptr) << narrow(name);
    return node;
  }
  std::u16string run(const XMLCh *name, std::initializer_list<ASTNode *> list)
  {
    // `result` is assigned only when evaluation returns. After an error it keeps the value of the
    // previous run.
    return errorOf([&] { result = eval(compile(call(name, list))); });
  }
  ASTNode *qname(const XMLCh *uri, const XMLCh *prefix, const XMLCh *local)
  {
    return new(mm) XQQNameLiteral(XS, u"QName", uri, prefix, local, mm);
  }

  std::u16string result;
};

TEST_F(ContextFunctionsTest, ErrorReasons)
{
  struct Row
  {
    // This is a view of an array that lives as long as `rows`, because each row is
    // brace-initialised in place. A copy of a Row kept longer would refer to a dead array.
    std::initializer_list<ASTNode *> args;
    const char16_t *error;
  };
  // The code is printed as prefix:local, or as the local name alone when the prefix is empty. An
  // empty code is accepted beside a description and gives FOER0000, but as the sole argument it is
  // a type error.
  const Row rows[] = {
    {{}, u"User-requested error [err:FOER0000]"},
    {{seq({}), str(u"d")}, u"User-requested error: d [err:FOER0000]"},
    {{qname(u"urn:x", u"p", u"E1"), str(u"boom")}, u"User-requested error: boom [p:E1]"},
    {{qname(u"urn:x", u"", u"E2")}, u"User-requested error [E2]"},
    {{seq({})}, u"ItemType matching failed [err:XPTY0004]"},
    // The error object is never evaluated.
    {{seq({}), str(u"d"), range(1, 1)->failing()}, u"User-requested error: d [err:FOER0000]"},
  };
  for(const Row &row : rows) EXPECT_EQ(run(u"error", row.args), row.error);
  // This call stands outside errorOf, so an error raised while compiling would fail the test:
  // fn:error may throw in evaluation only.
  ASTNode *e = compile(call(u"error", {}));
  EXPECT_TRUE(e->getStaticAnalysis().isPossiblyUpdating());
  EXPECT_EQ(typeOf(e), u"item()*");
}

TEST_F(ContextFunctionsTest, TraceReportsOnceAndPassesItsItems)
{
  // Compiled before a listener is set and evaluated after, so the listener has to be found at
  // evaluation time.
  ASTNode *traced = compile(call(u"trace", {seq({integer(1), integer(2)}), str(u"lbl")}));
  // Without a listener the label is not read.
  EXPECT_EQ(eval(compile(call(u"trace", {integer(3), call(u"error", {})}))), u"3");
  Listener listener;
  ctx->setMessageListener(&listener);
  EXPECT_EQ(eval(traced), u"1,2");
  EXPECT_EQ(listener.log, u"lbl:2 ");
  // The listener is a local of this test while the context belongs to the fixture, so the pointer
  // is withdrawn before it dangles.
  ctx->setMessageListener(nullptr);
}

TEST_F(ContextFunctionsTest, ResolveUri)
{
  struct Row
  {
    std::initializer_list<ASTNode *> args;
    const char16_t *value;
    const char16_t *error;
  };
  const Row rows[] = {
    {{str(u"b"), str(u"http://a/x/")}, u"http://a/x/b", u"<no error>"},
    {{str(u"../c"), str(u"http://a/x/y")}, u"http://a/c", u"<no error>"},
    {{str(u"b"), str(u"x/")}, u"", u"Invalid base-uri argument to resolve-uri [err:FORG0002]"},
    {{str(u"http://c/d"), str(u"x y")}, u"http://c/d", u"<no error>"},
    {{str(u"a b"), str(u"http://a/")}, u"", u"Invalid relative uri argument to resolve-uri [err:FORG0002]"},
    {{seq({})}, u"", u"<no error>"},
    {{str(u"b")}, u"", u"Base uri undefined in the static context [err:FONS0005]"},
  };
  for(const Row &row : rows) {
    result.clear();
    EXPECT_EQ(run(u"resolve-uri", row.args), row.error);
    EXPECT_EQ(result, row.value);
  }
  // One argument: the static base URI of the time of resolution.
  ctx->setBaseURI(u"http://a/x/");
  ASTNode *relative = compile(call(u"resolve-uri", {str(u"b")}));
  ctx->setBaseURI(u"http://other/");
  EXPECT_EQ(eval(relative), u"http://a/x/b");
  EXPECT_EQ(typeOf(relative), u"xs:anyURI?");
}

TEST_F(ContextFunctionsTest, StaticBaseUriDefaultCollationAndData)
{
  ASTNode *none = compile(call(u"static-base-uri", {}));
  // The call is folded to a literal: with no base URI it is an empty xs:anyURI, not an empty
  // sequence, hence the type without "?".
  EXPECT_EQ(none->getType(), ASTNode::LITERAL);
  EXPECT_EQ(typeOf(none), u"xs:anyURI");
  EXPECT_EQ(eval(none), u"");
  ctx->setBaseURI(u"http://a/");
  // A new call is needed, since `none` already holds its value and would stay empty.
  EXPECT_EQ(eval(compile(call(u"static-base-uri", {}))), u"http://a/");

  EXPECT_EQ(eval(compile(call(u"default-collation", {}))),
            u"http://www.w3.org/2005/xpath-functions/collation/codepoint");

  Node::Ptr doc = parse("<r>a<b>c</b></r>");
  ASTNode *data = compile(call(u"data", {nodes({child(doc, 0)})}));
  EXPECT_EQ(data->getType(), ASTNode::ATOMIZE);
  // The element's string value joins the text of all its descendants: "a" and, from the nested b,
  // "c".
  EXPECT_EQ(eval(data), u"ac");
}

TEST_F(ContextFunctionsTest, BaseUriOfNodesAndTheContextItem)
{
  Node::Ptr doc = parse("<r/>");
  // The two forms are compared with each other, so the check does not depend on which URI the
  // parsed document has.
  EXPECT_EQ(evalAt(compile(call(u"base-uri", {new(mm) XQContextItem(mm)})), doc),
            evalAt(compile(call(u"base-uri", {})), doc));
  EXPECT_EQ(eval(compile(call(u"base-uri", {seq({})}))), u"");
  // Compiling without a focus succeeds; the same compiled call then fails in two ways, depending
  // on the focus it is evaluated with.
  ASTNode *ofFocus = compile(call(u"base-uri", {}));
  EXPECT_EQ(errorOf([&] { evalAt(ofFocus, nullptr); }), u"Undefined context item in fn:base-uri [err:XPDY0002]");
  EXPECT_EQ(errorOf([&] { evalAt(ofFocus, dc()->getItemFactory()->createInteger(1, dc())); }),
            u"The context item is not a node [err:XPTY0004]");
}

} // namespace
