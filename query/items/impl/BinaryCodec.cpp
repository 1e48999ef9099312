// Base64 through Xerces-C's codec, narrowing and widening the text on the
// way and dropping the line breaks that its encoder writes.
#include "items/impl/BinaryCodec.hpp"

#include <xercesc/framework/MemoryManager.hpp>
#include <xercesc/util/Base64.hpp>
#include <xercesc/util/XMLChar.hpp>
#include <xercesc/util/XMLString.hpp>

XERCES_CPP_NAMESPACE_USE

XMLByte *BinaryCodec::decodeBase64(const XMLCh *text, XMLSize_t &count, MemoryManager *mm)
{
  count = 0;
  XMLSize_t n = XMLString::stringLen(text);
  // A valid lexical form holds only ASCII characters.
  XMLByte *narrow = (XMLByte *)mm->allocate(n + 1);
  for(XMLSize_t i = 0; i < n; ++i) narrow[i] = (XMLByte)(text[i] & 0xFF);
  narrow[n] = 0;
  XMLByte *octets = Base64::decode(narrow, &count, mm, Base64::Conf_Schema);
  mm->deallocate(narrow);
  if(octets == 0) count = 0;
  return octets;
}

XMLCh *BinaryCodec::encodeBase64(const XMLByte *octets, XMLSize_t count, MemoryManager *mm)
{
  XMLSize_t encodedLength = 0;
  XMLByte *encoded = count != 0 ? Base64::encode(octets, count, &encodedLength, mm) : 0;
  XMLCh *text = (XMLCh *)mm->allocate((encodedLength + 1) * sizeof(XMLCh));
  XMLSize_t j = 0;
  for(XMLSize_t i = 0; i < encodedLength; ++i) {
    if(!XMLChar1_0::isWhitespace(encoded[i])) text[j++] = encoded[i];
  }
  text[j] = 0;
  if(encoded != 0) mm->deallocate(encoded);
  return text;
}
