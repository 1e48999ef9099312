// XQCastableAs: target checks, the QName literal fold to a boolean literal,
// and the run-time test.
#include "ast/XQCastableAs.hpp"

#include <memory>

#include <xercesc/util/XMLUni.hpp>
#include <xercesc/validators/schema/SchemaSymbols.hpp>

#include "ast/ASTWalker.hpp"
#include "ast/ExpressionDepth.hpp"
#include "ast/XQAtomize.hpp"
#include "ast/XQLiteral.hpp"
#include "context/ContextHelpers.hpp"
#include "context/DynamicContext.hpp"
#include "context/ItemFactory.hpp"
#include "exceptions/ErrorTable.hpp"
#include "exceptions/ExceptionClasses.hpp"
#include "items/ATBooleanOrDerived.hpp"
#include "memory/QualifiedName.hpp"
#include "schema/SequenceType.hpp"
#include "memory/XPath2Utils.hpp"
#include "memory/XPath2MemoryManager.hpp"

using xercesc::SchemaSymbols;
using xercesc::XMLPlatformUtils;

namespace {

// Answers whether a value could be cast to an atomic type, without keeping the cast value.
// staticResolution checks the target, computes typeIndex_ and isPrimitive_, and then either folds
// a string literal with a QName or NOTATION target into a boolean literal or wraps the operand in
// an XQAtomize. At run time CastableAsResult counts the operand's items and asks the single one
// whether it is castable. An unsuitable target type is an error at resolution, while an unsuitable
// value just gives false.
const XMLCh *targetName(const SequenceType *seqType)
{
  const QualifiedName *type = seqType->getConstrainingType();
  return type == 0 ? 0 : type->getName();
}

}

// typeIndex_ holds -1 and isPrimitive_ false until staticResolution sets both; evaluation needs
// the resolved values.
XQCastableAs::XQCastableAs(ASTNode *expr, SequenceType *seqType, XPath2MemoryManager *memMgr)
  : ASTNodeImpl(CASTABLE_AS, memMgr), expr_(expr), seqType_(seqType), isPrimitive_(false),
    typeIndex_(static_cast<AnyAtomicType::AtomicObjectType>(-1))
{
}

XQCastableAs::XQCastableAs(ASTNode *expr, SequenceType *seqType, bool isPrimitive,
                           AnyAtomicType::AtomicObjectType typeIndex, XPath2MemoryManager *memMgr)
  : ASTNodeImpl(CASTABLE_AS, memMgr), expr_(expr), seqType_(seqType), isPrimitive_(isPrimitive),
    typeIndex_(typeIndex)
{
}

ASTNode *XQCastableAs::staticResolution(StaticContext *context)
{
  ExpressionDepth depth(this);
  XPath2MemoryManager *mm = context->getMemoryManager();
  seqType_->staticResolution(context);

  // These two targets are tested first because they have an error of their own, distinct from the
  // one for non-atomic types.
  if(seqType_->getItemType() != 0 && XPath2Utils::equals(seqType_->getTypeURI(), SchemaSymbols::fgURI_SCHEMAFORSCHEMA) &&
     (XPath2Utils::equals(targetName(seqType_), xercesc::XMLUni::fgNotationString) ||
      XPath2Utils::equals(targetName(seqType_), AnyAtomicType::fgDT_ANYATOMICTYPE)))
    VINTREL_RAISE(CastableTargetNotAtomic, this);
  if(seqType_->getItemType() == 0 || seqType_->getItemTestType() != SequenceType::ItemType::ATOMIC_TYPE_TEST)
    VINTREL_RAISE(CastToNonAtomicType, this);

  typeIndex_ = context->getItemFactory()->getPrimitiveTypeIndex(seqType_->getTypeURI(), targetName(seqType_),
                                                               isPrimitive_);

  // Has to run before the operand is wrapped in XQAtomize, since it looks for a bare string
  // literal. The literal's prefix needs the namespaces known at this point.
  if((typeIndex_ == AnyAtomicType::QNAME || typeIndex_ == AnyAtomicType::NOTATION) && expr_->getType() == LITERAL &&
     static_cast<const XQLiteral *>(expr_)->getPrimitiveType() == AnyAtomicType::STRING) {
    std::unique_ptr<DynamicContext> dContext(context->createDynamicContext(XMLPlatformUtils::fgMemoryManager));
    dContext->setMemoryManager(mm);
    bool answer = true;
    try {
      Item::Ptr text = expr_->createResult(dContext.get(), 0)->next(dContext.get());
      const AnyAtomicType *atom = static_cast<const AnyAtomicType *>(text.get());
      // The cast value is dropped; all that counts is whether the call throws.
      if(isPrimitive_)
        atom->castAsNoCheck(typeIndex_, 0, 0, dContext.get());
      else
        atom->castAsNoCheck(typeIndex_, seqType_->getTypeURI(), targetName(seqType_), dContext.get());
    }
    catch(XQException &) {
      // A failed cast is the answer here, not an error. With prefix p unbound, "p:x" castable as
      // xs:QName folds to false; with p bound it folds to true.
      answer = false;
    }
    Item::Ptr value = dContext->getItemFactory()->createBoolean(answer, dContext.get());
    ASTNode *literal = XQLiteral::create(value, dContext.get(), mm, this);
    // Comes after the literal has taken its location from this node. Only locals and the context
    // are used from here on.
    release();
    return literal->staticResolution(context);
  }

  XQAtomize *atomize = new(mm) XQAtomize(expr_, mm);
  atomize->setLocationInfo(this);
  // The order of the operand's items cannot change the answer: two or more give false in any
  // order. The relaxed ordering applies while the operand is resolved and ends with this scope.
  AutoNodeSetOrderingReset orderReset(context, StaticContext::ORDERING_UNORDERED);
  expr_ = atomize->staticResolution(context);
  return this;
}

ASTNode *XQCastableAs::staticTypingImpl(StaticContext *)
{
  src_.clear();
  // The result is exactly one boolean whatever the operand's type, so typing rejects no operand.
  src_.getStaticType() = StaticType(StaticType::BOOLEAN_TYPE, 1, 1);
  src_.add(expr_->getStaticAnalysis());
  return this;
}

Result XQCastableAs::createResult(DynamicContext *, int) const
{
  return new CastableAsResult(this);
}

XQCastableAs::CastableAsResult::CastableAsResult(const XQCastableAs *di) : SingleResult(di), di_(di)
{
}

Item::Ptr XQCastableAs::CastableAsResult::getSingleResult(DynamicContext *context) const
{
  // No exception is caught in this method, so an error raised while the operand is evaluated
  // reaches the caller instead of becoming false.
  Result input = di_->getExpression()->createResult(context, 0);
  Item::Ptr first = input->next(context);
  bool answer;
  if(first.isNull()) {
    // () castable as xs:integer? is true, and without the question mark it is false.
    answer = di_->getSequenceType()->getOccurrenceIndicator() == SequenceType::ZERO_OR_ONE;
  }
  else if(input->next(context).notNull()) {
    // More than one item is no error here: (1, 2) castable as xs:integer gives false. No third
    // item is requested.
    answer = false;
  }
  else {
    // Atomization at resolution makes this cast valid. As in a real cast, a primitive target is
    // passed by index alone and a derived one with its URI and name.
    const AnyAtomicType *atom = static_cast<const AnyAtomicType *>(first.get());
    if(di_->getIsPrimitive())
      answer = atom->castable(di_->getTypeIndex(), 0, 0, context);
    else
      answer = atom->castable(di_->getTypeIndex(), di_->getSequenceType()->getTypeURI(),
                              targetName(di_->getSequenceType()), context);
  }
  return context->getItemFactory()->createBoolean(answer, context);
}

// ------------------------------------------------------------ passes
// The walk over this kind's operands (walkChildren), its copy and its
// release, where it owns more than its operands.

VINTREL_WALK_EXPRESSION(XQCastableAs)

ASTNode *XQCastableAs::copy(DynamicContext *context) const
{
  XPath2MemoryManager *mm = context->getMemoryManager();
  // Uses the constructor for resolved nodes, so the copy can be evaluated without another static
  // resolution. Both nodes refer to the same borrowed sequence type.
  XQCastableAs *result = new(mm) XQCastableAs(getExpression(), getSequenceType(),
                                               getIsPrimitive(), getTypeIndex(), mm);
  return finishCopy(result, context);
}

