// XercesDocumentMemory: lists of released blocks by size, each block after
// a header that holds its size.
#include "xerces/XercesDocumentMemory.hpp"

#include <cstddef>
#include <cstdint>

#include <xercesc/util/OutOfMemoryException.hpp>

XERCES_CPP_NAMESPACE_USE

namespace {

// The header keeps the strictest alignment for the block after it.
const size_t HEADER = alignof(std::max_align_t) > sizeof(size_t) ? alignof(std::max_align_t) : sizeof(size_t);

#if defined(__SANITIZE_ADDRESS__)
const bool keeping = false;
#else
const bool keeping = true;
#endif

// Sizes are kept in steps of the header's size, so that blocks of nearly
// the same size share a list.
size_t rounded(size_t size) { return (size + HEADER - 1) / HEADER * HEADER; }

} // namespace

XercesDocumentMemory::XercesDocumentMemory(MemoryManager *parent) : parent_(parent), shelves_(), kept_(0) {}

XercesDocumentMemory::~XercesDocumentMemory()
{
  for(Shelf &shelf : shelves_) {
    while(shelf.head != 0) {
      void *block = shelf.head;
      shelf.head = *static_cast<void **>(block);
      parent_->deallocate(static_cast<char *>(block) - HEADER);
    }
  }
}

bool XercesDocumentMemory::keepsBlocks() { return keeping; }

MemoryManager *XercesDocumentMemory::getExceptionMemoryManager() { return parent_->getExceptionMemoryManager(); }

void *XercesDocumentMemory::allocate(XMLSize_t size)
{
  if(size > SIZE_MAX - 2 * HEADER) throw OutOfMemoryException();
  const size_t wanted = rounded(size == 0 ? 1 : size);
  if(wanted <= LARGEST_KEPT) {
    for(Shelf &shelf : shelves_) {
      if(shelf.size != wanted || shelf.head == 0) continue;
      void *block = shelf.head;
      shelf.head = *static_cast<void **>(block);
      kept_ -= wanted + HEADER;
      return block;
    }
  }
  char *raw = static_cast<char *>(parent_->allocate(wanted + HEADER));
  *reinterpret_cast<size_t *>(raw) = wanted;
  return raw + HEADER;
}

void XercesDocumentMemory::deallocate(void *p)
{
  if(p == 0) return;
  char *raw = static_cast<char *>(p) - HEADER;
  const size_t size = *reinterpret_cast<const size_t *>(raw);
  if(keeping && size <= LARGEST_KEPT && kept_ + size + HEADER <= KEPT_BYTES) {
    // The list of the block's size, or else a free one.
    Shelf *chosen = 0;
    for(Shelf &shelf : shelves_) {
      if(shelf.size == size) {
        chosen = &shelf;
        break;
      }
      if(chosen == 0 && shelf.head == 0) chosen = &shelf;
    }
    if(chosen != 0) {
      chosen->size = size;
      *static_cast<void **>(p) = chosen->head;
      chosen->head = p;
      kept_ += size + HEADER;
      return;
    }
  }
  parent_->deallocate(raw);
}
