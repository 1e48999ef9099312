// WhereTuple: condition wrapping, the and-split, hoisting and the filtering
// stream.
#include "ast/WhereTuple.hpp"

#include "ast/ASTWalker.hpp"
#include "ast/ExpressionDepth.hpp"
#include "ast/ForTuple.hpp"
#include "ast/LetTuple.hpp"
#include "ast/TupleResult.hpp"
#include "ast/XQEffectiveBooleanValue.hpp"
#include "ast/XQOperator.hpp"
#include "context/ContextHelpers.hpp"
#include "context/DynamicContext.hpp"
#include "context/SingleVarStore.hpp"
#include "context/StaticContext.hpp"
#include "exceptions/ExceptionClasses.hpp"
#include "ast/FunctionCardinality.hpp"
#include "ast/FunctionContains.hpp"
#include "items/ATBooleanOrDerived.hpp"
#include "ast/And.hpp"
#include "ast/EqualityJoin.hpp"
#include "ast/GeneralComp.hpp"
#include "memory/XPath2MemoryManager.hpp"
#include "memory/XPath2Utils.hpp"
#include "exceptions/ErrorTable.hpp"

namespace {

bool isAnd(const ASTNode *node)
{
  return node->getType() == ASTNode::OPERATOR &&
         static_cast<const XQOperator *>(node)->getOperatorName() == And::name;
}

// Whether a where clause reading what `src` records may move above `parent`.
bool whereMayMoveAbove(const StaticAnalysis &src, const TupleNode *parent)
{
  switch(parent->getType()) {
  case TupleNode::CONTEXT_TUPLE: return false;
  case TupleNode::FOR: {
    const ForTuple *f = static_cast<const ForTuple *>(parent);
    if(f->getVarName() != 0 && src.isVariableUsed(f->getVarURI(), f->getVarName())) return false;
    if(f->getPosName() != 0 && src.isVariableUsed(f->getPosURI(), f->getPosName())) return false;
    return true;
  }
  case TupleNode::LET: {
    const LetTuple *l = static_cast<const LetTuple *>(parent);
    return !src.isVariableUsed(l->getVarURI(), l->getVarName());
  }
  case TupleNode::WHERE: return whereMayMoveAbove(src, parent->getParent());
  default: return true;
  }
}

class WhereTupleResult : public TupleResult
{
public:
  WhereTupleResult(const WhereTuple *ast, const TupleResult::Ptr &parent)
    : TupleResult(ast), ast_(ast), parent_(parent), comparison_(generalComparison(ast->getExpression())),
      way_(comparison_ != 0 ? comparison_->way() : GeneralComp::Way()),
      emptiness_(ast->getExpression()->getType() == ASTNode::FUNCTION
                   ? dynamic_cast<const EmptinessFunction *>(ast->getExpression())
                   : 0),
      contains_(containsCall(ast->getExpression()))
  {
  }

  virtual Result getVar(const XMLCh *namespaceURI, const XMLCh *name) const
  {
    return parent_->getVar(namespaceURI, name);
  }

  virtual Item::Ptr getSoleItem(const XMLCh *namespaceURI, const XMLCh *name) const
  {
    return parent_->getSoleItem(namespaceURI, name);
  }

  virtual void getInScopeVariables(VarNames &variables) const { parent_->getInScopeVariables(variables); }

  virtual bool next(DynamicContext *context)
  {
    while(parent_->next(context)) {
      context->testInterrupt();
      AutoVariableStoreReset reset(context, parent_.get());
      if(holds(context)) return true;
    }
    return false;
  }

private:
  static const GeneralComp *generalComparison(const ASTNode *test)
  {
    if(test->getType() != ASTNode::OPERATOR ||
       static_cast<const XQOperator *>(test)->getOperatorName() != GeneralComp::name)
      return 0;
    return static_cast<const GeneralComp *>(test);
  }

  // fn:contains is made with its own name array: a comparison of addresses.
  static const FunctionContains *containsCall(const ASTNode *test)
  {
    if(test->getType() != ASTNode::FUNCTION ||
       static_cast<const XQFunction *>(test)->getFunctionName() != FunctionContains::name)
      return 0;
    return static_cast<const FunctionContains *>(test);
  }

  // Whether the test holds for the current tuple.
  bool holds(DynamicContext *context) const
  {
    if(comparison_ != 0) return comparison_->isTrue(way_, context);
    if(emptiness_ != 0) return emptiness_->isTrue(context);
    if(contains_ != 0) return contains_->isTrue(context);
    Item::Ptr value = ast_->getExpression()->createResult(context, 0)->next(context);
    return value.notNull() && static_cast<const ATBooleanOrDerived *>(value.get())->isTrue();
  }

  const WhereTuple *ast_;
  TupleResult::Ptr parent_;
  // A general comparison or a call of fn:empty, fn:exists or fn:contains
  // as the test, whose answer is read without its boolean item; null for
  // another test.
  const GeneralComp *comparison_;
  // How the comparison reads its operands.
  const GeneralComp::Way way_;
  const EmptinessFunction *emptiness_;
  const FunctionContains *contains_;
};

// `for $t in S where K($t) = P` answered from the dynamic context's index
// over S (see EqualityJoin.hpp): the tuples of the items that pass, in S's
// order and with their positions; or, where the index cannot answer, the
// plain chain of the two clauses. Everything is decided at the first
// tuple asked for, where the plain chain would begin its work.
class JoinTupleResult : public TupleResult
{
public:
  JoinTupleResult(const WhereTuple *ast, const EqualityJoinCondition &join)
    : TupleResult(ast), ast_(ast), for_(static_cast<const ForTuple *>(ast->getParent())), join_(join),
      started_(false), next_(0)
  {
  }

  virtual Result getVar(const XMLCh *namespaceURI, const XMLCh *name) const
  {
    if(plain_.notNull()) return plain_->getVar(namespaceURI, name);
    if(XPath2Utils::equals(name, for_->getVarName()) && XPath2Utils::equals(namespaceURI, for_->getVarURI()))
      return Result(item_);
    if(for_->getPosName() != 0 && XPath2Utils::equals(name, for_->getPosName()) &&
       XPath2Utils::equals(namespaceURI, for_->getPosURI()))
      return Result(posItem_);
    return parent_->getVar(namespaceURI, name);
  }

  virtual void getInScopeVariables(VarNames &variables) const
  {
    if(plain_.notNull()) return plain_->getInScopeVariables(variables);
    variables.push_back(VarNames::value_type(for_->getVarURI(), for_->getVarName()));
    if(for_->getPosName() != 0) variables.push_back(VarNames::value_type(for_->getPosURI(), for_->getPosName()));
    parent_->getInScopeVariables(variables);
  }

  virtual bool next(DynamicContext *context)
  {
    if(!started_) start(context);
    if(plain_.notNull()) return plain_->next(context);
    context->testInterrupt();
    if(next_ >= positions_.size()) {
      index_.reset();
      item_ = 0;
      return false;
    }
    const uint32_t position = positions_[next_++];
    item_ = index_->item(position);
    if(for_->getPosName() != 0) posItem_ = ForTuple::positionItem(position + 1, context);
    return true;
  }

private:
  void start(DynamicContext *context)
  {
    started_ = true;
    parent_ = for_->getParent()->createResult(context);
    // The context tuple: exactly one.
    if(!parent_->next(context)) return;
    AutoVariableStoreReset reset(context, parent_.get());
    const ASTNode *expr = for_->getExpression();
    auto s = [&]() -> Result { return expr->createResult(context, 0); };
    auto keyOf = [&](const Item::Ptr &item) -> Sequence {
      AutoVariableStoreReset inner(context);
      SingleVarStore var;
      var.value = Sequence(item, context->getMemoryManager());
      var.setAsVariableStore(for_->getVarURI(), for_->getVarName(), context);
      return join_.key->createResult(context, 0)->toSequence(context);
    };
    auto probe = [&]() -> Result { return join_.probe->createResult(context, 0); };
    if(!equalityJoin(ast_, std::vector<Item::Ptr>(), expr, true, s, keyOf, probe, context, index_, positions_,
                     join_.probe)) {
      index_.reset();
      reset.reset();
      // The clauses as they are chained without an index.
      plain_ = new WhereTupleResult(ast_, for_->createResult(context));
    }
  }

  const WhereTuple *ast_;
  const ForTuple *for_;
  const EqualityJoinCondition join_;
  bool started_;
  TupleResult::Ptr parent_;
  TupleResult::Ptr plain_;
  std::shared_ptr<const EqualityJoinIndex> index_;
  std::vector<uint32_t> positions_;
  size_t next_;
  Item::Ptr item_;
  Item::Ptr posItem_;
};

}

WhereTuple::WhereTuple(TupleNode *parent, ASTNode *expr, XPath2MemoryManager *mm)
  : TupleNode(WHERE, parent, mm), expr_(expr)
{
}

TupleNode *WhereTuple::staticResolution(StaticContext *context)
{
  ExpressionDepth depth(this);
  setParent(getParent()->staticResolution(context));
  // An "and" wraps each of its operands itself, and is split at typing.
  if(!isAnd(expr_)) {
    ASTNode *ebv = new(context->getMemoryManager()) XQEffectiveBooleanValue(expr_, context->getMemoryManager());
    ebv->setLocationInfo(this);
    expr_ = ebv;
  }
  expr_ = expr_->staticResolution(context);
  return this;
}

TupleNode *WhereTuple::staticTypingImpl(StaticContext *context)
{
  if(expr_->getStaticAnalysis().isUpdating())
    VINTREL_RAISE(UpdatingWhereExpression, this);

  if(context != 0 && isAnd(expr_)) {
    // One clause per operand, the first nearest the earlier clauses; each
    // may then move up on its own.
    XQOperator *conjunction = static_cast<XQOperator *>(expr_);
    VectorOfASTNode &args = const_cast<VectorOfASTNode &>(conjunction->getArguments());
    TupleNode *result = getParent();
    for(VectorOfASTNode::iterator i = args.begin(); i != args.end(); ++i) {
      WhereTuple *clause = new(getMemoryManager()) WhereTuple(result, *i, getMemoryManager());
      clause->setLocationInfo(this);
      *i = 0;
      result = clause->staticTypingImpl(context);
    }
    // The operands now belong to the new clauses: the emptied "and" and this
    // clause go back to the memory manager on their own.
    args.clear();
    conjunction->release();
    setParent(0);
    expr_ = 0;
    release();
    return result;
  }

  if(whereMayMoveAbove(expr_->getStaticAnalysis(), getParent())) return moveAboveParent(context);

  setMin(0);
  setMax(getParent()->getMax());
  return this;
}

TupleNode *WhereTuple::staticTypingTeardown(StaticContext *context, StaticAnalysis &usedSrc)
{
  usedSrc.add(expr_->getStaticAnalysis());
  setParent(getParent()->staticTypingTeardown(context, usedSrc));
  return this;
}

bool WhereTuple::joinCondition(EqualityJoinCondition &join) const
{
  if(getParent()->getType() != TupleNode::FOR) return false;
  const ForTuple *f = static_cast<const ForTuple *>(getParent());
  if(f->getVarName() == 0 || f->getParent()->getType() != TupleNode::CONTEXT_TUPLE) return false;
  return join.recognise(
    expr_,
    [f](const StaticAnalysis &a) {
      const StaticAnalysis::VarEntry *v = a.variablesUsed();
      return !a.areContextFlagsUsed() && v != 0 && v->prev == 0 &&
             a.isVariableUsed(f->getVarURI(), f->getVarName());
    },
    [f](const StaticAnalysis &a) {
      return !a.isVariableUsed(f->getVarURI(), f->getVarName()) &&
             (f->getPosName() == 0 || !a.isVariableUsed(f->getPosURI(), f->getPosName()));
    });
}

RefCountPointer<TupleResult> WhereTuple::createResult(DynamicContext *context) const
{
  EqualityJoinCondition join;
  if(joinCondition(join)) return new JoinTupleResult(this, join);
  return new WhereTupleResult(this, getParent()->createResult(context));
}

// ------------------------------------------------------------ passes
// The walk over this kind's operands (walkChildren), its copy and its
// release, where it owns more than its operands.

void WhereTuple::walkChildren(ASTWalker &walker)
{
  setParent(walker.walkClause(getParent()));
  setExpression(walker.walk(getExpression()));
}

TupleNode *WhereTuple::copy(DynamicContext *context) const
{
  XPath2MemoryManager *mm = context->getMemoryManager();
  WhereTuple *result = new(mm) WhereTuple(getParent(), getExpression(), mm);
  return finishCopy(result, context);
}

