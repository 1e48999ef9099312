// The B-tree's eviction model tests: a tree of 512-byte pages in a cache of
// about 300 buffers, so that almost every step misses, and the operations
// that keep a thread's model of its own keys in step with the tree.
#ifndef TESTS_STORAGE_BTREE_EVICT_MODEL_H
#define TESTS_STORAGE_BTREE_EVICT_MODEL_H

#include "../db/db_test_util.h"

#include <stdlib.h>
#include <string.h>

#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace btreetest {

// The environment (transactional with deadlock detection when txn) and the
// open tree `name` in it.
struct SmallCacheTree {
	kvtest::ScratchEnv scratch;
	DB_ENV *dbenv = nullptr;
	DB *dbp = nullptr;

	SmallCacheTree(bool txn, const char *name, uint32_t pagesize = 512)
	{
		kvtest::ScratchOptions o;
		o.bytes = 192 * 1024;
		o.flags = DB_CREATE | DB_INIT_MPOOL | DB_THREAD |
		    (txn ? DB_INIT_LOCK | DB_INIT_LOG | DB_INIT_TXN : 0);
		o.mode = 0;
		o.configure = [txn](DB_ENV *d) {
			if (!txn)
				return;
			EXPECT_EQ(d->set_lk_detect(d, DB_LOCK_DEFAULT), 0);
			EXPECT_EQ(d->set_flags(d, DB_TXN_NOSYNC, 1), 0);
		};
		EXPECT_EQ(scratch.open(o), 0) << scratch.cap.all_errors();
		dbenv = scratch.get();
		EXPECT_EQ(db_create(&dbp, dbenv, 0), 0);
		EXPECT_EQ(dbp->set_pagesize(dbp, pagesize), 0);
		EXPECT_EQ(dbp->open(dbp, NULL, name, NULL, DB_BTREE,
		    DB_CREATE | DB_THREAD | (txn ? DB_AUTO_COMMIT : 0), 0644),
		    0);
	}
	~SmallCacheTree()
	{
		if (dbp != nullptr) {
			EXPECT_EQ(dbp->close(dbp, 0), 0);
		}
		EXPECT_EQ(scratch.close(), 0);
	}
	DB_MPOOL_STAT stat()
	{
		DB_MPOOL_STAT *sp = nullptr, s;
		EXPECT_EQ(dbenv->memp_stat(dbenv, &sp, NULL, 0), 0);
		s = *sp;
		free(sp);
		return s;
	}
};

// An operation retried while it is chosen as a deadlock's victim.
inline int
retried(const std::function<int()> &op)
{
	int ret;
	while ((ret = op()) == DB_LOCK_DEADLOCK)
		;
	return ret;
}

// DB->get of k into user memory: the code and the bytes.
inline std::pair<int, std::string>
db_get(DB *dbp, const std::string &k)
{
	DBT key = kvtest::dbt_of(k), data;
	char buf[512];
	memset(&data, 0, sizeof(data));
	data.data = buf;
	data.ulen = sizeof(buf);
	data.flags = DB_DBT_USERMEM;
	int ret = dbp->get(dbp, NULL, &key, &data, 0);
	return {ret, ret == 0 ? std::string(buf, data.size) : std::string()};
}

using Model = std::map<std::string, std::string>;

// k = v in the tree and the model; false when the put failed.
inline bool
model_put(DB *dbp, Model &m, const std::string &k, const std::string &v)
{
	DBT key = kvtest::dbt_of(k), data = kvtest::dbt_of(v);
	int ret = retried([&] { return dbp->put(dbp, NULL, &key, &data, 0); });
	m[k] = v;
	return ret == 0;
}

// k deleted from the tree and the model; false when the delete's code is
// not the model's (0 for a key it holds, DB_NOTFOUND otherwise).
inline bool
model_del(DB *dbp, Model &m, const std::string &k)
{
	DBT key = kvtest::dbt_of(k);
	int ret = retried([&] { return dbp->del(dbp, NULL, &key, 0); });
	bool held = m.erase(k) != 0;
	return ret == (held ? 0 : DB_NOTFOUND);
}

// What one step of a thread's random run did (see model_step).
enum StepOutcome { STEP_OK, STEP_FAILED, STEP_MISMATCH, STEP_CALLERS };

// One step of a thread's random run against its model m, chosen by
// what (a draw in 0..31): a put of k = v (16 draws), a delete of k (6), a
// get of k checked against the model (9); the last draw is the caller's.
// STEP_FAILED: a put or delete whose code was not the model's;
// STEP_MISMATCH: a get that answered otherwise than the model.
inline StepOutcome
model_step(DB *dbp, Model &m, int what, const std::string &k,
    const std::string &v)
{
	if (what < 16)
		return model_put(dbp, m, k, v) ? STEP_OK : STEP_FAILED;
	if (what < 22)
		return model_del(dbp, m, k) ? STEP_OK : STEP_FAILED;
	if (what < 31) {
		auto it = m.find(k);
		std::pair<int, std::string> want = it == m.end() ?
		    std::make_pair(DB_NOTFOUND, std::string()) :
		    std::make_pair(0, it->second);
		return db_get(dbp, k) == want ? STEP_OK : STEP_MISMATCH;
	}
	return STEP_CALLERS;
}

using Pairs = std::vector<std::pair<std::string, std::string>>;

// The pairs of `all` whose keys end in `suffix` (one thread's keys).
inline Pairs
own_pairs(const Pairs &all, const std::string &suffix)
{
	Pairs own;
	for (auto &p : all)
		if (p.first.size() > suffix.size() &&
		    p.first.compare(p.first.size() - suffix.size(),
		    suffix.size(), suffix) == 0)
			own.push_back(p);
	return own;
}

}  // namespace btreetest

#endif
