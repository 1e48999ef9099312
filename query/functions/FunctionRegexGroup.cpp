// FunctionRegexGroup: fn:regex-group.
#include "functions/FunctionRegexGroup.hpp"

#include <climits>

#include <xercesc/util/XMLUni.hpp>

#include "context/DynamicContext.hpp"
#include "context/RegexGroupStore.hpp"
#include "functions/FunctionSupport.hpp"
#include "items/Numeric.hpp"

// Looks up a captured group in the store that the dynamic context holds and gives its text as a
// string. The group number is built digit by digit from the integer's decimal text, so that an
// integer too large for an int can be caught before it overflows.
const XMLCh FunctionRegexGroup::name[] = u"regex-group";
const unsigned int FunctionRegexGroup::minArgs = 1;
const unsigned int FunctionRegexGroup::maxArgs = 1;

FunctionRegexGroup::FunctionRegexGroup(const VectorOfASTNode &args, XPath2MemoryManager *memMgr)
  : XQFunction(name, minArgs, maxArgs, "integer", args, memMgr)
{
}

ASTNode *FunctionRegexGroup::staticResolution(StaticContext *context)
{
  return resolveArguments(context);
}

ASTNode *FunctionRegexGroup::staticTypingImpl(StaticContext *context)
{
  src_.clear();
  src_.getStaticType() = StaticType(StaticType::STRING_TYPE, 1, 1);
  src_.forceNoFolding(true);
  return calculateSRCForArguments(context);
}

Sequence FunctionRegexGroup::createSequence(DynamicContext *context, int) const
{
  const RegexGroupStore *store = context->getRegexGroupStore();
  if(store == 0) return FunctionSupport::stringResult(xercesc::XMLUni::fgZeroLenString, context);
  const Numeric::Ptr number(static_cast<const Numeric *>(FunctionSupport::firstItem(this, 1, context).get()));
  // The sign is tested here because the loop below skips every character that is not a digit: -1
  // would be read as group 1.
  if(number->isNegative()) return FunctionSupport::stringResult(xercesc::XMLUni::fgZeroLenString, context);

  // The store numbers groups with an int: a larger number saturates, and
  // names no group either.
  int index = 0;
  for(const XMLCh *digit = number->asString(context); *digit != 0; ++digit) {
    if(*digit < u'0' || *digit > u'9') continue;
    const int value = *digit - u'0';
    // Tests before multiplying. After 214748364 a 7 still fits and gives INT_MAX, while an 8
    // saturates, and further digits leave it there.
    index = index > (INT_MAX - value) / 10 ? INT_MAX : index * 10 + value;
  }
  const XMLCh *group = store->getGroup(index);
  return FunctionSupport::stringResult(group == 0 ? xercesc::XMLUni::fgZeroLenString : group, context);
}
