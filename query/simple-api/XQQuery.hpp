// XQQuery: a parsed query or library module: its text and file name, the
// context it was parsed in, its body, the user functions and global
// variables of its prolog and the library modules it imports.
//
// Vintrel::parse makes it and the grammar fills it; the static passes
// resolve and type it (staticResolution, staticTyping); a caller then
// executes it any number of times, each time in a dynamic context of its
// own (createDynamicContext). Executing first runs the prolog: the globals
// of every imported module, in import order, then the query's own, in
// declaration order; the body comes after.
//
// The imported modules are owned by the query. The expression tree, the
// functions, the variables and the interned strings live in the context's
// memory manager and go with the context.
#ifndef VINTREL_SIMPLEAPI_XQQUERY_HPP
#define VINTREL_SIMPLEAPI_XQQUERY_HPP

#include <string>
#include <vector>

#include <xercesc/util/PlatformUtils.hpp>
#include <xercesc/util/XMemory.hpp>
#include <xercesc/util/XMLEntityResolver.hpp>

#include "exceptions/LocationInfo.hpp"
#include "items/Item.hpp"
#include "memory/VintrelAllocator.hpp"
#include "runtime/Result.hpp"
#include "runtime/ResultImpl.hpp"
#include "utils/VintrelExport.h"

XERCES_CPP_NAMESPACE_BEGIN
class MemoryManager;
class InputSource;
class XMLResourceIdentifier;
XERCES_CPP_NAMESPACE_END

class ASTNode;
class DynamicContext;
class EventHandler;
class StaticAnalysis;
class StaticContext;
class StaticTyper;
class XQGlobalVariable;
class XQUserFunction;

class VINTREL_EXPORT XQQuery : public xercesc::XMemory
{
public:
  typedef std::vector<XQUserFunction *, VintrelAllocator<XQUserFunction *> > UserFunctions;
  typedef std::vector<XQGlobalVariable *, VintrelAllocator<XQGlobalVariable *> > GlobalVariables;
  typedef std::vector<XQQuery *, VintrelAllocator<XQQuery *> > ImportedModules;
  typedef std::vector<const XMLCh *, VintrelAllocator<const XMLCh *> > LocationHints;

  // Deletes the imported modules and, when the query owns it, the context.
  ~XQQuery();

  // A fresh dynamic context over this query's static context; the caller
  // owns it.
  DynamicContext *createDynamicContext(xercesc::MemoryManager *memMgr =
                                         xercesc::XMLPlatformUtils::fgMemoryManager) const;

  // A lazy result: nothing runs, the prolog included, until the first
  // item is asked for.
  Result execute(DynamicContext *context) const;
  // Sets the context item first.
  Result execute(const Item::Ptr &contextItem, DynamicContext *context) const;
  // Binds {extension namespace}name to the template name first, as an
  // xs:untypedAtomic (how a stylesheet's initial template is named).
  Result execute(const XMLCh *templateName, DynamicContext *context) const;

  // Runs the prolog, then sends the body's events into `events`, ending
  // with endEvent. A library module only runs its prolog and sends nothing.
  void execute(EventHandler *events, DynamicContext *context) const;
  void execute(EventHandler *events, const Item::Ptr &contextItem, DynamicContext *context) const;
  void execute(EventHandler *events, const XMLCh *templateName, DynamicContext *context) const;

  // The query as indented XML text.
  std::string getQueryPlan() const;

  // Resolves the whole query in its own context: functions, imported and
  // own globals, the functions' bodies, then the body.
  void staticResolution();
  // Types the whole query in its own context: imported modules first, then
  // the globals, the functions and the body. Null: a default typer.
  void staticTyping(StaticTyper *styper = 0);

  // Finds, parses and checks the library modules for namespace `uri` and
  // adds them to the imported modules. Null `locations`: ask the context's
  // module resolver.
  void importModule(const XMLCh *uri, const LocationHints *locations, StaticContext *context,
                    const LocationInfo *location);

  const XMLCh *getQueryText() const { return queryText_; }
  const XMLCh *getFile() const { return file_; }
  // Interns `file` in the context's memory manager.
  void setFile(const XMLCh *file);

  const ASTNode *getQueryBody() const { return body_; }
  void setQueryBody(ASTNode *body) { body_ = body; }

  void addFunction(XQUserFunction *func) { functions_.push_back(func); }
  const UserFunctions &getFunctions() const { return functions_; }
  UserFunctions &getFunctions() { return functions_; }
  void addVariable(XQGlobalVariable *var) { variables_.push_back(var); }
  const GlobalVariables &getVariables() const { return variables_; }
  const ImportedModules &getImportedModules() const { return importedModules_; }

  bool getIsLibraryModule() const { return isLibraryModule_; }
  void setIsLibraryModule(bool isModule = true) { isLibraryModule_ = isModule; }
  const XMLCh *getModuleTargetNamespace() const { return moduleTargetNamespace_; }
  void setModuleTargetNamespace(const XMLCh *uri) { moduleTargetNamespace_ = uri; }

  const DynamicContext *getStaticContext() const { return context_; }

  // The lazy result of execute: runs the prolog, then reads the body's
  // result. It stays in front of the body so that memory running out while
  // an item is made reaches the caller as the engine's error.
  class QueryResult : public ResultImpl
  {
  public:
    explicit QueryResult(const XQQuery *query);
    virtual Item::Ptr nextOrTail(Result &tail, DynamicContext *context);

  private:
    const XQQuery *query_;
    bool started_;
    Result body_;
  };

private:
  friend class Vintrel;
  friend class QueryResult;

  // Interns `queryText` in the context's memory manager; `context` is
  // deleted with the query when `contextOwned` is true.
  XQQuery(const XMLCh *queryText, DynamicContext *context, bool contextOwned, xercesc::MemoryManager *memMgr);

  XQQuery(const XQQuery &);
  XQQuery &operator=(const XQQuery &);

  // Imported modules' globals, then the query's own; errors without a
  // query position get (file, 1, 1).
  void executeProlog(DynamicContext *context) const;
  // Binds the template name as {extension namespace}name.
  static void bindTemplateName(const XMLCh *templateName, DynamicContext *context);
  // Registers a function or template in `context`.
  static void registerFunction(XQUserFunction *func, StaticContext *context);
  // Imports the module at one hint for namespace `uri`.
  void importModuleAt(const XMLCh *uri, const XMLCh *hint, StaticContext *context, const LocationInfo *location);

  // The two placeholders of the globals' analyses, made on first use in the
  // context's memory manager.
  void makePlaceholders();
  // Declares variables `first` onwards as not declared, in the open scope.
  void declareLaterVariables(size_t first, bool resolved);
  // A variable's URI and local name: as resolved, or from its prefix.
  void variableName(const XQGlobalVariable *var, bool resolved, const XMLCh **uri, const XMLCh **name) const;
  // Enters every imported module's globals with their analyses.
  void declareModuleVariables() const;

  xercesc::MemoryManager *memMgr_;
  DynamicContext *context_;
  bool contextOwned_;
  ASTNode *body_;
  bool isLibraryModule_;
  const XMLCh *moduleTargetNamespace_;
  const XMLCh *queryText_;
  const XMLCh *file_;
  UserFunctions functions_;
  GlobalVariables variables_;
  ImportedModules importedModules_;
  StaticAnalysis *placeholderLater_;
  StaticAnalysis *placeholderUndeclared_;
};

// The entity resolver a module's context carries while the module is
// parsed: it fails a module import of the namespace being imported (a
// cycle in the graph of imports) and passes anything else to the resolver
// that was in place before.
class VINTREL_EXPORT LoopDetector : public xercesc::XMLEntityResolver
{
public:
  // Borrows `parent` (may be null) and `uri`; copies the location.
  LoopDetector(xercesc::XMLEntityResolver *parent, const XMLCh *uri, const LocationInfo *location);

  virtual xercesc::InputSource *resolveEntity(xercesc::XMLResourceIdentifier *resourceIdentifier);

private:
  xercesc::XMLEntityResolver *parent_;
  const XMLCh *uri_;
  LocationInfo location_;
};

#endif
