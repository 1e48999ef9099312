// Cursors that keep their leaf pinned between calls.  Scans go on while
// puts split the leaf a cursor stands on and deletes empty and free it
// (one thread, and four threads on a DB_THREAD handle), while compaction
// moves the pages idle cursors stand on, with a thousand idle cursors in
// a small cache, and when the handle closes with cursors open.  Each
// checks what the cursors return against the keys that never change.
// In one thread the cursors and the writes share a transaction (a cursor
// outside it would hold read locks the writes wait for), or the
// environment has no locking.
#include "../support/scratch_env.h"
#include "kestrel48d.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

using kvtest::TempDir;

const uint32_t ENV_FLAGS = DB_CREATE | DB_INIT_LOCK | DB_INIT_LOG |
    DB_INIT_MPOOL | DB_INIT_TXN;
const uint32_t NOLOCK_FLAGS = DB_CREATE | DB_INIT_MPOOL;

// Stable keys are multiples of 100 and never change; churn keys lie
// between them.
std::string
key_of(int i)
{
	return kvtest::key_of(i, 7, "k");
}

using kvtest::dbt_of;

// A handle on 512-byte pages; with locking, the writes and cursors of
// the test's thread run in txn (begun by begin()).
struct Store {
	kvtest::ScratchEnv scratch;
	const TempDir &home = scratch.dir();
	DB_ENV *dbenv = nullptr;
	DB *dbp = nullptr;
	DB_TXN *txn = nullptr;
	bool locking;

	// cache_bytes 0: the default cache.
	explicit Store(uint32_t env_extra = 0, bool with_locks = true,
	    uint32_t cache_bytes = 0)
	    : locking(with_locks)
	{
		kvtest::ScratchOptions o;
		o.bytes = cache_bytes;
		o.flags = (locking ? ENV_FLAGS : NOLOCK_FLAGS) | env_extra;
		o.mode = 0;
		o.configure = [](DB_ENV *d) {
			EXPECT_EQ(d->set_lk_detect(d, DB_LOCK_DEFAULT), 0);
			EXPECT_EQ(d->set_lk_max_locks(d, 20000), 0);
			EXPECT_EQ(d->set_lk_max_objects(d, 20000), 0);
		};
		EXPECT_EQ(scratch.open(o), 0) << scratch.cap.all_errors();
		dbenv = scratch.get();
		EXPECT_EQ(db_create(&dbp, dbenv, 0), 0);
		EXPECT_EQ(dbp->set_pagesize(dbp, 512), 0);
		EXPECT_EQ(dbp->open(dbp, NULL, "kept.db", NULL, DB_BTREE,
		    DB_CREATE | (locking ? DB_AUTO_COMMIT : 0) |
		    (env_extra & DB_THREAD), 0644), 0);
	}
	~Store()
	{
		if (txn != nullptr) {
			EXPECT_EQ(txn->commit(txn, 0), 0);
		}
		if (dbp != nullptr) {
			EXPECT_EQ(dbp->close(dbp, 0), 0);
		}
		EXPECT_EQ(scratch.close(), 0);
	}
	void begin()
	{
		if (locking) {
			ASSERT_EQ(dbenv->txn_begin(dbenv, NULL, &txn, 0), 0);
		}
	}
	int put(int i, size_t vlen)
	{
		std::string k = key_of(i), v(vlen, (char)('a' + i % 26));
		DBT key = dbt_of(k), data = dbt_of(v);
		return dbp->put(dbp, txn, &key, &data, 0);
	}
	int del(int i)
	{
		std::string k = key_of(i);
		DBT key = dbt_of(k);
		int ret = dbp->del(dbp, txn, &key, 0);
		return ret == DB_NOTFOUND ? 0 : ret;
	}
	void load_stable(int n, size_t vlen = 40)
	{
		for (int i = 0; i < n; ++i)
			ASSERT_EQ(put(i * 100, vlen), 0);
	}
	DBC *cursor()
	{
		DBC *c = nullptr;
		EXPECT_EQ(dbp->cursor(dbp, txn, &c, 0), 0);
		return c;
	}
};

// One cursor step; the key found, "" at the end.
int
step(DBC *c, uint32_t op, std::string *k)
{
	DBT key, data;
	memset(&key, 0, sizeof(key));
	memset(&data, 0, sizeof(data));
	int ret = c->get(c, &key, &data, op);
	k->clear();
	if (ret == 0) {
		k->assign((const char *)key.data, key.size);
		// The data is the key's own letter: a stale page would show.
		int i = atoi(k->c_str() + 1);
		EXPECT_GT(data.size, 0u);
		if (data.size > 0) {
			EXPECT_EQ(((const char *)data.data)[0],
			    (char)('a' + i % 26)) << *k;
		}
	}
	return ret;
}

// What a scan saw: every stable key once, in order, all keys ascending
// (descending for DB_PREV).
void
check_scan(const std::vector<std::string> &seen, int stable, bool forward)
{
	std::vector<std::string> st;
	for (size_t i = 1; i < seen.size(); ++i) {
		ASSERT_TRUE(forward ? seen[i - 1] < seen[i] :
		    seen[i - 1] > seen[i]) << seen[i - 1] << " " << seen[i];
	}
	for (const std::string &k : seen)
		if (atoi(k.c_str() + 1) % 100 == 0)
			st.push_back(k);
	ASSERT_EQ(st.size(), (size_t)stable);
}

// One thread: each step of three cursors (forward, backward and one
// that waits between bursts) is followed by puts of large values just
// past it, which split its leaf, or by deletes of every churn key
// around it, which empty leaves and free them.
class KeptPageLocking : public ::testing::TestWithParam<bool> {};

TEST_P(KeptPageLocking, ScansBesideSplitsAndPageFrees)
{
	const int STABLE = 150;
	Store s(0, GetParam());
	s.load_stable(STABLE);
	s.begin();
	std::mt19937 rng(7);
	for (int round = 0; round < 3; ++round) {
		DBC *fw = s.cursor(), *bw = s.cursor(), *idle = s.cursor();
		std::vector<std::string> fseen, bseen, iseen;
		std::string k;
		bool fdone = false, bdone = false;
		int n = 0;
		while (!fdone || !bdone) {
			if (!fdone) {
				int ret = step(fw, DB_NEXT, &k);
				ASSERT_TRUE(ret == 0 || ret == DB_NOTFOUND);
				if (ret == 0)
					fseen.push_back(k);
				fdone = ret == DB_NOTFOUND;
			}
			if (!bdone) {
				int ret = step(bw, DB_PREV, &k);
				ASSERT_TRUE(ret == 0 || ret == DB_NOTFOUND);
				if (ret == 0)
					bseen.push_back(k);
				bdone = ret == DB_NOTFOUND;
			}
			if (++n % 7 == 0) {
				int ret = step(idle, DB_NEXT, &k);
				if (ret == 0)
					iseen.push_back(k);
			}
			int at = fseen.empty() ? 0 :
			    atoi(fseen.back().c_str() + 1);
			int base = at - at % 100;
			if (rng() % 3 != 0) {
				for (int j = 1; j <= 12; ++j)
					ASSERT_EQ(s.put(base + j * 7, 120), 0);
			} else {
				for (int b = base - 300; b <= base + 300;
				    b += 100)
					for (int j = 1; j < 100; ++j)
						ASSERT_EQ(s.del(b + j), 0);
			}
		}
		check_scan(fseen, STABLE, true);
		check_scan(bseen, STABLE, false);
		for (size_t i = 1; i < iseen.size(); ++i)
			ASSERT_LT(iseen[i - 1], iseen[i]);
		ASSERT_EQ(fw->close(fw), 0);
		ASSERT_EQ(bw->close(bw), 0);
		ASSERT_EQ(idle->close(idle), 0);
	}
}

// Keys put just before a cursor's key split its leaf again and again,
// moving the cursor's pair to other pages between its steps; each step
// back and forth must find its neighbours there.
TEST_P(KeptPageLocking, SplitsMoveTheCursorBetweenSteps)
{
	Store s(0, GetParam());
	s.load_stable(60);
	s.begin();
	std::string k;
	for (int at : {1000, 3000, 5900}) {
		DBC *c = s.cursor();
		std::string want = key_of(at);
		DBT key = dbt_of(want), data;
		memset(&data, 0, sizeof(data));
		ASSERT_EQ(c->get(c, &key, &data, DB_SET), 0);
		for (int j = 1; j < 99; ++j) {
			ASSERT_EQ(s.put(at - 99 + j, 100), 0);
			ASSERT_EQ(step(c, DB_PREV, &k), 0);
			ASSERT_EQ(k, key_of(at - 99 + j)) << j;
			ASSERT_EQ(step(c, DB_NEXT, &k), 0);
			ASSERT_EQ(k, key_of(at)) << j;
			if (at + 100 < 6000) {
				ASSERT_EQ(step(c, DB_NEXT, &k), 0);
				ASSERT_EQ(k, key_of(at + 100)) << j;
				ASSERT_EQ(step(c, DB_PREV, &k), 0);
				ASSERT_EQ(k, key_of(at)) << j;
			}
		}
		ASSERT_EQ(c->close(c), 0);
	}
}

// A step whose data does not fit the caller's buffer leaves the cursor
// where it was, within a leaf and across leaves, forward and back.
TEST_P(KeptPageLocking, AShortBufferLeavesTheCursorInPlace)
{
	const int STABLE = 200;
	Store s(0, GetParam());
	s.load_stable(STABLE);
	s.begin();
	for (uint32_t op : {DB_NEXT, DB_PREV}) {
		DBC *c = s.cursor();
		std::vector<std::string> seen;
		std::string k;
		char small[8];
		for (;;) {
			DBT key, data;
			memset(&key, 0, sizeof(key));
			memset(&data, 0, sizeof(data));
			data.data = small;
			data.ulen = sizeof(small);
			data.flags = DB_DBT_USERMEM;
			int ret = c->get(c, &key, &data, op);
			if (ret == DB_NOTFOUND)
				break;
			ASSERT_EQ(ret, DB_BUFFER_SMALL);
			if (!seen.empty()) {
				ASSERT_EQ(step(c, DB_CURRENT, &k), 0);
				ASSERT_EQ(k, seen.back());
			}
			ASSERT_EQ(step(c, op, &k), 0);
			seen.push_back(k);
		}
		check_scan(seen, STABLE, op == DB_NEXT);
		ASSERT_EQ(c->close(c), 0);
	}
}

// Four threads on one DB_THREAD handle: two scan forward and backward
// over and over, two put and delete churn keys of their own; a scan
// refused by the deadlock detector starts again.  One cursor also moves
// between threads.
TEST(KeptPage, ThreadedScansBesideWriters)
{
	const int STABLE = 200;
	Store s(DB_THREAD);
	s.load_stable(STABLE);
	std::atomic<int> writers_left{2};
	std::atomic<bool> failed{false};
	auto writer = [&](int w) {
		std::mt19937 rng((uint32_t)w);
		for (int r = 0; r < 100 && !failed; ++r) {
			int base = (int)(rng() % STABLE) * 100;
			for (int j = 1 + w; j < 100; j += 2) {
				int ret;
				do
					ret = (r % 2 == 0) ? s.put(base + j, 90) :
					    s.del(base + j);
				while (ret == DB_LOCK_DEADLOCK);
				if (ret != 0)
					failed = true;
			}
		}
		--writers_left;
	};
	auto scanner = [&](uint32_t op) {
		int scans = 0;
		while ((writers_left > 0 || scans < 2) && !failed) {
			DBC *c = s.cursor();
			std::vector<std::string> seen;
			std::string k;
			int ret;
			while ((ret = step(c, op, &k)) == 0)
				seen.push_back(k);
			EXPECT_EQ(c->close(c), 0);
			if (ret == DB_LOCK_DEADLOCK)
				continue;
			if (ret != DB_NOTFOUND) {
				ADD_FAILURE() << db_strerror(ret);
				failed = true;
				return;
			}
			check_scan(seen, STABLE, op == DB_NEXT);
			++scans;
		}
	};
	std::vector<std::thread> ts;
	ts.emplace_back(writer, 0);
	ts.emplace_back(writer, 1);
	ts.emplace_back(scanner, DB_NEXT);
	ts.emplace_back(scanner, DB_PREV);
	for (auto &t : ts)
		t.join();
	ASSERT_FALSE(failed);

	// A cursor positioned on one thread steps on others.
	DBC *c = s.cursor();
	std::vector<std::string> seen;
	std::string k;
	int ret = 0;
	while (ret == 0) {
		std::thread t([&]() { ret = step(c, DB_NEXT, &k); });
		t.join();
		if (ret == 0)
			seen.push_back(k);
	}
	EXPECT_EQ(ret, DB_NOTFOUND);
	check_scan(seen, STABLE, true);
	EXPECT_EQ(c->close(c), 0);
}

// Compaction frees and moves the pages idle cursors stand on; each then
// goes on from its key.
TEST_P(KeptPageLocking, CompactionMovesThePagesOfIdleCursors)
{
	const int STABLE = 300;
	Store s(0, GetParam());
	s.load_stable(STABLE, 100);
	s.begin();
	for (int i = 0; i < STABLE; ++i)
		for (int j = 1; j <= 4; ++j)
			ASSERT_EQ(s.put(i * 100 + j, 100), 0);
	std::vector<DBC *> cs;
	std::vector<int> at;
	std::string k;
	for (int i = 0; i < STABLE; i += 10) {
		DBC *c = s.cursor();
		std::string want = key_of(i * 100);
		DBT key = dbt_of(want), data;
		memset(&data, 0, sizeof(data));
		ASSERT_EQ(c->get(c, &key, &data, DB_SET), 0);
		cs.push_back(c);
		at.push_back(i * 100);
	}
	// Thin out the front of the file so compaction moves the tail.
	for (int i = 0; i < STABLE; ++i)
		for (int j = 1; j <= 4; ++j) {
			if (i < STABLE / 2 || j > 1) {
				ASSERT_EQ(s.del(i * 100 + j), 0);
			}
		}
	DB_COMPACT cd;
	memset(&cd, 0, sizeof(cd));
	ASSERT_EQ(s.dbp->compact(s.dbp, s.txn, NULL, NULL, &cd,
	    DB_COMPACT_SHRINK, NULL), 0);
	EXPECT_GT(cd.pages_freed, 0u);
	EXPECT_GT(cd.pages_truncated, 0u);
	for (size_t n = 0; n < cs.size(); ++n) {
		int ret = step(cs[n], DB_CURRENT, &k);
		ASSERT_EQ(ret, 0);
		EXPECT_EQ(k, key_of(at[n]));
		ASSERT_EQ(step(cs[n], DB_NEXT, &k), 0);
		int i = at[n] / 100;
		EXPECT_EQ(k, key_of(i < STABLE / 2 ? at[n] + 100 : at[n] + 1));
		ASSERT_EQ(cs[n]->close(cs[n]), 0);
	}
	DBC *c = s.cursor();
	std::vector<std::string> seen;
	while (step(c, DB_NEXT, &k) == 0)
		seen.push_back(k);
	check_scan(seen, STABLE, true);
	EXPECT_EQ(seen.size(), (size_t)(STABLE + STABLE / 2));
	ASSERT_EQ(c->close(c), 0);
}

// A thousand idle cursors, each on a leaf of its own, in a cache of a
// few dozen buffers: reads and another scan still find buffers, and
// every idle cursor goes on afterwards.
TEST_P(KeptPageLocking, ManyIdleCursorsInASmallCache)
{
	const int STABLE = 3000;
	Store s(0, GetParam(), 64 * 1024);
	s.load_stable(STABLE, 150);
	s.begin();
	std::vector<DBC *> cs;
	std::string k;
	for (int i = 0; i < 1000; ++i) {
		DBC *c = s.cursor();
		std::string want = key_of(i * 3 * 100);
		DBT key = dbt_of(want), data;
		memset(&data, 0, sizeof(data));
		ASSERT_EQ(c->get(c, &key, &data, DB_SET), 0) << i;
		cs.push_back(c);
	}
	DBC *c = s.cursor();
	std::vector<std::string> seen;
	int ret;
	while ((ret = step(c, DB_NEXT, &k)) == 0)
		seen.push_back(k);
	ASSERT_EQ(ret, DB_NOTFOUND);
	check_scan(seen, STABLE, true);
	ASSERT_EQ(c->close(c), 0);
	for (int i = 0; i < STABLE; i += 37)
		ASSERT_EQ(s.put(i * 100 + 50, 150), 0);
	for (int i = 0; i < 1000; ++i) {
		ASSERT_EQ(step(cs[i], DB_NEXT, &k), 0) << i;
		int want = i * 3 + ((i * 3) % 37 == 0 ? 0 : 1);
		EXPECT_EQ(k, key_of(want * 100 + ((i * 3) % 37 == 0 ? 50 : 0)));
	}
	for (DBC *d : cs)
		ASSERT_EQ(d->close(d), 0);
}

// DB->close with positioned cursors open puts their pages back: the
// environment then closes with nothing left pinned, and the file
// reopens whole.
TEST_P(KeptPageLocking, CloseWithOpenCursors)
{
	Store s(0, GetParam());
	s.load_stable(500);
	std::string k;
	for (int i = 0; i < 20; ++i) {
		DBC *c = s.cursor();
		for (int j = 0; j <= i * 20; ++j)
			ASSERT_EQ(step(c, DB_NEXT, &k), 0);
	}
	EXPECT_EQ(s.dbp->close(s.dbp, 0), 0);
	s.dbp = nullptr;
	DB_MPOOL_STAT *sp = nullptr;
	ASSERT_EQ(s.dbenv->memp_stat(s.dbenv, &sp, NULL, 0), 0);
	free(sp);
	ASSERT_EQ(db_create(&s.dbp, s.dbenv, 0), 0);
	ASSERT_EQ(s.dbp->open(s.dbp, NULL, "kept.db", NULL, DB_BTREE, 0, 0),
	    0);
	DBC *c = s.cursor();
	std::vector<std::string> seen;
	while (step(c, DB_NEXT, &k) == 0)
		seen.push_back(k);
	check_scan(seen, 500, true);
	ASSERT_EQ(c->close(c), 0);
}

INSTANTIATE_TEST_SUITE_P(Kept, KeptPageLocking, ::testing::Bool(),
    [](const ::testing::TestParamInfo<bool> &i) {
	    return std::string(i.param ? "InTxn" : "NoLocking");
    });

} // namespace
