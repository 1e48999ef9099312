// FunctionRefImpl: placeholder calls, captured variables and the call of a
// function item.
#include "ast/FunctionRefImpl.hpp"

#include <string>

#include <xercesc/framework/XMLBuffer.hpp>

#include "ast/XQVariable.hpp"
#include "context/DynamicContext.hpp"
#include "context/ItemFactory.hpp"
#include "context/StaticContext.hpp"
#include "events/EventHandler.hpp"
#include "exceptions/ErrorTable.hpp"
#include "exceptions/ExceptionClasses.hpp"
#include "ast/FuncFactory.hpp"
#include "items/ATQNameOrDerived.hpp"
#include "memory/XPath2MemoryManager.hpp"
#include "ast/ClosureResult.hpp"
#include "runtime/ResultBufferImpl.hpp"

// Keeps a function item as an expression tree whose arguments are variables named by position, a
// list of the parameter numbers still open, and a store of the values already bound.
// createInstance builds the tree over such placeholders, the constructors wrap it, partialApply
// moves one parameter from the list to the store, and execute binds the rest and evaluates the
// tree. Placeholder and value meet only through the name argName gives for a number, so both sides
// must use it. Items made by partial application share one tree.
const XMLCh FunctionRefImpl::argVarPrefix[] = u"#arg";

namespace {

// Number 2 gives "#arg2". A '#' cannot occur in a variable name written in a query, so no such
// variable can hide a placeholder. The name is pooled because the string it is built in ends with
// this call.
const XMLCh *argName(size_t i, XPath2MemoryManager *mm)
{
  std::u16string name = FunctionRefImpl::argVarPrefix;
  for(char c : std::to_string(i)) name += static_cast<char16_t>(c);
  return mm->getPooledString(name.c_str());
}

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

void appendNumber(size_t n, xercesc::XMLBuffer &buffer)
{
  for(char c : std::to_string(n)) buffer.append(static_cast<XMLCh>(c));
}

// Every parameter is open at first: three arguments give 0, 1, 2.
std::vector<unsigned int> allParameters(size_t numArgs)
{
  std::vector<unsigned int> signature;
  for(size_t i = 0; i < numArgs; ++i) signature.push_back(static_cast<unsigned int>(i));
  return signature;
}

}

FunctionRefImpl::FunctionRefImpl(const XMLCh *prefix, const XMLCh *uri, const XMLCh *localname,
                                 const ASTNode *instance, size_t numArgs, DynamicContext *context)
  : prefix_(prefix), uri_(uri), localname_(localname), instance_(instance), signature_(allParameters(numArgs)),
    varStore_(context->getMemoryManager(), 0)
{
}

// An item without a name. The variables that src lists are captured now, since the item may be
// called where the scope it was made in is gone.
FunctionRefImpl::FunctionRefImpl(const ASTNode *instance, size_t numArgs, const StaticAnalysis &src,
                                 DynamicContext *context)
  : prefix_(0), uri_(0), localname_(0), instance_(instance), signature_(allParameters(numArgs)),
    varStore_(context->getMemoryManager(), 0)
{
  varStore_.cacheVariableStore(src, context->getVariableStore());
}

FunctionRefImpl::FunctionRefImpl(const FunctionRefImpl *source, AdoptedResult value, size_t position,
                                 DynamicContext *context)
  : prefix_(source->prefix_), uri_(source->uri_), localname_(source->localname_), instance_(source->instance_),
    signature_(source->signature_), varStore_(source->varStore_, context->getMemoryManager())
{
  // position indexes the open parameters and is not itself a parameter number, so the number is
  // read before the erase shifts the list. With 0, 2 open, position 1 binds #arg2 and leaves 0.
  const unsigned int number = signature_[position];
  signature_.erase(signature_.begin() + position);
  varStore_.setVar(0, argName(number, context->getMemoryManager()), value, ResultBufferImpl::UNLIMITED_COUNT);
}

const XMLCh *FunctionRefImpl::asString(const DynamicContext *context) const
{
  xercesc::XMLBuffer buf;
  buf.set(u"function(#");
  appendNumber(getNumArgs(), buf);
  buf.append(u")");
  return context->getMemoryManager()->getPooledString(buf.getRawBuffer());
}

void FunctionRefImpl::generateEvents(EventHandler *events, const DynamicContext *context, bool, bool) const
{
  events->atomicItemEvent(AnyAtomicType::STRING, asString(context), 0, 0);
}

void FunctionRefImpl::typeToBuffer(DynamicContext *, xercesc::XMLBuffer &buffer) const
{
  buffer.append(u"function(");
  appendNumber(getNumArgs(), buffer);
  buffer.append(u")");
}

RefCountPointer<const ATQNameOrDerived> FunctionRefImpl::getName(const DynamicContext *context) const
{
  // Only the local name is tested: a null URI alone is a name in no namespace.
  if(localname_ == 0) return 0;
  return context->getItemFactory()->createQName(uri_, prefix_, localname_, context);
}

Result FunctionRefImpl::execute(const std::vector<Result> &args, DynamicContext *context,
                                const LocationInfo *location) const
{
  // Too many arguments are refused as well as too few, so the loop below finds a value in args for
  // each open parameter.
  if(args.size() != getNumArgs()) {
    xercesc::XMLBuffer buf;
    buf.set(u"The function item invoked does not accept ");
    appendNumber(args.size(), buf);
    buf.append(u" arguments - found item of type ");
    typeToBuffer(context, buf);
    VINTREL_RAISE_TEXT(PartialApplyArity, buf.getRawBuffer(), location);
  }
  // The parameters in front of the captured variables; the closure copies
  // what the instance reads, so the scope may end here.
  VarStoreImpl scope(context->getMemoryManager(), &varStore_);
  // args follows the open list, not the original numbering: with 0, 2 open, args[1] is bound to
  // #arg2.
  for(size_t i = 0; i < signature_.size(); ++i)
    scope.setVar(0, argName(signature_[i], context->getMemoryManager()), args[i], ResultBufferImpl::UNLIMITED_COUNT);
  return ClosureResult::create(instance_, context, &scope);
}

FunctionRef::Ptr FunctionRefImpl::partialApply(AdoptedResult arg, unsigned int argumentNumber,
                                               DynamicContext *context, const LocationInfo *location) const
{
  // argumentNumber counts from one among the parameters still open; the constructor takes the same
  // place counted from zero.
  if(getNumArgs() < argumentNumber) {
    xercesc::XMLBuffer buf;
    buf.set(u"The function item argument to fn:partial-apply() must have an arity of at least ");
    appendNumber(argumentNumber, buf);
    buf.append(u" - found item of type ");
    typeToBuffer(context, buf);
    VINTREL_RAISE_TEXT(PartialApplyArity, buf.getRawBuffer(), location);
  }
  return new FunctionRefImpl(this, arg, argumentNumber - 1, context);
}

ASTNode *FunctionRefImpl::createInstance(const XMLCh *uri, const XMLCh *localname, unsigned int numArgs,
                                         StaticContext *context, const LocationInfo *location)
{
  XPath2MemoryManager *mm = context->getMemoryManager();
  ASTNode *result = context->lookUpFunction(uri, localname, placeholders(numArgs, mm, location));
  // Null when the lookup finds no such function; the caller gets it unchanged.
  if(result != 0) result->setLocationInfo(location);
  return result;
}

ASTNode *FunctionRefImpl::createInstance(const FuncFactory *factory, unsigned int numArgs, XPath2MemoryManager *mm,
                                         const LocationInfo *location)
{
  ASTNode *result = factory->createInstance(placeholders(numArgs, mm, location), mm);
  result->setLocationInfo(location);
  return result;
}
