// Item: the base of every value of the data model (nodes, atomic values and
// function items). Items are immutable and shared by reference count through
// Item::Ptr; every member is const.
//
// Node.hpp, AnyAtomicType.hpp and FunctionRef.hpp hold the three kinds.
#ifndef VINTREL_ITEMS_ITEM_HPP
#define VINTREL_ITEMS_ITEM_HPP

#include <xercesc/util/XercesDefs.hpp>

#include "items/ReferenceCounted.hpp"
#include "utils/VintrelExport.h"

XERCES_CPP_NAMESPACE_BEGIN
class XMLBuffer;
XERCES_CPP_NAMESPACE_END

class DynamicContext;
class EventHandler;

class VINTREL_EXPORT Item : public ReferenceCounted
{
public:
  typedef RefCountPointer<const Item> Ptr;

  // The key to which every engine value answers getInterface with itself.
  // Compared by address, never by text.
  static const XMLCh gVintrel[];

  virtual bool isNode() const = 0;
  virtual bool isAtomicValue() const = 0;
  virtual bool isFunction() const = 0;

  // The canonical lexical form of an atomic value; a node serialised as XML.
  virtual const XMLCh *asString(const DynamicContext *context) const = 0;

  virtual const XMLCh *getTypeURI() const = 0;
  virtual const XMLCh *getTypeName() const = 0;

  // Sends the item to `events`.
  virtual void generateEvents(EventHandler *events, const DynamicContext *context,
                              bool preserveNS, bool preserveType) const = 0;

  // An implementation-defined pointer when `key` is one of the
  // implementation's own keys, null otherwise.
  virtual void *getInterface(const XMLCh *key) const = 0;

  // Appends a description of the item's type, for error messages.
  virtual void typeToBuffer(DynamicContext *context, xercesc::XMLBuffer &buffer) const = 0;

protected:
  Item() {}
};

#endif
