// FunctionRefImpl: placeholder calls, captured variables and the call of a
// function item.
#include "items/impl/FunctionRefImpl.hpp"

#include <string>

#include <xercesc/framework/XMLBuffer.hpp>

#include "ast/XQVariable.hpp"
#include "context/DynamicContext.hpp"
#include "context/ItemFactory.hpp"
#include "context/StaticContext.hpp"
#include "exceptions/ErrorTable.hpp"
#include "exceptions/ExceptionClasses.hpp"
#include "functions/FuncFactory.hpp"
#include "items/ATQNameOrDerived.hpp"
#include "memory/XPath2MemoryManager.hpp"
#include "runtime/ClosureResult.hpp"
#include "runtime/ResultBufferImpl.hpp"

// Represents a function item as an expression whose arguments are references to variables named
// "#arg0", "#arg1" and so on. The `createInstance` functions build that expression with the
// placeholders in place, and `execute` later binds the actual arguments to the same names, in a
// scope laid over the captured variables. Both sides must therefore agree on the names, the null
// namespace URI and the argument count. Since "#" cannot occur in an XQuery variable name, the
// placeholders cannot clash with a query's own variables.
const XMLCh FunctionRefImpl::argVarPrefix[] = u"#arg";

namespace {

// Index 2 gives "#arg2". The text is pooled in the memory manager because the local string is gone
// once this returns.
const XMLCh *argName(size_t i, XPath2MemoryManager *mm)
{
  std::u16string name = FunctionRefImpl::argVarPrefix;
  for(char c : std::to_string(i)) name += static_cast<char16_t>(c);
  return mm->getPooledString(name.c_str());
}

// Two arguments give references to "#arg0" and "#arg1", in that order; none gives an empty list.
VectorOfASTNode placeholders(unsigned int numArgs, XPath2MemoryManager *mm, const LocationInfo *location)
{
  VectorOfASTNode args{VintrelAllocator<ASTNode *>(mm)};
  for(unsigned int i = 0; i < numArgs; ++i) {
    XQVariable *var = new(mm) XQVariable(static_cast<const XMLCh *>(0), argName(i, mm), mm);
    var->setLocationInfo(location);
    args.push_back(var);
  }
  return args;
}

}

// A named function captures nothing, so its variable store stays empty.
FunctionRefImpl::FunctionRefImpl(const XMLCh *prefix, const XMLCh *uri, const XMLCh *localname,
                                 const ASTNode *instance, size_t numArgs, DynamicContext *context)
  : prefix_(prefix), uri_(uri), localname_(localname), instance_(instance), numArgs_(numArgs),
    varStore_(context->getMemoryManager(), 0)
{
}

// The null local name marks the function as unnamed: `getName` then returns null and `asString` a
// fixed word.
FunctionRefImpl::FunctionRefImpl(const ASTNode *instance, size_t numArgs, const StaticAnalysis &src,
                                 DynamicContext *context)
  : prefix_(0), uri_(0), localname_(0), instance_(instance), numArgs_(numArgs),
    varStore_(context->getMemoryManager(), 0)
{
  // Captured now, from the variables in force at creation, because `execute` may run under a
  // different context.
  varStore_.cacheVariableStore(src, context->getVariableStore());
}

const XMLCh *FunctionRefImpl::asString(const DynamicContext *) const
{
  static const XMLCh text[] = u"function";
  return localname_ != 0 ? localname_ : text;
}

void FunctionRefImpl::generateEvents(EventHandler *, const DynamicContext *, bool, bool) const
{
}

// Appends without clearing the buffer, which lets `execute` put it in the middle of a message. Two
// arguments give "function(item()*,item()*) as item()*".
void FunctionRefImpl::typeToBuffer(DynamicContext *, xercesc::XMLBuffer &buffer) const
{
  buffer.append(u"function(");
  for(size_t i = 0; i < numArgs_; ++i) {
    if(i != 0) buffer.append(u',');
    buffer.append(u"item()*");
  }
  buffer.append(u") as item()*");
}

RefCountPointer<const ATQNameOrDerived> FunctionRefImpl::getName(const DynamicContext *context) const
{
  if(localname_ == 0) return 0;
  return context->getItemFactory()->createQName(uri_, prefix_, localname_, context);
}

Result FunctionRefImpl::execute(const std::vector<Result> &args, DynamicContext *context,
                                const LocationInfo *location) const
{
  // Must come before the binding loop, which reads `args` up to `numArgs_` without a bounds check.
  if(args.size() != numArgs_) {
    xercesc::XMLBuffer buf;
    buf.set(u"The function item invoked does not accept ");
    for(char c : std::to_string(args.size())) buf.append(static_cast<XMLCh>(c));
    buf.append(u" arguments - found item of type ");
    typeToBuffer(context, buf);
    buf.append(u" [err:TBD]");
    throw XPath2TypeMatchException(u"FunctionRefImpl::execute", buf.getRawBuffer(), location, __FILE__, __LINE__);
  }
  // The parameters in front of the captured variables; the closure copies
  // what the instance reads, so the scope may end here.
  VarStoreImpl scope(context->getMemoryManager(), &varStore_);
  // The null URI and the generated name have to match those given to the placeholders, or the
  // instance would not find its arguments.
  for(size_t i = 0; i < numArgs_; ++i)
    scope.setVar(0, argName(i, context->getMemoryManager()), args[i], ResultBufferImpl::UNLIMITED_COUNT);
  return ClosureResult::create(instance_, context, &scope);
}

FunctionRef::Ptr FunctionRefImpl::partialApply(AdoptedResult, unsigned int, DynamicContext *,
                                               const LocationInfo *location) const
{
  VINTREL_RAISE(PartialApplicationUnavailable, location);
}

// Returns null when the lookup finds no function, so callers must test the result.
ASTNode *FunctionRefImpl::createInstance(const XMLCh *uri, const XMLCh *localname, unsigned int numArgs,
                                         StaticContext *context, const LocationInfo *location)
{
  XPath2MemoryManager *mm = context->getMemoryManager();
  ASTNode *result = context->lookUpFunction(uri, localname, placeholders(numArgs, mm, location));
  if(result != 0) result->setLocationInfo(location);
  return result;
}

// Here the factory is already known, so no lookup takes place, and the node it returns is used
// without a null test.
ASTNode *FunctionRefImpl::createInstance(const FuncFactory *factory, unsigned int numArgs, XPath2MemoryManager *mm,
                                         const LocationInfo *location)
{
  ASTNode *result = factory->createInstance(placeholders(numArgs, mm, location), mm);
  result->setLocationInfo(location);
  return result;
}
