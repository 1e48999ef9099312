// XQCallTemplate: the xsl:call-template instruction. A written name is
// checked at static resolution and replaced by a direct call of the
// template (its with-params in the order of the template's parameters); a
// computed name stays and looks the template up when evaluated. The body
// sees the caller's focus.
#ifndef VINTREL_AST_XQCALLTEMPLATE_HPP
#define VINTREL_AST_XQCALLTEMPLATE_HPP

#include "ast/XQApplyTemplates.hpp"

class XQCallTemplate : public ASTNodeImpl
{
public:
  // A written name; `args` may be null and is borrowed.
  XQCallTemplate(const XMLCh *qname, TemplateArguments *args, XPath2MemoryManager *memMgr);
  // A computed name; adopts `nameExpr`.
  XQCallTemplate(ASTNode *nameExpr, TemplateArguments *args, XPath2MemoryManager *memMgr);
  // Every field, with a copy of `templates`.
  XQCallTemplate(const XMLCh *qname, const XMLCh *uri, const XMLCh *name, ASTNode *nameExpr,
                 TemplateArguments *args, const UserFunctions &templates, XPath2MemoryManager *memMgr);

  // A written name answers the template call that takes this node's place.
  virtual void walkChildren(ASTWalker &walker);
  virtual ASTNode *copy(DynamicContext *context) const;
  virtual void release();
  virtual ASTNode *staticResolution(StaticContext *context);
  virtual ASTNode *staticTypingImpl(StaticContext *context);
  virtual Result createResult(DynamicContext *context, int flags = 0) const;

  const XMLCh *getQName() const { return qname_; }
  void setQName(const XMLCh *qname) { qname_ = qname; }
  const XMLCh *getURI() const { return uri_; }
  void setURI(const XMLCh *uri) { uri_ = uri; }
  const XMLCh *getName() const { return name_; }
  void setName(const XMLCh *name) { name_ = name; }
  ASTNode *getASTName() const { return nameExpr_; }
  void setASTName(ASTNode *nameExpr) { nameExpr_ = nameExpr; }
  TemplateArguments *getArguments() const { return args_; }
  void setArguments(TemplateArguments *args) { args_ = args; }
  const UserFunctions &getTemplates() const { return templates_; }

private:
  ASTNode *resolveWrittenCall(StaticContext *context);

  const XMLCh *qname_;
  const XMLCh *uri_;
  const XMLCh *name_;
  ASTNode *nameExpr_;
  TemplateArguments *args_;
  UserFunctions templates_;
};

#endif
