// VariableStore: run-time lookup of variable values by namespace URI and
// local name. Every construct that binds variables installs a store in the
// dynamic context; a store passes names it does not hold to the one behind.
#ifndef VINTREL_CONTEXT_VARIABLESTORE_HPP
#define VINTREL_CONTEXT_VARIABLESTORE_HPP

#include <utility>
#include <vector>

#include <xercesc/util/XercesDefs.hpp>

#include "runtime/Result.hpp"

class VariableStore
{
public:
  typedef std::vector<std::pair<const XMLCh *, const XMLCh *> > VarNames;

  virtual ~VariableStore() {}

  // A reader of the variable's value from its start; a null Result when no
  // store in the chain holds the name.
  virtual Result getVar(const XMLCh *namespaceURI, const XMLCh *name) const = 0;
  // The variable's value when the store holds it as one item (a for
  // clause's variable, a buffered value read whole), without a reader and
  // without evaluating anything; null when it cannot tell, and then getVar
  // answers.
  virtual Item::Ptr getSoleItem(const XMLCh *, const XMLCh *) const { return Item::Ptr(); }
  // Appends the (URI, local name) of every variable visible through the store.
  virtual void getInScopeVariables(VarNames &variables) const = 0;
};

#endif
