// The short ways of a put, each against the way it shortens:
//   - a locker asking again for a lock it holds as the object's first
//     holder is granted it at once; the general request runs when a lock
//     fault is armed (one that never fires);
//   - a cursor changing a page while it is the environment's only listed
//     cursor adjusts itself alone; the walk of every handle's cursors runs
//     while an idle cursor is open on another file;
//   - a put's search descends to its leaf without latches where it can;
//     the latched descent does every search in a cache of two regions.
// The same model run goes through each: random puts, deletes, gets, scans
// and cursors held across other puts, in transactions of which some
// abort, in a cache that evicts all the time.  One thread's run must give
// the same answers, the same tree and the same lock requests, releases
// and upgrades on every way; four threads sharing every page must each
// end with their model's pairs, every held cursor where it stood, the
// tree verifying and no lock left behind.
#include "../db/db_test_util.h"
#include "interleaved_keys.h"

#include "kdb_int.h"
#include "lock/lock.h"

#include <atomic>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

using envtest::TempDir;

const int KEYS = 6000;		// Each thread's.

using btreetest::key_of;
using btreetest::value_of;

using kvtest::dbt_of;

// The ways a run takes.
enum Way { SHORT, GENERAL_LOCK, CURSOR_WALK, LATCHED_SEARCH };

const char *
way_name(Way w)
{
	return w == SHORT ? "short ways" : w == GENERAL_LOCK ?
	    "general lock request" : w == CURSOR_WALK ? "cursor walk" :
	    "latched search";
}

// Every lock request down the general path while it lives.
struct GeneralLockPath {
	explicit GeneralLockPath(bool on) : on_(on)
	{
		if (on_)
			__lock_fault_set(UINT32_MAX, 0);
	}
	~GeneralLockPath()
	{
		if (on_)
			__lock_fault_clear();
	}
	bool on_;
};

struct ModelEnv {
	kvtest::ScratchEnv scratch;
	const TempDir &home = scratch.dir();
	DB_ENV *dbenv = nullptr;
	DB *dbp = nullptr;
	// CURSOR_WALK: a cursor on another file, open all along.
	DB *idle = nullptr;
	DBC *idle_cursor = nullptr;

	explicit ModelEnv(Way way)
	{
		kvtest::ScratchOptions o;
		// About 300 buffers of 512-byte pages for a tree of thousands.
		o.bytes = 192 * 1024;
		if (way == LATCHED_SEARCH)
			o.ncache = 2;
		o.flags = DB_CREATE | DB_INIT_LOCK | DB_INIT_LOG |
		    DB_INIT_MPOOL | DB_INIT_TXN | DB_THREAD;
		o.mode = 0;
		o.configure = [](DB_ENV *d) {
			EXPECT_EQ(d->set_lk_detect(d, DB_LOCK_DEFAULT), 0);
			EXPECT_EQ(d->set_flags(d, DB_TXN_NOSYNC, 1), 0);
			EXPECT_EQ(d->set_lk_max_locks(d, 20000), 0);
			EXPECT_EQ(d->set_lk_max_objects(d, 20000), 0);
		};
		EXPECT_EQ(scratch.open(o), 0) << scratch.cap.all_errors();
		dbenv = scratch.get();
		EXPECT_EQ(db_create(&dbp, dbenv, 0), 0);
		EXPECT_EQ(dbp->set_pagesize(dbp, 512), 0);
		EXPECT_EQ(dbp->open(dbp, NULL, "m.db", NULL, DB_BTREE,
		    DB_CREATE | DB_AUTO_COMMIT | DB_THREAD, 0644), 0);
		if (way == CURSOR_WALK) {
			EXPECT_EQ(db_create(&idle, dbenv, 0), 0);
			EXPECT_EQ(idle->open(idle, NULL, "idle.db", NULL,
			    DB_BTREE, DB_CREATE | DB_AUTO_COMMIT | DB_THREAD,
			    0644), 0);
			EXPECT_EQ(idle->cursor(idle, NULL, &idle_cursor, 0), 0);
		}
	}
	~ModelEnv()
	{
		if (dbp != nullptr) {
			EXPECT_EQ(dbp->close(dbp, 0), 0);
		}
		close_idle();
		EXPECT_EQ(scratch.close(), 0);
	}
	void close_idle()
	{
		if (idle_cursor != nullptr) {
			EXPECT_EQ(idle_cursor->close(idle_cursor), 0);
			idle_cursor = nullptr;
		}
		if (idle != nullptr) {
			EXPECT_EQ(idle->close(idle, 0), 0);
			idle = nullptr;
		}
	}
	DB_LOCK_STAT locks()
	{
		DB_LOCK_STAT *sp = nullptr, s;
		EXPECT_EQ(dbenv->lock_stat(dbenv, &sp, 0), 0);
		s = *sp;
		free(sp);
		return s;
	}
	uint64_t evicted()
	{
		DB_MPOOL_STAT *sp = nullptr;
		EXPECT_EQ(dbenv->memp_stat(dbenv, &sp, NULL, 0), 0);
		uint64_t n = sp->st_clean_evicted + sp->st_dirty_evicted;
		free(sp);
		return n;
	}
	// Closes the handle and verifies the file.
	void verify()
	{
		ASSERT_EQ(dbp->close(dbp, 0), 0);
		dbp = nullptr;
		close_idle();
		DB *v = nullptr;
		ASSERT_EQ(db_create(&v, dbenv, 0), 0);
		EXPECT_EQ(v->verify(v, home.file("m.db").c_str(), nullptr,
		    nullptr, 0), 0) << scratch.cap.all_errors();
	}
};

typedef std::map<std::string, std::string> Model;

/*
 * One transaction of thread w: ops random operations on its keys, the
 * answers appended to *trace and the changes to *staged (the model as the
 * transaction sees it).  DB_LOCK_DEADLOCK when it was chosen as a victim,
 * else 0; a wrong answer counts in *wrong.
 */
int
run_txn(DB_ENV *env, DB *dbp, int w, std::mt19937 &rng, int ops,
    Model *staged, std::vector<std::string> *trace, int *wrong, DB_TXN **tp)
{
	DB_TXN *t = nullptr;
	int ret = env->txn_begin(env, NULL, &t, 0);
	if (ret != 0)
		return ret;
	*tp = t;
	for (int op = 0; op < ops; ++op) {
		int i = (int)(rng() % KEYS), what = (int)(rng() % 16);
		std::string k = key_of(i, w);
		DBT key = dbt_of(k), data;
		memset(&data, 0, sizeof(data));
		if (what < 8) {
			std::string v = value_of(i, w, (int)(rng() % 1000));
			data = dbt_of(v);
			if ((ret = dbp->put(dbp, t, &key, &data, 0)) != 0)
				return ret;
			(*staged)[k] = v;
			trace->push_back("p" + k);
		} else if (what < 11) {
			ret = dbp->del(dbp, t, &key, 0);
			if (ret == DB_LOCK_DEADLOCK)
				return ret;
			if (ret != (staged->count(k) ? 0 : DB_NOTFOUND))
				++*wrong;
			staged->erase(k);
			trace->push_back("d" + k + std::to_string(ret));
		} else if (what < 15) {
			char buf[128];
			data.data = buf;
			data.ulen = sizeof(buf);
			data.flags = DB_DBT_USERMEM;
			ret = dbp->get(dbp, t, &key, &data, 0);
			if (ret == DB_LOCK_DEADLOCK)
				return ret;
			std::string got = ret == 0 ? std::string(
			    (const char *)data.data, data.size) : "";
			auto it = staged->find(k);
			if (it == staged->end() ? ret != DB_NOTFOUND :
			    ret != 0 || got != it->second)
				++*wrong;
			trace->push_back("g" + k + got);
		} else if (rng() % 2 == 0) {
			// A cursor held on a pair across two more puts of the
			// transaction's, the pair still its current one.
			DBC *c = nullptr;
			if ((ret = dbp->cursor(dbp, t, &c, 0)) != 0)
				return ret;
			ret = c->get(c, &key, &data, DB_SET_RANGE);
			std::string at = ret == 0 ? std::string(
			    (const char *)key.data, key.size) : "";
			for (int n = 0; ret == 0 && n < 2; ++n) {
				int j = (int)(rng() % KEYS);
				std::string k2 = key_of(j, w), v2 = value_of(j,
				    w, (int)(rng() % 1000));
				DBT key2 = dbt_of(k2), data2 = dbt_of(v2);
				if ((ret = dbp->put(dbp, t, &key2, &data2,
				    0)) != 0)
					break;
				(*staged)[k2] = v2;
				DBT ck, cd;
				memset(&ck, 0, sizeof(ck));
				memset(&cd, 0, sizeof(cd));
				ret = c->get(c, &ck, &cd, DB_CURRENT);
				if (ret == 0 && std::string(
				    (const char *)ck.data, ck.size) != at)
					++*wrong;
			}
			int cret = c->close(c);
			if (ret == DB_LOCK_DEADLOCK || cret == DB_LOCK_DEADLOCK)
				return DB_LOCK_DEADLOCK;
			if ((ret != 0 && ret != DB_NOTFOUND) || cret != 0)
				return ret != 0 && ret != DB_NOTFOUND ? ret :
				    cret;
			trace->push_back("h" + at);
		} else {
			// A short scan of the thread's own keys from k on.
			DBC *c = nullptr;
			if ((ret = dbp->cursor(dbp, t, &c, 0)) != 0)
				return ret;
			std::string suffix = "." + std::to_string(w), seen;
			auto it = staged->lower_bound(k);
			ret = c->get(c, &key, &data, DB_SET_RANGE);
			for (int n = 0; ret == 0 && n < 40; ++n) {
				std::string sk((const char *)key.data,
				    key.size);
				if (sk.compare(sk.size() - suffix.size(),
				    suffix.size(), suffix) == 0) {
					if (it == staged->end() ||
					    it->first != sk || it->second !=
					    std::string((const char *)data.data,
					    data.size))
						++*wrong;
					else
						++it;
					seen += sk;
				}
				ret = c->get(c, &key, &data, DB_NEXT);
			}
			int cret = c->close(c);
			if (ret == DB_LOCK_DEADLOCK || cret == DB_LOCK_DEADLOCK)
				return DB_LOCK_DEADLOCK;
			if ((ret != 0 && ret != DB_NOTFOUND) || cret != 0)
				return ret != 0 && ret != DB_NOTFOUND ? ret :
				    cret;
			trace->push_back("s" + seen);
		}
	}
	return 0;
}

/*
 * Thread w's run: txns transactions of up to 60 operations, every fourth
 * (by the generator) aborted; a deadlock's victim aborts and runs again.
 * The model is the committed state; answers go to *trace.
 */
void
run_thread(DB_ENV *env, DB *dbp, int w, int txns, uint32_t seed,
    Model *model, std::vector<std::string> *trace, std::atomic<int> *wrong,
    std::atomic<int> *failures)
{
	std::mt19937 rng(seed);
	for (int n = 0; n < txns; ++n) {
		bool abort = rng() % 4 == 0;
		int ops = 1 + (int)(rng() % 60);
		uint32_t txn_seed = (uint32_t)rng();
		for (;;) {
			std::mt19937 trng(txn_seed);
			Model staged = *model;
			std::vector<std::string> t_trace;
			DB_TXN *t = nullptr;
			int bad = 0;
			int ret = run_txn(env, dbp, w, trng, ops, &staged,
			    &t_trace, &bad, &t);
			if (ret == DB_LOCK_DEADLOCK) {
				if (t == nullptr || t->abort(t) != 0)
					++*failures;
				continue;
			}
			*wrong += bad;
			if (ret != 0) {
				++*failures;
				if (t != nullptr)
					(void)t->abort(t);
				break;
			}
			if (abort) {
				if (t->abort(t) != 0)
					++*failures;
				trace->push_back("abort");
			} else {
				if (t->commit(t, 0) != 0)
					++*failures;
				*model = staged;
				trace->push_back("commit");
			}
			trace->insert(trace->end(), t_trace.begin(),
			    t_trace.end());
			break;
		}
	}
}

// Every pair of the tree, in order; empty with *ok false on a failure.
Model
scan_all(DB *dbp, bool *ok)
{
	Model m;
	DBC *c = nullptr;
	*ok = dbp->cursor(dbp, NULL, &c, 0) == 0;
	if (!*ok)
		return m;
	DBT key, data;
	memset(&key, 0, sizeof(key));
	memset(&data, 0, sizeof(data));
	std::string last;
	int ret;
	while ((ret = c->get(c, &key, &data, DB_NEXT)) == 0) {
		std::string k((const char *)key.data, key.size);
		if (!last.empty() && k <= last)
			*ok = false;
		last = k;
		m[k] = std::string((const char *)data.data, data.size);
	}
	if (ret != DB_NOTFOUND || c->close(c) != 0)
		*ok = false;
	return m;
}

struct OneThreadRun {
	std::vector<std::string> trace;
	Model tree;
	uint64_t requests = 0, releases = 0, upgrades = 0;
};

OneThreadRun
one_thread_run(Way way)
{
	GeneralLockPath path(way == GENERAL_LOCK);
	OneThreadRun r;
	ModelEnv e(way);
	uint32_t held = e.locks().locks;	// The handle's own.
	Model model;
	std::atomic<int> wrong{0}, failures{0};
	run_thread(e.dbenv, e.dbp, 0, 400, 17, &model, &r.trace, &wrong,
	    &failures);
	EXPECT_EQ(wrong.load(), 0);
	EXPECT_EQ(failures.load(), 0);
	bool ok;
	r.tree = scan_all(e.dbp, &ok);
	EXPECT_TRUE(ok);
	EXPECT_TRUE(r.tree == model) << r.tree.size() << " pairs, "
	    << model.size() << " in the model";
	EXPECT_GT(e.evicted(), 500u) << "the cache did not evict";
	DB_LOCK_STAT s = e.locks();
	EXPECT_EQ(s.locks, held) << "a lock outlived its transaction";
	r.requests = s.requests;
	r.releases = s.releases;
	r.upgrades = s.upgrades;
	e.verify();
	return r;
}

} // namespace

TEST(PutPathsModel, OneThreadAnswersAndCountsAsTheLongWays)
{
	OneThreadRun fast = one_thread_run(SHORT);
	for (Way way : {GENERAL_LOCK, CURSOR_WALK, LATCHED_SEARCH}) {
		SCOPED_TRACE(way_name(way));
		OneThreadRun slow = one_thread_run(way);
		EXPECT_TRUE(fast.trace == slow.trace);
		EXPECT_TRUE(fast.tree == slow.tree);
		if (way == GENERAL_LOCK) {
			EXPECT_EQ(fast.requests, slow.requests);
			EXPECT_EQ(fast.releases, slow.releases);
			EXPECT_EQ(fast.upgrades, slow.upgrades);
		}
	}
}

TEST(PutPathsModel, ThreadsSharingPagesKeepTheirModelsOnEveryWay)
{
	for (Way way : {SHORT, GENERAL_LOCK, CURSOR_WALK, LATCHED_SEARCH}) {
		SCOPED_TRACE(way_name(way));
		GeneralLockPath path(way == GENERAL_LOCK);
		ModelEnv e(way);
		uint32_t held = e.locks().locks;	// The handle's own.
		const int threads = 4;
		std::vector<Model> models(threads);
		std::vector<std::vector<std::string>> traces(threads);
		std::atomic<int> wrong{0}, failures{0};
		std::vector<std::thread> ts;
		for (int w = 0; w < threads; ++w)
			ts.emplace_back([&, w] {
				run_thread(e.dbenv, e.dbp, w, 120,
				    (uint32_t)(w * 7919 + 3), &models[w],
				    &traces[w], &wrong, &failures);
			});
		for (auto &t : ts)
			t.join();
		EXPECT_EQ(wrong.load(), 0);
		EXPECT_EQ(failures.load(), 0);
		bool ok;
		Model tree = scan_all(e.dbp, &ok), want;
		EXPECT_TRUE(ok);
		for (const auto &m : models)
			want.insert(m.begin(), m.end());
		EXPECT_TRUE(tree == want) << tree.size() << " pairs, "
		    << want.size() << " in the models";
		EXPECT_GT(e.evicted(), 500u) << "the cache did not evict";
		EXPECT_EQ(e.locks().locks, held)
		    << "a lock outlived its transaction";
		e.verify();
	}
}
