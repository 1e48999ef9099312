// ATBooleanOrDerived: xs:boolean and the types derived from it.
#ifndef VINTREL_ITEMS_ATBOOLEANORDERIVED_HPP
#define VINTREL_ITEMS_ATBOOLEANORDERIVED_HPP

#include "items/AnyAtomicType.hpp"

class ATBooleanOrDerived : public AnyAtomicType
{
public:
  typedef RefCountPointer<const ATBooleanOrDerived> Ptr;

  // False before true: -1, 0 or 1.
  virtual int compare(const ATBooleanOrDerived::Ptr &other, const DynamicContext *context) const = 0;
  virtual bool isTrue() const = 0;
  virtual bool isFalse() const = 0;

protected:
  ATBooleanOrDerived() {}
};

#endif
