// UnaryMinus: unary minus and unary plus.
#include "operators/UnaryMinus.hpp"

#include <cassert>

#include "items/Numeric.hpp"
#include "operators/OperatorSupport.hpp"
#include "exceptions/ErrorTable.hpp"

using namespace OperatorSupport;

const XMLCh UnaryMinus::name[] = u"uminus";

UnaryMinus::UnaryMinus(bool positive, const VectorOfASTNode &args, XPath2MemoryManager *memMgr)
  : ArithmeticOperator(name, args, memMgr), positive_(positive)
{
  assert(args_.size() == 1);
}

ASTNode *UnaryMinus::staticTypingImpl(StaticContext *context)
{
  src_.clear();
  ASTNode *result = ArithmeticOperator::staticTypingImpl(context);
  // A unary plus changes nothing of a number, so over an operand that can
  // only be numbers it goes; over anything else it stays to raise its type
  // error at run time.
  if(result == this && positive_ &&
     operandType(0).isType(StaticType(NUMBER_FLAGS, 0, StaticType::UNLIMITED)))
    return substitute(args_[0]);
  return result;
}

void UnaryMinus::calculateStaticType()
{
  const StaticType &operand = operandType(0);
  if(contains(operand, NUMBER_FLAGS)) src_.getStaticType() = operand & StaticType(NUMBER_FLAGS, 1, 1);
  if(operand.containsType(StaticType::UNTYPED_ATOMIC_TYPE)) addType(StaticType::DOUBLE_TYPE);
}

Item::Ptr UnaryMinus::execute(const AnyAtomicType::Ptr &atom1, const AnyAtomicType::Ptr &atom2,
                              DynamicContext *context) const
{
  assert(atom2.isNull());
  (void)atom2;
  if(atom1.isNull()) return 0;
  if(!atom1->isNumericValue())
    VINTREL_RAISE(UnaryMinusNonNumeric, this);
  if(positive_) return atom1;
  return as<Numeric>(atom1)->invert(context);
}

XQOperator *UnaryMinus::rebuild(XPath2MemoryManager *memMgr) const
{
  return new(memMgr) UnaryMinus(positive_, args_, memMgr);
}
