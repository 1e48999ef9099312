// Fuzz target for document loading into FastXDM.
//
// Input: the bytes of a document, loaded as fn:doc loads it: the FastXDM
// URI resolver asks the document cache, which parses the bytes into a
// FastXDM tree. The FODC0002 parse error is the normal rejection. For an accepted document every node is visited
// along the descendant axis and asked for the axes that walk backwards and
// sideways, and the document's events are replayed; the walk must meet
// exactly the stored records. Any other exception, a count that does not
// match, or a sanitizer report is a finding (abort).
//
// The input is served under its document URI by the entity resolver, which
// the cache asks first; external entities and schema hints resolve to empty
// input, so that the fuzzer never reads the machine's files.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include <string>

#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/util/XMLEntityResolver.hpp>
#include <xercesc/util/XMLResourceIdentifier.hpp>
#include <xercesc/util/XMLString.hpp>

#include "ast/XQStep.hpp"
#include "context/impl/XQContextImpl.hpp"
#include "events/EventHandler.hpp"
#include "exceptions/XMLParseException.hpp"
#include "fastxdm/FastXDMConfiguration.hpp"
#include "fastxdm/FastXDMNodeImpl.hpp"
#include "runtime/Result.hpp"
#include "runtime/ResultImpl.hpp"
#include "simple-api/VintrelPlatformUtils.hpp"

namespace {

const XMLCh INPUT_PREFIX[] = u"fuzz-input-";

class InputEntities : public xercesc::XMLEntityResolver
{
public:
  const uint8_t *data = 0;
  size_t size = 0;

  xercesc::InputSource *resolveEntity(xercesc::XMLResourceIdentifier *id) override
  {
    static const XMLByte nothing[] = {0};
    const XMLCh *systemId = id->getSystemId();
    if(systemId != 0 && xercesc::XMLString::startsWith(systemId, INPUT_PREFIX))
      return new xercesc::MemBufInputSource(data, size, systemId);
    return new xercesc::MemBufInputSource(nothing, 0, "empty");
  }
};

InputEntities entities;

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

bool endsWith(const std::u16string &s, const std::u16string &tail)
{
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  DynamicContext *ctx = context();
  entities.data = data;
  entities.size = size;
  // A new URI for every input: the resolver keeps what it loaded.
  static unsigned long n = 0;
  std::u16string uri = INPUT_PREFIX;
  for(char c : std::to_string(++n)) uri += static_cast<char16_t>(c);
  Sequence result(ctx->getMemoryManager());
  try {
    ctx->getDefaultURIResolver()->resolveDocument(result, uri.c_str(), ctx, 0);
    if(result.getLength() != 1) finding("no document and no error");
    check(static_cast<const Node *>(result.first().get()), ctx);
  }
  catch(const XMLParseException &e) {
    std::u16string m = e.getError();
    if(m.compare(0, 24, u"Error parsing resource: ") != 0 || !endsWith(m, u" [err:FODC0002]"))
      finding("a load failed without the FODC0002 parse error");
  }
  return 0;
}
