// DynamicContext: the services of the dynamic context that the foundation
// and the value model use. A dynamic context is also a static context and
// answers with the same memory manager as the static context it came from.
#ifndef VINTREL_CONTEXT_DYNAMICCONTEXT_HPP
#define VINTREL_CONTEXT_DYNAMICCONTEXT_HPP

#include <cstdint>
#include <ctime>

#include "context/StaticContext.hpp"
#include "items/Item.hpp"

class ATDurationOrDerived;
class DocumentCache;
class SequenceBuilder;
class VariableStore;

class DynamicContext : public StaticContext
{
public:
  // A new builder for the context's document model; the caller deletes it.
  virtual SequenceBuilder *createSequenceBuilder() const = 0;

  // Seconds since 1970-01-01T00:00:00Z, fixed when the context is made.
  virtual time_t getCurrentTime() const = 0;
  virtual void setCurrentTime(time_t newTime) = 0;

  // An xs:dayTimeDuration. setImplicitTimezone refuses a duration that is
  // not a whole number of minutes within 14 hours ("[err:FODT0003]").
  virtual RefCountPointer<const ATDurationOrDerived> getImplicitTimezone() const = 0;
  virtual void setImplicitTimezone(const RefCountPointer<const ATDurationOrDerived> &timezone) = 0;

  // The focus.
  virtual Item::Ptr getContextItem() const = 0;
  virtual void setContextItem(const Item::Ptr &item) = 0;
  virtual uint64_t getContextPosition() const = 0;
  virtual void setContextPosition(uint64_t pos) = 0;
  virtual uint64_t getContextSize() const = 0;
  virtual void setContextSize(uint64_t size) = 0;

  // Borrowed pointers: the context does not own what is set here.
  virtual DocumentCache *getDocumentCache() const = 0;
  virtual void setDocumentCache(DocumentCache *docCache) = 0;
  virtual const VariableStore *getVariableStore() const = 0;
  virtual void setVariableStore(const VariableStore *store) = 0;
};

#endif
