// The namespace resolver that a memory manager creates over a DOM node.
#include <string>

#include <gtest/gtest.h>
#include <xercesc/dom/DOM.hpp>
#include <xercesc/util/XMLUni.hpp>

#include "dom-api/VintrelNSResolver.hpp"
#include "memory/XPath2MemoryManagerImpl.hpp"

namespace {

// A null pointer becomes the text "<null>", so a lookup that finds nothing can stand in the table
// beside real URIs, and no std::u16string is built from null.
std::u16string str(const XMLCh *s) { return s == 0 ? u"<null>" : std::u16string(s); }

TEST(NSResolver, OwnBindingsThenTheNode)
{
  using namespace xercesc;
  DOMImplementation *impl = DOMImplementationRegistry::getDOMImplementation(u"Core");
  DOMDocument *doc = impl->createDocument(u"urn:root", u"r:root", 0);
  DOMElement *child = doc->createElementNS(u"urn:child", u"c:child");
  doc->getDocumentElement()->appendChild(child);
  // Only p is declared by an attribute. The prefixes r and c are bound by the names of the root
  // and child elements alone, so the table below covers both ways, and r also needs the walk up to
  // the parent.
  child->setAttributeNS(XMLUni::fgXMLNSURIName, u"xmlns:p", u"urn:p");

  XPath2MemoryManagerImpl mm;
  const uint64_t n0 = mm.getAllocatedObjectCount();
  VintrelNSResolver *r = mm.createNSResolver(child);
  // The resolver is counted among the manager's objects, and the test does not delete it.
  EXPECT_GT(mm.getAllocatedObjectCount(), n0);

  struct Case
  {
    const XMLCh *prefix;
    const char16_t *uri;
  } cases[] = {
    {u"xml", u"http://www.w3.org/XML/1998/namespace"},
    {u"xmlns", u"http://www.w3.org/2000/xmlns/"},
    {u"p", u"urn:p"},
    {u"r", u"urn:root"},
    {u"c", u"urn:child"},
    {u"nope", u"<null>"},
  };
  for(const Case &c : cases) EXPECT_EQ(str(r->lookupNamespaceURI(c.prefix)), c.uri) << str(c.prefix).size();

  EXPECT_EQ(str(r->lookupPrefix(u"urn:p")), u"p");
  EXPECT_EQ(str(r->lookupPrefix(u"http://www.w3.org/XML/1998/namespace")), u"xml");
  EXPECT_EQ(r->lookupPrefix(u"urn:none"), nullptr);

  r->addNamespaceBinding(u"p", u"urn:other"); // own bindings come first
  EXPECT_EQ(str(r->lookupNamespaceURI(u"p")), u"urn:other");
  r->addNamespaceBinding(u"r", u""); // explicitly unbound
  EXPECT_EQ(r->lookupNamespaceURI(u"r"), nullptr);

  // The resolver was created over a node of this document, so the document is released after the
  // last lookup.
  doc->release();
}

} // namespace
