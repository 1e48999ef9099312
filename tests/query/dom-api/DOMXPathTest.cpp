// The DOM XPath binding: the implementation's features, its place in the
// registry across stops of the library and of Xerces-C, documents that
// evaluate XPath 2.0, the result kinds with their values and errors,
// iterators that notice a changed document, a resolver's empty-prefix
// binding for element and type names, and the schema grammars and types a
// parsed document keeps.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include <unistd.h>

#include <gtest/gtest.h>
#include <xercesc/dom/DOM.hpp>
#include <xercesc/dom/impl/DOMImplementationImpl.hpp>
#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/framework/Wrapper4InputSource.hpp>
#include <xercesc/framework/XMLGrammarPool.hpp>
#include <xercesc/framework/XMLSchemaDescription.hpp>
#include <xercesc/validators/common/Grammar.hpp>

#include "dom-api/VintrelDocumentImpl.hpp"
#include "dom-api/VintrelImplementation.hpp"
#include "dom-api/VintrelNSResolverImpl.hpp"
#include "xerces/XPath2ResultImpl.hpp"
#include "exceptions/VintrelException.hpp"
#include "simple-api/VintrelPlatformUtils.hpp"

// Drives the DOM XPath binding through a fixture that takes the library's implementation object
// and makes a fresh synchronous parser for each test. Tests get a document from parse or from the
// implementation, evaluate expressions over it, and hold the results in ResultPtr, which releases
// them. Calls that should fail run inside error, which turns a DOMException into a code and
// message to compare. A document from parse belongs to the parser unless the test first sets the
// user-adopts parameter; one made by the implementation is released by the test.
XERCES_CPP_NAMESPACE_USE

namespace {

typedef DOMXPathResult::ResultType Kind;
// The kinds differ in when a value can be read. FIRST has its current item at once unless the
// sequence is empty, ITERATOR needs a successful iterateNext first, and SNAPSHOT a successful
// snapshotItem.
const Kind FIRST = static_cast<Kind>(100);
const Kind ITERATOR = static_cast<Kind>(101);
const Kind SNAPSHOT = static_cast<Kind>(102);

struct ReleaseResult
{
  // DOM objects are given back through release, so the default delete of unique_ptr would not do.
  // unique_ptr skips the deleter for null, so a null result from evaluate can be held too.
  void operator()(DOMXPathResult *r) const { r->release(); }
};
typedef std::unique_ptr<DOMXPathResult, ReleaseResult> ResultPtr;

class DOMXPathTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    impl = VintrelImplementation::getDOMImplementationImpl();
    ASSERT_NE(impl, nullptr);
    parser = impl->createLSParser(DOMImplementationLS::MODE_SYNCHRONOUS, nullptr);
  }
  // Releases whatever parser holds at the end, so a test that releases its parser early must put a
  // new one in its place. Locals of the test body are already gone by now, so their results end
  // before the parser frees the documents it owns.
  void TearDown() override { parser->release(); }

  DOMDocument *parse(const char *text)
  {
    // The source reads the caller's bytes in place, so text must last until the parse returns.
    MemBufInputSource src(reinterpret_cast<const XMLByte *>(text), strlen(text), "doc.xml");
    // False keeps the wrapper from adopting src, which is on the stack and must not be deleted.
    Wrapper4InputSource input(&src, false);
    return parser->parse(&input);
  }
  // The error of `f`: its code and message, or code 0.
  template <class F> std::pair<int, std::u16string> error(F f)
  {
    // DOMXPathException derives from DOMException, so this one handler sees the codes of both.
    // Other exceptions pass through and fail the test.
    try {
      f();
    }
    catch(const DOMException &e) {
      // The message may be null, and a string cannot be built from a null pointer.
      return {e.code, e.getMessage() != nullptr ? e.getMessage() : u""};
    }
    return {0, u""};
  }

  VintrelImplementation *impl = nullptr;
  DOMLSParser *parser = nullptr;
};

TEST_F(DOMXPathTest, FeaturesAndTheRegistry)
{
  EXPECT_TRUE(impl->hasFeature(u"xpath2", u"3.0"));
  EXPECT_TRUE(impl->hasFeature(u"XPath2", nullptr));
  EXPECT_TRUE(impl->hasFeature(u"XPath2", u""));
  // Version 2.0 gets the same answer as the underlying Xerces-C implementation gives, whatever
  // that is; 3.0 is answered with true above.
  EXPECT_EQ(impl->hasFeature(u"XPath2", u"2.0"), impl->getDOMImplementation()->hasFeature(u"XPath2", u"2.0"));
  EXPECT_TRUE(impl->hasFeature(u"Core", u"3.0"));
  EXPECT_FALSE(impl->hasFeature(nullptr, nullptr));

  EXPECT_EQ(impl->getDOMImplementation(u"XPath2 3.0 Core"), impl);
  // Extra blanks are skipped, and a version belongs to the feature before it: here XPath2 has none
  // and Core has 2.0.
  EXPECT_EQ(impl->getDOMImplementation(u"  XPath2   Core 2.0 "), impl);
  // One unsupported feature is enough to refuse the whole list, although XPath2 3.0 alone would
  // match.
  EXPECT_EQ(impl->getDOMImplementation(u"XPath2 3.0 NoSuchFeature"), nullptr);
  EXPECT_EQ(impl->getDOMImplementation(u"XPath2 4.0"), nullptr);
  EXPECT_EQ(DOMImplementationRegistry::getDOMImplementation(u"XPath2 3.0"), impl);
  DOMImplementationList *list = impl->getDOMImplementationList(u"XPath2");
  ASSERT_EQ(list->getLength(), 1u);
  EXPECT_EQ(list->item(0), impl);
  list->release();
  // With no match the result is an empty list and not null, and the caller still has to release
  // it.
  list = impl->getDOMImplementationList(u"NoSuchFeature");
  EXPECT_EQ(list->getLength(), 0u);
  list->release();

  EXPECT_EQ(error([&] { impl->createLSParser(DOMImplementationLS::MODE_ASYNCHRONOUS, nullptr); }).first,
            DOMException::NOT_SUPPORTED_ERR);
  DOMDocument *made = impl->createDocument();
  EXPECT_NE(dynamic_cast<VintrelDocumentImpl *>(made), nullptr);
  made->release();

  // A document made with a root evaluates, and so does its copy.
  made = impl->createDocument(u"urn:x", u"x:root", nullptr);
  ASSERT_NE(dynamic_cast<VintrelDocumentImpl *>(made), nullptr);
  // A document that was made and not parsed has no grammar pool, so users of getGrammarPool must
  // expect null.
  EXPECT_EQ(static_cast<VintrelDocumentImpl *>(made)->getGrammarPool(), nullptr);
  ResultPtr name(made->evaluate(u"local-name(/*)", made, nullptr, FIRST, nullptr));
  EXPECT_EQ(std::u16string(name->getStringValue()), u"root");
  // Reset by hand, because the end of the scope would come after the document's release.
  name.reset();
  DOMDocument *copy = static_cast<DOMDocument *>(made->cloneNode(true));
  ASSERT_NE(dynamic_cast<VintrelDocumentImpl *>(copy), nullptr);
  ResultPtr copied(copy->evaluate(u"namespace-uri(/*)", copy, nullptr, FIRST, nullptr));
  EXPECT_EQ(std::u16string(copied->getStringValue()), u"urn:x");
  copied.reset();
  copy->release();
  made->release();
}

// Xerces-C's registry keeps the instance until Xerces-C stops, so the
// instance must outlive a stop of the library while the application keeps
// Xerces-C running, and a restarted Xerces-C must be given it again.
TEST_F(DOMXPathTest, TheInstanceOutlivesStopsOfTheLibraryAndOfXerces)
{
  // The parser was made before the stop, so it goes first. Setting null keeps a stale pointer out
  // of the fixture until the last line makes a new parser.
  parser->release();
  parser = nullptr;
  auto usable = [](DOMImplementation *found) {
    // A failed ASSERT here leaves just the lambda, and the test goes on after the call.
    ASSERT_NE(found, nullptr);
    DOMDocument *doc = found->createDocument(nullptr, u"r", nullptr);
    ASSERT_NE(dynamic_cast<VintrelDocumentImpl *>(doc), nullptr);
    ResultPtr r(doc->evaluate(u"count(/r)", doc, nullptr, FIRST, nullptr));
    EXPECT_EQ(r->getIntegerValue(), 1);
    r.reset();
    DOMLSInput *input = found->createLSInput();
    EXPECT_NE(input, nullptr);
    input->release();
    doc->release();
  };
  // The count must be 1, or the single terminate below would merely lower it and the library would
  // not stop.
  ASSERT_EQ(VintrelPlatformUtils::getInitializationCount(), 1u);

  // The application holds Xerces-C started: the library's stop leaves
  // Xerces-C and its registry running.
  XMLPlatformUtils::Initialize();
  VintrelPlatformUtils::terminate();
  // While the library is stopped its own accessor gives null, yet the registry still hands out the
  // same instance, which must still answer hasFeature.
  EXPECT_EQ(VintrelImplementation::getDOMImplementationImpl(), nullptr);
  EXPECT_EQ(DOMImplementationRegistry::getDOMImplementation(u"XPath2"), impl);
  EXPECT_TRUE(impl->hasFeature(u"XPath2", u"3.0"));
  VintrelPlatformUtils::initialize();
  EXPECT_EQ(VintrelImplementation::getDOMImplementationImpl(), impl);
  usable(DOMImplementationRegistry::getDOMImplementation(u"XPath2"));
  // Balances the Initialize above. Xerces-C keeps running, since the restarted library holds its
  // own start.
  XMLPlatformUtils::Terminate();

  // Both stop; the restarted registry and Xerces default implementation
  // are new.
  VintrelPlatformUtils::terminate();
  VintrelPlatformUtils::initialize();
  // The same address as before the full stop, so pointers that an application kept remain good
  // after a restart.
  EXPECT_EQ(VintrelImplementation::getDOMImplementationImpl(), impl);
  // The instance must look up the new Xerces default implementation; one remembered from before
  // the stop would be gone.
  EXPECT_EQ(impl->getDOMImplementation(), DOMImplementationImpl::getDOMImplementationImpl());
  usable(DOMImplementationRegistry::getDOMImplementation(u"XPath2 3.0"));

  parser = impl->createLSParser(DOMImplementationLS::MODE_SYNCHRONOUS, nullptr);
}

TEST_F(DOMXPathTest, ParsedDocumentsEvaluateOneExpressionAsSnapshotAndIterator)
{
  DOMDocument *doc = parse("<r><a>1</a><a>2</a><a>3</a></r>");
  ASSERT_NE(dynamic_cast<VintrelDocumentImpl *>(doc), nullptr);
  DOMXPathExpression *expr = doc->createExpression(u"//a", nullptr);

  // Kind 0 leaves the choice to the implementation, which makes a snapshot for this node sequence.
  ResultPtr snapshot(expr->evaluate(doc, static_cast<Kind>(0), nullptr));
  EXPECT_EQ(snapshot->getResultType(), SNAPSHOT);
  EXPECT_EQ(snapshot->getSnapshotLength(), 3u);
  // The three items have indexes 0 to 2, so 3 is refused with false and no exception, and there is
  // still no current item.
  EXPECT_FALSE(snapshot->snapshotItem(3));
  EXPECT_FALSE(snapshot->isNode());
  EXPECT_TRUE(snapshot->snapshotItem(0));
  EXPECT_TRUE(snapshot->isNode());
  EXPECT_EQ(std::u16string(snapshot->getNodeValue()->getTextContent()), u"1");
  // The item is an element, and its text "1" is converted to the integer.
  EXPECT_EQ(snapshot->getIntegerValue(), 1);

  ResultPtr iterator(expr->evaluate(doc, ITERATOR, nullptr));
  EXPECT_EQ(iterator->getResultType(), ITERATOR);
  std::u16string seen;
  while(iterator->iterateNext()) seen += iterator->getStringValue();
  EXPECT_EQ(seen, u"123");
  // Asked twice, since a finished iterator must go on returning false and not start over or throw.
  EXPECT_FALSE(iterator->iterateNext());
  EXPECT_FALSE(iterator->iterateNext());

  DOMDocument *clone = static_cast<DOMDocument *>(doc->cloneNode(true));
  ASSERT_NE(dynamic_cast<VintrelDocumentImpl *>(clone), nullptr);
  ResultPtr cloned(clone->evaluate(u"string-join(//a, '')", clone, nullptr, FIRST, nullptr));
  EXPECT_EQ(std::u16string(cloned->getStringValue()), u"123");
  cloned.reset();
  clone->release();

  ResultPtr first(expr->evaluate(doc, FIRST, nullptr));
  EXPECT_EQ(first->getNumberValue(), 1.0);
  // An unknown kind gives null and no exception, so callers must test the pointer.
  EXPECT_EQ(expr->evaluate(doc, static_cast<Kind>(77), nullptr), nullptr);
  // The results made from expr are released before it.
  snapshot.reset();
  iterator.reset();
  first.reset();
  expr->release();

  // One-shot evaluation: the result releases the expression it made.
  ResultPtr once(doc->evaluate(u"count(//a)", doc, nullptr, FIRST, nullptr));
  EXPECT_EQ(once->getIntegerValue(), 3);
  once.reset();

  // A syntax error shows when the expression is created, before there is anything to evaluate, and
  // the message carries the XPath error code.
  std::pair<int, std::u16string> compile = error([&] { doc->createExpression(u"1 +", nullptr); });
  EXPECT_EQ(compile.first, DOMXPathException::INVALID_EXPRESSION_ERR);
  EXPECT_NE(compile.second.find(u"[err:XPST0003]"), std::u16string::npos);
}

TEST_F(DOMXPathTest, ResultErrors)
{
  DOMDocument *doc = parse("<r><a>x</a></r>");
  // Joined with the two kinds, this gives for example "ITERATOR_RESULT was requested from a
  // XPath2Result of type FIRST_RESULT".
  const std::u16string middle = u" was requested from a XPath2Result of type ";
  struct Row
  {
    const char *what;
    const XMLCh *expression;
    Kind kind;
    std::function<void(DOMXPathResult *)> call;
    // Code 0 means that nothing was thrown, 11 is DOMException's INVALID_STATE_ERR, and 51 and 52
    // are DOMXPathException's INVALID_EXPRESSION_ERR and TYPE_ERR.
    int code;
    // A message of "*" means that just the code is compared.
    std::u16string message;
  };
  // Rows with code 0 put their expectation inside the call, since the code alone would not tell
  // true from false. The effective boolean value plays no part: 'true', 1 and 0 convert, while
  // 'yes' and a node are type errors.
  const Row rows[] = {
    {"empty first: boolean", u"()", FIRST, [](DOMXPathResult *r) { r->getBooleanValue(); }, 11,
     u"There is no current result in the result"},
    {"empty first: string", u"()", FIRST, [](DOMXPathResult *r) { r->getStringValue(); }, 11,
     u"There is no current result in the result"},
    {"empty first: node", u"()", FIRST, [](DOMXPathResult *r) { r->getNodeValue(); }, 11,
     u"There is no current result in the result"},
    {"snapshot before an item", u"(1, 2)", SNAPSHOT, [](DOMXPathResult *r) { r->getIntegerValue(); }, 11,
     u"There is no current result in the result"},
    {"iterateNext of first", u"1", FIRST, [](DOMXPathResult *r) { r->iterateNext(); }, 52,
     u"ITERATOR_RESULT" + middle + u"FIRST_RESULT"},
    {"length of iterator", u"1", ITERATOR, [](DOMXPathResult *r) { r->getSnapshotLength(); }, 52,
     u"SNAPSHOT_RESULT" + middle + u"ITERATOR_RESULT"},
    {"item of first", u"1", FIRST, [](DOMXPathResult *r) { r->snapshotItem(0); }, 52,
     u"SNAPSHOT_RESULT" + middle + u"FIRST_RESULT"},
    {"iterateNext of snapshot", u"1", SNAPSHOT, [](DOMXPathResult *r) { r->iterateNext(); }, 52,
     u"ITERATOR_RESULT" + middle + u"SNAPSHOT_RESULT"},
    {"boolean of 'true'", u"'true'", FIRST, [](DOMXPathResult *r) { EXPECT_TRUE(r->getBooleanValue()); }, 0, u""},
    {"boolean of 1", u"1", FIRST, [](DOMXPathResult *r) { EXPECT_TRUE(r->getBooleanValue()); }, 0, u""},
    {"boolean of 0", u"0", FIRST, [](DOMXPathResult *r) { EXPECT_FALSE(r->getBooleanValue()); }, 0, u""},
    {"empty first: number", u"()", FIRST, [](DOMXPathResult *r) { r->getNumberValue(); }, 11,
     u"There is no current result in the result"},
    {"snapshot past its end", u"(1, 2)", SNAPSHOT,
     [](DOMXPathResult *r) {
       EXPECT_TRUE(r->snapshotItem(1));
       // Index 2 is past the end of two items. The failed call also drops the current item set by
       // index 1, so the read that follows throws.
       EXPECT_FALSE(r->snapshotItem(2));
       r->getStringValue();
     },
     11, u"There is no current result in the result"},
    {"iterator past its end", u"(1, 2)", ITERATOR,
     [](DOMXPathResult *r) {
       while(r->iterateNext()) {
       }
       r->getStringValue();
     },
     11, u"There is no current result in the result"},
    {"boolean of 'yes'", u"'yes'", FIRST, [](DOMXPathResult *r) { r->getBooleanValue(); }, 52,
     u"Cannot convert result to a boolean"},
    {"boolean of a node", u"//a", FIRST, [](DOMXPathResult *r) { r->getBooleanValue(); }, 52,
     u"Cannot convert result to a boolean"},
    {"node of an atomic value", u"1", FIRST, [](DOMXPathResult *r) { r->getNodeValue(); }, 52,
     u"The requested result is not a node"},
    {"a dynamic error", u"error()", FIRST, [](DOMXPathResult *) {}, 51, u"*"},
    {"a dynamic error while iterating", u"(1, error())", ITERATOR,
     [](DOMXPathResult *r) {
       // The iterator is lazy: evaluate and the first item succeed, and error() is reached by the
       // second iterateNext. The FIRST row before this one fails already inside evaluate.
       EXPECT_TRUE(r->iterateNext());
       r->iterateNext();
     },
     51, u"*"},
  };
  for(const Row &row : rows) {
    SCOPED_TRACE(row.what);
    DOMXPathExpression *expr = doc->createExpression(row.expression, nullptr);
    // Evaluation is inside the lambda too, so errors raised while the result is made count as well
    // as those from the call. The result ends with the lambda, before expr is released.
    std::pair<int, std::u16string> got = error([&] {
      ResultPtr result(expr->evaluate(doc, row.kind, nullptr));
      // An empty FIRST result can still be asked for its node state and type; just the value
      // getters throw.
      if(row.kind == FIRST && std::u16string(row.expression) == u"()") {
        EXPECT_FALSE(result->isNode());
        EXPECT_EQ(result->getTypeInfo(), nullptr);
      }
      row.call(result.get());
    });
    EXPECT_EQ(got.first, row.code);
    if(row.message != u"*") EXPECT_EQ(got.second, row.message);
    expr->release();
  }

  // An entity reference node is refused as the context node, even though the expression "1" never
  // looks at its context.
  DOMNode *entity = doc->createEntityReference(u"e");
  std::pair<int, std::u16string> illegal =
    error([&] { ResultPtr r(doc->evaluate(u"1", entity, nullptr, FIRST, nullptr)); });
  EXPECT_EQ(illegal.first, DOMException::NOT_SUPPORTED_ERR);
  EXPECT_EQ(illegal.second, u"Context node of illegal type.");
  entity->release();
}

TEST_F(DOMXPathTest, KindsAndTheCurrentItem)
{
  DOMDocument *doc = parse("<r><a>1</a><a>2</a></r>");
  // The kinds numbered below 100 are mapped onto the new ones: 4 and 5 give an iterator, while 1,
  // 3, 6 and 9 give a snapshot. Kind 9 therefore does not become FIRST, and a caller must fetch
  // item 0 itself.
  const struct
  {
    int requested;
    Kind made;
  } kinds[] = {{1, SNAPSHOT}, {3, SNAPSHOT}, {4, ITERATOR}, {5, ITERATOR}, {6, SNAPSHOT}, {9, SNAPSHOT},
               {100, FIRST}, {101, ITERATOR}, {102, SNAPSHOT}};
  for(const auto &row : kinds) {
    ResultPtr r(doc->evaluate(u"//a", doc, nullptr, static_cast<Kind>(row.requested), nullptr));
    ASSERT_NE(r, nullptr) << row.requested;
    EXPECT_EQ(r->getResultType(), row.made) << row.requested;
  }
  // Kind 10 lies just past the accepted low numbers and gives null, as other unknown kinds do.
  EXPECT_EQ(doc->evaluate(u"//a", doc, nullptr, static_cast<Kind>(10), nullptr), nullptr);

  // An atomic current item: its values and its schema type.
  ResultPtr atomic(doc->evaluate(u"2.5", doc, nullptr, FIRST, nullptr));
  EXPECT_FALSE(atomic->isNode());
  EXPECT_EQ(atomic->getNumberValue(), 2.5);
  EXPECT_EQ(std::u16string(atomic->getStringValue()), u"2.5");
  const DOMTypeInfo *type = atomic->getTypeInfo();
  ASSERT_NE(type, nullptr);
  EXPECT_EQ(std::u16string(type->getTypeNamespace()), u"http://www.w3.org/2001/XMLSchema");
  EXPECT_EQ(std::u16string(type->getTypeName()), u"decimal");
  // A type does not count as derived from itself, so decimal against decimal is false.
  EXPECT_FALSE(type->isDerivedFrom(u"http://www.w3.org/2001/XMLSchema", u"decimal", DOMTypeInfo::DERIVATION_RESTRICTION));

  // The context node is the context item.
  DOMNode *second = doc->getDocumentElement()->getLastChild();
  // For that node the string value is "2" and the name is "a", hence "2a".
  ResultPtr here(doc->evaluate(u"concat(string(.), local-name(.))", second, nullptr, FIRST, nullptr));
  EXPECT_EQ(std::u16string(here->getStringValue()), u"2a");
  ResultPtr node(doc->evaluate(u"/r/a[2]", doc, nullptr, FIRST, nullptr));
  ASSERT_TRUE(node->isNode());
  EXPECT_EQ(node->getNodeValue(), second);
  EXPECT_EQ(node->getIntegerValue(), 2);

  // A dynamic error while the result is made carries the engine's message.
  std::pair<int, std::u16string> failed = error(
    [&] { ResultPtr r(doc->evaluate(u"error(QName('urn:e', 'e:boom'), 'it went boom')", doc, nullptr, SNAPSHOT, nullptr)); });
  EXPECT_EQ(failed.first, DOMXPathException::INVALID_EXPRESSION_ERR);
  EXPECT_NE(failed.second.find(u"it went boom"), std::u16string::npos);
}

TEST_F(DOMXPathTest, IteratorsNoticeAChangedDocument)
{
  DOMDocument *doc = parse("<r><a/><a/></r>");
  DOMXPathExpression *expr = doc->createExpression(u"//a", nullptr);
  // Each pass makes a new iterator, so the element added in the first pass does not spoil the
  // second. The two passes cover a change before the first read and one after it.
  for(bool readFirst : {false, true}) {
    SCOPED_TRACE(readFirst);
    ResultPtr iterator(expr->evaluate(doc->getDocumentElement(), ITERATOR, nullptr));
    if(readFirst) EXPECT_TRUE(iterator->iterateNext());
    EXPECT_FALSE(iterator->getInvalidIteratorState());
    // The new b does not match //a. The iterator still turns invalid, because the change of the
    // document counts and not its effect on the result.
    doc->getDocumentElement()->appendChild(doc->createElement(u"b"));
    // The state can be asked without an exception; the next iterateNext is what throws.
    EXPECT_TRUE(iterator->getInvalidIteratorState());
    std::pair<int, std::u16string> changed = error([&] { iterator->iterateNext(); });
    EXPECT_EQ(changed.first, DOMException::INVALID_STATE_ERR);
    EXPECT_EQ(changed.second, u"Document has changed");
  }
  // Without a context node an iterator is never invalid.
  DOMXPathExpression *constant = doc->createExpression(u"(1, 2)", nullptr);
  // With a null context the iterator has no document to watch, so the change below leaves it
  // usable.
  ResultPtr free(constant->evaluate(nullptr, ITERATOR, nullptr));
  doc->getDocumentElement()->appendChild(doc->createElement(u"c"));
  EXPECT_FALSE(free->getInvalidIteratorState());
  EXPECT_TRUE(free->iterateNext());
  free.reset();
  constant->release();
  expr->release();
}

TEST_F(DOMXPathTest, AnEmptyPrefixBindingAppliesToElementNames)
{
  DOMDocument *doc = parse("<r xmlns='urn:d'><x/><x/></r>");
  DOMXPathNSResolver *resolver = doc->createNSResolver(nullptr);
  static_cast<VintrelNSResolverImpl *>(resolver)->addNamespaceBinding(u"", u"urn:d");
  ResultPtr bound(doc->evaluate(u"count(//x)", doc, resolver, FIRST, nullptr));
  EXPECT_EQ(bound->getIntegerValue(), 2);
  // The default namespace declared in the document does not reach the expression. Without the
  // resolver, x means a name in no namespace, and the count is 0.
  ResultPtr unbound(doc->evaluate(u"count(//x)", doc, nullptr, FIRST, nullptr));
  EXPECT_EQ(unbound->getIntegerValue(), 0);
  // The same binding names types.
  DOMXPathNSResolver *types = doc->createNSResolver(nullptr);
  static_cast<VintrelNSResolverImpl *>(types)->addNamespaceBinding(u"", u"http://www.w3.org/2001/XMLSchema");
  ResultPtr typed(doc->evaluate(u"3 instance of integer", doc, types, FIRST, nullptr));
  EXPECT_TRUE(typed->getBooleanValue());
  // The resolver replaces the context's bindings.
  EXPECT_EQ(error([&] { ResultPtr r(doc->evaluate(u"xs:integer('4')", doc, resolver, FIRST, nullptr)); }).first,
            DOMXPathException::INVALID_EXPRESSION_ERR);
}

TEST_F(DOMXPathTest, TheSerializerWritesNamespaceNodesAndLeavesOthersToXerces)
{
  DOMDocument *doc = parse("<r xmlns:p='urn:p&amp;'><e a='1'/></r>");
  DOMLSSerializer *serializer = impl->createLSSerializer();
  ResultPtr ns(doc->evaluate(u"/*/namespace::p", doc, nullptr, FIRST, nullptr));
  DOMNode *node = ns->getNodeValue();
  // The namespace node type comes from DOMXPathNamespace and not from DOMNode's own enumeration,
  // hence the cast.
  ASSERT_EQ(node->getNodeType(), static_cast<DOMNode::NodeType>(DOMXPathNamespace::XPATH_NAMESPACE_NODE));
  XMLCh *text = serializer->writeToString(node);
  // The value is written as parsed: &amp; in the source became & and is not escaped again.
  EXPECT_EQ(std::u16string(text), u"[p=\"urn:p&\"]");
  // writeToString allocates the text, and the caller must release it before the pointer is used
  // again.
  XMLString::release(&text);
  text = serializer->writeToString(doc->getDocumentElement()->getFirstChild());
  EXPECT_EQ(std::u16string(text), u"<e a=\"1\"/>");
  XMLString::release(&text);
  serializer->release();
}

TEST_F(DOMXPathTest, AParsedDocumentKeepsItsGrammarsAfterTheParserIsReleased)
{
  static const char schema[] =
    "<xs:schema xmlns:xs='http://www.w3.org/2001/XMLSchema' targetNamespace='urn:t' xmlns:t='urn:t'>"
    "<xs:simpleType name='small'><xs:restriction base='xs:integer'><xs:maxInclusive value='9'/></xs:restriction>"
    "</xs:simpleType><xs:element name='r' type='t:small'/></xs:schema>";
  MemBufInputSource schemaSource(reinterpret_cast<const XMLByte *>(schema), strlen(schema), "t.xsd");
  Wrapper4InputSource schemaInput(&schemaSource, false);
  // The last argument puts the grammar into the parser's cache; the parse below finds it there
  // through the use-cached-grammar parameter.
  Grammar *loaded = parser->loadGrammar(&schemaInput, Grammar::SchemaGrammarType, true);
  ASSERT_NE(loaded, nullptr);
  // Without this the parser would own the document and free it when it is released below.
  parser->getDomConfig()->setParameter(XMLUni::fgXercesUserAdoptsDOMDocument, true);
  parser->getDomConfig()->setParameter(XMLUni::fgXercesUseCachedGrammarInParse, true);
  DOMDocument *kept = parse("<t:r xmlns:t='urn:t'>5</t:r>");
  ASSERT_NE(kept, nullptr);
  XMLGrammarPool *pool = static_cast<VintrelDocumentImpl *>(kept)->getGrammarPool();
  ASSERT_NE(pool, nullptr);
  XMLSchemaDescription *desc = pool->createSchemaDescription(u"urn:t");
  // The same pointer comes back, so the document's pool holds the loaded grammar itself and not a
  // copy.
  EXPECT_EQ(pool->retrieveGrammar(desc), loaded);
  delete desc;
  // From here the grammar has to live through the document alone. The new parser is there for
  // TearDown.
  parser->release();
  parser = impl->createLSParser(DOMImplementationLS::MODE_SYNCHRONOUS, nullptr);

  // Made over the root element, the resolver finds the prefix t in that element's own declaration.
  DOMXPathNSResolver *resolver = kept->createNSResolver(kept->getDocumentElement());
  ResultPtr cast(kept->evaluate(u"'5' cast as t:small", kept, resolver, FIRST, nullptr));
  EXPECT_EQ(std::u16string(cast->getStringValue()), u"5");
  EXPECT_EQ(std::u16string(cast->getTypeInfo()->getTypeName()), u"small");
  // The type allows at most 9, so '5' casts and '10' fails.
  EXPECT_EQ(error([&] { ResultPtr r(kept->evaluate(u"'10' cast as t:small", kept, resolver, FIRST, nullptr)); }).first,
            DOMXPathException::INVALID_EXPRESSION_ERR);

  // A document without grammars does not know the type.
  DOMDocument *plain = impl->createDocument();
  DOMXPathNSResolver *plainResolver = plain->createNSResolver(nullptr);
  // The prefix is bound by hand, as this document has no root to declare it. The failure below
  // then comes from the unknown type and not from an unknown prefix.
  static_cast<VintrelNSResolverImpl *>(plainResolver)->addNamespaceBinding(u"t", u"urn:t");
  EXPECT_EQ(error([&] { ResultPtr r(plain->evaluate(u"'5' cast as t:small", plain, plainResolver, FIRST, nullptr)); })
              .first,
            DOMXPathException::INVALID_EXPRESSION_ERR);
  plain->release();
  kept->release();
}

// A document validated against the schema it names keeps that grammar, and
// the nodes that its expressions return carry the schema's types.
TEST_F(DOMXPathTest, AValidatedDocumentsNodesCarryTheSchemaTypes)
{
  // A writable array, because mkdtemp replaces the X characters in place.
  char dir[] = "/tmp/domxpathXXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string xsd = std::string(dir) + "/t.xsd";
  // The stream is a temporary, so the file is flushed and closed at the end of this statement,
  // before the parser reads it.
  std::ofstream(xsd) << "<xs:schema xmlns:xs='http://www.w3.org/2001/XMLSchema'>"
                        "<xs:simpleType name='small'><xs:restriction base='xs:integer'>"
                        "<xs:maxInclusive value='9'/></xs:restriction></xs:simpleType>"
                        "<xs:element name='v'><xs:complexType><xs:sequence>"
                        "<xs:element name='n' type='small' maxOccurs='unbounded'/>"
                        "</xs:sequence></xs:complexType></xs:element></xs:schema>";
  const std::string text = "<v xmlns:xsi='http://www.w3.org/2001/XMLSchema-instance' "
                           "xsi:noNamespaceSchemaLocation='file://" + xsd + "'><n>4</n><n>5</n></v>";
  DOMConfiguration *config = parser->getDomConfig();
  // The settings must precede the parse. User adoption lets the document outlive the parser, and
  // the PSVI setting makes the parser record schema types on the nodes, which getTypeInfo is
  // checked for below.
  config->setParameter(XMLUni::fgXercesUserAdoptsDOMDocument, true);
  config->setParameter(XMLUni::fgDOMValidate, true);
  config->setParameter(XMLUni::fgDOMNamespaces, true);
  config->setParameter(XMLUni::fgXercesSchema, true);
  config->setParameter(XMLUni::fgDOMDatatypeNormalization, true);
  config->setParameter(XMLUni::fgXercesDOMHasPSVIInfo, true);
  DOMDocument *valid = parse(text.c_str());
  // The files go before the assertion, so a failed parse leaves nothing behind, and the later
  // checks cannot read the schema from disk again.
  std::remove(xsd.c_str());
  rmdir(dir);
  ASSERT_NE(valid, nullptr);
  parser->release();
  parser = impl->createLSParser(DOMImplementationLS::MODE_SYNCHRONOUS, nullptr);

  XMLGrammarPool *pool = static_cast<VintrelDocumentImpl *>(valid)->getGrammarPool();
  ASSERT_NE(pool, nullptr);
  EXPECT_TRUE(pool->getGrammarEnumerator().hasMoreElements());
  // The second child of the root is the n that holds 5, declared with the type small.
  ResultPtr r(valid->evaluate(u"/*/*[2]", valid, nullptr, FIRST, nullptr));
  ASSERT_TRUE(r->isNode());
  ASSERT_NE(r->getTypeInfo(), nullptr);
  EXPECT_EQ(std::u16string(r->getTypeInfo()->getTypeName()), u"small");
  EXPECT_EQ(std::u16string(r->getStringValue()), u"5");
  r.reset();
  valid->release();
}

} // namespace
