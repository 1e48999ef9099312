// Vintrel: the entry class of the query engine. It turns query text, an
// input source or a URI into a parsed and analysed XQQuery, and makes the
// contexts queries are parsed in. Every way in (applications, the DOM
// XPath API, module import, the debugger) parses through Vintrel::parse, so
// the lexer, the query object, the parser and the chain of static passes
// are chosen in one place.
//
// A Vintrel object is also a scoped start and stop of the library; start
// and stop are counted, so any number of them may coexist.
//
// Programs include the class as simple-api/Vintrel.hpp. It is declared here,
// with the contexts, because a static context answers its language as a
// Vintrel::Language; what the class does is defined in parser/Vintrel.cpp.
#ifndef VINTREL_ITEMS_VINTREL_HPP
#define VINTREL_ITEMS_VINTREL_HPP

#include <xercesc/util/PlatformUtils.hpp>
#include <xercesc/util/XMemory.hpp>

#include "utils/VintrelExport.h"

XERCES_CPP_NAMESPACE_BEGIN
class InputSource;
class MemoryManager;
class XMLBuffer;
XERCES_CPP_NAMESPACE_END

class DynamicContext;
class Lexer;
class VintrelConfiguration;
class XQQuery;

class VINTREL_EXPORT Vintrel : public xercesc::XMemory
{
public:
  // A bit set; XQuery is neither XPATH2 nor XSLT2.
  enum Language {
    XQUERY = 0x00,
    XPATH2 = 0x01,
    FULLTEXT = 0x02,
    UPDATE = 0x04,
    EXTENSIONS = 0x08,
    XSLT2 = 0x10
  };

  // The parse flags.
  enum Flags {
    // Only lex and parse: no resolution, typing or optimisation.
    SKIP_STATIC_PASSES = 0x01,
    // The query does not own the context passed in.
    CONTEXT_BORROWED = 0x02,
    // The last pass wraps the tree in debug hooks.
    INSERT_DEBUG_HOOKS = 0x04,
    // Stop after resolution and the first typing.
    SKIP_OPTIMISER = 0x08
  };

  static bool isXQuery(Language l) { return (l & (XPATH2 | XSLT2)) == 0; }
  static bool isXPath(Language l) { return (l & XPATH2) != 0; }
  static bool isXSLT(Language l) { return (l & XSLT2) != 0; }
  static bool isUpdate(Language l) { return (l & UPDATE) != 0; }

  // Starts the library (null: Xerces-C's default manager); the destructor
  // stops it.
  explicit Vintrel(xercesc::MemoryManager *memMgr = 0);
  ~Vintrel();

  // Parses query text (a stylesheet when the context's language has
  // XSLT2). `queryFile` names the text's origin for error locations and
  // may be null. A null context: the query owns a new XQuery context. The
  // query (and a context made here) comes from `memMgr`; the caller deletes
  // the query. Unless CONTEXT_BORROWED, the query owns the context, and a
  // failed parse deletes it.
  static XQQuery *parse(const XMLCh *query, DynamicContext *context = 0, const XMLCh *queryFile = 0,
                        unsigned int flags = 0,
                        xercesc::MemoryManager *memMgr = xercesc::XMLPlatformUtils::fgMemoryManager);
  // Parses query text or a stylesheet read from `querySrc`.
  static XQQuery *parse(const xercesc::InputSource &querySrc, DynamicContext *context = 0, unsigned int flags = 0,
                        xercesc::MemoryManager *memMgr = xercesc::XMLPlatformUtils::fgMemoryManager);
  // Parses the query at a URL, or at a local path (a relative URL is one).
  static XQQuery *parseFromURI(const XMLCh *queryFile, DynamicContext *context = 0, unsigned int flags = 0,
                               xercesc::MemoryManager *memMgr = xercesc::XMLPlatformUtils::fgMemoryManager);

  // A new context from `memMgr`, populated by the configuration; the caller
  // (or the query that adopts it) deletes it. A null configuration: one
  // default FastXDM configuration shared by every such context.
  static DynamicContext *createContext(Language language = XQUERY, VintrelConfiguration *conf = 0,
                                       xercesc::MemoryManager *memMgr = xercesc::XMLPlatformUtils::fgMemoryManager);

private:
  // Reads a whole query text into `queryText`; false when the source
  // yields no stream.
  static bool readQuery(const XMLCh *queryFile, xercesc::MemoryManager *memMgr, xercesc::XMLBuffer &queryText);
  static bool readQuery(const xercesc::InputSource &querySrc, xercesc::MemoryManager *memMgr,
                        xercesc::XMLBuffer &queryText);
  // Runs the grammar over query text, or over a stylesheet, into `query`.
  static void parseQueryText(XQQuery *query, DynamicContext *context, const XMLCh *text);
  static void parseStylesheet(XQQuery *query, DynamicContext *context, const xercesc::InputSource &querySrc);
  static void runGrammar(Lexer *lexer, XQQuery *query, DynamicContext *context);
};

#endif
