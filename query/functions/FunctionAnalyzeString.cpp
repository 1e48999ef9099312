// FunctionAnalyzeString: vintrel:analyze-string.
#include "functions/FunctionAnalyzeString.hpp"

#include <vector>

#include <xercesc/util/XMLUni.hpp>
#include <xercesc/validators/schema/SchemaSymbols.hpp>

#include "context/DynamicContext.hpp"
#include "context/ItemFactory.hpp"
#include "context/StaticContext.hpp"
#include "functions/FunctionSupport.hpp"
#include "items/ATBooleanOrDerived.hpp"
#include "items/ATStringOrDerived.hpp"
#include "schema/SequenceType.hpp"

// Splits a string by a pattern and calls a callback once per piece. FunctionAnalyzeString does the
// static work and createResult hands evaluation to a FunctionAnalyzeStringResult, whose base class
// asks it for the input, pattern and flags and then for the result of each piece. Static
// resolution has to come before evaluation, because it narrows the callback's type from the
// item()* of the signature to the function type that getMatchResult relies on.
const XMLCh FunctionAnalyzeString::name[] = u"analyze-string";
const unsigned int FunctionAnalyzeString::minArgs = 3;
const unsigned int FunctionAnalyzeString::maxArgs = 4;

namespace {

// One `type` (an XML Schema type) located at `location`.
SequenceType *exactlyOne(const XMLCh *type, const LocationInfo *location, XPath2MemoryManager *mm)
{
  SequenceType *result =
    new(mm) SequenceType(xercesc::SchemaSymbols::fgURI_SCHEMAFORSCHEMA, type, SequenceType::EXACTLY_ONE, mm);
  result->setLocationInfo(location);
  return result;
}

}

FunctionAnalyzeString::FunctionAnalyzeString(const VectorOfASTNode &args, XPath2MemoryManager *memMgr)
  : VintrelFunction(name, minArgs, maxArgs, "string?, string, item()*, string", args, memMgr)
{
}

ASTNode *FunctionAnalyzeString::staticResolution(StaticContext *context)
{
  XPath2MemoryManager *mm = context->getMemoryManager();
  SequenceType::VectorOfSequenceTypes *params = new(mm->allocate(sizeof(SequenceType::VectorOfSequenceTypes)))
    SequenceType::VectorOfSequenceTypes(VintrelAllocator<SequenceType *>(mm));
  // The order of these two pushes is the callback's parameter order and has to match the order in
  // which getMatchResult fills its argument list: piece first, match flag second.
  params->push_back(exactlyOne(xercesc::SchemaSymbols::fgDT_STRING, this, mm));
  params->push_back(exactlyOne(xercesc::SchemaSymbols::fgDT_BOOLEAN, this, mm));
  SequenceType *items =
    new(mm) SequenceType(new(mm) SequenceType::ItemType(SequenceType::ItemType::ANY_ITEM_TEST), SequenceType::ZERO_TO_MANY);
  items->setLocationInfo(this);
  SequenceType *callback =
    new(mm) SequenceType(new(mm) SequenceType::ItemType(params, items), SequenceType::EXACTLY_ONE);
  callback->setLocationInfo(this);
  // paramTypes_ counts from 0, so index 2 is argument 3. The type has to be in place before
  // resolveArguments runs.
  paramTypes_[2] = callback;
  return resolveArguments(context);
}

ASTNode *FunctionAnalyzeString::staticTypingImpl(StaticContext *context)
{
  src_.clear();
  src_.setProperties(0);
  calculateSRCForArguments(context);
  // Read only after the arguments are analysed. It is null when no return type is known for the
  // callback, and the result is then typed as any number of items.
  const StaticType *returned = args_[2]->getStaticAnalysis().getStaticType().getReturnType();
  StaticType &type = src_.getStaticType();
  type = returned != 0 ? *returned : StaticType(StaticType::ITEM_TYPE, 0, StaticType::UNLIMITED);
  // The return type describes a single call, but the number of pieces is known only at run time: a
  // callback returning exactly one string makes the whole result zero or more strings.
  type.setCardinality(0, StaticType::UNLIMITED);
  return this;
}

Result FunctionAnalyzeString::createResult(DynamicContext *, int) const
{
  return new FunctionAnalyzeStringResult(this);
}

FunctionAnalyzeStringResult::FunctionAnalyzeStringResult(const FunctionAnalyzeString *func)
  : AnalyzeStringResult(func), func_(func)
{
}

const XMLCh *FunctionAnalyzeStringResult::getInput(DynamicContext *context)
{
  return FunctionSupport::stringArg(func_, 1, context);
}

const XMLCh *FunctionAnalyzeStringResult::getPattern(DynamicContext *context)
{
  return FunctionSupport::stringArg(func_, 2, context);
}

const XMLCh *FunctionAnalyzeStringResult::getFlags(DynamicContext *context)
{
  if(func_->getNumArgs() < 4) return xercesc::XMLUni::fgZeroLenString;
  return FunctionSupport::stringArg(func_, 4, context);
}

Result FunctionAnalyzeStringResult::getMatchResult(const XMLCh *piece, uint64_t, uint64_t, bool isMatch,
                                                   DynamicContext *context)
{
  // Argument 3 is evaluated for the first piece and kept, so later pieces reuse the same function.
  // The cast is unchecked and depends on the parameter type set in staticResolution.
  if(callback_.isNull())
    callback_ = FunctionRef::Ptr(static_cast<const FunctionRef *>(FunctionSupport::firstItem(func_, 3, context).get()));
  ItemFactory *factory = context->getItemFactory();
  std::vector<Result> args;
  args.push_back(Result(factory->createString(piece, context)));
  args.push_back(Result(factory->createBoolean(isMatch, context)));
  return callback_->execute(args, context, func_);
}
