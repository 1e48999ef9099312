// XQMap: resolution and typing of the simple map, the focus form over
// NavStepResult and the variable form over MapResult.
#include "ast/XQMap.hpp"

#include "ast/ASTWalker.hpp"
#include "ast/ExpressionDepth.hpp"
#include "ast/NavStepResult.hpp"
#include "ast/XQNav.hpp"
#include "ast/XQVariable.hpp"
#include "context/ContextHelpers.hpp"
#include "context/DynamicContext.hpp"
#include "runtime/Sequence.hpp"
#include "runtime/SequenceResult.hpp"
#include "memory/XPath2Utils.hpp"
#include "memory/XPath2MemoryManager.hpp"

// Runs the map lazily: createResult hands the first operand's result and the second operand to an
// object that pulls one item at a time. A null name_ selects the focus form everywhere, any other
// value the variable form, in which MapResult makes itself the context's variable store while the
// second operand runs. Typing reads the analyses of both operands, so it follows their resolution,
// and it may replace the whole map by its first operand. MapResult keeps the current item, the
// open inner result and the enclosing store between pulls.
XQMap::XQMap(ASTNode *arg1, ASTNode *arg2, XPath2MemoryManager *memMgr)
  : ASTNodeImpl(MAP, memMgr), arg1_(arg1), arg2_(arg2), uri_(0), name_(0), varSrc_(memMgr)
{
}

XQMap::XQMap(ASTNode *arg1, ASTNode *arg2, const XMLCh *uri, const XMLCh *name, XPath2MemoryManager *memMgr)
  : ASTNodeImpl(MAP, memMgr), arg1_(arg1), arg2_(arg2), uri_(uri), name_(name), varSrc_(memMgr)
{
}

ASTNode *XQMap::staticResolution(StaticContext *context)
{
  ExpressionDepth depth(this);
  // Both operands must be set by now. Either may come back as a different node, so the returned
  // pointers are stored.
  arg1_ = arg1_->staticResolution(context);
  arg2_ = arg2_->staticResolution(context);
  return this;
}

ASTNode *XQMap::staticTypingImpl(StaticContext *)
{
  const StaticAnalysis &first = arg1_->getStaticAnalysis();
  const StaticAnalysis &second = arg2_->getStaticAnalysis();
  src_.clear();
  // What the map itself supplies to the second operand, the variable or the focus, must not be
  // reported as a need of the surrounding scope. The first operand is evaluated outside the
  // binding, so it is added whole.
  if(name_ != 0)
    src_.addExceptVariable(uri_, name_, second);
  else
    src_.addExceptContextFlags(second);
  src_.add(first);

  src_.getStaticType() = second.getStaticType();
  // If the first operand gives 2 to 3 items and the second 0 to 2 for each, the map gives 0 to 6.
  src_.getStaticType().multiply(first.getStaticType().getMin(), first.getStaticType().getMax());
  src_.setProperties(XQNav::combineProperties(first.getProperties(), second.getProperties()));

  // A map that hands each item straight back is its first operand.
  if(name_ != 0) {
    // Both URI and name must match: mapping $x to $x is the identity, mapping it to some other
    // variable is not.
    if(arg2_->getType() == VARIABLE) {
      const XQVariable *var = static_cast<const XQVariable *>(arg2_);
      if(XPath2Utils::equals(var->getURI(), uri_) && XPath2Utils::equals(var->getName(), name_))
        return substitute(arg1_);
    }
  }
  else if(arg2_->getType() == CONTEXT_ITEM)
    return substitute(arg1_);
  return this;
}

Result XQMap::createResult(DynamicContext *context, int) const
{
  Result parent = arg1_->createResult(context, 0);
  if(name_ != 0) return new MapResult(parent, arg2_, uri_, name_);

  if(arg2_->getStaticAnalysis().isContextSizeUsed()) {
    // The size must be known before the first item is mapped.
    Sequence seq = parent->toSequence(context);
    // Reading the whole first operand into memory is the price of the size, paid only when the
    // second operand uses it. Otherwise 0 is passed and the items stay lazy.
    uint64_t size = seq.getLength();
    return new NavStepResult(new SequenceResult(this, seq), arg2_, size);
  }
  return new NavStepResult(parent, arg2_, 0);
}

MapResult::MapResult(AdoptedResult parent, const ASTNode *ast, const XMLCh *uri, const XMLCh *name)
  : ResultImpl(ast), parent_(parent), ast_(ast), uri_(uri), name_(name), scope_(0)
{
}

Item::Ptr MapResult::next(DynamicContext *context)
{
  // Must come before the guard, which installs this object as the store. Taken afterwards, scope_
  // would point back here and getVar would call itself without end.
  if(scope_ == 0) scope_ = context->getVariableStore();
  AutoVariableStoreReset reset(context, this);

  while(true) {
    Item::Ptr result = result_->next(context);
    if(result.notNull()) return result;

    context->testInterrupt();
    // The first operand sees the enclosing scope, not the bound variable.
    context->setVariableStore(scope_);
    item_ = parent_->next(context);
    if(item_.isNull()) {
      result_ = Result(0);
      return 0;
    }
    // Set again before the second operand is started, since that may already read the bound
    // variable. An item that maps to nothing just sends the loop on to the next one.
    context->setVariableStore(this);
    result_ = ast_->createResult(context, 0);
  }
}

Result MapResult::getVar(const XMLCh *namespaceURI, const XMLCh *name) const
{
  // Tested before the enclosing store, so the bound variable hides an outer one of the same name.
  if(XPath2Utils::equals(name, name_) && XPath2Utils::equals(namespaceURI, uri_)) return Result(item_);
  return scope_->getVar(namespaceURI, name);
}

void MapResult::getInScopeVariables(VarNames &variables) const
{
  variables.push_back(VarNames::value_type(uri_, name_));
  // Unlike getVar, this allows for being asked before the first pull, when no enclosing store is
  // known yet.
  if(scope_ != 0) scope_->getInScopeVariables(variables);
}

// ------------------------------------------------------------ passes
// The walk over this kind's operands (walkChildren), its copy and its
// release, where it owns more than its operands.

void XQMap::walkChildren(ASTWalker &walker)
{
  setArg1(walker.walk(getArg1()));
  setArg2(walker.walk(getArg2()));
}

ASTNode *XQMap::copy(DynamicContext *context) const
{
  XPath2MemoryManager *mm = context->getMemoryManager();
  XQMap *result = getName() == 0
                    ? new(mm) XQMap(getArg1(), getArg2(), mm)
                    : new(mm) XQMap(getArg1(), getArg2(), getURI(), getName(), mm);
  finishCopy(result, context);
  // The constructors do not take this analysis, so it is copied by hand.
  result->getVarSRC().copy(getVarSRC());
  return result;
}

void XQMap::release()
{
  // The operands and the analysis go first; the node's members must not be touched once
  // releaseNode has run.
  releaseOperands();
  getVarSRC().clear();
  releaseNode();
}
