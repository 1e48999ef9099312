// ContextFunctions: what the static contexts ask of the function library.
// The library (functions/) sits above the contexts: its nodes and tables
// are built from them, so the contexts cannot include it. Instead the
// library installs one ContextFunctions when the platform starts
// (FunctionLookup::initialize), and the context implementations
// (context/impl/) reach the function tables, the constructor functions, the
// external functions and the templates only through it. A context is made
// and used while the platform is started.
#ifndef VINTREL_CONTEXT_CONTEXTFUNCTIONS_HPP
#define VINTREL_CONTEXT_CONTEXTFUNCTIONS_HPP

#include <cstddef>

#include <xercesc/util/RefHashTableOf.hpp>

#include "items/StaticContext.hpp"

class ExternalFunction;
class FuncFactory;
class FunctionLookup;
class XPath2MemoryManager;
class XQUserFunction;

class ContextFunctions
{
public:
  virtual ~ContextFunctions() {}

  // The namespaces a new context binds: the built-in functions' (fn), the
  // local functions' (local) and the engine's own prefix and functions.
  virtual const XMLCh *functionURI() const = 0;
  virtual const XMLCh *localFunctionsURI() const = 0;
  virtual const XMLCh *engineFunctionPrefix() const = 0;
  virtual const XMLCh *engineFunctionURI() const = 0;

  // A context's own table, empty, in `memMgr`, which frees it with itself;
  // with the update functions when `withUpdateFunctions`.
  virtual FunctionLookup *createTable(XPath2MemoryManager *memMgr, bool withUpdateFunctions) const = 0;
  // FunctionLookup::insertFunction, removeFunction, insertExternalFunction
  // and copyExternalFunctionsTo on `table`.
  virtual void insertFunction(FunctionLookup *table, FuncFactory *func) const = 0;
  virtual void removeFunction(FunctionLookup *table, FuncFactory *func) const = 0;
  virtual void insertExternalFunction(FunctionLookup *table, const ExternalFunction *func) const = 0;
  virtual void copyExternalFunctionsTo(const FunctionLookup *table, DynamicContext *context) const = 0;
  // The process table, then `table` (may be null), as
  // FunctionLookup::lookUpGlobalFunction and lookUpGlobalExternalFunction.
  virtual ASTNode *lookUpFunction(const XMLCh *uri, const XMLCh *name, const VectorOfASTNode &args,
                                  XPath2MemoryManager *memMgr, const FunctionLookup *table) const = 0;
  virtual const ExternalFunction *lookUpExternalFunction(const XMLCh *uri, const XMLCh *name, size_t numArgs,
                                                         const FunctionLookup *table) const = 0;
  // The call of the constructor function of atomic type {uri}name over the
  // one argument of `args`, in `memMgr`.
  virtual ASTNode *createConstructorFunction(const XMLCh *uri, const XMLCh *name, const VectorOfASTNode &args,
                                             XPath2MemoryManager *memMgr) const = 0;
  // Deletes an external function a resolver made.
  virtual void deleteExternalFunction(const ExternalFunction *func) const = 0;
  // The name of template `tp` (null `name` for a template without one),
  // the key that names it in a table of templates, and its query position.
  virtual void describeTemplate(const XQUserFunction *tp, const XMLCh *&uri, const XMLCh *&name,
                                const XMLCh *&key, const LocationInfo *&location) const = 0;
  // Enters `tp` in `templates` under `key` (borrowed from a pool that
  // outlives the table).
  virtual void enterTemplate(xercesc::RefHashTableOf<XQUserFunction> *templates, const XMLCh *key,
                             XQUserFunction *tp) const = 0;

  // Installs `functions` (borrowed, alive until the process ends) for every
  // context made afterwards; the installed one, or null before the first.
  static void install(const ContextFunctions *functions);
  static const ContextFunctions *installed();
};

#endif
