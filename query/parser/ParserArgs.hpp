// ParserArgs: the record that a parse hands to the grammar's actions: the
// token source, the context and the query being built, and the prolog's
// bookkeeping (the kinds of declaration seen and the prefixes declared).
// Also the small routines that the actions share: stamping locations,
// pairing operands, linking FLWOR tuple chains and the stylesheet helpers.
#ifndef VINTREL_PARSER_PARSERARGS_HPP
#define VINTREL_PARSER_PARSERARGS_HPP

#include <xercesc/util/BitSet.hpp>
#include <xercesc/util/RefHashTableOf.hpp>

#include "ast/ASTNode.hpp"
#include "exceptions/LocationInfo.hpp"
#include "lexer/Lexer.hpp"
#include "memory/XPath2MemoryManager.hpp"

class DynamicContext;
class SequenceType;
class TupleNode;
class XPath2MemoryManager;
class XQQuery;
class XQSequence;

class ParserArgs
{
public:
  // Lexer, context and query null; an empty 32-bit declaration set and an
  // empty prefix table of 13 buckets, both on the global heap.
  ParserArgs();
  ~ParserArgs();

  ParserArgs(const ParserArgs &) = delete;
  ParserArgs &operator=(const ParserArgs &) = delete;

  // Stamps the query's file and the line and column on an object that has
  // no location yet (line 0); one placed before keeps its location.
  template <class T> T *setLocation(T *object, int line, int column) const
  {
    LocationInfo *location = object;
    if(location->getLine() == 0)
      location->setLocationInfo(getQueryFile(), static_cast<unsigned int>(line),
                                static_cast<unsigned int>(column));
    return object;
  }
  template <class T> T *setLocation(T *object, const yyltype &location) const
  {
    return setLocation(object, location.first_line, location.first_column);
  }

  // A new empty vector (of the manager's allocator) in the context's
  // memory manager.
  template <class Vector> Vector *newVector() const
  {
    XPath2MemoryManager *mm = getMemoryManager();
    return new(mm->allocate(sizeof(Vector))) Vector(typename Vector::allocator_type(mm));
  }

  // The file name of the query being built (may be null).
  const XMLCh *getQueryFile() const;
  XPath2MemoryManager *getMemoryManager() const;

  Lexer *lexer_;
  DynamicContext *context_;
  XQQuery *query_;
  // One bit per kind of prolog declaration already seen.
  xercesc::BitSet *seenDeclarations_;
  // The prefixes that the prolog has declared; the values are always null.
  xercesc::RefHashTableOf<XMLCh> *declaredPrefixes_;
};

// A new two-element vector (first, second) of the manager's allocator.
VectorOfASTNode argumentPair(ASTNode *first, ASTNode *second, XPath2MemoryManager *memMgr);

// The tuple at the top of the chain below `tuple` (the one without parent).
TupleNode *tupleChainTop(TupleNode *tuple);
// Hangs the chain of `tuple` below `ancestor` and returns `tuple`.
TupleNode *attachTupleChain(TupleNode *tuple, TupleNode *ancestor);

// Splits a QName of a stylesheet attribute: the local name, and the URI of
// its prefix by the lexer's bindings in scope (else the context's); an
// unprefixed name has a null URI. An unbound prefix is reported at the
// location (XTSE0280).
void bindStylesheetQName(const yyltype &location, ParserArgs *args, const XMLCh *qname, const XMLCh *&uri,
                         const XMLCh *&localName);

// The expression that gives a stylesheet variable or parameter its value,
// from its select expression (or null), its content and its declared type
// (or null); null when both a select expression and content are given.
ASTNode *stylesheetVariableValue(const yyltype &location, ParserArgs *args, ASTNode *select,
                                 XQSequence *content, SequenceType *declaredType);

#endif
