// The namespace resolver: its fixed bindings, unbinding with an empty URI,
// scopes that hide or pass on their outer scope and a DOM node, the order
// of prefix look-ups, and the check of forbidden namespace declarations.
#include <string>

#include <gtest/gtest.h>
#include <xercesc/dom/DOM.hpp>
#include <xercesc/util/XMLUni.hpp>

#include "dom-api/VintrelNSResolverImpl.hpp"
#include "exceptions/ExceptionClasses.hpp"
#include "memory/ProxyMemoryManager.hpp"

// Builds namespace resolvers directly, without a query, and compares their look-ups in both
// directions with expected strings. Scopes are stacked by giving a resolver a DOM node and an
// outer resolver, and each test allocates from its fixture's memory manager. The last test calls
// the static check of declarations, which needs no resolver.
XERCES_CPP_NAMESPACE_USE

namespace {

// Look-ups return null for an unknown name. The marker text makes that comparable and keeps string
// from being built from null.
std::u16string str(const XMLCh *s) { return s == nullptr ? u"<null>" : s; }

class NSResolverTest : public ::testing::Test
{
protected:
  // A fixture member, so it outlives the resolvers that the test bodies make on the stack.
  ProxyMemoryManager mm{XMLPlatformUtils::fgMemoryManager};
};

TEST_F(NSResolverTest, FixedBindingsAndUnboundPrefixes)
{
  VintrelNSResolverImpl resolver(&mm);
  EXPECT_EQ(str(resolver.lookupNamespaceURI(u"xml")), XMLUni::fgXMLURIName);
  EXPECT_EQ(str(resolver.lookupNamespaceURI(u"xmlns")), XMLUni::fgXMLNSURIName);
  EXPECT_EQ(str(resolver.lookupNamespaceURI(u"p")), u"<null>");
  EXPECT_EQ(str(resolver.lookupPrefix(XMLUni::fgXMLURIName)), u"xml");

  resolver.addNamespaceBinding(u"p", u"urn:1");
  resolver.addNamespaceBinding(u"p", u"urn:2");
  resolver.addNamespaceBinding(nullptr, u"urn:default");
  EXPECT_EQ(str(resolver.lookupNamespaceURI(u"p")), u"urn:2");
  EXPECT_EQ(str(resolver.lookupNamespaceURI(nullptr)), u"urn:default");
  // The second binding of p replaced the first, so nothing maps to urn:1 any more.
  EXPECT_EQ(str(resolver.lookupPrefix(u"urn:1")), u"<null>");
}

TEST_F(NSResolverTest, ScopesHidePassOnAndUnbind)
{
  DOMImplementation *impl = DOMImplementationRegistry::getDOMImplementation(u"Core");
  DOMDocument *doc = impl->createDocument(u"urn:node", u"n:root", nullptr);
  DOMElement *root = doc->getDocumentElement();
  root->setAttributeNS(XMLUni::fgXMLNSURIName, u"xmlns:n", u"urn:node");

  VintrelNSResolverImpl outer(&mm);
  outer.addNamespaceBinding(u"o", u"urn:outer");
  outer.addNamespaceBinding(u"h", u"urn:hidden");
  outer.addNamespaceBinding(u"u", u"urn:unbound");
  VintrelNSResolverImpl inner(&mm, root, &outer);
  inner.addNamespaceBinding(u"h", u"urn:inner");
  // An empty URI and a null one both unbind. They also stop the search: u does not fall through to
  // the outer scope, nor n to the node's declaration.
  inner.addNamespaceBinding(u"u", u"");
  inner.addNamespaceBinding(u"n", nullptr);

  struct Row
  {
    const XMLCh *prefix;
    const char16_t *uri;
  };
  const Row rows[] = {
    {u"o", u"urn:outer"}, {u"h", u"urn:inner"}, {u"u", u"<null>"}, {u"n", u"<null>"}, {u"xml", XMLUni::fgXMLURIName},
  };
  for(const Row &row : rows) EXPECT_EQ(str(inner.lookupNamespaceURI(row.prefix)), row.uri);

  // The same node and outer scope without bindings of its own, so here n and o are both found.
  VintrelNSResolverImpl overNode(&mm, root, &outer);
  EXPECT_EQ(str(overNode.lookupNamespaceURI(u"n")), u"urn:node");
  EXPECT_EQ(str(overNode.lookupNamespaceURI(u"o")), u"urn:outer");

  // Prefix look-ups: this scope, then the node, then the outer scope.
  overNode.addNamespaceBinding(u"mine", u"urn:outer");
  EXPECT_EQ(str(overNode.lookupPrefix(u"urn:outer")), u"mine");
  EXPECT_EQ(str(overNode.lookupPrefix(u"urn:node")), u"n");
  EXPECT_EQ(str(overNode.lookupPrefix(u"urn:hidden")), u"h");
  EXPECT_EQ(str(overNode.lookupPrefix(u"urn:nowhere")), u"<null>");
  doc->release();
}

TEST_F(NSResolverTest, ForbiddenBindings)
{
  const XMLCh *xmlNS = XMLUni::fgXMLURIName;
  struct Row
  {
    const XMLCh *prefix;
    const XMLCh *uri;
    std::u16string error;
  };
  // The prefix xml is refused even with its own URI, and that URI is refused for other prefixes,
  // the empty one included. Binding p to the xmlns URI passes this check.
  const Row rows[] = {
    {u"xml", xmlNS, u"The prefixes 'xmlns' and 'xml' cannot be used in a namespace declaration [err:XQST0070]"},
    {u"xmlns", u"urn:x", u"The prefixes 'xmlns' and 'xml' cannot be used in a namespace declaration [err:XQST0070]"},
    {u"p", xmlNS, u"The '" + std::u16string(xmlNS) + u"' namespace cannot be bound to any prefix [err:XQST0070]"},
    {u"", xmlNS, u"The '" + std::u16string(xmlNS) + u"' namespace cannot be bound to any prefix [err:XQST0070]"},
    {u"", u"urn:x", u"<no error>"},
    {u"p", XMLUni::fgXMLNSURIName, u"<no error>"},
  };
  for(const Row &row : rows) {
    // Stays in place when the check returns normally, so accepted rows are compared in the same
    // way as refused ones.
    std::u16string error = u"<no error>";
    try {
      VintrelNSResolverImpl::forbiddenBindingCheck(row.prefix, row.uri, nullptr);
    }
    catch(const StaticErrorException &e) {
      error = e.getError();
    }
    EXPECT_EQ(error, row.error);
  }
}

} // namespace
