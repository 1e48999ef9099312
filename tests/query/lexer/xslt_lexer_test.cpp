// The stylesheet lexers: the token stream of a stylesheet read by Xerces-C
// (element and attribute tokens, expression tokens of attribute values,
// literal result elements, text and whitespace), the namespace scopes, and
// the error texts with their positions.

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include <unistd.h>

#include <xercesc/dom/DOMXPathNSResolver.hpp>
#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/util/XMLEntityResolver.hpp>
#include <xercesc/util/XMLResourceIdentifier.hpp>

#include "ast/XQAttributeConstructor.hpp"
#include "ast/XQDirectName.hpp"
#include "ast/XQLiteral.hpp"
#include "ast/XQQNameLiteral.hpp"
#include "context/impl/XQContextImpl.hpp"
#include "exceptions/XQException.hpp"
#include "fastxdm/FastXDMConfiguration.hpp"
#include "lexer/LexerText.hpp"
#include "lexer/Tokens.hpp"
#include "lexer/XercesXSLT2Lexer.hpp"
#include "simple-api/VintrelPlatformUtils.hpp"

namespace {

// Brings the engine up once for the whole test program, not once per test. The Xerces strings and
// memory manager that the fixture uses need the platform initialised, so this has to happen in an
// environment, which googletest sets up before the first fixture exists and tears down after the
// last one.
class EngineEnvironment : public ::testing::Environment {
public:
  void SetUp() override { VintrelPlatformUtils::initialize(); }
  void TearDown() override { VintrelPlatformUtils::terminate(); }
};

// Initialising this constant registers the environment before main runs the tests. Googletest
// takes ownership of the object, so nothing here deletes it. The pointer itself is not read again.
const ::testing::Environment *const g_engine = ::testing::AddGlobalTestEnvironment(new EngineEnvironment);

const char XSL[] = "xmlns:xsl='http://www.w3.org/1999/XSL/Transform'";

// A null pointer gives an empty string. The renderers below rely on this: a name in no namespace
// prints as "{}out", and a failed prefix lookup prints as nothing.
std::string utf8(const XMLCh *text)
{
  std::string out;
  if (text != nullptr) LexerText::appendUTF8(out, text, std::char_traits<char16_t>::length(text));
  return out;
}

// Turns a token's node into text by trying the concrete node types in turn. A QName gives
// "{uri}prefix:local" with the prefix part left out when it is null, a literal gives its value in
// quotes, and an attribute constructor gives "name=" plus its first child, as in xmlns:p='v'. A
// node of another type shows as "?", so it makes a comparison fail visibly instead of crashing.
std::string describe(const ASTNode *node)
{
  if (node == nullptr) return "null";
  if (auto *q = dynamic_cast<const XQQNameLiteral *>(node))
    return "{" + utf8(q->getURI()) + "}" + (q->getPrefix() != nullptr ? utf8(q->getPrefix()) + ":" : "") +
           utf8(q->getLocalname());
  if (auto *l = dynamic_cast<const XQLiteral *>(node)) return "'" + utf8(l->getValue()) + "'";
  if (auto *a = dynamic_cast<const XQAttributeConstructor *>(node)) {
    auto *name = dynamic_cast<const XQDirectName *>(a->getName());
    // Only the first child is described, which is enough for a namespace declaration with one
    // literal value. The index is not checked, so the constructor must have a child.
    return utf8(name != nullptr ? name->getQName() : nullptr) + "=" + describe((*a->getChildren())[0]);
  }
  return "?";
}

// Whether a token of the child scanner carries its text.
bool hasText(int raw)
{
  return (raw >= Token::INTEGER_NUMBER && raw <= Token::MODE && raw != Token::WHITESPACE) || raw >= Token::XML;
}

// Selects the field of the value by the range the token number falls in, so the tests depend on
// the order of the constants in Token. A token added inside one of these ranges is printed with
// that range's field. Tokens outside them print their name alone.
std::string render(int raw, const yystype &value)
{
  std::string out = Token::name(raw);
  if (raw >= Token::XSLT_ELEMENT_NAME && raw <= Token::XSLT_WS_TEXT_NODE) {
    out += "=" + describe(value.nodeValue);
  } else if (raw >= Token::XSLT_TUNNEL && raw <= Token::XSLT_UNDECLARE_PREFIXES) {
    out += value.flagValue ? "=yes" : "=no";
  } else if (raw >= Token::XSLT_VERSION && raw <= Token::XSLT_USE_CHARACTER_MAPS) {
    // The same attribute token can come with or without a string. The name of a template prints as
    // name='...'=t, while the name of xsl:element, whose value follows as separate tokens, prints
    // as name='...' only. Null tells the two apart.
    if (value.stringValue != nullptr) out += "=" + utf8(value.stringValue);
  } else if (hasText(raw)) {
    out += "=" + utf8(value.stringValue);
  }
  return out;
}

// Each test gets a new fixture and so a new context, but all scans inside one test share that
// context. What a stylesheet writes into it, such as a namespace binding, is still there for later
// scans and checks of the same test.
class XSLTLexerTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    ctx_.reset(new (xercesc::XMLPlatformUtils::fgMemoryManager)
                 XQContextImpl(&conf_, Vintrel::XSLT2, xercesc::XMLPlatformUtils::fgMemoryManager));
  }

  // The tokens after the language selector as "name=value | ..."; an error
  // ends the list with "! reason @line:column".
  std::string scan(const std::string &xml)
  {
    // The source reads the bytes of xml in place, so the string has to outlive the lexer. The name
    // "s.xsl" serves as the system id of the document.
    xercesc::MemBufInputSource source(reinterpret_cast<const XMLByte *>(xml.data()), xml.size(), "s.xsl");
    std::string out;
    yystype value;
    yyltype location;
    // The lexer is built inside the try block so that an error raised on construction or on the
    // very first token is also turned into text. In that case the result begins with "!", because
    // nothing has been added to it yet.
    try {
      XercesXSLT2Lexer lexer(ctx_.get(), source, Vintrel::XSLT2);
      // The language selector is checked and consumed here, which keeps it out of every expected
      // stream.
      EXPECT_EQ(Token::LANG_XSLT2, lexer.yylex(&value, &location));
      for (;;) {
        // Cleared before each call because a token without a value may leave the field as it was.
        // Otherwise render could print the string of an earlier token.
        value.stringValue = nullptr;
        int raw = lexer.yylex(&value, &location);
        // Zero is the end of the token stream, not a token to render.
        if (raw == 0) break;
        if (!out.empty()) out += " | ";
        out += render(raw, value);
        // The hook runs while the lexer still stands at this token, so it can ask for state that
        // changes from token to token, such as the namespace resolver. It runs after the token has
        // been rendered.
        if (onToken_) onToken_(lexer, raw, location);
      }
    } catch (const XQException &e) {
      if (!out.empty()) out += " | ";
      out += "! " + utf8(e.getError()) + " @" + std::to_string(e.getXQueryLine()) + ":" +
             std::to_string(e.getXQueryColumn());
    }
    return out;
  }

  // The attrs text is appended directly behind the closing quote of the xsl declaration, so a
  // non-empty value must begin with a space. Everything stays on one line: with empty attrs the
  // start tag is 79 characters long and the content begins at column 80, which is the base of the
  // columns in the error tests.
  std::string stylesheet(const std::string &content, const std::string &attrs = "")
  {
    return std::string("<xsl:stylesheet version='2.0' ") + XSL + attrs + ">" + content + "</xsl:stylesheet>";
  }

  // The context is given a pointer to this configuration. Members are destroyed in reverse order,
  // so declaring it first keeps it alive until the context is gone.
  FastXDMConfiguration conf_;
  std::unique_ptr<XQContextImpl> ctx_;
  // Empty unless a test sets it, and then it stays set for every later scan of that test. Tests
  // that scan twice with different hooks have to replace it.
  std::function<void(XercesXSLT2Lexer &, int, const yyltype &)> onToken_;
};

// The tokens that the stylesheet element gives when stylesheet() gets no extra attributes. The
// xmlns:xsl declaration yields none. The trailing separator lets each expected text start with the
// first token of the content.
const char *const HEAD = "<xsl:stylesheet... | version='...'=2.0 | ";

TEST_F(XSLTLexerTest, TokenStreams)
{
  // The content is the body of the stylesheet element and the tokens are what follows HEAD. The
  // last end element in each expected text therefore belongs to the stylesheet itself. A
  // self-closing element yields an end token too.
  struct Case {
    const char *content;
    const char *tokens;
  } cases[] = {
    {"<xsl:template match='/'>hi</xsl:template>",
     "<xsl:template... | match='...' | / | <XSLT text node>='hi' | <XSLT end element> | <XSLT end element>"},
    // Expression, sequence-type, mode, QName and yes/no attributes.
    {"<xsl:template name='t' mode='#all a:m' as='xs:integer'/>",
     "<xsl:template... | name='...'=t | mode='...' | #all | <qualified name>=a:m | as='...' | "
     "<qualified name>=xs:integer | <XSLT end element> | <XSLT end element>"},
    {"<xsl:template match='x'><xsl:copy-of select='.' copy-namespaces=' no '/></xsl:template>",
     "<xsl:template... | match='...' | <qualified name>=x | <xsl:copy-of... | select='...' | . | "
     "copy-namespaces='...'=no | <XSLT end element> | <XSLT end element> | <XSLT end element>"},
    {"<xsl:output method='xml' indent='yes' cdata-section-elements='a b:c' encoding='UTF-8'/>",
     "<xsl:output... | method='...' | xml=xml | indent='...'=yes | cdata-section-elements='...' | "
     "<qualified name>=a | <qualified name>=b:c | encoding='...'=UTF-8 | <XSLT end element> | <XSLT end element>"},
    {"<xsl:import-schema namespace='u' schema-location='s.xsd'/>",
     "<xsl:import-schema... | namespace='...' (string)=u | schema-location='...'=s.xsd | <XSLT end element> | "
     "<XSLT end element>"},
    // An attribute value template on xsl:element; "namespace" there is one too.
    {"<xsl:template name='t'><xsl:element name='e{$v}' namespace='u'/></xsl:template>",
     "<xsl:template... | name='...'=t | <xsl:element... | name='...' | <quot attribute content>=e | "
     "{ | $ | <qualified name>=v | } | "
     "namespace='...' (attribute value template) | <quot attribute content>=u | <XSLT end element> | "
     "<XSLT end element> | <XSLT end element>"},
    // A literal result element: its name, namespace declarations (before
    // its attributes) and attribute value templates; text around a comment
    // is one token.
    {"<xsl:template name='t'><out xmlns:p='v' b='1{.}'>a<!-- c -->b</out></xsl:template>",
     "<xsl:template... | name='...'=t | <XSLT element name>={}out | <XSLT XMLNS attr>=xmlns:p='v' | "
     "<XSLT attr name>={}b | <quot attribute content>=1 | { | . | } | "
     "<XSLT text node>='ab' | <XSLT end element> | <XSLT end element> | <XSLT end element>"},
    // Attributes in a namespace on an XSLT element give no token.
    {"<xsl:template name='t' xsl:version='2.0' xmlns:ext='e' ext:flag='1'/>",
     "<xsl:template... | name='...'=t | <XSLT end element> | <XSLT end element>"},
  };
  // All cases run on the one context of the fixture. The content is added to the failure message
  // because the expected text alone does not show which stylesheet was scanned.
  for (const Case &c : cases)
    EXPECT_EQ(std::string(HEAD) + c.tokens, scan(stylesheet(c.content))) << c.content;
}

TEST_F(XSLTLexerTest, Whitespace)
{
  // The third case has five whitespace runs under xml:space='preserve' and keeps two: the one
  // between param and choose, and the one inside when. Those before param, before when and after
  // when are dropped. The xml:space attribute on the template yields no token, unlike the same
  // attribute on a literal result element.
  struct Case {
    const char *content;
    const char *tokens;
  } cases[] = {
    {"<xsl:template name='t'><xsl:text>  </xsl:text></xsl:template>",
     "<xsl:template... | name='...'=t | <xsl:text... | <XSLT whitespace text node>='  ' | <XSLT end element> | "
     "<XSLT end element> | <XSLT end element>"},
    // Dropped in a template unless xml:space says preserve; in choose and
    // in front of a param always.
    {"<xsl:template name='t'> <xsl:if test='1'> </xsl:if> </xsl:template>",
     "<xsl:template... | name='...'=t | <xsl:if... | test='...' | <integer literal>=1 | <XSLT end element> | "
     "<XSLT end element> | <XSLT end element>"},
    {"<xsl:template name='t' xml:space='preserve'> <xsl:param name='p'/> <xsl:choose> <xsl:when test='1'> "
     "</xsl:when> </xsl:choose></xsl:template>",
     "<xsl:template... | name='...'=t | <xsl:param... | name='...'=p | <XSLT end element> | "
     "<XSLT whitespace text node>=' ' | <xsl:choose... | <xsl:when... | test='...' | <integer literal>=1 | "
     "<XSLT whitespace text node>=' ' | <XSLT end element> | <XSLT end element> | <XSLT end element> | "
     "<XSLT end element>"},
    // On a literal result element xml:space applies and is copied out; an
    // unknown value changes nothing.
    {"<xsl:template name='t'><a xml:space='preserve'> </a><b xml:space='other'> </b></xsl:template>",
     "<xsl:template... | name='...'=t | <XSLT element name>={}a | "
     "<XSLT attr name>={http://www.w3.org/XML/1998/namespace}xml:space | <quot attribute content>=preserve | "
     "<XSLT whitespace text node>=' ' | <XSLT end element> | <XSLT element name>={}b | "
     "<XSLT attr name>={http://www.w3.org/XML/1998/namespace}xml:space | <quot attribute content>=other | "
     "<XSLT end element> | <XSLT end element> | <XSLT end element>"},
  };
  for (const Case &c : cases)
    EXPECT_EQ(std::string(HEAD) + c.tokens, scan(stylesheet(c.content))) << c.content;
}

TEST_F(XSLTLexerTest, Errors)
{
  // The document is held as a std::string because it is put together at run time. The tail is the
  // expected text after HEAD, and an empty tail marks a failure of the XML parser, whose own
  // wording is not compared. Columns point just behind the start tag: the 79 characters of the
  // stylesheet tag and the 22 of the xsl:sort element put the first error at column 102.
  struct Case {
    std::string xml;
    const char *tail;
  } cases[] = {
    {stylesheet("<xsl:sort select='.'/>"),
     "! Unrecognized XSLT element {http://www.w3.org/1999/XSL/Transform}sort [err:XPST0003] @1:102"},
    {stylesheet("<xsl:template name='t'><xsl:text disable-output-escaping='yes'>x</xsl:text></xsl:template>"),
     "<xsl:template... | name='...'=t | <xsl:text... | "
     "! Unexpected attribute {}disable-output-escaping [err:XTSE0090] @1:143"},
    {stylesheet("<xsl:output namespace='u'/>"),
     "<xsl:output... | ! Unexpected attribute {}namespace [err:XTSE0090] @1:107"},
    {stylesheet("<xsl:template name='t'><xsl:copy-of select='.' copy-namespaces='false'/></xsl:template>"),
     "<xsl:template... | name='...'=t | <xsl:copy-of... | select='...' | . | "
     "! The attribute does not have a value of \"yes\" or \"no\" [err:XTSE0020] @1:152"},
    {stylesheet("<xsl:template name='t'><xsl:call-template name=' x'/></xsl:template>"),
     "<xsl:template... | name='...'=t | <xsl:call-template... | "
     "! The attribute value \" x\" is not a valid xs:QName [err:XTSE0020] @1:133"},
    {stylesheet("<xsl:template match='/'>hi</xsl:templat>"), ""},
    // Events read before the failure are delivered; the scanner is not
    // called again once it has stopped.
    {stylesheet("") + "junk", ""},
  };
  for (const Case &c : cases) {
    std::string got = scan(c.xml);
    if (*c.tail == 0) {
      // Searched for anywhere in the text, since tokens read before the failure may stand in front
      // of it. For the empty document further down the position must be 0, meaning that no token
      // came first.
      EXPECT_NE(std::string::npos, got.find("! Error parsing document: ")) << got;
      EXPECT_NE(std::string::npos, got.find("[err:XPST0003]")) << got;
    } else {
      EXPECT_EQ(std::string(HEAD) + c.tail, got) << c.xml;
    }
  }
  // A document that cannot even start.
  EXPECT_EQ(0u, scan("").find("! Error parsing document: ")) << scan("");
}

// Every entity refers ten times to the one before it, so the size grows by a factor of ten per
// level: a0 has 10 characters, a1 has 100, and a9 would have 10,000,000,000. The test passes only
// if parsing stops with an error instead of delivering that text.
TEST_F(XSLTLexerTest, EntityExpansionIsBounded)
{
  std::string dtd = "<!DOCTYPE xsl:stylesheet [<!ENTITY a0 'xxxxxxxxxx'>";
  for (int i = 1; i < 10; ++i) {
    std::string prev = "&a" + std::to_string(i - 1) + ";";
    dtd += "<!ENTITY a" + std::to_string(i) + " '";
    for (int j = 0; j < 10; ++j) dtd += prev;
    dtd += "'>";
  }
  dtd += "]>";
  std::string got = scan(dtd + stylesheet("<xsl:template match='/'>&a9;</xsl:template>"));
  // The message shows only the first 300 characters, because the text could be very long when the
  // limit does not hold.
  EXPECT_NE(std::string::npos, got.find("! Error parsing document: ")) << got.substr(0, 300);
}

// External entities are fetched through the context's entity resolver.
class MapResolver : public xercesc::XMLEntityResolver {
public:
  // Hands out a new source per call, which the parser then owns and deletes. The source reads the
  // resolver's own buffer without copying it, so the resolver must live until parsing ends. The
  // size is 6 - 1 = 5, which leaves out the terminating zero.
  xercesc::InputSource *resolveEntity(xercesc::XMLResourceIdentifier *id) override
  {
    asked = utf8(id->getSystemId());
    return new xercesc::MemBufInputSource(reinterpret_cast<const XMLByte *>(text), sizeof(text) - 1,
                                          id->getSystemId());
  }
  // The system id of the last request, kept as the parser passed it. The test expects "ext.txt",
  // the spelling used in the DTD, not a form resolved against the name of the stylesheet.
  std::string asked;
  const char text[6] = "hello";
};

TEST_F(XSLTLexerTest, ExternalEntityThroughContextResolver)
{
  MapResolver resolver;
  ctx_->setXMLEntityResolver(&resolver);
  std::string xml = "<!DOCTYPE xsl:stylesheet [<!ENTITY e SYSTEM 'ext.txt'>]>" +
                    stylesheet("<xsl:template match='/'>&e;</xsl:template>");
  EXPECT_EQ(std::string(HEAD) +
              "<xsl:template... | match='...' | / | <XSLT text node>='hello' | <XSLT end element> | "
              "<XSLT end element>",
            scan(xml));
  EXPECT_EQ("ext.txt", resolver.asked);
}

// Without a resolver (or when it serves nothing), neither an external
// entity nor an external DTD subset is fetched: they read as empty.
TEST_F(XSLTLexerTest, ExternalEntitiesAndDTDsAreNotFetchedUnserved)
{
  // mkdtemp overwrites the X characters in place, so this has to be a writable array and not a
  // pointer to a literal.
  char tmpl[] = "/tmp/xslt-entity-XXXXXX";
  const std::string dir = mkdtemp(tmpl);
  const std::string secret = dir + "/secret.txt", dtd = dir + "/s.dtd";
  // Both files really exist and can be read. An empty result then shows that they were not
  // fetched, not that opening them failed.
  std::ofstream(secret) << "secret";
  std::ofstream(dtd) << "<!ENTITY d 'secret'>";
  // An entity that reads as empty leaves no text token at all, so the end of the template follows
  // directly after its match expression.
  const std::string empty = std::string(HEAD) + "<xsl:template... | match='...' | / | <XSLT end element> | "
                                                "<XSLT end element>";
  // Stands for a resolver that is installed but declines the request by returning null. The loop
  // runs the same checks with this one and with no resolver.
  struct NoResolver : xercesc::XMLEntityResolver {
    xercesc::InputSource *resolveEntity(xercesc::XMLResourceIdentifier *) override { return nullptr; }
  } none;
  for (xercesc::XMLEntityResolver *resolver : {static_cast<xercesc::XMLEntityResolver *>(nullptr),
                                               static_cast<xercesc::XMLEntityResolver *>(&none)}) {
    ctx_->setXMLEntityResolver(resolver);
    EXPECT_EQ(empty, scan("<!DOCTYPE xsl:stylesheet [<!ENTITY x SYSTEM 'file://" + secret + "'>]>" +
                          stylesheet("<xsl:template match='/'>&x;</xsl:template>")));
    // Here the entity itself is declared in the external subset, so its declaration is not seen
    // either. Only the absence of the word is checked, which covers tokens and error text alike
    // because scan puts both into one string. The path of the DTD does not contain the word, so a
    // message that names the file would not match.
    std::string got = scan("<!DOCTYPE xsl:stylesheet SYSTEM 'file://" + dtd + "'>" +
                           stylesheet("<xsl:template match='/'>&d;</xsl:template>"));
    EXPECT_EQ(std::string::npos, got.find("secret")) << got;
  }
  // The files go first because rmdir removes only an empty directory.
  std::remove(secret.c_str());
  std::remove(dtd.c_str());
  rmdir(dir.c_str());
}

TEST_F(XSLTLexerTest, NamespaceScopes)
{
  // xmlns:p on the stylesheet element goes into the context; on a template
  // into that template's resolver, which falls back to the context.
  std::string seen;
  // Looks up q and p at each template start and each end element. The resolver is still none at
  // the first template's start token, although that element declares q. At its end token it gives
  // "w,v": q from the template and p from the context. The second template declares nothing and
  // has no resolver at either token.
  onToken_ = [&](XercesXSLT2Lexer &lexer, int raw, const yyltype &) {
    if (raw != Token::XSLT_END_ELEMENT && raw != Token::XSLT_TEMPLATE) return;
    const xercesc::DOMXPathNSResolver *resolver = lexer.getNSResolver();
    seen += std::string(Token::name(raw)) + ":";
    seen += resolver == nullptr ? "none" : utf8(resolver->lookupNamespaceURI(u"q")) + "," +
                                             utf8(resolver->lookupNamespaceURI(u"p"));
    seen += " ";
  };
  scan(stylesheet("<xsl:template name='t' xmlns:q='w'/><xsl:template name='u'/>", " xmlns:p='v'"));
  EXPECT_EQ("<xsl:template...:none <XSLT end element>:w,v <xsl:template...:none <XSLT end element>:none "
            "<XSLT end element>:none ",
            seen);
  // The scan is over and its lexer destroyed, yet p is still bound, because a declaration on the
  // stylesheet element is stored in the context.
  EXPECT_EQ(u"v", std::u16string(ctx_->getUriBoundToPrefix(u"p", nullptr)));

  // xpath-default-namespace: on the stylesheet the context's default element
  // namespace; on another XSLT element the null prefix of its scope; on a
  // literal result element only in the XSLT namespace.
  seen.clear();
  // The null prefix asks for the default element namespace of the scope. The five results belong,
  // in order, to the ends of xsl:if, a, b, the template and the stylesheet. The a element gives
  // none because its attribute has no prefix.
  onToken_ = [&](XercesXSLT2Lexer &lexer, int raw, const yyltype &) {
    if (raw != Token::XSLT_END_ELEMENT) return;
    const xercesc::DOMXPathNSResolver *resolver = lexer.getNSResolver();
    seen += resolver == nullptr ? "none " : utf8(resolver->lookupNamespaceURI(nullptr)) + " ";
  };
  std::string got = scan(stylesheet("<xsl:template name='t'><xsl:if test='1' xpath-default-namespace='d'/>"
                                    "<a xpath-default-namespace='x'/><b xsl:xpath-default-namespace='y'/>"
                                    "</xsl:template>",
                                    " xpath-default-namespace='s'"));
  EXPECT_EQ("d none y none none ", seen);
  EXPECT_EQ(u"s", std::u16string(ctx_->getDefaultElementAndTypeNS()));
  // The unprefixed attribute on the literal result element is treated as ordinary output and
  // appears as an attribute token.
  EXPECT_NE(std::string::npos, got.find("<XSLT attr name>={}xpath-default-namespace")) << got;
}

TEST_F(XSLTLexerTest, Locations)
{
  // Tokens of events at the scanner's position when the event was read (just
  // after an element's start tag, after a text); the expression tokens of an
  // attribute value counted from its element's position.
  std::string seen;
  // Records the start position of each token. The values can go backwards: the b of a/b is
  // reported at 3:16 and the following text at 3:15, because expression tokens are counted from
  // the element's position and not from where the attribute stands.
  onToken_ = [&](XercesXSLT2Lexer &, int raw, const yyltype &l) {
    seen += std::string(Token::name(raw)) + "@" + std::to_string(l.first_line) + ":" +
            std::to_string(l.first_column) + " ";
  };
  scan(std::string("<xsl:stylesheet ") + XSL + ">\n<xsl:template\n match='a/b'>x</xsl:template>\n</xsl:stylesheet>");
  EXPECT_EQ("<xsl:stylesheet...@1:66 <xsl:template...@3:14 match='...'@3:14 <qualified name>@3:14 /@3:15 "
            "<qualified name>@3:16 <XSLT text node>@3:15 <XSLT end element>@3:30 <XSLT end element>@4:18 ",
            seen);
}

}  // namespace
