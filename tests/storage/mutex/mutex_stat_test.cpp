/*
 * The one-mutex printer, the region record and the kind labels.
 */
#include "mutex_fixture.h"

#include <gtest/gtest.h>

namespace {

// Kinds 0 and 34 sit just outside the lowest and highest labelled kinds listed, 1 and 33, so both
// ends of the range must fall back to the unknown label.
TEST(MutexStat, KindLabels)
{
	struct Case {
		uint32_t kind;
		const char *label;
	} cases[] = { { 1, "application allocated" }, { 14, "mpool buffer" },
	    { 20, "mutex region" }, { 21, "mutex test" },
	    { 26, "replication manager" }, { 33, "txn region" },
	    { 0, "unknown mutex type" }, { 34, "unknown mutex type" } };
	for (const Case &c : cases)
		EXPECT_STREQ(c.label, __mutex_kind_label(c.kind)) << c.kind;
}

TEST(MutexStat, OneMutexLine)
{
	TestMutexEnv t;
	ASSERT_EQ(0, t.open());
	db_mutex_t ex = MUTEX_INVALID, latch = MUTEX_INVALID;
	ASSERT_EQ(0, __mutex_allocate(&t.env, MUTEX_KIND_APPLICATION, 0, &ex));
	ASSERT_EQ(0, __mutex_allocate(&t.env,
	    MUTEX_KIND_APPLICATION, DB_MUTEX_SHARED, &latch));

	// The percentage is waits over all acquisitions, truncated: 12345678 / (12345678 + 9999999)
	// gives 55%. A count stays in full up to 9999999 and is cut to whole millions from 10000000,
	// so 12345678 prints as 12M. With no acquisitions the result must be 0%, not a division by
	// zero. A latch adds the same three figures for its readers: 1 / (1 + 3) is 25%.
	struct Case {
		const char *what;
		bool shared;
		uint32_t wait, nowait, rd_wait, rd_nowait;
		bool locked;
		std::string text;	/* after "id\tlabel " */
	} cases[] = {
		{ "never waited", false, 0, 7, 0, 0, false, "[0/7 0% !Own]" },
		{ "no acquisitions", false, 0, 0, 0, 0, false, "[0/0 0% !Own]" },
		{ "millions", false, 12345678, 9999999, 0, 0, false,
		    "[12M/9999999 55% !Own]" },
		{ "ten million exactly", false, 1, 10000000, 0, 0, false,
		    "[1/10M 0% !Own]" },
		{ "held", false, 1, 3, 0, 0, true,
		    "[1/3 25% " + std::to_string(getpid()) + "/" +
		    std::to_string(gettid()) + "]" },
		{ "latch", true, 2, 2, 1, 3, false,
		    "[2/2 50%  rd 1/3 25% !Own]" },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.what);
		db_mutex_t id = c.shared ? latch : ex;
		// The lock comes before the counters are planted, because acquiring the mutex counts as an
		// acquisition and would change the expected figures.
		if (c.locked) {
			ASSERT_EQ(0, MUTEX_LOCK(&t.env, id));
		}
		DB_MUTEX *m = t.slot(id);
		m->wait_count = c.wait;
		m->nowait_count = c.nowait;
		m->rd_wait_count = c.rd_wait;
		m->rd_nowait_count = c.rd_nowait;
		t.messages.clear();
		__mutex_print_one(&t.env, "label", id, 0);
		ASSERT_EQ(1u, t.messages.size());
		EXPECT_EQ(std::to_string(id) + "\tlabel " + c.text,
		    t.messages[0]);
		// The exclusive mutex is shared by several rows, so it is released here; otherwise a later
		// row would print an owner instead of !Own.
		if (c.locked) {
			ASSERT_EQ(0, MUTEX_UNLOCK(&t.env, id));
		}
	}

	t.messages.clear();
	__mutex_print_one(&t.env, "none", MUTEX_INVALID, 0);
	ASSERT_EQ(1u, t.messages.size());
	EXPECT_EQ("0\tnone [!Set]", t.messages[0]);

	/* Reset clears the exclusive counters only, not when for subsystems. */
	DB_MUTEX *m = t.slot(latch);
	m->wait_count = m->nowait_count = 5;
	m->rd_wait_count = m->rd_nowait_count = 5;
	// With the subsystem flag present the reset is skipped, so 5 + 5 is still there; the same call
	// without it leaves 0.
	__mutex_print_one(&t.env, "x", latch, DB_STAT_RESET | DB_STAT_SUBSYSTEMS);
	EXPECT_EQ(10u, m->wait_count + m->nowait_count);
	__mutex_print_one(&t.env, "x", latch, DB_STAT_RESET);
	EXPECT_EQ(0u, m->wait_count + m->nowait_count);
	EXPECT_EQ(10u, m->rd_wait_count + m->rd_nowait_count);

	// Both start at 1, a value neither counter holds, so the checks prove that the call stored its
	// results.
	uint64_t w = 1, nw = 1;
	m->wait_count = 3;
	m->nowait_count = 4;
	EXPECT_EQ(0, __mutex_set_wait_info(&t.env, latch, &w, &nw));
	EXPECT_EQ(3u, w);
	EXPECT_EQ(4u, nw);
	__mutex_stats_reset(&t.env, latch);
	EXPECT_EQ(0u, m->wait_count + m->nowait_count);
}

TEST(MutexStat, RegionRecordAndReset)
{
	TestMutexEnv t;
	MutexRegionConfig cfg;
	cfg.count = 40;
	cfg.align = 16;
	cfg.spins = 12;
	ASSERT_EQ(0, t.open(cfg));
	t.env.flags |= ENV_OPEN_CALLED;
	for (int i = 0; i < 3; ++i) {
		db_mutex_t id;
		ASSERT_EQ(0, __mutex_allocate(&t.env,
		    MUTEX_KIND_APPLICATION, 0, &id));
	}
	// A wait count of 6 is planted because a single thread would not produce one. The no-wait
	// count comes from real locking during the allocations, so it is only checked against a lower
	// bound.
	DB_MUTEX *rm = t.slot(t.region()->mtx_region);
	rm->wait_count = 6;

	DB_MUTEX_STAT *sp = nullptr;
	ASSERT_EQ(0, __mutex_stat_pp(&t.dbenv, &sp, DB_STAT_RESET));
	ASSERT_NE(nullptr, sp);
	EXPECT_EQ(16u, sp->stat_align);
	EXPECT_EQ(12u, sp->stat_tas_spins);
	EXPECT_EQ(40u, sp->stat_count);
	EXPECT_EQ(4u, sp->stat_inuse);	/* the region mutex and three */
	EXPECT_EQ(36u, sp->stat_free);
	EXPECT_EQ(4u, sp->stat_inuse_max);
	EXPECT_EQ(6u, sp->stat_region_wait);
	EXPECT_GE(sp->stat_region_nowait, 3u);
	// The record belongs to the caller, who releases it with the application-memory free.
	__os_ufree(&t.env, sp);
	/* The region mutex's counters are reset, the counts are not. */
	EXPECT_EQ(0u, rm->wait_count + rm->nowait_count);
	EXPECT_EQ(4u, t.region()->stat.stat_inuse);

	EXPECT_EQ(EINVAL, __mutex_stat_pp(&t.dbenv, &sp, DB_STAT_EVERYTHING));
	t.messages.clear();
	EXPECT_EQ(EINVAL, __mutex_stat_print_pp(&t.dbenv, DB_STAT_SUBSYSTEMS));
	EXPECT_TRUE(t.messages.empty());
	t.env.flags &= ~ENV_OPEN_CALLED;
}

TEST(MutexStat, PrintedCounts)
{
	TestMutexEnv t;
	ASSERT_EQ(0, t.open());
	db_mutex_t id;
	ASSERT_EQ(0, __mutex_allocate(&t.env, MUTEX_KIND_LOG_FLUSH, 0, &id));
	ASSERT_EQ(0, __mutex_allocate(&t.env, MUTEX_KIND_LOG_FLUSH, 0, &id));
	// id holds the second mutex, so one of the two log flush mutexes moves to the unknown line and
	// each label counts 1.
	t.slot(id)->alloc_id = 99;	/* a kind nobody knows */

	t.messages.clear();
	ASSERT_EQ(0, __mutex_stat_print_dispatch(&t.env, 0));
	std::vector<std::string> &ms = t.messages;
	auto at = std::find(ms.begin(), ms.end(), "Mutex counts");
	ASSERT_NE(ms.end(), at);
	// Comparing everything from the heading to the end also proves that the counts are printed
	// last, in this order, and that kinds with no mutexes are left out.
	std::vector<std::string> counts(at, ms.end());
	std::vector<std::string> want = { "Mutex counts",
	    std::to_string(t.region()->stat.stat_free) + "\tUnallocated",
	    "1\tlog flush", "1\tmutex region", "1\tunknown mutex type" };
	EXPECT_EQ(want, counts);
	auto has = [&](const std::string &s) {
		return std::find(ms.begin(), ms.end(), s) != ms.end();
	};
	EXPECT_TRUE(has("64\tMutex alignment"));
	EXPECT_TRUE(has(std::to_string(t.region()->stat.stat_count) +
	    "\tMutex total count"));
	// The region mutex and the two allocated above; changing a kind does not alter the in-use
	// count.
	EXPECT_TRUE(has("3\tMutex in-use count"));
}

} // namespace
