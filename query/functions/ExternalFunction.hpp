// ExternalFunction: a function implemented by the caller and found through
// the context's external function table or its ExternalFunctionResolver. It
// takes exactly its number of arguments, which it reads through the
// Arguments the call hands it.
#ifndef VINTREL_FUNCTIONS_EXTERNALFUNCTION_HPP
#define VINTREL_FUNCTIONS_EXTERNALFUNCTION_HPP

#include <cstddef>

#include <xercesc/util/XMemory.hpp>

#include "runtime/Result.hpp"
#include "runtime/PendingUpdateList.hpp"

class DynamicContext;
class XPath2MemoryManager;

class ExternalFunction : public xercesc::XMemory
{
public:
  // The argument values of one call.
  class Arguments
  {
  public:
    virtual ~Arguments() {}
    // Argument `index`, counted from 0.
    virtual Result getArgument(size_t index, DynamicContext *context) const = 0;
  };

  virtual ~ExternalFunction() {}

  // The value of a call; the default is the empty sequence.
  virtual Result execute(const Arguments *args, DynamicContext *context) const;
  // The updates of a call of an updating function; the default is none.
  virtual PendingUpdateList executeUpdate(const Arguments *args, DynamicContext *context) const;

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
