// XQLiteral: evaluation from text, the folding of numeric literals into
// XQNumericLiteral nodes at static resolution, and XQLiteral::create.
#include "ast/XQLiteral.hpp"

#include <memory>

#include <xercesc/util/PlatformUtils.hpp>
#include <xercesc/validators/schema/SchemaSymbols.hpp>

#include "ast/ASTWalker.hpp"
#include "ast/XQNumericLiteral.hpp"
#include "ast/XQQNameLiteral.hpp"
#include "ast/XQSequence.hpp"
#include "context/DynamicContext.hpp"
#include "context/ItemFactory.hpp"
#include "events/EventHandler.hpp"
#include "exceptions/ErrorTable.hpp"
#include "exceptions/ExceptionClasses.hpp"
#include "items/ATQNameOrDerived.hpp"
#include "items/ATStringOrDerived.hpp"
#include "items/DateOrTimeType.hpp"
#include "items/Numeric.hpp"
#include "memory/XPath2MemoryManager.hpp"
#include "memory/XPath2Utils.hpp"

// Turns stored text into a value on each evaluation by handing it, with its type, to the item
// factory. Numeric literals seldom get that far: staticResolution runs createResult once on a
// temporary dynamic context and returns the node that constantFold builds from the value, while
// other types return themselves. The static create functions start from a finished value and
// choose the node class by its primitive type, with XQLiteral as the fallback.
XERCES_CPP_NAMESPACE_USE

XQLiteral::XQLiteral(const XMLCh *typeURI, const XMLCh *typeName, const XMLCh *value,
                     AnyAtomicType::AtomicObjectType primitiveType, XPath2MemoryManager *memMgr)
  : ASTNodeImpl(LITERAL, memMgr), typeURI_(typeURI), typeName_(typeName), primitiveType_(primitiveType),
    value_(value)
{
  // The static type comes from the primitive type alone and is set only here, which is why
  // staticTypingImpl has nothing to compute.
  src_.getStaticType() = StaticType::create(primitiveType);
}

// An xs:integer needs no case of its own: its primitive type is decimal, so it counts as numeric.
static bool isNumericPrimitive(AnyAtomicType::AtomicObjectType type)
{
  return type == AnyAtomicType::DECIMAL || type == AnyAtomicType::DOUBLE || type == AnyAtomicType::FLOAT;
}

ASTNode *XQLiteral::create(const Item::Ptr &item, DynamicContext *context, XPath2MemoryManager *memMgr,
                           const LocationInfo *location)
{
  // This has to come before the cast below, which checks nothing and would read a node as if it
  // were an atomic value.
  if(!item->isAtomicValue())
    VINTREL_RAISE(LiteralNotAtomic, 0);

  const AnyAtomicType *atom = static_cast<const AnyAtomicType *>(item.get());
  AnyAtomicType::AtomicObjectType type = atom->getPrimitiveTypeIndex();
  // Stays null when no special class fits, such as for a string, a NaN or a negative zero; the
  // plain XQLiteral further down then takes the value.
  ASTNodeImpl *result = 0;

  if(isNumericPrimitive(type)) {
    const Numeric *num = static_cast<const Numeric *>(atom);
    Numeric::State state = num->getState();
    // NaN, the infinities and negative zero have no finite decimal form:
    // they stay literals of their text.
    if(state == Numeric::NUM || (state == Numeric::NEG_NUM && !num->isZero())) {
      result = new(memMgr) XQNumericLiteral(atom->getTypeURI(), atom->getTypeName(), num->asMAPM(), type, memMgr);
    }
  }
  else if(type == AnyAtomicType::QNAME) {
    // The text of a QName names its namespace only through a prefix, so the URI is handed over as
    // a part of its own and need not be looked up again.
    const ATQNameOrDerived *qname = static_cast<const ATQNameOrDerived *>(atom);
    result = new(memMgr) XQQNameLiteral(atom->getTypeURI(), atom->getTypeName(), qname->getURI(),
                                        qname->getPrefix(), qname->getName(), memMgr);
  }
  if(result == 0) {
    // The node keeps the pointer that asString returns, not a copy, so that string has to last as
    // long as the node.
    result = new(memMgr) XQLiteral(atom->getTypeURI(), atom->getTypeName(), atom->asString(context), type, memMgr);
  }
  result->setLocationInfo(location);
  return result;
}

ASTNode *XQLiteral::create(bool value, XPath2MemoryManager *memMgr, const LocationInfo *location)
{
  // The text and both type names are constant strings, so they outlive the node without being
  // pooled.
  ASTNodeImpl *result = new(memMgr) XQLiteral(SchemaSymbols::fgURI_SCHEMAFORSCHEMA, SchemaSymbols::fgDT_BOOLEAN,
                                              value ? u"true" : u"false", AnyAtomicType::BOOLEAN, memMgr);
  result->setLocationInfo(location);
  return result;
}

// A dynamic context on the process-wide manager that allocates from the
// static context's manager, for evaluating constants at compile time.
static DynamicContext *temporaryContext(StaticContext *context)
{
  // The caller owns the context. Both callers hold it in a unique_ptr, so it is deleted even when
  // evaluation throws.
  DynamicContext *dContext = context->createDynamicContext(XMLPlatformUtils::fgMemoryManager);
  dContext->setMemoryManager(context->getMemoryManager());
  return dContext;
}

// The caller must store the returned pointer in place of this node: after a numeric literal is
// folded, the old node has been released.
ASTNode *XQLiteral::staticResolution(StaticContext *context)
{
  if(!isNumericPrimitive(primitiveType_)) return this;

  std::unique_ptr<DynamicContext> dContext(temporaryContext(context));
  // An invalid number raises its error here, at compile time.
  ASTNode *folded = XQSequence::constantFold(createResult(dContext.get(), 0), dContext.get(),
                                             context->getMemoryManager(), this);
  // Released last, because createResult reads this node's strings and constantFold is given the
  // node itself.
  release();
  return folded;
}

ASTNode *XQLiteral::staticTypingImpl(StaticContext *)
{
  return this;
}

bool XQLiteral::isDateOrTimeAndHasNoTimezone(StaticContext *context) const
{
  switch(primitiveType_) {
  case AnyAtomicType::DATE:
  case AnyAtomicType::DATE_TIME:
  case AnyAtomicType::G_DAY:
  case AnyAtomicType::G_MONTH:
  case AnyAtomicType::G_MONTH_DAY:
  case AnyAtomicType::G_YEAR:
  case AnyAtomicType::G_YEAR_MONTH:
  case AnyAtomicType::TIME: break;
  default: return false;
  }
  // Without a context the text cannot be parsed, so the answer is the cautious one. An xs:time of
  // "12:00:00Z" gives true here, but false when a context is passed and its timezone is seen.
  if(context == 0) return true;

  std::unique_ptr<DynamicContext> dContext(temporaryContext(context));
  AnyAtomicType::Ptr value = dContext->getItemFactory()->createDerivedFromAtomicType(
    primitiveType_, typeURI_, typeName_, value_, dContext.get());
  // The cast relies on the switch above, which lets only date and time types through.
  return !static_cast<const DateOrTimeType *>(value.get())->hasTimezone();
}

Result XQLiteral::createResult(DynamicContext *context, int) const
{
  ItemFactory *factory = context->getItemFactory();
  // A string literal (the common case) takes every text as it is: the
  // plain form skips the validator and the pooling of the type names.
  if(primitiveType_ == AnyAtomicType::STRING && XPath2Utils::equals(typeName_, SchemaSymbols::fgDT_STRING) &&
     XPath2Utils::equals(typeURI_, SchemaSymbols::fgURI_SCHEMAFORSCHEMA))
    return Result(Item::Ptr(factory->createString(value_, context)));
  // Types derived from xs:string, such as xs:token, also come this way: their primitive type is
  // STRING but their name differs.
  return Result(Item::Ptr(factory->createDerivedFromAtomicType(primitiveType_, typeURI_, typeName_, value_, context)));
}

RefCountPointer<EventGenerator> XQLiteral::generateEvents(EventHandler *events, DynamicContext *, bool, bool) const
{
  // The stored text goes out as it is, with no item made for it. The one event is sent before
  // returning, so the generator handed back is null.
  events->atomicItemEvent(primitiveType_, value_, typeURI_, typeName_);
  return RefCountPointer<EventGenerator>();
}

// ------------------------------------------------------------ passes
// The walk over this kind's operands (walkChildren), its copy and its
// release, where it owns more than its operands.

void XQLiteral::walkChildren(ASTWalker &walker)
{
}

ASTNode *XQLiteral::copy(DynamicContext *context) const
{
  XPath2MemoryManager *mm = context->getMemoryManager();
  // The copy shares the string pointers of this node, so the strings must outlive the copy too.
  XQLiteral *result = new(mm) XQLiteral(getTypeURI(), getTypeName(), getValue(),
                                         getPrimitiveType(), mm);
  return finishCopy(result, context);
}

