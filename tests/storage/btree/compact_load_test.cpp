// DB->compact beside other users of the tree.  Four threads run
// transactions of puts, deletes and reads on keys of their own, which
// lie on the pages compaction merges, while the main thread compacts
// over and over under its own transactions: every compaction succeeds,
// every read sees what its thread wrote, and at the end the content
// equals the model and the tree is sound.  Under the caller's
// transaction, lock requests refused after their timeout are retried:
// six refusals in a row give DB_LOCK_DEADLOCK, five do not.
#include "model_tree_check.h"

#include <atomic>
#include <chrono>
#include <map>
#include <random>
#include <thread>

using namespace btproof;
using namespace dbtest;

namespace {

const uint32_t ENV_FLAGS = DB_CREATE | DB_INIT_LOCK | DB_INIT_LOG |
    DB_INIT_MPOOL | DB_INIT_TXN | DB_THREAD;
const int THREADS = 4;
const int TXNS = 200;
const int KEYS = 300;

typedef std::map<std::string, std::string> Model;

std::string
key_of(unsigned i, int w)
{
	char k[24];
	// Workers interleave in key order, so that they share every leaf.
	snprintf(k, sizeof(k), "%04u.%02d", i, w);
	return k;
}

struct Op {
	std::string key, value;
	enum { PUT, DEL, GET } what;
};

// Transaction t of worker w: mostly deletes at first, so that leaves
// thin out while compaction runs, and reads throughout.
std::vector<Op>
txn_ops(int w, int t)
{
	std::mt19937 rng((uint32_t)(w * 100003 + t));
	std::vector<Op> ops(1 + rng() % 6);
	for (Op &op : ops) {
		op.key = key_of((unsigned)(rng() % KEYS), w);
		unsigned r = rng() % 10;
		op.what = r < 3 ? Op::GET : r < (t < TXNS / 2 ? 8u : 5u) ?
		    Op::DEL : Op::PUT;
		op.value = std::string(10 + rng() % 60, (char)('a' + t % 26));
	}
	return ops;
}

std::string
initial_value(unsigned i, int w)
{
	return std::string(20 + (i * 7 + w) % 50, (char)('A' + i % 26));
}

struct Shared {
	DB_ENV *dbenv = nullptr;
	DB *dbp = nullptr;

	~Shared()
	{
		if (dbp != nullptr)
			(void)dbp->close(dbp, 0);
		if (dbenv != nullptr)
			(void)dbenv->close(dbenv, 0);
	}
	bool open(const std::string &home, uint32_t env_flags)
	{
		return db_env_create(&dbenv, 0) == 0 &&
		    dbenv->set_lk_detect(dbenv, DB_LOCK_DEFAULT) == 0 &&
		    (env_flags == 0 ||
		    dbenv->set_flags(dbenv, env_flags, 1) == 0) &&
		    dbenv->open(dbenv, home.c_str(), ENV_FLAGS, 0) == 0 &&
		    db_create(&dbp, dbenv, 0) == 0 &&
		    dbp->set_pagesize(dbp, 512) == 0 &&
		    dbp->open(dbp, NULL, "c.db", NULL, DB_BTREE, DB_CREATE |
		    DB_AUTO_COMMIT | DB_THREAD, 0644) == 0;
	}
	int put(const std::string &k, const std::string &v, DB_TXN *txn)
	{
		DBT key = dbt_of(k), data = dbt_of(v);
		return dbp->put(dbp, txn, &key, &data, 0);
	}
	Model content()
	{
		Model out;
		DBC *c = nullptr;
		EXPECT_EQ(dbp->cursor(dbp, NULL, &c, 0), 0);
		DBT k, v;
		memset(&k, 0, sizeof(k));
		memset(&v, 0, sizeof(v));
		k.flags = v.flags = DB_DBT_REALLOC;
		while (c->get(c, &k, &v, DB_NEXT) == 0)
			out[std::string((char *)k.data, k.size)] =
			    std::string((char *)v.data, v.size);
		free(k.data);
		free(v.data);
		EXPECT_EQ(c->close(c), 0);
		return out;
	}
	uint64_t lock_timeouts()
	{
		DB_LOCK_STAT *sp = nullptr;
		EXPECT_EQ(dbenv->lock_stat(dbenv, &sp, 0), 0);
		uint64_t n = sp == nullptr ? 0 : sp->lock_timeouts;
		free(sp);
		return n;
	}
};

// One transaction of ops against the worker's own keys; reads are
// checked against m, which takes the writes.  Returns the first error.
int
run_txn(Shared &s, const std::vector<Op> &ops, Model &m, std::string *fault)
{
	DB_TXN *txn = nullptr;
	int ret = s.dbenv->txn_begin(s.dbenv, NULL, &txn, 0);
	if (ret != 0)
		return ret;
	for (const Op &op : ops) {
		DBT key = dbt_of(op.key), data = dbt_of(op.value);
		if (op.what == Op::PUT) {
			if ((ret = s.dbp->put(s.dbp, txn, &key, &data, 0)) ==
			    0)
				m[op.key] = op.value;
		} else if (op.what == Op::DEL) {
			ret = s.dbp->del(s.dbp, txn, &key, 0);
			if (ret == 0 || ret == DB_NOTFOUND) {
				if ((ret == 0) != (m.erase(op.key) == 1))
					*fault = "delete of " + op.key;
				ret = 0;
			}
		} else {
			DBT out;
			memset(&out, 0, sizeof(out));
			out.flags = DB_DBT_MALLOC;
			ret = s.dbp->get(s.dbp, txn, &key, &out, 0);
			auto it = m.find(op.key);
			if (ret == 0 || ret == DB_NOTFOUND) {
				if (ret == 0 ? it == m.end() || it->second !=
				    std::string((char *)out.data, out.size) :
				    it != m.end())
					*fault = "read of " + op.key;
				ret = 0;
			}
			free(out.data);
		}
		if (ret != 0)
			break;
	}
	if (ret != 0) {
		(void)txn->abort(txn);
		return ret;
	}
	return txn->commit(txn, 0);
}

} // namespace

TEST(CompactLoad, FourThreadsAndCompactionAgreeWithTheModel)
{
	TempDir home;
	Shared s;
	ASSERT_TRUE(s.open(home.path(), 0));
	std::vector<Model> models(THREADS);
	for (int w = 0; w < THREADS; ++w)
		for (unsigned i = 0; i < KEYS; ++i) {
			ASSERT_EQ(s.put(key_of(i, w), initial_value(i, w),
			    NULL), 0);
			models[w][key_of(i, w)] = initial_value(i, w);
		}

	std::atomic<int> running(THREADS);
	std::vector<std::string> faults(THREADS);
	std::vector<int> errors(THREADS, 0);
	std::vector<std::thread> ts;
	for (int w = 0; w < THREADS; ++w)
		ts.emplace_back([&, w]() {
			for (int t = 0; t < TXNS && errors[w] == 0; ++t) {
				std::vector<Op> ops = txn_ops(w, t);
				int ret;
				do {
					Model tm = models[w];
					ret = run_txn(s, ops, tm, &faults[w]);
					if (ret == 0)
						models[w] = tm;
				} while (ret == DB_LOCK_DEADLOCK);
				errors[w] = ret;
			}
			--running;
		});

	int compactions = 0;
	uint32_t freed = 0, deadlocks = 0;
	while (running.load() != 0 || compactions < 3) {
		DB_COMPACT c;
		memset(&c, 0, sizeof(c));
		int ret = s.dbp->compact(s.dbp, NULL, NULL, NULL, &c, 0, NULL);
		ASSERT_EQ(ret, 0) << "compaction " << compactions;
		++compactions;
		freed += c.pages_freed;
		deadlocks += c.deadlocks;
	}
	for (auto &t : ts)
		t.join();
	for (int w = 0; w < THREADS; ++w) {
		EXPECT_EQ(errors[w], 0) << "worker " << w;
		EXPECT_EQ(faults[w], "") << "worker " << w;
	}
	EXPECT_GT(freed, 0u) << compactions << " compactions, " << deadlocks
	    << " deadlocks";

	Model want;
	for (const Model &m : models)
		want.insert(m.begin(), m.end());
	EXPECT_TRUE(s.content() == want);
	EXPECT_EQ(tree_fault(s.dbp), "");
}

// A transaction holds a write lock on the only leaf; the compaction,
// under the caller's transaction with a short lock timeout, is refused
// the leaf each time it asks (a detector thread expires the waits).  The
// holder commits after `release_after` refusals, or never.  A detector
// run that lost a request's expiry (one begun while another walked the
// waiters) made this hang now and then on a loaded machine.
TEST(CompactLoad, SixRefusalsInARowAreADeadlock)
{
	struct Case {
		int release_after;	/* 0: the holder keeps its lock. */
		int expect;
		uint64_t refusals;
	} cases[] = {
		{ 5, 0, 5 },
		{ 0, DB_LOCK_DEADLOCK, 6 },
	};
	for (const Case &k : cases) {
		SCOPED_TRACE(k.release_after);
		TempDir home;
		Shared s;
		ASSERT_TRUE(s.open(home.path(), DB_TIME_NOTGRANTED));
		for (unsigned i = 0; i < 5; ++i)
			ASSERT_EQ(s.put(key_of(i, 0), "v", NULL), 0);

		DB_TXN *holder = nullptr;
		ASSERT_EQ(s.dbenv->txn_begin(s.dbenv, NULL, &holder, 0), 0);
		ASSERT_EQ(s.put(key_of(9, 0), "held", holder), 0);
		uint64_t base = s.lock_timeouts();

		// Waiting requests expire when a detector looks at them.
		std::atomic<bool> stop(false);
		std::thread detector([&]() {
			while (!stop.load()) {
				EXPECT_EQ(s.dbenv->lock_detect(s.dbenv, 0,
				    DB_LOCK_EXPIRE, NULL), 0);
				std::this_thread::sleep_for(
				    std::chrono::milliseconds(20));
			}
		});
		std::thread releaser;
		if (k.release_after != 0)
			releaser = std::thread([&]() {
				// Polls with a pause: a tight loop of statistics
				// calls would keep the lock region's mutex from
				// the compaction it waits for.
				while (!stop.load() && s.lock_timeouts() - base <
				    (uint64_t)k.release_after)
					std::this_thread::sleep_for(
					    std::chrono::milliseconds(1));
				EXPECT_EQ(holder->commit(holder, 0), 0);
				holder = nullptr;
			});

		DB_TXN *txn = nullptr;
		ASSERT_EQ(s.dbenv->txn_begin(s.dbenv, NULL, &txn, 0), 0);
		// Long enough that the releaser commits while the next
		// request waits.
		ASSERT_EQ(txn->set_timeout(txn, 200000, DB_SET_LOCK_TIMEOUT),
		    0);
		DB_COMPACT c;
		memset(&c, 0, sizeof(c));
		EXPECT_EQ(s.dbp->compact(s.dbp, txn, NULL, NULL, &c, 0, NULL),
		    k.expect);
		stop = true;
		detector.join();
		if (releaser.joinable())
			releaser.join();
		EXPECT_EQ(s.lock_timeouts() - base, k.refusals);
		if (k.expect == 0) {
			EXPECT_EQ(txn->commit(txn, 0), 0);
		} else {
			EXPECT_EQ(txn->abort(txn), 0);
		}
		if (holder != nullptr) {
			EXPECT_EQ(holder->commit(holder, 0), 0);
		}
		EXPECT_EQ(s.content().size(), 6u);
	}
}
