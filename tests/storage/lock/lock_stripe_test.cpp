// Lockers live in the stripe of the thread that made them: another thread
// still finds, uses and frees them by id, the counts and the peak of
// lockers add up over stripes, and the table is full only when every
// stripe's free lockers are gone.
#include "lock_test_util.h"

#include <atomic>

using namespace locktest;

namespace {

uint32_t
lockers_of(LockEnv &e, uint32_t *peakp)
{
	DB_LOCK_STAT *sp = nullptr;
	EXPECT_EQ(e->lock_stat(e.dbenv(), &sp, 0), 0);
	uint32_t n = sp->lockers;
	*peakp = sp->lockers_peak;
	free(sp);
	return (n);
}

// A locker made by one thread is locked with, looked at and freed by
// others, whose own stripes do not hold it.
TEST(LockStripes, LockersOfOtherThreadsAreFoundById)
{
	LockEnv e;
	ASSERT_EQ(e.open(), 0);
	uint32_t id = 0;
	std::thread([&] { id = e.id(); }).join();
	Obj o("shared");
	DB_LOCK l;
	std::thread([&] {
		EXPECT_EQ(e->lock_get(e.dbenv(), id, 0, o.get(),
		    DB_LOCK_WRITE, &l), 0);
	}).join();
	std::thread([&] {
		DB_LOCK l2;
		// The same locker again: no conflict with itself.
		EXPECT_EQ(e->lock_get(e.dbenv(), id, DB_LOCK_NOWAIT, o.get(),
		    DB_LOCK_WRITE, &l2), 0);
		EXPECT_EQ(e->lock_put(e.dbenv(), &l2), 0);
		EXPECT_EQ(e->lock_put(e.dbenv(), &l), 0);
	}).join();
	std::thread([&] {
		EXPECT_EQ(e->lock_id_free(e.dbenv(), id), 0);
		EXPECT_EQ(e->lock_id_free(e.dbenv(), id), EINVAL);
	}).join();
	uint32_t peak;
	EXPECT_EQ(lockers_of(e, &peak), 0u);
	EXPECT_EQ(peak, 1u);
}

// The peak is the most lockers there were at one moment, whichever
// threads (and so stripes) made them.
TEST(LockStripes, PeakCountsLockersAliveAtOnce)
{
	LockEnv e;
	ASSERT_EQ(e.open(), 0);
	auto make = [&e](int n) {
		std::vector<uint32_t> v;
		for (int i = 0; i < n; ++i)
			v.push_back(e.id());
		return v;
	};
	auto drop = [&e](std::vector<uint32_t> &v) {
		for (uint32_t id : v)
			EXPECT_EQ(e->lock_id_free(e.dbenv(), id), 0);
		v.clear();
	};
	for (int round = 0; round < 3; ++round)
		std::thread([&] {
			auto v = make(3);
			drop(v);
		}).join();
	uint32_t peak;
	EXPECT_EQ(lockers_of(e, &peak), 0u);
	EXPECT_EQ(peak, 3u);

	constexpr int kThreads = 6;
	std::atomic<int> holding{0};
	std::atomic<bool> release{false};
	std::vector<std::thread> ts;
	for (int t = 0; t < kThreads; ++t)
		ts.emplace_back([&] {
			auto v = make(2);
			++holding;
			while (!release)
				std::this_thread::yield();
			drop(v);
		});
	while (holding < kThreads)
		std::this_thread::yield();
	EXPECT_EQ(lockers_of(e, &peak), 12u);
	EXPECT_EQ(peak, 12u);
	release = true;
	for (auto &t : ts)
		t.join();
	EXPECT_EQ(lockers_of(e, &peak), 0u);
	EXPECT_EQ(peak, 12u);

	DB_LOCK_STAT *sp = nullptr;
	ASSERT_EQ(e->lock_stat(e.dbenv(), &sp, DB_STAT_RESET), 0);
	free(sp);
	auto one = make(1);
	EXPECT_EQ(lockers_of(e, &peak), 1u);
	EXPECT_EQ(peak, 1u);
	drop(one);
}

// Transactions of many threads take every locker of the table between
// them: a stripe whose free lockers ran out takes another's, and only when
// none is left does a begin fail, with the table-full error.
TEST(LockStripes, EveryStripesLockersServeBeforeTheTableIsFull)
{
	LockEnv e;
	ASSERT_EQ(e.open([](DB_ENV *d) {
		d->set_lk_max_lockers(d, 40);
		d->set_tx_max(d, 100);
	}, DB_CREATE | DB_INIT_LOCK | DB_INIT_LOG | DB_INIT_TXN | DB_INIT_MPOOL |
	    DB_THREAD), 0);
	std::vector<DB_TXN *> txns;
	int ret = 0;
	// One thread alone: its stripe holds a sixteenth of the lockers.
	std::thread([&] {
		for (;;) {
			DB_TXN *t = nullptr;
			if ((ret = e->txn_begin(e.dbenv(), nullptr, &t, 0)) != 0)
				break;
			txns.push_back(t);
		}
	}).join();
	EXPECT_EQ(ret, ENOMEM);
	EXPECT_EQ(txns.size(), 40u);
	uint32_t peak;
	EXPECT_EQ(lockers_of(e, &peak), 40u);
	// Any thread may end them.
	std::thread([&] {
		for (DB_TXN *t : txns)
			EXPECT_EQ(t->commit(t, 0), 0);
	}).join();
	EXPECT_EQ(lockers_of(e, &peak), 0u);
	EXPECT_EQ(peak, 40u);
}

// Threads locking neighbouring pages use neighbouring buckets and
// partitions: the tables they write start on a 128-byte boundary (the
// pairs of cache lines the processor fetches together), in a shared and in
// a private environment, and the counts stay exact under the churn.
TEST(LockStripes, NeighbouringPagesChurnWithExactCounts)
{
	for (uint32_t extra : { 0u, (uint32_t)DB_PRIVATE }) {
		SCOPED_TRACE(extra ? "private" : "shared");
		LockEnv e;
		ASSERT_EQ(e.open(nullptr,
		    DB_CREATE | DB_INIT_LOCK | DB_THREAD | extra), 0);
		DB_LOCKTAB *lt = e.lt();
		for (const void *table : { (const void *)lt->bucket_stats,
		    (const void *)lt->partition_array,
		    (const void *)lt->object_table })
			EXPECT_EQ((uintptr_t)table % 128, 0u);

		constexpr int kThreads = 6, kRounds = 20000;
		std::vector<std::thread> ts;
		std::atomic<int> failed{0};
		for (int t = 0; t < kThreads; ++t)
			ts.emplace_back([&, t] {
				uint32_t id = e.id();
				DB_LOCK_ILOCK o = ilock((db_pgno_t)t + 1, 0);
				DBT d;
				memset(&d, 0, sizeof(d));
				d.data = &o;
				d.size = sizeof(o);
				for (int i = 0; i < kRounds; ++i) {
					DB_LOCK l;
					if (e->lock_get(e.dbenv(), id, 0, &d,
					    DB_LOCK_WRITE, &l) != 0 ||
					    e->lock_put(e.dbenv(), &l) != 0)
						++failed;
				}
				if (e->lock_id_free(e.dbenv(), id) != 0)
					++failed;
			});
		for (auto &t : ts)
			t.join();
		EXPECT_EQ(failed.load(), 0);
		DB_LOCK_STAT *sp = nullptr;
		ASSERT_EQ(e->lock_stat(e.dbenv(), &sp, 0), 0);
		EXPECT_EQ(sp->requests, (uint64_t)kThreads * kRounds);
		EXPECT_EQ(sp->releases, (uint64_t)kThreads * kRounds);
		EXPECT_EQ(sp->locks, 0u);
		EXPECT_EQ(sp->objects, 0u);
		EXPECT_EQ(sp->lockers, 0u);
		free(sp);
	}
}

}  // namespace
