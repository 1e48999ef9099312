// VariableTypeStore: the static records of the variables in scope during
// static resolution and typing: each variable name maps to the
// StaticAnalysis of the expression that binds it, in nested scopes that
// follow the query's structure. A local scope (a global function's body)
// hides everything outside it but the globals; a logical-block scope hides
// nothing.
#ifndef VINTREL_CONTEXT_VARIABLETYPESTORE_HPP
#define VINTREL_CONTEXT_VARIABLETYPESTORE_HPP

#include <xercesc/util/XMemory.hpp>

class StaticAnalysis;

class VariableTypeStore : public xercesc::XMemory
{
public:
  virtual ~VariableTypeStore() {}

  // Closes every open scope and empties the global one.
  virtual void clear() = 0;
  virtual void addLocalScope() = 0;
  virtual void addLogicalBlockScope() = 0;
  // Closes the innermost scope; one must be open.
  virtual void removeScope() = 0;

  // The store keeps the address of `value`, which must outlive the entry.
  virtual void declareGlobalVar(const XMLCh *namespaceURI, const XMLCh *name, const StaticAnalysis &value) = 0;
  virtual const StaticAnalysis *getGlobalVar(const XMLCh *namespaceURI, const XMLCh *name) const = 0;
  // Into the innermost scope, which must not be the global one.
  virtual void declareVar(const XMLCh *namespaceURI, const XMLCh *name, const StaticAnalysis &value) = 0;
  // The visible declaration; null when there is none.
  virtual const StaticAnalysis *getVar(const XMLCh *namespaceURI, const XMLCh *name) const = 0;
};

#endif
