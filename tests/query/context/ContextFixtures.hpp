// Test doubles for the context tests: a configuration that counts what it
// makes, a document cache, URI resolvers that record their calls, text
// items and named nodes.
#ifndef TESTS_QUERY_CONTEXT_CONTEXTFIXTURES_HPP
#define TESTS_QUERY_CONTEXT_CONTEXTFIXTURES_HPP

#include <functional>
#include <string>
#include <vector>

#include <xercesc/util/PlatformUtils.hpp>

#include "context/DynamicContext.hpp"
#include "context/RegexGroupStore.hpp"
#include "context/URIResolver.hpp"
#include "context/VintrelConfiguration.hpp"
#include "items/ATQNameOrDerived.hpp"
#include "runtime/Sequence.hpp"
#include "schema/DocumentCache.hpp"

namespace ctxtest {

// Null becomes a visible marker, so an unexpected null fails a comparison with a readable message.
// Building a u16string from a null pointer would be undefined behaviour.
inline std::u16string str(const XMLCh *s) { return s == nullptr ? u"<null>" : std::u16string(s); }

// For messages: the text with every unit above 0x7F as '?'.
inline std::string narrow(const std::u16string &s)
{
  // Works on UTF-16 units, not characters, so a character above U+FFFF gives two question marks.
  std::string out;
  for(char16_t c : s) out += c < 0x80 ? static_cast<char>(c) : '?';
  return out;
}

// A value that is just its text.
class Text : public Item
{
public:
  explicit Text(const std::u16string &s) : s_(s) {}
  static Item::Ptr make(const std::u16string &s) { return new Text(s); }

  bool isNode() const override { return false; }
  bool isAtomicValue() const override { return true; }
  bool isFunction() const override { return false; }
  // The pointer leads into s_ and is valid only as long as the item lives.
  const XMLCh *asString(const DynamicContext *) const override { return s_.c_str(); }
  const XMLCh *getTypeURI() const override { return u"urn:test"; }
  const XMLCh *getTypeName() const override { return u"text"; }
  void generateEvents(EventHandler *, const DynamicContext *, bool, bool) const override {}
  void *getInterface(const XMLCh *) const override { return nullptr; }
  void typeToBuffer(DynamicContext *, xercesc::XMLBuffer &) const override {}

private:
  std::u16string s_;
};

// The texts of a sequence joined by ",".
inline std::u16string texts(const Sequence &seq, const DynamicContext *context = nullptr)
{
  // The comma goes in once out holds something, so the items 1 and 2 give "1,2" and an empty
  // sequence gives an empty text.
  std::u16string out;
  for(Sequence::const_iterator it = seq.begin(); it != seq.end(); ++it) {
    if(!out.empty()) out += u",";
    out += (*it)->asString(context);
  }
  return out;
}

inline Sequence seqOf(std::initializer_list<const char16_t *> values)
{
  Sequence s;
  for(const char16_t *v : values) s.addItem(Text::make(v));
  return s;
}

// Counts caches alive, so that tests see which ones a context deletes.
class CountingCache : public DocumentCache
{
public:
  // One counter for the whole test program. Tests compare it with a value taken at their start,
  // not with zero.
  static inline int live = 0;

  CountingCache() { ++live; }
  ~CountingCache() override { --live; }

  xercesc::DatatypeValidator *getDatatypeValidator(const XMLCh *, const XMLCh *) const override { return nullptr; }
  // Says yes whatever the names are, so no test can learn anything about types from this cache.
  bool isTypeOrDerivedFromType(const XMLCh *, const XMLCh *, const XMLCh *, const XMLCh *) const override
  {
    return true;
  }
  void setXMLEntityResolver(xercesc::XMLEntityResolver *r) override { entityResolver = r; }
  xercesc::XMLEntityResolver *getXMLEntityResolver() const override { return entityResolver; }
  // A derived cache counts as one more live cache. It comes from the given memory manager and
  // starts without an entity resolver.
  DocumentCache *createDerivedCache(xercesc::MemoryManager *mm) const override
  {
    return new(mm) CountingCache();
  }

  // Held but not owned: the destructor only lowers the counter.
  xercesc::XMLEntityResolver *entityResolver = nullptr;
};

// Records the calls made on it in a shared log; answers as configured.
class RecordingResolver : public URIResolver
{
public:
  static inline int live = 0;

  // A null log means that nothing is recorded, and an empty item means that nothing is added to
  // the result. The log belongs to the caller and must outlive the resolver's calls.
  RecordingResolver(std::string name, std::vector<std::string> *log, bool answer,
                    std::u16string item = std::u16string())
    : name_(std::move(name)), log_(log), answer_(answer), item_(std::move(item))
  {
    ++live;
  }
  ~RecordingResolver() override { --live; }

  bool resolveDocument(Sequence &result, const XMLCh *, DynamicContext *, const QueryPathNode *) override
  {
    return act("doc", result);
  }
  bool resolveCollection(Sequence &result, const XMLCh *, DynamicContext *, const QueryPathNode *) override
  {
    return act("coll", result);
  }
  bool resolveDefaultCollection(Sequence &result, DynamicContext *, const QueryPathNode *) override
  {
    return act("dcoll", result);
  }
  // There is no result to fill here, so the item goes into a sequence that is thrown away and only
  // the answer counts.
  bool putDocument(const Node::Ptr &, const XMLCh *, DynamicContext *) override
  {
    Sequence ignored;
    return act("put", ignored);
  }

  // Called before answering; may throw.
  std::function<void()> hook;

private:
  // The order matters. The call is logged before the hook runs, so a hook that throws still leaves
  // its entry, such as "n:coll". The item is added whatever the answer is, so a resolver that
  // refuses can still leave something in the result.
  bool act(const char *what, Sequence &result)
  {
    if(log_ != nullptr) log_->push_back(name_ + ":" + what);
    if(hook) hook();
    if(!item_.empty()) result.addItem(Text::make(item_));
    return answer_;
  }

  std::string name_;
  std::vector<std::string> *log_;
  bool answer_;
  std::u16string item_;
};

// Makes CountingCaches and no item factory; may make a default resolver.
class TestConfiguration : public VintrelConfiguration
{
public:
  DocumentCache *createDocumentCache(xercesc::MemoryManager *mm) override { return new(mm) CountingCache(); }
  SequenceBuilder *createSequenceBuilder(const DynamicContext *) override { return nullptr; }
  ItemFactory *createItemFactory(DocumentCache *, xercesc::MemoryManager *) override { return nullptr; }
  UpdateFactory *createUpdateFactory(xercesc::MemoryManager *) override { return nullptr; }
  // The settings are read at the time of the call, so a test must set them before the context asks
  // for its default resolver.
  URIResolver *createDefaultURIResolver(xercesc::MemoryManager *) override
  {
    return withDefaultResolver ? new RecordingResolver("default", log, defaultAnswer, defaultItem) : nullptr;
  }
  // The count goes up even when no populate function is set, so it tells how many contexts were
  // offered to the configuration.
  void populateDynamicContext(DynamicContext *context) override
  {
    ++dynamicPopulated;
    if(populate) populate(context);
  }
  void testInterrupt() override { ++interrupts; }

  // Off by default: without it a context gets no default resolver and the three settings below
  // have no effect.
  bool withDefaultResolver = false;
  bool defaultAnswer = false;
  std::u16string defaultItem;
  std::vector<std::string> *log = nullptr;
  int dynamicPopulated = 0;
  int interrupts = 0;
  std::function<void(DynamicContext *)> populate;
};

// A QName value as far as node names use it.
class TestQName : public ATQNameOrDerived
{
public:
  // Keeps the pointers without copying the text, so the strings must outlive this object. String
  // literals do.
  TestQName(const XMLCh *uri, const XMLCh *name) : uri_(uri), name_(name) {}

  const XMLCh *getURI() const override { return uri_; }
  const XMLCh *getPrefix() const override { return nullptr; }
  const XMLCh *getName() const override { return name_; }
  // compare() and equals() give fixed answers that do not depend on the names, so this class is no
  // use where names are compared.
  int compare(const ATQNameOrDerived::Ptr &, const DynamicContext *) const override { return 0; }
  const XMLCh *asString(const DynamicContext *) const override { return name_; }
  const XMLCh *getTypeURI() const override { return u"http://www.w3.org/2001/XMLSchema"; }
  const XMLCh *getTypeName() const override { return u"QName"; }
  void *getInterface(const XMLCh *) const override { return nullptr; }
  const XMLCh *getPrimitiveTypeName() const override { return u"QName"; }
  bool equals(const AnyAtomicType::Ptr &, const DynamicContext *) const override { return false; }
  AtomicObjectType getPrimitiveTypeIndex() const override { return QNAME; }

private:
  const XMLCh *uri_;
  const XMLCh *name_;
};

} // namespace ctxtest

#endif
