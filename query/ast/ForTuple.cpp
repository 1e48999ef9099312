// ForTuple: name resolution, tuple bounds, forgetting unread variables, and
// its stream, which binds one item (and its position) per tuple.
//
// Positions count in 64 bits: a for over more than 2^31 items still numbers
// them correctly. Positions up to INT_MAX use the memory manager's shared
// integers, larger ones are made from the number.
#include "ast/ForTuple.hpp"

#include <climits>

#include "ast/ASTWalker.hpp"
#include "ast/ExpressionDepth.hpp"
#include "m_apm.h"

#include <xercesc/framework/XMLBuffer.hpp>

#include "ast/ASTNode.hpp"
#include "ast/TupleResult.hpp"
#include "context/ContextHelpers.hpp"
#include "context/DynamicContext.hpp"
#include "context/ItemFactory.hpp"
#include "context/StaticContext.hpp"
#include "context/VariableNameMatch.hpp"
#include "exceptions/ExceptionClasses.hpp"
#include "items/ATDecimalOrDerived.hpp"
#include "memory/XPath2NSUtils.hpp"
#include "memory/XPath2Utils.hpp"
#include "memory/XPath2MemoryManager.hpp"
#include "exceptions/ErrorTable.hpp"

XERCES_CPP_NAMESPACE_USE

namespace {

class ForTupleResult : public TupleResult
{
public:
  ForTupleResult(const ForTuple *ast, const TupleResult::Ptr &parent, uint64_t positionsBefore)
    : TupleResult(ast), ast_(ast), parent_(parent), positionsBefore_(positionsBefore), position_(positionsBefore) {}

  virtual Result getVar(const XMLCh *namespaceURI, const XMLCh *name) const
  {
    if(const Item::Ptr *item = bound(namespaceURI, name)) return Result(*item);
    return parent_->getVar(namespaceURI, name);
  }

  virtual Item::Ptr getSoleItem(const XMLCh *namespaceURI, const XMLCh *name) const
  {
    if(const Item::Ptr *item = bound(namespaceURI, name)) return *item;
    return parent_->getSoleItem(namespaceURI, name);
  }

  // The item this clause binds to the name, or null.
  const Item::Ptr *bound(const XMLCh *namespaceURI, const XMLCh *name) const
  {
    if(ast_->getVarName() != 0 && sameVariable(namespaceURI, name, ast_->getVarURI(), ast_->getVarName()))
      return &item_;
    if(ast_->getPosName() != 0 && sameVariable(namespaceURI, name, ast_->getPosURI(), ast_->getPosName()))
      return &posItem_;
    return 0;
  }

  virtual void getInScopeVariables(VarNames &variables) const
  {
    variables.push_back(VarNames::value_type(ast_->getVarURI(), ast_->getVarName()));
    if(ast_->getPosName() != 0) variables.push_back(VarNames::value_type(ast_->getPosURI(), ast_->getPosName()));
    parent_->getInScopeVariables(variables);
  }

  virtual bool next(DynamicContext *context)
  {
    AutoVariableStoreReset reset(context, parent_.get());
    // A node item that nothing but the variable holds any more may be
    // renewed in place for the next node.
    values_->nextInto(item_, context);
    if(item_.isNull() && !nextParentTuple(reset, context)) return false;
    // The position's integer reads no variable: the store is restored once,
    // on return.
    if(ast_->getPosName() != 0) {
      ++position_;
      posItem_ = ForTuple::positionItem(position_, context);
    }
    return true;
  }

private:
  // Moves on to the parent's next tuple that gives the expression an item,
  // and binds that item; false when the parent has no more tuples. Apart
  // from next(), which then saves and restores less on every item.
  __attribute__((noinline)) bool nextParentTuple(AutoVariableStoreReset &reset, DynamicContext *context)
  {
    do {
      context->testInterrupt();
      reset.reset();
      if(!parent_->next(context)) return false;
      context->setVariableStore(parent_.get());
      values_ = ast_->getExpression()->createResult(context, 0);
      position_ = positionsBefore_;
      values_->nextInto(item_, context);
    } while(item_.isNull());
    return true;
  }

  const ForTuple *ast_;
  TupleResult::Ptr parent_;
  Result values_;
  Item::Ptr item_;
  Item::Ptr posItem_;
  const uint64_t positionsBefore_;
  uint64_t position_;
};

// Splits a written name into (URI, local name) in `context`.
void resolveName(const XMLCh *qname, StaticContext *context, const LocationInfo *location, const XMLCh *&uri,
                 const XMLCh *&name)
{
  const XMLCh *prefix = XPath2NSUtils::getPrefix(qname, context->getMemoryManager());
  uri = prefix == 0 || *prefix == 0 ? 0 : context->getUriBoundToPrefix(prefix, location);
  name = XPath2NSUtils::getLocalName(qname);
}

} // namespace

Item::Ptr ForTuple::positionItem(uint64_t position, DynamicContext *context)
{
  ItemFactory *factory = context->getItemFactory();
  if(position <= static_cast<uint64_t>(INT_MAX)) return factory->createInteger(static_cast<int>(position), context);
  return factory->createInteger(MAPM(static_cast<unsigned long long>(position)), context);
}

ForTuple::ForTuple(TupleNode *parent, const XMLCh *varQName, const XMLCh *posQName, ASTNode *expr,
                   XPath2MemoryManager *mm)
  : TupleNode(FOR, parent, mm), varQName_(varQName), varURI_(0), varName_(0), posQName_(posQName), posURI_(0),
    posName_(0), varSrc_(mm), posSrc_(mm), expr_(expr)
{
}

ForTuple::ForTuple(TupleNode *parent, const XMLCh *varURI, const XMLCh *varName, const XMLCh *posURI,
                   const XMLCh *posName, ASTNode *expr, XPath2MemoryManager *mm)
  : TupleNode(FOR, parent, mm), varQName_(0), varURI_(varURI), varName_(varName), posQName_(0), posURI_(posURI),
    posName_(posName), varSrc_(mm), posSrc_(mm), expr_(expr)
{
}

TupleNode *ForTuple::staticResolution(StaticContext *context)
{
  ExpressionDepth depth(this);
  setParent(getParent()->staticResolution(context));

  if(varQName_ != 0) resolveName(varQName_, context, this, varURI_, varName_);
  if(posQName_ != 0 && *posQName_ != 0) {
    resolveName(posQName_, context, this, posURI_, posName_);
    if(XPath2Utils::equals(posName_, varName_) && XPath2Utils::equals(posURI_, varURI_)) {
      XMLBuffer buf(1023);
      buf.append(u"The positional variable with name {");
      if(posURI_ != 0) buf.append(posURI_);
      buf.append(u'}');
      buf.append(posName_);
      VINTREL_RAISE_TEXT(PositionVariableConflict, buf.getRawBuffer(), this);
    }
  }

  expr_ = expr_->staticResolution(context);
  return this;
}

TupleNode *ForTuple::staticTypingImpl(StaticContext *)
{
  if(expr_->getStaticAnalysis().isUpdating())
    VINTREL_RAISE(UpdatingForExpression, this);

  const StaticType &type = expr_->getStaticAnalysis().getStaticType();
  setMin(StaticType::multiplyMin(getParent()->getMin(), type.getMin()));
  setMax(StaticType::multiplyMax(getParent()->getMax(), type.getMax()));
  return this;
}

TupleNode *ForTuple::staticTypingTeardown(StaticContext *context, StaticAnalysis &usedSrc)
{
  // A variable nothing after the clause reads is not bound at all.
  if(varName_ != 0 && !usedSrc.removeVariable(varURI_, varName_)) {
    varURI_ = 0;
    varName_ = 0;
  }
  if(posName_ != 0 && !usedSrc.removeVariable(posURI_, posName_)) {
    posURI_ = 0;
    posName_ = 0;
  }
  usedSrc.add(expr_->getStaticAnalysis());
  setParent(getParent()->staticTypingTeardown(context, usedSrc));
  return this;
}

RefCountPointer<TupleResult> ForTuple::createResult(DynamicContext *context) const
{
  return createResultAfter(0, context);
}

RefCountPointer<TupleResult> ForTuple::createResultAfter(uint64_t positionsBefore, DynamicContext *context) const
{
  TupleResult::Ptr parent = getParent()->createResult(context);
  return new ForTupleResult(this, parent, positionsBefore);
}

// ------------------------------------------------------------ passes
// The walk over this kind's operands (walkChildren), its copy and its
// release, where it owns more than its operands.

void ForTuple::walkChildren(ASTWalker &walker)
{
  setParent(walker.walkClause(getParent()));
  setExpression(walker.walk(const_cast<ASTNode *>(getExpression())));
}

TupleNode *ForTuple::copy(DynamicContext *context) const
{
  XPath2MemoryManager *mm = context->getMemoryManager();
  ForTuple *result = new(mm) ForTuple(getParent(), getVarURI(), getVarName(), getPosURI(),
                                       getPosName(), getExpression(), mm);
  finishCopy(result, context);
  result->getVarSRC().copy(getVarSRC());
  result->getPosSRC().copy(getPosSRC());
  return result;
}

