// The parse's argument record and the routines that the grammar actions
// share.
#include "parser/ParserArgs.hpp"

#include <string>

#include <xercesc/dom/DOMXPathNSResolver.hpp>
#include <xercesc/util/PlatformUtils.hpp>
#include <xercesc/validators/schema/SchemaSymbols.hpp>

#include "ast/TupleNode.hpp"
#include "ast/XQDocumentConstructor.hpp"
#include "ast/XQFunctionConversion.hpp"
#include "ast/XQLiteral.hpp"
#include "ast/XQSequence.hpp"
#include "context/DynamicContext.hpp"
#include "memory/XPath2MemoryManager.hpp"
#include "simple-api/XQQuery.hpp"
#include "utils/UTF8Str.hpp"
#include "memory/XPath2NSUtils.hpp"

// Holds what one parse shares with its grammar actions, and the helpers those actions call to
// build and link nodes. The constructor leaves the lexer, context and query null; the caller sets
// all three before the grammar runs, because the accessors and stylesheet helpers dereference them
// unchecked. New nodes come from the context's memory manager and get their position through
// setLocation, which reads the file name from the query.
ParserArgs::ParserArgs()
  : lexer_(nullptr),
    context_(nullptr),
    query_(nullptr),
    seenDeclarations_(new xercesc::BitSet(32)),
    declaredPrefixes_(new xercesc::RefHashTableOf<XMLCh>(13, false))
{
}

ParserArgs::~ParserArgs()
{
  // Only the two tables are owned here; the lexer, context and query stay with the caller.
  delete seenDeclarations_;
  delete declaredPrefixes_;
}

const XMLCh *ParserArgs::getQueryFile() const
{
  return query_->getFile();
}

XPath2MemoryManager *ParserArgs::getMemoryManager() const
{
  return context_->getMemoryManager();
}

VectorOfASTNode argumentPair(ASTNode *first, ASTNode *second, XPath2MemoryManager *memMgr)
{
  VectorOfASTNode args{VintrelAllocator<ASTNode *>(memMgr)};
  args.push_back(first);
  args.push_back(second);
  return args;
}

TupleNode *tupleChainTop(TupleNode *tuple)
{
  while(tuple->getParent() != nullptr) tuple = tuple->getParent();
  return tuple;
}

TupleNode *attachTupleChain(TupleNode *tuple, TupleNode *ancestor)
{
  // Only the top link changes: with parents running c to b to a, attaching to x gives c, b, a, x,
  // and the caller still holds c.
  tupleChainTop(tuple)->setParent(ancestor);
  return tuple;
}

void bindStylesheetQName(const yyltype &location, ParserArgs *args, const XMLCh *qname, const XMLCh *&uri,
                         const XMLCh *&localName)
{
  XPath2MemoryManager *mm = args->getMemoryManager();
  const XMLCh *prefix = XPath2NSUtils::getPrefix(qname, mm);
  localName = XPath2NSUtils::getLocalName(qname);
  uri = nullptr;
  // An unprefixed name leaves with a null URI, so no default namespace is looked up for it.
  if(prefix == nullptr || *prefix == 0) return;

  const xercesc::DOMXPathNSResolver *resolver = args->lexer_->getNSResolver();
  if(resolver == nullptr) resolver = args->context_->getNSResolver();
  uri = resolver->lookupNamespaceURI(prefix);
  // An empty URI counts as unbound, just like a null one.
  if(uri == nullptr || *uri == 0) {
    std::string message = "No namespace binding for prefix '";
    message += UTF8Str(prefix).str();
    args->lexer_->error(location, VintrelError::StylesheetPrefixUnbound, message, VINTREL_SITE);
  }
}

ASTNode *stylesheetVariableValue(const yyltype &location, ParserArgs *args, ASTNode *select,
                                 XQSequence *content, SequenceType *declaredType)
{
  XPath2MemoryManager *mm = args->getMemoryManager();
  if(!content->getChildren().empty()) {
    // Null signals the conflict to the caller, which must test for it before using the result.
    if(select != nullptr) return nullptr;
    if(declaredType == nullptr)
      return args->setLocation(new(mm) XQDocumentConstructor(content, mm), location);
    return args->setLocation(new(mm) XQFunctionConversion(content, declaredType, mm), location);
  }
  if(select != nullptr) {
    // Returned unwrapped, so it keeps the location it already has.
    if(declaredType == nullptr) return select;
    return args->setLocation(new(mm) XQFunctionConversion(select, declaredType, mm), location);
  }
  if(declaredType != nullptr) {
    // A declared type without a value converts an empty sequence, so the type still applies.
    ASTNode *empty = args->setLocation(new(mm) XQSequence(mm), location);
    return args->setLocation(new(mm) XQFunctionConversion(empty, declaredType, mm), location);
  }
  return args->setLocation(new(mm) XQLiteral(xercesc::SchemaSymbols::fgURI_SCHEMAFORSCHEMA,
                                             xercesc::SchemaSymbols::fgDT_STRING, u"",
                                             AnyAtomicType::STRING, mm),
                           location);
}
