// VariableTypeStore: the static records of the variables in scope during
// static analysis, held in a context's memory manager.
#ifndef VINTREL_CONTEXT_VARIABLETYPESTORE_HPP
#define VINTREL_CONTEXT_VARIABLETYPESTORE_HPP

#include <xercesc/util/XMemory.hpp>

class VariableTypeStore : public xercesc::XMemory
{
public:
  virtual ~VariableTypeStore() {}
};

#endif
