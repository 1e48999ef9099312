// XQApplyTemplates: the xsl:apply-templates instruction. For every node its
// select yields, in order, it runs the first template rule (in the order
// the templates were added; there is no priority) whose mode matches the
// instruction's and one of whose patterns selects the node, with the
// instruction's with-param values; a node that no rule matches gets the
// built-in rule (documents and elements: templates applied to the
// children; text and attributes: a text node of the string value; other
// nodes: nothing). The templates' bodies see the node as context item and
// the position and size of the instruction's caller.
//
// XQTemplateArgument is one with-param; executeTemplate binds with-params
// to a template's parameters and starts it (also for xsl:call-template).
#ifndef VINTREL_AST_XQAPPLYTEMPLATES_HPP
#define VINTREL_AST_XQAPPLYTEMPLATES_HPP

#include <functional>
#include <vector>

#include "ast/ASTNodeImpl.hpp"
#include "ast/XQUserFunction.hpp"
#include "exceptions/ErrorTable.hpp"
#include "memory/VintrelAllocator.hpp"

class VarStoreImpl;

class XQTemplateArgument : public LocationInfo, public xercesc::XMemory
{
public:
  // Interns `qname`; adopts `value`.
  XQTemplateArgument(const XMLCh *qname, ASTNode *value, XPath2MemoryManager *memMgr);

  // The name as written; the URI and local name are null until resolved.
  const XMLCh *qname;
  const XMLCh *uri;
  const XMLCh *name;
  ASTNode *value;
  // The with-param's declared type, carried for the parser and the copier.
  SequenceType *seqType;
  StaticAnalysis src;

  // Splits and resolves the name when it is not known yet (no prefix: no
  // namespace).
  void resolveName(StaticContext *context, const LocationInfo *location);
};
typedef std::vector<XQTemplateArgument *, VintrelAllocator<XQTemplateArgument *> > TemplateArguments;

// The tree passes' shares of the two template instructions: a copy of the
// with-params (names and type; the values still the originals, for the
// copier's walk to replace), their release after the walk released the
// values, and the release of a template vector held as a member.
TemplateArguments *copyTemplateArguments(const TemplateArguments *args, XPath2MemoryManager *mm);
void releaseTemplateArguments(TemplateArguments *args, XPath2MemoryManager *mm);
void releaseTemplateVector(const UserFunctions &templates);

// The errors both instructions raise for their caller: a parameter that no
// with-param supplies (XTSE0690) and a name that no template has (XTSE0650).
[[noreturn]] void raiseParameterMissing(const XQUserFunction::ArgumentSpec *spec, const LocationInfo *location,
                                        XPath2MemoryManager *mm, const ErrorSite &site);
[[noreturn]] void raiseTemplateNotDefined(const XMLCh *uri, const XMLCh *name, const LocationInfo *location,
                                          XPath2MemoryManager *mm, const ErrorSite &site);

class XQApplyTemplates : public ASTNodeImpl
{
public:
  // `args` and `mode` may be null; borrows both, adopts `expr`.
  XQApplyTemplates(ASTNode *expr, TemplateArguments *args, XQUserFunction::Mode *mode, XPath2MemoryManager *memMgr);
  // With a copy of `templates`.
  XQApplyTemplates(ASTNode *expr, TemplateArguments *args, XQUserFunction::Mode *mode,
                   const UserFunctions &templates, XPath2MemoryManager *memMgr);

  virtual void walkChildren(ASTWalker &walker);
  virtual ASTNode *copy(DynamicContext *context) const;
  virtual void release();
  virtual ASTNode *staticResolution(StaticContext *context);
  virtual ASTNode *staticTypingImpl(StaticContext *context);
  virtual Result createResult(DynamicContext *context, int flags = 0) const;

  ASTNode *getExpression() const { return expr_; }
  void setExpression(ASTNode *expr) { expr_ = expr; }
  TemplateArguments *getArguments() const { return args_; }
  void setArguments(TemplateArguments *args) { args_ = args; }
  XQUserFunction::Mode *getMode() const { return mode_; }
  void setMode(XQUserFunction::Mode *mode) { mode_ = mode; }
  // The rules that may apply, filled by static typing; null entries are
  // rules that cannot.
  const UserFunctions &getTemplates() const { return templates_; }

  // Binds every with-param's value, lazily, in `store`.
  void evaluateArguments(VarStoreImpl &store, DynamicContext *context) const;

  // Starts `func` with the with-params `args` (may be null). `store` (may be
  // null) already binds them; otherwise a fresh scope binds each parameter
  // to its with-param. A parameter without a with-param is XTSE0690 at
  // `location`; a with-param without a parameter is ignored.
  static Result executeTemplate(const XQUserFunction *func, const TemplateArguments *args, const VarStoreImpl *store,
                                DynamicContext *context, const LocationInfo *location);

  // The with-param names must differ (XTSE0670); resolves each name.
  static void resolveArgumentNames(TemplateArguments *args, StaticContext *context, const LocationInfo *location,
                                   bool resolveValues);
  // Removes the with-param variables from `src` and adds their values'
  // analyses: the with-params bind those names for the bodies.
  static void addArgumentAnalyses(StaticAnalysis &src, const TemplateArguments *args);
  // The analysis of the bodies of the candidates that `keep` accepts;
  // rejected entries become null.
  static void typeCandidates(StaticAnalysis &src, UserFunctions &templates,
                             const std::function<bool(const XQUserFunction *)> &keep);

private:
  ASTNode *expr_;
  TemplateArguments *args_;
  XQUserFunction::Mode *mode_;
  UserFunctions templates_;
};

#endif
