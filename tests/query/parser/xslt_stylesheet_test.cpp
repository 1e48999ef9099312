// Stylesheets as queries: run over a document (with and without the "name"
// parameter), the results of the instructions and patterns, and the static
// errors of the stylesheet grammar with their positions.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include <xercesc/framework/MemBufInputSource.hpp>

#include "GrammarSupport.hpp"
#include "context/DynamicContext.hpp"
#include "ast/XQUserFunction.hpp"
#include "exceptions/XQException.hpp"
#include "simple-api/Vintrel.hpp"
#include "simple-api/XQQuery.hpp"

namespace {

std::string utf8(const std::u16string &text)
{
  std::string out;
  for (char16_t c : text) out += c < 0x80 ? static_cast<char>(c) : '?';
  return out;
}

std::u16string widen(const std::string &text) { return std::u16string(text.begin(), text.end()); }

const char DOC[] =
  "<r><a x='1'><b>b1</b><b>b2</b></a><a><b>b3</b></a><c id='k'><b>b4</b></c><b>b5</b><n:e xmlns:n='urn:n'>ns</n:e></r>";

class StylesheetTest : public ::testing::Test {
protected:
  // The stylesheet's result over DOC (or over `doc`): its items' string
  // values, comma-joined; an error gives "! reason @line:column".
  std::string run(const std::string &xslt, const XMLCh *templateName = nullptr, const char *doc = DOC)
  {
    try {
      std::u16string text = widen(xslt);
      DynamicContext *context = Vintrel::createContext(Vintrel::XSLT2);
      std::unique_ptr<XQQuery> query(Vintrel::parse(text.c_str(), context, u"s.xsl"));
      std::unique_ptr<DynamicContext> dyn(query->createDynamicContext());
      xercesc::MemBufInputSource source(reinterpret_cast<const XMLByte *>(doc), std::char_traits<char>::length(doc),
                                        "doc.xml");
      Node::Ptr document = dyn->parseDocument(source);
      Result result = templateName != nullptr ? query->execute(templateName, dyn.get())
                                              : query->execute(document, dyn.get());
      std::string out;
      for (Item::Ptr item = result->next(dyn.get()); item.notNull(); item = result->next(dyn.get())) {
        if (!out.empty()) out += ",";
        out += utf8(item->asString(dyn.get()));
      }
      return out;
    } catch (const XQException &e) {
      return "! " + utf8(e.getError()) + " @" + std::to_string(e.getXQueryLine()) + ":" +
             std::to_string(e.getXQueryColumn());
    }
  }

  static std::string sheet(const std::string &content)
  {
    return "<xsl:stylesheet version='2.0' xmlns:xsl='http://www.w3.org/1999/XSL/Transform'>" + content +
           "</xsl:stylesheet>";
  }

  Vintrel engine_;
};

TEST_F(StylesheetTest, EntryByMatchOrByName)
{
  EXPECT_EQ("hi", run(sheet("<xsl:template match='/'>hi</xsl:template>")));
  const std::string named = sheet("<xsl:template match='/'>applied</xsl:template>"
                                  "<xsl:template name='start'>called</xsl:template>");
  EXPECT_EQ("applied", run(named));
  EXPECT_EQ("called", run(named, u"start"));
  // A simplified stylesheet: the literal result element is the template
  // for the document node.
  EXPECT_EQ("<out xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\" xsl:version=\"2.0\">b1b2b3b4b5ns</out>",
            run("<out xmlns:xsl='http://www.w3.org/1999/XSL/Transform' xsl:version='2.0'><xsl:value-of select='.'/>"
                "</out>"));
}

TEST_F(StylesheetTest, Patterns)
{
  // Each row: a pattern; what the templates over the whole document say.
  struct Case {
    const char *pattern;
    const char *result;
  } cases[] = {
    {"b", "[b1],[b2],[b3],[b4],[b5]"},
    {"a/b", "[b1],[b2],[b3]"},
    {"r//b", "[b1],[b2],[b3],[b4],[b5]"},
    {"/r/b", "[b5]"},
    {"@x", "[1]"},
    {"a|c", "[b1b2],[b3],[b4]"},
    // A key pattern matches nothing: no key can be declared.
    {"key('k', 'v')", ""},
    // A predicate on a step counts among the candidate's siblings.
    {"b[1]", "[b1],[b3],[b4],[b5]"},
    {"a[2]/b", "[b3]"},
    {"a[1]/b[2]", "[b2]"},
    {"b[. = 'b5']", "[b5]"},
  };
  for (const Case &c : cases) {
    // The first template that matches wins: the pattern's, else the one
    // that says nothing.
    std::string xslt = sheet(std::string("<xsl:template match='/'><xsl:apply-templates select='//node() | //@*' "
                                         "mode='m'/></xsl:template><xsl:template mode='m' match=\"") +
                             c.pattern +
                             "\"><xsl:sequence select=\"concat('[', ., ']')\"/></xsl:template>"
                             "<xsl:template mode='m' match='node() | @*'/>");
    EXPECT_EQ(c.result, run(xslt)) << c.pattern;
  }
  // A name test never matches an attribute (the built-in rule gives its
  // value), "/" only the document node.
  EXPECT_EQ("1,doc", run(sheet("<xsl:template match='/'><xsl:apply-templates select='//@x'/>"
                             "<xsl:apply-templates select='/' mode='m'/></xsl:template>"
                             "<xsl:template match='x'>element</xsl:template>"
                             "<xsl:template match='/' mode='m'>doc</xsl:template>")));
}

// The trees of patterns whose nodes the document model cannot give (an ID
// needs a schema type) or that match nothing: (pattern, alternatives).
TEST_F(StylesheetTest, PatternShapes)
{
  struct Case {
    const char *pattern;
    const char *shape;
  } cases[] = {
    // . intersect id('k')
    {"id('k')", "Operator(ContextItem,Function(Literal));"},
    // self::b[parent::node() intersect id($v)]
    {"id($v)/b", "Predicate(Step,Operator(Step,Function(Variable)));"},
    // . intersect (): no key exists
    {"key('k', 1)", "Operator(ContextItem,Sequence);"},
    // self::b[parent::node()[. intersect ../child::a[2]]]
    {"a[2]/b", "Predicate(Step,Predicate(Step,Operator(ContextItem,Navigation(Step,Predicate(Step,Literal)))));"},
    {"a | b", "Step;Step;"},
  };
  for (const Case &c : cases) {
    std::u16string text = widen(sheet(std::string("<xsl:template match=\"") + c.pattern + "\"/>"));
    DynamicContext *context = Vintrel::createContext(Vintrel::XSLT2);
    std::unique_ptr<XQQuery> query(Vintrel::parse(text.c_str(), context, u"s.xsl", Vintrel::SKIP_STATIC_PASSES));
    std::string shapes;
    for (const XQUserFunction *f : query->getFunctions()) {
      if (f->getPattern() == nullptr) continue;
      for (const ASTNode *alternative : *f->getPattern()) shapes += grammartest::shape(alternative, context) + ";";
    }
    EXPECT_EQ(c.shape, shapes) << c.pattern;
  }
}

TEST_F(StylesheetTest, Instructions)
{
  struct Case {
    const char *body;
    const char *result;
  } cases[] = {
    // choose without otherwise gives the empty sequence.
    {"<xsl:choose><xsl:when test='1 = 2'>x</xsl:when></xsl:choose>", ""},
    {"<xsl:choose><xsl:when test='1 = 2'>x</xsl:when><xsl:when test='1 = 1'>y</xsl:when>"
     "<xsl:otherwise>z</xsl:otherwise></xsl:choose>",
     "y"},
    // A variable is visible to its following siblings, and nests.
    {"<xsl:variable name='v' select='2'/><xsl:variable name='w' select='$v * 3'/><xsl:sequence select='$w'/>",
     "6"},
    {"<xsl:if test='true()'><xsl:variable name='v' select='1'/></xsl:if><xsl:sequence select='3'/>", "3"},
    {"<xsl:for-each select='//a'><xsl:value-of select='count(b)'/></xsl:for-each>", "2,1"},
    {"<xsl:call-template name='t'><xsl:with-param name='p' select='5'/></xsl:call-template>", "5"},
    {"<xsl:value-of select='count(//b)'/>", "5"},
    {"<xsl:attribute name='n' select='4'/>", "{}n=\"4\""},
    {"<xsl:element name='e' namespace='urn:e'>t</xsl:element>", "<e xmlns=\"urn:e\">t</e>"},
    {"<xsl:variable name='d'>x<y/>z</xsl:variable><xsl:value-of select='$d'/>", "xz"},
    {"<xsl:analyze-string select=\"'a1b2'\" regex='[0-9]'><xsl:matching-substring>#</xsl:matching-substring>"
     "</xsl:analyze-string>",
     "#,#"},
    {"<xsl:copy-of select='//c/b'/>", "<b>b4</b>"},
  };
  for (const Case &c : cases) {
    std::string xslt = sheet(std::string("<xsl:template match='/'>") + c.body +
                             "</xsl:template><xsl:template name='t'><xsl:param name='p'/>"
                             "<xsl:sequence select='$p'/></xsl:template>");
    EXPECT_EQ(c.result, run(xslt)) << c.body;
  }
  // The variable's scope ends with its parent element.
  std::string outOfScope = run(sheet("<xsl:template match='/'><xsl:if test='true()'>"
                                     "<xsl:variable name='v' select='1'/></xsl:if>"
                                     "<xsl:sequence select='$v'/></xsl:template>"));
  EXPECT_NE(std::string::npos, outOfScope.find("XPST0008")) << outOfScope;
}

// Declarations and names: each row is the stylesheet's content (with the
// prefixes f and xs bound on the stylesheet element: a stylesheet has no
// predeclared prefix) and its result.
TEST_F(StylesheetTest, DeclarationsAndNames)
{
  struct Case {
    const char *content;
    const char *result;
  } cases[] = {
    // Global parameters: the zero-length string, the empty sequence as the
    // declared type, the select expression; a global variable's content is
    // a document node.
    {"<xsl:param name='p'/><xsl:template match='/'><xsl:sequence select='string-length($p), $p instance of "
     "xs:string'/></xsl:template>",
     "0,true"},
    {"<xsl:param name='p' as='xs:integer?'/><xsl:template match='/'><xsl:sequence select='count($p)'/>"
     "</xsl:template>",
     "0"},
    {"<xsl:param name='p' select='5'/><xsl:template match='/'><xsl:sequence select='$p'/></xsl:template>", "5"},
    {"<xsl:variable name='g'>x</xsl:variable><xsl:template match='/'><xsl:sequence select='$g instance of "
     "document-node()'/></xsl:template>",
     "true"},
    // A function; template parameters discard their select.
    {"<xsl:function name='f:twice' as='xs:integer'><xsl:param name='n'/><xsl:sequence select='$n * 2'/>"
     "</xsl:function><xsl:template match='/'><xsl:sequence select='f:twice(3)'/></xsl:template>",
     "6"},
    {"<xsl:template match='/'><xsl:call-template name='t'><xsl:with-param name='w'/></xsl:call-template>"
     "</xsl:template><xsl:template name='t'><xsl:param name='w' select='9'/>"
     "<xsl:sequence select='string-length($w)'/></xsl:template>",
     "0"},
    // #all covers every mode; a named mode in the function namespace.
    {"<xsl:template match='/'><xsl:apply-templates select='//c' mode='f:m'/></xsl:template>"
     "<xsl:template match='c' mode='#all'>all</xsl:template>",
     "all"},
    {"<xsl:template match='/'><xsl:apply-templates select='//c' mode='f:m'/></xsl:template>"
     "<xsl:template match='c'>default</xsl:template><xsl:template match='c' mode='f:m' priority='2'>m</xsl:template>",
     "m"},
    // Prefixes declared below the stylesheet element and the default
    // element namespace of expressions.
    {"<xsl:template match='/'><out xmlns:q='urn:n'><xsl:value-of select='//q:e'/></out></xsl:template>",
     "<out xmlns:q=\"urn:n\">ns</out>"},
    {"<xsl:template match='/' xmlns:q='urn:n'><xsl:variable name='v' select='string(//q:e)'/>"
     "<xsl:sequence select='$v'/></xsl:template>",
     "ns"},
    {"<xsl:template match='/' xpath-default-namespace='urn:n'><xsl:sequence select='string(//e)'/>"
     "</xsl:template>",
     "ns"},
    {"<xsl:output method='f:fmt' indent='yes' encoding='UTF-8'/><xsl:template match='/'>ok</xsl:template>", "ok"},
  };
  for (const Case &c : cases) {
    std::string xslt = "<xsl:stylesheet version='2.0' xmlns:xsl='http://www.w3.org/1999/XSL/Transform' "
                       "xmlns:f='urn:f' xmlns:xs='http://www.w3.org/2001/XMLSchema'>" +
                       std::string(c.content) + "</xsl:stylesheet>";
    EXPECT_EQ(c.result, run(xslt)) << c.content;
  }
}

TEST_F(StylesheetTest, Errors)
{
  struct Case {
    const char *content;
    const char *error;
  } cases[] = {
    {"<xsl:template/>",
     "! The xsl:template declaration does not have either a {}name or {}match attribute, or both "
     "[err:XTSE0500] @1:95"},
    {"<xsl:template match='/'><xsl:variable name='v' select='1'>x</xsl:variable></xsl:template>",
     "! The xsl:variable instruction has both a select attribute and a sequence constructor [err:XTSE0620] "
     "@1:138"},
    {"<xsl:template match='/'><xsl:value-of/></xsl:template>",
     "! The xsl:value-of instruction has neither a select attribute nor a sequence constructor [err:XTSE0870] "
     "@1:119"},
    {"<xsl:template match='/'><xsl:call-template/></xsl:template>",
     "! The xsl:call-template instruction does not have a {}name attribute [err:XPST0003] @1:124"},
    {"<xsl:template match='/' priority='-1'/>",
     "! syntax error, unexpected -, expecting <integer literal> or <decimal literal> or <double literal> "
     "[err:XPST0003] @1:119"},
    {"<xsl:param name='p' tunnel='yes'/>",
     "! An xsl:param declaration cannot have a {}tunnel attribute with a value of \"yes\" [err:XPST0003] @1:114"},
    {"<xsl:output method='fmt'/>",
     "! The method for the xsl:output declaration does not have a prefix [err:XPST0003] @1:106"},
    {"<xsl:template name='p:t'/>", "! No namespace binding for prefix 'p' [err:XTSE0280] @1:106"},
    {"<xsl:template match='/'><xsl:apply-templates mode='#all'/></xsl:template>",
     "! syntax error, unexpected #all, expecting <qualified name> or #default or #current [err:XPST0003] @1:138"},
    {"<xsl:template match='/'><xsl:analyze-string select='.' regex='x'/></xsl:template>",
     "! The xsl:analyze-string instruction doesn't contain an xsl:matching-substring or "
     "xsl:non-matching-substring child [err:XTSE1130] @1:146"},
    {"<xsl:param name='p' required='yes' select='1'/>",
     "! A required xsl:param declaration must be empty and must not specify a {}select attribute [err:XPST0003] "
     "@1:127"},
    {"<xsl:template match='x' mode='a:m'/>", "! No namespace binding for prefix 'a' [err:XTSE0280] @1:116"},
    {"<xsl:template match='/'><xsl:value-of select='1'>x</xsl:value-of></xsl:template>",
     "! The xsl:value-of instruction has both a select attribute and a sequence constructor [err:XTSE0870] @1:129"},
    {"<xsl:template match='/'><xsl:attribute name='a' select='1'>x</xsl:attribute></xsl:template>",
     "! The xsl:attribute instruction has both a select attribute and a sequence constructor [err:XTSE0840] @1:139"},
    {"<xsl:template match='/'><xsl:processing-instruction select='1'>x</xsl:processing-instruction>"
     "</xsl:template>",
     "! The xsl:processing-instruction instruction does not have a {}name attribute [err:XPST0003] @1:143"},
    {"<xsl:template match='/'><xsl:text/></xsl:template>", "! syntax error, unexpected <XSLT end element>, expecting <XSLT text node> or "
     "<XSLT whitespace text node> [err:XPST0003] @1:115"},
    // Each required attribute and each attribute that excludes content.
    {"<xsl:function/>",
     "! The xsl:function declaration does not have a {}name attribute [err:XPST0003] @1:95"},
    {"<xsl:param/>",
     "! The xsl:param declaration does not have a {}name attribute [err:XPST0003] @1:92"},
    {"<xsl:param name='p' select='1'>x</xsl:param>",
     "! The xsl:param declaration has both a select attribute and a sequence constructor [err:XTSE0620] @1:111"},
    {"<xsl:variable select='1'/>",
     "! The xsl:variable declaration does not have a {}name attribute [err:XPST0003] @1:106"},
    {"<xsl:variable name='v' select='1'>x</xsl:variable>",
     "! The xsl:variable declaration has both a select attribute and a sequence constructor [err:XTSE0620] @1:114"},
    {"<xsl:template name='t'><xsl:param select='1'/></xsl:template>",
     "! The xsl:param instruction does not have a {}name attribute [err:XPST0003] @1:126"},
    {"<xsl:template match='/'><xsl:variable select='1'/></xsl:template>",
     "! The xsl:variable instruction does not have a {}name attribute [err:XPST0003] @1:130"},
    {"<xsl:template match='/'><xsl:call-template name='t'><xsl:with-param select='1'/></xsl:call-template>"
     "</xsl:template>",
     "! The xsl:with-param instruction does not have a {}name attribute [err:XPST0003] @1:160"},
    {"<xsl:template match='/'><xsl:call-template name='t'><xsl:with-param name='p' select='1'>x</xsl:with-param>"
     "</xsl:call-template></xsl:template>",
     "! The xsl:with-param instruction has both a select attribute and a sequence constructor [err:XTSE0620] @1:168"},
    {"<xsl:template match='/'><xsl:analyze-string regex='x'><xsl:matching-substring/></xsl:analyze-string>"
     "</xsl:template>",
     "! The xsl:analyze-string instruction does not have a {}select attribute [err:XPST0003] @1:134"},
    {"<xsl:template match='/'><xsl:analyze-string select='.'><xsl:matching-substring/></xsl:analyze-string>"
     "</xsl:template>",
     "! The xsl:analyze-string instruction does not have a {}regex attribute [err:XPST0003] @1:135"},
    {"<xsl:template match='/'><xsl:copy-of/></xsl:template>",
     "! The xsl:copy-of instruction does not have a {}select attribute [err:XPST0003] @1:118"},
    {"<xsl:template match='/'><xsl:for-each/></xsl:template>",
     "! The xsl:for-each instruction does not have a {}select attribute [err:XPST0003] @1:119"},
    {"<xsl:template match='/'><xsl:comment select='1'>x</xsl:comment></xsl:template>",
     "! The xsl:comment instruction has both a select attribute and a sequence constructor [err:XTSE0940] @1:128"},
    {"<xsl:template match='/'><xsl:processing-instruction name='p' select='1'>x</xsl:processing-instruction>"
     "</xsl:template>",
     "! The xsl:processing-instruction instruction has both a select attribute and a sequence constructor "
     "[err:XTSE0880] @1:152"},
    {"<xsl:template match='/'><xsl:attribute/></xsl:template>",
     "! The xsl:attribute instruction does not have a {}name attribute [err:XPST0003] @1:120"},
    {"<xsl:template match='/'><xsl:namespace/></xsl:template>",
     "! The xsl:namespace instruction does not have a {}name attribute [err:XPST0003] @1:120"},
    {"<xsl:template match='/'><xsl:namespace name='n' select='1'>x</xsl:namespace></xsl:template>",
     "! The xsl:namespace instruction has both a select attribute and a sequence constructor [err:XTSE0910] @1:139"},
    {"<xsl:template match='/'><xsl:element/></xsl:template>",
     "! The xsl:element instruction does not have a {}name attribute [err:XPST0003] @1:118"},
  };
  for (const Case &c : cases) EXPECT_EQ(c.error, run(sheet(c.content))) << c.content;
  EXPECT_EQ(0u, run(sheet("<xsl:template match='/'>")).find("! Error parsing document: ")) << run(sheet("<a>"));
}

// Nesting deeper than the parser's stack ends in its error, not in a
// recursion of the lexer or of Xerces-C.
TEST_F(StylesheetTest, DeepNestingIsAnError)
{
  std::string open, close;
  for (int i = 0; i < 20000; ++i) {
    open += "<a>";
    close += "</a>";
  }
  std::string got = run(sheet("<xsl:template match='/'>" + open + close + "</xsl:template>"));
  EXPECT_EQ(0u, got.find("! memory exhausted [err:XPST0003]")) << got.substr(0, 200);
}

}  // namespace
