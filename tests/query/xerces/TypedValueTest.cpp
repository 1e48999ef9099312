// Typed values and base URIs of loaded documents, one table run on both
// document models.
#include "XercesTestSupport.hpp"

#include "ast/XQStep.hpp"
#include "items/ATBooleanOrDerived.hpp"

using namespace xtest;

namespace {

// Runs each check on files written to the test's directory, with load() supplying the nodes and
// values() turning their typed values into text that one EXPECT_EQ can compare.
class TypedValueTest : public ModelTest
{
protected:
  // Goes through the context's URI resolver with a file URI, so the document has a base against
  // which a relative schema location or xml:base resolves. The file must be written first.
  Node::Ptr load(const std::string &name)
  {
    Sequence out(dc()->getMemoryManager());
    dc()->getDefaultURIResolver()->resolveDocument(out, widen("file://" + dir() + "/" + name).c_str(), dc(), nullptr);
    return static_cast<const Node *>(out.first().get());
  }

  // Writes each atomic item as value:type, separated by spaces, so a list of 1 and 2 reads
  // "1:integer 2:integer". An empty typed value gives an empty string.
  std::string values(const Node::Ptr &n)
  {
    std::string out;
    Sequence s = n->dmTypedValue(dc());
    for(size_t i = 0; i < s.getLength(); ++i)
      out += (out.empty() ? "" : " ") + narrow(u16(s.item(i)->asString(dc()))) + ":" +
             narrow(u16(s.item(i)->getTypeName()));
    return out;
  }
};

TEST_P(TypedValueTest, SchemaTypesGiveTypedValues)
{
  // The union names xs:integer before xs:string, and that order decides the type of each item in a
  // list of type ul.
  write("s.xsd",
        "<xs:schema xmlns:xs='http://www.w3.org/2001/XMLSchema'>"
        "<xs:simpleType name='il'><xs:list itemType='xs:integer'/></xs:simpleType>"
        "<xs:simpleType name='ul'><xs:list><xs:simpleType><xs:union memberTypes='xs:integer xs:string'/>"
        "</xs:simpleType></xs:list></xs:simpleType>"
        "<xs:element name='a'><xs:complexType><xs:sequence>"
        "<xs:element name='b' maxOccurs='unbounded'><xs:complexType>"
        "<xs:attribute name='y' type='xs:integer'/><xs:attribute name='q' type='xs:QName'/>"
        "</xs:complexType></xs:element>"
        "<xs:element name='l' type='il'/><xs:element name='u' type='ul'/>"
        "<xs:element name='n' type='xs:integer' nillable='true'/></xs:sequence>"
        "<xs:attribute name='x' type='xs:integer'/></xs:complexType></xs:element></xs:schema>");
  write("typed.xml", "<a x='5' xmlns:xsi='http://www.w3.org/2001/XMLSchema-instance' "
                     "xsi:noNamespaceSchemaLocation='s.xsd'><b y='1'/><b y='2' xmlns:r='urn:r' q='r:n'/>"
                     "<l> 1  2 3 </l><u>1 x</u><n xsi:nil='true'/></a>");
  Node::Ptr a = axis(load("typed.xml"), XQStep::CHILD)[0];
  std::vector<Node::Ptr> kids = axis(a, XQStep::CHILD);
  ASSERT_EQ("element:b element:b element:l element:u element:n", describe(kids));
  EXPECT_EQ("5:integer", values(find(a, XQStep::ATTRIBUTE, "attribute:x")));
  // The list type splits on whitespace, so the uneven spacing in " 1  2 3 " still gives three
  // items.
  EXPECT_EQ("1:integer 2:integer 3:integer", values(kids[2]));
  // Each item takes the first member type that accepts it: 1 is an integer, while x fails as one
  // and falls to string.
  EXPECT_EQ("1:integer x:string", values(kids[3]));
  EXPECT_FALSE(kids[0]->dmNilled(dc())->isTrue());
  EXPECT_TRUE(kids[4]->dmNilled(dc())->isTrue());
  EXPECT_EQ("", values(kids[4]));
  // A QName value resolves against its own element's bindings.
  Sequence q = find(kids[1], XQStep::ATTRIBUTE, "attribute:q")->dmTypedValue(dc());
  ASSERT_EQ(1u, q.getLength());
  // Prefix r is declared on the second b alone, so looking it up from the parent a would not find
  // it.
  EXPECT_EQ(u"urn:r", u16(static_cast<const ATQNameOrDerived *>(q.first().get())->getURI()));
  try {
    a->dmTypedValue(dc());
    ADD_FAILURE() << "element-only content has no typed value";
  }
  catch(const XQException &e) {
    EXPECT_NE(std::string::npos, message(e).find("[err:FOTY0012]"));
  }
  // The list's whitespace is collapsed to "1 2 3" and the text of u, "1 x", follows with no
  // separator, hence "31". The b and n elements add nothing.
  EXPECT_EQ(u"1 2 31 x", u16(a->dmStringValue(dc())));
}

TEST_P(TypedValueTest, OnlyAValidatedElementIsNilled)
{
  Node::Ptr n = axis(parse("<n xmlns:xsi='http://www.w3.org/2001/XMLSchema-instance' xsi:nil='true'/>"),
                     XQStep::CHILD)[0];
  // With no schema to validate against, xsi:nil is an ordinary attribute.
  EXPECT_FALSE(n->dmNilled(dc())->isTrue());
}

TEST_P(TypedValueTest, DocumentsWithAnInternalSubsetLoadBesideCachedSchemas)
{
  write("s.xsd", "<xs:schema xmlns:xs='http://www.w3.org/2001/XMLSchema' targetNamespace='urn:s'>"
                 "<xs:element name='a' type='xs:integer'/></xs:schema>");
  write("typed.xml", "<a xmlns='urn:s' xmlns:xsi='http://www.w3.org/2001/XMLSchema-instance' "
                     "xsi:schemaLocation='urn:s s.xsd'>7</a>");
  // Both documents declare entity e with different texts, so a declaration carried over from one
  // load to the next would show in the string value.
  write("d1.xml", "<!DOCTYPE r [<!ENTITY e 'one'>]><r>&e;</r>");
  write("d2.xml", "<!DOCTYPE r [<!ENTITY e 'two'><!ATTLIST r x CDATA 'dx'>]><r>&e;</r>");
  EXPECT_EQ("one", narrow(u16(load("d1.xml")->dmStringValue(dc()))));
  // The document read after one with an internal subset caches its schema.
  EXPECT_EQ("7:integer", values(axis(load("typed.xml"), XQStep::CHILD)[0]));
  Node::Ptr r = axis(load("d2.xml"), XQStep::CHILD)[0];
  EXPECT_EQ("two", narrow(u16(r->dmStringValue(dc()))));
  // The attribute is absent from the markup and comes from the ATTLIST default of the internal
  // subset.
  EXPECT_EQ("attribute:x", describe(axis(r, XQStep::ATTRIBUTE)));
  // The declaration cached while typed.xml was read must outlast the load of d2.xml, which has its
  // own internal subset.
  EXPECT_NE(nullptr, dc()->getDocumentCache()->getElementDecl(u"urn:s", u"a"));
  EXPECT_EQ("one", narrow(u16(load("d1.xml")->dmStringValue(dc()))));
}

TEST_P(TypedValueTest, XMLBaseResolvesAgainstTheDocument)
{
  write("x.xml", "<r><e xml:base='sub/'><c xml:base='y.xml'>t</c></e></r>");
  Node::Ptr d = load("x.xml");
  Node::Ptr c = axis(axis(axis(d, XQStep::CHILD)[0], XQStep::CHILD)[0], XQStep::CHILD)[0];
  std::string expected = dir() + "/sub/y.xml";
  std::string base = narrow(u16(c->dmBaseURI(dc()).first()->asString(dc())));
  // Compares only the tail, since the base is a URI with a scheme before the path. The steps add
  // up: sub/ against the document's directory, then y.xml against that.
  EXPECT_EQ(expected, base.substr(base.size() - expected.size())) << base;
  // A text node has no xml:base and takes its parent's base.
  EXPECT_EQ(base, narrow(u16(axis(c, XQStep::CHILD)[0]->dmBaseURI(dc()).first()->asString(dc()))));
}

INSTANTIATE_TEST_SUITE_P(Models, TypedValueTest, ::testing::Values(FASTXDM, XERCES), modelName);

} // namespace
