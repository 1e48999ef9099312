// Transactions begun and ended by many threads at once, each thread in its
// own stripe of the region: ids stay unique while active (also across the
// wrap of the id space and its reclaims), the statistics list every active
// transaction and count the peak exactly, and the oldest begin LSN a
// checkpoint starts from stays that of the oldest transaction.
#include "txn_test_util.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <set>
#include <thread>

using namespace txntest;

namespace {

// Runs body(t) on n threads at once and waits for them.
template <class Body>
void
run_threads(int n, Body body)
{
	std::vector<std::thread> ts;
	for (int t = 0; t < n; ++t)
		ts.emplace_back([&body, t] { body(t); });
	for (auto &t : ts)
		t.join();
}

// Begins that wrap the id space past TXN_MAXIMUM and use up its free range
// (then reclaimed around the active ids) never hand out an id some active
// transaction holds.
TEST(TxnStripes, IdsUniqueAcrossThreadsAndWraps)
{
	TxnEnv t(0, 200);
	ASSERT_EQ(t.open_ret, 0);
	ASSERT_EQ(__txn_id_set(t.env(), TXN_MAXIMUM - 300, TXN_MINIMUM + 100),
	    0);
	std::mutex m;
	std::set<uint32_t> active;
	std::atomic<int> dup{0}, low{0}, high{0}, failed{0};
	constexpr int kThreads = 6, kRounds = 600, kHeld = 3;
	run_threads(kThreads, [&](int) {
		DB_TXN *held[kHeld] = {};
		for (int i = 0; i < kRounds; ++i) {
			DB_TXN *&slot = held[i % kHeld];
			if (slot != nullptr) {
				{
					std::lock_guard<std::mutex> g(m);
					active.erase(slot->id(slot));
				}
				if (slot->commit(slot, 0) != 0)
					++failed;
			}
			if (t.dbenv->txn_begin(t.dbenv.get(), nullptr, &slot,
			    0) != 0) {
				++failed;
				slot = nullptr;
				continue;
			}
			uint32_t id = slot->id(slot);
			(id >= TXN_MAXIMUM - 300 ? high : low)++;
			std::lock_guard<std::mutex> g(m);
			if (!active.insert(id).second)
				++dup;
		}
		for (DB_TXN *x : held)
			if (x != nullptr) {
				{
					std::lock_guard<std::mutex> g(m);
					active.erase(x->id(x));
				}
				if (x->commit(x, 0) != 0)
					++failed;
			}
	});
	EXPECT_EQ(failed, 0) << t.cap.all_errors();
	EXPECT_EQ(dup, 0);
	EXPECT_GT(high, 0);
	EXPECT_GT(low, 0);	// the ids wrapped
	// Beside the open's restart, the used-up range was reclaimed.
	EXPECT_GE(records_of_type(t.dbenv, DB___txn_recycle).size(), 2u);
	EXPECT_EQ(t.active(), 0u);
	EXPECT_EQ(t.begins(), (uint64_t)kThreads * kRounds);
	EXPECT_EQ(t.commits(), (uint64_t)kThreads * kRounds);
}

// While other threads begin and commit, every snapshot of the statistics
// lists each long-running transaction once, no id twice, and as many
// entries as it counts active.
TEST(TxnStripes, StatListsEveryActiveTransaction)
{
	TxnEnv t(0, 200);
	ASSERT_EQ(t.open_ret, 0);
	constexpr int kThreads = 4;
	std::vector<uint32_t> long_ids(2 * kThreads);
	std::atomic<int> ready{0}, failed{0};
	std::atomic<bool> stop{false};
	std::thread churn([&] {
		run_threads(kThreads, [&](int k) {
			DB_TXN *mine[2];
			for (int j = 0; j < 2; ++j) {
				mine[j] = t.begin();
				long_ids[2 * k + j] = mine[j]->id(mine[j]);
			}
			++ready;
			while (!stop) {
				DB_TXN *x;
				if (t.dbenv->txn_begin(t.dbenv.get(), nullptr,
				    &x, 0) != 0 || x->commit(x, 0) != 0)
					++failed;
			}
			for (DB_TXN *x : mine)
				if (x->commit(x, 0) != 0)
					++failed;
		});
	});
	while (ready < kThreads)
		std::this_thread::yield();
	for (int i = 0; i < 300; ++i) {
		DB_TXN_STAT *sp = nullptr;
		ASSERT_EQ(t.dbenv->txn_stat(t.dbenv.get(), &sp, 0), 0);
		std::multiset<uint32_t> seen;
		for (uint32_t n = 0; n < sp->nactive_entries; ++n)
			seen.insert(sp->active_array[n].txnid);
		EXPECT_EQ(sp->nactive_entries, sp->active);
		EXPECT_EQ(std::set<uint32_t>(seen.begin(), seen.end()).size(),
		    seen.size());
		for (uint32_t id : long_ids)
			EXPECT_EQ(seen.count(id), 1u) << id;
		EXPECT_LE(sp->active, sp->active_peak);
		free(sp);
	}
	stop = true;
	churn.join();
	EXPECT_EQ(failed, 0) << t.cap.all_errors();
	EXPECT_EQ(t.active(), 0u);
}

// The peak is the most transactions active at one moment: transactions of
// a thread that ended leave their share of the peak to the next thread,
// and threads holding theirs at once add up.
TEST(TxnStripes, PeakCountsTransactionsActiveAtOnce)
{
	TxnEnv t(0, 200);
	ASSERT_EQ(t.open_ret, 0);
	auto stat = [&t] {
		DB_TXN_STAT *sp = nullptr;
		EXPECT_EQ(t.dbenv->txn_stat(t.dbenv.get(), &sp, 0), 0);
		std::pair<uint32_t, uint32_t> r(sp->active, sp->active_peak);
		free(sp);
		return r;
	};
	auto hold = [&t](int n) {
		std::vector<DB_TXN *> v;
		for (int i = 0; i < n; ++i)
			v.push_back(t.begin());
		return v;
	};
	auto end = [](std::vector<DB_TXN *> &v) {
		for (DB_TXN *x : v)
			ASSERT_EQ(x->commit(x, 0), 0);
		v.clear();
	};
	// One after the other, on threads of their own stripes.
	for (int round = 0; round < 3; ++round)
		std::thread([&] {
			auto v = hold(3);
			end(v);
		}).join();
	EXPECT_EQ(stat(), std::make_pair(0u, 3u));

	// Five threads holding two each at the same moment, and one more.
	constexpr int kThreads = 5;
	std::atomic<int> holding{0};
	std::atomic<bool> release{false};
	std::thread waiter([&] {
		run_threads(kThreads, [&](int) {
			auto v = hold(2);
			++holding;
			while (!release)
				std::this_thread::yield();
			end(v);
		});
	});
	while (holding < kThreads)
		std::this_thread::yield();
	auto mine = hold(1);
	EXPECT_EQ(stat(), std::make_pair(11u, 11u));
	release = true;
	waiter.join();
	end(mine);
	EXPECT_EQ(stat(), std::make_pair(0u, 11u));

	// A reset makes the active count the peak; the next begins count up.
	DB_TXN_STAT *sp = nullptr;
	ASSERT_EQ(t.dbenv->txn_stat(t.dbenv.get(), &sp, DB_STATS_RESET), 0);
	free(sp);
	EXPECT_EQ(stat(), std::make_pair(0u, 0u));
	auto two = hold(2);
	EXPECT_EQ(stat(), std::make_pair(2u, 2u));
	end(two);
}

// With one transaction holding a logged record open, the oldest begin LSN
// the checkpoint reads stays that transaction's while other threads begin,
// log and commit around it; a checkpoint taken meanwhile starts there.
TEST(TxnStripes, OldestBeginLsnUnderConcurrentBegins)
{
	TxnEnv t(0, 200);
	ASSERT_EQ(t.open_ret, 0);
	DB_TXN *old = t.begin();
	ASSERT_EQ(probe(t.env(), old, 1), 0);
	const DB_LSN begin = old->record->begin_lsn;
	ASSERT_FALSE(IS_ZERO_LSN(begin));

	std::atomic<bool> stop{false};
	std::atomic<int> failed{0};
	std::thread churn([&] {
		run_threads(4, [&](int k) {
			while (!stop) {
				DB_TXN *x;
				if (t.dbenv->txn_begin(t.dbenv.get(), nullptr,
				    &x, 0) != 0 ||
				    probe(t.env(), x, 100 + k) != 0 ||
				    x->commit(x, DB_TXN_NOSYNC) != 0)
					++failed;
			}
		});
	});
	for (int i = 0; i < 200; ++i) {
		DB_LSN lsn;
		lsn.file = lsn.offset = 0xffffffffU;
		ASSERT_EQ(__txn_lowest_active_lsn(t.env(), &lsn), 0);
		EXPECT_EQ(log_compare(&lsn, &begin), 0);
	}
	ASSERT_EQ(t.dbenv->txn_checkpoint(t.dbenv.get(), 0, 0, DB_FORCE), 0)
	    << t.cap.all_errors();
	stop = true;
	churn.join();
	EXPECT_EQ(failed, 0) << t.cap.all_errors();

	auto ckps = records_of_type(t.dbenv, DB___txn_ckp);
	ASSERT_FALSE(ckps.empty());
	auto a = ckps.back().read(__txn_ckp_read);
	ASSERT_NE(a, nullptr);
	EXPECT_EQ(log_compare(&a->ckp_lsn, &begin), 0);
	ASSERT_EQ(old->commit(old, 0), 0);
}

// Threads of different stripes write their transactions' records at once:
// each record starts on a 128-byte boundary (a pair of cache lines the
// processor fetches together), whether it is new, reused from a stripe's
// free list or given back to the allocator past the free list's limit, in
// a shared and in a private environment (whose records are freed at close).
TEST(TxnStripes, RecordsStartOnLinePairs)
{
	for (uint32_t extra : { 0u, (uint32_t)DB_PRIVATE }) {
		SCOPED_TRACE(extra ? "private" : "shared");
		TxnEnv t(extra, 1000);
		ASSERT_EQ(t.open_ret, 0);
		constexpr int kThreads = 6, kHeld = TXN_FREE_MAX + 20;
		std::atomic<int> misaligned{0}, failed{0};
		run_threads(kThreads, [&](int) {
			for (int round = 0; round < 3; ++round) {
				std::vector<DB_TXN *> held;
				for (int i = 0; i < kHeld; ++i) {
					DB_TXN *txn = nullptr;
					if (t.dbenv->txn_begin(t.dbenv.get(),
					    nullptr, &txn, 0) != 0) {
						++failed;
						continue;
					}
					if ((uintptr_t)txn->record % 128 != 0)
						++misaligned;
					held.push_back(txn);
				}
				for (DB_TXN *txn : held)
					if (txn->commit(txn, 0) != 0)
						++failed;
			}
		});
		EXPECT_EQ(failed.load(), 0);
		EXPECT_EQ(misaligned.load(), 0);
		EXPECT_EQ(t.active(), 0u);
		EXPECT_EQ(t.commits(), (uint64_t)kThreads * kHeld * 3);
	}
}

// Begins of many threads hand out every id of the free run exactly once
// and in order (each thread's ids rise), up to its very end, also where
// the run wraps from TXN_MAXIMUM to TXN_MINIMUM; the begin after the last
// id of the run reclaims the id space and starts it over.
TEST(TxnStripes, IdsRunInOrderToTheEndOfTheFreeRun)
{
	const struct {
		const char *what;
		uint32_t cur, max;
	} cases[] = {
		{ "plain", TXN_MINIMUM + 1000, TXN_MINIMUM + 1000 + 3000 },
		{ "wrapping", TXN_MAXIMUM - 1500, TXN_MINIMUM + 1499 },
		{ "short", TXN_MINIMUM + 1000, TXN_MINIMUM + 1000 + 20 },
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.what);
		TxnEnv t(0, 200);
		ASSERT_EQ(t.open_ret, 0);
		ASSERT_EQ(__txn_id_set(t.env(), c.cur, c.max), 0);
		// The ids of the run, in the order they come.
		std::vector<uint32_t> expected;
		for (uint32_t id = c.cur; id != c.max;) {
			id = id == TXN_MAXIMUM ? TXN_MINIMUM : id + 1;
			expected.push_back(id);
		}
		constexpr int kThreads = 6;
		std::atomic<long> left{ (long)expected.size() };
		std::atomic<int> failed{0}, unordered{0};
		std::mutex m;
		std::vector<uint32_t> got;
		run_threads(kThreads, [&](int) {
			std::vector<uint32_t> mine;
			while (left.fetch_sub(1) > 0) {
				DB_TXN *txn = nullptr;
				if (t.dbenv->txn_begin(t.dbenv.get(), nullptr,
				    &txn, 0) != 0) {
					++failed;
					break;
				}
				mine.push_back(txn->id(txn));
				if (txn->commit(txn, 0) != 0)
					++failed;
			}
			// Rising within the thread, across the wrap too.
			for (size_t i = 1; i < mine.size(); ++i) {
				size_t a = (size_t)(std::find(expected.begin(),
				    expected.end(), mine[i - 1]) - expected.begin());
				size_t b = (size_t)(std::find(expected.begin(),
				    expected.end(), mine[i]) - expected.begin());
				if (a >= b)
					++unordered;
			}
			std::lock_guard<std::mutex> g(m);
			got.insert(got.end(), mine.begin(), mine.end());
		});
		EXPECT_EQ(failed.load(), 0);
		EXPECT_EQ(unordered.load(), 0);
		std::sort(got.begin(), got.end());
		std::vector<uint32_t> want = expected;
		std::sort(want.begin(), want.end());
		EXPECT_EQ(got, want);
		// The run is used up: the next begin reclaims and starts over.
		DB_TXN *txn = nullptr;
		ASSERT_EQ(t.dbenv->txn_begin(t.dbenv.get(), nullptr, &txn, 0),
		    0);
		EXPECT_EQ(txn->id(txn), TXN_MINIMUM);
		EXPECT_EQ(txn->commit(txn, 0), 0);
	}
}

}  // namespace
