// XPathDocumentImpl: the DOM document of the Xerces document model. Unlike
// a plain DOM document it holds whatever a query builds under a document
// node: text, several elements, any order. The document element is the
// element child inserted last.
#ifndef VINTREL_DOMAPI_XPATHDOCUMENTIMPL_HPP
#define VINTREL_DOMAPI_XPATHDOCUMENTIMPL_HPP

#include <xercesc/dom/impl/DOMDocumentImpl.hpp>

class XPathDocumentImpl : public xercesc::DOMDocumentImpl
{
public:
  XPathDocumentImpl(xercesc::DOMImplementation *domImpl, xercesc::MemoryManager *memMgr);

  xercesc::DOMNode *insertBefore(xercesc::DOMNode *newChild, xercesc::DOMNode *refChild) override;
  xercesc::DOMNode *replaceChild(xercesc::DOMNode *newChild, xercesc::DOMNode *oldChild) override;
  xercesc::DOMNode *removeChild(xercesc::DOMNode *oldChild) override;
  xercesc::DOMNode *appendChild(xercesc::DOMNode *newChild) override { return insertBefore(newChild, 0); }
  xercesc::DOMDocumentType *getDoctype() const override { return fDocType; }
  xercesc::DOMElement *getDocumentElement() const override { return fDocElement; }

private:
  void linkChild(xercesc::DOMNode *newChild, xercesc::DOMNode *refChild);
};

#endif
