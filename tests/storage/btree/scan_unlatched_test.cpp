// DB_NEXT and DB_PREV on the leaf a cursor keeps read the next pair
// without the page's latch, trusting what they copied only when the
// buffer's version word did not move.  A page rewritten after the copy
// is read again (the caller gets the new bytes, never the copy); a page
// holding garbage while it is read (slots past the page, odd or random
// slots, huge lengths, a huge entry count) is never followed out of it
// and the scan still returns every pair.  Plain and bulk scans, forward
// and backward, beside writers that split, merge and free leaves, a
// compaction moving pages and a cache small enough to evict, with one
// cursor handed between threads, see every pair that stays exactly once
// and in order, each with its own value; the tree is sound at the end.
#include "model_tree_check.h"

#include <algorithm>
#include <atomic>
#include <map>
#include <random>
#include <thread>
#include <vector>

using namespace dbtest;

namespace {

const int STAY = 400, STEP = 10;

std::string
key_of(int i)
{
	return kvtest::key_of(i, 6, "k");
}

// A value that names its key, so that a pair put together from two
// places shows; churn keys get longer values (more splits).
std::string
value_of(int i)
{
	std::string v = "value-" + std::to_string(i) + "-";
	v.resize(i % STEP == 0 ? 24 : 60 + i % 40, (char)('a' + i % 26));
	return v;
}

int
index_of(const std::string &k)
{
	return atoi(k.c_str() + 1);
}

// An environment with locking (the unlatched read needs the page lock)
// and a B-tree of 512-byte pages on a free-threaded handle.
struct ScanEnv {
	kvtest::ScratchEnv scratch;
	const TempDir &home = scratch.dir();
	DB_ENV *dbenv = nullptr;
	DB *dbp = nullptr;

	// A cache of cache_bytes; one that may not grow (a single region,
	// whose pages may be read without their latch) with fixed; a table
	// of the threads inside the library with threads.
	explicit ScanEnv(uint32_t cache_bytes = 0, bool fixed = false,
	    bool threads = false, uint32_t page_size = 512)
	{
		kvtest::ScratchOptions o;
		o.thread_count = threads ? 8 : 0;
		o.bytes = cache_bytes;
		o.flags = OPEN_FLAGS | DB_THREAD;
		o.mode = 0;
		o.configure = [=](DB_ENV *d) {
			if (fixed) {
				EXPECT_EQ(d->set_cache_max(d, 0, cache_bytes),
				    0);
			}
			EXPECT_EQ(d->set_lk_detect(d, DB_LOCK_DEFAULT), 0);
			EXPECT_EQ(d->set_flags(d, DB_TXN_NOSYNC, 1), 0);
		};
		EXPECT_EQ(scratch.open(o), 0) << scratch.cap.all_errors();
		dbenv = scratch.get();
		EXPECT_EQ(db_create(&dbp, dbenv, 0), 0);
		EXPECT_EQ(dbp->set_pagesize(dbp, page_size), 0);
		EXPECT_EQ(dbp->open(dbp, NULL, "s.db", NULL, DB_BTREE,
		    DB_CREATE | DB_AUTO_COMMIT | DB_THREAD, 0644), 0);
	}
	~ScanEnv()
	{
		__bamc_unlatched_hook = nullptr;
		if (dbp != nullptr) {
			EXPECT_EQ(dbp->close(dbp, 0), 0);
		}
		EXPECT_EQ(scratch.close(), 0);
	}
	// Puts and deletes retried after a deadlock; 0 or the error.
	int put(int i)
	{
		std::string k = key_of(i), v = value_of(i);
		DBT key = dbt_of(k), data = dbt_of(v);
		int ret;
		while ((ret = dbp->put(dbp, NULL, &key, &data, 0)) ==
		    DB_LOCK_DEADLOCK)
			;
		return ret;
	}
	int del(int i)
	{
		std::string k = key_of(i);
		DBT key = dbt_of(k);
		int ret;
		while ((ret = dbp->del(dbp, NULL, &key, 0)) == DB_LOCK_DEADLOCK)
			;
		return ret == DB_NOTFOUND ? 0 : ret;
	}
	void load_stay()
	{
		for (int i = 0; i < STAY; ++i)
			ASSERT_EQ(put(i * STEP), 0);
	}
};

using kvtest::step;

// What one scan saw, checked: keys in the scan's order, each with its
// own value (or the rewritten one, when allowed), every pair that stays
// exactly once.  An empty string when it is sound.
std::string
check_scan(const std::vector<std::pair<std::string, std::string>> &seen,
    bool forward)
{
	int stay = 0;
	for (size_t i = 0; i < seen.size(); ++i) {
		const std::string &k = seen[i].first;
		if (i > 0 && !(forward ? seen[i - 1].first < k :
		    seen[i - 1].first > k))
			return "out of order: " + seen[i - 1].first + " " + k;
		if (seen[i].second != value_of(index_of(k)))
			return "the value of " + k + " is " + seen[i].second;
		if (index_of(k) % STEP == 0)
			++stay;
	}
	return stay == STAY ? "" : "saw " + std::to_string(stay) +
	    " of the pairs that stay";
}

// A whole plain scan; DB_LOCK_DEADLOCK gives up (the caller starts over).
int
scan(DB *dbp, uint32_t op,
    std::vector<std::pair<std::string, std::string>> *seen)
{
	DBC *c = nullptr;
	seen->clear();
	int ret = dbp->cursor(dbp, NULL, &c, 0);
	if (ret != 0)
		return ret;
	std::string k, v;
	while ((ret = step(c, op, &k, &v)) == 0)
		seen->emplace_back(k, v);
	int t_ret = c->close(c);
	return ret == DB_NOTFOUND ? t_ret : ret;
}

// A scan in direction op saw the n pairs of keys 0, STEP, 2 * STEP, ...
// once each, in order.
void
expect_every_step_pair(
    const std::vector<std::pair<std::string, std::string>> &seen,
    uint32_t op, int n)
{
	ASSERT_EQ(seen.size(), (size_t)n);
	for (int i = 0; i < n; ++i) {
		const auto &kv = seen[op == DB_NEXT ? i : n - 1 - i];
		ASSERT_EQ(kv.first, key_of(i * STEP));
		ASSERT_EQ(kv.second, value_of(i * STEP));
	}
}

// A whole DB_MULTIPLE_KEY scan through a small buffer.
int
bulk_scan(DB *dbp, std::vector<std::pair<std::string, std::string>> *seen)
{
	DBC *c = nullptr;
	seen->clear();
	int ret = dbp->cursor(dbp, NULL, &c, 0);
	if (ret != 0)
		return ret;
	std::vector<char> buf(4096);
	DBT key, data;
	memset(&key, 0, sizeof(key));
	memset(&data, 0, sizeof(data));
	data.data = buf.data();
	data.ulen = (uint32_t)buf.size();
	data.flags = DB_DBT_USERMEM;
	while ((ret = c->get(c, &key, &data, DB_NEXT | DB_MULTIPLE_KEY)) ==
	    0) {
		void *p;
		uint8_t *rk, *rd;
		uint32_t kl, dl;
		DB_MULTIPLE_INIT(p, &data);
		for (;;) {
			DB_MULTIPLE_KEY_NEXT(p, &data, rk, kl, rd, dl);
			if (p == NULL)
				break;
			seen->emplace_back(std::string((char *)rk, kl),
			    std::string((char *)rd, dl));
		}
	}
	int t_ret = c->close(c);
	return ret == DB_NOTFOUND ? t_ret : ret;
}

// How the page is disturbed around the unlatched read.
enum class Damage {
	Rewritten,	// every value's first byte changed after the copy
	IndexPastPage,	// while read: slots at the page's last bytes
	IndexOdd,	// slots off their 4-byte boundary
	IndexRandom,	// random slots
	LengthsHuge,	// every item 65535 bytes long
	EntriesHuge,	// 65535 entries
};

struct Disturber {
	ScanEnv *e;
	Damage damage;
	int armed;		// reads left to disturb
	bool across;		// only reads of the next leaf, else none
	int done = 0;		// reads disturbed
	std::vector<uint8_t> saved;
	std::string error;
};
Disturber *disturber;

PAGE *
page_for_write(DB *dbp, db_pgno_t pgno)
{
	PAGE *h = nullptr;
	EXPECT_EQ(__memp_page_get(dbp->cache_file, &pgno, NULL, NULL,
	    DB_MPOOL_DIRTY, &h), 0);
	return h;
}

void
page_put(DB *dbp, PAGE *h)
{
	EXPECT_EQ(__memp_fput(dbp->cache_file, NULL, h,
	    DB_PRIORITY_UNCHANGED), 0);
}

// The hook: each write goes through the page's exclusive latch, as a
// writer's would.  Garbage is written before the reads and taken away
// after the copies; the rewrite comes after the copies and stays.
void
disturb(DBC *dbc, PAGE *seen, int copied)
{
	Disturber *d = disturber;
	DB *dbp = dbc->dbp;
	uint32_t psize = dbp->page_size;
	// A read of the leaf a step goes on to, or of the cursor's own.
	bool next_leaf = PGNO(seen) != BT_CURSOR_OF(dbc)->pgno;
	if (d->armed == 0 || next_leaf != d->across)
		return;
	bool rewrite = d->damage == Damage::Rewritten;
	if (rewrite && copied == 0)
		return;
	PAGE *h = page_for_write(dbp, PGNO(seen));
	if (h != seen)
		d->error = "the hook's page is not the kept one";
	uint8_t *p = (uint8_t *)h;
	if (rewrite) {
		for (db_indx_t i = 1; i < NUM_ENT(h); i += 2)
			GET_BLEAF(dbp, h, i)->data[0] = 'Z';
		--d->armed;
		++d->done;
	} else if (copied == 1) {
		memcpy(p, d->saved.data(), psize);
		--d->armed;
		++d->done;
	} else {
		d->saved.assign(p, p + psize);
		uint16_t *inp = P_INP(dbp, h);
		std::mt19937 rng(17);
		for (db_indx_t i = 0; i < NUM_ENT(h); ++i)
			switch (d->damage) {
			case Damage::IndexPastPage:
				inp[i] = (uint16_t)(psize - 2);
				break;
			case Damage::IndexOdd:
				inp[i] = (uint16_t)(inp[i] + 1);
				break;
			case Damage::IndexRandom:
				inp[i] = (uint16_t)rng();
				break;
			case Damage::LengthsHuge:
				GET_BLEAF(dbp, h, i)->len = 0xffff;
				break;
			default:
				break;
			}
		if (d->damage == Damage::EntriesHuge)
			NUM_ENT(h) = 0xffff;
	}
	page_put(dbp, h);
}

} // namespace

// Each damage is done to a few of the reads of a forward and a backward
// scan, with the caller's buffers large enough for any length a damaged
// page could claim: garbage is given up and read again under the latch;
// a rewrite after the copy returns the rewritten bytes.  The reads are
// those of the cursor's own leaf, then those of the leaf a step from a
// leaf's edge goes on to (kept without its latch as well).
TEST(ScanUnlatched, APageDisturbedAroundTheReadIsReadAgain)
{
	for (Damage dmg : {Damage::Rewritten, Damage::IndexPastPage,
	    Damage::IndexOdd, Damage::IndexRandom, Damage::LengthsHuge,
	    Damage::EntriesHuge})
	for (bool across : {false, true}) {
		for (uint32_t op : {(uint32_t)DB_NEXT, (uint32_t)DB_PREV}) {
			SCOPED_TRACE(testing::Message() << (int)dmg << " " <<
			    (op == DB_NEXT ? "next" : "prev") <<
			    (across ? " next leaf" : ""));
			ScanEnv e;
			e.load_stay();
			Disturber d{&e, dmg, 5, across, 0, {}, {}};
			disturber = &d;
			__bamc_unlatched_hook = disturb;
			DBC *c = nullptr;
			ASSERT_EQ(e.dbp->cursor(e.dbp, NULL, &c, 0), 0);
			std::vector<char> kb(65536), vb(65536);
			DBT key, data;
			memset(&key, 0, sizeof(key));
			memset(&data, 0, sizeof(data));
			key.data = kb.data();
			key.ulen = (uint32_t)kb.size();
			data.data = vb.data();
			data.ulen = (uint32_t)vb.size();
			key.flags = data.flags = DB_DBT_USERMEM;
			int ret, n = 0, rewritten = 0;
			std::string last;
			int before = 0;
			while ((ret = c->get(c, &key, &data, op)) == 0) {
				std::string k((char *)key.data, key.size);
				std::string v((char *)data.data, data.size);
				std::string want = value_of(index_of(k));
				// A pair read as its page was rewritten is new.
				if (dmg == Damage::Rewritten &&
				    d.done > before) {
					ASSERT_EQ(v[0], 'Z') << k;
					++rewritten;
				}
				before = d.done;
				if (!v.empty() && v[0] == 'Z')
					want[0] = 'Z';
				ASSERT_EQ(v, want) << k;
				ASSERT_TRUE(last.empty() || (op == DB_NEXT ?
				    last < k : last > k)) << last << " " << k;
				last = k;
				++n;
			}
			EXPECT_EQ(ret, DB_NOTFOUND);
			EXPECT_EQ(c->close(c), 0);
			__bamc_unlatched_hook = nullptr;
			EXPECT_EQ(n, STAY);
			EXPECT_EQ(d.done, 5);
			EXPECT_EQ(d.error, "");
			if (dmg == Damage::Rewritten) {
				EXPECT_EQ(rewritten, 5);
			}
			EXPECT_EQ(btproof::TreeCheck(e.dbp).run(), "");
		}
	}
}

// The thread block of the step under way, seen from the test hook.
DB_THREAD_INFO *stepping_thread;

// A step of a scan enters the environment as any call does: refused in a
// panicked environment, with the cursor where it was, and, where the
// environment tracks its threads, marked inside the library while it
// reads and outside once it returns.  Within a leaf and from its edge,
// forward and backward.
TEST(ScanUnlatched, AStepEntersAndLeavesTheEnvironment)
{
	for (bool threads : {false, true})
	for (uint32_t op : {(uint32_t)DB_NEXT, (uint32_t)DB_PREV}) {
		SCOPED_TRACE(testing::Message() << (threads ? "tracked " : "") <<
		    (op == DB_NEXT ? "next" : "prev"));
		ScanEnv e(0, false, threads);
		e.load_stay();
		(void)e.dbenv->set_errfile(e.dbenv, NULL);
		DBC *c = nullptr;
		ASSERT_EQ(e.dbp->cursor(e.dbp, NULL, &c, 0), 0);
		std::string k, v, last;
		int n = 0, refused = 0, seen_inside = 0;
		__bamc_unlatched_hook = [](DBC *dbc, PAGE *, int copied) {
			if (copied == 0 && dbc->env->thr_hashtab != NULL) {
				ASSERT_EQ(__env_thread_info_set(dbc->env,
				    &stepping_thread, THREAD_LOOKUP), 0);
				EXPECT_EQ(stepping_thread->dbth_state,
				    THREAD_ACTIVE);
			}
		};
		for (;;) {
			// Every seventh step finds the environment panicked.
			if (n % 7 == 3) {
				ASSERT_EQ(e.dbenv->set_flags(e.dbenv,
				    DB_PANIC_ENVIRONMENT, 1), 0);
				EXPECT_EQ(step(c, op, &k, &v), DB_RUNRECOVERY);
				ASSERT_EQ(e.dbenv->set_flags(e.dbenv,
				    DB_PANIC_ENVIRONMENT, 0), 0);
				++refused;
			}
			stepping_thread = nullptr;
			int ret = step(c, op, &k, &v);
			if (stepping_thread != nullptr) {
				EXPECT_EQ(stepping_thread->dbth_state,
				    THREAD_OUT);
				++seen_inside;
			}
			if (ret == DB_NOTFOUND)
				break;
			ASSERT_EQ(ret, 0);
			ASSERT_EQ(v, value_of(index_of(k)));
			ASSERT_TRUE(last.empty() || (op == DB_NEXT ? last < k :
			    last > k)) << last << " " << k;
			last = k;
			++n;
		}
		__bamc_unlatched_hook = nullptr;
		EXPECT_EQ(c->close(c), 0);
		EXPECT_EQ(n, STAY);
		EXPECT_GT(refused, STAY / 8);
		// Nearly every step reads its pair without the latch.
		if (threads) {
			EXPECT_GT(seen_inside, STAY / 2);
		} else {
			EXPECT_EQ(seen_inside, 0);
		}
	}
}

// In a concurrent data store the cursor holds no page locks: a scan still
// steps without the latch, within leaves and across them, and returns
// every pair once, in order, with its own value, in both directions.
TEST(ScanUnlatched, AScanInAConcurrentDataStoreStepsWithoutPageLocks)
{
	for (uint32_t op : {(uint32_t)DB_NEXT, (uint32_t)DB_PREV}) {
		SCOPED_TRACE(op == DB_NEXT ? "next" : "prev");
		TempDir home;
		DB_ENV *dbenv = nullptr;
		DB *dbp = nullptr;
		ASSERT_EQ(db_env_create(&dbenv, 0), 0);
		ASSERT_EQ(dbenv->open(dbenv, home.path().c_str(), DB_CREATE |
		    DB_INIT_CDB | DB_INIT_MPOOL | DB_THREAD, 0), 0);
		ASSERT_EQ(db_create(&dbp, dbenv, 0), 0);
		ASSERT_EQ(dbp->set_pagesize(dbp, 512), 0);
		ASSERT_EQ(dbp->open(dbp, NULL, "s.db", NULL, DB_BTREE,
		    DB_CREATE | DB_THREAD, 0644), 0);
		for (int i = 0; i < STAY; ++i) {
			std::string k = key_of(i * STEP), v = value_of(i * STEP);
			ASSERT_EQ(kvtest::put(dbp, NULL, k, v), 0);
		}
		static int unlatched;
		unlatched = 0;
		__bamc_unlatched_hook = [](DBC *, PAGE *, int copied) {
			unlatched += copied;
		};
		DBC *c = nullptr;
		ASSERT_EQ(dbp->cursor(dbp, NULL, &c, 0), 0);
		std::vector<std::pair<std::string, std::string>> seen;
		std::string k, v;
		int ret;
		while ((ret = step(c, op, &k, &v)) == 0)
			seen.emplace_back(k, v);
		__bamc_unlatched_hook = nullptr;
		EXPECT_EQ(ret, DB_NOTFOUND);
		EXPECT_EQ(c->close(c), 0);
		EXPECT_EQ(check_scan(seen, op == DB_NEXT), "");
		EXPECT_EQ((int)seen.size(), STAY);
		EXPECT_GT(unlatched, STAY / 2);
		EXPECT_EQ(dbp->close(dbp, 0), 0);
		EXPECT_EQ(dbenv->close(dbenv, 0), 0);
	}
}

// A step from a leaf's last pair onto a leaf whose lock a writer's
// transaction holds does not read that leaf: it waits for the lock and
// returns the pair as the writer committed it, or as it was when the
// writer aborts, in both directions.  The check does not depend on how
// long the step waits.
TEST(ScanUnlatched, AStepOntoALeafAWriterLocksWaitsForTheWriter)
{
	for (bool commit : {true, false})
	for (uint32_t op : {(uint32_t)DB_NEXT, (uint32_t)DB_PREV}) {
		SCOPED_TRACE(testing::Message() << (op == DB_NEXT ? "next" :
		    "prev") << (commit ? " commit" : " abort"));
		ScanEnv e;
		e.load_stay();
		// The pair at a leaf's edge and the nearest one past it.
		DBC *c = nullptr;
		ASSERT_EQ(e.dbp->cursor(e.dbp, NULL, &c, 0), 0);
		std::string k, v, before, edge, past;
		ASSERT_EQ(step(c, op == DB_NEXT ? DB_FIRST : DB_LAST, &k, &v),
		    0);
		for (int n = 0; n < STAY / 2; ++n) {
			db_pgno_t was = BT_CURSOR_OF(c)->pgno;
			before = edge;
			edge = k;
			ASSERT_EQ(step(c, op, &k, &v), 0);
			if (n > 2 && BT_CURSOR_OF(c)->pgno != was) {
				past = k;
				break;
			}
		}
		ASSERT_EQ(c->close(c), 0);
		ASSERT_FALSE(past.empty());

		DB_TXN *w = nullptr;
		ASSERT_EQ(e.dbenv->txn_begin(e.dbenv, NULL, &w, 0), 0);
		std::string nv = value_of(index_of(past));
		nv[0] = 'W';
		DBT key = dbt_of(past), data = dbt_of(nv);
		ASSERT_EQ(e.dbp->put(e.dbp, w, &key, &data, 0), 0);

		// The cursor steps to the edge first, so that the step past it
		// has the cursor's buffers for the pair.
		ASSERT_EQ(e.dbp->cursor(e.dbp, NULL, &c, 0), 0);
		key = dbt_of(before);
		memset(&data, 0, sizeof(data));
		ASSERT_EQ(c->get(c, &key, &data, DB_SET), 0);
		ASSERT_EQ(step(c, op, &k, &v), 0);
		ASSERT_EQ(k, edge);
		std::string got_k, got_v;
		int ret = -1;
		std::thread scanner([&]() { ret = step(c, op, &got_k, &got_v); });
		std::this_thread::sleep_for(std::chrono::milliseconds(50));
		if (commit) {
			ASSERT_EQ(w->commit(w, 0), 0);
		} else {
			ASSERT_EQ(w->abort(w), 0);
		}
		scanner.join();
		ASSERT_EQ(ret, 0);
		EXPECT_EQ(got_k, past);
		EXPECT_EQ(got_v, commit ? nv : value_of(index_of(past)));
		EXPECT_EQ(c->close(c), 0);
	}
}

// In a cache of one region small enough to evict (its pages may be read
// without their latch), beside more and more idle cursors that keep
// leaves, forward and backward scans step onto leaves that are not
// cached: those steps take the latched path, and every pair comes back
// once, in order.  Nothing stays pinned once the cursors close (the
// handle's close says so).
TEST(ScanUnlatched, StepsOntoLeavesNotCachedTakeTheLatch)
{
	ScanEnv e(128u * 1024u, true);
	const int N = 4000;
	for (int i = 0; i < N; ++i)
		ASSERT_EQ(e.put(i * STEP), 0);
	// One more idle cursor before each pair of scans.
	std::vector<DBC *> idle;
	for (int round = 0; round <= 80; ++round) {
		SCOPED_TRACE(idle.size());
		for (uint32_t op : {(uint32_t)DB_NEXT, (uint32_t)DB_PREV}) {
			std::vector<std::pair<std::string, std::string>> seen;
			ASSERT_EQ(scan(e.dbp, op, &seen), 0);
			ASSERT_NO_FATAL_FAILURE(
			    expect_every_step_pair(seen, op, N));
		}
		DBC *c = nullptr;
		ASSERT_EQ(e.dbp->cursor(e.dbp, NULL, &c, 0), 0);
		std::string k = key_of((int)(idle.size() * 37 % N) * STEP);
		DBT key = dbt_of(k), data;
		memset(&data, 0, sizeof(data));
		ASSERT_EQ(c->get(c, &key, &data, DB_SET), 0);
		idle.push_back(c);
	}
	for (DBC *c : idle)
		EXPECT_EQ(c->close(c), 0);
}

// The leaves a quiet scan crossed onto without their latch: the hook's
// reads of the leaf a step from an edge goes on to.
std::vector<db_pgno_t> *crossed;

void
count_crossings(DBC *dbc, PAGE *seen, int copied)
{
	if (copied == 1 && PGNO(seen) != BT_CURSOR_OF(dbc)->pgno)
		crossed->push_back(PGNO(seen));
}

// A quiet scan of leaves of 4 KB crosses onto every leaf after its first
// without the latch, forward and backward, and again after splits moved
// the links a scan read ahead of its position: the buckets its warm-up
// found for the leaves ahead are those the steps across look in.  Every
// pair comes back once, in order.
TEST(ScanUnlatched, AQuietScanCrossesEveryLeafWithoutTheLatch)
{
	ScanEnv e(16u * 1024u * 1024u, true, false, 4096);
	const int N = 6000;
	for (int i = 0; i < N; ++i)
		ASSERT_EQ(e.put(i * STEP), 0);
	std::vector<db_pgno_t> seen_leaves;
	crossed = &seen_leaves;
	for (int round = 0; round < 3; ++round) {
		BT_STATISTICS *sp = nullptr;
		ASSERT_EQ(e.dbp->stat(e.dbp, NULL, &sp, 0), 0);
		uint32_t leaves = sp->st_leaf_pages;
		free(sp);
		ASSERT_GT(leaves, 50U);
		for (uint32_t op : {(uint32_t)DB_NEXT, (uint32_t)DB_PREV}) {
			SCOPED_TRACE(testing::Message() << round << " " <<
			    (op == DB_NEXT ? "next" : "prev"));
			std::vector<std::pair<std::string, std::string>> seen;
			seen_leaves.clear();
			__bamc_unlatched_hook = count_crossings;
			ASSERT_EQ(scan(e.dbp, op, &seen), 0);
			__bamc_unlatched_hook = nullptr;
			EXPECT_EQ(seen_leaves.size(), (size_t)leaves - 1);
			std::sort(seen_leaves.begin(), seen_leaves.end());
			EXPECT_EQ(std::unique(seen_leaves.begin(),
			    seen_leaves.end()), seen_leaves.end());
			ASSERT_NO_FATAL_FAILURE(
			    expect_every_step_pair(seen, op, N));
		}
		// A scan that lengthens values three leaves or so ahead of its
		// position every fifty steps, splitting leaves whose links its
		// warm-up may have read already; each value is put back after
		// the scan, as the check wants it.
		for (uint32_t op : {(uint32_t)DB_NEXT, (uint32_t)DB_PREV}) {
			SCOPED_TRACE(testing::Message() << round << " " <<
			    (op == DB_NEXT ? "next, splitting" :
			    "prev, splitting"));
			DBC *c = nullptr;
			ASSERT_EQ(e.dbp->cursor(e.dbp, NULL, &c, 0), 0);
			std::vector<std::pair<std::string, std::string>> seen;
			std::vector<int> lengthened;
			std::string k, v;
			int ret;
			while ((ret = step(c, op, &k, &v)) == 0) {
				seen.emplace_back(k, v);
				int at = index_of(k) / STEP +
				    (op == DB_NEXT ? 100 : -100);
				if (seen.size() % 50 != 0 || at < 0 || at >= N)
					continue;
				for (int j = 0; j < 8; ++j) {
					int t = op == DB_NEXT ? at + j : at - j;
					if (t < 0 || t >= N)
						break;
					std::string tk = key_of(t * STEP);
					std::string tv = value_of(t * STEP);
					tv.resize(300, 'y');
					DBT key = dbt_of(tk), data = dbt_of(tv);
					ASSERT_EQ(e.dbp->put(e.dbp, NULL, &key,
					    &data, 0), 0);
					lengthened.push_back(t);
				}
			}
			ASSERT_EQ(ret, DB_NOTFOUND);
			ASSERT_EQ(c->close(c), 0);
			ASSERT_EQ(seen.size(), (size_t)N);
			for (int i = 0; i < N; ++i) {
				const auto &kv =
				    seen[op == DB_NEXT ? i : N - 1 - i];
				ASSERT_EQ(kv.first, key_of(i * STEP));
				std::string want = value_of(i * STEP);
				if (std::find(lengthened.begin(),
				    lengthened.end(), i) != lengthened.end())
					want.resize(300, 'y');
				ASSERT_EQ(kv.second, want);
			}
			for (int t : lengthened)
				ASSERT_EQ(e.put(t * STEP), 0);
		}
	}
	crossed = nullptr;
}

// A pair another cursor of the same transaction deleted stays on the page
// (that cursor still stands on it), marked: a scan over it skips it, in
// both directions.
TEST(ScanUnlatched, APairAnotherCursorDeletedIsSkipped)
{
	ScanEnv e;
	e.load_stay();
	DB_TXN *txn = nullptr;
	ASSERT_EQ(e.dbenv->txn_begin(e.dbenv, NULL, &txn, 0), 0);
	std::string k, v;
	for (uint32_t op : {(uint32_t)DB_NEXT, (uint32_t)DB_PREV}) {
		int victim = op == DB_NEXT ? 52 : 48, near = 50;
		DBC *a = nullptr, *b = nullptr;
		ASSERT_EQ(e.dbp->cursor(e.dbp, txn, &a, 0), 0);
		ASSERT_EQ(e.dbp->cursor(e.dbp, txn, &b, 0), 0);
		std::string vk = key_of(victim * STEP);
		DBT key = dbt_of(vk), data;
		memset(&data, 0, sizeof(data));
		ASSERT_EQ(a->get(a, &key, &data, DB_SET), 0);
		std::string nk = key_of(near * STEP);
		key = dbt_of(nk);
		ASSERT_EQ(b->get(b, &key, &data, DB_SET), 0);
		// b's next step goes without the latch; then a deletes.
		ASSERT_EQ(step(b, op, &k, &v), 0);
		EXPECT_EQ(k, key_of((op == DB_NEXT ? 51 : 49) * STEP));
		ASSERT_EQ(a->del(a, 0), 0);
		ASSERT_EQ(step(b, op, &k, &v), 0);
		int want = op == DB_NEXT ? 53 : 47;
		EXPECT_EQ(k, key_of(want * STEP));
		EXPECT_EQ(v, value_of(want * STEP));
		EXPECT_EQ(b->close(b), 0);
		EXPECT_EQ(a->close(a), 0);
	}
	EXPECT_EQ(txn->commit(txn, 0), 0);
}

// The caller's memory flags on steps that go without the latch: a
// partial get returns its part, malloc and realloc give memory of the
// caller's own, a user buffer too short fails with DB_BUFFER_SMALL and
// the length, the cursor staying where it was.
TEST(ScanUnlatched, EveryMemoryFlagReturnsAsTheLatchedPathWould)
{
	ScanEnv e;
	e.load_stay();
	DBC *c = nullptr;
	ASSERT_EQ(e.dbp->cursor(e.dbp, NULL, &c, 0), 0);
	std::string k, v;
	ASSERT_EQ(step(c, DB_FIRST, &k, &v), 0);
	int at = 0;
	for (int round = 0; round < 20; ++round) {
		SCOPED_TRACE(round);
		DBT key, data;
		memset(&key, 0, sizeof(key));
		memset(&data, 0, sizeof(data));
		char small[4];
		std::string want = value_of((at + 1) * STEP);
		switch (round % 4) {
		case 0:
			data.flags = DB_DBT_PARTIAL;
			data.doff = 3;
			data.dlen = 5;
			want = want.substr(3, 5);
			break;
		case 1:
			key.flags = data.flags = DB_DBT_MALLOC;
			break;
		case 2:
			data.flags = DB_DBT_REALLOC;
			break;
		case 3:
			data.flags = DB_DBT_USERMEM;
			data.data = small;
			data.ulen = sizeof(small);
			ASSERT_EQ(c->get(c, &key, &data, DB_NEXT),
			    DB_BUFFER_SMALL);
			EXPECT_EQ(data.size, (uint32_t)want.size());
			ASSERT_EQ(step(c, DB_CURRENT, &k, &v), 0);
			EXPECT_EQ(k, key_of(at * STEP));
			data.flags = DB_DBT_REALLOC;
			data.data = nullptr;
			break;
		}
		ASSERT_EQ(c->get(c, &key, &data, DB_NEXT), 0);
		++at;
		EXPECT_EQ(std::string((char *)key.data, key.size),
		    key_of(at * STEP));
		EXPECT_EQ(std::string((char *)data.data, data.size), want);
		if (key.flags & DB_DBT_MALLOC)
			free(key.data);
		if (data.flags & (DB_DBT_MALLOC | DB_DBT_REALLOC))
			free(data.data);
	}
	EXPECT_EQ(c->close(c), 0);
}

// Reads of the cursor's leaf without its latch, counted by the hook.
int unlatched_reads;

void
count_read(DBC *, PAGE *, int copied)
{
	unlatched_reads += copied;
}

// Every length of key and data an unlatched step copies, from none to
// past the short copies' widths (1, 4, 8, 16 bytes, up to 128 and
// beyond), arrives whole and in place, forward and backward, with the
// test hook set and without it (the step the hook watches is built apart
// from the one scans run): each byte names its pair and its place, so a
// byte lost, doubled or taken from the wrong end of an item shows.
TEST(ScanUnlatched, EveryItemLengthArrivesWhole)
{
	ScanEnv e(0, false, false, 4096);
	const int N = 300;
	auto item = [](int i, size_t len, int salt) {
		std::string s(len, '\0');
		for (size_t j = 0; j < len; ++j)
			s[j] = (char)(i * 7 + j * 13 + salt);
		return s;
	};
	auto key_at = [&](int i) {
		char p[8];
		snprintf(p, sizeof(p), "%04d", i);
		return std::string(p) + item(i, (size_t)(i % 140), 1);
	};
	auto data_at = [&](int i) { return item(i, (size_t)i, 2); };
	for (int i = 0; i < N; ++i) {
		std::string k = key_at(i), v = data_at(i);
		ASSERT_EQ(kvtest::put(e.dbp, NULL, k, v), 0);
	}
	for (bool hooked : {true, false}) {
		SCOPED_TRACE(hooked ? "hook set" : "no hook");
		unlatched_reads = 0;
		__bamc_unlatched_hook = hooked ? count_read : nullptr;
		for (uint32_t op : {DB_NEXT, DB_PREV}) {
			SCOPED_TRACE(op == DB_NEXT ? "forward" : "backward");
			DBC *c = nullptr;
			ASSERT_EQ(e.dbp->cursor(e.dbp, NULL, &c, 0), 0);
			std::string k, v;
			int n = 0;
			for (int i = op == DB_NEXT ? 0 : N - 1; i >= 0 && i < N;
			    i += op == DB_NEXT ? 1 : -1, ++n) {
				ASSERT_EQ(step(c, op, &k, &v), 0) << i;
				EXPECT_EQ(k, key_at(i)) << i;
				EXPECT_EQ(v, data_at(i)) << i;
			}
			EXPECT_EQ(n, N);
			EXPECT_EQ(step(c, op, &k, &v), DB_NOTFOUND);
			EXPECT_EQ(c->close(c), 0);
		}
		__bamc_unlatched_hook = nullptr;
		// Nearly every step went without the latch.
		if (hooked) {
			EXPECT_GT(unlatched_reads, N);
		}
	}
}

// A B-tree cursor's get steps a plain scan itself (items with no flag)
// and hands every other get to the general entry: two cursors walked
// through the same random run of DB_NEXT, DB_PREV and DB_CURRENT, one
// with plain items, one with the caller's buffers, one with memory the
// library allocates, see the same answers, the ends of the tree included
// (a step off an end leaves the cursor where it was).
TEST(ScanUnlatched, APlainStepAgreesWithTheGeneralGet)
{
	ScanEnv e;
	e.load_stay();
	DBC *c[3] = {nullptr, nullptr, nullptr};
	for (DBC *&ci : c)
		ASSERT_EQ(e.dbp->cursor(e.dbp, NULL, &ci, 0), 0);
	std::vector<char> kb(256), vb(256);
	std::mt19937 rng(5);
	int found = 0, ends = 0;
	for (int n = 0; n < 4 * STAY; ++n) {
		uint32_t r = rng() % 16;
		uint32_t op = r < 2 ? DB_CURRENT : r < 9 ? DB_NEXT : DB_PREV;
		// Long runs one way reach the ends.
		if ((n / 200) % 2 == 1 && op != DB_CURRENT)
			op = (n / 400) % 2 == 0 ? DB_NEXT : DB_PREV;
		int ret[3];
		std::string k[3], v[3];
		for (int i = 0; i < 3; ++i) {
			DBT key, data;
			memset(&key, 0, sizeof(key));
			memset(&data, 0, sizeof(data));
			if (i == 1) {
				key.data = kb.data();
				key.ulen = (uint32_t)kb.size();
				data.data = vb.data();
				data.ulen = (uint32_t)vb.size();
				key.flags = data.flags = DB_DBT_USERMEM;
			} else if (i == 2)
				key.flags = data.flags = DB_DBT_MALLOC;
			ret[i] = c[i]->get(c[i], &key, &data, op);
			if (ret[i] == 0) {
				k[i].assign((char *)key.data, key.size);
				v[i].assign((char *)data.data, data.size);
			}
			if (i == 2 && ret[i] == 0) {
				free(key.data);
				free(data.data);
			}
		}
		SCOPED_TRACE(testing::Message() << n << " op " << op);
		for (int i = 1; i < 3; ++i) {
			ASSERT_EQ(ret[0], ret[i]) << i;
			ASSERT_EQ(k[0], k[i]) << i;
			ASSERT_EQ(v[0], v[i]) << i;
		}
		if (ret[0] == 0) {
			ASSERT_EQ(v[0], value_of(index_of(k[0])));
			++found;
		} else {
			ASSERT_TRUE(ret[0] == DB_NOTFOUND ||
			    (op == DB_CURRENT && ret[0] == EINVAL)) << ret[0];
			++ends;
		}
	}
	for (DBC *ci : c)
		EXPECT_EQ(ci->close(ci), 0);
	EXPECT_GT(found, 2 * STAY);
	EXPECT_GT(ends, 0);
}

// A page's index array starts after a longer header on a checksummed or
// an encrypted tree: the steps without the latch read each pair at its
// own slot there, forward and backward, with no flag on the items and
// with the caller's buffers.  Each case is checked to have gone without
// the latch.
TEST(ScanUnlatched, ScansOfChecksummedAndEncryptedTreesFindTheirSlots)
{
	const struct {
		const char *name;
		uint32_t db_flags;
		uint32_t page_size;
	} cases[] = {
	    {"plain", 0, 512},
	    {"checksummed", DB_CHKSUM, 512},
	    {"checksummed", DB_CHKSUM, 4096},
	    {"encrypted", DB_ENCRYPT, 512},
	    {"encrypted", DB_ENCRYPT, 4096},
	};
	for (const auto &tc : cases) {
		SCOPED_TRACE(std::string(tc.name) + " " +
		    std::to_string(tc.page_size));
		TempDir home;
		DB_ENV *dbenv = nullptr;
		DB *dbp = nullptr;
		ASSERT_EQ(db_env_create(&dbenv, 0), 0);
		if (tc.db_flags & DB_ENCRYPT) {
			ASSERT_EQ(dbenv->set_encrypt(dbenv, "a test key",
			    DB_ENCRYPT_AES), 0);
		}
		ASSERT_EQ(dbenv->open(dbenv, home.path().c_str(), OPEN_FLAGS |
		    DB_THREAD, 0), 0);
		ASSERT_EQ(db_create(&dbp, dbenv, 0), 0);
		ASSERT_EQ(dbp->set_pagesize(dbp, tc.page_size), 0);
		if (tc.db_flags != 0) {
			ASSERT_EQ(dbp->set_flags(dbp, tc.db_flags), 0);
		}
		ASSERT_EQ(dbp->open(dbp, NULL, "s.db", NULL, DB_BTREE,
		    DB_CREATE | DB_AUTO_COMMIT | DB_THREAD, 0644), 0);
		for (int i = 0; i < STAY; ++i) {
			std::string k = key_of(i * STEP), v = value_of(i * STEP);
			ASSERT_EQ(kvtest::put(dbp, NULL, k, v), 0);
		}
		unlatched_reads = 0;
		__bamc_unlatched_hook = count_read;
		std::vector<std::pair<std::string, std::string>> seen;
		for (uint32_t op : {DB_NEXT, DB_PREV}) {
			ASSERT_EQ(scan(dbp, op, &seen), 0);
			EXPECT_EQ(check_scan(seen, op == DB_NEXT), "");
		}
		// The same with the caller's buffers.
		DBC *c = nullptr;
		ASSERT_EQ(dbp->cursor(dbp, NULL, &c, 0), 0);
		char kb[64], vb[128];
		DBT key, data;
		memset(&key, 0, sizeof(key));
		memset(&data, 0, sizeof(data));
		key.data = kb;
		key.ulen = sizeof(kb);
		data.data = vb;
		data.ulen = sizeof(vb);
		key.flags = data.flags = DB_DBT_USERMEM;
		seen.clear();
		int ret;
		while ((ret = c->get(c, &key, &data, DB_NEXT)) == 0)
			seen.emplace_back(std::string(kb, key.size),
			    std::string(vb, data.size));
		EXPECT_EQ(ret, DB_NOTFOUND);
		EXPECT_EQ(c->close(c), 0);
		EXPECT_EQ(check_scan(seen, true), "");
		__bamc_unlatched_hook = nullptr;
		EXPECT_GT(unlatched_reads, 2 * STAY);
		EXPECT_EQ(dbp->close(dbp, 0), 0);
		EXPECT_EQ(dbenv->close(dbenv, 0), 0);
	}
}

// Three plain scanners (forward, backward, and one cursor whose steps
// alternate between two threads), a bulk scanner, two writers filling
// and emptying ranges of churn keys between the pairs that stay
// (splitting, merging and freeing leaves) and a compaction moving pages,
// in the default cache and in small ones that evict, one of them a
// single region whose pages are read without their latch.  A scan the
// deadlock detector stops starts again; each finished scan must be
// sound.  At the end the tree holds what the writers' models say.
class ScanUnlatchedLoad
    : public ::testing::TestWithParam<std::pair<uint32_t, bool>> {};

TEST_P(ScanUnlatchedLoad, ScansBesideWritersCompactionAndEviction)
{
	ScanEnv e(GetParam().first, GetParam().second);
	e.load_stay();
	const int WRITERS = 2, ROUNDS = 400;
	std::atomic<int> writers_left{WRITERS};
	std::atomic<bool> failed{false};
	std::atomic<int> scans{0};
	std::vector<std::map<int, bool>> models(WRITERS);
	auto fail = [&](const std::string &why) {
		if (!failed.exchange(true))
			ADD_FAILURE() << why;
	};
	auto writer = [&](int w) {
		std::mt19937 rng((uint32_t)w + 1);
		for (int r = 0; r < ROUNDS && !failed; ++r) {
			int base = (int)(rng() % STAY) * STEP;
			bool fill = r % 3 != 2;
			for (int j = 1 + w; j < STEP; j += WRITERS) {
				int i = base + j;
				int ret = fill ? e.put(i) : e.del(i);
				if (ret != 0) {
					fail(std::string("write: ") +
					    db_strerror(ret));
					return;
				}
				models[w][i] = fill;
			}
		}
		--writers_left;
	};
	auto compactor = [&]() {
		while (writers_left > 0 && !failed) {
			DB_COMPACT cd;
			memset(&cd, 0, sizeof(cd));
			int ret = e.dbp->compact(e.dbp, NULL, NULL, NULL, &cd,
			    0, NULL);
			if (ret != 0 && ret != DB_LOCK_DEADLOCK &&
			    ret != DB_LOCK_NOTGRANTED) {
				fail(std::string("compact: ") +
				    db_strerror(ret));
				return;
			}
			std::this_thread::sleep_for(
			    std::chrono::milliseconds(5));
		}
	};
	auto scanner = [&](int kind) {
		int done = 0;
		std::vector<std::pair<std::string, std::string>> seen;
		while ((writers_left > 0 || done < 2) && !failed) {
			int ret = kind == 2 ? bulk_scan(e.dbp, &seen) :
			    scan(e.dbp, kind == 0 ? DB_NEXT : DB_PREV, &seen);
			if (ret == DB_LOCK_DEADLOCK)
				continue;
			if (ret != 0) {
				fail(std::string("scan: ") + db_strerror(ret));
				return;
			}
			std::string why = check_scan(seen, kind != 1);
			if (!why.empty()) {
				fail(why);
				return;
			}
			++done;
			++scans;
		}
	};
	// One cursor whose steps alternate between two threads: each step
	// waits for its turn.
	std::atomic<int> turn{0};
	std::vector<std::pair<std::string, std::string>> handed;
	DBC *hc = nullptr;
	std::atomic<bool> hand_done{false};
	auto hand = [&](int me) {
		std::string k, v;
		while (!hand_done && !failed) {
			if (turn.load() % 2 != me) {
				std::this_thread::yield();
				continue;
			}
			int ret = 0;
			if (hc == nullptr)
				ret = e.dbp->cursor(e.dbp, NULL, &hc, 0);
			if (ret == 0)
				ret = step(hc, DB_NEXT, &k, &v);
			if (ret == 0)
				handed.emplace_back(k, v);
			else if (ret == DB_NOTFOUND || ret == DB_LOCK_DEADLOCK) {
				int t_ret = hc->close(hc);
				hc = nullptr;
				if (t_ret != 0)
					fail("close of the handed cursor");
				if (ret == DB_NOTFOUND) {
					std::string why =
					    check_scan(handed, true);
					if (!why.empty())
						fail("handed: " + why);
					if (writers_left == 0)
						hand_done = true;
				}
				handed.clear();
			} else
				fail(std::string("handed: ") +
				    db_strerror(ret));
			++turn;
		}
	};
	// The reads that went without the latch.
	static std::atomic<int> *reads_seen;
	std::atomic<int> reads{0};
	reads_seen = &reads;
	__bamc_unlatched_hook = [](DBC *, PAGE *, int copied) {
		if (copied)
			reads_seen->fetch_add(1, std::memory_order_relaxed);
	};
	std::vector<std::thread> ts;
	for (int w = 0; w < WRITERS; ++w)
		ts.emplace_back(writer, w);
	ts.emplace_back(compactor);
	for (int kind = 0; kind < 3; ++kind)
		ts.emplace_back(scanner, kind);
	ts.emplace_back(hand, 0);
	ts.emplace_back(hand, 1);
	for (auto &t : ts)
		t.join();
	if (hc != nullptr) {
		EXPECT_EQ(hc->close(hc), 0);
	}
	__bamc_unlatched_hook = nullptr;
	ASSERT_FALSE(failed);
	EXPECT_GE(scans.load(), 6);
	EXPECT_GT(reads.load(), 2 * STAY);

	// The content: what stays, and each churn key as its writer left it.
	std::map<int, bool> want;
	for (int i = 0; i < STAY; ++i)
		want[i * STEP] = true;
	for (const auto &m : models)
		for (const auto &kv : m)
			want[kv.first] = kv.second;
	std::vector<std::pair<std::string, std::string>> seen;
	ASSERT_EQ(scan(e.dbp, DB_NEXT, &seen), 0);
	std::vector<std::string> keys, want_keys;
	for (const auto &kv : seen)
		keys.push_back(kv.first);
	for (const auto &kv : want)
		if (kv.second)
			want_keys.push_back(key_of(kv.first));
	EXPECT_EQ(keys, want_keys);
	EXPECT_EQ(check_scan(seen, true), "");
	EXPECT_EQ(btproof::TreeCheck(e.dbp).run(), "");
}

INSTANTIATE_TEST_SUITE_P(Caches, ScanUnlatchedLoad,
    ::testing::Values(std::make_pair(0u, false),
    std::make_pair(96u * 1024u, false), std::make_pair(128u * 1024u, true)));
