// Small stand-ins for the parts of the engine that the foundation's tests
// need but that are built elsewhere: a dynamic context, string-like and
// decimal items, nodes with a document order, and expressions.
#ifndef TESTS_QUERY_SUPPORT_FAKES_HPP
#define TESTS_QUERY_SUPPORT_FAKES_HPP

#include <functional>
#include <string>

#include <xercesc/util/PlatformUtils.hpp>
#include <xercesc/util/XMLString.hpp>

#include "m_apm.h"

#include "ast/ASTNode.hpp"
#include "FakeASTNode.hpp"
#include "ast/StaticAnalysis.hpp"
#include "ast/XQStep.hpp"
#include "context/DynamicContext.hpp"
#include "StubContext.hpp"
#include "items/impl/ATDecimalOrDerivedImpl.hpp"
#include "events/EventGenerator.hpp"
#include "items/ATBooleanOrDerived.hpp"
#include "items/ATDurationOrDerived.hpp"
#include "items/ATQNameOrDerived.hpp"
#include "items/Node.hpp"
#include "memory/ProxyMemoryManager.hpp"
#include "runtime/Result.hpp"
#include "runtime/Sequence.hpp"

namespace fakes {

// A dynamic context that keeps just what a test puts in: the context item, position and size, the
// document cache and the variable store. Apart from its memory manager, the other answers given
// here are fixed at null, false or zero, so code that needs an item factory or namespace lookup
// cannot run on it.
class Context : public StubContext
{
public:
  // The Xerces-C manager is read once, at construction, so Xerces-C must be started before a
  // Context is made.
  Context() : mm_(xercesc::XMLPlatformUtils::fgMemoryManager) {}

  ItemFactory *getItemFactory() const override { return 0; }
  // The manager is a member, so the pointer must not be used after the context is gone. The cast
  // is needed because the getter is const while callers allocate through the result.
  XPath2MemoryManager *getMemoryManager() const override { return const_cast<ProxyMemoryManager *>(&mm_); }
  const XMLCh *getUriBoundToPrefix(const XMLCh *, const LocationInfo *) const override { return 0; }
  const XMLCh *getPrefixBoundToUri(const XMLCh *) const override { return 0; }
  const XMLCh *getDefaultElementAndTypeNS() const override { return 0; }
  bool isTypeOrDerivedFromType(const XMLCh *, const XMLCh *, const XMLCh *, const XMLCh *) const override
  {
    return false;
  }
  bool getProjection() const override { return false; }

  SequenceBuilder *createSequenceBuilder() const override { return 0; }
  // Time and timezone cannot be changed: both setters drop their argument, so the getters go on
  // answering 0 and a null pointer.
  time_t getCurrentTime() const override { return 0; }
  void setCurrentTime(time_t) override {}
  ATDurationOrDerived::Ptr getImplicitTimezone() const override { return ATDurationOrDerived::Ptr(); }
  void setImplicitTimezone(const ATDurationOrDerived::Ptr &) override {}

  Item::Ptr getContextItem() const override { return item_; }
  void setContextItem(const Item::Ptr &item) override { item_ = item; }
  uint64_t getContextPosition() const override { return pos_; }
  void setContextPosition(uint64_t pos) override { pos_ = pos; }
  uint64_t getContextSize() const override { return size_; }
  void setContextSize(uint64_t size) override { size_ = size; }
  DocumentCache *getDocumentCache() const override { return cache_; }
  void setDocumentCache(DocumentCache *cache) override { cache_ = cache; }
  const VariableStore *getVariableStore() const override { return store_; }
  void setVariableStore(const VariableStore *store) override { store_ = store; }

private:
  ProxyMemoryManager mm_;
  Item::Ptr item_;
  // Both start at 0, although XPath positions count from 1, so a test that depends on them has to
  // set them first.
  uint64_t pos_ = 0, size_ = 0;
  // The cache and the variable store are borrowed: nothing here deletes them, so they must outlive
  // their use through this context. The context item, by contrast, is held by a counted pointer.
  DocumentCache *cache_ = 0;
  const VariableStore *store_ = 0;
};

// An atomic value that is just its text. Counts live instances.
class Str : public AnyAtomicType
{
public:
  // Goes up in the constructor and down in the destructor, so a test can compare it before and
  // after to see whether items were released. It needs one definition in a source file of the
  // program that uses it.
  static int live;

  explicit Str(const std::u16string &s) : s_(s) { ++live; }
  ~Str() override { --live; }

  // The counted pointer takes over the new object, which is deleted, lowering live, when the last
  // holder lets go.
  static Item::Ptr make(const std::u16string &s) { return new Str(s); }

  // Points into s_, so the text is valid only as long as the item is.
  const XMLCh *asString(const DynamicContext *) const override { return s_.c_str(); }
  const XMLCh *getTypeURI() const override { return u"urn:test"; }
  const XMLCh *getTypeName() const override { return u"str"; }
  void *getInterface(const XMLCh *) const override { return 0; }
  const XMLCh *getPrimitiveTypeName() const override { return u"string"; }
  // Only the texts are compared, not the types: a Str holding "dec" equals any Dec below, because
  // a Dec prints as "dec".
  bool equals(const AnyAtomicType::Ptr &o, const DynamicContext *c) const override
  {
    return s_ == o->asString(c);
  }
  AtomicObjectType getPrimitiveTypeIndex() const override { return STRING; }

private:
  std::u16string s_;
};

// A null item is given a visible text instead of being called. Other items get a null context, so
// their asString() must manage without one.
inline std::u16string text(const Item::Ptr &item) { return item.isNull() ? u"<null>" : item->asString(0); }

// The texts of a sequence joined by ",".
inline std::u16string texts(const Sequence &seq)
{
  std::u16string out;
  for(Sequence::const_iterator it = seq.begin(); it != seq.end(); ++it) {
    // The comma goes in front of an item once there is text before it: a and b give "a,b", and an
    // empty sequence gives an empty string.
    if(!out.empty()) out += u",";
    out += text(*it);
  }
  return out;
}

// A decimal index: a real decimal value that prints as "dec".
class Dec : public ATDecimalOrDerivedImpl
{
public:
  // The text is parsed into a MAPM number, so Dec("1.5") calculates as 1.5 even though its printed
  // form does not show it.
  explicit Dec(const char *v) : ATDecimalOrDerivedImpl(u"http://www.w3.org/2001/XMLSchema", u"decimal", MAPM(v), 0) {}

  // The same for every value, so two different Decs cannot be told apart by text() or texts().
  const XMLCh *asString(const DynamicContext *) const override { return u"dec"; }
};

// A node of a flat document: its order is its position, its identity the
// pair (document, position).
class FlatNode : public Node
{
public:
  FlatNode(int doc, int pos, const std::u16string &name) : doc_(doc), pos_(pos), name_(name) {}

  const XMLCh *asString(const DynamicContext *) const override { return name_.c_str(); }
  const XMLCh *getTypeURI() const override { return 0; }
  const XMLCh *getTypeName() const override { return u"untyped"; }
  void generateEvents(EventHandler *, const DynamicContext *, bool, bool) const override {}
  void *getInterface(const XMLCh *key) const override
  {
    // Keys are compared by address, not by spelling, and kKey is private, so this serves
    // FlatNode's own comparisons. The pointer leaves as void * and is cast back to FlatNode, so it
    // has to be a FlatNode pointer here, not one to a base class.
    return key == kKey ? const_cast<FlatNode *>(this) : 0;
  }
  void typeToBuffer(DynamicContext *, xercesc::XMLBuffer &) const override {}

  bool hasInstanceOfType(const XMLCh *, const XMLCh *, const DynamicContext *) const override { return false; }
  Sequence dmBaseURI(const DynamicContext *) const override { return Sequence(); }
  const XMLCh *dmNodeKind() const override { return element_string; }
  RefCountPointer<const ATQNameOrDerived> dmNodeName(const DynamicContext *) const override { return 0; }
  const XMLCh *dmStringValue(const DynamicContext *) const override { return name_.c_str(); }
  Sequence dmTypedValue(DynamicContext *) const override { return Sequence(); }
  Sequence dmDocumentURI(const DynamicContext *) const override { return Sequence(); }
  RefCountPointer<const ATQNameOrDerived> dmTypeName(const DynamicContext *) const override { return 0; }
  RefCountPointer<const ATBooleanOrDerived> dmNilled(const DynamicContext *) const override { return 0; }
  // The document decides first and the position only within one document: (1, 9) comes before (2,
  // 0), and (1, 3) before (1, 4). The other node must be a FlatNode too, since its fields are read
  // directly.
  bool lessThan(const Node::Ptr &other, const DynamicContext *) const override
  {
    const FlatNode *o = static_cast<const FlatNode *>(other->getInterface(kKey));
    return doc_ != o->doc_ ? doc_ < o->doc_ : pos_ < o->pos_;
  }
  bool equals(const Node::Ptr &other) const override
  {
    const FlatNode *o = static_cast<const FlatNode *>(other->getInterface(kKey));
    // Null means a node of another kind, which is simply unequal. The name plays no part: two
    // nodes at (1, 2) are equal even when their names differ.
    return o != 0 && doc_ == o->doc_ && pos_ == o->pos_;
  }
  bool uniqueLessThan(const Node::Ptr &other, const DynamicContext *c) const override { return lessThan(other, c); }
  // A flat document has no tree, so from here on root, parent, attributes, children and axes come
  // back null or empty; these nodes serve tests of order and identity.
  Node::Ptr root(const DynamicContext *) const override { return 0; }
  Node::Ptr dmParent(const DynamicContext *) const override { return 0; }
  Result dmAttributes(const DynamicContext *, const LocationInfo *) const override { return 0; }
  Result dmNamespaceNodes(const DynamicContext *, const LocationInfo *) const override { return 0; }
  Result dmChildren(const DynamicContext *, const LocationInfo *) const override { return 0; }
  Result getAxisResult(XQStep::Axis, const NodeTest *, const DynamicContext *, const LocationInfo *) const override
  {
    return 0;
  }
  RefCountPointer<const ATBooleanOrDerived> dmIsId(const DynamicContext *) const override { return 0; }
  RefCountPointer<const ATBooleanOrDerived> dmIsIdRefs(const DynamicContext *) const override { return 0; }

private:
  static constexpr const XMLCh *kKey = u"flat";
  int doc_, pos_;
  std::u16string name_;
};

// An expression whose result is computed by a function, with the static
// analysis the test gives it.
class Expr : public FakeASTNode
{
public:
  // Called anew for each createResult(), so a test can count evaluations or give a different
  // result each time.
  typedef std::function<Result(DynamicContext *)> Body;
  typedef std::function<void(DynamicContext *, bool, bool)> Events;

  // body must hold a function: createResult() calls it unchecked, and an empty std::function
  // throws std::bad_function_call. events may be left out and is then skipped.
  Expr(XPath2MemoryManager *mm, Body body, Events events = Events())
    : sa_(mm), body_(body), events_(events)
  {
    setLocationInfo(u"q.xq", 2, 5);
  }

  // Writable access to the same object that getStaticAnalysis() shows read-only, so a change made
  // here is seen by later readers.
  StaticAnalysis &analysis() { return sa_; }

  Result createResult(DynamicContext *context, int) const override { return body_(context); }
  RefCountPointer<EventGenerator> generateEvents(EventHandler *, DynamicContext *context, bool preserveNS,
                                                 bool preserveType) const override
  {
    // The handler is not passed on: the function gets the context and the two flags, and has to
    // capture a handler itself if it wants to send events. No generator is handed back for the
    // caller to continue with.
    if(events_) events_(context, preserveNS, preserveType);
    return RefCountPointer<EventGenerator>();
  }
  const StaticAnalysis &getStaticAnalysis() const override { return sa_; }

private:
  StaticAnalysis sa_;
  Body body_;
  Events events_;
};

} // namespace fakes

#endif
