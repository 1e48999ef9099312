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
  // Deletes the document and its nodes. One that holds no user data and no
  // document type has no handler to tell and nothing outside its heap, so
  // it is deleted at once: the DOM's own release would first look up the
  // document's owner document, a cross-cast walk of this class's bases,
  // only to find no handler.
  void release() override;

private:
  void linkChild(xercesc::DOMNode *newChild, xercesc::DOMNode *refChild);
};

#endif
