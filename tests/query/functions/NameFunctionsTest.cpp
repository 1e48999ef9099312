// The node name functions per node kind and the QName functions, through
// the registry, over FastXDM documents.
#include "../ast/FastXDMPathTest.hpp"

#include "ast/XQContextItem.hpp"
#include "ast/XQFunction.hpp"

using namespace asttest;

namespace {

// Nodes from small parsed documents are wrapped as expressions, passed to functions looked up by
// name, and the printed results compared in tables. `run` compiles and evaluates a call and
// returns either its value or its error text, so one expected string per row covers both outcomes.
// An empty string and an empty sequence print alike, and the tables do not tell them apart. The
// forms without an argument go through evalAt instead, which supplies the focus.
class NameFunctionsTest : public FastXDMPathTest
{
protected:
  ASTNode *call(const XMLCh *name, std::initializer_list<ASTNode *> list)
  {
    ASTNode *node = ctx->lookUpFunction(XQFunction::XMLChFunctionURI, name,
                                        VectorOfASTNode(list.begin(), list.end(), VintrelAllocator<ASTNode *>(mm)));
    EXPECT_NE(node, nullptr) << narrow(name);
    return node;
  }
  // The default static type is one node of unknown kind. A narrower type can be given where the
  // result type depends on it, as with node-name.
  ASTNode *node(const Node::Ptr &n, StaticType type = StaticType(StaticType::NODE_TYPE, 1, 1))
  {
    return items({n}, type);
  }
  std::u16string run(ASTNode *expr)
  {
    std::u16string out;
    std::u16string error = errorOf([&] { out = eval(compile(expr)); });
    return error == u"<no error>" ? out : error;
  }
};

TEST_F(NameFunctionsTest, NamesPerNodeKind)
{
  // The children of p:a are, by index, the element b, the text, the comment and the processing
  // instruction. b has no prefix and so takes the default namespace urn:d, while p:a is in urn:x.
  Node::Ptr doc = parse("<p:a xmlns:p='urn:x' xmlns='urn:d'><b/>t<!--c--><?pi v?></p:a>");
  Node::Ptr a = child(doc, 0);
  struct Row
  {
    Node::Ptr node;
    // Expected results of the five functions for one node. For `nilled`, "false" is expected of
    // elements and an empty result of other kinds.
    const char16_t *name, *local, *uri, *nodeName, *nilled;
  };
  const Row rows[] = {
    {a, u"p:a", u"a", u"urn:x", u"p:a", u"false"},
    {child(a, 0), u"b", u"b", u"urn:d", u"b", u"false"},
    {child(a, 1), u"", u"", u"", u"", u""},
    {child(a, 2), u"", u"", u"", u"", u""},
    {child(a, 3), u"pi", u"pi", u"", u"pi", u""},
    {doc, u"", u"", u"", u"", u""},
  };
  for(const Row &row : rows) {
    // The node kind is added to a failure message, since the rows would otherwise look alike.
    const std::string where = narrow(row.node->dmNodeKind());
    EXPECT_EQ(run(call(u"name", {node(row.node)})), row.name) << where;
    EXPECT_EQ(run(call(u"local-name", {node(row.node)})), row.local) << where;
    EXPECT_EQ(run(call(u"namespace-uri", {node(row.node)})), row.uri) << where;
    EXPECT_EQ(run(call(u"node-name", {node(row.node)})), row.nodeName) << where;
    EXPECT_EQ(run(call(u"nilled", {node(row.node)})), row.nilled) << where;
  }
  // The empty sequence; the focus forms.
  for(const XMLCh *f : {u"name", u"local-name", u"namespace-uri", u"node-name", u"nilled"})
    EXPECT_EQ(run(call(f, {seq({})})), u"") << narrow(f);
  EXPECT_EQ(evalAt(compile(call(u"name", {})), a), u"p:a");
  EXPECT_EQ(evalAt(compile(call(u"local-name", {new(mm) XQContextItem(mm)})), a), u"a");
  // Compiling needs no focus; the missing one is reported in evaluation, with the name of the
  // function that was called.
  ASTNode *local = compile(call(u"local-name", {}));
  EXPECT_EQ(errorOf([&] { evalAt(local, nullptr); }), u"Undefined context item in fn:local-name [err:XPDY0002]");
  ASTNode *uri = compile(call(u"namespace-uri", {}));
  EXPECT_EQ(errorOf([&] { evalAt(uri, dc()->getItemFactory()->createInteger(1, dc())); }),
            u"The context item is not a node [err:XPTY0004]");

  // node-name of exactly one element is exactly one name.
  EXPECT_EQ(typeOf(compile(call(u"node-name", {node(a, StaticType(StaticType::ELEMENT_TYPE, 1, 1))}))), u"xs:QName");
  // A text node has no name, so as soon as the static type admits text the result may be empty and
  // its type gains the "?".
  EXPECT_EQ(typeOf(compile(call(u"node-name",
                                {node(a, StaticType(StaticType::ELEMENT_TYPE | StaticType::TEXT_TYPE, 1, 1))}))),
            u"xs:QName?");
}

TEST_F(NameFunctionsTest, QNameFunctions)
{
  // The child b inherits both declarations of p:a, whereas e has no declaration at all; the two
  // give the resolving functions a case with bindings and one without.
  Node::Ptr a = child(parse("<p:a xmlns:p='urn:x' xmlns='urn:d'><b/></p:a>"), 0);
  Node::Ptr e = child(parse("<e/>"), 0);
  // The URI is an expression so that it can also be the empty sequence; the lexical name is always
  // a literal.
  auto qn = [&](ASTNode *uri, const XMLCh *lexical) { return call(u"QName", {uri, str(lexical)}); };
  const std::u16string prefixWithoutURI =
    u"The second argument to fn:QName specifies a prefix, but the specified uri is empty [err:FOCA0002]";
  const std::u16string invalid = u"The second argument to fn:QName is not a valid xs:QName [err:FOCA0002]";
  struct Row
  {
    ASTNode *expr;
    std::u16string expected;
  };
  // An empty URI and an empty sequence both mean no namespace, which a prefixed name cannot have.
  // "1a" starts with a digit and "p:a:b" has two colons, so neither is a QName. White space around
  // a URI is dropped: " urn:x\n" gives urn:x. An unprefixed name resolves to the default namespace
  // of the element, urn:d under p:a and none under e. An undeclared prefix is an error in
  // resolve-QName but gives an empty result in namespace-uri-for-prefix, and xml is bound without
  // a declaration.
  const Row rows[] = {
    {qn(str(u""), u"p:a"), prefixWithoutURI},
    {qn(seq({}), u"p:a"), prefixWithoutURI},
    {qn(str(u"urn:x"), u"1a"), invalid},
    {qn(str(u"urn:x"), u"p:a:b"), invalid},
    {qn(str(u"urn:x"), u""), invalid},
    // A URI the xs:anyURI type refuses (a C1 control, a lone surrogate) is an invalid value, with its code.
    {qn(str(u"\u008en:x"), u"a"), u"The first argument to fn:QName is not a valid xs:anyURI [err:FOCA0002]"},
    {qn(str(u"urn:\xD8D8x"), u"a"), u"The first argument to fn:QName is not a valid xs:anyURI [err:FOCA0002]"},
    {qn(str(u"urn:\xDC00"), u"a"), u"The first argument to fn:QName is not a valid xs:anyURI [err:FOCA0002]"},
    {call(u"namespace-uri-from-QName", {qn(str(u"urn:\n"), u"p:a")}),
     u"The first argument to fn:QName is not a valid xs:anyURI [err:FOCA0002]"},
    {call(u"namespace-uri-from-QName", {qn(str(u" urn:x\n"), u"p:a")}), u"urn:x"},
    {call(u"namespace-uri-from-QName", {qn(str(u"urn:x"), u"a")}), u"urn:x"},
    {call(u"namespace-uri-from-QName", {qn(seq({}), u"a")}), u""},
    {call(u"prefix-from-QName", {qn(str(u"urn:x"), u"p:a")}), u"p"},
    {call(u"prefix-from-QName", {qn(str(u"urn:x"), u"a")}), u""},
    {call(u"local-name-from-QName", {qn(str(u"urn:x"), u"p:a")}), u"a"},
    {call(u"resolve-QName", {str(u"p:a"), node(e)}), u"No namespace found for prefix [err:FONS0004]."},
    {call(u"resolve-QName", {str(u"1a"), node(e)}),
     u"The first argument to fn:resolve-QName is not a valid xs:QName [err:FOCA0002]"},
    {call(u"resolve-QName", {seq({}), node(e)}), u""},
    {call(u"namespace-uri-from-QName", {call(u"resolve-QName", {str(u"p:x"), node(child(a, 0))})}), u"urn:x"},
    {call(u"namespace-uri-from-QName", {call(u"resolve-QName", {str(u"x"), node(child(a, 0))})}), u"urn:d"},
    {call(u"namespace-uri-from-QName", {call(u"resolve-QName", {str(u"x"), node(e)})}), u""},
    {call(u"namespace-uri-for-prefix", {str(u""), node(a)}), u"urn:d"},
    {call(u"namespace-uri-for-prefix", {seq({}), node(a)}), u"urn:d"},
    {call(u"namespace-uri-for-prefix", {str(u"xml"), node(e)}), u"http://www.w3.org/XML/1998/namespace"},
    {call(u"namespace-uri-for-prefix", {str(u"q"), node(e)}), u""},
    {call(u"in-scope-prefixes", {node(e)}), u"xml"},
  };
  for(const Row &row : rows) EXPECT_EQ(run(row.expr), row.expected);
  const std::u16string prefixes = run(call(u"in-scope-prefixes", {node(a)}));
  EXPECT_NE(prefixes.find(u"p"), std::u16string::npos);
  // The prefixes are p, the empty one of the default namespace, and xml. Their order is left open,
  // so the length is compared: 1 + 0 + 3 characters and two commas make 6 in any order.
  EXPECT_EQ(prefixes.size(), std::u16string(u"p,,xml").size()) << narrow(prefixes);
}

} // namespace
