// FTContains: resolution, typing and the node-by-node evaluation; at the
// end, the kind's default walk, copy and release for the optimiser passes.
#include "fulltext/FTContains.hpp"

#include "ast/ASTWalker.hpp"
#include "ast/ExpressionDepth.hpp"

#include "context/DynamicContext.hpp"
#include "context/ItemFactory.hpp"
#include "exceptions/ExceptionClasses.hpp"
#include "fulltext/DefaultTokenStore.hpp"
#include "fulltext/FTSelection.hpp"
#include "fulltext/Tokenizer.hpp"
#include "items/ATBooleanOrDerived.hpp"
#include "items/Node.hpp"
#include "exceptions/ErrorTable.hpp"

// Evaluates to one boolean: whether some node of the argument has a match of the selection that
// passes the anchor tests. Resolution and typing prepare the child expressions, and createResult
// hands the evaluation to an FTContainsResult. That indexes one node at a time in a token store,
// runs the selection against it and gives each match to accepts, until one passes.
FTContains::FTContains(ASTNode *argument, FTSelection *selection, ASTNode *ignore, XPath2MemoryManager *mm)
  : ASTNodeImpl(FT_CONTAINS, mm), argument_(argument), selection_(selection), ignore_(ignore)
{
}

ASTNode *FTContains::staticResolution(StaticContext *context)
{
  ExpressionDepth depth(this);
  // Resolution may answer with another node, so each child is replaced by what its call returns.
  argument_ = argument_->staticResolution(context);
  selection_ = selection_->staticResolution(context);
  if(ignore_ != 0) ignore_ = ignore_->staticResolution(context);
  return this;
}

ASTNode *FTContains::staticTypingImpl(StaticContext *)
{
  // Cleared first, so that typing the node again does not pile up on the earlier analysis. The
  // type is exactly one boolean, whatever the argument yields.
  src_.clear();
  src_.getStaticType() = StaticType(StaticType::BOOLEAN_TYPE, 1, 1);
  src_.add(argument_->getStaticAnalysis());
  if(selection_ != 0) src_.add(selection_->getStaticAnalysis());
  if(ignore_ != 0) src_.add(ignore_->getStaticAnalysis());
  return this;
}

Result FTContains::createResult(DynamicContext *, int) const
{
  return new FTContainsResult(this);
}

namespace {

// Tests one matched token against its anchors; without anchors it holds at any position. In a
// store of five tokens, a token at position 4 passes an end anchor and fails a start anchor.
bool at(const StringMatch &s, const TokenStore &store)
{
  const unsigned int position = s.tokenInfo->getPosition();
  return (!s.startAnchor || position == store.getStartTokenPosition()) &&
         (!s.endAnchor || position == store.getEndTokenPosition());
}

} // namespace

// Every include must hold and no exclude may. A match with neither is accepted.
bool FTContains::accepts(const Match &match, const TokenStore &store)
{
  for(const StringMatch &s : match.getStringIncludes())
    if(!at(s, store)) return false;
  // An exclude applies where its anchors hold; one without anchors always.
  for(const StringMatch &s : match.getStringExcludes())
    if(at(s, store)) return false;
  return true;
}

FTContains::FTContainsResult::FTContainsResult(const FTContains *parent) : SingleResult(parent), parent_(parent)
{
}

Item::Ptr FTContains::FTContainsResult::getSingleResult(DynamicContext *context) const
{
  DefaultTokenizer tokenizer;
  Result argNodes = parent_->getArgument()->createResult(context, 0);
  // Items are drawn one by one and the first accepted match ends the loop, so a non-node item
  // raises the error only if it is reached before that.
  for(Item::Ptr item = argNodes->next(context); item.notNull(); item = argNodes->next(context)) {
    if(!item->isNode())
      VINTREL_RAISE(FullTextNonNodes, this);
    // Goes on instead of returning, so that the remaining items are still checked to be nodes.
    if(parent_->getSelection() == 0) continue;
    TokenStore::Ptr store = new DefaultTokenStore(static_cast<const Node *>(item.get()), &tokenizer, context);
    FTContext ftcontext(&tokenizer, store, context);
    // The selection is optimised anew for each node, as the context carries that node's store. A
    // null outcome counts as no match in this node.
    const FTSelection *optimized = parent_->getSelection()->optimize(&ftcontext, true);
    if(optimized == 0) continue;
    AllMatches::Ptr matches = optimized->execute(&ftcontext);
    for(Match::Ptr match = matches->next(context); match.notNull(); match = matches->next(context))
      if(accepts(*match.get(), *store.get())) return context->getItemFactory()->createBoolean(true, context);
  }
  // Reached when no node had an accepted match, which includes an empty argument.
  return context->getItemFactory()->createBoolean(false, context);
}

const XMLCh *FTContains::FTContainsResult::asString(DynamicContext *, int) const
{
  return u"<ftcontainsresult/>";
}

// ------------------------------------------------------------ optimiser passes

void FTContains::walkChildren(ASTWalker &walker)
{
  // The walker may return a different node, so its answer is stored back. The ignore expression is
  // optional and is walked only when present.
  setArgument(walker.walk(getArgument()));
  if(getIgnore() != 0) setIgnore(walker.walk(getIgnore()));
}

// The selection tree is shared with the given node: selections are never
// changed once typed.
ASTNode *FTContains::copy(DynamicContext *context) const
{
  XPath2MemoryManager *mm = context->getMemoryManager();
  // The argument and ignore expressions are passed on as the same pointers; only this node is new,
  // allocated from the context's memory manager.
  FTContains *result = new(mm) FTContains(getArgument(), getSelection(), getIgnore(), mm);
  return finishCopy(result, context);
}

// The selection's nodes stay with their memory manager, which frees them.
