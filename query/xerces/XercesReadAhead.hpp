// Requests for cache lines of the DOM's nodes ahead of their reading: a walk
// over many nodes of a large tree, each mostly out of the cache, waits for
// their misses together instead of one after the other.
#ifndef VINTREL_XERCES_XERCESREADAHEAD_HPP
#define VINTREL_XERCES_XERCESREADAHEAD_HPP

#include <cstring>

#include <xercesc/dom/DOMText.hpp>
#include <xercesc/util/XMLString.hpp>
#include <xercesc/dom/impl/DOMStringPool.hpp>
#include <xercesc/dom/impl/DOMTextImpl.hpp>

namespace xercesreadahead {

// Asks for the cache line at `p`. g++ 12 leaves __builtin_prefetch calls
// out of the object code in some of these walks; the asm statement stays.
inline void askFor(const void *p)
{
#if defined(__x86_64__) || defined(__i386__)
  __asm__ __volatile__("prefetcht0 %0" : : "m"(*static_cast<const char *>(p)));
#else
  __builtin_prefetch(p);
#endif
}

// The DOM's buffer of the text node `text`, a text node of a tree the node
// index holds (the DOM's own DOMTextImpl): read from the node, which must
// have come in.
inline const xercesc::DOMBuffer *bufferOf(const xercesc::DOMNode *text)
{
  return static_cast<const xercesc::DOMTextImpl *>(static_cast<const xercesc::DOMText *>(text))
    ->fCharacterData.fDataBuf;
}

} // namespace xercesreadahead

#endif
