// VintrelBuilderImpl: the DOM parser of the engine's implementation. Its
// documents are VintrelDocumentImpl; after each parse the schema grammars
// the parser holds move into a pool of the document's own, so that the
// document keeps them after the parser is gone. VintrelXMLGrammarPoolImpl:
// a grammar pool that answers false, instead of raising, for a grammar it
// holds already.
#ifndef VINTREL_DOMAPI_VINTRELBUILDERIMPL_HPP
#define VINTREL_DOMAPI_VINTRELBUILDERIMPL_HPP

#include <memory>

#include <xercesc/framework/XMLGrammarPoolImpl.hpp>
#include <xercesc/parsers/DOMLSParserImpl.hpp>

class VintrelXMLGrammarPoolImpl : public xercesc::XMLGrammarPoolImpl
{
public:
  explicit VintrelXMLGrammarPoolImpl(xercesc::MemoryManager *memMgr);
  bool cacheGrammar(xercesc::Grammar *const gramToCache) override;
};

// Holds an adopted grammar pool until the parser that uses it and every
// document that took grammars from it are gone: the grammars' names are
// interned in the pool's string pool.
class AdoptedGrammarPool
{
protected:
  explicit AdoptedGrammarPool(xercesc::XMLGrammarPool *pool)
  {
    if(pool != 0) adopted_.reset(pool);
  }

  std::shared_ptr<xercesc::XMLGrammarPool> adopted_;
};

class VintrelBuilderImpl : private AdoptedGrammarPool, public xercesc::DOMLSParserImpl
{
public:
  // The pool is deleted with the parser only when `adoptPool` is true.
  VintrelBuilderImpl(xercesc::XMLValidator *valToAdopt, xercesc::MemoryManager *memMgr,
                     xercesc::XMLGrammarPool *pool, bool adoptPool);

  // The input is parsed by the base's parse, which wraps it for the call
  // (Wrapper4DOMLSInput on the parser's manager, with the parser's resource
  // resolver) and also resets the parser's filter state and refuses a parse
  // already in progress; a wrap of our own would bypass both.
  xercesc::DOMDocument *parse(const xercesc::DOMLSInput *source) override;
  xercesc::DOMDocument *parseURI(const XMLCh *const uri) override;
  xercesc::DOMDocument *parseURI(const char *const uri) override;

private:
  // Every parsed document is made by the engine's implementation.
  void useEngineDocuments();
  // Moves the parser's grammars into a new pool that `document` adopts.
  xercesc::DOMDocument *keepGrammars(xercesc::DOMDocument *document);
};

#endif
