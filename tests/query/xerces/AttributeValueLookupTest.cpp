// Child steps filtered by "the node's own attribute equals a string", which
// the Xerces DOM answers from the hashed attribute values of its node
// index. On both document models, and under the DOM with the index and
// without it, each filter gives the elements the plain comparison gives:
// several owners of a value, values that are prefixes of others, empty
// values, other names and namespaces, children reached through an entity
// reference, descendants that are not children, and attributes the DTD
// declares.
#include "XercesTestSupport.hpp"

using namespace xtest;

namespace {

class AttributeValueLookupTest : public IndexedModelTest
{
};

using Case = QueryAnswer;

const char kDoc[] = "<!DOCTYPE r ["
                    "<!ENTITY inner '<e id=\"c1\">ent</e>'>"
                    "<!ATTLIST t k ID #IMPLIED m NMTOKENS #IMPLIED>"
                    "]>"
                    "<r id='root' xmlns:n='urn:n'>"
                    "<e id='a'>1</e><e id='b'>2</e><e id='a'>3</e><f id='a'>4</f>"
                    "<e id=''>5</e><e id='ab'>6</e><e n:id='a'>7</e>"
                    "<g><e id='a'>8</e></g>"
                    "&inner;"
                    "<t k='x1' m='p q'>9</t><t k='x2' m='q'>10</t>"
                    "</r>";

const Case kCases[] = {
  // Owners of a value, in document order, from the literal on either side.
  {"string-join(/r/e[@id = 'a'], ',')", "1,3"},
  {"string-join(/r/e['a' = @id], ',')", "1,3"},
  {"string-join(/r/e[@id = 'b'], ',')", "2"},
  {"string-join(/r/*[@id = 'a'], ',')", "1,3,4"},
  {"count(/r/e[@id = 'a'])", "2"},
  {"string(/r/e[@id = 'a'][2])", "3"},
  // Values that are empty, or prefixes of others, or owned by none.
  {"string-join(/r/e[@id = ''], ',')", "5"},
  {"string-join(/r/e[@id = 'ab'], ',')", "6"},
  {"count(/r/e[@id = 'abc'])", "0"},
  {"count(/r/e[@missing = 'a'])", "0"},
  {"count(/r/none[@id = 'a'])", "0"},
  // Names in a namespace, and any namespace.
  {"declare namespace n = 'urn:n'; string-join(/r/e[@n:id = 'a'], ',')", "7"},
  {"string-join(/r/e[@*:id = 'a'], ',')", "1,3,7"},
  // Children only, those an entity reference holds among them; the
  // descendant step reads every level.
  {"string-join(/r/g/e[@id = 'a'], ',')", "8"},
  {"string-join(/r//e[@id = 'a'], ',')", "1,3,8"},
  {"string-join(/r/e[@id = 'c1'], ',')", "ent"},
  // From the document node, a variable's node, and each of several nodes.
  {"string-join(/r[@id = 'root']/e[@id = 'b'], ',')", "2"},
  {"string-join(for $r in /r return $r/e[@id = 'b'], ',')", "2"},
  {"string-join((/r, /r/g)/e[@id = 'a'], ',')", "1,3,8"},
  // Other comparisons of the attribute.
  {"string-join(/r/e[@id = 'a' or @id = 'b'], ',')", "1,2,3"},
  {"string-join(/r/e[@id != 'a'], ',')", "2,5,6,ent"},
  // Attributes the DTD declares, compared as their texts.
  {"string-join(/r/t[@k = 'x2'], ',')", "10"},
  {"string-join(/r/t[@m = 'q'], ',')", "10"},
  {"string-join(/r/t[@m = 'p q'], ',')", "9"},
};

TEST_P(AttributeValueLookupTest, FiltersGiveThePlainComparisonsElements)
{
  Node::Ptr doc = parse(kDoc);
  for(bool indexed : indexings()) {
    setIndexing(indexed);
    for(const Case &c : kCases) EXPECT_EQ(c.answer, answer(c.query, doc)) << c.query << (indexed ? "" : " (no index)");
  }
}

// Comparisons of an element's own attribute with a number, which the DOM
// reads from the index's table of attributes without the step's items.
TEST_P(AttributeValueLookupTest, NumericComparisonsOfOwnAttributes)
{
  Node::Ptr doc = parse("<r xmlns:n='urn:n'><p v='5'/><p v=' 12 '/><p/><p v='1e1'/>"
                        "<p n:v='7'/><p v='-3.5' w='9'/><q v='x'/></r>");
  const Case cases[] = {
    {"count(/r/p[@v >= 5])", "3"},
    {"count(/r/p[@v < 5])", "1"},
    {"count(/r/p[5 > @v])", "1"},
    {"count(/r/p[@v = 10])", "1"},
    {"count(/r/p[@v != 5])", "3"},
    {"count(/r/p[@w > 8])", "1"},
    {"declare namespace n = 'urn:n'; count(/r/p[@n:v = 7])", "1"},
    {"count(/r/p[@*:v = 7])", "1"},
    {"count(/r/p[@missing = 1])", "0"},
    {"string-join(for $p in /r/p return string($p/@v > 0), ',')", "true,true,false,true,false,false"},
    {"count(/r/p[@v > 0]/@v)", "3"},
    // A text that is no number fails its cast.
    {"count(/r/q[@v > 1])", "!FORG0001"},
    {"count(/r/q[@v = 'x'])", "1"},
  };
  for(bool indexed : indexings()) {
    setIndexing(indexed);
    for(const Case &c : cases) EXPECT_EQ(c.answer, answer(c.query, doc)) << c.query << (indexed ? "" : " (no index)");
  }
}

// Attributes validated against a schema have typed values of their types:
// the comparison reads them so, and raises the error a string compared
// with a number raises, whether or not the other values are hashed.
TEST_P(AttributeValueLookupTest, SchemaTypedAttributesKeepTheirTypedValues)
{
  const std::string schema =
    write("a.xsd", "<xs:schema xmlns:xs='http://www.w3.org/2001/XMLSchema'>"
                   "<xs:element name='r'><xs:complexType><xs:sequence>"
                   "<xs:element name='d' maxOccurs='unbounded'><xs:complexType>"
                   "<xs:attribute name='x' type='xs:integer'/><xs:attribute name='s' type='xs:string'/>"
                   "</xs:complexType></xs:element></xs:sequence></xs:complexType></xs:element></xs:schema>");
  const std::string prolog = "import schema default element namespace '' at 'file://" + schema +
                             "'; let $v := validate { <r><d x='7' s='a'/><d x='07' s='b'/><d x='8' s='a'/></r> } ";
  const Case cases[] = {
    {"return count($v/d[@x = 7])", "2"},
    {"return count($v/d[@s = 'a'])", "2"},
    {"return count($v/d[@x = '7'])", "!XPTY0004"},
  };
  Node::Ptr doc = parse("<r/>");
  for(bool indexed : indexings()) {
    setIndexing(indexed);
    for(const Case &c : cases)
      EXPECT_EQ(c.answer, answer(prolog + c.query, doc)) << c.query << (indexed ? "" : " (no index)");
  }
}

// After an update the values are hashed again: the filter finds the new
// value's owners and none of the old value's.
TEST_P(AttributeValueLookupTest, UpdatedValuesAreFoundAfresh)
{
  if(GetParam() != XERCES) GTEST_SKIP() << "FastXDM documents take no updates in place";
  const Vintrel::Language update = static_cast<Vintrel::Language>(Vintrel::XQUERY | Vintrel::UPDATE);
  const std::string file = dir() + "/values.xml";
  expectFile(file);
  Node::Ptr doc = parse("<r><e id='a'>1</e><e id='b'>2</e><e id='a'>3</e></r>", ("file://" + file).c_str());
  const char *const read = "(string-join(/r/e[@id = 'a'], ','), '|', string-join(/r/e[@id = 'z'], ','))";
  const char *const steps[][2] = {
    {"replace value of node /r/e[1]/@id with 'z'", "3,|,1"},
    {"replace value of node /r/e[2]/@id with 'a'", "2,3,|,1"},
    {"insert node <e id='z'>4</e> as first into /r", "2,3,|,4,1"},
    {"delete node /r/e[@id = 'z']", "2,3,|,"},
  };
  EXPECT_EQ("1,3,|,", answer(read, doc));
  for(const auto &s : steps) {
    EXPECT_EQ("", answer(s[0], doc, update)) << s[0];
    for(bool indexed : indexings()) {
      setIndexing(indexed);
      EXPECT_EQ(s[1], answer(read, doc)) << s[0] << (indexed ? "" : " (no index)");
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Models, AttributeValueLookupTest, ::testing::Values(FASTXDM, XERCES), modelName);

} // namespace
