// XQUserFunction: a function or template that the query declares: a prolog
// function (with a body, or external), an inline function, an XSLT template
// (named, with match patterns, or both) and the wrapper that coerces a
// function item. It is the factory of its own call nodes.
//
// Resolution runs in two stages so that any body may call any declaration:
// stage 1 binds the names, parameters, modes, return type and external
// implementation and presets the analysis callers see; stage 2 resolves the
// patterns, the template's call node and the body. Typing types the callees
// of a body before the body (UDFStaticTyper) and marks a declaration that is
// reached twice from one root as recursive.
//
// Templates carry no priority: apply-templates runs the first template, in
// the order they were added, whose mode matches and one of whose patterns
// selects the node.
#ifndef VINTREL_AST_XQUSERFUNCTION_HPP
#define VINTREL_AST_XQUSERFUNCTION_HPP

#include <vector>

#include "exceptions/LocationInfo.hpp"
#include "context/StaticAnalysis.hpp"
#include "ast/FuncFactory.hpp"
#include "memory/VintrelAllocator.hpp"
#include "ast/ASTVisitor.hpp"
#include "utils/VintrelExport.h"

class DocumentCache;
class ExternalFunction;
class SequenceType;
class StaticContext;
class StaticTyper;

class VINTREL_EXPORT XQUserFunction : public FuncFactory, public LocationInfo
{
public:
  // The XQuery local functions namespace.
  static const XMLCh XMLChXQueryLocalFunctionsURI[];

  // Types every user function and template that `expr` may call, callees
  // first.
  static void staticTypeFunctionCalls(ASTNode *expr, StaticContext *context, StaticTyper *styper);

  // "{uri}name", as the messages of functions and templates write a name.
  static const XMLCh *expandedName(const XMLCh *uri, const XMLCh *name, XPath2MemoryManager *mm);

  // One parameter: its name as written, resolved to a URI and local name,
  // its declared type and its analysis inside the body.
  class ArgumentSpec : public LocationInfo, public xercesc::XMemory
  {
  public:
    // Interns `qname`; borrows `type`.
    ArgumentSpec(const XMLCh *qname, SequenceType *type, XPath2MemoryManager *memMgr);
    // Names, referenced flag and type of `o`; an empty analysis, no location.
    ArgumentSpec(const ArgumentSpec *o, XPath2MemoryManager *memMgr);

    const XMLCh *getQName() const { return qname_; }
    const XMLCh *getURI() const { return uri_; }
    const XMLCh *getName() const { return name_; }
    void setURI(const XMLCh *uri) { uri_ = uri; }
    void setName(const XMLCh *name) { name_ = name; }
    SequenceType *getDeclaredType() const { return type_; }
    bool isReferenced() const { return referenced_; }
    void setNotReferenced() { referenced_ = false; }
    StaticAnalysis &getStaticAnalysis() { return src_; }
    const StaticAnalysis &getStaticAnalysis() const { return src_; }

    // The name (no prefix: no namespace), the type and the analysis.
    void staticResolution(StaticContext *context);

  private:
    const XMLCh *qname_;
    const XMLCh *uri_;
    const XMLCh *name_;
    bool referenced_;
    SequenceType *type_;
    StaticAnalysis src_;
  };
  typedef std::vector<ArgumentSpec *, VintrelAllocator<ArgumentSpec *> > ArgumentSpecs;

  // One mode of a template or of an apply-templates instruction.
  class Mode : public LocationInfo, public xercesc::XMemory
  {
  public:
    enum ModeKind { NAMED_MODE = 0, DEFAULT_MODE = 1, ALL_MODES = 2, CURRENT_MODE = 3 };

    // A named mode as written.
    explicit Mode(const XMLCh *qname) : kind_(NAMED_MODE), qname_(qname), uri_(0), name_(0) {}
    // A named mode already resolved.
    Mode(const XMLCh *uri, const XMLCh *name) : kind_(NAMED_MODE), qname_(0), uri_(uri), name_(name) {}
    explicit Mode(ModeKind kind) : kind_(kind), qname_(0), uri_(0), name_(0) {}
    Mode(const Mode *o) : kind_(o->kind_), qname_(o->qname_), uri_(o->uri_), name_(o->name_) {}

    ModeKind getKind() const { return kind_; }
    const XMLCh *getURI() const { return uri_; }
    const XMLCh *getName() const { return name_; }

    void staticResolution(StaticContext *context);
    // Whether this template mode applies for the instruction's mode `o`
    // (null: the instruction names no mode).
    bool equals(const Mode *o) const;

  private:
    ModeKind kind_;
    const XMLCh *qname_;
    const XMLCh *uri_;
    const XMLCh *name_;
  };
  typedef std::vector<Mode *, VintrelAllocator<Mode *> > ModeList;

  // A function. `qname` null: an inline function or a coercion wrapper.
  // Borrows the specs and the return type; adopts `body` (null: external).
  XQUserFunction(const XMLCh *qname, ArgumentSpecs *argSpecs, ASTNode *body, SequenceType *returnType,
                 bool isUpdating, bool isGlobal, XPath2MemoryManager *memMgr);
  // A template; every part may be null and be set later.
  XQUserFunction(const XMLCh *qname, VectorOfASTNode *pattern, ArgumentSpecs *argSpecs, ASTNode *body,
                 SequenceType *returnType, XPath2MemoryManager *memMgr);

  // The call node over `args`: a user-function instance.
  virtual ASTNode *createInstance(const VectorOfASTNode &args, XPath2MemoryManager *memMgr) const;
  virtual const XMLCh *getQName() const { return qname_; }

  ASTNode *getFunctionBody() const { return body_; }
  void setFunctionBody(ASTNode *body) { body_ = body; }
  const ExternalFunction *getExternalFunction() const { return exFunc_; }
  void setName(const XMLCh *name) { setURINameHash(uri_, name); }
  void setURI(const XMLCh *uri) { setURINameHash(uri, name_); }
  VectorOfASTNode *getPattern() const { return pattern_; }
  void setPattern(VectorOfASTNode *pattern) { pattern_ = pattern; }
  ASTNode *getTemplateInstance() const { return templateInstance_; }
  void setTemplateInstance(ASTNode *instance) { templateInstance_ = instance; }
  ModeList *getModeList() const { return modes_; }
  void setModeList(ModeList *modes) { modes_ = modes; }
  SequenceType *getReturnType() const { return returnType_; }
  void setReturnType(SequenceType *type) { returnType_ = type; }
  const ArgumentSpecs *getArgumentSpecs() const { return argSpecs_; }
  void setArgumentSpecs(ArgumentSpecs *specs);
  bool isGlobal() const { return isGlobal_; }
  bool isUpdating() const { return isUpdating_; }
  bool isTemplate() const { return isTemplate_; }
  bool isRecursive() const { return recursive_; }
  XPath2MemoryManager *getMemoryManager() const { return memMgr_; }
  const StaticAnalysis &getBodyStaticAnalysis() const { return src_; }
  DocumentCache *getModuleDocumentCache() const { return moduleDocCache_; }
  void setModuleDocumentCache(DocumentCache *cache) { moduleDocCache_ = cache; }

  // Names, external binding, parameters, modes, return type, the preset
  // analysis and a template's call node.
  void staticResolutionStage1(StaticContext *context);
  // Patterns, the template's call node and the body.
  void staticResolutionStage2(StaticContext *context);

  // Types the callees, the patterns and the body; publishes the body's
  // analysis and which parameters the body reads. `context` may be null.
  void staticTyping(StaticContext *context, StaticTyper *styper);
  // staticTyping once per root; a second visit marks the function
  // recursive instead.
  void staticTypingOnce(StaticContext *context, StaticTyper *styper);
  void resetStaticTypingOnce() { typingStarted_ = false; }

protected:
  // `name` null: a template without a name (for tests of the registries).
  XQUserFunction(const XMLCh *uri, const XMLCh *name, size_t numArgs, XPath2MemoryManager *memMgr);
  // The copy: the body, return type and call node shared; patterns, modes
  // and parameters copied.
  XQUserFunction(const XQUserFunction *o, XPath2MemoryManager *memMgr);

  // Frees what the declaration owns (not the body, the return type, the
  // call node or the external implementation), then the declaration.
  void releaseImpl();

private:
  void checkParameterNames() const;
  void checkModes() const;
  // Whether `expr`, a tail position of the body, calls this function.
  bool callsItself(const ASTNode *expr) const;
  // Whether a branch of `expr` (of its conditionals and typeswitches) ends
  // in such a call.
  bool callsItselfLast(const ASTNode *expr) const;
  // The body `expr` converted to the return type: as a whole, or branch by
  // branch but for the calls of this function.
  ASTNode *convertReturn(ASTNode *expr, StaticContext *context);
  ASTNode *convertBranches(ASTNode *expr, StaticContext *context);
  void typePatterns(StaticType &contextItemType, StaticContext *context, StaticTyper *styper);
  void checkUpdating() const;

  ASTNode *body_;
  const ExternalFunction *exFunc_;
  const XMLCh *qname_;
  VectorOfASTNode *pattern_;
  ASTNode *templateInstance_;
  ModeList *modes_;
  SequenceType *returnType_;
  ArgumentSpecs *argSpecs_;
  bool isGlobal_;
  bool isUpdating_;
  bool isTemplate_;
  StaticAnalysis src_;
  bool typingStarted_;
  bool recursive_;
  DocumentCache *moduleDocCache_;
};

typedef std::vector<XQUserFunction *, VintrelAllocator<XQUserFunction *> > UserFunctions;

// Walks an expression and types every user function and template it may
// call before the expression is typed.
class VINTREL_EXPORT UDFStaticTyper : public ASTVisitor
{
public:
  UDFStaticTyper() : ASTVisitor(0), context_(0), styper_(0) {}

  ASTNode *run(ASTNode *item, StaticContext *context, StaticTyper *styper);

protected:
  virtual ASTNode *optimizeUserFunction(XQUserFunctionInstance *item);
  virtual ASTNode *optimizeCallTemplate(XQCallTemplate *item);
  virtual ASTNode *optimizeApplyTemplates(XQApplyTemplates *item);
  virtual ASTNode *optimizeInlineFunction(XQInlineFunction *item);
  virtual ASTNode *optimizeFunctionRef(XQFunctionRef *item);

private:
  // staticTypingOnce on every template rule that has a pattern (or a name).
  void typeTemplates(bool withPattern);

  StaticContext *context_;
  StaticTyper *styper_;
};

#endif
