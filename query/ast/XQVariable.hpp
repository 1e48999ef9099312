// XQVariable: a variable reference. Static resolution resolves its prefix;
// static typing takes the binding's type and properties from the context's
// variable-type store and records the use; evaluation reads the value from
// the dynamic context's current variable store.
#ifndef VINTREL_AST_XQVARIABLE_HPP
#define VINTREL_AST_XQVARIABLE_HPP

#include "ast/ASTNodeImpl.hpp"

class XQVariable : public ASTNodeImpl
{
public:
  // From the name as written ("p:x" or "x"); the parts are interned.
  XQVariable(const XMLCh *qualifiedName, XPath2MemoryManager *memMgr);
  // From a resolved name; there is no prefix.
  XQVariable(const XMLCh *uri, const XMLCh *name, XPath2MemoryManager *memMgr);

  virtual void walkChildren(ASTWalker &walker);
  virtual ASTNode *copy(DynamicContext *context) const;
  virtual ASTNode *staticResolution(StaticContext *context);
  virtual ASTNode *staticTypingImpl(StaticContext *context);
  virtual Result createResult(DynamicContext *context, int flags = 0) const;

  const XMLCh *getPrefix() const { return prefix_; }
  const XMLCh *getURI() const { return uri_; }
  const XMLCh *getName() const { return name_; }

private:
  const XMLCh *prefix_;
  const XMLCh *uri_;
  const XMLCh *name_;
};

#endif
