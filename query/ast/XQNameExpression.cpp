// XQNameExpression: the one-item check, the static type test and the
// conversion of strings to QNames; the structural passes of the kind at the
// end.
#include "ast/XQNameExpression.hpp"

#include "ast/ASTWalker.hpp"
#include "ast/ExpressionDepth.hpp"

#include <string>

#include "ast/XQAtomize.hpp"
#include "ast/XQTreatAs.hpp"
#include "context/DynamicContext.hpp"
#include "context/ItemFactory.hpp"
#include "exceptions/ExceptionClasses.hpp"
#include "schema/SequenceType.hpp"
#include "exceptions/ErrorTable.hpp"

namespace {

// Shared by the compile-time and the run-time check; each appends the type it found.
const XMLCh wrongType[] = u"The name expression must be a single xs:QName, xs:string or xs:untypedAtomic";

} // namespace

XQNameExpression::XQNameExpression(ASTNode *expr, XPath2MemoryManager *memMgr)
  : ASTNodeImpl(NAME_EXPRESSION, memMgr), expr_(expr)
{
}

// Wraps the operand in an atomize step and, outside that, a test for exactly one item. The order
// matters: the test counts atomized values, so a single node whose typed value holds two atoms is
// refused.
ASTNode *XQNameExpression::staticResolution(StaticContext *context)
{
  ExpressionDepth depth(this);
  XPath2MemoryManager *mm = context->getMemoryManager();
  ASTNodeImpl *atomize = new(mm) XQAtomize(expr_, mm);
  atomize->setLocationInfo(this);
  // Only the number of items is tested here; which types are allowed is left to staticTypingImpl
  // and getSingleResult.
  SequenceType *one = new(mm) SequenceType(new(mm) SequenceType::ItemType(SequenceType::ItemType::ANY_ITEM_TEST),
                                           SequenceType::EXACTLY_ONE);
  one->setLocationInfo(this);
  ASTNodeImpl *treat = new(mm) XQTreatAs(atomize, one, mm);
  treat->setLocationInfo(this);
  // The operand is not resolved separately: this call on the outer wrapper is the only one made.
  expr_ = treat->staticResolution(context);
  return this;
}

ASTNode *XQNameExpression::staticTypingImpl(StaticContext *)
{
  src_.clear();
  src_.getStaticType() = StaticType(StaticType::QNAME_TYPE, 1, 1);
  const StaticAnalysis &operand = expr_->getStaticAnalysis();
  src_.add(operand);

  const StaticType &type = operand.getStaticType();
  // A single xs:QName needs neither check nor conversion, so the operand takes this node's place.
  if(type.isType(StaticType(StaticType::QNAME_TYPE, 1, 1)) && type.getMin() == 1 && type.getMax() == 1)
    return substitute(expr_);
  // Raises only when none of the three types is possible. An operand typed xs:integer fails here,
  // while one that may be a string or an integer passes and is judged by its item at run time.
  if(!type.containsType(StaticType::QNAME_TYPE | StaticType::STRING_TYPE | StaticType::UNTYPED_ATOMIC_TYPE)) {
    xercesc::XMLBuffer buf;
    buf.append(wrongType);
    buf.append(u" - the expression has a static type of ");
    type.typeToBuf(buf);
    VINTREL_RAISE_TEXT(TypeMismatch, buf.getRawBuffer(), this);
  }
  return this;
}

Result XQNameExpression::createResult(DynamicContext *, int) const
{
  return new NameExpressionResult(this);
}

XQNameExpression::NameExpressionResult::NameExpressionResult(const XQNameExpression *ast)
  : SingleResult(ast), ast_(ast)
{
}

Item::Ptr XQNameExpression::NameExpressionResult::getSingleResult(DynamicContext *context) const
{
  // The item is used without a null test and cast without a check. Both rest on the wrappers added
  // by staticResolution, so the node must be resolved before it is evaluated.
  Item::Ptr item = ast_->getExpression()->createResult(context, 0)->next(context);
  const AnyAtomicType *value = static_cast<const AnyAtomicType *>(item.get());
  switch(value->getPrimitiveTypeIndex()) {
  case AnyAtomicType::QNAME: return item;
  case AnyAtomicType::STRING:
  case AnyAtomicType::UNTYPED_ATOMIC:
    try {
      // The conversion uses the context of the moment, so a name such as "p:item" depends on what
      // that context binds p to.
      return context->getItemFactory()->createDerivedFromAtomicType(AnyAtomicType::QNAME, value->asString(context),
                                                                    context);
    }
    catch(const XQException &) {
      // Whatever made the conversion fail, the caller sees this one error, at the location of the
      // name expression.
      VINTREL_RAISE(NameNotConvertibleToQName, this);
    }
  default: break;
  }
  // Reached by an item of another atomic type, such as an xs:integer, that the static type could
  // not rule out.
  xercesc::XMLBuffer buf;
  buf.append(wrongType);
  buf.append(u" - found item of type ");
  item->typeToBuffer(context, buf);
  VINTREL_RAISE_TEXT(TypeMismatch, buf.getRawBuffer(), this);
}

// ------------------------------------------------------- structural passes

void XQNameExpression::walkChildren(ASTWalker &walker)
{
  setExpression(walker.walk(getExpression()));
}

ASTNode *XQNameExpression::copy(DynamicContext *context) const
{
  XPath2MemoryManager *mm = context->getMemoryManager();
  // After resolution the expression passed on already includes the atomize and one-item wrappers.
  XQNameExpression *result = new(mm) XQNameExpression(getExpression(), mm);
  return finishCopy(result, context);
}
