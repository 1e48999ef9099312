// XQTextConstructor: one text event, or none for an empty value.
#include "ast/XQTextConstructor.hpp"
#include "ast/ExpressionDepth.hpp"

#include "events/EventHandler.hpp"
#include "items/Node.hpp"
#include "exceptions/ErrorTable.hpp"

// Sends the string value of its operand to the event handler as text. Resolution atomises the
// operand, typing rejects an updating one and declares zero or one text node, and generateEvents
// does the work at run time.
XQTextConstructor::XQTextConstructor(ASTNode *value, XPath2MemoryManager *memMgr)
  : XQDOMConstructor(memMgr), value_(value)
{
}

const XMLCh *XQTextConstructor::getNodeType() const
{
  return Node::text_string;
}

ASTNode *XQTextConstructor::staticResolution(StaticContext *context)
{
  ExpressionDepth depth(this);
  value_ = resolveAtomized(value_, context);
  return this;
}

ASTNode *XQTextConstructor::staticTypingImpl(StaticContext *)
{
  src_.clear();
  addOperand(value_, VINTREL_SITE, VintrelError::UpdatingTextValue);
  setConstructedType(StaticType(StaticType::TEXT_TYPE, 0, 1));
  return this;
}

RefCountPointer<EventGenerator> XQTextConstructor::generateEvents(EventHandler *events, DynamicContext *context, bool,
                                                                  bool) const
{
  xercesc::XMLBuffer value(1023);
  // The return value decides whether there is an event, not the buffer's length. Everything has
  // been sent by the return, so the generator handed back is null.
  if(getStringValue(value_, value, context)) events->textEvent(value.getRawBuffer());
  return RefCountPointer<EventGenerator>();
}
