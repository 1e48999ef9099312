// XQPromoteAnyURI: removal rules and the lazy URI-to-string promotion.
#include "ast/XQPromoteAnyURI.hpp"

#include <cassert>

#include <xercesc/util/XMLException.hpp>
#include <xercesc/validators/schema/SchemaSymbols.hpp>

#include "ast/ASTWalker.hpp"
#include "ast/ExpressionDepth.hpp"
#include "context/DynamicContext.hpp"
#include "exceptions/ExceptionClasses.hpp"
#include "items/AnyAtomicType.hpp"
#include "memory/XPath2Utils.hpp"
#include "memory/XPath2MemoryManager.hpp"
#include "exceptions/ErrorTable.hpp"

using xercesc::SchemaSymbols;

// Promotes URIs in two stages: the static passes drop the node where it has no work, and a node
// that stays wraps its operand's result in a filter that casts one item per pull. Resolution
// decides by the target type, typing by what the operand may yield.
XQPromoteAnyURI::XQPromoteAnyURI(ASTNode *expr, const XMLCh *uri, const XMLCh *name, XPath2MemoryManager *memMgr)
  : ASTNodeImpl(PROMOTE_ANY_URI, memMgr), expr_(expr), uri_(uri), name_(name)
{
}

ASTNode *XQPromoteAnyURI::staticResolution(StaticContext *context)
{
  ExpressionDepth depth(this);
  expr_ = expr_->staticResolution(context);
  // Namespace and local name must both match, so a type called "string" in another namespace also
  // removes the node.
  if(!XPath2Utils::equals(uri_, SchemaSymbols::fgURI_SCHEMAFORSCHEMA) ||
     !XPath2Utils::equals(name_, SchemaSymbols::fgDT_STRING))
    return substitute(expr_);
  return this;
}

ASTNode *XQPromoteAnyURI::staticTypingImpl(StaticContext *)
{
  const StaticAnalysis &operand = expr_->getStaticAnalysis();
  // Cleared first so that typing again starts afresh; the operand's type is then copied in and
  // edited in place through the reference below.
  src_.clear();
  src_.getStaticType() = operand.getStaticType();
  src_.add(operand);

  StaticType &type = src_.getStaticType();
  // An operand typed as integer drops the node; one typed as URI or integer keeps it, and the
  // result type becomes string or integer.
  if(!type.containsType(StaticType::ANY_URI_TYPE)) return substitute(expr_);
  type.substitute(StaticType(StaticType::ANY_URI_TYPE), StaticType(StaticType::STRING_TYPE));
  return this;
}

Result XQPromoteAnyURI::createResult(DynamicContext *context, int flags) const
{
  return new PromoteAnyURIResult(this, expr_->createResult(context, flags));
}

PromoteAnyURIResult::PromoteAnyURIResult(const LocationInfo *location, AdoptedResult parent)
  : ResultImpl(location), parent_(parent)
{
}

Item::Ptr PromoteAnyURIResult::next(DynamicContext *context)
{
  Item::Ptr item = parent_->next(context);
  if(item.isNull()) {
    parent_ = Result(0);
    return 0;
  }
  assert(item->isAtomicValue());
  const AnyAtomicType *atom = static_cast<const AnyAtomicType *>(item.get());
  // The test is on the primitive type, so a value of a type derived from xs:anyURI is cast too;
  // other atoms pass unchanged.
  if(atom->getPrimitiveTypeIndex() != AnyAtomicType::ANY_URI) return item;
  try {
    return atom->castAs(AnyAtomicType::STRING, context);
  }
  catch(XPath2TypeCastException &) {
  }
  catch(xercesc::XMLException &) {
  }
  // Reached only when the cast threw: both handlers are empty, so either kind of exception ends as
  // this one error.
  VINTREL_RAISE(AnyURIPromotionFailed, this);
}

// ------------------------------------------------------------ passes
// The walk over this kind's operands (walkChildren), its copy and its
// release, where it owns more than its operands.

VINTREL_WALK_EXPRESSION(XQPromoteAnyURI)

ASTNode *XQPromoteAnyURI::copy(DynamicContext *context) const
{
  XPath2MemoryManager *mm = context->getMemoryManager();
  XQPromoteAnyURI *result =
    new(mm) XQPromoteAnyURI(getExpression(), getTypeURI(), getTypeName(), mm);
  return finishCopy(result, context);
}

