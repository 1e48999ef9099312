// TupleResult: the run-time stream of a FLWOR clause. A stream is also a
// variable store: it answers for the variables its clause binds, with their
// values for the current tuple, and passes every other name to its parent's
// stream; the context tuple's stream passes them to the store that was
// current when the chain was first pulled.
//
// Streams live on the general heap, shared by reference count.
#ifndef VINTREL_AST_TUPLERESULT_HPP
#define VINTREL_AST_TUPLERESULT_HPP

#include "exceptions/LocationInfo.hpp"
#include "context/VariableStore.hpp"
#include "runtime/RefCountPointer.hpp"
#include "runtime/ReferenceCounted.hpp"

class DynamicContext;
class ContextTuple;

class TupleResult : public VariableStore, public LocationInfo, public ReferenceCounted
{
public:
  typedef RefCountPointer<TupleResult> Ptr;

  virtual ~TupleResult() {}

  virtual Result getVar(const XMLCh *namespaceURI, const XMLCh *name) const = 0;
  virtual void getInScopeVariables(VarNames &variables) const = 0;
  // Advances to the next tuple; false when there is none.
  virtual bool next(DynamicContext *context) = 0;

protected:
  TupleResult(const LocationInfo *location) { setLocationInfo(location); }
};

// The context tuple's stream: exactly one tuple. Fresh (scope null) until
// the first next(), used afterwards.
class ContextTupleResult : public TupleResult
{
public:
  ContextTupleResult(const ContextTuple *ast);

  virtual Result getVar(const XMLCh *namespaceURI, const XMLCh *name) const;
  virtual void getInScopeVariables(VarNames &variables) const;
  virtual bool next(DynamicContext *context);

private:
  const VariableStore *scope_;
};

#endif
