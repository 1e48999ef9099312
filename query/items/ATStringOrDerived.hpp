// ATStringOrDerived: xs:string and every type derived from it, with the string operations of the string functions.
#ifndef VINTREL_ITEMS_ATSTRINGORDERIVED_HPP
#define VINTREL_ITEMS_ATSTRINGORDERIVED_HPP

#include "items/AnyAtomicType.hpp"

#include "items/Result.hpp"

class Collation;
class Numeric;

class ATStringOrDerived : public AnyAtomicType
{
public:
  typedef RefCountPointer<const ATStringOrDerived> Ptr;

  // The code points as xs:integer items; a surrogate pair is one.
  virtual Result asCodepoints(const DynamicContext *context) const = 0;
  // The length in UTF-16 code units.
  virtual unsigned int getLength() const = 0;
  // Characters from position start (counting from 1) for length characters.
  virtual ATStringOrDerived::Ptr substring(const RefCountPointer<const Numeric> &start,
                                           const RefCountPointer<const Numeric> &length,
                                           const DynamicContext *context) const = 0;
  virtual ATStringOrDerived::Ptr substringAfter(const ATStringOrDerived::Ptr &other, Collation *collation,
                                                const DynamicContext *context) const = 0;
  virtual ATStringOrDerived::Ptr substringBefore(const ATStringOrDerived::Ptr &other, Collation *collation,
                                                 const DynamicContext *context) const = 0;

protected:
  ATStringOrDerived() {}
};

#endif
