// Node constructors from query text: the trees of direct and computed
// constructors, where namespace declarations go, which whitespace survives,
// the end-tag check and the other errors, with their lines and columns.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ast/XQDOMConstructor.hpp"
#include "ast/XQDirectName.hpp"
#include "ast/XQLiteral.hpp"
#include "constructors_support.hpp"

using namespace grammar2test;

namespace {

const XQDOMConstructor *constructor(const ASTNode *node)
{
  EXPECT_EQ(ASTNode::DOM_CONSTRUCTOR, node->getType());
  return static_cast<const XQDOMConstructor *>(node);
}

const XQDirectName *directName(const ASTNode *node)
{
  EXPECT_EQ(ASTNode::DIRECT_NAME, node->getType());
  return static_cast<const XQDirectName *>(node);
}

std::u16string literalValue(const ASTNode *node)
{
  EXPECT_EQ(ASTNode::LITERAL, node->getType());
  return static_cast<const XQLiteral *>(node)->getValue();
}

TEST(ConstructorGrammar, Errors)
{
  const ErrorCase cases[] = {
    {XQ, u"<a></b>", u"Close tag does not match open tag [err:XPST0003]", 1, 4},
    {XQ, u"<p:a></q:a>", u"Close tag does not match open tag [err:XPST0003]", 1, 6},
    // Compared as written: two prefixes of one namespace do not match.
    {XQ, u"declare namespace p = 'u'; declare namespace q = 'u'; <p:a></q:a>",
     u"Close tag does not match open tag [err:XPST0003]", 1, 60},
    {XQ, u"<a>\n  <b></c>\n</a>", u"Close tag does not match open tag [err:XPST0003]", 2, 6},
    {XQ, u"<a xmlns:p='{1}'/>", u"Namespace URI of a namespace declaration must be a literal [err:XQST0022]", 1, 13},
    {XQ, u"<a xmlns:p=\"x{1}\"/>", u"Namespace URI of a namespace declaration must be a literal [err:XQST0022]", 1,
     14},
    {XQ, u"<a xmlns='{1}'/>", u"Namespace URI of a namespace declaration must be a literal [err:XQST0022]", 1, 11},
    // A namespace declaration's value must be a URI.
    {XQ, u"<a xmlns:p='http://[x'/>", u"The URI literal is not valid [err:XQST0046]", 1, 12},
    {XQ, u"<a b='' xmlns=\"http://[x\"/>", u"The URI literal is not valid [err:XQST0046]", 1, 15},
    {XQ, u"processing-instruction p:x {}", u"Expecting an NCName, found a QName [err:XPST0003]", 1, 24},
    {XP, u"<a/>", u"Invalid XPath 2.0 syntax: Constructor [err:XPST0003]", 1, 1},
    {XP, u"1 + element a {1}", u"Invalid XPath 2.0 syntax: Constructor [err:XPST0003]", 1, 5},
    {XP, u"(<!--c-->)", u"Invalid XPath 2.0 syntax: Constructor [err:XPST0003]", 1, 2},
  };
  expectErrors(cases);
}

// With error exceptions off, a failed check of these grammar parts still
// ends the parse: the result tells, and nothing is thrown.
TEST(ConstructorGrammar, FailedChecksAbortWithoutErrorExceptions)
{
  const struct {
    int language;
    const char16_t *text;
  } cases[] = {
    {XQ, u"<a></b>"},
    {XQ, u"<a xmlns:p='{1}'/>"},
    {XQ, u"processing-instruction p:x {}"},
    {XP, u"<a/>"},
    {EXT, u"f#4294967296"},
    {XQ, u"$f()"},
  };
  for(const auto &c : cases) {
    SCOPED_TRACE(utf8(c.text));
    Parse p = parse(c.text, c.language, false);
    EXPECT_EQ(1, p.result);
    EXPECT_EQ(u"", p.error);
  }
  EXPECT_EQ(0, parse(u"f#0", EXT, false).result);
}

TEST(ConstructorGrammar, TreeShapes)
{
  const ShapeCase cases[] = {
    {XQ, u"<a/>", "DOMConstructor(Name(DirectName))"},
    // Text, enclosed expressions and nested constructors in source order.
    {XQ, u"<a>x{1}<b/><!--c--><?p q?></a>",
     "DOMConstructor(Name(DirectName),Children(Literal,Literal,DOMConstructor(Name(DirectName)),"
     "DOMConstructor(Children(Literal)),DOMConstructor(Name(Literal),Children(Literal))))"},
    // Boundary whitespace goes under the default policy, text around it
    // stays.
    {XQ, u"<a> <b/> </a>", "DOMConstructor(Name(DirectName),Children(DOMConstructor(Name(DirectName))))"},
    {XQ, u"declare boundary-space preserve; <a> <b/> </a>",
     "DOMConstructor(Name(DirectName),Children(Literal,DOMConstructor(Name(DirectName)),Literal))"},
    {XQ, u"<a> x </a>", "DOMConstructor(Name(DirectName),Children(Literal))"},
    {XQ, u"<a b='x' c=\"{1}{2}\"/>",
     "DOMConstructor(Name(DirectName),Attributes(DOMConstructor(Name(DirectName),Children(Literal)),"
     "DOMConstructor(Name(DirectName),Children(Literal,Literal))))"},
    {XQ, u"document {1}", "DOMConstructor(Children(Literal))"},
    {XQ, u"element a {1, 2}", "DOMConstructor(Name(DirectName),Children(Sequence(Literal,Literal)))"},
    {XQ, u"element {'a'} {}", "DOMConstructor(Name(Literal))"},
    {XQ, u"attribute a {}", "DOMConstructor(Name(DirectName))"},
    {XQ, u"text {1}", "DOMConstructor(Children(Literal))"},
    {XQ, u"comment {1}", "DOMConstructor(Children(Literal))"},
    {XQ, u"processing-instruction p {}", "DOMConstructor(Name(Literal),Children(Sequence))"},
    {XQ, u"processing-instruction {'p'} {1}", "DOMConstructor(Name(Literal),Children(Literal))"},
  };
  expectShapes(cases);
}

// Namespace declarations come first, the last written first; the others
// keep their order. Names are kept as written, flagged as element or
// attribute names, and located at the name.
TEST(ConstructorGrammar, AttributesNamesAndLocations)
{
  Parse p = parse(u"<a x='1' xmlns:p='u' y='a{1}b' xmlns:q=\"v\"/>", XQ);
  ASSERT_EQ(0, p.result) << utf8(p.error);
  const XQDOMConstructor *element = constructor(p.body());
  EXPECT_EQ(1u, element->getLine());
  EXPECT_EQ(1u, element->getColumn());
  const XQDirectName *name = directName(element->getName());
  EXPECT_EQ(std::u16string(u"a"), name->getQName());
  EXPECT_FALSE(name->getIsAttr());
  EXPECT_EQ(2u, name->getColumn());

  const struct {
    const char16_t *name;
    unsigned int column;
  } expected[] = {{u"xmlns:q", 32}, {u"xmlns:p", 10}, {u"x", 4}, {u"y", 22}};
  const VectorOfASTNode &attributes = *element->getAttributes();
  ASSERT_EQ(4u, attributes.size());
  for(size_t i = 0; i < attributes.size(); ++i) {
    const XQDirectName *attrName = directName(constructor(attributes[i])->getName());
    EXPECT_EQ(std::u16string(expected[i].name), attrName->getQName()) << i;
    EXPECT_TRUE(attrName->getIsAttr()) << i;
    EXPECT_EQ(expected[i].column, attributes[i]->getColumn()) << i;
  }
  // a{1}b: a string literal, the expression, a string literal.
  const VectorOfASTNode &value = *constructor(attributes[3])->getChildren();
  ASSERT_EQ(3u, value.size());
  EXPECT_EQ(u"a", literalValue(value[0]));
  EXPECT_EQ(u"1", literalValue(value[1]));
  EXPECT_EQ(std::u16string(u"integer"), static_cast<const XQLiteral *>(value[1])->getTypeName());
  EXPECT_EQ(u"b", literalValue(value[2]));
  EXPECT_TRUE(element->getChildren()->empty());
}

TEST(ConstructorGrammar, ComputedNamesCommentsAndInstructions)
{
  // A literal computed name is an attribute name only in an attribute
  // constructor.
  Parse attribute = parse(u"attribute a {}", XQ);
  ASSERT_EQ(0, attribute.result);
  EXPECT_TRUE(directName(constructor(attribute.body())->getName())->getIsAttr());
  Parse element = parse(u"element a {}", XQ);
  ASSERT_EQ(0, element.result);
  EXPECT_FALSE(directName(constructor(element.body())->getName())->getIsAttr());
  EXPECT_TRUE(constructor(element.body())->getAttributes()->empty());
  EXPECT_TRUE(constructor(element.body())->getChildren()->empty());

  Parse comment = parse(u"<!---->", XQ);
  ASSERT_EQ(0, comment.result);
  EXPECT_EQ(u"", literalValue(constructor(comment.body())->getValue()));

  // The whitespace after the target is not content.
  Parse pi = parse(u"<?pi  x y?>", XQ);
  ASSERT_EQ(0, pi.result);
  EXPECT_EQ(u"pi", literalValue(constructor(pi.body())->getName()));
  EXPECT_EQ(u"x y", literalValue(constructor(pi.body())->getValue()));
  Parse empty = parse(u"<?pi?>", XQ);
  ASSERT_EQ(0, empty.result);
  EXPECT_EQ(u"", literalValue(constructor(empty.body())->getValue()));
}

TEST(ConstructorGrammar, Evaluation)
{
  const RunCase cases[] = {
    // The default element namespace applies to element names only.
    {XQ,
     u"declare default element namespace 'urn:e'; "
     u"(namespace-uri(element a {}), namespace-uri(attribute a {}), namespace-uri(<a/>), "
     u"namespace-uri(<a b='1'/>/@b), '.')",
     "urn:e  urn:e  ."},
    {XQ, u"string(<a y='a{1}b'/>/@y)", "a1b"},
    {XQ, u"count(<a> <b/> </a>/text())", "0"},
    {XQ, u"declare boundary-space preserve; count(<a> <b/> </a>/text())", "2"},
    {XQ, u"<a>{{x}}</a>/string()", "{x}"},
    {XQ, u"namespace-uri-for-prefix('p', <a xmlns:p='u'/>)", "u"},
    {XQ, u"namespace-uri-for-prefix('p', <a xmlns:p=' urn:a  b '/>)", "urn:a b"},
    {XQ, u"namespace-uri(<a xmlns=''/>)", ""},
    {XQ, u"<a xmlns:p='u' xmlns:p='v'/>",
     "error: Two namespace declaration attributes specified by a direct element constructor do not have distinct "
     "names. [err:XQST0071]"},
  };
  expectRuns(cases);
}

}  // namespace
