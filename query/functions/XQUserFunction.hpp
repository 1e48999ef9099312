// XQUserFunction: a user-defined function or XSLT template. It is the
// factory of its own call nodes and carries its position in the query.
// Static contexts keep named templates by their name key and every template
// as a template rule.
#ifndef VINTREL_FUNCTIONS_XQUSERFUNCTION_HPP
#define VINTREL_FUNCTIONS_XQUSERFUNCTION_HPP

#include <vector>

#include "ast/LocationInfo.hpp"
#include "ast/StaticAnalysis.hpp"
#include "functions/FuncFactory.hpp"
#include "memory/VintrelAllocator.hpp"

class SequenceType;
class StaticContext;
class StaticTyper;

class XQUserFunction : public FuncFactory, public LocationInfo
{
public:
  // The XQuery local functions namespace.
  static const XMLCh XMLChXQueryLocalFunctionsURI[];

  // Types every user-defined function that `expr` calls, before `expr`
  // itself is typed.
  static void staticTypeFunctionCalls(ASTNode *expr, StaticContext *context, StaticTyper *styper);

  // One parameter: its name as written, resolved to a URI and local name by
  // staticResolutionStage1, and its declared type (null: item()*).
  class ArgumentSpec : public LocationInfo, public xercesc::XMemory
  {
  public:
    // Interns `qname`; borrows `type`.
    ArgumentSpec(const XMLCh *qname, SequenceType *type, XPath2MemoryManager *memMgr);

    const XMLCh *getQName() const { return qname_; }
    const XMLCh *getURI() const { return uri_; }
    const XMLCh *getName() const { return name_; }
    void setURI(const XMLCh *uri) { uri_ = uri; }
    void setName(const XMLCh *name) { name_ = name; }
    SequenceType *getType() const { return type_; }
    bool isUsed() const { return used_; }
    void setNotUsed() { used_ = false; }
    StaticAnalysis &getStaticAnalysis() { return src_; }

  private:
    const XMLCh *qname_;
    const XMLCh *uri_;
    const XMLCh *name_;
    SequenceType *type_;
    bool used_;
    StaticAnalysis src_;
  };
  typedef std::vector<ArgumentSpec *, VintrelAllocator<ArgumentSpec *> > ArgumentSpecs;

  // `name` null: an anonymous function (an inline function's). Borrows the
  // specs and the return type; adopts `body`.
  XQUserFunction(const XMLCh *name, ArgumentSpecs *argSpecs, ASTNode *body, SequenceType *returnType,
                 bool isUpdating, bool isGlobal, XPath2MemoryManager *memMgr);

  // The call node over `args`: a user-function instance.
  virtual ASTNode *createInstance(const VectorOfASTNode &args, XPath2MemoryManager *memMgr) const;

  const ArgumentSpecs *getArgumentSpecs() const { return argSpecs_; }
  ASTNode *getFunctionBody() const { return body_; }
  SequenceType *getReturnType() const { return returnType_; }

  // The signature: parameter names and types.
  void staticResolutionStage1(StaticContext *context);
  // The body, checked against the return type when one is declared.
  void staticResolutionStage2(StaticContext *context);
  // Types the body once, with the parameters declared in a scope of their
  // own in front of the variables visible where the function is.
  void staticTypeBody(StaticContext *context);

protected:
  // `name` null: a template without a name.
  XQUserFunction(const XMLCh *uri, const XMLCh *name, size_t numArgs, XPath2MemoryManager *memMgr)
    : FuncFactory(uri, name, numArgs, numArgs, memMgr), argSpecs_(0), body_(0), returnType_(0), typed_(false) {}

private:
  ArgumentSpecs *argSpecs_;
  ASTNode *body_;
  SequenceType *returnType_;
  bool typed_;
};

typedef std::vector<XQUserFunction *, VintrelAllocator<XQUserFunction *> > UserFunctions;

#endif
