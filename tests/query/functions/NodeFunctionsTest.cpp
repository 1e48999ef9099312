// fn:lang, fn:root, fn:position and fn:last through the registry, over
// FastXDM documents.
#include "../ast/FastXDMPathTest.hpp"

#include "ast/XQContextItem.hpp"
#include "functions/FunctionRoot.hpp"

using namespace asttest;

namespace {

// Looks functions up by name, builds calls over small parsed documents and checks their values,
// static types and error texts. call() gives an uncompiled node; at() compiles it and evaluates it
// with a given item as focus, while other tests keep the compiled node to run it more than once or
// to inspect it. Where no focus is passed, it is set on the shared ctx, so it has to be in place
// before evaluation.
class NodeFunctionsTest : public FastXDMPathTest
{
protected:
  ASTNode *call(const XMLCh *name, std::initializer_list<ASTNode *> list)
  {
    ASTNode *node = ctx->lookUpFunction(XQFunction::XMLChFunctionURI, name,
                                        VectorOfASTNode(list.begin(), list.end(), VintrelAllocator<ASTNode *>(mm)));
    EXPECT_NE(node, nullptr);
    return node;
  }
  ASTNode *node(const Node::Ptr &n) { return nodes({n}); }
  std::u16string at(ASTNode *expr, const Item::Ptr &focus) { return evalAt(compile(expr), focus); }
};

TEST_F(NodeFunctionsTest, LangTakesTheNearestXmlLang)
{
  Node::Ptr doc = parse("<r xml:lang='en'><a xml:lang='en-US'/><b xml:lang='de'><c/></b><d xml:lang='english'/>"
                        "<e xml:lang='en-us-x'/><f/><g xml:lang=''/></r>");
  Node::Ptr r = child(doc, 0);
  struct Row
  {
    const XMLCh *test;
    // Zero-based among r's children, so 0 is a and 5 is g.
    size_t child;
    const char16_t *expected;
  };
  // Child 2 holds 'english', where 'en' is a prefix with no hyphen after it, so the answer is
  // false. Child 4 has no attribute and takes 'en' from r; child 5 has an empty one, which hides
  // r's.
  const Row rows[] = {
    {u"en", 0, u"true"}, {u"EN-us", 0, u"true"}, {u"en", 2, u"false"},
    {u"en-us", 3, u"false"}, {u"en", 4, u"true"}, {u"en", 5, u"false"},
  };
  for(const Row &row : rows)
    EXPECT_EQ(at(call(u"lang", {str(row.test), node(child(r, row.child))}), doc), row.expected)
      << narrow(row.test) << " " << row.child;
  // 'de' under an 'en' ancestor, and the context item as the node.
  EXPECT_EQ(at(call(u"lang", {str(u"en")}), child(child(r, 1), 0)), u"false");
  EXPECT_EQ(at(call(u"lang", {str(u"de"), new(mm) XQContextItem(mm)}), child(child(r, 1), 0)), u"true");
  // The empty test matches only an empty value; no xml:lang at all is false.
  EXPECT_EQ(at(call(u"lang", {seq({}), node(child(r, 5))}), doc), u"true");
  // The search goes upwards, and the document node stands above r, so r's 'en' is out of its
  // reach.
  EXPECT_EQ(at(call(u"lang", {str(u"en"), node(doc)}), doc), u"false");

  // Compiled once and run under two focuses: a non-node item is a type error, an absent one has
  // its own code.
  ASTNode *noNode = compile(call(u"lang", {str(u"en")}));
  EXPECT_EQ(errorOf([&] { evalAt(noNode, dc()->getItemFactory()->createInteger(1, dc())); }),
            u"The context item is not a node [err:XPTY0004]");
  EXPECT_EQ(errorOf([&] { evalAt(noNode, nullptr); }), u"Undefined context item in fn:lang [err:XPDY0002]");
}

TEST_F(NodeFunctionsTest, RootOfTreesAndFragments)
{
  Node::Ptr doc = parse("<r a='1'><x>t</x></r>");
  Node::Ptr x = child(child(doc, 0), 0);
  // The null test must come first, and the cast is unchecked, so pass only nodes or an ended
  // result.
  auto isDoc = [&](const Item::Ptr &i) { return i.notNull() && static_cast<const Node *>(i.get())->equals(doc); };
  ASTNode *ofText = compile(call(u"root", {node(child(x, 0))}));
  EXPECT_TRUE(isDoc(ofText->createResult(dc(), 0)->next(dc())));
  EXPECT_EQ(typeOf(ofText), u"node()?");
  EXPECT_EQ(eval(compile(call(u"root", {seq({})}))), u"");
  // Without an argument: of the context item.
  ctx->setContextItem(x);
  EXPECT_TRUE(isDoc(compile(call(u"root", {}))->createResult(dc(), 0)->next(dc())));
  // A statically known document is the call's own value.
  ASTNode *ofDoc = compile(call(u"root", {items({doc}, StaticType(StaticType::DOCUMENT_TYPE, 1, 1))}));
  // The cast gives null once compile() has put another node in place of the call.
  EXPECT_EQ(dynamic_cast<FunctionRoot *>(ofDoc), nullptr);
  EXPECT_NE(dynamic_cast<FunctionRoot *>(ofText), nullptr);
}

TEST_F(NodeFunctionsTest, PositionAndLastReadTheFocus)
{
  ASTNode *position = compile(call(u"position", {}));
  ASTNode *last = compile(call(u"last", {}));
  EXPECT_TRUE(position->getStaticAnalysis().isContextPositionUsed());
  EXPECT_TRUE(last->getStaticAnalysis().isContextSizeUsed());
  ctx->setContextItem(dc()->getItemFactory()->createInteger(1, dc()));
  ctx->setContextPosition(3);
  // Above 2147483647, so a size narrowed to a signed 32-bit integer would show.
  ctx->setContextSize(3000000000ULL);
  EXPECT_EQ(eval(position), u"3");
  EXPECT_EQ(eval(last), u"3000000000");
  // Only the item is cleared; the test leaves position and size alone, so the errors hang on the
  // missing item.
  ctx->setContextItem(nullptr);
  EXPECT_EQ(errorOf([&] { eval(position); }), u"Undefined context item in fn:position [err:XPDY0002]");
  EXPECT_EQ(errorOf([&] { eval(last); }), u"Undefined context item in fn:last [err:XPDY0002]");
}

} // namespace
