// VintrelException: the DOM-level error of the DOM XPath interface and of
// the memory managers' out-of-memory report. A DOMXPathException with a
// numeric code and one message, held in the Xerces-C global memory manager.
#ifndef VINTREL_EXCEPTIONS_VINTRELEXCEPTION_HPP
#define VINTREL_EXCEPTIONS_VINTRELEXCEPTION_HPP

#include <xercesc/dom/DOMXPathException.hpp>

class XQException;

class VintrelException : public xercesc::DOMXPathException
{
public:
  VintrelException(short code, const XMLCh *message);
  // Code 51 (INVALID_EXPRESSION_ERR); the message is the reason, followed by
  // " at file:line:column" when the query line is known.
  VintrelException(const XQException &e);
  VintrelException(const VintrelException &o);
  virtual ~VintrelException();

  virtual xercesc::DOMXPathException::ExceptionCode getCode() const;
  virtual const XMLCh *getString() const;

  static void setDebug(bool flag) { debug_ = flag; }
  static bool getDebug() { return debug_; }

private:
  void setMessage(const XMLCh *message);

  static bool debug_;
};

#endif
