// XQQuery: the query object, its execution and its whole-query passes.
#include "simple-api/XQQuery.hpp"

#include <memory>
#include <string>

#include <xercesc/framework/LocalFileInputSource.hpp>
#include <xercesc/framework/URLInputSource.hpp>
#include <xercesc/util/XMLResourceIdentifier.hpp>
#include <xercesc/util/XMLURL.hpp>
#include <xercesc/util/XMLString.hpp>

#include "ast/ASTNode.hpp"
#include "context/StaticAnalysis.hpp"
#include "ast/XQGlobalVariable.hpp"
#include "context/DynamicContext.hpp"
#include "context/ItemFactory.hpp"
#include "context/VariableStore.hpp"
#include "context/VariableTypeStore.hpp"
#include "events/EventHandler.hpp"
#include "exceptions/ErrorTable.hpp"
#include "exceptions/MemoryGuard.hpp"
#include "exceptions/XQException.hpp"
#include "ast/VintrelFunction.hpp"
#include "ast/XQUserFunction.hpp"
#include "memory/XPath2MemoryManager.hpp"
#include "runtime/Sequence.hpp"
#include "simple-api/Vintrel.hpp"
#include "memory/XPath2NSUtils.hpp"
#include "memory/XPath2Utils.hpp"

// Runs a parsed query and carries out the passes that treat it as a whole. Importing a module
// parses it in a context of its own and registers its functions with the importer. Static
// resolution then names and checks the globals and functions through the variable type store of
// the query's context, and the scopes it opens there must be closed again even on failure.
// Execution takes two routes: the event form runs at once, while the lazy form returns a
// QueryResult that starts work at its first item. Both go through executeProlog before the body,
// so anything the globals read from the dynamic context must be set beforehand.
XERCES_CPP_NAMESPACE_USE

namespace {

const XMLCh NAME_STRING[] = u"name";

// Gives an error that carries no query position the position (file, 1, 1)
// and raises it again as a plain XQException.
[[noreturn]] void rethrowPositioned(const XQException &e, const XMLCh *file)
{
  XQException copy(e);
  if(copy.getXQueryLine() == 0) copy.setXQueryPosition(file, 1, 1);
  throw copy;
}

// Builds a message from parts; a null part adds nothing.
class Message
{
public:
  Message &operator<<(const XMLCh *part)
  {
    // A name in no namespace can bring a null URI, and appending a null pointer to a string is
    // undefined. Skipped here, it gives text such as "A variable with name {}x".
    if(part != 0) text_ += part;
    return *this;
  }
  // The pointer goes into text_, so it holds only while the Message lives and nothing more is
  // appended.
  const XMLCh *str() const { return text_.c_str(); }

private:
  std::u16string text_;
};

} // namespace

// `context` must not be null, since the text is interned through it at once. The body stays null
// until setQueryBody, and the execution methods take a null body to mean that there is only a
// prolog to run.
XQQuery::XQQuery(const XMLCh *queryText, DynamicContext *context, bool contextOwned, MemoryManager *memMgr)
  : memMgr_(memMgr),
    context_(context),
    contextOwned_(contextOwned),
    body_(0),
    isLibraryModule_(false),
    moduleTargetNamespace_(0),
    queryText_(context->getMemoryManager()->getPooledString(queryText)),
    file_(0),
    functions_(VintrelAllocator<XQUserFunction *>(memMgr)),
    variables_(VintrelAllocator<XQGlobalVariable *>(memMgr)),
    importedModules_(VintrelAllocator<XQQuery *>(memMgr)),
    placeholderLater_(0),
    placeholderUndeclared_(0)
{
}

// The three vectors are destroyed after this body has run, so when the query owns its context,
// memMgr must not be a manager that goes with that context.
XQQuery::~XQQuery()
{
  for(ImportedModules::iterator it = importedModules_.begin(); it != importedModules_.end(); ++it) delete *it;
  if(contextOwned_) delete context_;
}

void XQQuery::setFile(const XMLCh *file)
{
  file_ = context_->getMemoryManager()->getPooledString(file);
}

DynamicContext *XQQuery::createDynamicContext(MemoryManager *memMgr) const
{
  return context_->createDynamicContext(memMgr);
}

Result XQQuery::execute(DynamicContext */*context*/) const
{
  // The context is not kept: the result is handed one with each request for an item. The caller
  // must therefore read the result with the same context that it prepared, or a context item or
  // template name set beforehand is not seen.
  return Result(new QueryResult(this));
}

Result XQQuery::execute(const Item::Ptr &contextItem, DynamicContext *context) const
{
  context->setContextItem(contextItem);
  return execute(context);
}

Result XQQuery::execute(const XMLCh *templateName, DynamicContext *context) const
{
  bindTemplateName(templateName, context);
  return execute(context);
}

void XQQuery::execute(EventHandler *events, DynamicContext *context) const
{
  try {
    // The guard sits inside the try block so that an error it raises is also given a position. If
    // the prolog or body throws, endEvent is not sent, and the receiver is left with an unfinished
    // stream.
    guardMemory(
      [&]() {
        executeProlog(context);
        if(body_ == 0) return;
        body_->generateAndTailCall(events, context, true, true);
        events->endEvent();
      },
      body_);
  }
  catch(const XQException &e) {
    rethrowPositioned(e, file_);
  }
}

void XQQuery::execute(EventHandler *events, const Item::Ptr &contextItem, DynamicContext *context) const
{
  context->setContextItem(contextItem);
  execute(events, context);
}

void XQQuery::execute(EventHandler *events, const XMLCh *templateName, DynamicContext *context) const
{
  bindTemplateName(templateName, context);
  execute(events, context);
}

void XQQuery::bindTemplateName(const XMLCh *templateName, DynamicContext *context)
{
  // The name travels as an ordinary external variable, so it must be bound before the prolog runs,
  // as both callers do.
  Item::Ptr value = context->getItemFactory()->createUntypedAtomic(templateName, context);
  context->setExternalVariable(VintrelFunction::XMLChFunctionURI, NAME_STRING,
                               Sequence(value, context->getMemoryManager()));
}

void XQQuery::executeProlog(DynamicContext *context) const
{
  // Each execution sees the documents as they are now.
  context->clearEqualityJoinCache();
  try {
    // Works depth first: a module runs the prologs of its own imports before its globals. Each
    // import was parsed into a separate XQQuery, so a module reached by two routes is evaluated
    // once for each route.
    for(ImportedModules::const_iterator it = importedModules_.begin(); it != importedModules_.end(); ++it) {
      const XQQuery *module = *it;
      // The module's globals are evaluated in a context over the module's own static context. It
      // borrows the importer's memory manager, and the context itself is gone at the end of this
      // turn of the loop.
      std::unique_ptr<DynamicContext> moduleCtx(
        context->createModuleDynamicContext(module->getStaticContext(), context->getMemoryManager()));
      module->executeProlog(moduleCtx.get());

      // The module's values reach this query as external values.
      for(GlobalVariables::const_iterator v = module->variables_.begin(); v != module->variables_.end(); ++v) {
        // A Result may be lazy, so it is read out in full into a Sequence while moduleCtx still
        // exists. Only the module's own variables are handed on, not those it imported itself.
        Result value = moduleCtx->getGlobalVariableStore()->getVar((*v)->getVariableURI(),
                                                                   (*v)->getVariableLocalName());
        context->setExternalVariable((*v)->getVariableURI(), (*v)->getVariableLocalName(),
                                     value->toSequence(context));
      }
    }
    // Own globals come last so that their initialisers can read the imported values, and in
    // declaration order so that each can read those before it.
    for(GlobalVariables::const_iterator v = variables_.begin(); v != variables_.end(); ++v) (*v)->execute(context);
  }
  catch(const XQException &e) {
    rethrowPositioned(e, file_);
  }
}

// Borrows the query, which must outlive the result.
XQQuery::QueryResult::QueryResult(const XQQuery *query)
  : ResultImpl(query->body_), query_(query), started_(false), body_(0)
{
}

Item::Ptr XQQuery::QueryResult::nextOrTail(Result &tail, DynamicContext *context)
{
  Item::Ptr item;
  guardMemory(
    [&]() {
      if(!started_) {
        // Set before the prolog runs, so that a prolog that throws is not run a second time by a
        // later call on the same result.
        started_ = true;
        query_->executeProlog(context);
        if(query_->body_ != 0) body_ = query_->body_->createResult(context);
      }
      // The body's own tail steps replace what body_ holds.
      item = body_->next(context);
    },
    query_->body_);
  // No member may be touched after this assignment. The item to return is a local for that reason.
  if(item.isNull()) tail = Result(0); // deletes this
  return item;
}

void XQQuery::registerFunction(XQUserFunction *func, StaticContext *context)
{
  // A template goes to the template table even if it also has a name. A function that is neither a
  // template nor named is not registered, as no call could find it by name.
  if(func->isTemplate()) context->addTemplate(func);
  else if(func->getName() != 0) context->addCustomFunction(func);
}

void XQQuery::makePlaceholders()
{
  // Both placeholders are made together, so testing one is enough.
  if(placeholderLater_ != 0) return;
  // They stay in the variable type store between resolution and typing, so
  // they live as long as the context.
  XPath2MemoryManager *mm = context_->getMemoryManager();
  placeholderLater_ = new(mm->allocate(sizeof(StaticAnalysis))) StaticAnalysis(mm);
  placeholderLater_->setProperties(StaticAnalysis::DECLARED_LATER);
  placeholderUndeclared_ = new(mm->allocate(sizeof(StaticAnalysis))) StaticAnalysis(mm);
  placeholderUndeclared_->setProperties(StaticAnalysis::UNDECLARED_VAR);
}

// Hides the outer entries of these variables while one initialiser is resolved. With globals a, b
// and c and `first` = 1, b and c are marked undeclared, while a keeps its entry in the outer
// scope. The variable at `first` is included, so an initialiser cannot refer to its own variable.
void XQQuery::declareLaterVariables(size_t first, bool resolved)
{
  VariableTypeStore *store = context_->getVariableTypeStore();
  for(size_t j = first; j < variables_.size(); ++j) {
    const XMLCh *uri, *name;
    variableName(variables_[j], resolved, &uri, &name);
    store->declareVar(uri, name, *placeholderUndeclared_);
  }
}

void XQQuery::variableName(const XQGlobalVariable *var, bool resolved, const XMLCh **uri, const XMLCh **name) const
{
  if(resolved) {
    *uri = var->getVariableURI();
    *name = var->getVariableLocalName();
    return;
  }
  // Before a variable is resolved, only its written name can be relied on. "p:x" gives the URI
  // bound to p and the local name x; a plain "x" gives a null URI, so no default namespace is
  // applied to variables.
  XPath2MemoryManager *mm = context_->getMemoryManager();
  const XMLCh *prefix = XPath2NSUtils::getPrefix(var->getVariableName(), mm);
  *uri = (prefix == 0 || *prefix == 0) ? 0 : context_->getUriBoundToPrefix(prefix, var);
  *name = XPath2NSUtils::getLocalName(var->getVariableName());
}

void XQQuery::declareModuleVariables() const
{
  VariableTypeStore *store = context_->getVariableTypeStore();
  for(ImportedModules::const_iterator it = importedModules_.begin(); it != importedModules_.end(); ++it) {
    for(GlobalVariables::const_iterator v = (*it)->variables_.begin(); v != (*it)->variables_.end(); ++v)
      store->declareGlobalVar((*v)->getVariableURI(), (*v)->getVariableLocalName(), (*v)->getStaticAnalysis());
  }
}

void XQQuery::staticResolution()
{
  StaticContext *context = context_;
  VariableTypeStore *store = context_->getVariableTypeStore();

  // All functions are registered before any initialiser or body is resolved, so a call may come
  // before the declaration of its function.
  for(UserFunctions::iterator it = functions_.begin(); it != functions_.end(); ++it) {
    XQUserFunction *func = *it;
    func->staticResolutionStage1(context);
    if(isLibraryModule_ && !func->isTemplate() && !XPath2Utils::equals(func->getURI(), moduleTargetNamespace_))
      VINTREL_RAISE(FunctionOutsideModuleNamespace, func);
    registerFunction(func, context);
  }

  declareModuleVariables();

  if(!variables_.empty()) {
    makePlaceholders();
    // Enters all own globals in the global scope first, under names worked out from their
    // prefixes, because the variables themselves are resolved only in the next loop.
    for(GlobalVariables::iterator it = variables_.begin(); it != variables_.end(); ++it) {
      const XMLCh *uri, *name;
      variableName(*it, false, &uri, &name);
      store->declareGlobalVar(uri, name, *placeholderLater_);
    }

    for(size_t i = 0; i < variables_.size(); ++i) {
      XQGlobalVariable *var = variables_[i];
      // The scope holds the undeclared marks for this one initialiser. It has to be removed on
      // both the normal and the throwing path, or the marks would stay in the store and hide
      // globals from the code resolved later.
      store->addLogicalBlockScope();
      try {
        declareLaterVariables(i, false);
        var->staticResolution(context);
      }
      catch(...) {
        store->removeScope();
        throw;
      }
      store->removeScope();
      // Checked after resolution because the URI is now read from the variable itself rather than
      // from its prefix.
      if(isLibraryModule_ && !XPath2Utils::equals(var->getVariableURI(), moduleTargetNamespace_))
        VINTREL_RAISE(VariableOutsideModuleNamespace, var);
    }

    for(size_t i = 0; i < variables_.size(); ++i) {
      const XQGlobalVariable *var = variables_[i];
      const XMLCh *uri = var->getVariableURI();
      const XMLCh *name = var->getVariableLocalName();
      // Starting at i + 1 compares each pair once. If the globals at 0 and 2 share a name, the
      // clash is found at i = 0 and j = 2, and the error carries the location of the one at 0.
      for(size_t j = i + 1; j < variables_.size(); ++j) {
        if(XPath2Utils::equals(uri, variables_[j]->getVariableURI()) &&
           XPath2Utils::equals(name, variables_[j]->getVariableLocalName()))
          VINTREL_RAISE_TEXT(VariableAlreadyDeclared, (Message() << u"A variable with name {" << uri << u"}" << name).str(), var);
      }
      // A clash with an import is reported at the module's variable, not at this query's own.
      for(ImportedModules::iterator m = importedModules_.begin(); m != importedModules_.end(); ++m) {
        for(GlobalVariables::iterator g = (*m)->variables_.begin(); g != (*m)->variables_.end(); ++g) {
          if(XPath2Utils::equals(uri, (*g)->getVariableURI()) &&
             XPath2Utils::equals(name, (*g)->getVariableLocalName()))
            VINTREL_RAISE_TEXT(VariableAlreadyImported, (Message() << u"A variable with name {" << uri << u"}" << name).str(), *g);
        }
      }
    }
  }

  // Function bodies wait until the globals are resolved and entered, since they may refer to any
  // of them.
  for(UserFunctions::iterator it = functions_.begin(); it != functions_.end(); ++it)
    (*it)->staticResolutionStage2(context);

  // Resolution may return a different node, so the result must replace the old body.
  if(body_ != 0) body_ = body_->staticResolution(context);
}

void XQQuery::importModule(const XMLCh *uri, const LocationHints *locations, StaticContext *context,
                           const LocationInfo *location)
{
  // The check is made once for the whole import, before any hint is read. One import with two
  // hints for a namespace can therefore add two modules, while a second import of that namespace
  // fails.
  for(ImportedModules::iterator it = importedModules_.begin(); it != importedModules_.end(); ++it) {
    if(XPath2Utils::equals((*it)->getModuleTargetNamespace(), uri))
      VINTREL_RAISE_TEXT(ModuleAlreadyImported, (Message() << u"Module for namespace '" << uri).str(), location);
  }

  const LocationHints *hints = locations;
  // Only a null list is passed to the module resolver. A list that is given but empty goes
  // straight to the error below.
  if(hints == 0) hints = context->resolveModuleURI(uri);
  if(hints == 0 || hints->empty()) VINTREL_RAISE_TEXT(ModuleNotLocated, (Message() << u"Cannot locate module for namespace " << uri).str(), location);

  for(LocationHints::const_iterator it = hints->begin(); it != hints->end(); ++it)
    importModuleAt(uri, *it, context, location);
}

namespace {

// The input source for a module hint: the entity resolver's answer, else a
// URL against the base URI, else a local file (joined to a base path).
InputSource *moduleSource(const XMLCh *uri, const XMLCh *hint, StaticContext *context)
{
  const XMLCh *baseURI = context->getBaseURI();
  if(context->getXMLEntityResolver() != 0) {
    // The UnKnown type together with the module's namespace is the pair LoopDetector looks for, so
    // the two must stay in step. Asking the resolver before trying any URL or file is what lets a
    // cycle be caught.
    XMLResourceIdentifier ri(XMLResourceIdentifier::UnKnown, hint, uri, XMLUni::fgZeroLenString, baseURI);
    InputSource *src = context->getXMLEntityResolver()->resolveEntity(&ri);
    if(src != 0) return src;
  }

  XMLURL url(XMLPlatformUtils::fgMemoryManager);
  // A base that is a plain file path gives no absolute URL, and the hint then falls through to the
  // path join.
  if(url.setURL(baseURI, hint, url) && !url.isRelative())
    return new URLInputSource(url, XMLPlatformUtils::fgMemoryManager);
  if(baseURI != 0 && *baseURI != 0) {
    // Joins the hint to the directory of the base: "/q/main.xq" and "lib.xq" give "/q/lib.xq". The
    // input source makes its own copy, so the joined path can be freed straight away.
    XMLCh *path = XMLPlatformUtils::weavePaths(baseURI, hint, XMLPlatformUtils::fgMemoryManager);
    InputSource *src = new LocalFileInputSource(path, XMLPlatformUtils::fgMemoryManager);
    XMLPlatformUtils::fgMemoryManager->deallocate(path);
    return src;
  }
  return new LocalFileInputSource(hint, XMLPlatformUtils::fgMemoryManager);
}

} // namespace

void XQQuery::importModuleAt(const XMLCh *uri, const XMLCh *hint, StaticContext *context,
                             const LocationInfo *location)
{
  XPath2MemoryManager *mm = context->getMemoryManager();
  std::unique_ptr<InputSource> source(moduleSource(uri, hint, context));
  const XMLCh *systemId = mm->getPooledString(source->getSystemId());

  // The module's context goes with the module; a failed parse deletes it.
  DynamicContext *moduleCtx = context->createModuleContext(XMLPlatformUtils::fgMemoryManager);
  // Relative hints inside the module are resolved against the module's own location, not the
  // importer's.
  moduleCtx->setBaseURI(source->getSystemId());
  // Detectors form a chain through their parents. If A imports B and B imports A, the request made
  // while B is parsed passes B's detector and is stopped by A's.
  LoopDetector detector(context->getXMLEntityResolver(), uri, location);
  moduleCtx->setXMLEntityResolver(&detector);
  std::unique_ptr<XQQuery> module(
    Vintrel::parse(*source, moduleCtx, Vintrel::SKIP_OPTIMISER, XMLPlatformUtils::fgMemoryManager));
  // The detector lives only for the parse.
  moduleCtx->setXMLEntityResolver(context->getXMLEntityResolver());

  // Until the end of this method the unique_ptr owns the module, so a failed check deletes it.
  if(!module->getIsLibraryModule()) VINTREL_RAISE_TEXT(NotAModule, (Message() << u"The module at " << systemId).str(), location);
  if(!XPath2Utils::equals(module->getModuleTargetNamespace(), uri))
    VINTREL_RAISE_TEXT(ModuleNamespaceDiffers, (Message() << u"The module at " << systemId).str(), location);

  // Takes only the functions the module declares, not those it imported, so imports are not passed
  // on to the importer. Each function is given the document cache of its module's context before
  // it is registered.
  for(UserFunctions::const_iterator it = module->functions_.begin(); it != module->functions_.end(); ++it) {
    (*it)->setModuleDocumentCache(moduleCtx->getDocumentCache());
    registerFunction(*it, context);
  }

  // Two hints for one namespace may declare the same variable. The new module is not in the list
  // yet, so it is compared only with earlier ones, and the error points at the variable imported
  // first.
  for(GlobalVariables::const_iterator v = module->variables_.begin(); v != module->variables_.end(); ++v) {
    for(ImportedModules::iterator m = importedModules_.begin(); m != importedModules_.end(); ++m) {
      for(GlobalVariables::iterator g = (*m)->variables_.begin(); g != (*m)->variables_.end(); ++g) {
        if(XPath2Utils::equals((*v)->getVariableURI(), (*g)->getVariableURI()) &&
           XPath2Utils::equals((*v)->getVariableLocalName(), (*g)->getVariableLocalName()))
          VINTREL_RAISE_TEXT(
            ImportedVariableConflict,
            (Message() << u"An imported variable {" << (*v)->getVariableURI() << u"}" << (*v)->getVariableLocalName()).str(), *g);
      }
    }
  }

  importedModules_.push_back(module.release());
}

LoopDetector::LoopDetector(XMLEntityResolver *parent, const XMLCh *uri, const LocationInfo *location)
  : parent_(parent), uri_(uri)
{
  location_.setLocationInfo(location);
}

InputSource *LoopDetector::resolveEntity(XMLResourceIdentifier *resourceIdentifier)
{
  // Both tests are needed: a request of another type, such as one for a schema, may carry the same
  // namespace without being a module import.
  if(resourceIdentifier->getResourceIdentifierType() == XMLResourceIdentifier::UnKnown &&
     XPath2Utils::equals(resourceIdentifier->getNameSpace(), uri_)) {
    VINTREL_RAISE_TEXT(ModuleImportCycle,
                       (Message() << u"The graph of module imports contains a cycle for namespace '" << uri_).str(),
                       &location_);
  }
  // A null answer sends moduleSource on to its URL and file steps.
  if(parent_ == 0) return 0;
  return parent_->resolveEntity(resourceIdentifier);
}
