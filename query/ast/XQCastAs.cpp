// XQCastAs: target checks, the QName literal fold, the static QName and
// NOTATION rules and the evaluation of the cast.
#include "ast/XQCastAs.hpp"

#include <memory>

#include <xercesc/util/XMLUni.hpp>
#include <xercesc/validators/schema/SchemaSymbols.hpp>

#include "ast/ASTWalker.hpp"
#include "ast/ExpressionDepth.hpp"
#include "ast/XQAtomize.hpp"
#include "ast/XQLiteral.hpp"
#include "context/DynamicContext.hpp"
#include "context/ItemFactory.hpp"
#include "exceptions/ErrorTable.hpp"
#include "exceptions/ExceptionClasses.hpp"
#include "memory/QualifiedName.hpp"
#include "schema/SequenceType.hpp"
#include "memory/XPath2Utils.hpp"
#include "memory/XPath2MemoryManager.hpp"

using xercesc::SchemaSymbols;
using xercesc::XMLPlatformUtils;

namespace {

// Checks the target type of a cast, then casts either once at static resolution or at each
// evaluation. staticResolution computes typeIndex_ and isPrimitive_ and wraps the operand in an
// XQAtomize, unless it can fold a string literal into a QName or NOTATION literal.
// staticTypingImpl reads the type index to set the result type and to reject QName and NOTATION
// casts that cannot succeed. At run time CastAsResult checks the number of items and passes the
// single one to cast.
const XMLCh *targetName(const SequenceType *seqType)
{
  const QualifiedName *type = seqType->getConstrainingType();
  return type == 0 ? 0 : type->getName();
}

// The target is xs:NOTATION or xs:anyAtomicType, which no cast may name.
bool isForbiddenTarget(const SequenceType *seqType)
{
  // Only names in the schema namespace count, so a type called NOTATION in another namespace is
  // not caught here.
  if(seqType->getItemType() == 0 || !XPath2Utils::equals(seqType->getTypeURI(), SchemaSymbols::fgURI_SCHEMAFORSCHEMA))
    return false;
  const XMLCh *name = targetName(seqType);
  return XPath2Utils::equals(name, xercesc::XMLUni::fgNotationString) ||
         XPath2Utils::equals(name, AnyAtomicType::fgDT_ANYATOMICTYPE);
}

void locate(XQException &e, const LocationInfo *location)
{
  if(e.getXQueryLine() == 0) e.setXQueryPosition(location);
}

}

// The index -1 stands for a type not yet determined; staticResolution replaces it before typing or
// evaluation reads it.
XQCastAs::XQCastAs(ASTNode *expr, SequenceType *seqType, XPath2MemoryManager *memMgr)
  : ASTNodeImpl(CAST_AS, memMgr), expr_(expr), seqType_(seqType), isPrimitive_(false),
    typeIndex_(static_cast<AnyAtomicType::AtomicObjectType>(-1))
{
}

XQCastAs::XQCastAs(ASTNode *expr, SequenceType *seqType, bool isPrimitive, AnyAtomicType::AtomicObjectType typeIndex,
                   XPath2MemoryManager *memMgr)
  : ASTNodeImpl(CAST_AS, memMgr), expr_(expr), seqType_(seqType), isPrimitive_(isPrimitive), typeIndex_(typeIndex)
{
}

ASTNode *XQCastAs::staticResolution(StaticContext *context)
{
  ExpressionDepth depth(this);
  XPath2MemoryManager *mm = context->getMemoryManager();
  seqType_->staticResolution(context);

  // Tested ahead of the general check so that these two targets report their own error.
  if(isForbiddenTarget(seqType_))
    VINTREL_RAISE(CastTargetNotAtomic, this);
  if(seqType_->getItemType() == 0 || seqType_->getItemTestType() != SequenceType::ItemType::ATOMIC_TYPE_TEST)
    VINTREL_RAISE(CastToNonAtomicType, this);

  // Also sets isPrimitive_, which later decides whether the type's URI and name go along with the
  // index.
  typeIndex_ = context->getItemFactory()->getPrimitiveTypeIndex(seqType_->getTypeURI(), targetName(seqType_),
                                                               isPrimitive_);

  // The LITERAL test guards the static_cast after it. The fold must also come before the operand
  // is wrapped, while the literal is still directly visible.
  if((typeIndex_ == AnyAtomicType::QNAME || typeIndex_ == AnyAtomicType::NOTATION) && expr_->getType() == LITERAL &&
     static_cast<const XQLiteral *>(expr_)->getPrimitiveType() == AnyAtomicType::STRING) {
    // The prefix of the literal is resolved against the namespaces in scope
    // now, once.
    std::unique_ptr<DynamicContext> dContext(context->createDynamicContext(XMLPlatformUtils::fgMemoryManager));
    dContext->setMemoryManager(mm);
    // Declared after dContext, so it lets go of its item before the temporary context is
    // destroyed.
    Item::Ptr value;
    try {
      Item::Ptr text = expr_->createResult(dContext.get(), 0)->next(dContext.get());
      const AnyAtomicType *atom = static_cast<const AnyAtomicType *>(text.get());
      if(isPrimitive_)
        value = atom->castAsNoCheck(typeIndex_, 0, 0, dContext.get());
      else
        value = atom->castAsNoCheck(typeIndex_, seqType_->getTypeURI(), targetName(seqType_), dContext.get());
    }
    catch(XQException &e) {
      locate(e, this);
      throw;
    }
    ASTNode *literal = XQLiteral::create(value, dContext.get(), mm, this);
    // The replacement literal is built first because it takes its location from this node. After
    // the release no member may be touched, so the last step uses only locals and the context.
    release();
    return literal->staticResolution(context);
  }

  XQAtomize *atomize = new(mm) XQAtomize(expr_, mm);
  atomize->setLocationInfo(this);
  expr_ = atomize->staticResolution(context);
  return this;
}

ASTNode *XQCastAs::staticTypingImpl(StaticContext *)
{
  src_.clear();
  if(seqType_->getItemType() != 0) {
    // The type starts as exactly one value and becomes zero or one for an optional target such as
    // xs:integer?.
    src_.getStaticType() = StaticType::create(typeIndex_);
    if(seqType_->getOccurrenceIndicator() == SequenceType::ZERO_OR_ONE) src_.getStaticType().multiply(0, 1);
  }
  const StaticAnalysis &operand = expr_->getStaticAnalysis();
  src_.add(operand);

  const StaticType &input = operand.getStaticType();
  // An operand that is certainly empty is acceptable for an optional target: () cast as xs:QName?
  // passes, while () cast as xs:QName raises here. An xs:integer operand raises in both forms,
  // since it can never supply a QName.
  const bool exactlyOne = seqType_->getOccurrenceIndicator() == SequenceType::EXACTLY_ONE;
  const bool maybeItems = input.containsType(StaticType::ITEM_TYPE);
  if(typeIndex_ == AnyAtomicType::QNAME && !input.containsType(StaticType::QNAME_TYPE) && (exactlyOne || maybeItems))
    VINTREL_RAISE(CastToQNameFromOther, this);
  if(typeIndex_ == AnyAtomicType::NOTATION && !input.containsType(StaticType::NOTATION_TYPE) &&
     (exactlyOne || maybeItems))
    VINTREL_RAISE(CastToNotationFromOther, this);
  return this;
}

Result XQCastAs::createResult(DynamicContext *, int) const
{
  // Nothing is evaluated yet; the operand is read when the result is asked for its item.
  return new CastAsResult(this);
}

AnyAtomicType::Ptr XQCastAs::cast(const AnyAtomicType::Ptr &input, DynamicContext *context) const
{
  try {
    // The index alone identifies a primitive target, so URI and name are null. A derived type
    // shares its index with its primitive type and needs both.
    if(isPrimitive_) return input->castAs(typeIndex_, 0, 0, context);
    return input->castAs(typeIndex_, seqType_->getTypeURI(), targetName(seqType_), context);
  }
  catch(XQException &e) {
    locate(e, this);
    throw;
  }
}

// Has no source item to convert, so the item factory builds the value from the text, with the same
// primitive and derived split as the other overload.
AnyAtomicType::Ptr XQCastAs::cast(const XMLCh *value, DynamicContext *context) const
{
  try {
    if(isPrimitive_) return context->getItemFactory()->createDerivedFromAtomicType(typeIndex_, value, context);
    return context->getItemFactory()->createDerivedFromAtomicType(typeIndex_, seqType_->getTypeURI(),
                                                                  targetName(seqType_), value, context);
  }
  catch(XQException &e) {
    locate(e, this);
    throw;
  }
}

XQCastAs::CastAsResult::CastAsResult(const XQCastAs *di) : SingleResult(di), di_(di)
{
}

Item::Ptr XQCastAs::CastAsResult::getSingleResult(DynamicContext *context) const
{
  Result input = di_->getExpression()->createResult(context, 0);
  Item::Ptr first = input->next(context);
  if(first.isNull()) {
    if(di_->getSequenceType()->getOccurrenceIndicator() == SequenceType::EXACTLY_ONE)
      VINTREL_RAISE(CastInputEmpty, this);
    return 0;
  }
  // Asks for one more item at most: for (1, 2, 3) the error comes after 2 and the 3 is not
  // requested.
  if(input->next(context).notNull())
    VINTREL_RAISE(CastInputNotSingle, this);
  // The static_cast holds because staticResolution atomized the operand.
  return di_->cast(AnyAtomicType::Ptr(static_cast<const AnyAtomicType *>(first.get())), context);
}

// ------------------------------------------------------------ passes
// The walk over this kind's operands (walkChildren), its copy and its
// release, where it owns more than its operands.

VINTREL_WALK_EXPRESSION(XQCastAs)

ASTNode *XQCastAs::copy(DynamicContext *context) const
{
  XPath2MemoryManager *mm = context->getMemoryManager();
  // The index and the primitive flag are carried over, so the copy is already resolved. The
  // sequence type is shared, as the node only borrows it.
  XQCastAs *result = new(mm) XQCastAs(getExpression(), getSequenceType(), getIsPrimitive(),
                                       getTypeIndex(), mm);
  return finishCopy(result, context);
}

