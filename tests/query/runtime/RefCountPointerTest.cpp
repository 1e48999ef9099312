// Intrusive reference counting through RefCountPointer.
#include <gtest/gtest.h>

#include "runtime/ReferenceCounted.hpp"

namespace {

// Exposes the inherited count and reports its own destruction through an outside counter, which
// can still be read once the object is gone.
struct Counted : public ReferenceCounted
{
  explicit Counted(int *deleted, Counted *child = 0) : deleted_(deleted), child_(child) {}
  ~Counted() override { ++*deleted_; }
  int count() const { return _ref_count; }

  int *deleted_;
  // Holds a counted reference, so destroying a parent releases its child too.
  RefCountPointer<Counted> child_;
};

struct Derived : public Counted
{
  using Counted::Counted;
};

TEST(RefCountPointer, CountsHoldersAndDeletesOnce)
{
  int deleted = 0;
  {
    RefCountPointer<Counted> a(new Counted(&deleted));
    EXPECT_EQ(a->count(), 1);
    {
      RefCountPointer<Counted> b(a);
      EXPECT_EQ(a->count(), 2);
      RefCountPointer<const Counted> c(b); // to const
      EXPECT_EQ(a->count(), 3);
      EXPECT_TRUE(c == a.get());
    }
    EXPECT_EQ(a->count(), 1);
    EXPECT_EQ(deleted, 0);
  }
  EXPECT_EQ(deleted, 1);
}

TEST(RefCountPointer, Assignments)
{
  int deleted = 0;
  RefCountPointer<Counted> a(new Counted(&deleted)), b(a), empty;

  // Self-assignment must leave the count at 2, for the holders a and b.
  a = a;
  EXPECT_EQ(a->count(), 2);
  b = a; // same object
  EXPECT_EQ(a->count(), 2);

  empty = a; // only increments the new object
  EXPECT_EQ(a->count(), 3);
  empty = RefCountPointer<Counted>(); // releases it
  EXPECT_EQ(a->count(), 2);
  EXPECT_TRUE(empty.isNull());

  // Clearing b leaves a as the only holder; clearing a then deletes the object, once.
  b = 0;
  a = 0;
  EXPECT_EQ(deleted, 1);
  EXPECT_TRUE(a.isNull() && !a.notNull());
}

TEST(RefCountPointer, DerivedConvertsToBase)
{
  int deleted = 0;
  RefCountPointer<Derived> d(new Derived(&deleted));
  RefCountPointer<Counted> base(d);
  RefCountPointer<Counted> other;
  other = d;
  // The three holders are d, base and other; pointers of both types share the one count inside the
  // object.
  EXPECT_EQ(d->count(), 3);
  EXPECT_TRUE(base == d);
  EXPECT_FALSE(base != other);
}

TEST(RefCountPointer, AssigningAChildOverItsOnlyOwnerKeepsTheChild)
{
  int deleted = 0;
  RefCountPointer<Counted> p(new Counted(&deleted, new Counted(&deleted)));
  // The right side lives inside the object this assignment destroys. The child must gain its new
  // reference before the old owner is released, or it would be deleted along with it.
  p = p->child_; // the owner goes, the child stays
  EXPECT_EQ(deleted, 1);
  ASSERT_TRUE(p.notNull());
  EXPECT_EQ(p->count(), 1);
  p = 0;
  // Parent and child share one counter, so 2 means that each was deleted once.
  EXPECT_EQ(deleted, 2);
}

TEST(RefCountPointer, NullHoldsNothing)
{
  RefCountPointer<Counted> p;
  RefCountPointer<Counted> q(0);
  EXPECT_TRUE(p.isNull());
  EXPECT_EQ(p.get(), nullptr);
  EXPECT_TRUE(p == q);
}

} // namespace
