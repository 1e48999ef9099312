// XQSimpleContent: an attribute value template of XSLT: the string values
// of its parts joined into exactly one xs:string.
#ifndef VINTREL_AST_XQSIMPLECONTENT_HPP
#define VINTREL_AST_XQSIMPLECONTENT_HPP

#include "ast/ASTNodeImpl.hpp"
#include "runtime/SingleResult.hpp"

class XQSimpleContent : public ASTNodeImpl
{
public:
  // Adopts `children`, a vector in the memory manager.
  XQSimpleContent(VectorOfASTNode *children, XPath2MemoryManager *memMgr);

  virtual void walkChildren(ASTWalker &walker);
  virtual ASTNode *copy(DynamicContext *context) const;
  virtual void release();
  virtual ASTNode *staticResolution(StaticContext *context);
  virtual ASTNode *staticTypingImpl(StaticContext *context);
  virtual Result createResult(DynamicContext *context, int flags = 0) const;

  const VectorOfASTNode *getChildren() const { return children_; }
  VectorOfASTNode *getChildren() { return children_; }

  class SimpleContentResult : public SingleResult
  {
  public:
    SimpleContentResult(const XQSimpleContent *ast);
    virtual Item::Ptr getSingleResult(DynamicContext *context) const;

  private:
    const XQSimpleContent *ast_;
  };

private:
  VectorOfASTNode *children_;
};

#endif
