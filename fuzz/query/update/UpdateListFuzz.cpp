// Fuzz target for the checks and the order of application of pending
// update lists.
//
// Input: three bytes per primitive: its kind (0-12), its target among the
// nodes of a small fixed document, and its value: a name built from a short
// alphabet of prefixes, namespaces and local names for a rename, one or two
// attributes of a second document (whose prefixes are bound to clashing
// URIs) for the attribute kinds, a string or some nodes otherwise.
//
// Each list is applied through a factory that records the apply calls. A
// refusal must be one of the checks' codes and must come before any apply
// call; a list that passes must reach the factory in the fixed order of
// kinds, each primitive exactly once, then completeUpdate. Anything else
// escaping, or a sanitizer report, is a finding (abort).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/util/PlatformUtils.hpp>

#include "context/ItemFactory.hpp"
#include "context/impl/XQContextImpl.hpp"
#include "exceptions/XQException.hpp"
#include "fastxdm/FastXDMConfiguration.hpp"
#include "items/ATQNameOrDerived.hpp"
#include "items/ATStringOrDerived.hpp"
#include "runtime/Result.hpp"
#include "runtime/ResultImpl.hpp"
#include "simple-api/VintrelPlatformUtils.hpp"
#include "context/UpdateFactory.hpp"

#include "../UpdateFuzzSupport.hpp"

namespace {

using namespace updatefuzz;

// The pass of applyUpdates each kind is applied in.
int phaseOf(PendingUpdate::Type type)
{
  switch(type) {
  case PendingUpdate::PUT: return 0;
  case PendingUpdate::INSERT_INTO:
  case PendingUpdate::INSERT_ATTRIBUTES:
  case PendingUpdate::REPLACE_VALUE:
  case PendingUpdate::RENAME: return 1;
  case PendingUpdate::INSERT_BEFORE:
  case PendingUpdate::INSERT_AFTER:
  case PendingUpdate::INSERT_INTO_AS_FIRST:
  case PendingUpdate::INSERT_INTO_AS_LAST: return 2;
  case PendingUpdate::REPLACE_ATTRIBUTE:
  case PendingUpdate::REPLACE_NODE: return 3;
  case PendingUpdate::REPLACE_ELEMENT_CONTENT: return 4;
  case PendingUpdate::DELETE: return 5;
  }
  return -1;
}

class Recorder : public UpdateFactory
{
public:
  std::vector<const PendingUpdate *> calls;
  bool completed = false;

  void record(const PendingUpdate &u, PendingUpdate::Type expected)
  {
    if(u.getType() != expected) finding("a primitive reached the wrong apply operation");
    if(completed) finding("an apply operation after completeUpdate");
    calls.push_back(&u);
  }
#define RECORD(op, kind) \
  void op(const PendingUpdate &u, DynamicContext *) override { record(u, PendingUpdate::kind); }
  RECORD(applyPut, PUT)
  RECORD(applyInsertInto, INSERT_INTO)
  RECORD(applyInsertAttributes, INSERT_ATTRIBUTES)
  RECORD(applyReplaceValue, REPLACE_VALUE)
  RECORD(applyRename, RENAME)
  RECORD(applyDelete, DELETE)
  RECORD(applyInsertBefore, INSERT_BEFORE)
  RECORD(applyInsertAfter, INSERT_AFTER)
  RECORD(applyInsertAsFirst, INSERT_INTO_AS_FIRST)
  RECORD(applyInsertAsLast, INSERT_INTO_AS_LAST)
  RECORD(applyReplaceNode, REPLACE_NODE)
  RECORD(applyReplaceAttribute, REPLACE_ATTRIBUTE)
  RECORD(applyReplaceElementContent, REPLACE_ELEMENT_CONTENT)
#undef RECORD
  void completeUpdate(DynamicContext *) override { completed = true; }
};

struct Fixture : UpdateFuzzNodes {
  FastXDMConfiguration conf;

  Node::Ptr parse(const std::string &xml)
  {
    xercesc::MemBufInputSource src(reinterpret_cast<const XMLByte *>(xml.data()), xml.size(), "f.xml");
    return ctx->parseDocument(src);
  }

  Fixture()
  {
    VintrelPlatformUtils::initialize();
    ctx = new XQContextImpl(&conf, Vintrel::UPDATE);
    collect(parse(TARGET_XML), targets);
    collectAttributes(parse(SOURCE_XML));
  }
};

Fixture &fixture()
{
  static Fixture f;
  return f;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  Fixture &f = fixture();
  PendingUpdateList pul;
  for(size_t i = 0; i + 2 < size; i += 3) pul.addUpdate(primitive(f, data[i], data[i + 1], data[i + 2]));

  Recorder recorder;
  try {
    recorder.applyUpdates(pul, f.ctx, DocumentCache::VALIDATION_SKIP);
  }
  catch(const XQException &e) {
    if(!knownRefusal(e.getError())) finding("a refusal with an unknown code");
    if(!recorder.calls.empty() || recorder.completed) finding("a refusal after the first change");
    return 0;
  }
  if(!recorder.completed) finding("no completeUpdate");
  if(recorder.calls.size() != pul.size()) finding("a primitive applied twice or never");
  for(size_t i = 1; i < recorder.calls.size(); ++i) {
    const PendingUpdate *a = recorder.calls[i - 1], *b = recorder.calls[i];
    if(phaseOf(a->getType()) > phaseOf(b->getType())) finding("kinds applied out of order");
    if(phaseOf(a->getType()) == phaseOf(b->getType()) && a > b) finding("one pass out of list order");
  }
  return 0;
}
