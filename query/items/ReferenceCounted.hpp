// ReferenceCounted: the intrusive, non-atomic reference count of values that
// many holders share (items, timezones, event generators, result buffers).
// Holders use RefCountPointer, below; the object deletes
// itself through its virtual destructor when the last one lets go.
#ifndef VINTREL_ITEMS_REFERENCECOUNTED_HPP
#define VINTREL_ITEMS_REFERENCECOUNTED_HPP

#include "utils/VintrelExport.h"

class VINTREL_EXPORT ReferenceCounted
{
public:
  ReferenceCounted() : _ref_count(0) {}
  virtual ~ReferenceCounted() {}

  void incrementRefCount() const { ++_ref_count; }
  // Whether exactly one holder keeps the object.
  bool hasOneHolder() const { return _ref_count == 1; }

  // Deletes the object when the count reaches 0. Virtual, so that a class
  // that counts through a secondary base still deletes the whole object.
  virtual void decrementRefCount() const
  {
    if(--_ref_count == 0) delete this;
  }

protected:
  // A copy is a new object: it starts with no holders of its own.
  ReferenceCounted(const ReferenceCounted &) : _ref_count(0) {}
  ReferenceCounted &operator=(const ReferenceCounted &) { return *this; }

  mutable int _ref_count;
};


// RefCountPointer: the smart pointer through which ReferenceCounted objects
// are held. It is the size of a raw pointer; all members are inline.
template <class T>
class RefCountPointer
{
public:
  RefCountPointer(T *p = 0) : _p(p)
  {
    if(_p != 0) _p->incrementRefCount();
  }

  RefCountPointer(const RefCountPointer<T> &o) : _p(o._p)
  {
    if(_p != 0) _p->incrementRefCount();
  }

  template <class T2>
  RefCountPointer(const RefCountPointer<T2> &o) : _p(o.get())
  {
    if(_p != 0) _p->incrementRefCount();
  }

  // A move takes o's reference without touching the count; o is left null.
  RefCountPointer(RefCountPointer<T> &&o) noexcept : _p(o._p) { o._p = 0; }

  template <class T2>
  RefCountPointer(RefCountPointer<T2> &&o) noexcept : _p(o._p)
  {
    o._p = 0;
  }

  ~RefCountPointer()
  {
    if(_p != 0) _p->decrementRefCount();
  }

  // The new object is retained before the old one is released, so assigning
  // an object that only the old one keeps alive is safe.
  RefCountPointer &operator=(const RefCountPointer<T> &o)
  {
    if(_p != o._p) {
      T *old = _p;
      _p = o._p;
      if(_p != 0) _p->incrementRefCount();
      if(old != 0) old->decrementRefCount();
    }
    return *this;
  }

  // o is emptied before the old object is released, so that o may live in
  // the object that only this pointer keeps alive. Moving a pointer onto
  // itself keeps it as it is.
  RefCountPointer &operator=(RefCountPointer<T> &&o) noexcept
  {
    if(this != &o) {
      T *old = _p;
      _p = o._p;
      o._p = 0;
      if(old != 0) old->decrementRefCount();
    }
    return *this;
  }

  T *get() const { return _p; }
  T *operator->() const { return _p; }

  bool isNull() const { return _p == 0; }
  bool notNull() const { return _p != 0; }

  template <class T2>
  bool operator==(const RefCountPointer<T2> &o) const { return _p == o.get(); }
  template <class T2>
  bool operator!=(const RefCountPointer<T2> &o) const { return _p != o.get(); }
  bool operator==(const T *o) const { return _p == o; }
  bool operator!=(const T *o) const { return _p != o; }

private:
  template <class T2> friend class RefCountPointer;

  T *_p;
};

#endif
