// DynamicContext: what an expression sees while it is evaluated: the focus,
// the variable stores, the regex groups of an enclosing analyze-string, the
// current time and implicit timezone, the URI resolvers behind fn:doc,
// fn:collection and fn:put, the debugger hooks and the configuration's
// builders. A dynamic context is also a static context.
//
// Implemented by XQContextImpl (the full context) and XQDynamicContextImpl
// (a per-evaluation context over a static context), in context/impl.
#ifndef VINTREL_ITEMS_DYNAMICCONTEXT_HPP
#define VINTREL_ITEMS_DYNAMICCONTEXT_HPP

#include <cstdint>
#include <ctime>

#include "items/StaticContext.hpp"
#include "items/RegexStepLimit.hpp"
#include "items/Node.hpp"
#include "items/CallDepth.hpp"
#include "items/Sequence.hpp"
#include "utils/VintrelExport.h"

XERCES_CPP_NAMESPACE_BEGIN
class InputSource;
XERCES_CPP_NAMESPACE_END

class ATDurationOrDerived;
class DebugListener;
class EqualityJoinCache;
class QueryPathNode;
class RegexGroupStore;
class SequenceBuilder;
class StackFrame;
class URIResolver;
class UpdateFactory;

class VINTREL_EXPORT DynamicContext : public StaticContext
{
public:
  virtual ~DynamicContext() {}

  // The context in which an imported module's globals are evaluated; the
  // caller owns it.
  virtual DynamicContext *createModuleDynamicContext(const DynamicContext *moduleCtx,
                                                     xercesc::MemoryManager *memMgr) const = 0;

  // Back to a fresh evaluation state: no focus, no variables, the clock
  // read again. Resolvers and other settings stay.
  virtual void clearDynamicContext() = 0;

  // The focus.
  virtual Item::Ptr getContextItem() const = 0;
  virtual void setContextItem(const Item::Ptr &item) = 0;
  virtual size_t getContextPosition() const = 0;
  virtual void setContextPosition(size_t pos) = 0;
  virtual size_t getContextSize() const = 0;
  virtual void setContextSize(size_t size) = 0;

  // Never null; `store` must not be null. Borrowed.
  virtual const VariableStore *getVariableStore() const = 0;
  virtual void setVariableStore(const VariableStore *store) = 0;
  virtual const VariableStore *getGlobalVariableStore() const = 0;
  virtual void setGlobalVariableStore(const VariableStore *store) = 0;
  // Binds in the context's own store, whatever store is installed.
  virtual void setExternalVariable(const XMLCh *qename, const Sequence &value) = 0;
  virtual void setExternalVariable(const XMLCh *namespaceURI, const XMLCh *name, const Sequence &value) = 0;

  // Borrowed; may be null.
  virtual const RegexGroupStore *getRegexGroupStore() const = 0;
  virtual void setRegexGroupStore(const RegexGroupStore *store) = 0;

  // Seconds since 1970-01-01T00:00:00Z, read from the clock when the
  // context is made or cleared.
  virtual time_t getCurrentTime() const = 0;
  virtual void setCurrentTime(time_t newTime) = 0;

  // An xs:dayTimeDuration, computed from the machine's offset on first use.
  // setImplicitTimezone refuses a duration that is not a whole number of
  // minutes within 14 hours ("[err:FODT0003]") and then keeps the old one.
  virtual RefCountPointer<const ATDurationOrDerived> getImplicitTimezone() const = 0;
  virtual void setImplicitTimezone(const RefCountPointer<const ATDurationOrDerived> &timezoneAsDuration) = 0;

  // Resolvers are asked from the last registered to the first, then the
  // default one. An adopted resolver is deleted by the context.
  virtual void registerURIResolver(URIResolver *resolver, bool adopt) = 0;
  virtual URIResolver *getDefaultURIResolver() const = 0;
  virtual void setDefaultURIResolver(URIResolver *resolver, bool adopt) = 0;

  // Borrowed.
  virtual void setDebugListener(DebugListener *listener) = 0;
  virtual DebugListener *getDebugListener() const = 0;
  virtual void setStackFrame(const StackFrame *frame) = 0;
  virtual const StackFrame *getStackFrame() const = 0;

  // Documents. Errors without a query position get `location`.
  virtual Node::Ptr parseDocument(xercesc::InputSource &srcToUse, const LocationInfo *location = 0,
                                  const QueryPathNode *projection = 0) = 0;
  // Empty when no resolver answers; the caller reports that.
  virtual Sequence resolveDocument(const XMLCh *uri, const LocationInfo *location = 0,
                                   const QueryPathNode *projection = 0) = 0;
  virtual Sequence resolveCollection(const XMLCh *uri, const LocationInfo *location = 0,
                                     const QueryPathNode *projection = 0) = 0;
  virtual Sequence resolveDefaultCollection(const QueryPathNode *projection = 0) = 0;
  virtual bool putDocument(const Node::Ptr &document, const XMLCh *uri) = 0;

  // New objects of the configuration; the caller deletes them.
  virtual SequenceBuilder *createSequenceBuilder() const = 0;
  virtual UpdateFactory *createUpdateFactory() const = 0;

  // Returns, or raises the error with which the configuration stops the
  // evaluation.
  virtual void testInterrupt() const = 0;

  // The deepest nesting of function and template calls that evaluation
  // allows before it stops with an implementation-limit error
  // (items/CallDepth.hpp); contexts made from this one inherit it.
  virtual unsigned int getCallDepthLimit() const { return CallDepth::DEFAULT_LIMIT; }
  virtual void setCallDepthLimit(unsigned int limit) { (void)limit; }
  // The work each regular-expression operation may take
  // (items/RegexStepLimit.hpp); contexts made from this one inherit it.
  virtual RegexStepLimit getRegexStepLimit() const { return RegexStepLimit(); }
  virtual void setRegexStepLimit(const RegexStepLimit &limit) { (void)limit; }

  // The join indexes kept for the current execution (EqualityJoinCache.hpp);
  // null where the context keeps none.
  virtual EqualityJoinCache *getEqualityJoinCache() const { return 0; }
  // Forgets them: a new execution may see changed documents.
  virtual void clearEqualityJoinCache() {}
};

#endif
