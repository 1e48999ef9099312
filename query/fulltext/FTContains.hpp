// FTContains: "E ftcontains S", true when some node of E's value holds a
// full-text match of the selection S. For each node in turn the node's
// words are indexed, S is optimised for that node and executed, and its
// matches are tested against the node's first and last tokens; the first
// accepted match decides. The ignore option's expression is kept and typed
// but takes no part: matching always reads a node's whole string value.
#ifndef VINTREL_FULLTEXT_FTCONTAINS_HPP
#define VINTREL_FULLTEXT_FTCONTAINS_HPP

#include "ast/ASTNodeImpl.hpp"
#include "runtime/SingleResult.hpp"

class FTSelection;
class Match;
class TokenStore;

class FTContains : public ASTNodeImpl
{
public:
  // Adopts the operands; `ignore` may be null.
  FTContains(ASTNode *argument, FTSelection *selection, ASTNode *ignore, XPath2MemoryManager *mm);

  virtual void walkChildren(ASTWalker &walker);
  virtual ASTNode *copy(DynamicContext *context) const;
  virtual ASTNode *staticResolution(StaticContext *context);
  virtual ASTNode *staticTypingImpl(StaticContext *context);
  virtual Result createResult(DynamicContext *context, int flags = 0) const;

  ASTNode *getArgument() const { return argument_; }
  // Null once compile-time optimisation has found that nothing can match.
  FTSelection *getSelection() const { return selection_; }
  ASTNode *getIgnore() const { return ignore_; }
  void setArgument(ASTNode *argument) { argument_ = argument; }
  void setSelection(FTSelection *selection) { selection_ = selection; }
  void setIgnore(ASTNode *ignore) { ignore_ = ignore; }

  // Whether the match satisfies the anchors of its includes and no exclude
  // applies in the node that `store` indexes.
  static bool accepts(const Match &match, const TokenStore &store);

  class FTContainsResult : public SingleResult
  {
  public:
    explicit FTContainsResult(const FTContains *parent);
    virtual Item::Ptr getSingleResult(DynamicContext *context) const;
    const XMLCh *asString(DynamicContext *context, int indent) const;

  private:
    const FTContains *parent_;
  };

private:
  ASTNode *argument_;
  FTSelection *selection_;
  ASTNode *ignore_;
};

#endif
