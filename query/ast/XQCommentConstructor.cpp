// XQCommentConstructor: the hyphen rules and one comment event.
#include "ast/XQCommentConstructor.hpp"
#include "ast/ExpressionDepth.hpp"

#include "events/EventHandler.hpp"
#include "exceptions/ExceptionClasses.hpp"
#include "items/Node.hpp"
#include "exceptions/ErrorTable.hpp"

// Turns the atomized value of a comment constructor into one comment event. Static resolution
// wraps the value in an atomization, and evaluation joins the resulting strings in one buffer. Bad
// hyphens then raise an error or, for XSLT, lead to a repaired copy being sent instead.
XQCommentConstructor::XQCommentConstructor(ASTNode *value, XPath2MemoryManager *memMgr, bool isXSLT)
  : XQDOMConstructor(memMgr), value_(value), isXSLT_(isXSLT)
{
}

const XMLCh *XQCommentConstructor::getNodeType() const
{
  // XQDOMConstructor::copy compares this pointer, not its characters, so it must be the shared
  // constant.
  return Node::comment_string;
}

ASTNode *XQCommentConstructor::staticResolution(StaticContext *context)
{
  ExpressionDepth depth(this);
  value_ = resolveAtomized(value_, context);
  return this;
}

ASTNode *XQCommentConstructor::staticTypingImpl(StaticContext *)
{
  src_.clear();
  addOperand(value_, VINTREL_SITE, VintrelError::UpdatingCommentValue);
  setConstructedType(StaticType(StaticType::COMMENT_TYPE, 1, 1));
  return this;
}

RefCountPointer<EventGenerator> XQCommentConstructor::generateEvents(EventHandler *events, DynamicContext *context,
                                                                     bool, bool) const
{
  xercesc::XMLBuffer value(1023);
  getStringValue(value_, value, context);
  const XMLCh *text = value.getRawBuffer();
  const XMLSize_t length = value.getLen();

  if(!isXSLT_) {
    // A hyphen in the last place already fails, so text[i + 1] is read only for earlier ones;
    // empty text passes.
    for(XMLSize_t i = 0; i < length; ++i)
      if(text[i] == u'-' && (i + 1 == length || text[i + 1] == u'-'))
        VINTREL_RAISE(CommentConstructorHyphens, this);
    events->commentEvent(text);
    return RefCountPointer<EventGenerator>();
  }

  // A blank goes between adjacent hyphens and after a final one.
  xercesc::XMLBuffer repaired(1023);
  // The text a--b- gains a blank before its second hyphen here and another after its last hyphen
  // below.
  for(XMLSize_t i = 0; i < length; ++i) {
    if(text[i] == u'-' && i > 0 && text[i - 1] == u'-') repaired.append(u' ');
    repaired.append(text[i]);
  }
  if(length > 0 && text[length - 1] == u'-') repaired.append(u' ');
  events->commentEvent(repaired.getRawBuffer());
  return RefCountPointer<EventGenerator>();
}
