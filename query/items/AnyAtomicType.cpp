// The defaults that every atomic value shares: its events, its type
// description and its primitive type URI.
#include "items/AnyAtomicType.hpp"

#include <xercesc/framework/XMLBuffer.hpp>
#include <xercesc/validators/schema/SchemaSymbols.hpp>

#include "events/EventHandler.hpp"

XERCES_CPP_NAMESPACE_USE

const XMLCh AnyAtomicType::fgDT_ANYATOMICTYPE[] = u"anyAtomicType";

void AnyAtomicType::generateEvents(EventHandler *events, const DynamicContext *context,
                                   bool, bool) const
{
  events->atomicItemEvent(getPrimitiveTypeIndex(), asString(context), getTypeURI(), getTypeName());
}

void AnyAtomicType::typeToBuffer(DynamicContext *, XMLBuffer &buffer) const
{
  const XMLCh *uri = getTypeURI();
  if(uri != 0) {
    buffer.append(u'{');
    buffer.append(uri);
    buffer.append(u'}');
  }
  buffer.append(getTypeName());
}

const XMLCh *AnyAtomicType::getPrimitiveTypeURI() const
{
  return SchemaSymbols::fgURI_SCHEMAFORSCHEMA;
}
