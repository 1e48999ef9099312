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
#include "update/UpdateFactory.hpp"

namespace {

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

[[noreturn]] void finding(const char *what)
{
  std::fprintf(stderr, "finding: %s\n", what);
  std::abort();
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

struct Fixture {
  FastXDMConfiguration conf;
  XQContextImpl *ctx;
  std::vector<Node::Ptr> targets;
  std::vector<Node::Ptr> attributes;

  Node::Ptr parse(const std::string &xml)
  {
    xercesc::MemBufInputSource src(reinterpret_cast<const XMLByte *>(xml.data()), xml.size(), "f.xml");
    return static_cast<DynamicContext *>(ctx)->parseDocument(src);
  }
  // `n`, its attributes and its descendants, in document order.
  void collect(const Node::Ptr &n, std::vector<Node::Ptr> &out)
  {
    out.push_back(n);
    Result attrs = n->dmAttributes(ctx, 0);
    for(Item::Ptr a = attrs->next(ctx); a.notNull(); a = attrs->next(ctx)) out.push_back(static_cast<const Node *>(a.get()));
    Result kids = n->dmChildren(ctx, 0);
    for(Item::Ptr k = kids->next(ctx); k.notNull(); k = kids->next(ctx)) collect(static_cast<const Node *>(k.get()), out);
  }

  Fixture()
  {
    VintrelPlatformUtils::initialize();
    ctx = new XQContextImpl(&conf, Vintrel::UPDATE);
    collect(parse("<e xmlns:p='urn:p' a='1' b='2'><c x='1' p:y='2'/><d/>t<!--k--><?pi v?></e>"), targets);
    std::vector<Node::Ptr> source;
    collect(parse("<s xmlns:p='urn:p' xmlns:q='urn:q'><t a='1' x='2' p:x='3' q:y='4'/>"
                  "<u xmlns:p='urn:other' p:x='5' p:z='6'/></s>"),
            source);
    for(const Node::Ptr &n : source)
      if(n->dmNodeKind() == Node::attribute_string) attributes.push_back(n);
  }
};

Fixture &fixture()
{
  static Fixture f;
  return f;
}

const XMLCh *const prefixes[] = {nullptr, u"p", u"q"};
const XMLCh *const uris[] = {nullptr, u"urn:p", u"urn:q", u"urn:other"};
const XMLCh *const locals[] = {u"a", u"b", u"x", u"y"};

PendingUpdate primitive(Fixture &f, uint8_t kindByte, uint8_t targetByte, uint8_t valueByte)
{
  const PendingUpdate::Type kind = static_cast<PendingUpdate::Type>(kindByte % 13);
  const Node::Ptr target = f.targets[targetByte % f.targets.size()];
  LocationInfo where(u"fuzz", kindByte, targetByte);
  switch(kind) {
  case PendingUpdate::RENAME:
    return PendingUpdate(kind, target,
                         f.ctx->getItemFactory()->createQName(uris[valueByte % 4], prefixes[(valueByte >> 2) % 3],
                                                              locals[(valueByte >> 4) % 4], f.ctx),
                         &where);
  case PendingUpdate::INSERT_ATTRIBUTES:
  case PendingUpdate::REPLACE_ATTRIBUTE: {
    Sequence value(f.attributes[valueByte % f.attributes.size()], xercesc::XMLPlatformUtils::fgMemoryManager);
    if(valueByte & 0x80) value.addItem(f.attributes[(valueByte >> 3) % f.attributes.size()]);
    return PendingUpdate(kind, target, value, &where);
  }
  case PendingUpdate::DELETE: return PendingUpdate(kind, target, &where);
  case PendingUpdate::REPLACE_VALUE:
  case PendingUpdate::REPLACE_ELEMENT_CONTENT:
  case PendingUpdate::PUT:
    return PendingUpdate(kind, target, f.ctx->getItemFactory()->createString(u"v", f.ctx), &where);
  default: {
    Sequence value(f.targets[valueByte % f.targets.size()], xercesc::XMLPlatformUtils::fgMemoryManager);
    return PendingUpdate(kind, target, value, &where);
  }
  }
}

bool knownRefusal(const std::u16string &message)
{
  for(const char16_t *code : {u"[err:XUDY0015]", u"[err:XUDY0016]", u"[err:XUDY0017]", u"[err:XUDY0021]",
                              u"[err:XUDY0024]"})
    if(message.size() >= 14 && message.compare(message.size() - 14, 14, code) == 0) return true;
  return false;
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
