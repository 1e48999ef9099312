// Vintrel: the entry point. Parsing chooses the lexer (query text or a
// stylesheet), makes the query object, runs the grammar and then the chain
// of static passes for the flags. The class is declared with the simple API
// (simple-api/Vintrel.hpp), whose types the layers below use; what it does
// sits on top of the lexers, the grammar and the optimiser, so it is defined
// here, in the highest of them.
#include "simple-api/Vintrel.hpp"

#include <memory>
#include <string>

#include <xercesc/framework/LocalFileInputSource.hpp>
#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/framework/URLInputSource.hpp>
#include <xercesc/framework/XMLBuffer.hpp>
#include <xercesc/util/UTFDataFormatException.hpp>
#include <xercesc/util/XMLException.hpp>
#include <xercesc/util/XMLString.hpp>
#include <xercesc/util/XMLURL.hpp>
#include <xercesc/util/XMLUni.hpp>

#include "exceptions/LocationInfo.hpp"
#include "context/impl/XQContextImpl.hpp"
#include "exceptions/ErrorTable.hpp"
#include "exceptions/MemoryGuard.hpp"
#include "fastxdm/FastXDMConfiguration.hpp"
#include "lexer/XQLexer.hpp"
#include "lexer/XercesXSLT2Lexer.hpp"
#include "ast/Optimizer.hpp"
#include "optimizer/OptimizerChain.hpp"
#include "parser/ParserArgs.hpp"
#include "parser/QueryGrammar.hpp"
#include "simple-api/VintrelPlatformUtils.hpp"
#include "simple-api/XQQuery.hpp"
#include "memory/XPath2Utils.hpp"

XERCES_CPP_NAMESPACE_USE

namespace {

// The configuration of every context made without one; it lives as long as
// the process, so it outlives every library start.
VintrelConfiguration *defaultConfiguration()
{
  static FastXDMConfiguration conf;
  return &conf;
}

// The source for a URI: a URL when it is an absolute one, else a local
// file path.
InputSource *sourceForURI(const XMLCh *queryFile, MemoryManager *memMgr)
{
  XMLURL url(XMLPlatformUtils::fgMemoryManager);
  if(XMLURL::parse(queryFile, url) && !url.isRelative()) return new(memMgr) URLInputSource(url, memMgr);
  return new(memMgr) LocalFileInputSource(queryFile, memMgr);
}

// The location in `file` just after the first `length` code units of
// `text`, counted as the query lexer counts: lines from 1 at each line feed,
// columns from 1, carriage returns not counted.
LocationInfo textPosition(const XMLCh *file, const XMLCh *text, XMLSize_t length)
{
  unsigned int line = 1, column = 1;
  for(XMLSize_t i = 0; i < length; ++i) {
    if(text[i] == u'\n') {
      ++line;
      column = 1;
    }
    else if(text[i] != u'\r')
      ++column;
  }
  return LocationInfo(file, line, column);
}

// Runs the static passes the flags ask for over the query.
void runStaticPasses(XQQuery *query, DynamicContext *context, unsigned int flags)
{
  if(flags & Vintrel::SKIP_STATIC_PASSES) return;
  std::unique_ptr<Optimizer> chain(OptimizerChain::build(flags, context));
  if(chain) chain->startOptimize(query);
}

} // namespace

Vintrel::Vintrel(MemoryManager *memMgr)
{
  VintrelPlatformUtils::initialize(memMgr);
}

Vintrel::~Vintrel()
{
  VintrelPlatformUtils::terminate();
}

DynamicContext *Vintrel::createContext(Language language, VintrelConfiguration *conf, MemoryManager *memMgr)
{
  if(conf == 0) conf = defaultConfiguration();
  DynamicContext *context = new(memMgr) XQContextImpl(conf, language, memMgr);
  conf->populateStaticContext(context);
  return context;
}

XQQuery *Vintrel::parse(const XMLCh *query, DynamicContext *context, const XMLCh *queryFile, unsigned int flags,
                        MemoryManager *memMgr)
{
  if(context != 0 && isXSLT(context->getLanguage())) {
    MemBufInputSource src(reinterpret_cast<const XMLByte *>(query),
                          XMLString::stringLen(query) * sizeof(XMLCh), queryFile, false, memMgr);
    src.setEncoding(XMLUni::fgUTF16EncodingString);
    return parse(src, context, flags, memMgr);
  }

  bool contextOwned = (flags & CONTEXT_BORROWED) == 0;
  if(context == 0) {
    context = createContext(XQUERY, 0, memMgr);
    contextOwned = true;
  }
  // An owned context goes with the query, also when the parse fails.
  std::unique_ptr<DynamicContext> contextOwner(contextOwned ? context : 0);
  std::unique_ptr<XQQuery> result(new(memMgr) XQQuery(query, context, contextOwned, memMgr));
  contextOwner.release();

  result->setFile(queryFile);
  // Constant folding evaluates parts of the query.
  guardMemory(
    [&]() {
      parseQueryText(result.get(), context, query);
      runStaticPasses(result.get(), context, flags);
    },
    0);
  return result.release();
}

XQQuery *Vintrel::parse(const InputSource &querySrc, DynamicContext *context, unsigned int flags,
                        MemoryManager *memMgr)
{
  bool contextOwned = (flags & CONTEXT_BORROWED) == 0;
  if(context != 0 && isXSLT(context->getLanguage())) {
    std::unique_ptr<DynamicContext> contextOwner(contextOwned ? context : 0);
    std::unique_ptr<XQQuery> result(new(memMgr) XQQuery(0, context, contextOwned, memMgr));
    contextOwner.release();

    result->setFile(querySrc.getSystemId());
    guardMemory(
      [&]() {
        parseStylesheet(result.get(), context, querySrc);
        runStaticPasses(result.get(), context, flags);
      },
      0);
    return result.release();
  }

  XMLBuffer queryText(1023, XMLPlatformUtils::fgMemoryManager);
  try {
    if(!readQuery(querySrc, memMgr, queryText)) {
      if(contextOwned) delete context;
      std::u16string text(u"Cannot read query content from ");
      if(querySrc.getSystemId() != 0) text += querySrc.getSystemId();
      VINTREL_RAISE_TEXT(QueryNotReadable, text.c_str(), 0);
    }
  }
  catch(const XMLException &e) {
    if(contextOwned) delete context;
    std::u16string text;
    // A byte sequence the encoding does not allow is a syntax error of the
    // query at the point where it starts: the text before it was read.
    const bool malformed = dynamic_cast<const UTFDataFormatException *>(&e) != 0 ||
                           e.getCode() == XMLExcepts::Trans_BadSrcSeq || e.getCode() == XMLExcepts::Trans_BadSrcCP;
    text = malformed ? u"The query text is not valid in its encoding: " : u"Exception reading query content: ";
    if(e.getMessage() != 0) text += e.getMessage();
    if(!malformed) VINTREL_RAISE_TEXT(QueryReadFailed, text.c_str(), 0);
    LocationInfo at = textPosition(querySrc.getSystemId(), queryText.getRawBuffer(), queryText.getLen());
    VINTREL_RAISE_TEXT(QueryTextMalformed, text.c_str(), &at);
  }
  // The grammar reads the text up to its first NUL: one inside would cut the
  // query short without a word.
  const XMLCh *raw = queryText.getRawBuffer();
  const XMLSize_t nul = XMLString::stringLen(raw);
  if(nul < queryText.getLen()) {
    if(contextOwned) delete context;
    LocationInfo at = textPosition(querySrc.getSystemId(), raw, nul);
    VINTREL_RAISE(QueryTextHasNUL, &at);
  }
  return parse(raw, context, querySrc.getSystemId(), flags, memMgr);
}

XQQuery *Vintrel::parseFromURI(const XMLCh *queryFile, DynamicContext *context, unsigned int flags,
                               MemoryManager *memMgr)
{
  std::unique_ptr<InputSource> src(sourceForURI(queryFile, memMgr));
  return parse(*src, context, flags, memMgr);
}

bool Vintrel::readQuery(const XMLCh *queryFile, MemoryManager *memMgr, XMLBuffer &queryText)
{
  std::unique_ptr<InputSource> src(sourceForURI(queryFile, memMgr));
  return readQuery(*src, memMgr, queryText);
}

bool Vintrel::readQuery(const InputSource &querySrc, MemoryManager *memMgr, XMLBuffer &queryText)
{
  return XPath2Utils::readSource(querySrc, memMgr, queryText, true);
}

void Vintrel::parseQueryText(XQQuery *query, DynamicContext *context, const XMLCh *text)
{
  XQLexer lexer(context->getMemoryManager(), query->getFile(), text, context->getLanguage());
  runGrammar(&lexer, query, context);
}

void Vintrel::parseStylesheet(XQQuery *query, DynamicContext *context, const InputSource &querySrc)
{
  XercesXSLT2Lexer lexer(context, querySrc, context->getLanguage());
  runGrammar(&lexer, query, context);
}

void Vintrel::runGrammar(Lexer *lexer, XQQuery *query, DynamicContext *context)
{
  ParserArgs args;
  args.lexer_ = lexer;
  args.context_ = context;
  args.query_ = query;
  // Syntax errors arrive as exceptions; a parse that stopped without one
  // (an action's failed check) has built no query either.
  if(QueryGrammar::parse(&args) != 0) VINTREL_RAISE(ParseAborted, static_cast<const LocationInfo *>(0));
}
