// CollationImpl: a Collation that answers through a CollationHelper.
// CodepointCollation: the helper that orders by UTF-16 code unit.
#ifndef VINTREL_CONTEXT_COLLATIONIMPL_HPP
#define VINTREL_CONTEXT_COLLATIONIMPL_HPP

#include "items/Collation.hpp"

class XPath2MemoryManager;

class CollationImpl : public Collation
{
public:
  // Borrows both.
  CollationImpl(XPath2MemoryManager *memMgr, CollationHelper *helper);

  virtual const XMLCh *getCollationName() const;
  virtual int compare(const XMLCh *string1, const XMLCh *string2) const;
  virtual Sequence sort(Sequence data, const DynamicContext *context) const;

private:
  XPath2MemoryManager *memMgr_;
  CollationHelper *helper_;
};

class CodepointCollation : public CollationHelper
{
public:
  CodepointCollation() {}

  // The Unicode codepoint collation URI.
  static const XMLCh fgCodepointCollationName[];
  static const XMLCh *getCodepointCollationName() { return fgCodepointCollationName; }

  virtual const XMLCh *getCollationName() const;
  // Code unit by code unit; a null string counts as empty.
  virtual int compare(const XMLCh *string1, const XMLCh *string2) const;
};

#endif
