// A plain DB->get outside a transaction reads its leaf with no page lock
// when no lock of the leaf's lock bucket is held: its results are those of
// the read under the lock for every kind of data DBT (a lock another
// transaction holds in the bucket makes the get take the lock and shows
// which path ran, by the lock manager's request count); a lock granted in
// the bucket while the leaf is read makes the get read again under the
// lock, so what it read meanwhile is never returned; and readers racing
// writers that abort, split leaves and commit pairs of keys never see an
// uncommitted value.
#include "model_tree_check.h"
#include "get_into.h"

#include <atomic>
#include <chrono>
#include <random>
#include <thread>

using namespace dbtest;

namespace {

std::string
key_of(int i)
{
	return kvtest::key_of(i, 5, "s");
}

std::string
value_of(int i)
{
	return "stable-" + std::to_string(i);
}

uint64_t
lock_requests(DB_ENV *dbenv)
{
	DB_LOCK_STAT *st = nullptr;
	if (dbenv->lock_stat(dbenv, &st, 0) != 0)
		return 0;
	uint64_t n = st->requests;
	free(st);
	return n;
}

struct UnheldEnv : PlainGetEnv {
	UnheldEnv() : PlainGetEnv(0, true, DB_LOCK_DEFAULT) {}
	void load(int n)
	{
		for (int i = 0; i < n; ++i)
			ASSERT_EQ(put(key_of(i), value_of(i)), 0);
	}
};

} // namespace

// Each case read with no lock held in its leaf's bucket, then again while
// another transaction holds a read lock on the same leaf (so the get takes
// the lock): the two results are equal and right.  The get served by the
// unlatched read asks the lock manager for nothing in the first case and
// for the leaf's lock in the second.
TEST(BtreeOptGetUnheld, ResultsEqualTheLockedReadForEveryDbt)
{
	UnheldEnv e;
	e.load(300);
	std::string big(2000, 'B');
	ASSERT_EQ(e.put("big", big), 0);
	ASSERT_EQ(e.put("gone", "x"), 0);
	std::string gone = "gone";
	DBT gk = dbt_of(gone);
	ASSERT_EQ(e.dbp->del(e.dbp, NULL, &gk, 0), 0);

	struct Case {
		std::string key;
		Mem mem;
		Got want;
		bool unlatched;	// served without the cursor path
	};
	std::string v0 = value_of(0), v7 = value_of(7), v299 = value_of(299);
	std::vector<Case> cases = {
	    {key_of(7), Mem::User, {0, v7, (uint32_t)v7.size()}, true},
	    {key_of(7), Mem::UserShort,
		{DB_BUFFER_SMALL, "", (uint32_t)v7.size()}, true},
	    {key_of(7), Mem::Malloc, {0, v7, (uint32_t)v7.size()}, true},
	    {key_of(7), Mem::Realloc, {0, v7, (uint32_t)v7.size()}, true},
	    {key_of(0), Mem::User, {0, v0, (uint32_t)v0.size()}, true},
	    {key_of(299), Mem::Malloc, {0, v299, (uint32_t)v299.size()},
		true},
	    {"s00007a", Mem::User, {DB_NOTFOUND, "", 0}, true},
	    {"", Mem::User, {DB_NOTFOUND, "", 0}, true},
	    // A miss leaves the caller's realloc buffer and size alone.
	    {"zzz", Mem::Realloc, {DB_NOTFOUND, "", 1}, true},
	    {"big", Mem::User, {0, big, (uint32_t)big.size()}, false},
	    {"gone", Mem::User, {DB_NOTFOUND, "", 0}, false},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.key + " " + std::to_string((int)c.mem));
		uint64_t before = lock_requests(e.dbenv.get());
		Got unheld = get_into(e.dbp, c.key, c.mem);
		uint64_t unheld_requests = lock_requests(e.dbenv.get()) -
		    before;
		EXPECT_EQ(unheld, c.want) << unheld.ret;
		if (c.unlatched) {
			EXPECT_EQ(unheld_requests, 0u);
		}

		// The holder's read lock on the leaf is in the bucket.
		DB_TXN *holder = nullptr;
		ASSERT_EQ(e.dbenv->txn_begin(e.dbenv.get(), NULL, &holder, 0),
		    0);
		Got held_view = get_into(e.dbp, c.key, Mem::Malloc, holder);
		EXPECT_TRUE(held_view.ret == 0 || held_view.ret == DB_NOTFOUND);
		before = lock_requests(e.dbenv.get());
		Got locked = get_into(e.dbp, c.key, c.mem);
		EXPECT_GT(lock_requests(e.dbenv.get()) - before, 0u);
		EXPECT_EQ(locked, unheld) << locked.ret;
		ASSERT_EQ(holder->commit(holder, 0), 0);
	}
}

namespace {

// The hook's state: the leaf's first view takes a write lock on the leaf
// for another locker and overwrites the leaf's data items without the
// latch (as a writer between its lock and its latch-free view of the
// result would be seen); a thread puts the image back and releases the
// lock a little later.
struct Intruder {
	DB_ENV *dbenv = nullptr;
	uint32_t locker = 0;
	int leaf_views = 0;
	std::vector<uint8_t> saved;
	std::thread restorer;
	int lock_ret = -1;
} intruder;

void
intrude(DBC *dbc, PAGE *seen)
{
	if (TYPE(seen) != P_LBTREE || ++intruder.leaf_views != 1)
		return;
	DB *dbp = dbc->dbp;
	DB_LOCK_ILOCK obj;
	memset(&obj, 0, sizeof(obj));
	obj.pgno = PGNO(seen);
	memcpy(obj.fileid, dbp->fileid, DB_FILE_ID_SIZE);
	obj.type = DB_PAGE_LOCK;
	DBT objdbt = dbt_of(&obj, sizeof(obj));
	static DB_LOCK lock;
	intruder.lock_ret = intruder.dbenv->lock_get(intruder.dbenv,
	    intruder.locker, 0, &objdbt, DB_LOCK_WRITE, &lock);
	if (intruder.lock_ret != 0)
		return;
	uint8_t *p = (uint8_t *)seen;
	intruder.saved.assign(p, p + dbp->page_size);
	for (db_indx_t i = 1; i < NUM_ENT(seen); i += 2) {
		BLEAF *bk = GET_BLEAF(dbp, seen, i);
		memset(bk->data, 'X', bk->len);
	}
	intruder.restorer = std::thread([seen, dbp] {
		std::this_thread::sleep_for(std::chrono::milliseconds(30));
		memcpy(seen, intruder.saved.data(), dbp->page_size);
		(void)intruder.dbenv->lock_put(intruder.dbenv, &lock);
	});
}

} // namespace

// The leaf is read with no lock, and meanwhile a write lock on it is
// granted and its items change with the buffer's version standing: the
// bytes read are dropped and the get, reading again, waits for the lock
// and returns the stored value, for a found and an absent key.
TEST(BtreeOptGetUnheld, ALockGrantedDuringTheReadMakesItReadAgainUnderTheLock)
{
	UnheldEnv e;
	e.load(300);
	intruder.dbenv = e.dbenv.get();
	ASSERT_EQ(e.dbenv->lock_id(e.dbenv.get(), &intruder.locker), 0);
	for (const std::string &k : {key_of(150), std::string("s00150a")}) {
		SCOPED_TRACE(k);
		intruder.leaf_views = 0;
		intruder.lock_ret = -1;
		__bam_opt_hook = intrude;
		Got g = get_into(e.dbp, k, Mem::Malloc);
		__bam_opt_hook = nullptr;
		if (intruder.restorer.joinable())
			intruder.restorer.join();
		ASSERT_EQ(intruder.lock_ret, 0);
		if (k == key_of(150)) {
			EXPECT_EQ(g.ret, 0);
			EXPECT_EQ(g.bytes, value_of(150));
		} else {
			EXPECT_EQ(g.ret, DB_NOTFOUND);
		}
		// Untouched afterwards, and read without a lock again.
		uint64_t before = lock_requests(e.dbenv.get());
		EXPECT_EQ(get_into(e.dbp, key_of(150), Mem::User).bytes,
		    value_of(150));
		EXPECT_EQ(lock_requests(e.dbenv.get()), before);
	}
	ASSERT_EQ(e.dbenv->lock_id_free(e.dbenv.get(), intruder.locker), 0);
}

// Writers in transactions overwrite stable keys and both keys of a pair
// with a marker, insert keys enough to split leaves and delete stable keys,
// then abort; another commits the pair's two keys with one generation per
// transaction, the first key first.  Readers outside any transaction never
// see the marker, always find every stable key with its value, and never
// read the pair's second key older than its first read just before.
TEST(BtreeOptGetUnheld, ReadersOutsideATransactionNeverSeeUncommittedData)
{
	UnheldEnv e;
	const int nstable = 400;
	e.load(nstable);
	const std::string pa = "a-pair", pb = "z-pair";
	ASSERT_EQ(e.put(pa, "gen-0"), 0);
	ASSERT_EQ(e.put(pb, "gen-0"), 0);
	const std::string marker = "MARKER-uncommitted";

	std::atomic<int> writers_left{2};
	std::atomic<int> faults{0};
	std::atomic<long> reads{0};
	auto fault = [&](const std::string &what) {
		if (faults++ < 5)
			ADD_FAILURE() << what;
	};

	std::thread aborter([&] {
		std::mt19937 rng(5);
		for (int round = 0; round < 150; ++round) {
			DB_TXN *t = nullptr;
			if (e.dbenv->txn_begin(e.dbenv.get(), NULL, &t, 0) != 0) {
				fault("begin");
				break;
			}
			int at = (int)(rng() % nstable), ret = 0;
			ret = e.put(key_of(at), marker, t);
			for (int i = 0; ret == 0 && i < 40; ++i)
				ret = e.put(key_of(at) + "+" +
				    std::to_string(i), marker + "-filler", t);
			if (ret == 0) {
				std::string gone = key_of((at + 17) % nstable);
				DBT key = dbt_of(gone);
				ret = e.dbp->del(e.dbp, t, &key, 0);
			}
			if (ret == 0)
				ret = e.put(pa, marker, t);
			if (ret == 0)
				ret = e.put(pb, marker, t);
			if (ret != 0 && ret != DB_LOCK_DEADLOCK)
				fault("aborter put " + std::to_string(ret));
			if (t->abort(t) != 0)
				fault("abort");
		}
		--writers_left;
	});
	std::thread committer([&] {
		for (int gen = 1; gen <= 600; ++gen) {
			DB_TXN *t = nullptr;
			if (e.dbenv->txn_begin(e.dbenv.get(), NULL, &t, 0) != 0) {
				fault("begin");
				break;
			}
			std::string v = "gen-" + std::to_string(gen);
			int ret = e.put(pa, v, t);
			if (ret == 0)
				ret = e.put(pb, v, t);
			if (ret == 0)
				ret = t->commit(t, 0);
			else if (t->abort(t) != 0)
				fault("abort");
			if (ret != 0 && ret != DB_LOCK_DEADLOCK)
				fault("committer " + std::to_string(ret));
		}
		--writers_left;
	});
	auto gen_of = [](const Got &g) {
		return g.bytes.compare(0, 4, "gen-") == 0 ?
		    std::stol(g.bytes.substr(4)) : -1L;
	};
	// A get outside a transaction may be picked as a deadlock's victim.
	auto read = [&](const std::string &k, Mem mem) {
		Got g;
		do
			g = get_into(e.dbp, k, mem);
		while (g.ret == DB_LOCK_DEADLOCK);
		++reads;
		return g;
	};
	std::vector<std::thread> readers;
	for (int r = 0; r < 3; ++r)
		readers.emplace_back([&, r] {
			std::mt19937 rng(100 + r);
			do {
				int at = (int)(rng() % nstable);
				Got g = read(key_of(at), r == 1 ? Mem::Malloc :
				    Mem::User);
				if (g.ret != 0 || g.bytes != value_of(at))
					fault(key_of(at) + ": " +
					    std::to_string(g.ret) + " " +
					    g.bytes);
				Got a = read(pa, Mem::User);
				Got b = read(pb, Mem::Realloc);
				if (a.ret != 0 || b.ret != 0 ||
				    gen_of(a) < 0 || gen_of(b) < gen_of(a))
					fault("pair " + a.bytes + " then " +
					    b.bytes);
			} while (writers_left.load() > 0);
		});
	aborter.join();
	committer.join();
	for (std::thread &t : readers)
		t.join();
	EXPECT_EQ(faults.load(), 0);
	EXPECT_GT(reads.load(), 0);
	EXPECT_EQ(btproof::TreeCheck(e.dbp).run(), "");
}
