// FunctionLookup: a table of function factories and external functions,
// keyed by the local name followed by the namespace URI. One table, filled
// at platform start-up, holds the built-in functions of the whole process;
// each static context may have one more for its custom and external
// functions. The process table is always searched first, so a context's
// function never hides a built-in one of the same name and arity.
//
// A table lives in the memory manager it was made with: every block it
// takes comes from there, so dropping the manager releases it.
#ifndef VINTREL_FUNCTIONS_FUNCTIONLOOKUP_HPP
#define VINTREL_FUNCTIONS_FUNCTIONLOOKUP_HPP

#include <cstddef>

#include <xercesc/util/RefHashTableOf.hpp>
#include <xercesc/util/XMemory.hpp>

#include "ast/ASTNode.hpp"

class DynamicContext;
class ExternalFunction;
class FuncFactory;
class XPath2MemoryManager;

class FunctionLookup : public xercesc::XMemory
{
public:
  // An empty table; borrows `memMgr`.
  FunctionLookup(XPath2MemoryManager *memMgr);
  ~FunctionLookup();

  // Borrows `func`. Raises StaticErrorException [err:XQST0034] when its
  // arity range overlaps one held under the same name.
  void insertFunction(FuncFactory *func);
  // Forgets `func`; raises Xerces-C's NoSuchElementException when it is not
  // registered here, leaving the table unchanged.
  void removeFunction(FuncFactory *func);
  // The call node of the first factory under (uri, name) whose arity range
  // holds args.size(), made over a copy of `args` in `memMgr`; null when none.
  ASTNode *lookUpFunction(const XMLCh *uri, const XMLCh *name, const VectorOfASTNode &args,
                          XPath2MemoryManager *memMgr) const;

  // Borrows `func`; a second function of the same name and argument count
  // replaces the first.
  void insertExternalFunction(const ExternalFunction *func);
  const ExternalFunction *lookUpExternalFunction(const XMLCh *uri, const XMLCh *name, size_t numArgs) const;
  // addExternalFunction on `context` for each external function held.
  void copyExternalFunctionsTo(DynamicContext *context) const;

  // Adds the factories of the update functions.
  void insertUpdateFunctions(XPath2MemoryManager *memMgr);

  // Add to the process table; the platform must be started. Borrowed: the
  // caller keeps them alive, and adds them again after a restart.
  static void insertGlobalFunction(FuncFactory *func);
  static void insertGlobalExternalFunction(const ExternalFunction *func);

  // The process table first, then `contextTable` (may be null).
  static ASTNode *lookUpGlobalFunction(const XMLCh *uri, const XMLCh *name, const VectorOfASTNode &args,
                                       XPath2MemoryManager *memMgr, const FunctionLookup *contextTable);
  static const ExternalFunction *lookUpGlobalExternalFunction(const XMLCh *uri, const XMLCh *name,
                                                              size_t numArgs,
                                                              const FunctionLookup *contextTable);

  // Build and drop the process table; called by platform start-up and
  // shutdown only.
  static void initialize();
  static void terminate();
  // The process table; null while the platform is stopped.
  static FunctionLookup *getGlobalTable();

private:
  // Enters the factories of the built-in functions, allocated from `memMgr`.
  static void insertBuiltInFunctions(FunctionLookup *table, XPath2MemoryManager *memMgr);

  FunctionLookup(const FunctionLookup &);
  FunctionLookup &operator=(const FunctionLookup &);

  struct FuncEntry
  {
    FuncFactory *factory;
    FuncEntry *next;
  };
  struct ExtEntry
  {
    const ExternalFunction *function;
    ExtEntry *next;
  };

  class Key;

  XPath2MemoryManager *memMgr_;
  // Key: the pooled name key; values are owned by memMgr_, not the table.
  xercesc::RefHashTableOf<FuncEntry> *functions_;
  xercesc::RefHashTableOf<ExtEntry> *externals_;
};

#endif
