// XPath2Utils: the engine's small toolkit for zero-terminated XMLCh strings:
// comparison, concatenation and substrings interned in a memory manager's
// string pool, case and whitespace handling, decimal digits, URI escaping and
// checking, and reading a whole byte stream as text with encoding detection.
// Also the two ordering functors QNameSort and XMLChSort.
//
// Unless a function says otherwise, a string it returns is pooled: it lives
// as long as the memory manager passed in and the caller never frees it.
// Name helpers (lexical QNames, DOM parents) are in XPath2NSUtils.hpp; the
// UTF-8 holders XStr and UTF8Str in utils/XStr.hpp and utils/UTF8Str.hpp.

#ifndef VINTREL_MEMORY_XPATH2UTILS_HPP
#define VINTREL_MEMORY_XPATH2UTILS_HPP

#include <utility>
#include <vector>

#include <xercesc/util/XercesDefs.hpp>

#include "memory/VintrelAllocator.hpp"

XERCES_CPP_NAMESPACE_BEGIN
class XMLBuffer;
class MemoryManager;
class DOMNode;
class DOMDocument;
class InputSource;
class BinInputStream;
XERCES_CPP_NAMESPACE_END

class XPath2MemoryManager;

class XPath2Utils {
public:
  typedef std::vector<const XMLCh *, VintrelAllocator<const XMLCh *> > StringVector;

  // Equal code units; a null string equals the empty string and only it.
  static bool equals(const XMLCh *a, const XMLCh *b);
  // Difference of the first differing code units (as unsigned 16-bit values),
  // 0 when the strings are equal; a null string counts as empty.
  static int compare(const XMLCh *a, const XMLCh *b);

  // Length in code units; 0 for null.
  static int intStrlen(const XMLCh *src);
  static unsigned int uintStrlen(const XMLCh *src);

  // Append decimal digits (a leading "-" for a negative int) to the buffer.
  static void numToBuf(unsigned int n, xercesc::XMLBuffer &buf);
  static void numToBuf(int n, xercesc::XMLBuffer &buf);

  static const XMLCh *asStr(XMLCh ch, XPath2MemoryManager *memMgr);

  // Null operands count as empty strings.
  static const XMLCh *concatStrings(const XMLCh *src, XMLCh ch, XPath2MemoryManager *memMgr);
  static const XMLCh *concatStrings(const XMLCh *src1, const XMLCh *src2,
                                    XPath2MemoryManager *memMgr);
  static const XMLCh *concatStrings(const XMLCh *src1, const XMLCh *src2, const XMLCh *src3,
                                    XPath2MemoryManager *memMgr);

  // count code units from offset. A null string throws MiscException; an
  // offset or count past the end throws Xerces-C's index error.
  static const XMLCh *subString(const XMLCh *src, unsigned int offset, unsigned int count,
                                XPath2MemoryManager *memMgr);
  // The string without the count code units at offset (both limited to the
  // string's end); null for a null string.
  static const XMLCh *deleteData(const XMLCh *src, unsigned int offset, unsigned int count,
                                 XPath2MemoryManager *memMgr);

  // Xerces-C's ASCII-range case change and whitespace collapse, on a pooled
  // copy; null for null.
  static const XMLCh *toLower(const XMLCh *src, XPath2MemoryManager *memMgr);
  static const XMLCh *toUpper(const XMLCh *src, XPath2MemoryManager *memMgr);
  static const XMLCh *toCollapsedWS(const XMLCh *src, XPath2MemoryManager *memMgr);

  // Each CR LF pair and each lone CR becomes one LF. The result is allocated
  // from the manager (not pooled); null for null.
  static XMLCh *normalizeEOL(const XMLCh *src, XPath2MemoryManager *memMgr);

  // The pooled runs of characters other than TAB, LF, CR and space, in order;
  // the vector's storage comes from the manager.
  static StringVector getVal(const XMLCh *values, XPath2MemoryManager *memMgr);
  static bool containsString(StringVector values, const XMLCh *val);

  // Percent-escapes every code unit that is not unreserved (letters, digits
  // and % # - _ . ! ~ * ' ( )) and, when escapeReserved is false, not one of
  // ; / ? : @ & = + $ , [ ]. Units up to U+00FF become one "%XX"; a larger
  // character becomes the "%XX" escapes of its UTF-8 bytes. Null for a null
  // or empty string.
  static const XMLCh *escapeURI(const XMLCh *str, bool escapeReserved,
                                XPath2MemoryManager *memMgr);
  // True for a valid absolute or relative URI or IRI reference; spaces are
  // read as "%20", and characters from U+00A0 on as escapes.
  static bool isValidURI(const XMLCh *str, xercesc::MemoryManager *memMgr);

  // The node itself when it is a document node, otherwise its owner document.
  static const xercesc::DOMDocument *getOwnerDoc(const xercesc::DOMNode *node);

  // Appends the whole content of the source's stream, decoded, to `result`.
  // False when the source gives no stream. The encoding is the source's own,
  // else a charset parameter of the stream's content type, else (when sniff
  // is set) what the first bytes suggest, else UTF-8. Transcoding and stream
  // errors propagate as Xerces-C exceptions, and so does a stream that ends
  // inside a character (TranscodingException); `result` keeps what was
  // appended before the error.
  static bool readSource(const xercesc::InputSource &src, xercesc::MemoryManager *memMgr,
                         xercesc::XMLBuffer &result, bool sniff = false);
  // The same over a stream (borrowed) with an explicit encoding (may be null).
  static void readSource(xercesc::BinInputStream *stream, xercesc::MemoryManager *memMgr,
                         xercesc::XMLBuffer &result, const XMLCh *encoding = nullptr,
                         bool sniff = false);
};

// Orders (first, second) string pairs by the first strings, then by the
// second ones, with Xerces-C's XMLString::compareString order.
struct QNameSort {
  bool operator()(const std::pair<const XMLCh *, const XMLCh *> &a,
                  const std::pair<const XMLCh *, const XMLCh *> &b) const;
};

// Orders strings with XMLString::compareString.
struct XMLChSort {
  bool operator()(const XMLCh *a, const XMLCh *b) const;
};

#endif
