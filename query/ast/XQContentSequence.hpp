// XQContentSequence: the content of an element or document constructor.
// Atomic values become text (adjacent ones joined by a blank) and document
// nodes give their children.
#ifndef VINTREL_AST_XQCONTENTSEQUENCE_HPP
#define VINTREL_AST_XQCONTENTSEQUENCE_HPP

#include "ast/ASTNodeImpl.hpp"

class XQContentSequence : public ASTNodeImpl
{
public:
  // Adopts `expr`.
  XQContentSequence(ASTNode *expr, XPath2MemoryManager *memMgr);

  virtual void walkChildren(ASTWalker &walker);
  virtual ASTNode *copy(DynamicContext *context) const;
  virtual ASTNode *staticResolution(StaticContext *context);
  // Removes itself around a node constructor.
  virtual ASTNode *staticTypingImpl(StaticContext *context);
  // The nodes the content would add.
  virtual Result createResult(DynamicContext *context, int flags = 0) const;
  // The preserve flags come from the context; content that needs no
  // filtering sends its events at once and hands its own tail back.
  virtual RefCountPointer<EventGenerator> generateEvents(EventHandler *events, DynamicContext *context,
                                                         bool preserveNS, bool preserveType) const;

  ASTNode *getExpression() const { return expr_; }
  void setExpression(ASTNode *expr) { expr_ = expr; }

private:
  // Content through the no-preserve or content filter, which live for the
  // call: run whole here.
  RefCountPointer<EventGenerator> generateFiltered(EventHandler *events, DynamicContext *context, bool preserveNS,
                                                   bool preserveType) const;

  ASTNode *expr_;
};

#endif
