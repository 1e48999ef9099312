// Intrusive reference counting through RefCountPointer.
#include <gtest/gtest.h>

#include <type_traits>
#include <utility>
#include <vector>

#include "items/ReferenceCounted.hpp"

namespace {

struct Counted : public ReferenceCounted
{
  explicit Counted(int *deleted, Counted *child = 0) : deleted_(deleted), child_(child) {}
  ~Counted() override { ++*deleted_; }
  int count() const { return _ref_count; }

  int *deleted_;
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

  a = a;
  EXPECT_EQ(a->count(), 2);
  b = a; // same object
  EXPECT_EQ(a->count(), 2);

  empty = a; // only increments the new object
  EXPECT_EQ(a->count(), 3);
  empty = RefCountPointer<Counted>(); // releases it
  EXPECT_EQ(a->count(), 2);
  EXPECT_TRUE(empty.isNull());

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
  EXPECT_EQ(d->count(), 3);
  EXPECT_TRUE(base == d);
  EXPECT_FALSE(base != other);
}

TEST(RefCountPointer, AssigningAChildOverItsOnlyOwnerKeepsTheChild)
{
  int deleted = 0;
  RefCountPointer<Counted> p(new Counted(&deleted, new Counted(&deleted)));
  p = p->child_; // the owner goes, the child stays
  EXPECT_EQ(deleted, 1);
  ASSERT_TRUE(p.notNull());
  EXPECT_EQ(p->count(), 1);
  p = 0;
  EXPECT_EQ(deleted, 2);
}

// Containers move their pointers when they grow only if moving cannot throw.
static_assert(std::is_nothrow_move_constructible<RefCountPointer<Counted> >::value, "");
static_assert(std::is_nothrow_move_assignable<RefCountPointer<Counted> >::value, "");
static_assert(std::is_nothrow_constructible<RefCountPointer<const Counted>, RefCountPointer<Derived> &&>::value, "");

TEST(RefCountPointer, MovesHandTheReferenceOverAndLeaveTheSourceNull)
{
  int deleted = 0;
  RefCountPointer<Counted> a(new Counted(&deleted));
  Counted *object = a.get();

  RefCountPointer<Counted> b(std::move(a));
  EXPECT_TRUE(a.isNull());
  EXPECT_EQ(b.get(), object);
  EXPECT_EQ(object->count(), 1);

  RefCountPointer<Counted> c;
  c = std::move(b); // into a null pointer
  EXPECT_TRUE(b.isNull());
  EXPECT_EQ(c.get(), object);
  EXPECT_EQ(object->count(), 1);

  RefCountPointer<Derived> d(new Derived(&deleted));
  Derived *derived = d.get();
  RefCountPointer<const Counted> base(std::move(d)); // to a base, and to const
  EXPECT_TRUE(d.isNull());
  EXPECT_EQ(base.get(), derived);
  EXPECT_EQ(derived->count(), 1);

  RefCountPointer<Counted> null;
  RefCountPointer<Counted> fromNull(std::move(null));
  EXPECT_TRUE(fromNull.isNull() && null.isNull());
  EXPECT_EQ(deleted, 0);

  c = RefCountPointer<Counted>(); // moving null in releases the object
  EXPECT_EQ(deleted, 1);
  base = RefCountPointer<Derived>(new Derived(&deleted)); // a converted temporary
  EXPECT_EQ(deleted, 2);
  EXPECT_EQ(base->count(), 1);
}

TEST(RefCountPointer, MoveAssignments)
{
  // What the target held before and what the source holds.
  enum Case { OTHER_OBJECT, SAME_OBJECT, ITSELF };
  for(Case c : {OTHER_OBJECT, SAME_OBJECT, ITSELF}) {
    SCOPED_TRACE(c);
    int deleted = 0;
    RefCountPointer<Counted> target(new Counted(&deleted));
    RefCountPointer<Counted> keep(target); // a second holder of target's object
    RefCountPointer<Counted> source(c == OTHER_OBJECT ? new Counted(&deleted) : target.get());
    Counted *moved = source.get();
    const int before = moved->count();
    if(c == ITSELF) {
      RefCountPointer<Counted> &self = target;
      target = std::move(self);
      EXPECT_EQ(target.get(), moved);
      EXPECT_EQ(moved->count(), before);
    }
    else {
      target = std::move(source);
      EXPECT_TRUE(source.isNull());
      EXPECT_EQ(target.get(), moved);
      // The reference travels: the moved object is held as often as before,
      // and the object target held before loses target's reference.
      EXPECT_EQ(moved->count(), c == SAME_OBJECT ? before - 1 : before);
      EXPECT_EQ(keep->count(), c == SAME_OBJECT ? 2 : 1);
    }
    EXPECT_EQ(deleted, 0);
    target = 0;
    source = 0;
    keep = 0;
    EXPECT_EQ(deleted, c == OTHER_OBJECT ? 2 : 1);
  }
}

TEST(RefCountPointer, MovingAChildOutOfItsOnlyOwnerKeepsTheChild)
{
  int deleted = 0;
  Counted *child = new Counted(&deleted);
  RefCountPointer<Counted> p(new Counted(&deleted, child));
  p = std::move(p->child_); // the source dies with the owner it is taken from
  EXPECT_EQ(deleted, 1);
  EXPECT_EQ(p.get(), child);
  EXPECT_EQ(child->count(), 1);
  p = 0;
  EXPECT_EQ(deleted, 2);
}

TEST(RefCountPointer, GrowingAVectorKeepsTheCounts)
{
  int deleted = 0;
  RefCountPointer<Counted> first(new Counted(&deleted));
  std::vector<RefCountPointer<Counted> > held;
  for(int i = 0; i < 100; ++i) held.push_back(i % 2 == 0 ? first : RefCountPointer<Counted>(new Counted(&deleted)));
  EXPECT_EQ(first->count(), 51);
  for(size_t i = 1; i < held.size(); i += 2) EXPECT_EQ(held[i]->count(), 1);
  held.erase(held.begin(), held.begin() + 10); // moves the rest down
  EXPECT_EQ(deleted, 5);
  EXPECT_EQ(first->count(), 46);
  held.clear();
  EXPECT_EQ(deleted, 50);
  EXPECT_EQ(first->count(), 1);
}

// Counted through a secondary base, as tuple streams are: the base sits at
// an offset within the object.
struct Leading
{
  virtual ~Leading() {}
  long padding[3] = {0, 0, 0};
};

struct Trailing : public Leading, public Counted
{
  Trailing(int *deleted, int *whole) : Counted(deleted), whole_(whole) {}
  ~Trailing() override { ++*whole_; }

  int *whole_;
  std::vector<int> owned_ = std::vector<int>(64, 1); // freed only by the whole object's destructor
};

TEST(RefCountPointer, TheLastReleaseThroughASecondaryBaseDeletesTheWholeObject)
{
  int deleted = 0, whole = 0;
  {
    RefCountPointer<Trailing> t(new Trailing(&deleted, &whole));
    RefCountPointer<Counted> base(t);
    EXPECT_NE(static_cast<void *>(base.get()), static_cast<void *>(t.get()));
    t = 0;
    EXPECT_EQ(whole, 0);
  }
  EXPECT_EQ(deleted, 1);
  EXPECT_EQ(whole, 1);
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
