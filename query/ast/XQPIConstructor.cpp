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
#include "utils/XPath2Utils.hpp"
#include "exceptions/ErrorTable.hpp"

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
  src_.clear();
  addOperand(name_, u"XQPIConstructor::staticTyping",
             u"It is a static error for the name expression of a processing instruction node constructor to be an "
             u"updating expression [err:XUST0001]");
  addOperand(value_, u"XQPIConstructor::staticTyping",
             u"It is a static error for the value expression of a processing instruction node constructor to be an "
             u"updating expression [err:XUST0001]");
  setConstructedType(StaticType(StaticType::PI_TYPE, 1, 1));
  return this;
}

RefCountPointer<EventGenerator> XQPIConstructor::generateEvents(EventHandler *events, DynamicContext *context, bool,
                                                                bool) const
{
  auto fail = [this](const XMLCh *reason) {
    VINTREL_RAISE_TEXT(ASTMessage, reason, this);
  };

  Result names = name_->createResult(context, 0);
  Item::Ptr target = names->next(context);
  bool typed = target.notNull() && names->next(context).isNull() && target->isAtomicValue();
  if(typed) {
    const AnyAtomicType::AtomicObjectType t = static_cast<const AnyAtomicType *>(target.get())->getPrimitiveTypeIndex();
    typed = t == AnyAtomicType::STRING || t == AnyAtomicType::UNTYPED_ATOMIC;
  }
  if(!typed)
    fail(u"The target for the processing instruction must be a single xs:NCName, xs:string or xs:untypedAtomic item "
         u"[err:XPTY0004]");
  // The target is cast to xs:NCName, whose lexical form collapses
  // whitespace: " name " names the target "name".
  const XMLCh *name = XPath2Utils::toCollapsedWS(target->asString(context), context->getMemoryManager());
  if(!xercesc::XMLChar1_0::isValidNCName(name, xercesc::XMLString::stringLen(name)))
    fail(u"The target for the processing instruction must be a valid xs:NCName [err:XQDY0041]");
  if(xercesc::XMLString::compareIString(name, u"xml") == 0)
    fail(u"The target for the processing instruction must not be 'XML' [err:XQDY0064]");

  xercesc::XMLBuffer value(1023);
  getStringValue(value_, value, context);
  const XMLCh *content = value.getRawBuffer();
  if(xercesc::XMLString::patternMatch(content, u"?>") != -1)
    fail(u"The content for the processing instruction must not contain the string '?>' [err:XQDY0026]");
  while(*content != 0 && xercesc::XMLChar1_0::isWhitespace(*content)) ++content;

  events->piEvent(name, content);
  return RefCountPointer<EventGenerator>();
}
