// QualifiedName: a name as written in a query, split at its first colon
// into a prefix and a local name, both interned in a memory manager.
#ifndef VINTREL_MEMORY_QUALIFIEDNAME_HPP
#define VINTREL_MEMORY_QUALIFIEDNAME_HPP

#include <xercesc/util/XMemory.hpp>

class XPath2MemoryManager;

class QualifiedName : public xercesc::XMemory
{
public:
  // No colon: a null prefix and the whole text as local name; a null or
  // empty text: a null prefix and the empty local name.
  QualifiedName(const XMLCh *fullName, XPath2MemoryManager *memMgr);
  // The same split, with both parts copied to the global heap and owned.
  explicit QualifiedName(const XMLCh *fullName);
  // Both pointers kept as given, not owned.
  QualifiedName(const XMLCh *prefix, const XMLCh *name);
  // A copy of an owning name owns copies of its own.
  QualifiedName(const QualifiedName &other);
  QualifiedName &operator=(const QualifiedName &) = delete;
  ~QualifiedName();

  const XMLCh *getPrefix() const { return prefix_; }
  const XMLCh *getName() const { return name_; }
  // "prefix:name" when there is a prefix (an empty one too), else the name;
  // interned in the manager.
  const XMLCh *getFullName(XPath2MemoryManager *memMgr) const;

private:
  const XMLCh *prefix_;
  const XMLCh *name_;
  bool owned_;
};

#endif
