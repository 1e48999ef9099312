// XQTypeswitch: evaluates its operand, picks the first case whose sequence
// type the value matches (or the default), binds the case's variable to the
// value and evaluates the case's expression, for items, events or pending
// updates. Static typing drops unused case variables and prunes cases: with
// a constant operand the case is chosen at compile time, otherwise the
// static types drop the cases that can never match and make the first one
// that always matches the default.
#ifndef VINTREL_AST_XQTYPESWITCH_HPP
#define VINTREL_AST_XQTYPESWITCH_HPP

#include <vector>

#include "ast/ASTNodeImpl.hpp"
#include "runtime/ResultImpl.hpp"

class SequenceType;
class Sequence;

class XQTypeswitch : public ASTNodeImpl
{
public:
  class Case : public LocationInfo
  {
  public:
    // `qname` null: no variable. Borrows `seqType` (null: the default) and
    // the names; adopts `expr`.
    Case(const XMLCh *qname, SequenceType *seqType, ASTNode *expr);
    Case(const XMLCh *qname, const XMLCh *uri, const XMLCh *name, SequenceType *seqType, ASTNode *expr);

    const XMLCh *getQName() const { return qname_; }
    const XMLCh *getURI() const { return uri_; }
    const XMLCh *getName() const { return name_; }
    bool isVariableUsed() const { return qname_ != 0; }
    SequenceType *getSequenceType() const { return seqType_; }
    void setSequenceType(SequenceType *seqType) { seqType_ = seqType; }
    ASTNode *getExpression() const { return expr_; }
    void setExpression(ASTNode *expr) { expr_ = expr; }

    void staticResolution(StaticContext *context);
    // Merges the case into the typeswitch's analysis `src`; `first` for the
    // first case merged.
    void staticTyping(StaticAnalysis &src, StaticContext *context, bool &possiblyUpdating, bool first);

    // Placement on the query's memory manager, like the nodes.
    static void *operator new(size_t size, xercesc::MemoryManager *mm) { return mm->allocate(size); }
    static void operator delete(void *p, xercesc::MemoryManager *mm) { mm->deallocate(p); }
    static void operator delete(void *) {}

  private:
    const XMLCh *qname_;
    const XMLCh *uri_;
    const XMLCh *name_;
    SequenceType *seqType_;
    ASTNode *expr_;
  };
  typedef std::vector<Case *, VintrelAllocator<Case *> > Cases;

  // Adopts everything; `cases` is allocated from `memMgr`.
  XQTypeswitch(ASTNode *expr, Cases *cases, Case *defaultCase, XPath2MemoryManager *memMgr);

  virtual void walkChildren(ASTWalker &walker);
  virtual ASTNode *copy(DynamicContext *context) const;
  virtual void release();
  virtual ASTNode *staticResolution(StaticContext *context);
  virtual ASTNode *staticTypingImpl(StaticContext *context);
  virtual Result createResult(DynamicContext *context, int flags = 0) const;
  virtual RefCountPointer<EventGenerator> generateEvents(EventHandler *events, DynamicContext *context,
                                                         bool preserveNS, bool preserveType) const;
  virtual PendingUpdateList createUpdateList(DynamicContext *context) const;

  // Evaluates the operand and picks the case; `value` receives the operand's
  // value when the chosen case binds its variable.
  const Case *chooseCase(DynamicContext *context, Sequence &value) const;

  ASTNode *getExpression() const { return expr_; }
  void setExpression(ASTNode *expr) { expr_ = expr; }
  const Cases *getCases() const { return cases_; }
  Cases *getCases() { return cases_; }
  const Case *getDefaultCase() const { return default_; }
  Case *getDefaultCase() { return default_; }

  class TypeswitchResult : public ResultImpl
  {
  public:
    TypeswitchResult(const XQTypeswitch *di);
    virtual Item::Ptr nextOrTail(Result &tail, DynamicContext *context);

  private:
    const XQTypeswitch *di_;
  };

private:
  // Rebuilds the analysis from the operand (when `withOperand`) and the
  // cases.
  void typeCases(StaticContext *context, bool withOperand);
  // Makes `c` (one of the cases, no longer listed) the default, releasing
  // the former default.
  void chooseAsDefault(Case *c);
  // Gives a case that is no longer reachable, with its expression, back to
  // the memory manager.
  void releaseCase(Case *c);

  ASTNode *expr_;
  Cases *cases_;
  Case *default_;
};

#endif
