// QualifiedName: splitting a written name.
#include "memory/QualifiedName.hpp"

#include <string>

#include <xercesc/util/PlatformUtils.hpp>

#include "memory/XPath2MemoryManager.hpp"

namespace {

// Static storage lets an unowned name point here with nothing to free.
const XMLCh empty[] = {0};

// The part of `text` before `end` (the whole text when end is null), on
// the global heap.
XMLCh *copyPart(const XMLCh *text, const XMLCh *end)
{
  // `end` is exclusive and its character is not copied: for "a:b" with `end` at the colon, length
  // is 1 and two units are allocated, the second for the terminator.
  size_t length = end != 0 ? static_cast<size_t>(end - text) : std::char_traits<char16_t>::length(text);
  XMLCh *copy = static_cast<XMLCh *>(xercesc::XMLPlatformUtils::fgMemoryManager->allocate((length + 1) * sizeof(XMLCh)));
  std::char_traits<char16_t>::copy(copy, text, length);
  copy[length] = 0;
  return copy;
}

}  // namespace

// Both parts belong to the manager's pool, so owned_ stays false and the destructor leaves them
// alone.
QualifiedName::QualifiedName(const XMLCh *fullName, XPath2MemoryManager *memMgr)
  : prefix_(0), name_(0), owned_(false)
{
  if(fullName == 0 || *fullName == 0) {
    name_ = memMgr->getPooledString(empty);
    return;
  }
  // Only the first colon splits: "a:b:c" gives "a" and "b:c", while ":b" gives an empty prefix,
  // not a null one.
  const XMLCh *colon = fullName;
  while(*colon != 0 && *colon != u':') ++colon;
  if(*colon == 0) {
    name_ = memMgr->getPooledString(fullName);
    return;
  }
  prefix_ = memMgr->getPooledString(fullName, static_cast<unsigned int>(colon - fullName));
  name_ = memMgr->getPooledString(colon + 1);
}

QualifiedName::QualifiedName(const XMLCh *fullName) : prefix_(0), name_(empty), owned_(false)
{
  // Returns before owned_ is set, since name_ still points at the static empty string, which must
  // not reach deallocate().
  if(fullName == 0 || *fullName == 0) return;
  owned_ = true;
  const XMLCh *colon = fullName;
  while(*colon != 0 && *colon != u':') ++colon;
  if(*colon == 0) {
    name_ = copyPart(fullName, 0);
    return;
  }
  prefix_ = copyPart(fullName, colon);
  name_ = copyPart(colon + 1, 0);
}

QualifiedName::QualifiedName(const XMLCh *prefix, const XMLCh *name) : prefix_(prefix), name_(name), owned_(false)
{
}

QualifiedName::QualifiedName(const QualifiedName &other)
  : xercesc::XMemory(other), prefix_(other.prefix_), name_(other.name_), owned_(other.owned_)
{
  // An unowned copy shares the pointers, so the strings must outlive it too. An owned one replaces
  // them, or both destructors would free the same blocks.
  if(!owned_) return;
  if(prefix_ != 0) prefix_ = copyPart(prefix_, 0);
  name_ = copyPart(name_, 0);
}

QualifiedName::~QualifiedName()
{
  if(!owned_) return;
  if(prefix_ != 0) xercesc::XMLPlatformUtils::fgMemoryManager->deallocate(const_cast<XMLCh *>(prefix_));
  // An owned name_ is never null, unlike the prefix.
  xercesc::XMLPlatformUtils::fgMemoryManager->deallocate(const_cast<XMLCh *>(name_));
}

const XMLCh *QualifiedName::getFullName(XPath2MemoryManager *memMgr) const
{
  if(prefix_ == 0) return memMgr->getPooledString(name_);
  std::u16string full = prefix_;
  full += u':';
  full += name_;
  return memMgr->getPooledString(full.c_str());
}
