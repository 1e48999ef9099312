// The byte-level helpers of the two binary value classes: the octets of a
// base64 text and the base64 encoding of octets, over Xerces-C's codec,
// with every buffer in a memory manager.
#ifndef VINTREL_ITEMS_IMPL_BINARYCODEC_HPP
#define VINTREL_ITEMS_IMPL_BINARYCODEC_HPP

#include <xercesc/util/XercesDefs.hpp>

XERCES_CPP_NAMESPACE_BEGIN
class MemoryManager;
XERCES_CPP_NAMESPACE_END

namespace BinaryCodec {

// The octets of a base64 text (XML Schema conformance), allocated from mm;
// null when the text is not base64. `count` receives their number.
XMLByte *decodeBase64(const XMLCh *text, XMLSize_t &count, xercesc::MemoryManager *mm);

// The base64 encoding of `count` octets without any whitespace, allocated
// from mm.
XMLCh *encodeBase64(const XMLByte *octets, XMLSize_t count, xercesc::MemoryManager *mm);

} // namespace BinaryCodec

#endif
