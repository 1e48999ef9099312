// FunctionRefImpl: the function item of named function references, inline
// functions and partial applications. Its instance is a call of the target
// function whose arguments are references to the placeholder variables
// "#arg0", "#arg1", ...; its signature lists the numbers of the parameters
// still open. Calling the item binds those variables to the arguments in a
// scope over the values bound so far (captured variables and partially
// applied parameters). An item must not outlive its query, whose tree holds
// the instance.
#ifndef VINTREL_AST_FUNCTIONREFIMPL_HPP
#define VINTREL_AST_FUNCTIONREFIMPL_HPP

#include <vector>

#include "ast/ASTNode.hpp"
#include "context/VarStoreImpl.hpp"
#include "items/FunctionRef.hpp"

class FuncFactory;
class StaticAnalysis;
class StaticContext;

class FunctionRefImpl : public FunctionRef
{
public:
  // "#arg", the prefix of the parameter variables.
  static const XMLCh argVarPrefix[];

  // A named function item over `instance` (borrowed; the tree outlives
  // its items).
  FunctionRefImpl(const XMLCh *prefix, const XMLCh *uri, const XMLCh *localname, const ASTNode *instance,
                  size_t numArgs, DynamicContext *context);
  // An unnamed one that captures, from the context's current variables,
  // every variable `src` lists.
  FunctionRefImpl(const ASTNode *instance, size_t numArgs, const StaticAnalysis &src, DynamicContext *context);
  // `source` with the parameter at `position` (from 0, in its signature)
  // bound to `value`, lazily.
  FunctionRefImpl(const FunctionRefImpl *source, AdoptedResult value, size_t position, DynamicContext *context);

  virtual void *getInterface(const XMLCh *) const { return 0; }
  virtual const XMLCh *asString(const DynamicContext *context) const;
  virtual void generateEvents(EventHandler *events, const DynamicContext *context, bool preserveNS,
                              bool preserveType) const;
  virtual void typeToBuffer(DynamicContext *context, xercesc::XMLBuffer &buffer) const;

  virtual RefCountPointer<const ATQNameOrDerived> getName(const DynamicContext *context) const;
  virtual size_t getNumArgs() const { return signature_.size(); }
  virtual Result execute(const std::vector<Result> &args, DynamicContext *context,
                         const LocationInfo *location) const;
  virtual FunctionRef::Ptr partialApply(AdoptedResult arg, unsigned int argumentNumber, DynamicContext *context,
                                        const LocationInfo *location) const;

  // The call of (uri, localname) over `numArgs` placeholder variables,
  // located at `location`, as the static context resolves it; null when no
  // function of that name and arity exists.
  static ASTNode *createInstance(const XMLCh *uri, const XMLCh *localname, unsigned int numArgs,
                                 StaticContext *context, const LocationInfo *location);
  // The factory's call over the placeholder variables.
  static ASTNode *createInstance(const FuncFactory *factory, unsigned int numArgs, XPath2MemoryManager *mm,
                                 const LocationInfo *location);

private:
  const XMLCh *prefix_;
  const XMLCh *uri_;
  const XMLCh *localname_;
  const ASTNode *instance_;
  std::vector<unsigned int> signature_;
  VarStoreImpl varStore_;
};

#endif
