// VintrelImplementation: the "XPath2" DOM implementation.
#include "dom-api/VintrelImplementation.hpp"

#include <string>

#include <xercesc/dom/DOMException.hpp>
#include <xercesc/dom/DOMImplementationRegistry.hpp>
#include <xercesc/dom/DOMLSParser.hpp>
#include <xercesc/dom/DOMConfiguration.hpp>
#include <xercesc/dom/impl/DOMImplementationImpl.hpp>
#include <xercesc/dom/impl/DOMImplementationListImpl.hpp>
#include <xercesc/util/XMLChar.hpp>
#include <xercesc/util/XMLString.hpp>
#include <xercesc/util/XMLUni.hpp>

#include "dom-api/VintrelBuilderImpl.hpp"
#include "dom-api/VintrelDocumentImpl.hpp"
#include "dom-api/XPath2NodeSerializer.hpp"

// Offers the registry one long-lived object that answers for the feature "XPath2" itself and puts
// other feature questions to the Xerces default implementation. Control usually enters through
// initialize, which registers the object; from then on Xerces finds it by calling the feature-list
// lookup near the end, which in turn rests on hasFeature. Parsers made here depend on that
// registration, because they are given the feature name and go through the registry to reach the
// object that creates their documents.
XERCES_CPP_NAMESPACE_USE

const XMLCh VintrelImplementation::gVintrel[] = u"XPath2";
const XMLCh VintrelImplementation::g3_0[] = u"3.0";
VintrelImplementation *VintrelImplementation::gDomimp = 0;

VintrelImplementation::VintrelImplementation() {}

void VintrelImplementation::initialize()
{
  // Never deleted: a registry that outlives the library still holds it.
  static VintrelImplementation *const instance = new VintrelImplementation;
  // The static above is built on the first call alone, so this assignment is what brings the
  // pointer back when the library starts again after terminate.
  gDomimp = instance;
  // The registry answers by asking its sources, this instance among them once it is added. Without
  // the test, a second start under the same running Xerces-C would add the instance twice.
  if(DOMImplementationRegistry::getDOMImplementation(gVintrel) != instance)
    DOMImplementationRegistry::addSource(instance);
}

void VintrelImplementation::terminate()
{
  gDomimp = 0;
}

DOMImplementation *VintrelImplementation::getDOMImplementation() const
{
  return DOMImplementationImpl::getDOMImplementationImpl();
}

bool VintrelImplementation::hasFeature(const XMLCh *feature, const XMLCh *version) const
{
  // A null name is answered here and does not reach the default implementation.
  if(feature == 0) return false;
  // Null and empty versions both count as "no version", while a given version must match exactly.
  // So ("xpath2", "") is true here, and ("XPath2", "2.0") falls through to the default
  // implementation.
  if(XMLString::compareIStringASCII(feature, gVintrel) == 0 &&
     (version == 0 || *version == 0 || XMLString::equals(version, g3_0)))
    return true;
  return getDOMImplementation()->hasFeature(feature, version);
}

DOMDocumentType *VintrelImplementation::createDocumentType(const XMLCh *qualifiedName, const XMLCh *publicId,
                                                           const XMLCh *systemId)
{
  return getDOMImplementation()->createDocumentType(qualifiedName, publicId, systemId);
}

DOMDocument *VintrelImplementation::createDocument(const XMLCh *namespaceURI, const XMLCh *qualifiedName,
                                                   DOMDocumentType *doctype, MemoryManager *const manager)
{
  return new(manager) VintrelDocumentImpl(namespaceURI, qualifiedName, doctype, this, manager);
}

void *VintrelImplementation::getFeature(const XMLCh *feature, const XMLCh *version) const
{
  return getDOMImplementation()->getFeature(feature, version);
}

DOMDocument *VintrelImplementation::createDocument(MemoryManager *const manager)
{
  return new(manager) VintrelDocumentImpl(this, manager);
}

DOMLSParser *VintrelImplementation::createLSParser(const DOMImplementationLSMode mode, const XMLCh *const,
                                                   MemoryManager *const manager, XMLGrammarPool *const gramPool)
{
  // Refused before anything is allocated, so the throw leaves nothing to free.
  if(mode == DOMImplementationLS::MODE_ASYNCHRONOUS) throw DOMException(DOMException::NOT_SUPPORTED_ERR, 0, manager);
  // Without a pool of the caller's the parser has one of its own.
  XMLGrammarPool *pool = gramPool != 0 ? gramPool : new(manager) VintrelXMLGrammarPoolImpl(manager);
  // The last argument is true exactly when the pool was made on the line above. In that case no
  // one but the parser is left holding the pool.
  VintrelBuilderImpl *parser = new(manager) VintrelBuilderImpl(0, manager, pool, gramPool == 0);
  // When a parse starts, Xerces looks this feature up in its registry and asks the implementation
  // it finds for the document, so initialize must have run by then.
  parser->getDomConfig()->setParameter(XMLUni::fgXercesParserUseDocumentFromImplementation,
                                       static_cast<const void *>(gVintrel));
  // Grammars loaded during a parse are kept in the pool, which is the caller's own when one was
  // passed in.
  parser->getDomConfig()->setParameter(XMLUni::fgXercesCacheGrammarFromParse, true);
  return parser;
}

DOMLSSerializer *VintrelImplementation::createLSSerializer(MemoryManager *const manager)
{
  return new(manager) XPath2NodeSerializer(manager);
}

DOMLSInput *VintrelImplementation::createLSInput(MemoryManager *const manager)
{
  return getDOMImplementation()->createLSInput(manager);
}

DOMLSOutput *VintrelImplementation::createLSOutput(MemoryManager *const manager)
{
  return getDOMImplementation()->createLSOutput(manager);
}

DOMImplementation *VintrelImplementation::getDOMImplementation(const XMLCh *features) const
{
  // Tokens separated by white space; a token that starts with a digit is
  // the version of the feature before it.
  std::u16string list(features != 0 ? features : u"");
  // Holds the last feature read until the next token shows whether a version belongs to it. For
  // "XPath2 3.0 Core", the token "3.0" triggers the check of XPath2 with that version, and the end
  // of the list triggers the check of Core without one.
  std::u16string feature;
  size_t at = 0;
  // True while `feature` still waits for its check. It stays false for a null or blank list, which
  // therefore yields the instance.
  bool any = false;
  while(true) {
    while(at < list.size() && XMLChar1_0::isWhitespace(list[at])) ++at;
    size_t end = at;
    while(end < list.size() && !XMLChar1_0::isWhitespace(list[end])) ++end;
    std::u16string token = list.substr(at, end - at);
    at = end;
    // An empty token means the end of the list. It takes the same path as a new feature so that
    // the last one waiting is still checked before the loop ends.
    if(token.empty() || (token[0] < u'0' || token[0] > u'9')) {
      if(any && !hasFeature(feature.c_str(), 0)) return 0;
      if(token.empty()) break;
      feature = token;
      any = true;
    }
    else {
      // A version needs a waiting feature, so "3.0 XPath2" and "XPath2 3.0 3.0" both give null.
      if(!any || !hasFeature(feature.c_str(), token.c_str())) return 0;
      any = false;
    }
  }
  return const_cast<VintrelImplementation *>(this);
}

DOMImplementationList *VintrelImplementation::getDOMImplementationList(const XMLCh *features) const
{
  DOMImplementationListImpl *list = new DOMImplementationListImpl;
  DOMImplementation *impl = getDOMImplementation(features);
  // With no match the caller still gets a list, an empty one, and not null.
  if(impl != 0) list->add(impl);
  return list;
}
