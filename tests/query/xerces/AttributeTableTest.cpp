// Attribute steps and attribute values on both document models. Under the
// Xerces DOM each query runs with the document's node index (whose table of
// attributes the attribute axis and untyped values read) and without it
// (the DOM's attribute maps), and gives the same answer; after updates
// that add, remove, rename or change attributes both ways read the new
// attributes.
#include "XercesTestSupport.hpp"

#include "../../../bench/query/xmark/XMarkGenerator.hpp"

using namespace xtest;

namespace {

class AttributeTableTest : public IndexedModelTest
{
};

using Case = QueryAnswer;

// Namespace declarations on r and e, a namespaced attribute and a plain one
// of the same local name, xml:* attributes, and values written with
// character and entity references.
const char kDoc[] = "<r xmlns='urn:d' xmlns:p='urn:p' xml:lang='en'>"
                    "<e id='e1' n='3' p:n='30' xml:space='preserve' v='&lt;a&amp;b&gt; &#65;&#x42;'/>"
                    "<e id='e2' n='12' xmlns:q='urn:q' q:n='7'/>"
                    "<f id='f1' n=' 5 ' empty=''/>"
                    "<e id='e3'/></r>";

const Case kCases[] = {
  {"string-join(//*[@id = 'e2']/@n, ',')", "12"},
  {"count(//*[@id = 'missing'])", "0"},
  {"string-join(for $x in //*[@n > 4] return $x/@id, ',')", "e2,f1"},
  {"sum(//@n)", "20"},
  {"string-join(for $x in //*[@n >= 3 and @n < 12] return $x/@id, ',')", "e1,f1"},
  {"count(//*[empty(@n)])", "2"},
  // Namespace declarations are no attributes. (The order of an element's
  // attributes is the model's own: the lists are sorted.)
  {"string-join(for $a in /*/@* return name($a), ',')", "xml:lang"},
  {"string-join(for $a in (//*)[2]/@* order by name($a) return name($a), ',')", "id,n,p:n,v,xml:space"},
  {"string-join(for $a in (//*)[3]/@* order by name($a) return name($a), ',')", "id,n,q:n"},
  {"count(//@*)", "13"},
  // Names in namespaces and wildcards.
  {"declare namespace p = 'urn:p'; string-join(//@p:n, ',')", "30"},
  {"string-join(for $a in //@*:n order by number($a) return string($a), ',')", "3, 5 ,7,12,30"},
  {"declare namespace p = 'urn:p'; count(//@p:*)", "1"},
  {"declare namespace q = 'urn:q'; count(//@q:*)", "1"},
  {"count(//@n)", "3"},
  {"string-join(for $a in //@*:n order by name($a) return namespace-uri($a), '|')", "|||urn:p|urn:q"},
  {"string-join(for $a in //@*[local-name() = 'n'] order by name($a) return string(node-name($a)), ',')",
   "n,n,n,p:n,q:n"},
  {"string(//@xml:space)", "preserve"},
  {"string(/*/@xml:lang)", "en"},
  {"lang('en', (//*)[3])", "true"},
  // Values with references, and typed values.
  {"string((//*)[2]/@v)", "<a&b> AB"},
  {"string-length((//*)[2]/@v)", "8"},
  {"(//@v) = '&lt;a&amp;b&gt; AB'", "true"},
  {"data(//*[@id = 'f1']/@n) instance of xs:untypedAtomic", "true"},
  {"number(//*[@id = 'f1']/@n) + 1", "6"},
  {"string(//@empty) = ''", "true"},
  {"count(//@empty[. = ''])", "1"},
  // Kind tests and attribute nodes as nodes.
  {"count(//*/attribute(n))", "3"},
  {"count(//*/attribute(*, xs:untypedAtomic))", "13"},
  {"count((//*)[2]/attribute::node())", "5"},
  {"string-join(for $a in //@id return name($a/..), ',')", "e,e,f,e"},
  // Attributes sort by their elements.
  {"string-join(for $a in (//@n, //@id)/.. return string($a/@id), ',')", "e1,e2,f1,e3"},
  {"count((//@n, //@id, //@n)/.)", "7"},
  {"let $a := (//@id)[2] return ($a is //*[@id = 'e2']/@id)", "true"},
  {"(//@id)[1] << (//@n)[1]", "true"},
  {"count(//@n/ancestor::*)", "4"},
  {"string-join(for $a in //@id return string(($a/following::*/@id)[1]), ',')", "e2,f1,e3,"},
};

TEST_P(AttributeTableTest, StepsAndValuesAgreeWithTheIndexAndWithout)
{
  Node::Ptr doc = parse(kDoc);
  for(bool indexed : indexings()) {
    setIndexing(indexed);
    for(const Case &c : kCases) EXPECT_EQ(c.answer, answer(c.query, doc)) << c.query << (indexed ? "" : " (no index)");
  }
}

// A DTD gives default values and entities: defaulted attributes and
// values with entities are read like written ones.
TEST_P(AttributeTableTest, DtdDefaultsAndEntitiesAgreeWithTheIndexAndWithout)
{
  Node::Ptr doc = parse("<!DOCTYPE r [<!ELEMENT r (e*)><!ELEMENT e EMPTY><!ENTITY two 'zz'>"
                        "<!ATTLIST e id ID #REQUIRED ref IDREF #IMPLIED kind CDATA 'plain' t CDATA #IMPLIED>]>"
                        "<r><e id='a' t='x&two;y'/><e id='b' ref='a' kind='odd'/></r>");
  const Case cases[] = {
    {"string-join(//e/@kind, ',')", "plain,odd"},
    {"string(//e[1]/@t)", "xzzy"},
    {"string(//e[@ref = 'a']/@id)", "b"},
    {"count(//e[@kind = 'plain'])", "1"},
  };
  for(bool indexed : indexings()) {
    setIndexing(indexed);
    for(const Case &c : cases) EXPECT_EQ(c.answer, answer(c.query, doc)) << c.query << (indexed ? "" : " (no index)");
  }
}

// Each update is followed by reads with the index and without: the index
// made before the update is not read after it.
TEST_P(AttributeTableTest, UpdatedAttributesAreReadAfresh)
{
  if(GetParam() != XERCES) GTEST_SKIP() << "FastXDM documents take no updates in place";
  const std::string file = dir() + "/attributes.xml";
  expectFile(file);
  Node::Ptr doc = parse("<r><e id='1' n='a'/><e id='2' n='b' m='c'/></r>", ("file://" + file).c_str());
  const char *const list =
    "string-join(for $e in //e, $a in $e/@* order by $e/@id, name($a) return concat(name($a), '=', $a), ',')";
  const char *const steps[][2] = {
    {"insert node attribute k { 'new' } into //e[@id = '1']", "id=1,k=new,n=a,id=2,m=c,n=b"},
    {"replace value of node //e[@id = '2']/@n with 'B'", "id=1,k=new,n=a,id=2,m=c,n=B"},
    {"rename node //e[@id = '1']/@n as 'p'", "id=1,k=new,p=a,id=2,m=c,n=B"},
    {"delete node //@m", "id=1,k=new,p=a,id=2,n=B"},
    {"replace node //e[@id = '2']/@n with attribute q { 'z' }", "id=1,k=new,p=a,id=2,q=z"},
    {"for $e in //e return replace value of node $e/@id with concat('x', $e/@id)", "id=x1,k=new,p=a,id=x2,q=z"},
    {"insert node <e id='3' n='w'/> before //e[1]", "id=3,n=w,id=x1,k=new,p=a,id=x2,q=z"},
    {"delete node //e[@id = 'x1']", "id=3,n=w,id=x2,q=z"},
  };
  expectAfterUpdates(list, doc, steps);
}

// Attribute predicates, sums and joins over a generated auction site give
// the same answers with the index and without.
TEST_P(AttributeTableTest, GeneratedSiteAttributePredicatesAgree)
{
  Node::Ptr doc = parse(xmark::Generator::document(128 * 1024));
  const char *const queries[] = {
    "string-join(/site/people/person[@id = 'person0']/name, ',')",
    "count(/site/people/person/profile[@income >= 50000])",
    "sum(/site/people/person/profile/@income)",
    "count(/site/closed_auctions/closed_auction[buyer/@person = /site/people/person[1]/@id])",
    "string-join(distinct-values(/site/people/person/profile/interest/@category), ',')",
    "count(//@*)",
  };
  expectAgreement(queries, doc);
}

INSTANTIATE_TEST_SUITE_P(Models, AttributeTableTest, ::testing::Values(FASTXDM, XERCES), modelName);

} // namespace
