// FunctionDistinctValues: fn:distinct-values.
#include "functions/FunctionDistinctValues.hpp"

#include "schema/StaticType.hpp"
#include "context/Collation.hpp"
#include "context/CollationImpl.hpp"
#include "memory/XPath2Utils.hpp"
#include "context/DynamicContext.hpp"
#include "exceptions/ExceptionClasses.hpp"
#include "functions/FunctionSupport.hpp"
#include "items/ATBase64BinaryOrDerived.hpp"
#include "items/ATBooleanOrDerived.hpp"
#include "items/ATDateOrDerived.hpp"
#include "items/ATDateTimeOrDerived.hpp"
#include "items/ATDurationOrDerived.hpp"
#include "items/ATGDayOrDerived.hpp"
#include "items/ATGMonthDayOrDerived.hpp"
#include "items/ATGMonthOrDerived.hpp"
#include "items/ATGYearMonthOrDerived.hpp"
#include "items/ATGYearOrDerived.hpp"
#include "items/ATHexBinaryOrDerived.hpp"
#include "items/ATNotationOrDerived.hpp"
#include "items/ATQNameOrDerived.hpp"
#include "items/ATTimeOrDerived.hpp"
#include "items/Numeric.hpp"
#include "exceptions/ErrorTable.hpp"

using namespace FunctionSupport;

// Filters the first argument down to its distinct values, one item per request. The function
// object only types the call and creates a DistinctValueResult, which holds the state of one
// evaluation. Its first next call opens the input and picks the collation; each call then pulls
// items until one enters the hash set of strings or the ordered set. dvCompare orders the latter,
// using typeClass to decide which values may be compared at all.
const XMLCh FunctionDistinctValues::name[] = u"distinct-values";
const unsigned int FunctionDistinctValues::minArgs = 1;
const unsigned int FunctionDistinctValues::maxArgs = 2;

FunctionDistinctValues::FunctionDistinctValues(const VectorOfASTNode &args, XPath2MemoryManager *memMgr)
  : XQFunction(name, minArgs, maxArgs, "anyAtomicType*, string", args, memMgr)
{
}

ASTNode *FunctionDistinctValues::staticResolution(StaticContext *context)
{
  return resolveArguments(context, false, false);
}

ASTNode *FunctionDistinctValues::staticTypingImpl(StaticContext *context)
{
  src_.clear();
  ASTNode *result = calculateSRCForArguments(context, false, false);
  // The analysis may put another node in place of this one; the type below is only worked out when
  // it does not.
  if(result != this) return result;
  StaticType &type = src_.getStaticType();
  type = args_[0]->getStaticAnalysis().getStaticType();
  // Duplicates can shrink the result to one value but never empty it. An argument of exactly three
  // items gives a cardinality of 1 to 3, and one that may be empty keeps a minimum of 0.
  type.setCardinality(type.getMin() > 0 ? 1 : 0, type.getMax());
  return this;
}

Sequence FunctionDistinctValues::createSequence(DynamicContext *context, int flags) const
{
  return createResult(context, flags)->toSequence(context);
}

Result FunctionDistinctValues::createResult(DynamicContext *, int) const
{
  return new DistinctValueResult(this);
}

namespace {

// The type class of a value: its primitive type index, with the numeric,
// the duration and the string-like types each sharing one.
int typeClass(const AnyAtomicType *value)
{
  // The class returned must be one that dvCompare handles for all its members. A decimal 1 and a
  // double 1 both give DOUBLE and can be duplicates, as can the string "a" and the URI "a".
  switch(value->getPrimitiveTypeIndex()) {
  case AnyAtomicType::DECIMAL:
  case AnyAtomicType::FLOAT:
  case AnyAtomicType::DOUBLE:
    return AnyAtomicType::DOUBLE;
  case AnyAtomicType::DAY_TIME_DURATION:
  case AnyAtomicType::YEAR_MONTH_DURATION:
  case AnyAtomicType::DURATION:
    return AnyAtomicType::DURATION;
  case AnyAtomicType::ANY_URI:
  case AnyAtomicType::UNTYPED_ATOMIC:
  case AnyAtomicType::STRING:
  // No atomised value is of xs:anySimpleType itself; should one come, it
  // compares as a string.
  case AnyAtomicType::ANY_SIMPLE_TYPE:
    return AnyAtomicType::STRING;
  default:
    return value->getPrimitiveTypeIndex();
  }
}

// The casts are unchecked: T has to fit both values, which the caller ensures by comparing their
// type classes first.
template <class T>
int compareAs(const AnyAtomicType::Ptr &a, const AnyAtomicType::Ptr &b, const DynamicContext *context)
{
  return static_cast<const T *>(a.get())->compare(static_cast<const T *>(b.get()), context);
}

}

// The set takes two values as duplicates when neither is less than the other, so this must stay a
// consistent strict order. A type without a case of its own falls to the default and is compared
// as text.
bool dvCompare::operator()(const AnyAtomicType::Ptr &a, const AnyAtomicType::Ptr &b) const
{
  const int classA = typeClass(a.get()), classB = typeClass(b.get());
  // Which class comes first has no meaning for the result; it only keeps values of different
  // classes from being compared.
  if(classA != classB) return classA < classB;
  switch(classA) {
  case AnyAtomicType::BASE64_BINARY: return compareAs<ATBase64BinaryOrDerived>(a, b, context_) < 0;
  case AnyAtomicType::BOOLEAN: return compareAs<ATBooleanOrDerived>(a, b, context_) < 0;
  case AnyAtomicType::DATE: return compareAs<ATDateOrDerived>(a, b, context_) < 0;
  case AnyAtomicType::DATE_TIME: return compareAs<ATDateTimeOrDerived>(a, b, context_) < 0;
  case AnyAtomicType::DOUBLE: return compareAs<Numeric>(a, b, context_) < 0;
  case AnyAtomicType::DURATION: return compareAs<ATDurationOrDerived>(a, b, context_) < 0;
  case AnyAtomicType::G_DAY: return compareAs<ATGDayOrDerived>(a, b, context_) < 0;
  case AnyAtomicType::G_MONTH: return compareAs<ATGMonthOrDerived>(a, b, context_) < 0;
  case AnyAtomicType::G_MONTH_DAY: return compareAs<ATGMonthDayOrDerived>(a, b, context_) < 0;
  case AnyAtomicType::G_YEAR: return compareAs<ATGYearOrDerived>(a, b, context_) < 0;
  case AnyAtomicType::G_YEAR_MONTH: return compareAs<ATGYearMonthOrDerived>(a, b, context_) < 0;
  case AnyAtomicType::HEX_BINARY: return compareAs<ATHexBinaryOrDerived>(a, b, context_) < 0;
  case AnyAtomicType::NOTATION: return compareAs<ATNotationOrDerived>(a, b, context_) < 0;
  case AnyAtomicType::QNAME: return compareAs<ATQNameOrDerived>(a, b, context_) < 0;
  case AnyAtomicType::TIME: return compareAs<ATTimeOrDerived>(a, b, context_) < 0;
  default: return collation_->compare(a->asString(context_), b->asString(context_)) < 0;
  }
}

// Nothing is evaluated here, because the argument and the collation need the dynamic context that
// next receives.
DistinctValueResult::DistinctValueResult(const FunctionDistinctValues *func)
  : ResultImpl(func), func_(func), input_(0), first_(true), seen_(0), hashStrings_(false)
{
}

DistinctValueResult::~DistinctValueResult()
{
  // Still null when next was never called, which delete accepts.
  delete seen_;
}

Item::Ptr DistinctValueResult::next(DynamicContext *context)
{
  if(first_) {
    first_ = false;
    input_ = func_->getParamNumber(1, context);
    Collation *collation =
      func_->getNumArgs() > 1
        ? checkedCollationArg(func_, 2, context, VINTREL_SITE)
        : context->getDefaultCollation(func_);
    // The comparator keeps the pointers to this collation and context for all later insertions, so
    // both must outlive the set.
    seen_ = new Seen(dvCompare(collation, context));
    // Hashing fits the codepoint collation only: another collation may treat texts with different
    // code units, and so different hashes, as equal.
    hashStrings_ = XPath2Utils::equals(collation->getCollationName(), CodepointCollation::getCodepointCollationName());
  }
  for(Item::Ptr item; (item = input_->next(context)).notNull();) {
    const AnyAtomicType *value = static_cast<const AnyAtomicType *>(item.get());
    if(hashStrings_ && typeClass(value) == AnyAtomicType::STRING) {
      // The codepoint comparison takes a null text as empty.
      const XMLCh *text = value->asString(context);
      if(!strings_.insert(std::u16string_view(text != 0 ? text : u"")).second) continue;
      // The set holds views, not copies, of the texts. Keeping the value alive here stops its view
      // from dangling once the caller lets go of the item.
      stringItems_.push_back(value);
      return item;
    }
    // The insertion is both test and record. For the input 1, 2.0, 1.0, 2 it succeeds for 1 and
    // 2.0 and fails for the other two, so the first occurrence is the one returned.
    if(seen_->insert(value).second) return item;
  }
  input_ = Result(0);
  return 0;
}
