// FunctionError: fn:error.
#include "functions/FunctionError.hpp"

#include <xercesc/framework/XMLBuffer.hpp>

#include "context/DynamicContext.hpp"
#include "exceptions/ErrorTable.hpp"
#include "functions/FunctionSupport.hpp"
#include "runtime/PendingUpdateList.hpp"

// Builds a message from the call's arguments and raises it; no path through createSequence returns
// a value. Evaluation as an update runs the same method, so both uses of the call raise the same
// errors.
const XMLCh FunctionError::name[] = u"error";
const unsigned int FunctionError::minArgs = 0;
const unsigned int FunctionError::maxArgs = 3;

FunctionError::FunctionError(const VectorOfASTNode &args, XPath2MemoryManager *memMgr)
  : XQFunction(name, minArgs, maxArgs, "QName?, string, item()*", args, memMgr)
{
}

ASTNode *FunctionError::staticResolution(StaticContext *context)
{
  return resolveArguments(context);
}

ASTNode *FunctionError::staticTypingImpl(StaticContext *context)
{
  src_.clear();
  src_.getStaticType() = StaticType(StaticType::ITEM_TYPE, 0, StaticType::UNLIMITED);
  // Folding would evaluate the call during static analysis and raise the error even where the call
  // is never reached at run time.
  src_.forceNoFolding(true);
  // Accepted both where an update and where a value is required.
  src_.possiblyUpdating(true);
  return calculateSRCForArguments(context);
}

Sequence FunctionError::createSequence(DynamicContext *context, int) const
{
  xercesc::XMLBuffer reason(FunctionSupport::BUFFER_SIZE, context->getMemoryManager());
  reason.set(u"User-requested error");
  if(args_.size() >= 2) {
    reason.append(u": ");
    reason.append(FunctionSupport::stringArg(this, 2, context));
  }
  if(args_.empty()) VINTREL_RAISE_TEXT(UserErrorWithoutCode, reason.getRawBuffer(), this);
  else {
    Item::Ptr code = FunctionSupport::firstItem(this, 1, context);
    if(code.notNull()) {
      reason.append(u" [");
      reason.append(code->asString(context));
      reason.append(u"]");
    }
    else if(args_.size() == 1) {
      // An empty code as the single argument has its own error; with two or three arguments the
      // description is kept in the message of UserErrorWithoutCode.
      VINTREL_RAISE(ErrorWithoutCode, this);
    }
    else {
      VINTREL_RAISE_TEXT(UserErrorWithoutCode, reason.getRawBuffer(), this);
    }
  }
  VINTREL_RAISE_TEXT(UserRequestedError, reason.getRawBuffer(), this);
}

PendingUpdateList FunctionError::createUpdateList(DynamicContext *context) const
{
  // This call raises, so the empty list below only satisfies the return type.
  createSequence(context);
  return PendingUpdateList();
}
