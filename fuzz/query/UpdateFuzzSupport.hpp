// What the update-list fuzz targets share: the nodes a list works on, the
// decoding of three input bytes into one primitive over them, and the
// codes with which a list may be refused.
#ifndef FUZZ_QUERY_UPDATEFUZZSUPPORT_HPP
#define FUZZ_QUERY_UPDATEFUZZSUPPORT_HPP

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <xercesc/util/PlatformUtils.hpp>

#include "context/DynamicContext.hpp"
#include "context/ItemFactory.hpp"
#include "items/ATQNameOrDerived.hpp"
#include "items/ATStringOrDerived.hpp"
#include "items/Node.hpp"
#include "runtime/Result.hpp"
#include "runtime/Sequence.hpp"
#include "runtime/PendingUpdateList.hpp"

namespace updatefuzz {

// Turns three input bytes into one update primitive over nodes gathered beforehand, and recognises
// the error codes that may end a refusal message. A caller sets ctx, fills targets through collect
// and attributes through collectAttributes, then calls primitive, which picks from both lists by
// remainder. Both lists must therefore hold at least one node by then. A broken expectation goes
// to the reporting function, which prints and aborts.
[[noreturn]] inline void finding(const char *what)
{
  std::fprintf(stderr, "finding: %s\n", what);
  std::abort();
}

// The nodes of the target document (each with its attributes and
// descendants, in document order) and the attributes of a second document
// whose prefixes are bound to clashing URIs.
struct UpdateFuzzNodes
{
  DynamicContext *ctx = nullptr;
  std::vector<Node::Ptr> targets;
  std::vector<Node::Ptr> attributes;

  // `n`, its attributes and its descendants, in document order.
  void collect(const Node::Ptr &n, std::vector<Node::Ptr> &out)
  {
    // The node goes in before its attributes, and those before the recursion into its children,
    // which gives document order. For the e element of TARGET_XML that makes ten entries,
    // attributes included.
    out.push_back(n);
    Result attrs = n->dmAttributes(ctx, 0);
    for(Item::Ptr a = attrs->next(ctx); a.notNull(); a = attrs->next(ctx)) out.push_back(static_cast<const Node *>(a.get()));
    Result kids = n->dmChildren(ctx, 0);
    for(Item::Ptr k = kids->next(ctx); k.notNull(); k = kids->next(ctx)) collect(static_cast<const Node *>(k.get()), out);
  }
  void collectAttributes(const Node::Ptr &source)
  {
    std::vector<Node::Ptr> nodes;
    collect(source, nodes);
    for(const Node::Ptr &n : nodes)
      if(n->dmNodeKind() == Node::attribute_string) attributes.push_back(n);
  }
};

const char *const TARGET_XML = "<e xmlns:p='urn:p' a='1' b='2'><c x='1' p:y='2'/><d/>t<!--k--><?pi v?></e>";
// The inner p hides the outer one, so p:x names two distinct attributes here, one in urn:p and one
// in urn:other.
const char *const SOURCE_XML = "<s xmlns:p='urn:p' xmlns:q='urn:q'><t a='1' x='2' p:x='3' q:y='4'/>"
                               "<u xmlns:p='urn:other' p:x='5' p:z='6'/></s>";

const XMLCh *const prefixes[] = {nullptr, u"p", u"q"};
const XMLCh *const uris[] = {nullptr, u"urn:p", u"urn:q", u"urn:other"};
const XMLCh *const locals[] = {u"a", u"b", u"x", u"y"};

inline PendingUpdate primitive(const UpdateFuzzNodes &f, uint8_t kindByte, uint8_t targetByte, uint8_t valueByte)
{
  const PendingUpdate::Type kind = static_cast<PendingUpdate::Type>(kindByte % 13);
  const Node::Ptr target = f.targets[targetByte % f.targets.size()];
  LocationInfo where(u"fuzz", kindByte, targetByte);
  switch(kind) {
  case PendingUpdate::RENAME:
    // The three parts come from separate bits, so prefix and URI need not agree. For 0x07 the URI
    // is urn:other (7 % 4 = 3), the prefix p (1 % 3 = 1) and the local name a.
    return PendingUpdate(kind, target,
                         f.ctx->getItemFactory()->createQName(uris[valueByte % 4], prefixes[(valueByte >> 2) % 3],
                                                              locals[(valueByte >> 4) % 4], f.ctx),
                         &where);
  case PendingUpdate::INSERT_ATTRIBUTES:
  case PendingUpdate::REPLACE_ATTRIBUTE: {
    Sequence value(f.attributes[valueByte % f.attributes.size()], xercesc::XMLPlatformUtils::fgMemoryManager);
    // The top bit asks for a second attribute, which may repeat the first: with six attributes,
    // 0x82 gives index 4 both times (130 % 6 and 16 % 6).
    if(valueByte & 0x80) value.addItem(f.attributes[(valueByte >> 3) % f.attributes.size()]);
    return PendingUpdate(kind, target, value, &where);
  }
  case PendingUpdate::DELETE: return PendingUpdate(kind, target, &where);
  case PendingUpdate::REPLACE_VALUE:
  case PendingUpdate::REPLACE_ELEMENT_CONTENT:
  case PendingUpdate::PUT:
    return PendingUpdate(kind, target, f.ctx->getItemFactory()->createString(u"v", f.ctx), &where);
  default: {
    // The value comes from the target's own list, so it can be the target itself, its ancestor or
    // an attribute.
    Sequence value(f.targets[valueByte % f.targets.size()], xercesc::XMLPlatformUtils::fgMemoryManager);
    return PendingUpdate(kind, target, value, &where);
  }
  }
}

inline bool knownRefusal(const std::u16string &message)
{
  for(const char16_t *code : {u"[err:XUDY0015]", u"[err:XUDY0016]", u"[err:XUDY0017]", u"[err:XUDY0021]",
                              u"[err:XUDY0024]"})
    if(message.size() >= 14 && message.compare(message.size() - 14, 14, code) == 0) return true;
  return false;
}


} // namespace updatefuzz

#endif
