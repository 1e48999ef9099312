// XQPromoteUntyped: removal rules and the lazy cast of untyped values.
#include "ast/XQPromoteUntyped.hpp"

#include <cassert>

#include <xercesc/validators/schema/SchemaSymbols.hpp>

#include "ast/ASTWalker.hpp"
#include "ast/ExpressionDepth.hpp"
#include "context/DynamicContext.hpp"
#include "context/ItemFactory.hpp"
#include "context/StaticContext.hpp"
#include "exceptions/ExceptionClasses.hpp"
#include "memory/XPath2Utils.hpp"
#include "memory/XPath2MemoryManager.hpp"

using xercesc::SchemaSymbols;

// Resolves, types and evaluates a cast that touches only untyped atomic items. staticResolution
// must run first: it fills in typeIndex_ and isPrimitive_, which typing uses to describe the
// result and evaluation uses to choose the cast. createResult then wraps the operand's stream in a
// PromoteUntypedResult, which pulls one item per call and casts it if needed. Either static pass
// may hand back the operand in place of the node, so callers must keep the returned pointer.
XQPromoteUntyped::XQPromoteUntyped(ASTNode *expr, const XMLCh *uri, const XMLCh *name, XPath2MemoryManager *memMgr)
  : ASTNodeImpl(PROMOTE_UNTYPED, memMgr), expr_(expr), uri_(uri), name_(name), isPrimitive_(false),
    typeIndex_(static_cast<AnyAtomicType::AtomicObjectType>(-1))
{
}

XQPromoteUntyped::XQPromoteUntyped(ASTNode *expr, const XMLCh *uri, const XMLCh *name, bool isPrimitive,
                                   AnyAtomicType::AtomicObjectType typeIndex, XPath2MemoryManager *memMgr)
  : ASTNodeImpl(PROMOTE_UNTYPED, memMgr), expr_(expr), uri_(uri), name_(name), isPrimitive_(isPrimitive),
    typeIndex_(typeIndex)
{
}

ASTNode *XQPromoteUntyped::staticResolution(StaticContext *context)
{
  ExpressionDepth depth(this);
  expr_ = expr_->staticResolution(context);
  // Name and URI must both match, so a type with the same local name in another namespace still
  // goes on to the lookup below.
  if(XPath2Utils::equals(name_, AnyAtomicType::fgDT_ANYATOMICTYPE) &&
     XPath2Utils::equals(uri_, SchemaSymbols::fgURI_SCHEMAFORSCHEMA))
    return substitute(expr_);
  // An undefined type raises its XPST0051 error here.
  typeIndex_ = context->getItemFactory()->getPrimitiveTypeIndex(uri_, name_, isPrimitive_);
  return this;
}

ASTNode *XQPromoteUntyped::staticTypingImpl(StaticContext *)
{
  const StaticAnalysis &operand = expr_->getStaticAnalysis();
  src_.clear();
  src_.getStaticType() = operand.getStaticType();
  src_.add(operand);

  StaticType &type = src_.getStaticType();
  if(!type.containsType(StaticType::UNTYPED_ATOMIC_TYPE)) return substitute(expr_);
  // The reference points into src_, so this edits the node's own analysis: an operand typed as
  // untypedAtomic or string, with target xs:double, becomes double or string.
  type.substitute(StaticType(StaticType::UNTYPED_ATOMIC_TYPE), StaticType::create(typeIndex_));
  return this;
}

Result XQPromoteUntyped::createResult(DynamicContext *context, int flags) const
{
  return new PromoteUntypedResult(this, expr_->createResult(context, flags));
}

PromoteUntypedResult::PromoteUntypedResult(const XQPromoteUntyped *node, AdoptedResult parent)
  : ResultImpl(node), parent_(parent), isPrimitive_(node->getIsPrimitive()), typeIndex_(node->getTypeIndex()),
    uri_(node->getTypeURI()), name_(node->getTypeName())
{
}

PromoteUntypedResult::PromoteUntypedResult(const LocationInfo *location, AdoptedResult parent, bool isPrimitive,
                                           AnyAtomicType::AtomicObjectType typeIndex, const XMLCh *uri,
                                           const XMLCh *name)
  : ResultImpl(location), parent_(parent), isPrimitive_(isPrimitive), typeIndex_(typeIndex), uri_(uri),
    name_(name)
{
}

Item::Ptr PromoteUntypedResult::next(DynamicContext *context)
{
  Item::Ptr item = parent_->next(context);
  // Dropping the parent lets go of the operand's stream at its end; later calls pull on an empty
  // Result and get null again.
  if(item.isNull()) {
    parent_ = Result(0);
    return 0;
  }
  assert(item->isAtomicValue());
  // The downcast itself checks nothing, so the operand must deliver atomic values only; the assert
  // tests this in debug builds.
  const AnyAtomicType *atom = static_cast<const AnyAtomicType *>(item.get());
  if(atom->getPrimitiveTypeIndex() != AnyAtomicType::UNTYPED_ATOMIC) return item;
  try {
    // A primitive target is fully given by its index; any other target needs its URI and name as
    // well.
    if(isPrimitive_) return atom->castAs(typeIndex_, 0, 0, context);
    return atom->castAs(typeIndex_, uri_, name_, context);
  }
  catch(XPath2TypeCastException &e) {
    if(e.getXQueryLine() == 0) e.setXQueryPosition(this);
    throw;
  }
}

// ------------------------------------------------------------ passes
// The walk over this kind's operands (walkChildren), its copy and its
// release, where it owns more than its operands.

VINTREL_WALK_EXPRESSION(XQPromoteUntyped)

ASTNode *XQPromoteUntyped::copy(DynamicContext *context) const
{
  XPath2MemoryManager *mm = context->getMemoryManager();
  // Passing the flag and the index keeps the copy resolved; the shorter constructor would put the
  // index back to -1.
  XQPromoteUntyped *result = new(mm) XQPromoteUntyped(getExpression(), getTypeURI(),
                                                       getTypeName(), getIsPrimitive(),
                                                       getTypeIndex(), mm);
  return finishCopy(result, context);
}

