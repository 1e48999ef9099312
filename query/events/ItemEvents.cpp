// The item members that drive an event handler: an atomic value sent as its
// one event, and a node's text made by serialising its events. Items only
// name the handler; the handlers and the serialiser are this module's.
#include <cstring>

#include <xercesc/framework/MemBufFormatTarget.hpp>

#include "context/DynamicContext.hpp"
#include "events/EventHandler.hpp"
#include "events/EventSerializer.hpp"
#include "events/NSFixupFilter.hpp"
#include "items/AnyAtomicType.hpp"
#include "items/NodeSteps.hpp"
#include "memory/XPath2MemoryManager.hpp"

XERCES_CPP_NAMESPACE_USE

void AnyAtomicType::generateEvents(EventHandler *events, const DynamicContext *context,
                                   bool, bool) const
{
  events->atomicItemEvent(getPrimitiveTypeIndex(), asString(context), getTypeURI(), getTypeName());
}

namespace NodeSteps {

const XMLCh *serialize(const Node *node, const DynamicContext *context)
{
  XPath2MemoryManager *mm = context->getMemoryManager();
  MemBufFormatTarget target(1023, mm);
  {
    EventSerializer writer(&target, mm);
    NSFixupFilter nsfilter(&writer, mm);
    node->generateEvents(&nsfilter, context, true, true);
    nsfilter.endEvent();
  }
  // The target holds UTF-16 code units in the machine's order.
  XMLSize_t units = target.getLen() / sizeof(XMLCh);
  XMLCh *text = static_cast<XMLCh *>(mm->allocate((units + 1) * sizeof(XMLCh)));
  memcpy(text, target.getRawBuffer(), units * sizeof(XMLCh));
  text[units] = 0;
  return text;
}

} // namespace NodeSteps
