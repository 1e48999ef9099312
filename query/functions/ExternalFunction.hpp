// ExternalFunction: a function implemented by the caller and found through
// the context's external function table or its ExternalFunctionResolver.
#ifndef VINTREL_FUNCTIONS_EXTERNALFUNCTION_HPP
#define VINTREL_FUNCTIONS_EXTERNALFUNCTION_HPP

#include <cstddef>

#include <xercesc/util/XMemory.hpp>

class XPath2MemoryManager;

class ExternalFunction : public xercesc::XMemory
{
public:
  virtual ~ExternalFunction() {}

  const XMLCh *getName() const { return name_; }
  const XMLCh *getURI() const { return uri_; }
  // Local name followed by the namespace URI.
  const XMLCh *getURINameHash() const { return uriName_; }
  size_t getNumberOfArguments() const { return numArgs_; }

protected:
  // Interns the strings in `memMgr`.
  ExternalFunction(const XMLCh *uri, const XMLCh *name, size_t numberOfArgs, XPath2MemoryManager *memMgr);

private:
  const XMLCh *uri_;
  const XMLCh *name_;
  const XMLCh *uriName_;
  size_t numArgs_;
};

#endif
