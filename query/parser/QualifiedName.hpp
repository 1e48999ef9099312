// QualifiedName: a name as written in a query, split at its first colon
// into a prefix and a local name, both interned in a memory manager.
#ifndef VINTREL_PARSER_QUALIFIEDNAME_HPP
#define VINTREL_PARSER_QUALIFIEDNAME_HPP

#include <xercesc/util/XMemory.hpp>

class XPath2MemoryManager;

class QualifiedName : public xercesc::XMemory
{
public:
  // No colon: a null prefix and the whole text as local name; a null or
  // empty text: a null prefix and the empty local name.
  QualifiedName(const XMLCh *fullName, XPath2MemoryManager *memMgr);

  const XMLCh *getPrefix() const { return prefix_; }
  const XMLCh *getName() const { return name_; }

private:
  const XMLCh *prefix_;
  const XMLCh *name_;
};

#endif
