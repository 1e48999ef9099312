// The master's lease table: lease durations from the timeout and the
// clock skew, taking grants into entries (older stamps ignored, more
// granting sites than entries refused), and counting the grants that are
// unexpired and cover the last permanent record.
#include "kdb_int.h"
#include "rep/rep_wire.h"
#include "rep/rep_elect.h"

#include <gtest/gtest.h>

namespace {

db_timespec
ts(long sec, long nsec)
{
	db_timespec t;
	t.tv_sec = sec;
	t.tv_nsec = nsec;
	return t;
}

TEST(LeaseDuration, TimeoutScaledBySkewPerRole)
{
	struct Case {
		uint32_t timeout, fast, slow;
		int master;
		long sec, nsec;
	} cases[] = {
		{ 2000000, 100, 100, 0, 2, 0 },
		{ 2000000, 100, 100, 1, 2, 0 },
		{ 2000000, 102, 100, 0, 2, 40000000 },
		{ 2000000, 102, 100, 1, 1, 960784000 },	// truncated to µs
		{ 1500001, 1, 1, 0, 1, 500001000 },
		{ 0, 105, 100, 1, 0, 0 },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.timeout);
		SCOPED_TRACE(c.master);
		db_timespec d;
		__rep_lease_duration(c.timeout, c.fast, c.slow, c.master, &d);
		EXPECT_EQ(d.tv_sec, c.sec);
		EXPECT_EQ(d.tv_nsec, c.nsec);
	}
}

struct Table {
	REP_LEASE_ENTRY e[3];
	Table()
	{
		memset(e, 0, sizeof(e));
		for (auto &x : e)
			x.eid = DB_EID_INVALID;
	}
	// Find and update as the grant handler does; -1 when no entry.
	int grant(int eid, db_timespec stamp, DB_LSN lsn)
	{
		db_timespec dur = ts(2, 600000000);
		REP_LEASE_ENTRY *le = __rep_lease_find(e, 3, eid);
		if (le == nullptr)
			return -1;
		return __rep_lease_update(le, eid, &stamp, &dur, &lsn);
	}
	uint32_t valid(db_timespec now, DB_LSN max, uint32_t min = 3)
	{
		return __rep_lease_count_valid(e, 3, &now, &max, min);
	}
};

TEST(LeaseTable, GrantsTakeTheirEntryOnlyWhenNewer)
{
	Table t;
	EXPECT_EQ(t.grant(7, ts(10, 0), { 2, 50 }), 1);
	EXPECT_EQ(t.e[0].eid, 7);
	// end = start + duration, nanoseconds carried.
	EXPECT_EQ(t.e[0].end_time.tv_sec, 12);
	EXPECT_EQ(t.e[0].end_time.tv_nsec, 600000000);
	EXPECT_EQ(t.grant(7, ts(11, 500000000), { 2, 90 }), 1);
	EXPECT_EQ(t.e[0].end_time.tv_sec, 14);
	EXPECT_EQ(t.e[0].end_time.tv_nsec, 100000000);
	EXPECT_EQ(t.e[0].lease_lsn.offset, 90u);
	// An older or equal stamp changes nothing.
	EXPECT_EQ(t.grant(7, ts(11, 0), { 3, 0 }), 0);
	EXPECT_EQ(t.grant(7, ts(11, 500000000), { 3, 0 }), 0);
	EXPECT_EQ(t.e[0].lease_lsn.offset, 90u);
	// Other sites take the next free entries; a fourth finds none.
	EXPECT_EQ(t.grant(8, ts(1, 0), { 1, 0 }), 1);
	EXPECT_EQ(t.grant(9, ts(1, 0), { 1, 0 }), 1);
	EXPECT_EQ(t.e[2].eid, 9);
	EXPECT_EQ(t.grant(10, ts(20, 0), { 9, 0 }), -1);
	EXPECT_EQ(t.grant(8, ts(2, 0), { 1, 8 }), 1);
	EXPECT_EQ(t.e[1].lease_lsn.offset, 8u);
}

TEST(LeaseTable, ValidGrantsAreUnexpiredAndCoverTheLastPermanentRecord)
{
	Table t;
	EXPECT_EQ(t.valid(ts(0, 0), { 1, 0 }), 0u);
	t.grant(1, ts(10, 0), { 5, 100 });	// ends 12.6
	t.grant(2, ts(11, 0), { 5, 50 });	// ends 13.6, lower LSN
	t.grant(3, ts(9, 0), { 6, 0 });		// ends 11.6
	struct Case {
		db_timespec now;
		DB_LSN max;
		uint32_t valid;
	} cases[] = {
		{ ts(11, 0), { 5, 50 }, 3 },
		{ ts(11, 0), { 5, 100 }, 2 },	// 2 does not cover it
		{ ts(11, 600000000), { 5, 100 }, 2 },	// end == now counts
		{ ts(11, 600000001), { 5, 100 }, 1 },
		{ ts(12, 600000000), { 5, 0 }, 2 },
		{ ts(13, 600000001), { 1, 0 }, 0 },	// all expired
		{ ts(11, 0), { 6, 1 }, 0 },		// none covers it
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.now.tv_sec * 1000000000L + c.now.tv_nsec);
		EXPECT_EQ(t.valid(c.now, c.max), c.valid);
	}
	// The scan stops at the minimum asked for.
	EXPECT_EQ(t.valid(ts(11, 0), { 5, 50 }, 1), 1u);
	EXPECT_EQ(t.valid(ts(11, 0), { 5, 50 }, 0), 0u);
}

} // namespace
