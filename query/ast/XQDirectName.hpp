// XQDirectName: the name of a direct constructor as written. Static
// resolution replaces it by the QName literal it stands for: an unprefixed
// element name takes the default element namespace, an unprefixed
// attribute name none.
#ifndef VINTREL_AST_XQDIRECTNAME_HPP
#define VINTREL_AST_XQDIRECTNAME_HPP

#include "ast/ASTNodeImpl.hpp"

class XQDirectName : public ASTNodeImpl
{
public:
  // `qname` is a pooled lexical QName; `isAttr` marks an attribute's name.
  XQDirectName(const XMLCh *qname, bool isAttr, XPath2MemoryManager *memMgr);

  virtual void walkChildren(ASTWalker &walker);
  virtual ASTNode *copy(DynamicContext *context) const;
  virtual ASTNode *staticResolution(StaticContext *context);
  virtual ASTNode *staticTypingImpl(StaticContext *context);
  virtual Result createResult(DynamicContext *context, int flags = 0) const;

  const XMLCh *getQName() const { return qname_; }
  bool getIsAttr() const { return isAttr_; }

private:
  const XMLCh *qname_;
  bool isAttr_;
};

#endif
