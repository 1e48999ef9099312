// XQUserFunctionInstance: argument conversion, the analysis of a call and
// the evaluation of the body (as a tail step) or of the external
// implementation.
#include "functions/XQUserFunctionInstance.hpp"

#include "ast/ASTWalker.hpp"
#include "ast/ExpressionDepth.hpp"
#include "ast/XQTreatAs.hpp"
#include "context/ContextHelpers.hpp"
#include "context/DynamicContext.hpp"
#include "context/VarStoreImpl.hpp"
#include "exceptions/ErrorTable.hpp"
#include "ast/XQUserFunction.hpp"
#include "memory/XPath2MemoryManager.hpp"
#include "runtime/CallDepth.hpp"
#include "ast/ClosureResult.hpp"
#include "runtime/ResultBufferImpl.hpp"
#include "runtime/Sequence.hpp"
#include "schema/SequenceType.hpp"

namespace {

// What a call changes in the context while it starts its body: a scope
// holding the parameters, the module's document cache and, for a function
// that is not a template, no regex groups. Everything is put back when the
// guard dies.
class CallScope
{
public:
  CallScope(const XQUserFunctionInstance *call, DynamicContext *context, bool installStore, bool tailCall = false)
    : store_(context->getMemoryManager(), call->parentScope(context)), docCache_(context),
      varStore_(context), groups_(context)
  {
    const XQUserFunction *func = call->getFunctionDefinition();
    call->evaluateArguments(store_, context, tailCall);
    if(func->getModuleDocumentCache() != 0) context->setDocumentCache(func->getModuleDocumentCache());
    if(installStore) context->setVariableStore(&store_);
    if(!func->isTemplate()) context->setRegexGroupStore(0);
  }

  const VarStoreImpl *store() const { return &store_; }

private:
  CallScope(const CallScope &);
  CallScope &operator=(const CallScope &);

  VarStoreImpl store_;
  AutoDocumentCacheReset docCache_;
  AutoVariableStoreReset varStore_;
  AutoRegexGroupStoreReset groups_;
};

class FunctionEvaluatorResult;

// The body's result while a call is evaluated: each pull is one level of
// CallDepth. The body's own tail steps (a branch of a conditional, say)
// stay inside it; when the body continues with another call in tail
// position, that call replaces this result, so a chain of tail calls
// neither nests nor counts.
class BodyResult : public ResultImpl
{
public:
  BodyResult(const Result &body, const LocationInfo *call) : ResultImpl(call), body_(body) {}

  virtual Item::Ptr nextOrTail(Result &tail, DynamicContext *context);

  // Whether `slot`, the place a call is asked to put its body's result in,
  // is the body result of the innermost call being evaluated: the call is
  // then in that call's tail position and replaces it.
  static bool isTailSlot(const Result *slot) { return slot == tailSlot_; }

private:
  Result body_;
  static thread_local const Result *tailSlot_;
};

thread_local const Result *BodyResult::tailSlot_ = 0;

// The items of `head`, then those of `rest`.
class PrefixResult : public ResultImpl
{
public:
  PrefixResult(const Sequence &head, const Result &rest, const LocationInfo *location)
    : ResultImpl(location), head_(head), rest_(rest), next_(0)
  {
  }

  virtual Item::Ptr next(DynamicContext *context)
  {
    if(next_ < head_.getLength()) return head_.item(next_++);
    return rest_->next(context);
  }

private:
  Sequence head_;
  Result rest_;
  size_t next_;
};

// The body's result, created at the first pull, replaces this one.
class FunctionEvaluatorResult : public ResultImpl
{
public:
  explicit FunctionEvaluatorResult(const XQUserFunctionInstance *call) : ResultImpl(call), call_(call) {}

  virtual Item::Ptr nextOrTail(Result &tail, DynamicContext *context)
  {
    context->testInterrupt();
    Result body(0);
    {
      CallScope scope(call_, context, false, BodyResult::isTailSlot(&tail));
      body = ClosureResult::create(call_->getFunctionDefinition()->getFunctionBody(), context, scope.store());
    }
    tail = new BodyResult(body, call_); // deletes this
    return 0;
  }

private:
  const XQUserFunctionInstance *call_;
};

Item::Ptr BodyResult::nextOrTail(Result &tail, DynamicContext *context)
{
  CallDepth depth(context, this);
  for(;;) {
    Item::Ptr item;
    {
      // Put back when the body's step returns or raises.
      struct SlotReset
      {
        const Result *outer = tailSlot_;
        ~SlotReset() { tailSlot_ = outer; }
      } reset;
      tailSlot_ = &body_;
      item = body_->nextOrTail(body_, context);
    }
    if(item.notNull()) return item;
    // A call in tail position is another call's result, started (a
    // closure hands its tail straight on) or not.
    const ResultImpl *next = body_.get();
    if(body_.isNull() || dynamic_cast<const BodyResult *>(next) != 0 ||
       dynamic_cast<const FunctionEvaluatorResult *>(next) != 0) {
      Result rest = body_;
      tail = rest; // deletes this
      return 0;
    }
  }
}

// The body's events, one level of CallDepth while they are generated.
class BodyEventGenerator : public ClosureEventGenerator
{
public:
  BodyEventGenerator(const XQUserFunctionInstance *call, DynamicContext *context, bool preserveNS,
                     bool preserveType)
    : ClosureEventGenerator(call->getFunctionDefinition()->getFunctionBody(), context, preserveNS, preserveType),
      call_(call)
  {
  }

  virtual EventGenerator::Ptr generateEvents(EventHandler *events, DynamicContext *context)
  {
    CallDepth depth(context, call_);
    return ClosureEventGenerator::generateEvents(events, context);
  }

private:
  const XQUserFunctionInstance *call_;
};

// The external implementation's result replaces this one.
class ExternalFunctionEvaluatorResult : public ResultImpl
{
public:
  explicit ExternalFunctionEvaluatorResult(const XQUserFunctionInstance *call) : ResultImpl(call), call_(call) {}

  virtual Item::Ptr nextOrTail(Result &tail, DynamicContext *context)
  {
    context->testInterrupt();
    Result value = call_->getFunctionDefinition()->getExternalFunction()->execute(call_, context);
    tail = value; // deletes this
    return 0;
  }

private:
  const XQUserFunctionInstance *call_;
};

// The value of an argument that yields at most one item. Once that item is
// read the argument's closure goes, with the variables it captured, so that
// a chain of calls each reading its parameter to compute the next argument
// does not keep every earlier call's arguments alive (nor release them
// recursively).
class OneItemArgument : public ResultImpl
{
public:
  OneItemArgument(AdoptedResult value, const LocationInfo *location) : ResultImpl(location), value_(value) {}

  virtual Item::Ptr next(DynamicContext *context)
  {
    if(value_.isNull()) return 0;
    Item::Ptr item = value_->next(context);
    value_ = Result(0);
    return item;
  }

private:
  Result value_;
};

} // namespace

XQUserFunctionInstance::XQUserFunctionInstance(const XQUserFunction *func, const VectorOfASTNode &args,
                                               XPath2MemoryManager *memMgr)
  : XQUserFunctionInstance(func, args, func->getFunctionBody() == 0 && func->getReturnType() != 0, memMgr)
{
}

XQUserFunctionInstance::XQUserFunctionInstance(const XQUserFunction *func, const VectorOfASTNode &args,
                                               bool addReturnCheck, XPath2MemoryManager *memMgr)
  : XQFunction(func->getName() == 0 ? u"" : func->getName(), 0, UNLIMITED, "", args, memMgr),
    addReturnCheck_(addReturnCheck), func_(func)
{
  setType(USER_FUNCTION);
  fURI_ = func->getURI();
}

ASTNode *XQUserFunctionInstance::staticResolution(StaticContext *context)
{
  ExpressionDepth depth(this);
  if(addReturnCheck_) {
    addReturnCheck_ = false;
    XPath2MemoryManager *mm = context->getMemoryManager();
    XQTreatAs *check = new(mm) XQTreatAs(this, func_->getReturnType(), mm);
    check->setLocationInfo(func_->getReturnType());
    return check->staticResolution(context);
  }
  const XQUserFunction::ArgumentSpecs *specs = func_->getArgumentSpecs();
  if(specs != 0)
    for(size_t i = 0; i < args_.size() && i < specs->size(); ++i) {
      SequenceType *type = (*specs)[i]->getDeclaredType();
      if(type != 0) args_[i] = type->convertFunctionArg(args_[i], context, false, args_[i]);
      args_[i] = args_[i]->staticResolution(context);
    }
  return this;
}

ASTNode *XQUserFunctionInstance::staticTypingImpl(StaticContext *)
{
  src_.clear();
  if(func_->getFunctionBody() != 0) {
    src_.copy(func_->getBodyStaticAnalysis());
    // What a declared function's body reads besides its parameters are
    // globals, which no binding around the call can capture: a `for $x`
    // round the call must not take the body's global $x for its own. The
    // call still depends on them, so it is never evaluated at compile time.
    if(func_->isGlobal()) {
      for(const StaticAnalysis::VarEntry *v = src_.variablesUsed(); v != 0; v = src_.variablesUsed()) {
        src_.removeVariable(v->uri, v->name);
        src_.forceNoFolding(true);
      }
    }
  }
  else {
    src_.getStaticType() = StaticType(StaticType::ITEM_TYPE, 0, StaticType::UNLIMITED);
    src_.forceNoFolding(true);
  }
  for(ASTNode *arg : args_) {
    if(arg->getStaticAnalysis().isUpdating()) {
      if(func_->isTemplate()) VINTREL_RAISE(UpdatingTemplateArgument, this);
      VINTREL_RAISE(UpdatingFunctionArgument, this);
    }
    src_.add(arg->getStaticAnalysis());
  }
  return this;
}

const VariableStore *XQUserFunctionInstance::parentScope(DynamicContext *context) const
{
  return func_->isGlobal() ? context->getGlobalVariableStore() : context->getVariableStore();
}

void XQUserFunctionInstance::evaluateArguments(VarStoreImpl &store, DynamicContext *context, bool tailCall) const
{
  const XQUserFunction::ArgumentSpecs *specs = func_->getArgumentSpecs();
  if(specs == 0) return;
  for(size_t i = 0; i < args_.size() && i < specs->size(); ++i) {
    const XQUserFunction::ArgumentSpec *spec = (*specs)[i];
    if(!spec->isReferenced()) continue;
    Result value = ClosureResult::create(args_[i], context);
    if(tailCall) {
      Sequence head(context->getMemoryManager());
      Item::Ptr item;
      while(head.getLength() < TAIL_ARGUMENT_ITEMS && (item = value->next(context)).notNull()) head.addItem(item);
      // The whole value when it was short; else its first items and a
      // closure over the rest.
      if(item.isNull()) value = Result(head);
      else value = new PrefixResult(head, value, args_[i]);
    }
    else if(args_[i]->getStaticAnalysis().getStaticType().getMax() <= 1)
      value = new OneItemArgument(value, args_[i]);
    store.setVar(spec->getURI(), spec->getName(), value, ResultBufferImpl::UNLIMITED_COUNT);
  }
}

Result XQUserFunctionInstance::createResult(DynamicContext *, int) const
{
  if(func_->getFunctionBody() != 0) return new FunctionEvaluatorResult(this);
  return new ExternalFunctionEvaluatorResult(this);
}

RefCountPointer<EventGenerator> XQUserFunctionInstance::generateEvents(EventHandler *events, DynamicContext *context,
                                                                       bool preserveNS, bool preserveType) const
{
  if(func_->getFunctionBody() == 0) return ASTNodeImpl::generateEvents(events, context, preserveNS, preserveType);
  context->testInterrupt();
  CallScope scope(this, context, true);
  return new BodyEventGenerator(this, context, preserveNS, preserveType);
}

PendingUpdateList XQUserFunctionInstance::createUpdateList(DynamicContext *context) const
{
  context->testInterrupt();
  if(func_->getFunctionBody() == 0) return func_->getExternalFunction()->executeUpdate(this, context);
  CallScope scope(this, context, true);
  CallDepth depth(context, this);
  return func_->getFunctionBody()->createUpdateList(context);
}

Result XQUserFunctionInstance::getArgument(size_t index, DynamicContext *context) const
{
  if(index >= func_->getMaxArgs() || index >= args_.size()) return Result(0);
  return args_[index]->createResult(context);
}

// ------------------------------------------------------------ passes
// The walk over this kind's operands (walkChildren), its copy and its
// release, where it owns more than its operands.

ASTNode *XQUserFunctionInstance::copy(DynamicContext *context) const
{
  XPath2MemoryManager *mm = context->getMemoryManager();
  XQUserFunctionInstance *result = new(mm) XQUserFunctionInstance(getFunctionDefinition(),
                                                                   getArguments(), getAddReturnCheck(),
                                                                   mm);
  return finishCopy(result, context);
}
