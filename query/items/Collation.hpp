// Collation: a named order of strings, held by a context and allocated in
// its memory manager. CollationHelper is the pluggable comparison behind a
// CollationImpl (context/CollationImpl.hpp); CodepointCollation is the built-in one.
#ifndef VINTREL_ITEMS_COLLATION_HPP
#define VINTREL_ITEMS_COLLATION_HPP

#include <xercesc/util/XMemory.hpp>

#include "utils/VintrelExport.h"

class DynamicContext;
class Sequence;

class VINTREL_EXPORT Collation : public xercesc::XMemory
{
public:
  virtual ~Collation() {}

  virtual const XMLCh *getCollationName() const = 0;
  // -1, 0 or 1 for less, equal and greater.
  virtual int compare(const XMLCh *string1, const XMLCh *string2) const = 0;
  // String items of the input's string values, in this collation's order.
  virtual Sequence sort(Sequence data, const DynamicContext *context) const = 0;
};

class VINTREL_EXPORT CollationHelper
{
public:
  virtual ~CollationHelper() {}

  virtual const XMLCh *getCollationName() const = 0;
  virtual int compare(const XMLCh *string1, const XMLCh *string2) const = 0;
};

#endif
