// XQGlobalVariable: the declaration of a global variable: a prolog variable
// with an initialising expression or external, or a stylesheet parameter
// with an optional default. The query resolves and types each one and runs
// its execute, in declaration order, before the body; execute computes the
// value once per run and stores it, materialised, in the dynamic context's
// global variable store.
#ifndef VINTREL_AST_XQGLOBALVARIABLE_HPP
#define VINTREL_AST_XQGLOBALVARIABLE_HPP

#include <xercesc/util/XMemory.hpp>

#include "exceptions/LocationInfo.hpp"
#include "context/StaticAnalysis.hpp"

class ASTNode;
class DynamicContext;
class SequenceType;
class StaticContext;
class StaticTyper;
class XPath2MemoryManager;

class XQGlobalVariable : public LocationInfo, public xercesc::XMemory
{
public:
  // Interns `varQName` (may be null); borrows `seq`; adopts `value` (null:
  // an external variable).
  XQGlobalVariable(const XMLCh *varQName, SequenceType *seq, ASTNode *value, XPath2MemoryManager *mm,
                   bool isParam = false);

  void staticResolution(StaticContext *context);
  void staticTyping(StaticContext *context, StaticTyper *styper);
  // staticTyping, the first time only.
  void staticTypingOnce(StaticContext *context, StaticTyper *styper);
  // Computes and stores the value (or checks a supplied one).
  void execute(DynamicContext *context) const;

  const XMLCh *getVariableName() const { return name_; }
  const XMLCh *getVariableURI() const { return uri_; }
  const XMLCh *getVariableLocalName() const { return localName_; }
  void setVariableURI(const XMLCh *uri) { uri_ = uri; }
  void setVariableLocalName(const XMLCh *name) { localName_ = name; }
  SequenceType *getSequenceType() const { return seqType_; }
  void setSequenceType(SequenceType *seqType) { seqType_ = seqType; }
  const ASTNode *getVariableExpr() const { return value_; }
  void setVariableExpr(ASTNode *value) { value_ = value; }
  bool isExternal() const { return value_ == 0; }
  bool isParam() const { return isParam_; }
  bool isRequired() const { return required_; }
  void setRequired(bool value) { required_ = value; }
  const StaticAnalysis &getStaticAnalysis() const { return src_; }

private:
  // The name as written, or {uri}local.
  const XMLCh *displayName(XPath2MemoryManager *mm) const;

  bool isParam_;
  bool required_;
  bool xpath1Compat_;
  const XMLCh *name_;
  const XMLCh *uri_;
  const XMLCh *localName_;
  SequenceType *seqType_;
  ASTNode *value_;
  StaticAnalysis src_;
  bool staticTyped_;
};

#endif
