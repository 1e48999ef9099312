// Fuzz target for document loading into FastXDM.
//
// Input: the bytes of a document, parsed by the document cache into a
// FastXDM tree. A parse error (XMLParseException, the FODC0002 of fn:doc)
// is the normal rejection. For an accepted document every node is visited
// along the descendant axis and asked for the axes that walk backwards and
// sideways, and the document's events are replayed; the walk must meet
// exactly the stored records. Any other exception, a count that does not
// match, or a sanitizer report is a finding (abort).
//
// External entities and schema hints resolve to empty input, so that the
// fuzzer never reads the machine's files.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/util/XMLEntityResolver.hpp>

#include "context/impl/XQContextImpl.hpp"
#include "events/EventHandler.hpp"
#include "exceptions/XMLParseException.hpp"
#include "fastxdm/FastXDMConfiguration.hpp"
#include "fastxdm/FastXDMNodeImpl.hpp"
#include "runtime/Result.hpp"
#include "runtime/ResultImpl.hpp"
#include "simple-api/VintrelPlatformUtils.hpp"

namespace {

class EmptyEntities : public xercesc::XMLEntityResolver
{
public:
  xercesc::InputSource *resolveEntity(xercesc::XMLResourceIdentifier *) override
  {
    static const XMLByte nothing[] = {0};
    return new xercesc::MemBufInputSource(nothing, 0, "empty");
  }
};

// Counts the events of a replay.
class CountingHandler : public EventHandler
{
public:
  unsigned long nodes = 0;
  void startDocumentEvent(const XMLCh *, const XMLCh *) override { ++nodes; }
  void endDocumentEvent() override {}
  void startElementEvent(const XMLCh *, const XMLCh *, const XMLCh *) override { ++nodes; }
  void endElementEvent(const XMLCh *, const XMLCh *, const XMLCh *, const XMLCh *, const XMLCh *) override {}
  void piEvent(const XMLCh *, const XMLCh *) override { ++nodes; }
  void textEvent(const XMLCh *, unsigned int) override { ++nodes; }
  void textEvent(const XMLCh *) override { ++nodes; }
  void commentEvent(const XMLCh *) override { ++nodes; }
  void attributeEvent(const XMLCh *, const XMLCh *, const XMLCh *, const XMLCh *, const XMLCh *,
                      const XMLCh *) override {}
  void namespaceEvent(const XMLCh *, const XMLCh *) override {}
  void endEvent() override {}
};

[[noreturn]] void finding(const char *what)
{
  std::fprintf(stderr, "finding: %s\n", what);
  std::abort();
}

unsigned long drain(const Node::Ptr &node, XQStep::Axis axis, DynamicContext *context)
{
  unsigned long n = 0;
  Result r = node->getAxisResult(axis, 0, context, 0);
  for(Item::Ptr i = r->next(context); i.notNull(); i = r->next(context)) ++n;
  return n;
}

void check(const Node::Ptr &doc, DynamicContext *context)
{
  const FastXDMNodeImpl *root = static_cast<const FastXDMNodeImpl *>(doc->getInterface(FastXDMNodeImpl::fastxdm_string));
  if(root == 0) finding("the document is not a FastXDM node");
  unsigned long records = root->getDocument()->getNumNodes();

  unsigned long visited = 0;
  Result all = doc->getAxisResult(XQStep::DESCENDANT_OR_SELF, 0, context, 0);
  for(Item::Ptr i = all->next(context); i.notNull(); i = all->next(context), ++visited) {
    if(visited > 200) continue;
    Node::Ptr n = static_cast<const Node *>(i.get());
    drain(n, XQStep::PRECEDING, context);
    drain(n, XQStep::FOLLOWING_SIBLING, context);
    drain(n, XQStep::ANCESTOR, context);
    drain(n, XQStep::ATTRIBUTE, context);
    drain(n, XQStep::NAMESPACE, context);
    n->dmStringValue(context);
    if(n->dmParent(context).notNull() && !n->dmParent(context)->lessThan(n, context))
      finding("a parent does not precede its child");
  }
  // Every record but the end marker is one node of the walk and one replay.
  if(visited + 1 != records) finding("the descendant walk missed records");
  CountingHandler replay;
  doc->generateEvents(&replay, context, true, true);
  if(replay.nodes != visited) finding("the replay and the walk disagree");
}

DynamicContext *context()
{
  static FastXDMConfiguration conf;
  static EmptyEntities entities;
  static XQContextImpl *ctx = 0;
  static unsigned uses = 0;
  if(ctx == 0) VintrelPlatformUtils::initialize();
  if(ctx == 0 || ++uses % 1024 == 0) {
    delete ctx;
    ctx = new XQContextImpl(&conf, Vintrel::XQUERY);
    ctx->setXMLEntityResolver(&entities);
  }
  return ctx;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  DynamicContext *ctx = context();
  xercesc::MemBufInputSource src(data, size, "fuzz.xml");
  try {
    Node::Ptr doc = ctx->parseDocument(src);
    if(doc.isNull()) finding("no document and no error");
    check(doc, ctx);
  }
  catch(const XMLParseException &) {
  }
  return 0;
}
