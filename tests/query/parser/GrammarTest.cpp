// The query grammar from text: (language, text) to the tree it builds, or
// to the exact reason of the error with its line and column.

#include <gtest/gtest.h>

#include <string>

#include "GrammarSupport.hpp"
#include "constructors_support.hpp"
#include "ast/XQNav.hpp"
#include "ast/XQSequence.hpp"
#include "ast/XQStep.hpp"
#include "axis/NodeTest.hpp"
#include "debug/PrintAST.hpp"
#include "items/Node.hpp"

using grammartest::Parse;
using grammartest::parse;
using grammartest::shape;

namespace {

using grammar2test::ErrorCase;
using grammar2test::ShapeCase;
using grammar2test::expectErrors;
using grammar2test::expectShapes;
using grammar2test::utf8;
using grammar2test::FT;
using grammar2test::UP;
using grammar2test::XP;
using grammar2test::XQ;

// Each case is a language, a text and the expected shape: node names with their children in
// parentheses. A shape shows structure alone. Operator names, literal values, axes and variable
// names do not appear in it, so other tests have to check those.
TEST(GrammarExpressions, TreeShapes)
{
  // Nesting shows precedence. In "1 to 2 + 3 * 4" the outermost Operator is "to", its right
  // operand is the "+", and the right operand of that is the "*". In "$d//a/(b/c)" the Navigation
  // gets five entries: the variable, one step for "//", then a, b and c, because the parenthesized
  // path is spliced into the outer one. Steps on the reverse axes ("..", "ancestor::x") come back
  // wrapped in DocumentOrder, with any predicate inside the wrapper, so that "[1]" still applies
  // to the bare step.
  const ShapeCase cases[] = {
    // The comma flattens into one sequence, also through parentheses.
    {XQ, u"1, 2, 3", "Sequence(Literal,Literal,Literal)"},
    {XQ, u"(1, 2), 3", "Sequence(Literal,Literal,Literal)"},
    {XQ, u"(), 1", "Sequence(Literal)"},
    {XQ, u"()", "Sequence"},
    {XQ, u"(1)", "Literal"},
    // Only the left operand of "or" and "and" is merged.
    {XQ, u"a or b or c", "Operator(Step,Step,Step)"},
    {XQ, u"a or (b or c)", "Operator(Step,Operator(Step,Step))"},
    {XQ, u"(a and b) and c", "Operator(Step,Step,Step)"},
    {XQ, u"-+-1", "Operator(Operator(Operator(Literal)))"},
    {XQ, u"1 < 2", "Operator(Literal,Literal)"},
    // After "<" the scanner is back in expression mode.
    {XQ, u"1 < a", "Operator(Literal,Step)"},
    {XQ, u"a<b", "Operator(Step,Step)"},
    {XQ, u"1 to 2 + 3 * 4", "Operator(Literal,Operator(Literal,Operator(Literal,Literal)))"},
    {XQ, u"1 instance of xs:integer", "InstanceOf(Literal,SequenceType)"},
    {XQ, u"1 treat as xs:integer", "TreatAs(Literal,SequenceType)"},
    {XQ, u"1 castable as xs:integer?", "CastableAs(Literal,SequenceType)"},
    {XQ, u"if (1) then 2 else 3", "If(Test(Literal),Then(Literal),Else(Literal))"},
    {XQ, u"typeswitch (1) case $v as xs:integer return 2 case node() return 3 default return 4",
     "TypeSwitch(Literal,Case(SequenceType,Literal),Case(SequenceType,Literal),Default(Literal))"},
    {XQ, u"some $x in 1, $y in 2 satisfies 3",
     "Some(ForTuple(ForTuple(ContextTuple,TreatAs(Literal,SequenceType)),TreatAs(Literal,SequenceType)),Literal)"},
    {XQ, u"validate lax { 1 }", "Validate(Literal)"},
    // A pragma with an expression is that expression.
    {XQ, u"(# xs:p stuff #) {1}", "Literal"},
    // Paths: "/" alone is the root treat; steps never nest.
    {XQ, u"/", "TreatAs(Function,SequenceType)"},
    {XQ, u"/a/b", "Navigation(TreatAs(Function,SequenceType),Step,Step)"},
    {XQ, u"//a", "Navigation(TreatAs(Function,SequenceType),Step,Step)"},
    {XQ, u"a//b", "Navigation(Step,Step,Step)"},
    {XQ, u"a/(b/c)", "Navigation(Step,Step,Step)"},
    {XQ, u"$d//a/(b/c)", "Navigation(Variable,Step,Step,Step,Step)"},
    {XQ, u"..", "DocumentOrder(Step)"},
    {XQ, u"ancestor::x", "DocumentOrder(Step)"},
    {XQ, u"ancestor::x[1]", "DocumentOrder(Predicate(Step,Literal))"},
    {XQ, u"a[1][2]", "Predicate(Predicate(Step,Literal),Literal)"},
    {XQ, u"f()", "FunctionCall"},
    {XQ, u"f(1, 'a')", "FunctionCall(Literal,Literal)"},
    {XQ, u".", "ContextItem"},
    {XQ, u"ordered { 1 }", "OrderingChange(Literal)"},
    {XP, u"namespace::*", "Step"},
    // Keywords serve as names where a name is expected.
    {XQ, u"return/for-each", "Navigation(Step,Step)"},
    {XQ, u"div div div", "Operator(Step,Step)"},
    {XQ, u"/union", "Navigation(TreatAs(Function,SequenceType),Step)"},
    // "/" before a token that cannot begin a step is the root path.
    {XQ, u"/ = 1", "Operator(TreatAs(Function,SequenceType),Literal)"},
    {XQ, u"declare variable $for := 1; $for", "Variable"},
    {XQ, u"let $if := 1 return $if", "Return(LetTuple(ContextTuple,TreatAs(Literal,SequenceType)),Variable)"},
    {XP, u"let", "Step"},
    {XP, u"'a&b'", "Literal"},
  };
  expectShapes(cases);
}

// In an update language the root of the body is a node that applies pending updates, even for a
// body as plain as "1". Code that inspects a body must expect this extra level whenever UP is set.
TEST(GrammarExpressions, UpdateLanguagesApplyTheBodysUpdates)
{
  // UP is tested alone and combined with FT because languages are bit sets: the wrapper depends on
  // the UP bit and not on one exact language value.
  for(int language : {UP, FT | UP}) {
    Parse p = parse(u"1", language);
    // ASSERT leaves the test on a failed parse, so body() is not dereferenced when no tree was
    // built.
    ASSERT_EQ(0, p.result) << utf8(p.error);
    EXPECT_EQ(ASTNode::UAPPLY_UPDATES, p.body()->getType());
  }
  // With FT alone the literal itself is the root, which shows that the full-text bit does not add
  // the wrapper.
  EXPECT_EQ(ASTNode::LITERAL, parse(u"1", FT).body()->getType());
}

// Each tuple node holds the clause before it as its parent, so the printed nesting reads from the
// last clause inward to ContextTuple. "for $a in 1, $b in 2" gives two ForTuples, the inner one
// being $a.
TEST(GrammarExpressions, FLWORChainsHangBelowAContextTuple)
{
  // The order specifications chain in reverse: the last one is the parent
  // of the first, whose tuple the return receives.
  Parse p = parse(u"for $a in 1, $b in 2 let $c := 3 where 4 order by 5, 6 return 7");
  ASSERT_EQ(0, p.result) << utf8(p.error);
  // Every binding is wrapped in TreatAs although the text declares no types, and every sort key
  // goes through Atomize, PromoteUntyped and TreatAs. The keys 5 and 6 both print as Literal, so
  // this shape cannot tell which OrderByTuple holds which key.
  EXPECT_EQ("Return(OrderByTuple(OrderByTuple(WhereTuple(LetTuple(ForTuple(ForTuple(ContextTuple,"
            "TreatAs(Literal,SequenceType)),TreatAs(Literal,SequenceType)),TreatAs(Literal,SequenceType)),"
            "Literal),TreatAs(PromoteUntyped(Atomize(Literal)),SequenceType)),"
            "TreatAs(PromoteUntyped(Atomize(Literal)),SequenceType)),Literal)",
            shape(p.body(), p.context));
  // Only the last key's tuple (the top one) is unstable.
  const std::string printed = PrintAST::print(p.body(), p.context, 0);
  // The outer tag is printed first and belongs to the first key, 5. The inner one belongs to the
  // last key, 6, and is nested deeper because it is nearer to the top of the tuple chain.
  const size_t outer = printed.find("<OrderByTuple");
  const size_t inner = printed.find("<OrderByTuple", outer + 1);
  // Sorting by 6 happens first and then by 5, so the outer sort has to be stable: among tuples
  // with equal first keys it must keep the order that the inner sort made. Without that the second
  // key would have no effect. The inner sort may be unstable because the query does not say
  // "stable".
  EXPECT_NE(std::string::npos, printed.find("stable=\"false\"", inner));
  EXPECT_LT(printed.find("stable=\"true\""), inner);
}

// Checks the attributes an order specification prints when its modifiers are given, when they are
// left out, and when the prolog sets the default for empty keys.
TEST(GrammarExpressions, OrderModifiersAndEmptyOrderingDefault)
{
  // The attributes are matched as one substring, so their order and spacing must be those of the
  // printer. The last case relies on empty and stable being printed next to each other.
  const struct {
    const char16_t *text;
    const char *attributes;
  } cases[] = {
    {u"for $a in 1 order by $a descending empty least return $a", "direction=\"descending\" empty=\"least\""},
    // The context starts with empty least.
    {u"for $a in 1 order by $a return $a", "direction=\"ascending\" empty=\"least\""},
    {u"declare default order empty greatest; for $a in 1 order by $a return $a",
     "direction=\"ascending\" empty=\"greatest\""},
    {u"for $a in 1 stable order by $a empty greatest return $a", "empty=\"greatest\" stable=\"true\""},
  };
  // Each case gets its own parse and therefore its own context, so the "empty greatest" default
  // declared in one query cannot leak into the next.
  for(const auto &c : cases) {
    Parse p = parse(c.text);
    ASSERT_EQ(0, p.result) << utf8(p.error);
    EXPECT_NE(std::string::npos, PrintAST::print(p.body(), p.context, 0).find(c.attributes)) << utf8(c.text);
  }
}

// An abbreviated step has to pick its axis from its node test: "attribute()" and
// "schema-attribute(y)" go to the attribute axis without an "@", while "text()" and plain names go
// to the child axis.
TEST(GrammarExpressions, StepsTakeTheAxisAndPrincipalNodeKind)
{
  // The node type follows the axis for names and wildcards: "*" means attributes after
  // "attribute::" and elements after "descendant::". The two attribute kind tests carry a null
  // node type instead. The namespace axis is tried in XPath because XQuery refuses it as a syntax
  // error.
  const struct {
    int language;
    const char16_t *text;
    XQStep::Axis axis;
    const XMLCh *nodeType;
  } cases[] = {
    {XQ, u"@x", XQStep::ATTRIBUTE, Node::attribute_string},
    {XQ, u"x", XQStep::CHILD, Node::element_string},
    {XQ, u"attribute()", XQStep::ATTRIBUTE, nullptr},
    {XQ, u"schema-attribute(y)", XQStep::ATTRIBUTE, nullptr},
    {XQ, u"text()", XQStep::CHILD, Node::element_string},
    {XQ, u"descendant::*", XQStep::DESCENDANT, Node::element_string},
    {XQ, u"attribute::*", XQStep::ATTRIBUTE, Node::attribute_string},
    {XP, u"namespace::*", XQStep::NAMESPACE, Node::namespace_string},
    {XQ, u"following-sibling::p:*", XQStep::FOLLOWING_SIBLING, Node::element_string},
  };
  for(const auto &c : cases) {
    Parse p = parse(c.text, c.language);
    ASSERT_EQ(0, p.result) << utf8(p.error);
    // The type check has to come before the static_cast below, which would be undefined for any
    // other node class. ASSERT rather than EXPECT makes the test stop here.
    ASSERT_EQ(ASTNode::STEP, p.body()->getType()) << utf8(c.text);
    const XQStep *step = static_cast<const XQStep *>(p.body());
    EXPECT_EQ(c.axis, step->getAxis()) << utf8(c.text);
    // Both sides are plain pointers, so this compares addresses and not text. The node test must
    // hold the Node constant itself; an equal copy of the string would fail.
    EXPECT_EQ(c.nodeType, step->getNodeTest()->getNodeType()) << utf8(c.text);
  }
}

// A node takes the position of one chosen symbol of its rule, which is often not the first one.
// Error messages use these positions, so a change in the grammar that picks another symbol moves
// the reported column.
TEST(GrammarExpressions, NodesAreLocatedAtTheirRuleSymbol)
{
  const struct {
    const char16_t *text;
    unsigned int line;
    unsigned int column;
  } cases[] = {
    {u"1, 2, 3", 1, 2},                   // the first comma
    {u"\n  x castable as xs:integer", 2, 5},  // "castable"
    {u"  x cast as xs:integer", 1, 3},    // the operand, not "cast"
    {u"1 +\n 2", 1, 3},
    {u"//a", 1, 1},
  };
  for(const auto &c : cases) {
    Parse p = parse(c.text);
    ASSERT_EQ(0, p.result) << utf8(p.error);
    EXPECT_EQ(c.line, p.body()->getLine()) << utf8(c.text);
    EXPECT_EQ(c.column, p.body()->getColumn()) << utf8(c.text);
    // Wrapping the expected name in a u16string compares the characters, where two raw pointers
    // would compare addresses.
    EXPECT_EQ(std::u16string(u"q.xq"), p.body()->getFile());
  }
  // The nodes made for "//" are all at the "//".
  Parse p = parse(u"a //b");
  ASSERT_EQ(0, p.result);
  // The steps are a, the step inserted for "//", and b. Index 1 is therefore the inserted one, and
  // it has the column of the slashes, 3, since the text has a space at column 2.
  const XQNav::Steps &steps = static_cast<const XQNav *>(p.body())->getSteps();
  ASSERT_EQ(3u, steps.size());
  EXPECT_EQ(3u, steps[1].step->getColumn());
}

// The scanner has already read the offending token when the parser refuses it, so the error column
// is the one just after that token. In "1 1" the second literal is at column 3 and the error at 4;
// in "if (1)" the input ends after six characters and the error is at 7.
TEST(GrammarErrors, SyntaxErrorsAfterTheOffendingToken)
{
  // Expected tokens are listed only when few are possible: "(1" names two, while "1 +" could
  // continue in too many ways and names none. The two location-hint errors come from a check in
  // the grammar rather than from the parser, and so point at the comma itself, column 18, and not
  // behind it.
  const ErrorCase cases[] = {
    {XQ, u"(1", u"syntax error, unexpected <end of file>, expecting \",\" or ) [err:XPST0003]", 1, 3},
    {XQ, u"1 1", u"syntax error, unexpected <integer literal>, expecting <end of file> [err:XPST0003]", 1, 4},
    {XQ, u"if (1)", u"syntax error, unexpected <end of file>, expecting then [err:XPST0003]", 1, 7},
    {XQ, u"1 +", u"syntax error, unexpected <end of file> [err:XPST0003]", 1, 4},
    // The slash takes "*" as its step.
    {XQ, u"/ * 1", u"syntax error, unexpected <integer literal>, expecting <end of file> [err:XPST0003]", 1, 6},
    // XQuery has no namespace axis: the word is a name there.
    {XQ, u"namespace::*", u"syntax error, unexpected ::, expecting <end of file> [err:XPST0003]", 1, 12},
    // A location-hint list does not start with a comma.
    {XQ, u"import schema 'u', 'v'; 1", u"A list of location hints must start with \"at\" [err:XPST0003]", 1, 18},
    {XQ, u"import module 'u', 'v'; 1", u"A list of location hints must start with \"at\" [err:XPST0003]", 1, 18},
  };
  expectErrors(cases);
}

// These texts are recognized by the shared grammar and then refused because of the language, so
// the message names the construct instead of an unexpected token. The position is that of the
// construct: in "for $x at $i" it is column 8, where "at" begins.
TEST(GrammarErrors, ConstructsOutsideTheirLanguage)
{
  // The language name in the message is put together from the bits: XP with FT reads "XPath 2.0
  // Full-Text", FT with UP reads "XQuery Full-Text Update". XSLT2 adds nothing and reads plain
  // "XQuery".
  const ErrorCase cases[] = {
    {XP, u"for $x at $i in (1, 2) return $i", u"Invalid XPath 2.0 syntax: PositionalVar [err:XPST0003]", 1, 8},
    {XP, u"for $x in 1 for $y in 2 return $x", u"Invalid XPath 2.0 syntax: FlworExprForLetList [err:XPST0003]", 1,
     13},
    {XP | FT, u"for $x as xs:integer in 1 return $x",
     u"Invalid XPath 2.0 Full-Text syntax: TypeDeclaration [err:XPST0003]", 1, 8},
    {XP, u"ordered { 1 }", u"Invalid XPath 2.0 syntax: OrderedExpr [err:XPST0003]", 1, 1},
    {XP, u"unordered { 1 }", u"Invalid XPath 2.0 syntax: UnorderedExpr [err:XPST0003]", 1, 1},
    {XP, u"(# vintrel:p #) {1}", u"Invalid XPath 2.0 syntax: ExtensionExpr [err:XPST0003]", 1, 1},
    // XSLT text is not XQuery either; its language adds no word.
    {Vintrel::XSLT2, u"for $x in 1 for $y in 2 return $x", u"Invalid XQuery syntax: FlworExprForLetList [err:XPST0003]",
     1, 13},
    {FT | UP, u"$f(1)", u"Invalid XQuery Full-Text Update syntax: DereferencedFunctionCall [err:XPST0003]", 1, 1},
    // A let binding of a score alone is refused at "score".
    {FT, u"let score $s := 1 return $s",
     u"A let binding of a full-text score alone is not supported [err:XPST0003]", 1, 5},
  };
  // The counterpart below has two bindings as well, but in one clause, so it is the second "for"
  // keyword that XPath refuses and not the number of variables.
  expectErrors(cases);
  // XPath accepts one for clause with two bindings.
  EXPECT_EQ(0, parse(u"for $x in 1, $y in 2 return $x", XP).result);
}

TEST(GrammarErrors, StaticErrorsOfExpressions)
{
  // The prefix q is bound nowhere and xs is bound from the start. That is why "q:p" fails on its
  // prefix while "xs:p" gets as far as the missing expression.
  const ErrorCase cases[] = {
    {XQ, u"for $x in 1 order by $x collation 'http://example.org/none' return $x",
     u"The specified collation does not exist [err:XQST0076]", 1, 25},
    {XQ, u"(# p #) {1}", u"The pragma name must have a prefix [err:XPST0081]", 1, 4},
    {XQ, u"(# q:p #) {1}", u"The pragma name is using an undefined namespace prefix [err:XPST0081]", 1, 4},
    {XQ, u"(# xs:p #) {}",
     u"This pragma is not recognized, and no alternative expression is specified [err:XQST0079]", 1, 1},
    {XQ, u"declare namespace a:b = 'u'; 1", u"Expecting an NCName, found a QName [err:XPST0003]", 1, 19},
    {XQ, u"declare namespace a = 'http://[x'; 1", u"The URI literal is not valid [err:XQST0046]", 1, 23},
  };
  expectErrors(cases);
}

// Parses one prolog that sets each of these properties once, then reads them back from the static
// context. The prolog takes effect while parsing, so no later phase has to run first.
TEST(GrammarProlog, SettersAndOptionsChangeTheContext)
{
  // UP is needed for "declare revalidation", which belongs to the update language. The namespace
  // declaration stands before the two options because a prolog may not declare a namespace after
  // an option.
  Parse p = parse(u"declare boundary-space preserve; declare ordering unordered; declare construction strip;\n"
                  u"declare copy-namespaces no-preserve, inherit; declare base-uri 'http://base/';\n"
                  u"declare default element namespace 'http://e'; declare default function namespace 'http://f';\n"
                  u"declare revalidation lax; declare namespace p = 'http://p';\n"
                  u"declare option vintrel:projection 'false'; declare option vintrel:lint 'true'; 1",
                  UP);
  ASSERT_EQ(0, p.result) << utf8(p.error);
  const DynamicContext *c = p.context;
  EXPECT_TRUE(c->getPreserveBoundarySpace());
  EXPECT_EQ(StaticContext::ORDERING_UNORDERED, c->getNodeSetOrdering());
  EXPECT_EQ(StaticContext::CONSTRUCTION_MODE_STRIP, c->getConstructionMode());
  // The two halves of "copy-namespaces" are stored as separate flags; giving them opposite values
  // here shows that they are not swapped.
  EXPECT_FALSE(c->getPreserveNamespaces());
  EXPECT_TRUE(c->getInheritNamespaces());
  EXPECT_EQ(std::u16string(u"http://base/"), c->getBaseURI());
  EXPECT_EQ(std::u16string(u"http://e"), c->getDefaultElementAndTypeNS());
  EXPECT_EQ(std::u16string(u"http://f"), c->getDefaultFuncNS());
  EXPECT_EQ(DocumentCache::VALIDATION_LAX, c->getRevalidationMode());
  EXPECT_EQ(std::u16string(u"http://p"), c->getUriBoundToPrefix(u"p", nullptr));
  EXPECT_FALSE(c->getProjection());
  EXPECT_TRUE(c->getDoLintWarnings());
  // A URI literal's whitespace is collapsed.
  Parse q = parse(u"declare namespace p = '  http://a\n  b '; 1");
  ASSERT_EQ(0, q.result) << utf8(q.error);
  EXPECT_EQ(std::u16string(u"http://a b"), q.context->getUriBoundToPrefix(u"p", nullptr));
}

TEST(GrammarProlog, DeclarationsAtMostOnce)
{
  const ErrorCase cases[] = {
    {XQ, u"declare boundary-space preserve; declare boundary-space strip; 1",
     u"Prolog contains more than one boundary space declaration [err:XQST0068]", 1, 34},
    {XQ, u"declare ordering ordered;\ndeclare ordering unordered; 1",
     u"Prolog contains more than one ordering mode declaration [err:XQST0065]", 2, 1},
    {XQ, u"declare base-uri 'a'; declare base-uri 'b'; 1",
     u"Prolog contains more than one base URI declaration [err:XQST0032]", 1, 23},
    {XQ, u"declare construction strip; declare construction strip; 1",
     u"Prolog contains more than one construction mode declaration [err:XQST0067]", 1, 29},
    {XQ, u"declare default order empty least; declare default order empty greatest; 1",
     u"Prolog contains more than one empty ordering mode declaration [err:XQST0069]", 1, 36},
    {XQ, u"declare copy-namespaces preserve, inherit; declare copy-namespaces no-preserve, no-inherit; 1",
     u"Prolog contains more than one copy namespace declaration [err:XQST0055]", 1, 44},
    {XQ, u"declare default element namespace 'a'; declare default element namespace 'b'; 1",
     u"Prolog contains more than one default element namespace declaration [err:XQST0066]", 1, 40},
    {XQ, u"declare default function namespace 'a'; declare default function namespace 'b'; 1",
     u"Prolog contains more than one default function namespace declaration [err:XQST0066]", 1, 41},
    {UP, u"declare revalidation lax; declare revalidation skip; 1",
     u"Prolog contains more than one revalidation declaration [err:XUST0003]", 1, 27},
    {XQ, u"declare default collation 'http://www.w3.org/2005/xpath-functions/collation/codepoint';\n"
         u"declare default collation 'http://www.w3.org/2005/xpath-functions/collation/codepoint'; 1",
     u"Prolog contains more than one default collation declaration [err:XQST0038]", 2, 1},
  };
  // What follows is the case that must still pass: two default namespaces of different kinds do
  // not count as a repetition.
  expectErrors(cases);
  // The element and the function default namespaces have separate bits.
  EXPECT_EQ(0, parse(u"declare default element namespace 'a'; declare default function namespace 'b'; 1").result);
}

// Setters, namespace declarations and default namespaces must come before the first variable,
// function or option. The error is reported at the "declare" that comes too late, for example
// column 26 after an option that ends at column 24. An external variable closes the first part of
// the prolog just as one with a value does.
TEST(GrammarProlog, OrderOfDeclarations)
{
  const ErrorCase cases[] = {
    {XQ, u"declare option xs:o 'v'; declare namespace a = 'u'; 1",
     u"Prolog contains a namespace declaration after a variable, function or option declaration [err:XPST0003]", 1,
     26},
    {XQ, u"declare variable $v := 1; declare boundary-space strip; 1",
     u"Prolog contains a setter declaration after a variable, function or option declaration [err:XPST0003]", 1, 27},
    {XQ, u"declare variable $v external; declare default element namespace 'u'; 1",
     u"Prolog contains a default namespace declaration after a variable, function or option declaration "
     u"[err:XPST0003]",
     1, 31},
  };
  expectErrors(cases);
}

// Version, encoding and option values are compared as exact text. '1.00' is refused although it
// equals 1.0 as a number, and 'TRUE' and ' true' are refused because neither case nor spaces are
// adjusted.
TEST(GrammarProlog, VersionEncodingAndOptions)
{
  // For options the position tells what was wrong: the name at column 16 or the value after it, at
  // 29 for "vintrel:lint". An encoding name must begin with a letter and contain no space, which
  // rules out '8bit', the empty name and 'a b'.
  const ErrorCase cases[] = {
    {XQ, u"xquery version '1.00'; 1", u"This XQuery processor only supports version 1.0 of the specs [err:XQST0031]", 1,
     8},
    {XQ, u"xquery version '1.0' encoding '8bit'; 1",
     u"The specified encoding does not conform to the definition of EncName [err:XQST0087]", 1, 31},
    {XQ, u"xquery version '1.0' encoding ''; 1",
     u"The specified encoding does not conform to the definition of EncName [err:XQST0087]", 1, 31},
    {XQ, u"xquery version '1.0' encoding 'a b'; 1",
     u"The specified encoding does not conform to the definition of EncName [err:XQST0087]", 1, 31},
    {XQ, u"declare option vintrel:lint 'yes'; 1",
     u"Unknown value for option vintrel:lint. Should be 'true' or 'false' [err:VINTREL]", 1, 29},
    {XQ, u"declare option vintrel:projection 'TRUE'; 1",
     u"Unknown value for option vintrel:projection. Should be 'true' or 'false' [err:VINTREL]", 1, 35},
    {XQ, u"declare option vintrel:psvi ' true'; 1",
     u"Unknown value for option vintrel:psvi. Should be 'true' or 'false' [err:VINTREL]", 1, 29},
    {XQ, u"declare option vintrel:other 'true'; 1", u"Unknown option name in the vintrel namespace [err:VINTREL]", 1,
     16},
    {XQ, u"declare option other 'true'; 1", u"The option name must have a prefix [err:XPST0081]", 1, 16},
    {XQ, u"declare option q:other 'true'; 1",
     u"The option name is using an undefined namespace prefix [err:XPST0081]", 1, 16},
  };
  expectErrors(cases);
  // An unknown option is accepted when its prefix is bound to another namespace: "xs:anything"
  // passes with any value, whereas "vintrel:other" is an error. Underscores, digits and hyphens
  // are allowed inside an encoding name.
  for(const char16_t *accepted :
      {u"xquery version '1.0' encoding 'utf-8'; 1", u"xquery version '1.0' encoding 'UTF_8'; 1",
       u"xquery version '1.0' encoding 'ISO-8859-1'; 1", u"xquery version '1.0'; 1",
       u"declare option vintrel:lint 'true'; declare option vintrel:psvi 'false'; 1",
       u"declare option xs:anything 'at all'; 1"}) {
    Parse p = parse(accepted);
    EXPECT_EQ(0, p.result) << utf8(accepted) << ": " << utf8(p.error);
  }
}

// A prefix can be bound once per prolog, and the prefix of the module declaration counts as such a
// binding. The repeated prefix itself is the reported position, column 46 in the first case.
TEST(GrammarProlog, NamespacesSchemasAndCollations)
{
  // An empty namespace is refused in three places with different codes: for the module itself, for
  // a module import, and for a schema import that also binds a prefix. The first two point at the
  // literal, the schema import at its first word.
  const ErrorCase cases[] = {
    {XQ, u"declare namespace a = 'u'; declare namespace a = 'v'; 1",
     u"Namespace prefix has already been bound to a namespace [err:XQST0033]", 1, 46},
    {XQ, u"module namespace m = 'u'; declare namespace m = 'v';",
     u"Namespace prefix has already been bound to a namespace [err:XQST0033]", 1, 45},
    {XQ, u"module namespace m = '';",
     u"The literal that specifies the namespace of a module must not be of zero length [err:XQST0088]", 1, 22},
    {XQ, u"import module namespace m = ''; 1",
     u"The literal that specifies the target namespace in a module import must not be of zero length "
     u"[err:XQST0088]",
     1, 29},
    {XQ, u"import schema namespace a = ''; 1",
     u"A schema that has no target namespace cannot be bound to a non-empty prefix [err:XQST0057]", 1, 1},
    {XQ, u"declare default collation 'http://example.org/none'; 1",
     u"The specified collation does not exist [err:XQST0038]", 1, 27},
    {XQ, u"declare default element namespace 'http://www.w3.org/XML/1998/namespace'; 1",
     u"The 'http://www.w3.org/XML/1998/namespace' namespace cannot be the default element namespace "
     u"[err:XQST0070]",
     1, 35},
  };
  expectErrors(cases);
  // A library module has no body expression, so the checks read the query object and never call
  // body().
  Parse module = parse(u"module namespace m = 'http://m'; declare variable $m:v := 1;");
  ASSERT_EQ(0, module.result) << utf8(module.error);
  EXPECT_TRUE(module.query->getIsLibraryModule());
  EXPECT_EQ(std::u16string(u"http://m"), module.query->getModuleTargetNamespace());
  EXPECT_EQ(1u, module.query->getVariables().size());
}

// Functions are kept in the order of their declarations, so index 0 is local:f and index 1 is
// local:g.
TEST(GrammarProlog, FunctionsAndVariablesAreRegistered)
{
  Parse p = parse(u"declare variable $x as xs:integer := 1;\n"
                  u"declare function local:f($a, $b as xs:string) as xs:string { $b };\n"
                  u"declare function local:g() external;\n"
                  u"local:f(1, 'a')");
  ASSERT_EQ(0, p.result) << utf8(p.error);
  // The size must be asserted before the elements are indexed, since reading past the end of the
  // vector would be undefined.
  ASSERT_EQ(2u, p.query->getFunctions().size());
  EXPECT_EQ(2u, p.query->getFunctions()[0]->getArgumentSpecs()->size());
  // An external function is registered like any other but has a null body, so code that walks the
  // functions must test for it.
  EXPECT_EQ(nullptr, p.query->getFunctions()[1]->getFunctionBody());
  EXPECT_EQ(3u, p.query->getFunctions()[1]->getLine());
  EXPECT_EQ(1u, p.query->getVariables().size());
  EXPECT_EQ("FunctionCall(Literal,Literal)", shape(p.body(), p.context));
  // Updating functions exist only in the update languages.
  EXPECT_EQ(0, parse(u"declare updating function local:u() { () }; 1", UP).result);
  // find() returning 0 means that the message starts with this text. The rest, with whatever
  // tokens are listed as expected, is left open.
  EXPECT_EQ(0u, parse(u"declare updating function local:u() { () }; 1").error.find(u"syntax error, unexpected updating"));
}

// The parser's stack has an upper limit, and reaching it is reported as an ordinary error. The
// limit lies between the two depths tried here: 6000 open parentheses parse, 10000 do not.
TEST(GrammarLimits, DeepNestingExhaustsTheStack)
{
  // These parentheses are never closed, yet the message is not the "unexpected <end of file>" that
  // "(1" gives: the stack is full before the end of the input is reached.
  std::u16string deep(10000, u'(');
  Parse p = parse(deep.c_str());
  EXPECT_EQ(u"memory exhausted [err:XPST0003]", p.error);
  // Growth through 200, 400 ... 6400 entries has no visible effect.
  std::u16string nested = std::u16string(6000, u'(') + u"1" + std::u16string(6000, u')');
  // After 6000 pairs of parentheses the tree is still the bare literal, because parentheses create
  // no node around a single item.
  Parse q = parse(nested.c_str());
  EXPECT_EQ(0, q.result) << utf8(q.error);
  EXPECT_EQ("Literal", shape(q.body(), q.context));
}

// However deep the input, a parse has to end with an error that carries a code. The units reach
// different parts of the scanner and parser, such as element content, nested comments and embedded
// expressions, so which error comes first is not fixed here.
TEST(GrammarLimits, DeepInputsOfEveryKindEndInAnError)
{
  // The last unit alternates an element with an embedded expression, so the scanner has to switch
  // modes at every level and not just the parser nest.
  for(const char16_t *unit : {u"(", u"<a>", u"{", u"(:", u"-", u"[", u"<a>{"}) {
    std::u16string text;
    for(int i = 0; i < 100000; ++i) text += unit;
    Parse p = parse(text.c_str());
    EXPECT_NE(std::u16string::npos, p.error.find(u"[err:")) << utf8(unit) << ": " << utf8(p.error);
  }
}

// With exceptions turned off, a failure shows only in the result: 1 for an error, 0 for success.
// The error text stays empty, so callers in this mode must check the result before they use the
// tree.
TEST(GrammarLimits, WithoutErrorExceptionsTheResultTells)
{
  EXPECT_EQ(1, parse(u"1 1", XQ, false).result);
  EXPECT_EQ(u"", parse(u"1 1", XQ, false).error);
  EXPECT_EQ(0, parse(u"1", XQ, false).result);
  // An action whose check failed ends the parse instead of passing on
  // what it did not build.
  EXPECT_EQ(1, parse(u"(# xs:p #) {}", XQ, false).result);
  // This text is refused by a language check inside an action, not by the parse tables, and gives
  // the same result of 1.
  EXPECT_EQ(1, parse(u"ordered { 1 }", XP, false).result);
}

}  // namespace
