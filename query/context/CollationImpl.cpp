// CollationImpl and the codepoint collation helper.
#include "context/CollationImpl.hpp"

#include "items/DynamicContext.hpp"
#include "items/ItemFactory.hpp"
#include "items/ATStringOrDerived.hpp"
#include "memory/XPath2MemoryManager.hpp"
#include "runtime/Sequence.hpp"

const XMLCh CodepointCollation::fgCodepointCollationName[] =
  u"http://www.w3.org/2005/xpath-functions/collation/codepoint";

// Only the pointer to the helper is stored, and getCollationName and compare go through it on each
// call, so the helper must stay alive as long as this object is used.
CollationImpl::CollationImpl(XPath2MemoryManager *memMgr, CollationHelper *helper)
  : memMgr_(memMgr), helper_(helper)
{
}

const XMLCh *CollationImpl::getCollationName() const
{
  return helper_->getCollationName();
}

int CollationImpl::compare(const XMLCh *string1, const XMLCh *string2) const
{
  return helper_->compare(string1, string2);
}

// Builds a new sequence holding the string value of each item and sorts that, so the caller gets
// strings back, not the original nodes or typed values.
Sequence CollationImpl::sort(Sequence data, const DynamicContext *context) const
{
  Sequence result(static_cast<size_t>(data.getLength()), context->getMemoryManager());
  for(Sequence::const_iterator it = data.begin(); it != data.end(); ++it)
    result.addItem(context->getItemFactory()->createString((*it)->asString(context), context));
  result.sortWithCollation(this, context);
  return result;
}

const XMLCh *CodepointCollation::getCollationName() const
{
  return fgCodepointCollationName;
}

// A null string compares as an empty one. Testing for a difference first lets a single zero check
// detect the common end: for "ab" and "abc" the third step compares 0 with 'c' and returns -1.
int CodepointCollation::compare(const XMLCh *string1, const XMLCh *string2) const
{
  static const XMLCh empty[] = {0};
  const XMLCh *a = string1 != 0 ? string1 : empty;
  const XMLCh *b = string2 != 0 ? string2 : empty;
  for(;; ++a, ++b) {
    if(*a != *b) return *a < *b ? -1 : 1;
    if(*a == 0) return 0;
  }
}
