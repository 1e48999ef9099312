// Fuzz target for applying pending update lists to Xerces DOM documents.
//
// Input: three bytes per primitive, decoded as the update-list target does
// (UpdateFuzzSupport.hpp), over fresh copies of its two small documents;
// fn:put primitives are left out, since they would write files.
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
#include "update/UpdateFactory.hpp"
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
  xercesc::MemBufInputSource src(reinterpret_cast<const XMLByte *>(xml), std::char_traits<char>::length(xml),
                                 "f.xml");
  return ctx->parseDocument(src);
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
      if(data[i] % 13 == PendingUpdate::PUT) continue;
      pul.addUpdate(primitive(nodes, data[i], data[i + 1], data[i + 2]));
    }
    const std::string before = serialize(target, ctx.get()) + serialize(source, ctx.get());
    std::unique_ptr<UpdateFactory> factory(ctx->createUpdateFactory());
    try {
      factory->applyUpdates(pul, ctx.get(), DocumentCache::VALIDATION_SKIP);
    }
    catch(const XQException &e) {
      if(!knownRefusal(e.getError())) finding("a refusal with an unknown code");
      if(serialize(target, ctx.get()) + serialize(source, ctx.get()) != before)
        finding("a refused list changed a document");
    }
  }
  nodes = UpdateFuzzNodes();
  target = 0;
  source = 0;
  return 0;
}
