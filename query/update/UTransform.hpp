// UTransform: copy $v := e, ... modify m return r. Each copy clause binds
// a fresh copy of exactly one node; the updates of the modify clause, which
// may touch only those copies, are applied to them, and the value is that
// of the return clause. Nothing happens before the result is first pulled.
#ifndef VINTREL_UPDATE_UTRANSFORM_HPP
#define VINTREL_UPDATE_UTRANSFORM_HPP

#include <vector>

#include "ast/ASTNodeImpl.hpp"
#include "exceptions/LocationInfo.hpp"
#include "context/StaticAnalysis.hpp"
#include "context/VarStoreImpl.hpp"
#include "memory/VintrelAllocator.hpp"
#include "runtime/ResultImpl.hpp"
#include "schema/DocumentCache.hpp"

// One copy clause. A clause no later clause, modify or return clause reads
// loses its name at static typing and is never evaluated.
class CopyBinding : public LocationInfo
{
public:
  // Adopts `expr`; the name as written (prefix:local or local).
  CopyBinding(XPath2MemoryManager *memMgr, const XMLCh *qname, ASTNode *expr);
  // The names and analysis of `other`, sharing its expression; the
  // location is the caller's to copy.
  CopyBinding(XPath2MemoryManager *memMgr, const CopyBinding &other);

  const XMLCh *qname_;
  const XMLCh *uri_;
  const XMLCh *name_;
  StaticAnalysis src_;
  ASTNode *expr_;
};

typedef std::vector<CopyBinding *, VintrelAllocator<CopyBinding *> > VectorOfCopyBinding;

class UTransform : public ASTNodeImpl
{
public:
  // Adopts the bindings and both clauses; the revalidation mode is skip
  // until static resolution takes the context's.
  UTransform(VectorOfCopyBinding *bindings, ASTNode *modify, ASTNode *returnExpr, XPath2MemoryManager *memMgr);
  UTransform(VectorOfCopyBinding *bindings, ASTNode *modify, ASTNode *returnExpr,
             DocumentCache::ValidationMode valMode, XPath2MemoryManager *memMgr);

  virtual void walkChildren(ASTWalker &walker);
  virtual ASTNode *copy(DynamicContext *context) const;
  virtual void release();
  virtual ASTNode *staticResolution(StaticContext *context);
  virtual ASTNode *staticTypingImpl(StaticContext *context);
  virtual Result createResult(DynamicContext *context, int flags = 0) const;

  const VectorOfCopyBinding *getBindings() const { return bindings_; }
  VectorOfCopyBinding *getBindings() { return bindings_; }
  ASTNode *getModifyExpr() const { return modify_; }
  void setModifyExpr(ASTNode *modify) { modify_ = modify; }
  ASTNode *getReturnExpr() const { return return_; }
  void setReturnExpr(ASTNode *returnExpr) { return_ = returnExpr; }
  DocumentCache::ValidationMode getRevalidationMode() const { return valMode_; }

  class TransformResult : public ResultImpl
  {
  public:
    TransformResult(const UTransform *ast, DynamicContext *context);

    virtual Item::Ptr next(DynamicContext *context);

  private:
    // Binds the copies, applies the modify clause's updates to them and
    // starts the return clause.
    void run(DynamicContext *context);

    const UTransform *ast_;
    bool toDo_;
    VarStoreImpl scope_;
    Result returnResult_;
  };

private:
  VectorOfCopyBinding *bindings_;
  ASTNode *modify_;
  ASTNode *return_;
  DocumentCache::ValidationMode valMode_;
};

#endif
