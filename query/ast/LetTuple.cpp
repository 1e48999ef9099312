// LetTuple: name resolution, hoisting above clauses it does not depend on,
// and its stream, which binds a buffered closure per tuple.
#include "ast/LetTuple.hpp"

#include <vector>

#include "ast/ASTNode.hpp"
#include "ast/ASTWalker.hpp"
#include "ast/ExpressionDepth.hpp"
#include "ast/ForTuple.hpp"
#include "ast/TupleResult.hpp"
#include "ast/XQNav.hpp"
#include "ast/XQVariable.hpp"
#include "context/ContextHelpers.hpp"
#include "context/DynamicContext.hpp"
#include "context/ItemFactory.hpp"
#include "context/StaticContext.hpp"
#include "context/VariableNameMatch.hpp"
#include "exceptions/ExceptionClasses.hpp"
#include "ast/FastXDMPath.hpp"
#include "ast/FastXDMSoleNode.hpp"
#include "ast/FunctionNumber.hpp"
#include "items/ATDoubleOrDerived.hpp"
#include "ast/ClosureResult.hpp"
#include "runtime/ResultBuffer.hpp"
#include "memory/XPath2NSUtils.hpp"
#include "memory/XPath2Utils.hpp"
#include "memory/XPath2MemoryManager.hpp"
#include "exceptions/ErrorTable.hpp"

namespace {

// The value of a path planned as a first step, one walk and number(.)
// mapped over the walk's nodes (XQNav::mappedWalk), made whole on its first
// read: the walk runs on the stack from the one node the first step gives,
// and each node's number is read in place, without a node item, a focus or
// a result per node. The first step is evaluated in the focus and document
// cache of the moment the value was bound (a variable's node is taken
// then). The items are those the path's own result gives, in its order:
// any other start (not one FastXDM node, or steps the stack walk does not
// take) and any node of a schema type, whose number may raise, leave the
// value to that result, read in the same environment. While every node's
// text is a plain number the values are kept as those numbers, each item
// made only when it is read, and lent as they are to a reader that needs
// only the values (plainDoubles).
class MappedNumberResult : public ResultImpl
{
public:
  // From `start`, the node of the first step, or (null) from evaluating
  // the first step when first read. Borrows the path.
  MappedNumberResult(const XQNav *path, const XQNav::MappedWalk &parts, const Item::Ptr &start,
                     DynamicContext *context)
    : ResultImpl(path), path_(path), parts_(parts), start_(start), contextItem_(context->getContextItem()),
      contextPosition_(context->getContextPosition()), contextSize_(context->getContextSize()),
      docCache_(context->getDocumentCache()), made_(false), taken_(0)
  {
  }

  ~MappedNumberResult() override { release(); }

  Item::Ptr next(DynamicContext *context) override
  {
    if(taken_ < numbers_.size()) {
      Item::Ptr item = context->getItemFactory()->createDouble(numbers_[taken_++].value(), context);
      if(taken_ == numbers_.size()) {
        numbers_.clear();
        taken_ = 0;
      }
      return item;
    }
    if(taken_ < items_.size()) {
      // The item's own reference goes with it.
      const Item *taken = items_[taken_++];
      Item::Ptr item(taken);
      taken->decrementRefCount();
      if(taken_ == items_.size()) {
        items_.clear();
        taken_ = 0;
      }
      return item;
    }
    if(made_) return 0;
    AutoDocumentCacheReset dcReset(context);
    context->setDocumentCache(docCache_);
    AutoContextInfoReset ciReset(context, contextItem_, contextPosition_, contextSize_);
    if(general_.isNull() && !make(context)) general_ = generalResult(context);
    if(general_.isNull()) return next(context);
    return general_->next(context);
  }

  bool plainDoubles(const FloatingPoint::PlainNumber *&numbers, size_t &count, DynamicContext *context) override
  {
    if(!made_) {
      if(!general_.isNull()) return false;
      AutoDocumentCacheReset dcReset(context);
      context->setDocumentCache(docCache_);
      AutoContextInfoReset ciReset(context, contextItem_, contextPosition_, contextSize_);
      if(!make(context)) {
        general_ = generalResult(context);
        return false;
      }
    }
    if(!items_.empty()) return false;
    numbers = numbers_.data() + taken_;
    count = numbers_.size() - taken_;
    return true;
  }

private:
  // Hands each node's number to the values; stops at a node of a schema
  // type.
  class Numbers : public FastXDMPathResult::Visitor
  {
  public:
    explicit Numbers(MappedNumberResult &owner) : owner_(owner) {}

    bool visit(const FastXDMDocument::Ptr &document, const FastXDMDocument::Node *record,
               const FastXDMDocument::Attribute *attribute, DynamicContext *context) override
    {
      FloatingPoint::PlainNumber plain;
      Item::Ptr item;
      const int read = owner_.function()->numberOfFastNode(document, record, attribute, context, plain, item, types_);
      if(read < 0) {
        typed_ = true;
        return true;
      }
      if(read > 0 && owner_.items_.empty())
        owner_.numbers_.push_back(plain);
      else
        owner_.keepItem(read > 0 ? owner_.item(plain, context) : item, context);
      return false;
    }

    bool typed_ = false;

  private:
    MappedNumberResult &owner_;
    FunctionNumber::FastNodeTypes types_;
  };

  // The same for the nodes of another model that walks the steps itself
  // (Node::visitSteps): an untyped text's number as fn:number reads it,
  // and a stop at any other node, whose value the path's own result gives.
  class OtherModelNumbers : public Node::StepsVisitor
  {
  public:
    explicit OtherModelNumbers(MappedNumberResult &owner) : owner_(owner) {}

    bool visitText(const XMLCh *text, DynamicContext *context) override
    {
      FloatingPoint::PlainNumber plain;
      if(FloatingPoint::parsePlain(text, plain.coefficient, plain.exponent)) {
        if(owner_.items_.empty())
          owner_.numbers_.push_back(plain);
        else
          owner_.keepItem(owner_.item(plain, context), context);
        return false;
      }
      owner_.keepItem(FunctionNumber::number(context->getItemFactory()->createUntypedAtomic(text, context).get(),
                                             context),
                      context);
      return false;
    }
    bool visitNode(const Node::Ptr &, DynamicContext *) override
    {
      other_ = true;
      return true;
    }

    bool other_ = false;

  private:
    MappedNumberResult &owner_;
  };

  const FunctionNumber *function() const { return static_cast<const FunctionNumber *>(parts_.map); }

  static Item::Ptr item(const FloatingPoint::PlainNumber &plain, DynamicContext *context)
  {
    return context->getItemFactory()->createDouble(plain.value(), context);
  }

  // Adds `item` to the values; the numbers kept so far become items first.
  void keepItem(const Item::Ptr &item, DynamicContext *context)
  {
    if(!numbers_.empty()) {
      items_.reserve(numbers_.size() + 1);
      for(const FloatingPoint::PlainNumber &plain : numbers_) {
        Item::Ptr made = MappedNumberResult::item(plain, context);
        items_.push_back(made.get());
        made->incrementRefCount();
      }
      numbers_.clear();
    }
    items_.push_back(item.get());
    item->incrementRefCount();
  }

  // Makes the values from the start node; false, with none made, where the
  // path's own result must give them.
  bool make(DynamicContext *context)
  {
    if(start_.isNull()) {
      // The step gives one item at most: only the first is pulled, as the
      // path's own result pulls it before walking from it.
      Item::Ptr node = parts_.first->createResult(context, 0)->next(context);
      if(node.isNull() || !node->isNode()) return false;
      start_ = node;
    }
    Numbers numbers(*this);
    OtherModelNumbers others(*this);
    int walked;
    try {
      walked = FastXDMPathResult::visitFrom(parts_.steps, parts_.count, start_, numbers, context);
      if(walked < 0)
        walked = FastXDMPathResult::visitFromOtherModel(parts_.steps, parts_.count, start_, &others, context);
    }
    catch(...) {
      release();
      throw;
    }
    if(walked < 0 || numbers.typed_ || others.other_) {
      release();
      return false;
    }
    made_ = true;
    return true;
  }

  // The path's own result: from the start node when it is known (as the
  // path's result from a variable's node starts), else the whole path.
  Result generalResult(DynamicContext *context) const
  {
    if(start_.isNull()) return path_->createResult(context, 0);
    Result walk = new FastXDMPathResult(parts_.walkLast, parts_.steps, parts_.count, start_);
    return parts_.map->iterateResult(walk, context);
  }

  // Lets go of the values not handed out.
  void release()
  {
    for(size_t k = taken_; k < items_.size(); ++k) items_[k]->decrementRefCount();
    items_.clear();
    numbers_.clear();
    taken_ = 0;
  }

  const XQNav *path_;
  const XQNav::MappedWalk parts_;
  Item::Ptr start_;
  Item::Ptr contextItem_;
  uint64_t contextPosition_, contextSize_;
  DocumentCache *docCache_;
  Result general_;
  // The values were made; the next to hand out. They are kept in one of
  // two forms: `numbers_` while every one is a plain number (items_ is
  // then empty), else `items_`, each holding a reference of its own, given
  // up when it is handed out.
  bool made_;
  size_t taken_;
  std::vector<FloatingPoint::PlainNumber> numbers_;
  std::vector<const Item *> items_;
};

class LetTupleResult : public TupleResult
{
public:
  LetTupleResult(const LetTuple *ast, const TupleResult::Ptr &parent)
    : TupleResult(ast), ast_(ast), parent_(parent), value_(static_cast<ResultBufferImpl *>(0)),
      mapped_(mappedForm(ast->getExpression(), mappedParts_))
  {
  }

  virtual Result getVar(const XMLCh *namespaceURI, const XMLCh *name) const
  {
    if(sameVariable(namespaceURI, name, ast_->getVarURI(), ast_->getVarName()))
      return const_cast<ResultBuffer &>(value_).createResult();
    return parent_->getVar(namespaceURI, name);
  }

  // The value is a buffer, read as far as its readers went: it answers
  // only once some reader has taken all of it and found one item, so that
  // asking evaluates nothing (a let never read raises nothing).
  virtual Item::Ptr getSoleItem(const XMLCh *namespaceURI, const XMLCh *name) const
  {
    if(sameVariable(namespaceURI, name, ast_->getVarURI(), ast_->getVarName()))
      return value_.soleItem();
    return parent_->getSoleItem(namespaceURI, name);
  }

  virtual void getInScopeVariables(VarNames &variables) const
  {
    variables.push_back(VarNames::value_type(ast_->getVarURI(), ast_->getVarName()));
    parent_->getInScopeVariables(variables);
  }

  virtual bool next(DynamicContext *context)
  {
    context->testInterrupt();
    if(!parent_->next(context)) return false;
    if(boundFromWalk(context) || boundToMappedWalk(context)) return true;
    // Nothing is computed yet: the closure captures the variables the
    // expression reads from the parent's current tuple.
    value_ = ResultBuffer(ClosureResult::create(ast_->getExpression(), context, parent_.get()),
                          ResultBufferImpl::UNLIMITED_COUNT);
    return true;
  }

private:
  // A path of child steps from a variable's node of the parent's tuple
  // that reaches one node or none is bound to that value at once: the
  // walk raises nothing and stops at a second node, and costs less than
  // the closure and the path's result it replaces. Other values, and
  // paths of several nodes, answer false and are bound as closures.
  bool boundFromWalk(DynamicContext *context)
  {
    const ASTNode *expr = ast_->getExpression();
    if(expr->getType() != ASTNode::NAV) return false;
    FastXDMSoleNode sole;
    {
      AutoVariableStoreReset reset(context, parent_.get());
      if(static_cast<const XQNav *>(expr)->visitFromSoleItem(sole, context) < 0 || sole.reached() > 1)
        return false;
    }
    value_ = ResultBuffer(sole.reached() == 0 ? Item::Ptr() : sole.item(), ResultBufferImpl::UNLIMITED_COUNT);
    return true;
  }

  // How the expression is a path of number(.) mapped over one walk from
  // its first step's node (XQNav::mappedWalk, `parts`): MAPPED_FROM_VARIABLE
  // when that step is a variable, MAPPED_FROM_FIRST when it is evaluated
  // later (it may read the focus and the document cache, which the value
  // keeps, but no variable, and gives one item at most), else NOT_MAPPED.
  // Worked out once per result: it depends on the expression alone.
  enum { NOT_MAPPED, MAPPED_FROM_VARIABLE, MAPPED_FROM_FIRST };
  static int mappedForm(const ASTNode *expr, XQNav::MappedWalk &parts)
  {
    if(expr->getType() != ASTNode::NAV) return NOT_MAPPED;
    const XQNav *path = static_cast<const XQNav *>(expr);
    if(!path->mappedWalk(parts) || !FunctionNumber::isCall(parts.map) ||
       !static_cast<const FunctionNumber *>(parts.map)->numbersFocus())
      return NOT_MAPPED;
    if(parts.first->getType() == ASTNode::VARIABLE) return MAPPED_FROM_VARIABLE;
    const StaticAnalysis &src = expr->getStaticAnalysis();
    if(src.variablesUsed() != 0 || src.isCreative() || src.isUpdating() || src.isNoFoldingForced() ||
       parts.first->getStaticAnalysis().getStaticType().getMax() > 1)
      return NOT_MAPPED;
    return MAPPED_FROM_FIRST;
  }

  // A path of number(.) mapped over one walk (mappedForm) is bound to a
  // value that makes its items on the first read, with no closure: the
  // walk and the function read nothing but the node, so only the first
  // step needs the environment, and a variable's node is taken now. False
  // for other values.
  bool boundToMappedWalk(DynamicContext *context)
  {
    if(mapped_ == NOT_MAPPED) return false;
    Item::Ptr start;
    if(mapped_ == MAPPED_FROM_VARIABLE) {
      const XQVariable *variable = static_cast<const XQVariable *>(mappedParts_.first);
      start = parent_->getSoleItem(variable->getURI(), variable->getName());
      if(start.isNull() || !start->isNode()) return false;
    }
    value_ = ResultBuffer(Result(new MappedNumberResult(static_cast<const XQNav *>(ast_->getExpression()),
                                                        mappedParts_, start, context)),
                          ResultBufferImpl::UNLIMITED_COUNT);
    return true;
  }

  const LetTuple *ast_;
  TupleResult::Ptr parent_;
  ResultBuffer value_;
  XQNav::MappedWalk mappedParts_;
  const int mapped_;
};

bool sameName(const XMLCh *uri1, const XMLCh *name1, const XMLCh *uri2, const XMLCh *name2)
{
  return name2 != 0 && XPath2Utils::equals(name1, name2) && XPath2Utils::equals(uri1, uri2);
}

// Whether the let `let` (whose expression has the analysis `src`) may move
// above `parent`. Besides the variables the expression reads, the let may
// not pass a clause that binds its own name: after the move that clause's
// binding would hide the let's from every later reference.
bool canMoveAbove(const LetTuple *let, const StaticAnalysis &src, const TupleNode *parent)
{
  const XMLCh *uri = let->getVarURI(), *name = let->getVarName();
  switch(parent->getType()) {
  case TupleNode::CONTEXT_TUPLE: return false;
  case TupleNode::FOR: {
    const ForTuple *f = static_cast<const ForTuple *>(parent);
    if(f->getVarName() != 0 && src.isVariableUsed(f->getVarURI(), f->getVarName())) return false;
    if(f->getPosName() != 0 && src.isVariableUsed(f->getPosURI(), f->getPosName())) return false;
    if(sameName(uri, name, f->getVarURI(), f->getVarName()) || sameName(uri, name, f->getPosURI(), f->getPosName()))
      return false;
    return true;
  }
  case TupleNode::LET: {
    const LetTuple *l = static_cast<const LetTuple *>(parent);
    if(src.isVariableUsed(l->getVarURI(), l->getVarName())) return false;
    if(sameName(uri, name, l->getVarURI(), l->getVarName())) return false;
    return canMoveAbove(let, src, parent->getParent());
  }
  case TupleNode::WHERE:
  case TupleNode::ORDER_BY: return canMoveAbove(let, src, parent->getParent());
  default: return true;
  }
}

} // namespace

LetTuple::LetTuple(TupleNode *parent, const XMLCh *varQName, ASTNode *expr, XPath2MemoryManager *mm)
  : TupleNode(LET, parent, mm), seqType_(0), varQName_(varQName), varURI_(0), varName_(0), varSrc_(mm), expr_(expr)
{
}

LetTuple::LetTuple(TupleNode *parent, const XMLCh *varURI, const XMLCh *varName, ASTNode *expr,
                   XPath2MemoryManager *mm)
  : TupleNode(LET, parent, mm), seqType_(0), varQName_(0), varURI_(varURI), varName_(varName), varSrc_(mm),
    expr_(expr)
{
}

TupleNode *LetTuple::staticResolution(StaticContext *context)
{
  ExpressionDepth depth(this);
  setParent(getParent()->staticResolution(context));
  if(varName_ == 0 && varQName_ != 0) {
    const XMLCh *prefix = XPath2NSUtils::getPrefix(varQName_, context->getMemoryManager());
    varURI_ = prefix == 0 || *prefix == 0 ? 0 : context->getUriBoundToPrefix(prefix, this);
    varName_ = XPath2NSUtils::getLocalName(varQName_);
  }
  expr_ = expr_->staticResolution(context);
  return this;
}

TupleNode *LetTuple::staticTypingImpl(StaticContext *context)
{
  const StaticAnalysis &src = expr_->getStaticAnalysis();
  if(src.isUpdating())
    VINTREL_RAISE(UpdatingLetExpression, this);

  // New nodes have a new identity per tuple: such a let stays where it is.
  if(!src.isCreative() && canMoveAbove(this, src, getParent())) return moveAboveParent(context);

  setMin(getParent()->getMin());
  setMax(getParent()->getMax());
  return this;
}

TupleNode *LetTuple::staticTypingTeardown(StaticContext *context, StaticAnalysis &usedSrc)
{
  usedSrc.removeVariable(varURI_, varName_);
  usedSrc.add(expr_->getStaticAnalysis());
  setParent(getParent()->staticTypingTeardown(context, usedSrc));
  return this;
}

RefCountPointer<TupleResult> LetTuple::createResult(DynamicContext *context) const
{
  TupleResult::Ptr parent = getParent()->createResult(context);
  return new LetTupleResult(this, parent);
}

// ------------------------------------------------------------ passes
// The walk over this kind's operands (walkChildren), its copy and its
// release, where it owns more than its operands.

void LetTuple::walkChildren(ASTWalker &walker)
{
  setParent(walker.walkClause(getParent()));
  setExpression(walker.walk(const_cast<ASTNode *>(getExpression())));
}

TupleNode *LetTuple::copy(DynamicContext *context) const
{
  XPath2MemoryManager *mm = context->getMemoryManager();
  LetTuple *result = new(mm) LetTuple(getParent(), getVarURI(), getVarName(),
                                       getExpression(), mm);
  finishCopy(result, context);
  result->getVarSRC().copy(getVarSRC());
  return result;
}

