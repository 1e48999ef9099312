// FunctionLookup: the function tables, and the process table of the
// built-in functions.
#include "functions/FunctionLookup.hpp"

#include <xercesc/framework/XMLBuffer.hpp>
#include <xercesc/util/NoSuchElementException.hpp>
#include <xercesc/util/PlatformUtils.hpp>

#include "context/ContextFunctions.hpp"
#include "context/DynamicContext.hpp"
#include "exceptions/StaticErrorException.hpp"
#include "functions/ExternalFunction.hpp"
#include "ast/FuncFactory.hpp"
#include "functions/FunctionConstructor.hpp"
#include "ast/VintrelFunction.hpp"
#include "ast/XQFunction.hpp"
#include "ast/XQUserFunction.hpp"
#include "memory/XPath2MemoryManager.hpp"
#include "memory/XPath2MemoryManagerImpl.hpp"
#include "functions/FunctionPut.hpp"
#include "memory/XPath2Utils.hpp"
#include "exceptions/ErrorTable.hpp"

// Keeps function factories and external functions in two hash tables whose buckets lead to chains
// of entries sharing a joined key. Insertion pools the key and extends or updates a chain; lookup
// rebuilds the key in a temporary buffer and walks the chain, comparing URI, name and argument
// count. The static functions put the process table in front of a context's own table, and
// initialize must run before anything is added to the process table. The contexts reach all this
// through the ContextFunctions object that initialize installs.
XERCES_CPP_NAMESPACE_USE

namespace {

// Buckets of a new table; tables grow as they fill.
const XMLSize_t kInitialBuckets = 29;

// Set and cleared together by initialize and terminate. The table is allocated inside this
// manager, so deleting the manager ends the table too.
XPath2MemoryManager *gGlobalMemory = 0;
FunctionLookup *gGlobalTable = 0;

// The key joins the local name and the URI without a separator, so one key
// can stand for several (URI, name) pairs ({a}bc and {ab}c); entries are
// told apart by both strings.
bool sameName(const XMLCh *uri1, const XMLCh *name1, const XMLCh *uri2, const XMLCh *name2)
{
  return XPath2Utils::equals(uri1, uri2) && XPath2Utils::equals(name1, name2);
}

// What the contexts, which cannot include this folder, do through the
// function tables (context/ContextFunctions.hpp).
class LibraryContextFunctions : public ContextFunctions
{
public:
  const XMLCh *functionURI() const override { return XQFunction::XMLChFunctionURI; }
  const XMLCh *localFunctionsURI() const override { return XQUserFunction::XMLChXQueryLocalFunctionsURI; }
  const XMLCh *engineFunctionPrefix() const override { return VintrelFunction::VintrelPrefix; }
  const XMLCh *engineFunctionURI() const override { return VintrelFunction::XMLChFunctionURI; }

  FunctionLookup *createTable(XPath2MemoryManager *memMgr, bool withUpdateFunctions) const override
  {
    // The table lives in the caller's manager, as do the entries it allocates later, so it must
    // not be used once that manager is gone.
    FunctionLookup *table = new(memMgr) FunctionLookup(memMgr);
    if(withUpdateFunctions) table->insertUpdateFunctions(memMgr);
    return table;
  }
  void insertFunction(FunctionLookup *table, FuncFactory *func) const override { table->insertFunction(func); }
  void removeFunction(FunctionLookup *table, FuncFactory *func) const override { table->removeFunction(func); }
  void insertExternalFunction(FunctionLookup *table, const ExternalFunction *func) const override
  {
    table->insertExternalFunction(func);
  }
  void copyExternalFunctionsTo(const FunctionLookup *table, DynamicContext *context) const override
  {
    table->copyExternalFunctionsTo(context);
  }
  ASTNode *lookUpFunction(const XMLCh *uri, const XMLCh *name, const VectorOfASTNode &args,
                          XPath2MemoryManager *memMgr, const FunctionLookup *table) const override
  {
    // Goes through the process table first, so a context that passes its own table still gets the
    // built-in function when both could answer.
    return FunctionLookup::lookUpGlobalFunction(uri, name, args, memMgr, table);
  }
  const ExternalFunction *lookUpExternalFunction(const XMLCh *uri, const XMLCh *name, size_t numArgs,
                                                 const FunctionLookup *table) const override
  {
    return FunctionLookup::lookUpGlobalExternalFunction(uri, name, numArgs, table);
  }
  ASTNode *createConstructorFunction(const XMLCh *uri, const XMLCh *name, const VectorOfASTNode &args,
                                     XPath2MemoryManager *memMgr) const override
  {
    return new(memMgr) FunctionConstructor(uri, name, args, memMgr);
  }
  void deleteExternalFunction(const ExternalFunction *func) const override
  {
    // Deleting here, where the class definition is included, lets the destructor run; a forward
    // declaration would not be enough for that.
    delete const_cast<ExternalFunction *>(func);
  }
  void describeTemplate(const XQUserFunction *tp, const XMLCh *&uri, const XMLCh *&name, const XMLCh *&key,
                        const LocationInfo *&location) const override
  {
    uri = tp->getURI();
    name = tp->getName();
    // A template without a name gets a null key, and its name hash is not asked for. Callers must
    // test the key before using it to enter the template in a table.
    key = name != 0 ? tp->getURINameHash() : 0;
    location = tp;
  }
  void enterTemplate(RefHashTableOf<XQUserFunction> *templates, const XMLCh *key,
                     XQUserFunction *tp) const override
  {
    // The hash table stores the key pointer and does not copy the string, so the key must live as
    // long as the entry.
    templates->put(const_cast<XMLCh *>(key), tp);
  }
};

// It has no data members, so one constant object can serve all contexts and outlast any table.
const LibraryContextFunctions gContextFunctions;

} // namespace

// The false argument makes the hash tables non-owning: replacing or removing a value never deletes
// the entry, whose memory came from memMgr_ and was not made with new.
FunctionLookup::FunctionLookup(XPath2MemoryManager *memMgr)
  : memMgr_(memMgr),
    functions_(new(memMgr) RefHashTableOf<FuncEntry>(kInitialBuckets, false, memMgr)),
    externals_(new(memMgr) RefHashTableOf<ExtEntry>(kInitialBuckets, false, memMgr))
{
}

FunctionLookup::~FunctionLookup()
{
  // The entries themselves live in memMgr_ and go with it.
  delete functions_;
  delete externals_;
}

// Lookups build their key in a buffer so that they intern nothing. The
// buffer comes from the process-wide manager, not the table's: the global
// table is read by queries on several threads at once, and its own manager
// is not safe to share.
class FunctionLookup::Key
{
public:
  Key(const XMLCh *uri, const XMLCh *name, MemoryManager *memMgr) : buf_(1023, memMgr)
  {
    // Name first, then URI, the same order as in the keys used for insertion; otherwise nothing
    // would be found. A null part adds nothing to the key.
    if(name != 0) buf_.append(name);
    if(uri != 0) buf_.append(uri);
  }
  const XMLCh *str() const { return buf_.getRawBuffer(); }

private:
  XMLBuffer buf_;
};

void FunctionLookup::insertFunction(FuncFactory *func)
{
  // The hash table keeps this pointer, so the key is pooled in memMgr_ and does not depend on a
  // string held by the borrowed factory.
  const XMLCh *k = memMgr_->getPooledString(func->getURINameHash());
  FuncEntry *head = functions_->get(k);
  for(FuncEntry *e = head; e != 0; e = e->next) {
    if(!sameName(func->getURI(), func->getName(), e->factory->getURI(), e->factory->getName())) continue;
    // Two ranges overlap when each starts no later than the other ends. Ranges 1 to 2 and 2 to 3
    // clash at 2 arguments, while 1 to 1 and 2 to 3 may share a name.
    if(func->getMinArgs() <= e->factory->getMaxArgs() && e->factory->getMinArgs() <= func->getMaxArgs()) {
      // The smallest number of arguments both accept.
      const size_t clash = func->getMinArgs() > e->factory->getMinArgs() ? func->getMinArgs() : e->factory->getMinArgs();
      XMLBuffer msg(1023, memMgr_);
      msg.set(u"Multiple functions have the same expanded QName and number of arguments {");
      if(func->getURI() != 0) msg.append(func->getURI());
      msg.append(u"}");
      if(func->getName() != 0) msg.append(func->getName());
      msg.append(u"/");
      XPath2Utils::numToBuf(static_cast<unsigned int>(clash), msg);
      VINTREL_RAISE_TEXT(FunctionAlreadyDeclared, msg.getRawBuffer(), 0);
    }
  }
  // The chain is still untouched here, so a clash raised above leaves the registered functions as
  // they were. An entry is two plain pointers and needs no constructor call.
  FuncEntry *entry = static_cast<FuncEntry *>(memMgr_->allocate(sizeof(FuncEntry)));
  entry->factory = func;
  entry->next = 0;
  if(head == 0) {
    functions_->put(const_cast<XMLCh *>(k), entry);
    return;
  }
  // Appending at the tail leaves the head in place, so the bucket needs no update. Ranges under
  // one name never overlap, so at most one entry in the chain fits a given call.
  FuncEntry *last = head;
  while(last->next != 0) last = last->next;
  last->next = entry;
}

void FunctionLookup::removeFunction(FuncFactory *func)
{
  const XMLCh *k = memMgr_->getPooledString(func->getURINameHash());
  FuncEntry *head = functions_->get(k);
  FuncEntry *prev = 0;
  for(FuncEntry *e = head; e != 0; prev = e, e = e->next) {
    // Matched by address: another factory with the same name and argument range is not taken for
    // this one.
    if(e->factory != func) continue;
    // An entry inside the chain is bypassed. A head with followers is replaced by the next entry
    // under the same key, and a lone head takes its key with it, so no key is left with an empty
    // chain.
    if(prev != 0) prev->next = e->next;
    else if(e->next != 0) functions_->put(const_cast<XMLCh *>(k), e->next);
    else functions_->removeKey(k);
    // Unlinking has not freed the entry, because the hash table does not own it. The factory is
    // borrowed and stays with its caller.
    memMgr_->deallocate(e);
    return;
  }
  ThrowXMLwithMemMgr(NoSuchElementException, XMLExcepts::HshTbl_NoSuchKeyExists, memMgr_);
}

ASTNode *FunctionLookup::lookUpFunction(const XMLCh *uri, const XMLCh *name, const VectorOfASTNode &args,
                                        XPath2MemoryManager *memMgr) const
{
  Key k(uri, name, XMLPlatformUtils::fgMemoryManager);
  const FuncEntry *e = functions_->get(k.str());
  // Being in the chain proves only that the joined keys are equal, so the two strings are compared
  // as well as the argument count. Null tells the caller to try elsewhere.
  for(; e != 0; e = e->next) {
    if(sameName(uri, name, e->factory->getURI(), e->factory->getName()) && e->factory->getMinArgs() <= args.size() &&
       args.size() <= e->factory->getMaxArgs())
      return e->factory->createInstance(args, memMgr);
  }
  return 0;
}

void FunctionLookup::insertExternalFunction(const ExternalFunction *func)
{
  const XMLCh *k = memMgr_->getPooledString(func->getURINameHash());
  ExtEntry *head = externals_->get(k);
  for(ExtEntry *e = head; e != 0; e = e->next) {
    if(sameName(func->getURI(), func->getName(), e->function->getURI(), e->function->getName()) &&
       e->function->getNumberOfArguments() == func->getNumberOfArguments()) {
      // Only the pointer changes, so the entry keeps its place in the chain. The earlier function
      // is not deleted, since the table only borrows it.
      e->function = func;
      return;
    }
  }
  ExtEntry *entry = static_cast<ExtEntry *>(memMgr_->allocate(sizeof(ExtEntry)));
  entry->function = func;
  // New entries go in at the head, and put then replaces the old head under the same key. Order
  // has no effect on lookups, because no two entries agree in URI, name and argument count.
  entry->next = head;
  externals_->put(const_cast<XMLCh *>(k), entry);
}

const ExternalFunction *FunctionLookup::lookUpExternalFunction(const XMLCh *uri, const XMLCh *name,
                                                               size_t numArgs) const
{
  Key k(uri, name, XMLPlatformUtils::fgMemoryManager);
  const ExtEntry *e = externals_->get(k.str());
  for(; e != 0; e = e->next)
    if(sameName(uri, name, e->function->getURI(), e->function->getName()) && e->function->getNumberOfArguments() == numArgs)
      return e->function;
  return 0;
}

void FunctionLookup::copyExternalFunctionsTo(DynamicContext *context) const
{
  RefHashTableOfEnumerator<ExtEntry> en(externals_, false, memMgr_);
  while(en.hasMoreElements()) {
    // The enumerator yields one chain head per key, so the inner loop is needed to reach functions
    // that share a key, such as those differing only in argument count.
    for(const ExtEntry *e = &en.nextElement(); e != 0; e = e->next)
      context->addExternalFunction(e->function);
  }
}

void FunctionLookup::insertUpdateFunctions(XPath2MemoryManager *memMgr)
{
  // The table only borrows the factory, so memMgr must live at least as long as the table is used.
  insertFunction(new(memMgr) FuncFactoryTemplate<FunctionPut>(memMgr));
}

ASTNode *FunctionLookup::lookUpGlobalFunction(const XMLCh *uri, const XMLCh *name, const VectorOfASTNode &args,
                                              XPath2MemoryManager *memMgr, const FunctionLookup *contextTable)
{
  if(gGlobalTable != 0) {
    ASTNode *result = gGlobalTable->lookUpFunction(uri, name, args, memMgr);
    // A built-in function of the same name but another argument count gives null here, so a
    // context can still add further arities under that name.
    if(result != 0) return result;
  }
  if(contextTable != 0) return contextTable->lookUpFunction(uri, name, args, memMgr);
  return 0;
}

const ExternalFunction *FunctionLookup::lookUpGlobalExternalFunction(const XMLCh *uri, const XMLCh *name,
                                                                     size_t numArgs,
                                                                     const FunctionLookup *contextTable)
{
  if(gGlobalTable != 0) {
    const ExternalFunction *result = gGlobalTable->lookUpExternalFunction(uri, name, numArgs);
    if(result != 0) return result;
  }
  // Also reached while the platform is stopped and there is no process table; the context's own
  // functions can then still be found.
  if(contextTable != 0) return contextTable->lookUpExternalFunction(uri, name, numArgs);
  return 0;
}

void FunctionLookup::insertGlobalFunction(FuncFactory *func)
{
  // A factory whose argument range overlaps a built-in one of the same name is refused with an
  // error and does not replace it.
  gGlobalTable->insertFunction(func);
}

void FunctionLookup::insertGlobalExternalFunction(const ExternalFunction *func)
{
  // Unlike a factory, an external function with the same name and argument count as an earlier one
  // takes its place without an error.
  gGlobalTable->insertExternalFunction(func);
}

void FunctionLookup::initialize()
{
  // A second start replaces the table, and with it whatever was added.
  delete gGlobalMemory;
  // The manager comes first because the table and the built-in factories are all allocated from
  // it.
  gGlobalMemory = new XPath2MemoryManagerImpl();
  gGlobalTable = new(gGlobalMemory) FunctionLookup(gGlobalMemory);
  // The table pointer is already set while the table is being filled, so lookups from other
  // threads must wait until start-up has finished.
  insertBuiltInFunctions(gGlobalTable, gGlobalMemory);
  // Stays installed after a stop: it holds nothing of the process table.
  ContextFunctions::install(&gContextFunctions);
}

void FunctionLookup::terminate()
{
  // The table and its entries live in gGlobalMemory.
  gGlobalTable = 0;
  // Releases the table's memory without a separate delete of the table. A repeated call does no
  // harm, since deleting a null pointer has no effect.
  delete gGlobalMemory;
  gGlobalMemory = 0;
}

FunctionLookup *FunctionLookup::getGlobalTable()
{
  return gGlobalTable;
}
