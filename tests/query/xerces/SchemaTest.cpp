// Schema import, type and declaration look-ups, and the schema validator
// filter (strict and lax) over a small schema.
#include "XercesTestSupport.hpp"

#include <xercesc/validators/schema/SchemaAttDef.hpp>
#include <xercesc/validators/schema/SchemaElementDecl.hpp>

#include "ast/XQStep.hpp"
#include "exceptions/DynamicErrorException.hpp"
#include "exceptions/StaticErrorException.hpp"
#include "schema/DocumentCacheImpl.hpp"
#include "schema/SchemaValidatorFilter.hpp"

using namespace xtest;

namespace {

const char *const SCHEMA =
  "<xs:schema xmlns:xs='http://www.w3.org/2001/XMLSchema'>"
  "<xs:element name='tok' type='xs:token'/>"
  "<xs:element name='d'><xs:complexType><xs:attribute name='x' type='xs:integer' default='7'/>"
  "<xs:attribute name='y' type='xs:NMTOKENS'/></xs:complexType></xs:element>"
  "<xs:element name='u'><xs:simpleType><xs:union memberTypes='xs:date xs:integer'/></xs:simpleType></xs:element>"
  "<xs:element name='w'><xs:complexType><xs:sequence>"
  "<xs:any processContents='skip' minOccurs='0' maxOccurs='unbounded'/></xs:sequence></xs:complexType></xs:element>"
  "<xs:element name='eo'><xs:complexType><xs:sequence><xs:element name='c' minOccurs='0' type='xs:string'/>"
  "</xs:sequence></xs:complexType></xs:element>"
  "<xs:element name='r'><xs:complexType><xs:sequence><xs:element name='g' maxOccurs='unbounded'>"
  "<xs:complexType><xs:sequence><xs:element name='k' type='xs:string' maxOccurs='unbounded'/></xs:sequence>"
  "</xs:complexType><xs:unique name='uk'><xs:selector xpath='k'/><xs:field xpath='.'/></xs:unique></xs:element>"
  "</xs:sequence></xs:complexType></xs:element>"
  "<xs:complexType name='ct'><xs:simpleContent><xs:extension base='xs:integer'/></xs:simpleContent></xs:complexType>"
  "<xs:attribute name='ga' type='xs:string'/>"
  "<xs:simpleType name='code'><xs:restriction base='xs:string'><xs:length value='2'/></xs:restriction></xs:simpleType>"
  "<xs:element name='m'><xs:complexType><xs:simpleContent><xs:extension base='code'>"
  "<xs:attribute name='k' type='code'/></xs:extension></xs:simpleContent></xs:complexType></xs:element>"
  "</xs:schema>";

// SetUp() only writes the schema files and imports none of them, so each test decides what the
// cache knows.
class SchemaTest : public ModelTest
{
protected:
  void SetUp() override
  {
    ModelTest::SetUp();
    write("good.xsd", SCHEMA);
    // Both broken schemas stop inside a tag; they have two names so that a message shows which
    // location it reports.
    write("bad.xsd", "<xs:schema xmlns:xs='http://www.w3.org/2001/XMLSchema'><xs:element");
    write("bad2.xsd", "<oops");
    // No q.xq is written: only the directory part counts when a relative location is resolved.
    dc()->setBaseURI(widen("file://" + dir() + "/q.xq").c_str());
  }

  // The cast is unchecked and holds only while the context's document cache is a
  // DocumentCacheImpl.
  DocumentCacheImpl *cache() { return static_cast<DocumentCacheImpl *>(dc()->getDocumentCache()); }

  // An empty list of locations is a null list when `noList` is set.
  void import(const XMLCh *uri, std::initializer_list<const XMLCh *> locations, bool noList = false)
  {
    // The list is a local, so its address is good only for the call below. An empty list and a
    // null one lead to different messages, as urn:c and urn:d show.
    VectorOfStrings locs{VintrelAllocator<const XMLCh *>(dc()->getMemoryManager())};
    for(const XMLCh *l : locations) locs.push_back(l);
    cache()->addSchemaLocation(uri, noList ? nullptr : &locs, dc(), nullptr);
  }

  // Only static errors are turned into text; another kind of exception leaves the function and
  // fails the test.
  std::string importError(const XMLCh *uri, std::initializer_list<const XMLCh *> locations, bool noList = false)
  {
    try {
      import(uri, locations, noList);
    }
    catch(const StaticErrorException &e) {
      return message(e);
    }
    return "no error";
  }

  // The events of validating `xml`'s element, untyped before.
  std::string validate(const std::string &xml, bool strict)
  {
    // Switched off for this one parse, so that the types in the log come from the filter and not
    // from the parser, then switched on again.
    cache()->setDoPSVI(false);
    // Takes the document's first child, so the text has to begin with the element itself and not
    // with a comment or an instruction.
    Node::Ptr e = axis(parse(xml), XQStep::CHILD)[0];
    cache()->setDoPSVI(true);
    // Declared before the filter, which keeps a pointer to it, so that the log is destroyed last.
    fxtest::EventLog log;
    SchemaValidatorFilter filter(strict, &log, cache()->getGrammarResolver(), dc()->getMemoryManager(), nullptr);
    e->generateEvents(&filter, dc(), true, false);
    return log.joined();
  }

  std::string validationError(const std::string &xml)
  {
    try {
      // The events are dropped, since only the exception matters. Strict mode is needed: lax
      // validation marks an invalid element as untyped and goes on.
      validate(xml, true);
    }
    catch(const DynamicErrorException &e) {
      return message(e);
    }
    return "no error";
  }
};

TEST_P(SchemaTest, ImportsAndTheirErrors)
{
  std::string failed = importError(u"urn:a", {u"bad.xsd"});
  // Finding the text at position 0 pins the start of the message; the parser's own wording after
  // it is left open.
  EXPECT_EQ(0u, failed.find("An error occurred while trying to load the schema for namespace \"urn:a\" from "
                            "\"bad.xsd\": "))
    << failed;
  EXPECT_NE(std::string::npos, failed.find("[err:XQST0059]"));
  // The failed import still counts.
  EXPECT_EQ("More than one 'import schema' specifies the same target namespace \"urn:a\" [err:XQST0058]",
            importError(u"urn:a", {u"good.xsd"}));
  std::string both = importError(u"urn:b", {u"bad.xsd", u"bad2.xsd"});
  EXPECT_NE(std::string::npos, both.find("from \"bad2.xsd\": ")) << both;
  // The quotes are part of the search, so "bad2.xsd" does not match. With two failing locations
  // only the last one is reported.
  EXPECT_EQ(std::string::npos, both.find("\"bad.xsd\"")) << both;
  EXPECT_EQ("Schema for namespace \"urn:c\" not found [err:XQST0059]", importError(u"urn:c", {}));
  EXPECT_EQ("Schema not found [err:XQST0059]", importError(u"urn:d", {}, true));
  // A location that loads nothing ends the import at once.
  EXPECT_EQ("Schema not found [err:XQST0059]", importError(u"urn:e", {u"missing.xsd", u"good.xsd"}));
  // The schema namespace imports without loading anything, once.
  EXPECT_EQ("no error", importError(u"http://www.w3.org/2001/XMLSchema", {}, true));
  EXPECT_NE(std::string::npos, importError(u"http://www.w3.org/2001/XMLSchema", {}, true).find("[err:XQST0058]"));

  // A location that fails to parse does not end the import when a later one loads, unlike the
  // missing file above.
  EXPECT_EQ("no error", importError(u"", {u"bad.xsd", u"good.xsd"}));
  EXPECT_NE(nullptr, cache()->getElementDecl(u"", u"tok"));
  // c is declared inside eo, just as the attribute x below is declared inside d, and neither is
  // global.
  EXPECT_EQ(nullptr, cache()->getElementDecl(u"", u"c")) << "only global declarations";
  EXPECT_NE(nullptr, cache()->getAttributeDecl(u"", u"ga"));
  EXPECT_EQ(nullptr, cache()->getAttributeDecl(u"", u"x"));
  EXPECT_TRUE(cache()->isTypeDefined(u"", u"ct"));
  EXPECT_TRUE(cache()->isTypeDefined(u"http://www.w3.org/2001/XMLSchema", u"untyped"));
  EXPECT_TRUE(cache()->isTypeDefined(u"http://www.w3.org/2001/XMLSchema", u"anyType"));
  EXPECT_FALSE(cache()->isTypeDefined(u"", u"nope"));
  // The derivation is followed over more than one step: ct extends xs:integer, which is itself
  // derived from xs:decimal.
  EXPECT_TRUE(cache()->isTypeOrDerivedFromType(u"", u"ct", u"http://www.w3.org/2001/XMLSchema", u"decimal"));
  // A namespace that was never imported gives the id 0.
  EXPECT_EQ(0u, cache()->getSchemaUriId(u"urn:zz"));
}

// In the log an attribute carries its type in its own event, but an element carries it on its end
// event, once its content has been checked. Values appear normalised: xs:token turns " a   b "
// into "a b". The default x=7 follows the attributes that were written, and 12 in the union is no
// date, so the member type xs:integer is reported.
TEST_P(SchemaTest, ValidationTypesNormalisesAndAddsDefaults)
{
  import(u"", {u"good.xsd"});
  struct Case {
    const char *xml;
    // False for the rows with undeclared or invalid content, which strict mode would answer with
    // an exception.
    bool strict;
    const char *events;
  } cases[] = {
    {"<tok> a   b </tok>", true, "start {}tok|text a b|end {}tok token"},
    {"<d y=' p  q '/>", true, "start {}d|attr {}y=p q NMTOKENS|attr {}x=7 integer|end {}d anyType"},
    {"<u>12</u>", true, "start {}u|text 12|end {}u integer"},
    {"<m k='ab'>cd</m>", true, "start {}m|attr {}k=ab code|text cd|end {}m anyType"},
    {"<w><z a='1'><q/></z></w>", true,
     "start {}w|start {}z|attr {}a=1 untypedAtomic|start {}q|end {}q untyped|end {}z untyped|end {}w anyType"},
    // Lax: an undeclared element is untyped, a declared one inside it is
    // validated.
    {"<undeclared><tok>x</tok></undeclared>", false,
     "start {}undeclared|start {}tok|text x|end {}tok token|end {}undeclared untyped"},
    // Text in element-only content makes the element invalid.
    {"<eo>t<c>v</c></eo>", false, "start {}eo|text t|start {}c|text v|end {}c string|end {}eo untyped"},
    // Unique values are checked per element (a duplicate marks the element
    // where it is found, and so its ancestors): equal keys in two groups pass.
    {"<r><g><k>1</k><k>2</k></g><g><k>1</k></g></r>", true,
     "start {}r|start {}g|start {}k|text 1|end {}k string|start {}k|text 2|end {}k string|end {}g anyType|"
     "start {}g|start {}k|text 1|end {}k string|end {}g anyType|end {}r anyType"},
    {"<r><g><k>1</k><k>1</k></g></r>", false,
     "start {}r|start {}g|start {}k|text 1|end {}k string|start {}k|text 1|end {}k untyped|end {}g untyped|"
     "end {}r untyped"},
  };
  for(const Case &c : cases) {
    std::string got = validate(c.xml, c.strict);
    // Elements of anonymous types are annotated xs:anyType.
    EXPECT_EQ(c.events, got) << c.xml;
  }
}

TEST_P(SchemaTest, StrictValidationErrors)
{
  import(u"", {u"good.xsd"});
  // One input per cause: no declaration, a duplicate key within one g, text in element-only
  // content, and a value that is no integer.
  for(const char *xml : {"<undeclared/>", "<r><g><k>1</k><k>1</k></g></r>", "<eo>t</eo>", "<d x='no'/>"}) {
    std::string m = validationError(xml);
    EXPECT_EQ(0u, m.find("Schema validation failed: ")) << xml << ": " << m;
    // The suffix is 15 characters long. The size check keeps the subtraction from wrapping around
    // on a shorter text such as "no error", which then fails the comparison instead of making
    // substr() throw.
    EXPECT_EQ(" [err:XQDY0027]", m.substr(m.size() < 15 ? 0 : m.size() - 15)) << xml << ": " << m;
  }
}

TEST_P(SchemaTest, MarkupInCommentsAndInstructionsStaysData)
{
  import(u"", {u"good.xsd"});
  fxtest::EventLog log;
  // Lax: the text makes the element-only w invalid.
  SchemaValidatorFilter filter(false, &log, cache()->getGrammarResolver(), dc()->getMemoryManager(), nullptr);
  filter.startElementEvent(nullptr, nullptr, u"w");
  // The events are sent by hand because a parsed document cannot hold such a comment. Were the
  // data taken as markup, this one would end early and add an element b, and so would the
  // instruction and the text after it with c and d.
  filter.commentEvent(u"a--><b/><!--");
  filter.piEvent(u"p", u"x?><c/><?q ");
  filter.textEvent(u"]]><d/>");
  filter.endElementEvent(nullptr, nullptr, u"w", nullptr, nullptr);
  EXPECT_EQ("start {}w|comment a--><b/><!--|pi p x?><c/><?q |text ]]><d/>|end {}w untyped", log.joined());
}

TEST_P(SchemaTest, APrefixWithoutANamespaceIsDropped)
{
  import(u"", {u"good.xsd"});
  fxtest::EventLog log;
  SchemaValidatorFilter filter(true, &log, cache()->getGrammarResolver(), dc()->getMemoryManager(), nullptr);
  // The prefix p comes with a null namespace, so the names have to match the schema's declarations
  // without a namespace. Strict mode makes a failed look-up visible as an exception.
  filter.startElementEvent(u"p", nullptr, u"d");
  // The value is typed as xs:integer although it came without a type, and since x is present the
  // default 7 is not added.
  filter.attributeEvent(u"p", nullptr, u"x", u"3", nullptr, nullptr);
  filter.endElementEvent(u"p", nullptr, u"d", nullptr, nullptr);
  EXPECT_EQ("start {}d|attr {}x=3 integer|end {}d anyType", log.joined());
}

// Each test runs once for each document model, so an expected event log has to hold for both.
INSTANTIATE_TEST_SUITE_P(Models, SchemaTest, ::testing::Values(FASTXDM, XERCES), modelName);

} // namespace
