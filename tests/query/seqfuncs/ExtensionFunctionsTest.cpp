// The extension functions (parse-xml, parse-json, serialize-json, time and
// the unregistered parse-html) and deep-equal over nodes, under the FastXDM
// configuration, through hand-built calls.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/util/PlatformUtils.hpp>
#include <xercesc/util/XMLEntityResolver.hpp>
#include <xercesc/util/XMLString.hpp>
#include <xercesc/util/XMLUni.hpp>
#include <xercesc/validators/schema/SchemaSymbols.hpp>

#include "ast/StaticType.hpp"
#include "ast/XQLiteral.hpp"
#include "ast/XQSequence.hpp"
#include "context/DynamicContext.hpp"
#include "context/MessageListener.hpp"
#include "context/impl/XQContextImpl.hpp"
#include "exceptions/ExceptionClasses.hpp"
#include "fastxdm/FastXDMConfiguration.hpp"
#include "functions/FunctionParseXML.hpp"
#include "functions/FunctionSerializeJSON.hpp"
#include "ast/VintrelFunction.hpp"
#include "items/ATQNameOrDerived.hpp"
#include "items/Node.hpp"
#include "memory/XPath2MemoryManager.hpp"
#include "runtime/Result.hpp"
#include "runtime/ResultImpl.hpp"

namespace {

// Makes UTF-16 text printable in failure messages. Each code unit outside ASCII becomes one '?',
// so a surrogate pair gives two.
std::string narrow(const std::u16string &s)
{
  std::string out;
  for(char16_t c : s) out += c < 0x80 ? static_cast<char>(c) : '?';
  return out;
}

// Records every trace report.
class Listener : public MessageListener
{
public:
  // Warnings are dropped so that reports holds trace output alone.
  void warning(const XMLCh *, const LocationInfo *) override {}
  void trace(const XMLCh *label, const Sequence &sequence, const LocationInfo *, const DynamicContext *context) override
  {
    std::u16string line = std::u16string(label) + u":";
    // Appends the type name, a space and the value of each item with no separator between items,
    // as in "label:dayTimeDuration PT...".
    for(const Item::Ptr &item : sequence) line += item->getTypeName() + std::u16string(u" ") + item->asString(context);
    reports.push_back(line);
  }
  std::vector<std::u16string> reports;
};

// A leaf that yields the document element of a fixed XML text.
class ElementOf : public XQFunction
{
public:
  // Takes no arguments, so the argument vector is empty. The text is pooled in the memory manager,
  // which keeps xml_ valid after the caller's string has gone.
  ElementOf(const std::u16string &xml, XPath2MemoryManager *mm)
    : XQFunction(u"element-of", 0, 0, "empty()", VectorOfASTNode(VintrelAllocator<ASTNode *>(mm)), mm),
      xml_(mm->getPooledString(xml.c_str()))
  {
  }
  // There are no arguments to resolve, so the node stands for itself.
  ASTNode *staticResolution(StaticContext *) override { return this; }
  ASTNode *staticTypingImpl(StaticContext *) override
  {
    // Declares exactly one element as the type and forbids folding, so that the document is parsed
    // at run time and not replaced by a constant during compilation.
    src_.clear();
    src_.getStaticType() = StaticType(StaticType::ELEMENT_TYPE, 1, 1);
    src_.forceNoFolding(true);
    return this;
  }
  Sequence createSequence(DynamicContext *context, int) const override
  {
    // The length is in bytes, not characters: "<json/>" has 7 code units and makes 14 bytes.
    xercesc::MemBufInputSource source(reinterpret_cast<const XMLByte *>(xml_),
                                      xercesc::XMLString::stringLen(xml_) * sizeof(XMLCh), "test.xml");
    // The bytes are the string's own memory, with no byte order mark or declaration to identify
    // them, so the encoding is stated. UTF-16LE matches a little-endian machine.
    source.setEncoding(xercesc::XMLUni::fgUTF16LEncodingString);
    Node::Ptr document = context->parseDocument(source);
    // Takes the first child of the document, which is the root element as long as the text has no
    // comment or processing instruction before it.
    return Sequence(document->dmChildren(context, this)->next(context), context->getMemoryManager());
  }

private:
  // Nodes live in the memory manager and are never destroyed: no members
  // that own memory.
  const XMLCh *xml_;
};

// Gives each test a new context and a small set of builders. A test puts an expression together
// with str(), seq() and the call helpers, and run() then compiles it, evaluates it and turns the
// items or the error into one comparable string.
class ExtensionFunctionsTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    ctx.reset(new(xercesc::XMLPlatformUtils::fgMemoryManager)
                XQContextImpl(&conf, Vintrel::XQUERY, xercesc::XMLPlatformUtils::fgMemoryManager));
    // The expressions the builders make are allocated from this manager. It comes from the current
    // context, so it is fetched again for each test.
    mm = ctx->getMemoryManager();
  }
  void TearDown() override { ctx.reset(); }

  ASTNode *str(const std::u16string &value)
  {
    // The value is pooled because the argument is often a temporary, while the literal keeps only
    // a pointer.
    return new(mm) XQLiteral(xercesc::SchemaSymbols::fgURI_SCHEMAFORSCHEMA, u"string",
                             mm->getPooledString(value.c_str()), AnyAtomicType::STRING, mm);
  }
  // An empty list gives the empty sequence, which the tests use for a missing argument.
  ASTNode *seq(std::initializer_list<ASTNode *> children)
  {
    XQSequence *s = new(mm) XQSequence(mm);
    for(ASTNode *c : children) s->addItem(c);
    return s;
  }
  ASTNode *elementOf(const std::u16string &xml) { return new(mm) ElementOf(xml, mm); }
  ASTNode *call(const XMLCh *uri, const XMLCh *name, std::initializer_list<ASTNode *> arguments)
  {
    VectorOfASTNode v{VintrelAllocator<ASTNode *>(mm)};
    v.insert(v.end(), arguments.begin(), arguments.end());
    // Goes through the function table, so the name and the number of arguments are resolved as
    // they would be for a query.
    ASTNode *node = ctx->lookUpFunction(uri, name, v);
    // EXPECT and not ASSERT, because ASSERT returns without a value and works only in functions
    // that return void.
    EXPECT_NE(nullptr, node) << narrow(name);
    return node;
  }
  ASTNode *vintrel(const XMLCh *name, std::initializer_list<ASTNode *> arguments)
  {
    return call(VintrelFunction::XMLChFunctionURI, name, arguments);
  }
  ASTNode *fn(const XMLCh *name, std::initializer_list<ASTNode *> arguments)
  {
    return call(XQFunction::XMLChFunctionURI, name, arguments);
  }
  ASTNode *parseJSON(const std::u16string &json) { return vintrel(u"parse-json", {str(json)}); }
  ASTNode *parseXML(const std::u16string &xml) { return vintrel(u"parse-xml", {str(xml)}); }
  // Feeds the element tree from parse-json straight into serialize-json, with no markup written or
  // parsed in between.
  ASTNode *roundTrip(const std::u16string &json) { return vintrel(u"serialize-json", {parseJSON(json)}); }

  ASTNode *compile(ASTNode *node)
  {
    // Resolution comes before typing, and each step may return a different node. Carry on with the
    // returned node and not with the argument.
    node = node->staticResolution(ctx.get());
    return node->staticTyping(ctx.get(), nullptr);
  }
  // The items: nodes written as markup, atomic values as their text; or
  // "!" and the error.
  std::u16string run(ASTNode *node)
  {
    // Compilation is inside the try as well, so static and dynamic errors come out in the same "!"
    // form. Results are lazy, so an error may first appear in next(), after some items were read.
    try {
      std::u16string out;
      Result result = compile(node)->createResult(ctx.get(), 0);
      for(Item::Ptr item; (item = result->next(ctx.get())).notNull();) {
        if(!out.empty()) out += u",";
        out += item->isNode() ? markup(static_cast<const Node *>(item.get())) : item->asString(ctx.get());
      }
      return out;
    }
    catch(const XQException &e) {
      return std::u16string(u"!") + e.getError();
    }
  }
  // Writes a node recursively. Text gives its value, and an element its local name, attributes and
  // content, always with an end tag: <b/> prints as <b></b>. Nothing is escaped and prefixes are
  // left out, so the output is for comparison only.
  std::u16string markup(const Node::Ptr &node)
  {
    const std::u16string kind = node->dmNodeKind();
    if(kind == u"text") return node->dmStringValue(ctx.get());
    std::u16string out, name;
    if(kind == u"element") {
      name = node->dmNodeName(ctx.get())->getName();
      out = u"<" + name;
      Result attrs = node->dmAttributes(ctx.get(), nullptr);
      for(Item::Ptr a; (a = attrs->next(ctx.get())).notNull();) {
        const Node *attr = static_cast<const Node *>(a.get());
        out += u" " + std::u16string(attr->dmNodeName(ctx.get())->getName()) + u"='" +
               attr->dmStringValue(ctx.get()) + u"'";
      }
      out += u">";
    }
    // Nodes that are neither text nor elements get here too and write just their children. A
    // document therefore prints as its content, and a comment as nothing.
    Result children = node->dmChildren(ctx.get(), nullptr);
    for(Item::Ptr c; (c = children->next(ctx.get())).notNull();) out += markup(static_cast<const Node *>(c.get()));
    if(kind == u"element") out += u"</" + name + u">";
    return out;
  }

  // Must be declared before ctx, which is given its address and so has to be destroyed first.
  FastXDMConfiguration conf;
  std::unique_ptr<XQContextImpl> ctx;
  XPath2MemoryManager *mm = nullptr;
};

TEST_F(ExtensionFunctionsTest, ParseJSONBuildsTheVocabulary)
{
  // The top value becomes json, array members become item, and object members become pair with a
  // name. The integer 1 stays as it is, while 2.5 gets six decimals.
  EXPECT_EQ(u"<json type='object'><pair name='a' type='array'><item type='number'>1</item>"
            u"<item type='number'>2.500000</item><item type='string'>x</item><item type='boolean'>true</item>"
            u"<item type='null'></item></pair><pair name='b' type='object'></pair></json>",
            run(parseJSON(u"{\"a\":[1,2.5,\"x\",true,null],\"b\":{}}")));
  EXPECT_EQ(u"<json type='array'></json>", run(parseJSON(u"[]")));
  // Repeated keys are kept in their order, not merged or refused.
  EXPECT_EQ(u"<json type='object'><pair name='k' type='number'>1</pair><pair name='k' type='number'>2</pair></json>",
            run(parseJSON(u"{\"k\":1,\"k\":2}")));
  EXPECT_EQ(u"", run(vintrel(u"parse-json", {seq({})})));
  // A double of any size keeps the fixed-point form whole.
  const std::u16string big = run(roundTrip(u"[1e300]"));
  // One bracket, the 301 integer digits of 1e300, ".000000" and the closing bracket make 310
  // characters.
  EXPECT_EQ(1u + 301u + 7u + 1u, big.size());
  // Only the first 16 digits are compared: the double nearest to 1e300 is not exactly that number,
  // so later digits are not zeros.
  EXPECT_EQ(u"[1000000000000000", big.substr(0, 17));
  EXPECT_EQ(u".000000]", big.substr(big.size() - 8));
}

TEST_F(ExtensionFunctionsTest, ParseJSONErrors)
{
  // In order: no value, an unclosed array, a trailing comma, a missing colon, text after the
  // value, and a comment.
  for(const char16_t *bad : {u"", u"[1", u"[1,]", u"{\"a\" 1}", u"[1] 2", u"/* c */ 1"}) {
    std::u16string result = run(parseJSON(bad));
    // Compares only the six characters that mark a JSON error; the rest of the message differs
    // from input to input.
    EXPECT_EQ(u"!JSON ", result.substr(0, 6)) << narrow(bad) << ": " << narrow(result);
  }
  // XML cannot hold NUL: the string is refused, not cut short.
  EXPECT_EQ(u"!JSON string holds the character U+0000, which XML cannot represent",
            run(parseJSON(u"[\"a\\u0000b\"]")));
  EXPECT_EQ(u"!JSON string holds the character U+0000, which XML cannot represent",
            run(parseJSON(u"{\"a\\u0000\":1}")));
}

TEST_F(ExtensionFunctionsTest, SerializeJSON)
{
  EXPECT_EQ(u"{\"a\":[1,2.500000,\"x\",true,null],\"b\":{}}", run(roundTrip(u"{\"a\":[1,2.5,\"x\",true,null],\"b\":{}}")));
  // A fraction or an exponent leads to six decimals, so 1e2 comes back as 100.000000, whereas -7
  // has neither and is unchanged.
  EXPECT_EQ(u"[0.100000,100.000000,-7]", run(roundTrip(u"[0.1,1e2,-7]")));
  EXPECT_EQ(u"[\"\\/\\\"\\\\\\n\\t\\u0001\"]", run(roundTrip(u"[\"/\\\"\\\\\\n\\t\\u0001\"]")));
  // Keys are escaped like string values: the tab in the name returns as \t.
  EXPECT_EQ(u"{\"a\\tb\":\"\"}", run(roundTrip(u"{\"a\\tb\":\"\"}")));
  EXPECT_EQ(u"", run(vintrel(u"serialize-json", {seq({})})));

  // Without a usable type attribute the content decides: nothing gives null, text gives a string
  // and item children give an array, so an untyped 1 is written as "1". Typed numbers are copied
  // as they stand. White space between the members of an object or array counts as text and is
  // refused.
  struct Case {
    const char16_t *xml, *expected;
  } cases[] = {
    {u"<json/>", u"null"},
    {u"<json type='string'/>", u"\"\""},
    {u"<json type='bogus'>x</json>", u"\"x\""},
    {u"<json><item>1</item><item/></json>", u"[\"1\",null]"},
    {u"<json type='number'>-1.5e3</json>", u"-1.5e3"},
    {u"<json type='object'>\n <pair name='a'/>\n</json>",
     u"!Invalid input to vintrel:serialize-json() - found text node, expecting map"},
    {u"<json type='array'> <item/></json>",
     u"!Invalid input to vintrel:serialize-json() - found text node, expecting array"},
    {u"<json xmlns='urn:x'/>", u"!Unknown element name in vintrel:serialize-json()"},
    {u"<json><other/></json>", u"!Unknown element name in vintrel:serialize-json()"},
    {u"<json a='1'/>", u"!Unknown attribute name {}a in vintrel:serialize-json()"},
    {u"<json name='1'/>", u"!Unknown attribute name {}name in vintrel:serialize-json()"},
    {u"<json type='array'><pair name='a'/></json>",
     u"!Invalid input to vintrel:serialize-json() - found 'pair', expecting array"},
    {u"<json type='null'>x</json>", u"!Invalid input to vintrel:serialize-json() - found text node, expecting null"},
    // Inputs that would give invalid JSON are refused.
    {u"<json type='number'/>", u"!Invalid input to vintrel:serialize-json() - a number value must be a JSON number"},
    {u"<json type='number'>1x</json>",
     u"!Invalid input to vintrel:serialize-json() - a number value must be a JSON number"},
    {u"<json type='number'>01</json>",
     u"!Invalid input to vintrel:serialize-json() - a number value must be a JSON number"},
    {u"<json type='boolean'>yes</json>",
     u"!Invalid input to vintrel:serialize-json() - a boolean value must be true or false"},
    {u"<json><pair type='string'>x</pair></json>",
     u"!Invalid input to vintrel:serialize-json() - found 'pair' without a name attribute"},
    {u"<json type='array'><json/></json>", u"!Invalid input to vintrel:serialize-json() - found 'json', expecting array"},
    {u"<item/>", u"!Invalid input to vintrel:serialize-json() - found 'item', expecting json"},
    {u"<pair name='a'/>", u"!Invalid input to vintrel:serialize-json() - found 'pair', expecting json"},
  };
  // The elements come from hand-written XML and not from parse-json, which lets the table cover
  // shapes that parse-json does not build.
  for(const Case &c : cases)
    EXPECT_EQ(c.expected, run(vintrel(u"serialize-json", {elementOf(c.xml)}))) << narrow(c.xml);
}

} // namespace

namespace {

// Answers every entity with a DTD that declares the entity e.
class DTDResolver : public xercesc::XMLEntityResolver
{
public:
  xercesc::InputSource *resolveEntity(xercesc::XMLResourceIdentifier *) override
  {
    // Static because the input source refers to these bytes without copying them, and the parser
    // reads them after this function has returned.
    static const char dtd[] = "<!ENTITY e 'from the application'>";
    // The size leaves out the terminating NUL, which is not a legal character in a DTD. The parser
    // takes ownership of the returned source.
    return new xercesc::MemBufInputSource(reinterpret_cast<const XMLByte *>(dtd), sizeof dtd - 1, "app.dtd");
  }
};

TEST_F(ExtensionFunctionsTest, ParseXMLAndParseHTML)
{
  // The text is parsed as the UTF-16 it is, whatever its declaration says.
  EXPECT_EQ(u"<a>\u00e9</a>", run(parseXML(u"<?xml version='1.0' encoding='ISO-8859-1'?><a>\u00e9</a>")));
  EXPECT_EQ(u"", run(vintrel(u"parse-xml", {seq({})})));
  // Not a document: the parser's error as the function's.
  for(const char16_t *bad : {u"", u"<a>"}) {
    // Stays empty if nothing is thrown, and the comparison below then fails.
    std::u16string thrower;
    try {
      // Evaluated by hand because run() keeps only the message, and this test needs the
      // exception's type and its throwing function.
      compile(parseXML(bad))->createResult(ctx.get(), 0)->next(ctx.get());
    }
    catch(const XQException &e) {
      thrower = std::u16string(e.getType()) + u" " + e.getCppFunction();
    }
    EXPECT_EQ(u"FunctionException FunctionParseXML::createSequence", thrower) << narrow(bad);
  }

  // An external entity or DTD is read only when the application supplies
  // it; otherwise it is empty.
  EXPECT_EQ(u"<a></a>", run(parseXML(u"<!DOCTYPE a SYSTEM 'http://127.0.0.1:1/none.dtd'><a/>")));
  // A local path is handled like the network address above: the DTD counts as empty and parsing
  // succeeds.
  EXPECT_EQ(u"<a></a>", run(parseXML(u"<!DOCTYPE a SYSTEM 'file:///etc/hostname'><a/>")));
  DTDResolver resolver;
  // The context is given only the address of a local object, so the resolver is taken out again
  // once its case is done.
  ctx->setXMLEntityResolver(&resolver);
  // The entity e is declared only in the resolver's DTD, so its text in the result proves that the
  // DTD was read.
  EXPECT_EQ(u"<a>from the application</a>", run(parseXML(u"<!DOCTYPE a SYSTEM 'app.dtd'><a>&e;</a>")));
  ctx->setXMLEntityResolver(nullptr);

  // parse-html is no function of the table; its class refuses every text.
  VectorOfASTNode none{VintrelAllocator<ASTNode *>(mm)};
  // Uses lookUpFunction() directly, because call() would record the expected null as a failure.
  EXPECT_EQ(nullptr, ctx->lookUpFunction(VintrelFunction::XMLChFunctionURI, u"parse-html", none));
  VectorOfASTNode one{VintrelAllocator<ASTNode *>(mm)};
  one.push_back(str(u"<p>"));
  // With no table entry to go through, the function object is built directly and run like any
  // other expression.
  EXPECT_EQ(u"!Vintrel was not compiled with HTML Tidy support [err:VINTREL]", run(new(mm) FunctionParseHTML(one, mm)));
  VectorOfASTNode nothing{VintrelAllocator<ASTNode *>(mm)};
  nothing.push_back(seq({}));
  // An empty argument returns the empty sequence before the refusal is reached.
  EXPECT_EQ(u"", run(new(mm) FunctionParseHTML(nothing, mm)));
}

TEST_F(ExtensionFunctionsTest, DeepEqualOfNodes)
{
  // Attribute order, comments, processing instructions and prefixes make no difference. Attribute
  // values, namespace URIs and the number of child elements do: p:a equals q:a when both stand for
  // urn:1, but a in urn:1 differs from a in no namespace.
  struct Case {
    const char16_t *a, *b, *expected;
  } cases[] = {
    {u"<a x='1' y='2'/>", u"<a y='2' x='1'/>", u"true"},
    {u"<a><b/><!--c--></a>", u"<a><b/></a>", u"true"},
    {u"<a><?p?>x</a>", u"<a>x</a>", u"true"},
    {u"<a>x</a>", u"<a>x<b/></a>", u"false"},
    {u"<a x='1'/>", u"<a x='2'/>", u"false"},
    {u"<a x='1'/>", u"<a/>", u"false"},
    {u"<p:a xmlns:p='urn:1'/>", u"<q:a xmlns:q='urn:1'/>", u"true"},
    {u"<a xmlns='urn:1'/>", u"<a/>", u"false"},
    {u"<a><b>1</b></a>", u"<a><b>1</b><b/></a>", u"false"},
  };
  for(const Case &c : cases)
    EXPECT_EQ(c.expected, run(fn(u"deep-equal", {parseXML(c.a), parseXML(c.b)}))) << narrow(c.a);
  // A node compared with an atomic value is simply unequal, even when the text is the same; it is
  // not an error.
  EXPECT_EQ(u"false", run(fn(u"deep-equal", {parseXML(u"<a>1</a>"), str(u"1")})));
}

TEST_F(ExtensionFunctionsTest, TimeReportsOnceAndPassesItemsThrough)
{
  Listener listener;
  ctx->setMessageListener(&listener);
  EXPECT_EQ(u"a,b", run(vintrel(u"time", {seq({str(u"a"), str(u"b")}), str(u"label")})));
  // One report for the whole argument, not one for each of its two items.
  ASSERT_EQ(1u, listener.reports.size());
  // The 24 characters are "label:" (6), "dayTimeDuration" (15), a space and "PT". The elapsed time
  // that follows varies from run to run.
  EXPECT_EQ(u"label:dayTimeDuration PT", listener.reports[0].substr(0, 24));

  // The report comes when the argument is exhausted, not later.
  listener.reports.clear();
  {
    Result r = compile(vintrel(u"time", {str(u"a"), str(u"whole")}))->createResult(ctx.get(), 0);
    // Delivers "a". The argument is not known to be finished until the next call returns null, so
    // there is no report yet.
    r->next(ctx.get());
    EXPECT_TRUE(listener.reports.empty());
    EXPECT_TRUE(r->next(ctx.get()).isNull());
    EXPECT_EQ(1u, listener.reports.size());
  }
  // Destroying the exhausted result must not report a second time.
  EXPECT_EQ(1u, listener.reports.size());

  // A result dropped early reports at its end; one never read, not at all.
  listener.reports.clear();
  {
    // Two items and a single read leave the argument unfinished when the block ends, so the report
    // has to come from the destruction of r.
    Result r = compile(vintrel(u"time", {seq({str(u"a"), str(u"b")}), str(u"early")}))->createResult(ctx.get(), 0);
    EXPECT_EQ(u"a", std::u16string(r->next(ctx.get())->asString(ctx.get())));
    EXPECT_TRUE(listener.reports.empty());
  }
  EXPECT_EQ(1u, listener.reports.size());
  listener.reports.clear();
  {
    Result r = compile(vintrel(u"time", {str(u"a"), str(u"unread")}))->createResult(ctx.get(), 0);
  }
  EXPECT_TRUE(listener.reports.empty());

  // Without a listener only the value remains.
  ctx->setMessageListener(nullptr);
  // The items pass through in the same way when there is nobody to report to.
  EXPECT_EQ(u"a", run(vintrel(u"time", {str(u"a"), str(u"x")})));
}

// A listener whose report fails: the failure reaches the caller when the
// argument ends, and never escapes a destructor.
class FailingListener : public Listener
{
public:
  // Throws instead of recording, so reports stays empty for this listener.
  void trace(const XMLCh *, const Sequence &, const LocationInfo *, const DynamicContext *) override
  {
    throw XPath2ErrorException(u"FailingListener::trace", u"listener failed", nullptr, __FILE__, __LINE__);
  }
};

TEST_F(ExtensionFunctionsTest, TimeListenerErrors)
{
  FailingListener listener;
  ctx->setMessageListener(&listener);
  // The argument ends inside next(), where an exception can still travel to the caller, so the
  // listener's error becomes the error of the query.
  EXPECT_EQ(u"!listener failed", run(vintrel(u"time", {str(u"a"), str(u"x")})));
  Result r = compile(vintrel(u"time", {seq({str(u"a"), str(u"b")}), str(u"early")}))->createResult(ctx.get(), 0);
  EXPECT_EQ(u"a", std::u16string(r->next(ctx.get())->asString(ctx.get())));
  // Drops the half-read result while the listener is still alive, and its report throws. An
  // exception leaving a destructor would end the process through std::terminate, so getting past
  // this line is the check.
  r = Result(0);
}

} // namespace

namespace {

// Event orders that no well-formed element gives, but a handler can
// receive: the serializer refuses them instead of writing broken JSON.
TEST(JSONSerializerTest, RefusesEventsThatWouldBreakTheText)
{
  const XMLCh *xs = xercesc::SchemaSymbols::fgURI_SCHEMAFORSCHEMA;
  // Feeds the events to a new serializer and returns either the error or the text written so far.
  // If a refusal is missing, the failure message shows the JSON that came out instead.
  auto message = [](const std::function<void(JSONSerializer &)> &events) {
    JSONSerializer serializer(nullptr);
    try {
      events(serializer);
    }
    catch(const XQException &e) {
      return std::u16string(e.getError());
    }
    return std::u16string(serializer.getText());
  };
  // The text has already opened a string, so a type attribute that arrives after it can no longer
  // change the kind of value.
  EXPECT_EQ(u"Invalid input to vintrel:serialize-json() - found 'type' attribute, expecting string",
            message([&](JSONSerializer &s) {
              s.startElementEvent(nullptr, nullptr, u"json");
              s.textEvent(u"1");
              s.attributeEvent(nullptr, nullptr, u"type", u"null", xs, u"untypedAtomic");
            }));
  // The first element is complete, and a second one would put two JSON values side by side.
  EXPECT_EQ(u"Invalid input to vintrel:serialize-json() - found 'json' after the end of the value",
            message([&](JSONSerializer &s) {
              s.startElementEvent(nullptr, nullptr, u"json");
              s.endElementEvent(nullptr, nullptr, u"json", xs, u"untyped");
              s.startElementEvent(nullptr, nullptr, u"json");
            }));
  // Text before any element has no value to belong to.
  EXPECT_EQ(u"Invalid input to vintrel:serialize-json() - found text node, expecting json",
            message([&](JSONSerializer &s) { s.textEvent(u"x"); }));
  // With no element open even type is an unknown attribute. The empty braces in the message stand
  // for a name without a namespace.
  EXPECT_EQ(u"Unknown attribute name {}type in vintrel:serialize-json()", message([&](JSONSerializer &s) {
              s.attributeEvent(nullptr, nullptr, u"type", u"null", xs, u"untypedAtomic");
            }));
}

} // namespace
