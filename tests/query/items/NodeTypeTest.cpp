// The type description that every node writes into error messages.
#include "ItemsTestSupport.hpp"

#include <xercesc/framework/XMLBuffer.hpp>

#include "../support/FakesDefs.hpp"
#include "context/ItemFactory.hpp"
#include "items/ATQNameOrDerived.hpp"

using namespace itest;

namespace {

// Checks the text that Node::typeToBuffer writes for a node, using a fake whose kind, name and
// type are whatever the test passes in. The overrides feed those values to the base class, and
// describe collects the result as a string. Kind and type pointers are kept without copying, so
// their strings must outlive the node.
class KindNode : public fakes::FlatNode
{
public:
  KindNode(const XMLCh *kind, ATQNameOrDerived::Ptr name, const XMLCh *typeURI, const XMLCh *typeName)
    : FlatNode(0, 0, u"n"), kind_(kind), name_(name), typeURI_(typeURI), typeName_(typeName)
  {
  }
  const XMLCh *dmNodeKind() const override { return kind_; }
  RefCountPointer<const ATQNameOrDerived> dmNodeName(const DynamicContext *) const override { return name_; }
  const XMLCh *getTypeURI() const override { return typeURI_; }
  const XMLCh *getTypeName() const override { return typeName_; }

  std::u16string describe(DynamicContext *c) const
  {
    xercesc::XMLBuffer buf;
    // The qualified call runs Node's own version, whatever a derived class may override.
    Node::typeToBuffer(c, buf);
    return buf.getRawBuffer();
  }

private:
  const XMLCh *kind_;
  ATQNameOrDerived::Ptr name_;
  const XMLCh *typeURI_, *typeName_;
};

} // namespace

TEST(Node, TypeDescription)
{
  Context c;
  ItemFactory *f = c.factory();
  // In these cases only elements and attributes show a name and type. A null URI leaves id without
  // braces, and the prefix p is never written.
  struct Case {
    const XMLCh *kind;
    const XMLCh *uri, *local, *typeURI, *typeName;
    std::u16string text;
  } cases[] = {
    {Node::element_string, u"urn:e", u"a", XS, u"anyType",
     u"element({urn:e}a, {http://www.w3.org/2001/XMLSchema}anyType)"},
    {Node::attribute_string, 0, u"id", 0, u"untypedAtomic", u"attribute(id, untypedAtomic)"},
    {Node::text_string, 0, u"x", XS, u"untypedAtomic", u"text()"},
    {Node::document_string, 0, u"x", 0, u"x", u"document()"},
    {Node::processing_instruction_string, 0, u"x", 0, u"x", u"processing-instruction()"},
    {Node::comment_string, 0, u"x", 0, u"x", u"comment()"},
    {Node::namespace_string, 0, u"x", 0, u"x", u"namespace()"},
  };
  for(const Case &k : cases) {
    KindNode n(k.kind, f->createQName(k.uri, u"p", k.local, &c), k.typeURI, k.typeName);
    EXPECT_EQ(n.describe(&c), k.text);
  }
  // Kinds go by address: another "element" text is not an element.
  std::u16string elementText(Node::element_string);
  // Equal characters at another address take the fallback: the kind with empty parentheses,
  // without the name a or type t.
  KindNode impostor(elementText.c_str(), f->createQName(0, 0, u"a", &c), 0, u"t");
  EXPECT_EQ(impostor.describe(&c), u"element()");
}
