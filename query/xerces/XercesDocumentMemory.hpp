// XercesDocumentMemory: the memory of the DOM documents that a query's
// constructors make. Each constructed top-level node has a document of its
// own, and a query makes and drops them by the thousand; the blocks of one
// (the document object, its first heap block, the tables of its string
// pools) are of a few sizes. A released block waits on a list of its size
// for the next document instead of going back through the context's
// region to the heap, so that making a document takes nothing from the
// heap once the lists fill. The lists keep a bounded number of bytes;
// blocks past it, and larger ones, go back to the parent manager, as all
// do under AddressSanitizer.
#ifndef VINTREL_XERCES_XERCESDOCUMENTMEMORY_HPP
#define VINTREL_XERCES_XERCESDOCUMENTMEMORY_HPP

#include <cstddef>

#include <xercesc/framework/MemoryManager.hpp>

class XercesDocumentMemory : public xercesc::MemoryManager
{
public:
  // Blocks come from `parent`, which must outlive this manager.
  explicit XercesDocumentMemory(xercesc::MemoryManager *parent);
  // Gives the kept blocks back to the parent; every block given out must
  // have come back before.
  ~XercesDocumentMemory() override;

  xercesc::MemoryManager *getExceptionMemoryManager() override;
  void *allocate(XMLSize_t size) override;
  void deallocate(void *p) override;

  // The bytes the lists keep now, headers included.
  size_t keptBytes() const { return kept_; }
  // Whether released blocks are kept at all: under AddressSanitizer each
  // goes back to the parent, so that a use of a freed document is caught.
  static bool keepsBlocks();

  // The most bytes the lists keep, and the largest block they keep.
  static constexpr size_t KEPT_BYTES = size_t(1) << 20;
  static constexpr size_t LARGEST_KEPT = size_t(64) << 10;

private:
  XercesDocumentMemory(const XercesDocumentMemory &);
  XercesDocumentMemory &operator=(const XercesDocumentMemory &);

  // The blocks of one size (0: the list is free), chained through their
  // first word.
  struct Shelf {
    size_t size;
    void *head;
  };
  static constexpr size_t SHELVES = 16;

  xercesc::MemoryManager *parent_;
  Shelf shelves_[SHELVES];
  size_t kept_;
};

#endif
