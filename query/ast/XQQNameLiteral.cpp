// XQQNameLiteral: evaluation to an unchecked QName value and the lexical
// QName for events.
#include "ast/XQQNameLiteral.hpp"

#include "ast/ASTWalker.hpp"
#include "context/DynamicContext.hpp"
#include "events/EventHandler.hpp"
#include "items/impl/ATQNameOrDerivedImpl.hpp"
#include "memory/XPath2Utils.hpp"
#include "memory/XPath2MemoryManager.hpp"

// Evaluates a constant QName either to one item or to one atomic event. The node has no operands,
// and its static type, exactly one QName, is set at construction, so both static passes return it
// untouched. Both ways of evaluating read the same stored string pointers, which must stay valid
// as long as the node or a copy of it is in use.
XQQNameLiteral::XQQNameLiteral(const XMLCh *typeURI, const XMLCh *typeName, const XMLCh *uri, const XMLCh *prefix,
                               const XMLCh *localname, XPath2MemoryManager *memMgr)
  : ASTNodeImpl(QNAME_LITERAL, memMgr), typeURI_(typeURI), typeName_(typeName), uri_(uri), prefix_(prefix),
    localname_(localname)
{
  src_.getStaticType() = StaticType(StaticType::QNAME_TYPE, 1, 1);
}

ASTNode *XQQNameLiteral::staticResolution(StaticContext *)
{
  return this;
}

ASTNode *XQQNameLiteral::staticTypingImpl(StaticContext *)
{
  return this;
}

bool XQQNameLiteral::isDateOrTimeAndHasNoTimezone(StaticContext *) const
{
  return false;
}

Result XQQNameLiteral::createResult(DynamicContext *context, int) const
{
  return Result(Item::Ptr(new ATQNameOrDerivedImpl(typeURI_, typeName_, uri_, prefix_, localname_, context)));
}

RefCountPointer<EventGenerator> XQQNameLiteral::generateEvents(EventHandler *events, DynamicContext *context,
                                                               bool, bool) const
{
  const XMLCh *text = localname_;
  // A null or empty prefix leaves the bare local name: xs with integer gives xs:integer, no prefix
  // gives integer. The namespace URI is not part of the event.
  if(prefix_ != 0 && *prefix_ != 0)
    text = XPath2Utils::concatStrings(prefix_, u":", localname_, context->getMemoryManager());
  events->atomicItemEvent(AnyAtomicType::QNAME, text, typeURI_, typeName_);
  // The single event has been sent by now, so the caller gets no generator to carry on with.
  return RefCountPointer<EventGenerator>();
}

// ------------------------------------------------------------ passes
// The walk over this kind's operands (walkChildren), its copy and its
// release, where it owns more than its operands.

void XQQNameLiteral::walkChildren(ASTWalker &walker)
{
}

ASTNode *XQQNameLiteral::copy(DynamicContext *context) const
{
  XPath2MemoryManager *mm = context->getMemoryManager();
  // The copy shares its strings with the original, and the constructor sets the static type
  // afresh.
  XQQNameLiteral *result = new(mm) XQQNameLiteral(getTypeURI(), getTypeName(), getURI(),
                                                   getPrefix(), getLocalname(), mm);
  return finishCopy(result, context);
}

