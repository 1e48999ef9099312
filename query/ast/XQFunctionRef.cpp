// XQFunctionRef: resolution to a call over placeholders, and the function
// item.
#include "ast/XQFunctionRef.hpp"

#include <string>

#include "ast/ASTWalker.hpp"
#include "ast/ExpressionDepth.hpp"
#include "context/DynamicContext.hpp"
#include "context/StaticContext.hpp"
#include "exceptions/ExceptionClasses.hpp"
#include "ast/FunctionRefImpl.hpp"
#include "memory/XPath2MemoryManager.hpp"
#include "memory/XPath2NSUtils.hpp"
#include "exceptions/ErrorTable.hpp"

XQFunctionRef::XQFunctionRef(const XMLCh *qname, unsigned int numArgs, XPath2MemoryManager *memMgr)
  : ASTNodeImpl(FUNCTION_REF, memMgr), qname_(qname), prefix_(0), uri_(0), name_(0), numArgs_(numArgs),
    instance_(0)
{
}

XQFunctionRef::XQFunctionRef(const XMLCh *uri, const XMLCh *name, unsigned int numArgs, ASTNode *instance,
                             XPath2MemoryManager *memMgr)
  : ASTNodeImpl(FUNCTION_REF, memMgr), qname_(0), prefix_(0), uri_(uri), name_(name), numArgs_(numArgs),
    instance_(instance)
{
}

ASTNode *XQFunctionRef::staticResolution(StaticContext *context)
{
  ExpressionDepth depth(this);
  if(qname_ != 0) {
    prefix_ = XPath2NSUtils::getPrefix(qname_, context->getMemoryManager());
    name_ = XPath2NSUtils::getLocalName(qname_);
    uri_ = prefix_ != 0 && *prefix_ != 0 ? context->getUriBoundToPrefix(prefix_, this) : context->getDefaultFuncNS();
  }
  if(instance_ == 0) instance_ = FunctionRefImpl::createInstance(uri_, name_, numArgs_, context, this);
  if(instance_ == 0) {
    std::u16string message = u"A function called {";
    if(uri_ != 0) message += uri_;
    message += u"}";
    message += name_;
    message += u" with ";
    for(char c : std::to_string(numArgs_)) message += static_cast<char16_t>(c);
    VINTREL_RAISE_TEXT(FunctionNotDefined, message.c_str(), this);
  }
  instance_ = instance_->staticResolution(context);
  return this;
}

ASTNode *XQFunctionRef::staticTypingImpl(StaticContext *)
{
  src_.clear();
  src_.getStaticType() =
    StaticType(getMemoryManager(), numArgs_, instance_->getStaticAnalysis().getStaticType(), 1, 1);
  return this;
}

Result XQFunctionRef::createResult(DynamicContext *context, int) const
{
  return Result(Item::Ptr(new FunctionRefImpl(prefix_, uri_, name_, instance_, numArgs_, context)));
}

// ------------------------------------------------------------ passes
// The walk over this kind's operands (walkChildren), its copy and its
// release, where it owns more than its operands.

void XQFunctionRef::walkChildren(ASTWalker &walker)
{
  if(getInstance() != 0) setInstance(walker.walk(getInstance()));
}

ASTNode *XQFunctionRef::copy(DynamicContext *context) const
{
  XPath2MemoryManager *mm = context->getMemoryManager();
  XQFunctionRef *result =
    new(mm) XQFunctionRef(getURI(), getName(), getNumArgs(), getInstance(), mm);
  return finishCopy(result, context);
}

