// The engine's DOM parser and grammar pool.
#include "dom-api/VintrelBuilderImpl.hpp"

#include <vector>

#include <xercesc/dom/DOMConfiguration.hpp>
#include <xercesc/framework/XMLGrammarDescription.hpp>
#include <xercesc/util/RuntimeException.hpp>
#include <xercesc/util/StringPool.hpp>
#include <xercesc/util/XMLUni.hpp>
#include <xercesc/validators/common/Grammar.hpp>
#include <xercesc/validators/common/GrammarResolver.hpp>

#include "dom-api/VintrelDocumentImpl.hpp"
#include "dom-api/VintrelImplementation.hpp"

XERCES_CPP_NAMESPACE_USE

VintrelXMLGrammarPoolImpl::VintrelXMLGrammarPoolImpl(MemoryManager *memMgr) : XMLGrammarPoolImpl(memMgr) {}

bool VintrelXMLGrammarPoolImpl::cacheGrammar(Grammar *const gramToCache)
{
  try {
    return XMLGrammarPoolImpl::cacheGrammar(gramToCache);
  }
  catch(const RuntimeException &) {
    // A grammar with the same key is cached already.
    return false;
  }
}

VintrelBuilderImpl::VintrelBuilderImpl(XMLValidator *valToAdopt, MemoryManager *memMgr, XMLGrammarPool *pool,
                                       bool adoptPool)
  : AdoptedGrammarPool(adoptPool ? pool : 0), DOMLSParserImpl(valToAdopt, memMgr, pool)
{
}

void VintrelBuilderImpl::useEngineDocuments()
{
  getDomConfig()->setParameter(XMLUni::fgXercesParserUseDocumentFromImplementation,
                               static_cast<const void *>(VintrelImplementation::gVintrel));
}

DOMDocument *VintrelBuilderImpl::parse(const DOMLSInput *source)
{
  useEngineDocuments();
  return keepGrammars(DOMLSParserImpl::parse(source));
}

DOMDocument *VintrelBuilderImpl::parseURI(const XMLCh *const uri)
{
  useEngineDocuments();
  return keepGrammars(DOMLSParserImpl::parseURI(uri));
}

DOMDocument *VintrelBuilderImpl::parseURI(const char *const uri)
{
  useEngineDocuments();
  return keepGrammars(DOMLSParserImpl::parseURI(uri));
}

DOMDocument *VintrelBuilderImpl::keepGrammars(DOMDocument *document)
{
  VintrelDocumentImpl *engineDocument = dynamic_cast<VintrelDocumentImpl *>(document);
  if(engineDocument == 0 || fGrammarPool == 0) return document;

  MemoryManager *mm = getMemoryManager();
  VintrelXMLGrammarPoolImpl *pool = new(mm) VintrelXMLGrammarPoolImpl(mm);
  // Each URI keeps its id.
  XMLStringPool *from = fGrammarPool->getURIStringPool();
  XMLStringPool *to = pool->getURIStringPool();
  for(unsigned int id = 1; id <= from->getStringCount(); ++id) to->addOrFind(from->getValueForId(id));

  std::vector<const XMLCh *> keys;
  RefHashTableOfEnumerator<Grammar> grammars = fGrammarPool->getGrammarEnumerator();
  while(grammars.hasMoreElements()) keys.push_back(grammars.nextElement().getGrammarDescription()->getGrammarKey());
  for(const XMLCh *key : keys) {
    Grammar *grammar = getGrammarResolver()->orphanGrammar(key);
    if(grammar != 0 && !pool->cacheGrammar(grammar)) delete grammar;
  }
  engineDocument->setGrammarPool(pool, true);
  engineDocument->keepStrings(adopted_);
  return document;
}
