// The five insert expressions (insert into, as first into, as last into,
// before, after). Evaluated for their value they yield nothing; their
// pending update list holds an attribute insertion for the attributes of
// the content, then one insertion of the rest, checked against the target
// (or, beside a node, its parent).
#ifndef VINTREL_UPDATE_UINSERT_HPP
#define VINTREL_UPDATE_UINSERT_HPP

#include "ast/ASTNodeImpl.hpp"
#include "runtime/PendingUpdateList.hpp"

class UInsert : public ASTNodeImpl
{
public:
  // How one member of the family differs from the others.
  struct Form {
    // "insert into", "insert before", ...: the words of its messages.
    const XMLCh *phrase;
    // "Implied namespace binding for the insert into expression (", ...
    const XMLCh *leadIn;
    PendingUpdate::Type contentKind;
    // Before and after insert beside the target, into its parent.
    bool beside;
  };

  virtual void walkChildren(ASTWalker &walker);
  virtual ASTNode *staticResolution(StaticContext *context);
  virtual ASTNode *staticTypingImpl(StaticContext *context);
  virtual Result createResult(DynamicContext *context, int flags = 0) const;
  virtual PendingUpdateList createUpdateList(DynamicContext *context) const;

  ASTNode *getSource() const { return source_; }
  void setSource(ASTNode *source) { source_ = source; }
  ASTNode *getTarget() const { return target_; }
  void setTarget(ASTNode *target) { target_ = target; }

protected:
  // Adopts `source` and `target`.
  UInsert(whichType type, const Form &form, ASTNode *source, ASTNode *target, XPath2MemoryManager *memMgr);

private:
  const Form &form_;
  ASTNode *source_;
  ASTNode *target_;
};

#define VINTREL_UPDATE_INSERT_CLASS(Class)                                      \
  class Class : public UInsert                                                 \
  {                                                                            \
  public:                                                                      \
    Class(ASTNode *source, ASTNode *target, XPath2MemoryManager *memMgr);      \
    virtual ASTNode *copy(DynamicContext *context) const;                      \
  };

VINTREL_UPDATE_INSERT_CLASS(UInsertAsFirst)
VINTREL_UPDATE_INSERT_CLASS(UInsertAsLast)
VINTREL_UPDATE_INSERT_CLASS(UInsertInto)
VINTREL_UPDATE_INSERT_CLASS(UInsertAfter)
VINTREL_UPDATE_INSERT_CLASS(UInsertBefore)

#undef VINTREL_UPDATE_INSERT_CLASS

#endif
