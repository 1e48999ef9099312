// Fuzz target for applying pending update lists to Xerces DOM documents.
//
// Input: three bytes per primitive, decoded as the update-list target does
// (UpdateFuzzSupport.hpp), over fresh copies of its two small documents.
// Only primitives that an updating expression can make are kept (the
// expressions check their targets' and values' kinds before a primitive
// exists); fn:put primitives are left out, since they would write files.
//
// Each list goes through the Xerces update factory. A refusal must carry
// one of the checks' codes and must leave both documents byte-identical,
// serialised before and after: the checks run before the first change.
// Anything else escaping, or a sanitizer report, is a finding (abort).
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include <xercesc/framework/MemBufFormatTarget.hpp>
#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/util/PlatformUtils.hpp>

#include "context/impl/XQContextImpl.hpp"
#include "events/EventSerializer.hpp"
#include "exceptions/XQException.hpp"
#include "simple-api/VintrelPlatformUtils.hpp"
#include "context/UpdateFactory.hpp"
#include "utils/UTF8Str.hpp"
#include "xerces/XercesConfiguration.hpp"

#include "../UpdateFuzzSupport.hpp"

namespace {

using namespace updatefuzz;

struct Engine
{
  Engine() { VintrelPlatformUtils::initialize(); }
  XercesConfiguration conf;
};

Node::Ptr parse(DynamicContext *ctx, const char *xml)
{
  // No system id: a document without a URI is changed in memory only,
  // never written back.
  xercesc::MemBufInputSource src(reinterpret_cast<const XMLByte *>(xml), std::char_traits<char>::length(xml), "");
  return ctx->parseDocument(src);
}

bool isKind(const Node::Ptr &n, const XMLCh *kind) { return n->dmNodeKind() == kind; }

bool hasParent(const Node::Ptr &n, DynamicContext *ctx) { return n->dmParent(ctx).notNull(); }

// A node an insert or replace may carry as content: no attribute, no
// document (whose children an expression would take instead).
bool isContent(const Item::Ptr &item)
{
  if(!item->isNode()) return false;
  const Node *n = static_cast<const Node *>(item.get());
  return n->dmNodeKind() != Node::attribute_string && n->dmNodeKind() != Node::document_string;
}

// Whether an updating expression can make this primitive: the kinds of
// target and value its checks let through.
bool feasible(const PendingUpdate &u, DynamicContext *ctx)
{
  const Node::Ptr &t = u.getTarget();
  const bool element = isKind(t, Node::element_string);
  const bool child = !isKind(t, Node::attribute_string) && !isKind(t, Node::document_string) && hasParent(t, ctx);
  bool content = true;
  for(size_t i = 0; i < u.getValue().getLength(); ++i) content = content && isContent(u.getValue().item(i));
  switch(u.getType()) {
  case PendingUpdate::INSERT_INTO:
  case PendingUpdate::INSERT_INTO_AS_FIRST:
  case PendingUpdate::INSERT_INTO_AS_LAST: return (element || isKind(t, Node::document_string)) && content;
  case PendingUpdate::INSERT_BEFORE:
  case PendingUpdate::INSERT_AFTER: return child && content;
  case PendingUpdate::INSERT_ATTRIBUTES: return element;
  case PendingUpdate::REPLACE_ATTRIBUTE: return isKind(t, Node::attribute_string) && hasParent(t, ctx);
  case PendingUpdate::REPLACE_NODE: return child && content;
  case PendingUpdate::REPLACE_ELEMENT_CONTENT: return element;
  case PendingUpdate::REPLACE_VALUE:
    return isKind(t, Node::attribute_string) || isKind(t, Node::text_string) || isKind(t, Node::comment_string) ||
           isKind(t, Node::processing_instruction_string);
  case PendingUpdate::RENAME:
    return element || isKind(t, Node::attribute_string) || isKind(t, Node::processing_instruction_string);
  case PendingUpdate::DELETE: return true;
  case PendingUpdate::PUT: return false;
  }
  return false;
}

std::string serialize(const Node::Ptr &doc, DynamicContext *ctx)
{
  xercesc::MemBufFormatTarget target;
  {
    EventSerializer out("UTF-8", "1.0", &target);
    doc->generateEvents(&out, ctx, true, true);
    out.endEvent();
  }
  return std::string(reinterpret_cast<const char *>(target.getRawBuffer()), target.getLen());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  static Engine engine;
  // A context per input: its documents go with it.
  std::unique_ptr<XQContextImpl> ctx(new XQContextImpl(&engine.conf, Vintrel::UPDATE));
  UpdateFuzzNodes nodes;
  nodes.ctx = ctx.get();
  Node::Ptr target = parse(ctx.get(), TARGET_XML), source = parse(ctx.get(), SOURCE_XML);
  nodes.collect(target, nodes.targets);
  nodes.collectAttributes(source);

  {
    PendingUpdateList pul;
    for(size_t i = 0; i + 2 < size; i += 3) {
      PendingUpdate u = primitive(nodes, data[i], data[i + 1], data[i + 2]);
      if(feasible(u, ctx.get())) pul.addUpdate(u);
    }
    const std::string before = serialize(target, ctx.get()) + serialize(source, ctx.get());
    std::unique_ptr<UpdateFactory> factory(ctx->createUpdateFactory());
    try {
      factory->applyUpdates(pul, ctx.get(), DocumentCache::VALIDATION_SKIP);
    }
    catch(const XQException &e) {
      if(!knownRefusal(e.getError())) {
        std::fprintf(stderr, "%s\n", UTF8Str(e.getError()).str());
        finding("a refusal with an unknown code");
      }
      if(serialize(target, ctx.get()) + serialize(source, ctx.get()) != before)
        finding("a refused list changed a document");
    }
  }
  nodes = UpdateFuzzNodes();
  target = 0;
  source = 0;
  return 0;
}
