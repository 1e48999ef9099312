// The injected lock failure of the tests: the nth grantable request (and
// the times - 1 after it) fails as a conflict would end it, a deadlock
// for a request that may wait and a refusal for one that may not;
// requests the locker's own locks cover are not counted, an upgrade is.
#include "lock_test_util.h"

#include "lock/lock.h"

using namespace locktest;

namespace {

TEST(LockFault, TheNthGrantableRequestFails)
{
	LockEnv e;
	ASSERT_EQ(e.open(), 0);
	uint32_t a = e.id();
	Obj o1("one"), o2("two"), o3("three");
	DB_LOCK l1, l1again, l2, l3, up;

	__lock_fault_set(2, 2);
	ASSERT_EQ(e->lock_get(e.dbenv(), a, 0, o1.get(), DB_LOCK_READ, &l1),
	    0);
	// Held already: granted again, not counted.
	ASSERT_EQ(e->lock_get(e.dbenv(), a, 0, o1.get(), DB_LOCK_READ,
	    &l1again), 0);
	EXPECT_EQ(e->lock_get(e.dbenv(), a, 0, o2.get(), DB_LOCK_WRITE, &l2),
	    DB_LOCK_DEADLOCK);
	EXPECT_EQ(e->lock_get(e.dbenv(), a, DB_LOCK_NOWAIT, o3.get(),
	    DB_LOCK_WRITE, &l3), DB_LOCK_NOTGRANTED);
	EXPECT_EQ(__lock_fault_hits(), 2u);
	EXPECT_EQ(__lock_fault_refusals(), 1u);
	// Past the armed run: granted.
	ASSERT_EQ(e->lock_get(e.dbenv(), a, 0, o2.get(), DB_LOCK_WRITE, &l2),
	    0);
	EXPECT_EQ(__lock_fault_calls(), 4u);

	// A write asked of an object the locker reads may wait: counted.
	__lock_fault_set(1, 1);
	EXPECT_EQ(e->lock_get(e.dbenv(), a, 0, o1.get(), DB_LOCK_WRITE, &up),
	    DB_LOCK_DEADLOCK);
	__lock_fault_clear();
	ASSERT_EQ(e->lock_get(e.dbenv(), a, 0, o1.get(), DB_LOCK_WRITE, &up),
	    0);
	EXPECT_EQ(__lock_fault_hits(), 1u);

	for (DB_LOCK *l : { &l1, &l1again, &l2, &up })
		EXPECT_EQ(e->lock_put(e.dbenv(), l), 0);
	DB_LOCK_STAT *sp;
	ASSERT_EQ(e->lock_stat(e.dbenv(), &sp, 0), 0);
	EXPECT_EQ(sp->locks, 0u);
	free(sp);
}

// Armed for one locker: the requests of another are neither counted nor
// failed, the locker's own nth is.
TEST(LockFault, OneLockersNthRequestFails)
{
	LockEnv e;
	ASSERT_EQ(e.open(), 0);
	uint32_t a = e.id(), b = e.id();
	Obj o1("one"), o2("two"), o3("three"), o4("four");
	DB_LOCK la1, la2, lb1, lb2;

	__lock_fault_set_for(a, 2, 1);
	ASSERT_EQ(e->lock_get(e.dbenv(), b, 0, o1.get(), DB_LOCK_WRITE, &lb1),
	    0);
	ASSERT_EQ(e->lock_get(e.dbenv(), a, 0, o2.get(), DB_LOCK_WRITE, &la1),
	    0);
	ASSERT_EQ(e->lock_get(e.dbenv(), b, 0, o3.get(), DB_LOCK_WRITE, &lb2),
	    0);
	EXPECT_EQ(e->lock_get(e.dbenv(), a, 0, o4.get(), DB_LOCK_WRITE, &la2),
	    DB_LOCK_DEADLOCK);
	EXPECT_EQ(__lock_fault_calls(), 2u);
	EXPECT_EQ(__lock_fault_hits(), 1u);
	__lock_fault_clear();

	for (DB_LOCK *l : { &la1, &lb1, &lb2 })
		EXPECT_EQ(e->lock_put(e.dbenv(), l), 0);
}

// A recording pass fails nothing: it keeps the object and mode of the
// nth counted request, a request the locker's own locks cover being
// passed over as a failure would pass it over.
TEST(LockFault, RecordingKeepsTheNthRequestsObject)
{
	LockEnv e;
	ASSERT_EQ(e.open(), 0);
	uint32_t a = e.id();
	Obj o1("one"), o2("second"), o3("three");
	DB_LOCK l1, l1again, l2, l3;
	uint8_t buf[LOCK_FAULT_OBJ_MAX];
	uint32_t size = 0;
	db_lockmode_t mode = DB_LOCK_NG;
	int nowait = -1;

	__lock_fault_record(0, 2);
	ASSERT_EQ(e->lock_get(e.dbenv(), a, 0, o1.get(), DB_LOCK_READ, &l1),
	    0);
	EXPECT_EQ(__lock_fault_recorded(buf, &size, &mode, &nowait), 0);
	ASSERT_EQ(e->lock_get(e.dbenv(), a, 0, o1.get(), DB_LOCK_READ,
	    &l1again), 0);
	ASSERT_EQ(e->lock_get(e.dbenv(), a, DB_LOCK_NOWAIT, o2.get(),
	    DB_LOCK_WRITE, &l2), 0);
	ASSERT_EQ(e->lock_get(e.dbenv(), a, 0, o3.get(), DB_LOCK_READ, &l3),
	    0);
	ASSERT_EQ(__lock_fault_recorded(buf, &size, &mode, &nowait), 1);
	__lock_fault_clear();
	EXPECT_EQ(std::string((const char *)buf, size),
	    std::string((const char *)o2.get()->data, o2.get()->size));
	EXPECT_EQ(mode, DB_LOCK_WRITE);
	EXPECT_EQ(nowait, 1);
	EXPECT_EQ(__lock_fault_calls(), 3u);

	for (DB_LOCK *l : { &l1, &l1again, &l2, &l3 })
		EXPECT_EQ(e->lock_put(e.dbenv(), l), 0);
}

} // namespace
