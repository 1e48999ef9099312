// The memory of constructed documents (XercesDocumentMemory): released
// blocks serve later requests of their size, every block is aligned and
// whole, the lists keep a bounded number of bytes and no large block, and
// every block goes back to the parent manager in the end. Under the DOM
// model, documents constructed by the thousand, some of them kept while
// others are dropped, keep their own contents.
#include <cstdint>
#include <cstring>
#include <set>
#include <vector>

#include "XercesTestSupport.hpp"
#include "xerces/XercesDocumentMemory.hpp"

using namespace xtest;

namespace {

// A parent that counts the blocks it has given out and not had back.
class CountingParent : public xercesc::MemoryManager
{
public:
  xercesc::MemoryManager *getExceptionMemoryManager() override { return this; }
  void *allocate(XMLSize_t size) override
  {
    ++live;
    ++made;
    return ::operator new(size);
  }
  void deallocate(void *p) override
  {
    if(p == 0) return;
    --live;
    ::operator delete(p);
  }

  long live = 0, made = 0;
};

TEST(DocumentMemoryTest, ReleasedBlocksServeTheirSizeAgainAndAllGoBack)
{
  CountingParent parent;
  {
    XercesDocumentMemory memory(&parent);
    // Sizes of a document's blocks and odd ones, each filled whole.
    const size_t sizes[] = {0, 1, 15, 16, 17, 100, 376, 2056, 16384, 16385, 65536};
    std::vector<void *> blocks;
    for(size_t size : sizes) {
      void *p = memory.allocate(size);
      ASSERT_NE(nullptr, p);
      EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(p) % alignof(std::max_align_t)) << size;
      std::memset(p, 0xab, size);
      blocks.push_back(p);
    }
    const long madeFirst = parent.made;
    for(void *p : blocks) memory.deallocate(p);
    if(!XercesDocumentMemory::keepsBlocks()) {
      EXPECT_EQ(0u, memory.keptBytes());
      EXPECT_EQ(0, parent.live);
      return;
    }
    EXPECT_GT(memory.keptBytes(), 0u);
    // The same sizes again come from the lists, not from the parent.
    std::set<void *> before(blocks.begin(), blocks.end());
    for(size_t size : sizes) {
      void *p = memory.allocate(size);
      EXPECT_EQ(1u, before.count(p)) << size;
      std::memset(p, 0xcd, size);
      memory.deallocate(p);
    }
    EXPECT_EQ(madeFirst, parent.made);
    memory.deallocate(nullptr);
  }
  EXPECT_EQ(0, parent.live);
}

TEST(DocumentMemoryTest, ListsKeepBoundedBytesAndNoLargeBlock)
{
  CountingParent parent;
  {
    XercesDocumentMemory memory(&parent);
    // A block over the largest kept size goes straight back.
    void *large = memory.allocate(XercesDocumentMemory::LARGEST_KEPT + 1);
    memory.deallocate(large);
    EXPECT_EQ(0u, memory.keptBytes());
    EXPECT_EQ(0, parent.live);
    // More blocks of one size than the bound holds, then more sizes than
    // there are lists: the lists keep at most the bound, the rest go back.
    std::vector<void *> blocks;
    for(int i = 0; i < 200; ++i) blocks.push_back(memory.allocate(16384));
    for(size_t size = 32; size <= 32 * 40; size += 32) blocks.push_back(memory.allocate(size));
    for(void *p : blocks) memory.deallocate(p);
    EXPECT_LE(memory.keptBytes(), XercesDocumentMemory::KEPT_BYTES);
    if(XercesDocumentMemory::keepsBlocks()) {
      EXPECT_GT(memory.keptBytes(), XercesDocumentMemory::KEPT_BYTES / 2);
      EXPECT_LT(parent.live, 200 + 40);
    }
  }
  EXPECT_EQ(0, parent.live);
}

class ConstructedDocumentsTest : public IndexedModelTest
{
};

// Many constructed elements, each with its own document: those kept in a
// variable or a sequence read back whole after the others were dropped,
// and their documents stay distinct.
const QueryAnswer kConstructed[] = {
  {"count(for $i in 1 to 3000 return <e a='{$i}'>{$i}<f/></e>)", "3000"},
  {"let $k := for $i in 1 to 2000 return <e a='{$i}'><f>{$i * 2}</f></e> "
   "return (sum($k/@a), sum($k/f), count($k/f))",
   "2.001E6,4.002E6,2000"},
  {"let $k := (for $i in 1 to 1500 return <e>{$i}</e>)[. mod 500 = 0] "
   "return string-join(for $e in $k return string($e), ',')",
   "500,1000,1500"},
  {"let $k := for $i in 1 to 1000 return <e>{$i}</e> return count($k/root() | $k/root())", "1000"},
  {"string-join(for $i in 1 to 4 return string(count(<r>{for $j in 1 to $i * 400 return <c/>}</r>/c)), ',')",
   "400,800,1200,1600"},
};

TEST_P(ConstructedDocumentsTest, ManyConstructedDocumentsKeepTheirContents)
{
  expectAnswers(kConstructed, parse("<r/>"));
}

INSTANTIATE_TEST_SUITE_P(Models, ConstructedDocumentsTest, ::testing::Values(FASTXDM, XERCES), modelName);

} // namespace
