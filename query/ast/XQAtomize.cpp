// XQAtomize: static typing of atomisation and its lazy result.
#include "ast/XQAtomize.hpp"

#include <xercesc/framework/XMLBuffer.hpp>

#include "ast/ASTWalker.hpp"
#include "ast/ExpressionDepth.hpp"
#include "context/DynamicContext.hpp"
#include "context/StaticContext.hpp"
#include "exceptions/ExceptionClasses.hpp"
#include "items/Node.hpp"
#include "runtime/Sequence.hpp"
#include "schema/DocumentCache.hpp"
#include "memory/XPath2MemoryManager.hpp"
#include "exceptions/ErrorTable.hpp"

// Both the static and the run-time error start with this text and append the type they found.
static const XMLCh ATOMIC_OR_NODE[] = u"Sequence does not match type (xs:anyAtomicType | node())*";

XQAtomize::XQAtomize(ASTNode *expr, XPath2MemoryManager *memMgr)
  : ASTNodeImpl(ATOMIZE, memMgr), expr_(expr), doPSVI_(true)
{
}

XQAtomize::XQAtomize(ASTNode *expr, bool doPSVI, XPath2MemoryManager *memMgr)
  : ASTNodeImpl(ATOMIZE, memMgr), expr_(expr), doPSVI_(doPSVI)
{
}

ASTNode *XQAtomize::staticResolution(StaticContext *context)
{
  ExpressionDepth depth(this);
  expr_ = expr_->staticResolution(context);
  DocumentCache *cache = context->getDocumentCache();
  // Without a document cache there is no schema information to use, so nodes are typed as untyped.
  // This overwrites whatever the constructor set.
  doPSVI_ = cache != 0 && cache->getDoPSVI();
  return this;
}

ASTNode *XQAtomize::staticTypingImpl(StaticContext *)
{
  const StaticAnalysis &operand = expr_->getStaticAnalysis();
  src_.clear();
  src_.getStaticType() = operand.getStaticType();
  src_.add(operand);

  if(operand.isUpdating())
    VINTREL_RAISE(UpdatingAtomizedExpression, this);

  StaticType &type = src_.getStaticType();
  // Only an operand that is certain to yield a function fails here. One that may be empty, such as
  // function()*, is left to AtomizeResult, which raises the error when it meets such an item.
  if(type.isType(StaticType(StaticType::FUNCTION_TYPE)) && type.getMin() >= 1) {
    xercesc::XMLBuffer buf;
    buf.set(ATOMIC_OR_NODE);
    buf.append(u" - the expression has a static type of ");
    type.typeToBuf(buf);
    VINTREL_RAISE_TEXT(TypeMismatch, buf.getRawBuffer(), this);
  }

  // With neither nodes nor functions possible, the operand is atomic already and takes this node's
  // place, which saves a pass at run time.
  if(!type.containsType(StaticType::NODE_TYPE | StaticType::FUNCTION_TYPE)) return substitute(expr_);

  // A schema-typed node can yield any number of values: an element of a list type holding 1 2 3
  // gives three items, an empty list none. Without schema types each element or attribute gives
  // exactly one untyped value.
  if(doPSVI_)
    type.substitute(StaticType(StaticType::ELEMENT_TYPE | StaticType::ATTRIBUTE_TYPE),
                    StaticType(StaticType::ANY_ATOMIC_TYPE, 0, StaticType::UNLIMITED));
  else
    type.substitute(StaticType(StaticType::ELEMENT_TYPE | StaticType::ATTRIBUTE_TYPE),
                    StaticType(StaticType::UNTYPED_ATOMIC_TYPE));
  type.substitute(StaticType(StaticType::DOCUMENT_TYPE | StaticType::TEXT_TYPE),
                  StaticType(StaticType::UNTYPED_ATOMIC_TYPE));
  type.substitute(StaticType(StaticType::NAMESPACE_TYPE | StaticType::COMMENT_TYPE | StaticType::PI_TYPE),
                  StaticType(StaticType::STRING_TYPE));
  // This strips the function type, because a function item ends in an error and never reaches the
  // result.
  type &= StaticType(StaticType::NODE_TYPE | StaticType::ANY_ATOMIC_TYPE, 0, StaticType::UNLIMITED);
  return this;
}

Result XQAtomize::createResult(DynamicContext *context, int flags) const
{
  return new AtomizeResult(this, expr_->createResult(context, flags));
}

AtomizeResult::AtomizeResult(const LocationInfo *location, AdoptedResult parent)
  : ResultImpl(location), parent_(parent)
{
}

Item::Ptr AtomizeResult::next(DynamicContext *context)
{
  // typedValue_ holds the rest of the last node's values; a null Result reads as an empty one. For
  // an element typed 1 2, an element with an empty value and the string a, the calls return 1, 2,
  // a and then null: the empty value just sends the loop on to the next item.
  Item::Ptr result = typedValue_->next(context);
  while(result.isNull()) {
    typedValue_ = Result(0);
    result = parent_->next(context);
    if(result.isNull()) {
      // Dropping the parent releases the operand early, and later calls find both results null and
      // return null again.
      parent_ = Result(0);
      return 0;
    }
    if(result->isNode()) {
      typedValue_ = static_cast<const Node *>(result.get())->dmTypedValue(context);
      result = typedValue_->next(context);
    }
    else if(result->isFunction()) {
      xercesc::XMLBuffer buf;
      buf.set(ATOMIC_OR_NODE);
      buf.append(u" - found item of type ");
      result->typeToBuffer(context, buf);
      VINTREL_RAISE_TEXT(TypeMismatch, buf.getRawBuffer(), this);
    }
  }
  return result;
}

// ------------------------------------------------------------ passes
// The walk over this kind's operands (walkChildren), its copy and its
// release, where it owns more than its operands.

VINTREL_WALK_EXPRESSION(XQAtomize)

ASTNode *XQAtomize::copy(DynamicContext *context) const
{
  XPath2MemoryManager *mm = context->getMemoryManager();
  // The flag is passed on so that the copy keeps the setting found by staticResolution.
  XQAtomize *result = new(mm) XQAtomize(getExpression(), getDoPSVI(), mm);
  return finishCopy(result, context);
}

