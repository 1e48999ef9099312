// Query plans of queries and stylesheets parsed from text: the frame of a
// main query and of library modules, functions, globals and the clause
// chain, templates, and the plan of a debug-parsed query.
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "context/DynamicContext.hpp"
#include "simple-api/Vintrel.hpp"
#include "simple-api/XQQuery.hpp"
#include "utils/XStr.hpp"

#include "QuerySession.hpp"

namespace {

std::string plan(const XMLCh *text, unsigned int flags = 0, Vintrel::Language language = Vintrel::XQUERY)
{
  // The language is chosen through the context, as the parse call itself is given none. This is
  // what lets the same helper take a stylesheet.
  DynamicContext *context = Vintrel::createContext(language);
  std::unique_ptr<XQQuery> query(Vintrel::parse(text, context, u"q.xq", flags));
  return query->getQueryPlan();
}

// Closes a NumericLiteral element and ends its line, so the expected texts go on with the next
// line's indent straight after it.
const std::string INTEGER = "typeuri=\"http://www.w3.org/2001/XMLSchema\" typename=\"integer\"/>\n";

TEST(ParsedPlanTest, AMainQueryEndsWithoutALineFeedAndALibraryModuleWithOne)
{
  // The missing line feed after the closing tag is part of the expected text, while the library
  // module below must end with one.
  EXPECT_EQ("<XQuery>\n  <NumericLiteral value=\"1.0E0\" " + INTEGER + "</XQuery>", plan(u"1"));
  EXPECT_EQ("<Module targetNamespace=\"urn:m\">\n</Module>\n", plan(u"module namespace m = 'urn:m';"));
  // Functions are written before globals, whatever their order in the text: $m:v is declared first
  // here but printed second. A variable without a declared type shows item()*, and the empty body
  // prints as an empty Sequence.
  EXPECT_EQ("<Module targetNamespace=\"urn:m\">\n"
            "  <FunctionDefinition name=\"m:f\">\n"
            "    <Sequence/>\n"
            "  </FunctionDefinition>\n"
            "  <GlobalVar name=\"m:v\">\n"
            "    <SequenceType type=\"item()*\"/>\n"
            "    <NumericLiteral value=\"1.0E0\" " + INTEGER +
              "  </GlobalVar>\n"
              "</Module>\n",
            plan(u"module namespace m = 'urn:m'; declare variable $m:v := 1; declare function m:f() { () };"));
}

TEST(ParsedPlanTest, AnImportedModuleNestsInsideTheQuery)
{
  // Must stay in scope until the plan is made, because the import reads the module from this
  // directory.
  querysession::ScratchDir dir;
  const std::string module = dir.write("m.xq", "module namespace m = 'urn:m'; declare variable $m:v := 2;");
  const std::string text = "import module namespace m = 'urn:m' at '" + module + "'; $m:v";
  // The imported module is written before the query body and indented by one level more than it
  // would be alone. The temporary wide string lives until the whole statement is done, so the
  // pointer passed to plan() stays valid during the call.
  EXPECT_EQ("<XQuery>\n"
            "  <Module targetNamespace=\"urn:m\">\n"
            "    <GlobalVar name=\"m:v\">\n"
            "      <SequenceType type=\"item()*\"/>\n"
            "      <NumericLiteral value=\"2.0E0\" " + INTEGER +
              "    </GlobalVar>\n"
              "  </Module>\n"
              "  <Variable name=\"m:v\"/>\n"
              "</XQuery>",
            plan(XStr(text.c_str()).str()));
}

// Covers one of each part the next test reads: a global, a function with a parameter it never
// uses, and a chain of for, where and order by under a return.
const XMLCh FLWOR[] = u"declare variable $g := 2; declare function local:f($a, $b) { $a + 1 };"
                      u" for $x in (1, 2) where $x > 1 order by $x descending return local:f($x, $g)";

// The chain prints from the inside out: the last clause, order by, is the outermost, and each
// clause holds the one before it, down to ContextTuple. The untyped $a is atomized, treated as
// item()? and promoted before the addition, while $x, bound to integers, is compared as it is. The
// call passes $x and $g but shows a Binding for $a alone.
TEST(ParsedPlanTest, FunctionsGlobalsAndTheClauseChain)
{
  // The unused parameter $b is neither a Parameter nor a Binding.
  EXPECT_EQ("<XQuery>\n"
            "  <FunctionDefinition name=\"local:f\">\n"
            "    <Parameter name=\"a\">\n"
            "      <SequenceType type=\"item()*\"/>\n"
            "    </Parameter>\n"
            "    <Operator name=\"plus\">\n"
            "      <PromoteUntyped uri=\"http://www.w3.org/2001/XMLSchema\" name=\"double\">\n"
            "        <TreatAs>\n"
            "          <Atomize>\n"
            "            <Variable name=\"a\"/>\n"
            "          </Atomize>\n"
            "          <SequenceType type=\"item()?\"/>\n"
            "        </TreatAs>\n"
            "      </PromoteUntyped>\n"
            "      <NumericLiteral value=\"1.0E0\" " + INTEGER +
              "    </Operator>\n"
              "  </FunctionDefinition>\n"
              "  <GlobalVar name=\"g\">\n"
              "    <SequenceType type=\"item()*\"/>\n"
              "    <NumericLiteral value=\"2.0E0\" " + INTEGER +
              "  </GlobalVar>\n"
              "  <Return>\n"
              "    <OrderByTuple direction=\"descending\" empty=\"least\" stable=\"false\" "
              "collation=\"http://www.w3.org/2005/xpath-functions/collation/codepoint\">\n"
              "      <WhereTuple>\n"
              "        <ForTuple uri=\"\" name=\"x\">\n"
              "          <ContextTuple/>\n"
              "          <Sequence>\n"
              "            <NumericLiteral value=\"1.0E0\" " + INTEGER +
              "            <NumericLiteral value=\"2.0E0\" " + INTEGER +
              "          </Sequence>\n"
              "        </ForTuple>\n"
              "        <EffectiveBooleanValue>\n"
              "          <Operator name=\"greater_than\">\n"
              "            <Variable name=\"x\"/>\n"
              "            <NumericLiteral value=\"1.0E0\" " + INTEGER +
              "          </Operator>\n"
              "        </EffectiveBooleanValue>\n"
              "      </WhereTuple>\n"
              "      <Variable name=\"x\"/>\n"
              "    </OrderByTuple>\n"
              "    <UserFunction name=\"{http://www.w3.org/2005/xquery-local-functions}f\">\n"
              "      <Binding name=\"a\">\n"
              "        <Variable name=\"x\"/>\n"
              "      </Binding>\n"
              "    </UserFunction>\n"
              "  </Return>\n"
              "</XQuery>",
            plan(FLWOR, Vintrel::SKIP_OPTIMISER));
}

// Template t has both a pattern and a name, so it can be reached both ways, and each way passes p
// a different value. The default 0 of p has a third value, so a plan that mixed them up would show
// it.
const XMLCh STYLESHEET[] =
  u"<xsl:stylesheet version='2.0' xmlns:xsl='http://www.w3.org/1999/XSL/Transform'>"
  u"<xsl:template match='a' name='t'><xsl:param name='p' select='0'/><xsl:copy-of select='$p'/>"
  u"<xsl:apply-templates select='*'><xsl:with-param name='p' select='1'/></xsl:apply-templates></xsl:template>"
  u"<xsl:template name='main'><xsl:call-template name='t'><xsl:with-param name='p' select='2'/></xsl:call-template>"
  u"</xsl:template></xsl:stylesheet>";

TEST(ParsedPlanTest, TemplatesWriteTheirPatternParametersAndCalls)
{
  const std::string text = plan(STYLESHEET, 0, Vintrel::XSLT2);
  // Only the beginning of the plan is compared, so whatever follows the two templates is left
  // open. The parameter of apply-templates prints as an Argument and that of call-template as a
  // Binding. The template main has no match, so it has no Pattern, and its single instruction gets
  // no Sequence around it. The default of p is not printed.
  EXPECT_EQ(0u, text.find("<XQuery>\n"
                          "  <TemplateDefinition name=\"{}t\">\n"
                          "    <Pattern>\n"
                          "      <Step axis=\"self\" name=\"a\" nodeType=\"element\"/>\n"
                          "    </Pattern>\n"
                          "    <Parameter name=\"{}p\">\n"
                          "      <SequenceType type=\"item()*\"/>\n"
                          "    </Parameter>\n"
                          "    <Sequence>\n"
                          "      <CopyOf copy-namespaces=\"yes\">\n"
                          "        <Variable name=\"p\"/>\n"
                          "      </CopyOf>\n"
                          "      <ApplyTemplates>\n"
                          "        <Step axis=\"child\" uri=\"*\" name=\"*\" nodeType=\"element\"/>\n"
                          "        <Argument name=\"{}p\">\n"
                          "          <NumericLiteral value=\"1.0E0\" " + INTEGER +
                          "        </Argument>\n"
                          "      </ApplyTemplates>\n"
                          "    </Sequence>\n"
                          "  </TemplateDefinition>\n"
                          "  <TemplateDefinition name=\"{}main\">\n"
                          "    <Template name=\"{}t\">\n"
                          "      <Binding name=\"{}p\">\n"
                          "        <NumericLiteral value=\"2.0E0\" " + INTEGER +
                          "      </Binding>\n"
                          "    </Template>\n"
                          "  </TemplateDefinition>\n"))
    << text;
  // The closing tag has 9 characters, so finding it at size minus 9 means it is the very end of
  // the text, with no line feed after it.
  EXPECT_EQ(text.size() - 9, text.rfind("</XQuery>"));
}

TEST(ParsedPlanTest, ADebugParsedQueryPrintsAsTheUndebuggedOne)
{
  // The queries are only parsed and printed, never run. Between them they cover quantifiers, a
  // recursive function, constructors, typeswitch and templates, as each kind of node has to hide
  // its hooks in the plan.
  const struct {
    const XMLCh *text;
    Vintrel::Language language;
  } cases[] = {
    {FLWOR, Vintrel::XQUERY},
    {u"some $a in (1, 2) satisfies $a = 2, every $b in () satisfies $b", Vintrel::XQUERY},
    {u"declare function local:g($n) { if($n lt 1) then () else ($n, local:g($n - 1)) }; <r a='{1}'>{local:g(3)}</r>",
     Vintrel::XQUERY},
    {u"for $t in ('a', 'b') let $u := upper-case($t) return typeswitch($u) case xs:string return $u default return 0",
     Vintrel::XQUERY},
    {STYLESHEET, Vintrel::XSLT2},
  };
  for(const auto &c : cases) {
    // Each text is compared with and without the optimiser, ten comparisons in all. The cast gives
    // both list entries the same type, which the braced list needs.
    for(unsigned int flags : {0u, unsigned(Vintrel::SKIP_OPTIMISER)}) {
      const std::string plain = plan(c.text, flags, c.language);
      // The two plans differ only in the debug flag, so any hook that showed up in the text, or
      // changed the tree around it, would break the equality.
      EXPECT_EQ(plain, plan(c.text, flags | Vintrel::INSERT_DEBUG_HOOKS, c.language)) << plain;
    }
  }
}

} // namespace
