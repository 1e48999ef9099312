// XPath2Result: the abstract interface of an XPath 2.0 result as the public
// headers offer it to embedders that hold results without the Xerces DOM
// XPath headers. It has the operations of a DOM XPath result, with the
// engine's result kinds (100 first item, 101 iterator, 102 snapshot); the
// engine's own result objects (xerces/XPath2ResultImpl.hpp) implement the
// Xerces interface and do not derive from this class.
#ifndef VINTREL_DOMAPI_XPATH2RESULT_HPP
#define VINTREL_DOMAPI_XPATH2RESULT_HPP

#include <xercesc/dom/DOMXPathResult.hpp>

#include "utils/VintrelExport.h"

class VINTREL_EXPORT XPath2Result
{
public:
  virtual ~XPath2Result();

  virtual xercesc::DOMXPathResult::ResultType getResultType() const = 0;
  virtual const xercesc::DOMTypeInfo *getTypeInfo() const = 0;
  virtual bool isNode() const = 0;
  virtual bool getBooleanValue() const = 0;
  virtual int getIntegerValue() const = 0;
  virtual double getNumberValue() const = 0;
  virtual const XMLCh *getStringValue() const = 0;
  virtual xercesc::DOMNode *getNodeValue() const = 0;
  virtual bool iterateNext() = 0;
  virtual bool getInvalidIteratorState() const = 0;
  virtual bool snapshotItem(XMLSize_t index) = 0;
  virtual XMLSize_t getSnapshotLength() const = 0;
  virtual void release() = 0;

protected:
  XPath2Result();

private:
  XPath2Result(const XPath2Result &);
  XPath2Result &operator=(const XPath2Result &);
};

#endif
