// The node accessor steps both document models share.
#include "items/NodeSteps.hpp"

#include <cstring>

#include <xercesc/framework/MemBufFormatTarget.hpp>
#include <xercesc/util/XMLUni.hpp>

#include "context/ItemFactory.hpp"
#include "events/EventSerializer.hpp"
#include "events/NSFixupFilter.hpp"
#include "items/ATQNameOrDerived.hpp"
#include "memory/XPath2MemoryManager.hpp"

XERCES_CPP_NAMESPACE_USE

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

Sequence baseURISequence(const XMLCh *base, const DynamicContext *context)
{
  XPath2MemoryManager *mm = context->getMemoryManager();
  if(base == 0 || *base == 0) return Sequence(mm);
  return Sequence(context->getItemFactory()->createAnyURI(base, context), mm);
}

Sequence parentBaseURI(const Node *node, const DynamicContext *context)
{
  Node::Ptr parent = node->dmParent(context);
  return parent.isNull() ? Sequence(context->getMemoryManager()) : parent->dmBaseURI(context);
}

RefCountPointer<const ATQNameOrDerived> typeQName(const XMLCh *uri, const XMLCh *name,
                                                  const DynamicContext *context)
{
  return context->getItemFactory()->createQName(uri, XMLUni::fgZeroLenString, name, context);
}

} // namespace NodeSteps
