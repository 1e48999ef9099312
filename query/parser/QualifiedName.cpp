// QualifiedName: splitting a written name.
#include "parser/QualifiedName.hpp"

#include "memory/XPath2MemoryManager.hpp"

// Scans for the first colon and interns the text on either side, so the name does not depend on
// the caller's buffer.
QualifiedName::QualifiedName(const XMLCh *fullName, XPath2MemoryManager *memMgr) : prefix_(0), name_(0)
{
  static const XMLCh empty[] = {0};
  if(fullName == 0 || *fullName == 0) {
    name_ = memMgr->getPooledString(empty);
    return;
  }
  const XMLCh *colon = fullName;
  while(*colon != 0 && *colon != u':') ++colon;
  if(*colon == 0) {
    name_ = memMgr->getPooledString(fullName);
    return;
  }
  // Later colons stay in the local name: a:b:c gives a and b:c.
  prefix_ = memMgr->getPooledString(fullName, static_cast<unsigned int>(colon - fullName));
  name_ = memMgr->getPooledString(colon + 1);
}
