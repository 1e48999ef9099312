// XQPIConstructor: the target and content checks and one PI event.
#include "ast/XQPIConstructor.hpp"
#include "ast/ExpressionDepth.hpp"

#include <xercesc/util/XMLChar.hpp>
#include <xercesc/util/XMLString.hpp>

#include "context/DynamicContext.hpp"
#include "events/EventHandler.hpp"
#include "exceptions/ExceptionClasses.hpp"
#include "items/AnyAtomicType.hpp"
#include "items/Node.hpp"
#include "memory/XPath2Utils.hpp"
#include "exceptions/ErrorTable.hpp"

// Builds a processing instruction by evaluating two atomized operands and sending one event.
// Static resolution wraps and resolves both operands, and typing merges their analysis under a
// type of exactly one PI. At run time the target is fully checked before the value is evaluated,
// so a bad target is reported first. Nothing is sent until the checks on both have passed.
XQPIConstructor::XQPIConstructor(ASTNode *name, ASTNode *value, XPath2MemoryManager *memMgr, bool isXSLT)
  : XQDOMConstructor(memMgr), name_(name), value_(value), isXSLT_(isXSLT)
{
}

const XMLCh *XQPIConstructor::getNodeType() const
{
  return Node::processing_instruction_string;
}

ASTNode *XQPIConstructor::staticResolution(StaticContext *context)
{
  ExpressionDepth depth(this);
  name_ = resolveAtomized(name_, context);
  value_ = resolveAtomized(value_, context);
  return this;
}

ASTNode *XQPIConstructor::staticTypingImpl(StaticContext *)
{
  // Cleared first, so that operands added by an earlier typing do not linger.
  src_.clear();
  addOperand(name_, VINTREL_SITE, VintrelError::UpdatingPIName);
  addOperand(value_, VINTREL_SITE, VintrelError::UpdatingPIValue);
  setConstructedType(StaticType(StaticType::PI_TYPE, 1, 1));
  return this;
}

RefCountPointer<EventGenerator> XQPIConstructor::generateEvents(EventHandler *events, DynamicContext *context, bool,
                                                                bool) const
{

  Result names = name_->createResult(context, 0);
  Item::Ptr target = names->next(context);
  // Asking for a second item is what proves there is only one: ("a", "b") fails here. The null
  // test must come first, since an empty target has no item to query.
  bool typed = target.notNull() && names->next(context).isNull() && target->isAtomicValue();
  if(typed) {
    const AnyAtomicType::AtomicObjectType t = static_cast<const AnyAtomicType *>(target.get())->getPrimitiveTypeIndex();
    typed = t == AnyAtomicType::STRING || t == AnyAtomicType::UNTYPED_ATOMIC;
  }
  if(!typed)
    VINTREL_RAISE(PITargetNotSingleName, this);
  // The target is cast to xs:NCName, whose lexical form collapses
  // whitespace: " name " names the target "name".
  const XMLCh *name = XPath2Utils::toCollapsedWS(target->asString(context), context->getMemoryManager());
  if(!xercesc::XMLChar1_0::isValidNCName(name, xercesc::XMLString::stringLen(name)))
    VINTREL_RAISE(PITargetNotNCName, this);
  // Compares the whole name without regard to case: "XML" is refused, "xml-stylesheet" is not.
  if(xercesc::XMLString::compareIString(name, u"xml") == 0)
    VINTREL_RAISE(PITargetIsXML, this);

  xercesc::XMLBuffer value(1023);
  getStringValue(value_, value, context);
  // Points into the buffer of `value`, which must therefore live until the event is sent. Skipping
  // whitespace only moves this pointer; trailing whitespace stays, and content of whitespace alone
  // becomes an empty string.
  const XMLCh *content = value.getRawBuffer();
  if(xercesc::XMLString::patternMatch(content, u"?>") != -1)
    VINTREL_RAISE(PIContentHasEndMarker, this);
  while(*content != 0 && xercesc::XMLChar1_0::isWhitespace(*content)) ++content;

  events->piEvent(name, content);
  return RefCountPointer<EventGenerator>();
}
