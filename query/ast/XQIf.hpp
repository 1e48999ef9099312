// XQIf: if (test) then A else B. The test becomes an effective boolean value
// at static resolution; evaluation chooses a branch and hands the rest of
// the work to it (as a tail result, deferred events or its update list).
#ifndef VINTREL_AST_XQIF_HPP
#define VINTREL_AST_XQIF_HPP

#include "ast/ASTNodeImpl.hpp"
#include "runtime/ResultImpl.hpp"

class XQIf : public ASTNodeImpl
{
public:
  // Adopts the three operands.
  XQIf(ASTNode *test, ASTNode *whenTrue, ASTNode *whenFalse, XPath2MemoryManager *memMgr);

  virtual void walkChildren(ASTWalker &walker);
  virtual ASTNode *copy(DynamicContext *context) const;
  virtual ASTNode *staticResolution(StaticContext *context);
  virtual ASTNode *staticTypingImpl(StaticContext *context);
  virtual Result createResult(DynamicContext *context, int flags = 0) const;
  virtual RefCountPointer<EventGenerator> generateEvents(EventHandler *events, DynamicContext *context,
                                                         bool preserveNS, bool preserveType) const;
  virtual PendingUpdateList createUpdateList(DynamicContext *context) const;

  ASTNode *getTest() const { return _test; }
  ASTNode *getWhenTrue() const { return _whenTrue; }
  ASTNode *getWhenFalse() const { return _whenFalse; }
  void setTest(ASTNode *item) { _test = item; }
  void setWhenTrue(ASTNode *item) { _whenTrue = item; }
  void setWhenFalse(ASTNode *item) { _whenFalse = item; }

  // The branch the test selects.
  const ASTNode *chooseBranch(DynamicContext *context) const;

  class IfResult : public ResultImpl
  {
  public:
    IfResult(const XQIf *di);
    virtual Item::Ptr nextOrTail(Result &tail, DynamicContext *context);

  private:
    const XQIf *_di;
  };

private:
  ASTNode *_test;
  ASTNode *_whenTrue;
  ASTNode *_whenFalse;
};

#endif
