// DB->put, DB->get and DB->del each work through an internal cursor the
// handle keeps and hands out again.  A model run over every access method
// (B-tree, record number, hash, queue): four threads share one
// free-threaded handle, each on record numbers of its own, in
// transactions of which every fourth aborts, with auto-committed puts
// and deletes and gets outside any transaction between them, and a
// cursor of the transaction held on a pair across the handle's own puts
// and deletes.  Every answer must match the committed model, the held
// cursor must stay on its pair, and the file must end holding exactly
// the model.
#include "../support/scratch_env.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

const int THREADS = 4;
const int KEYS = 300;			// Each thread's record numbers.
const uint32_t VLEN = 24;		// Every value; the queue's length.

typedef std::map<db_recno_t, std::string> Model;

db_recno_t
recno_of(int w, int i)
{
	return (db_recno_t)(w * KEYS + i + 1);
}

std::string
value_of(db_recno_t r, uint32_t v)
{
	std::string s = std::to_string(r) + ":" + std::to_string(v) + ":";
	s.resize(VLEN, 'v');
	return s;
}

bool
absent(int ret)
{
	return ret == DB_NOTFOUND || ret == DB_KEYEMPTY;
}

DBT
key_dbt(db_recno_t *r)
{
	DBT k;
	memset(&k, 0, sizeof(k));
	k.data = r;
	k.size = k.ulen = sizeof(*r);
	k.flags = DB_DBT_USERMEM;
	return k;
}

// A get of r through the handle, checked against want (empty: absent).
int
check_get(DB *dbp, DB_TXN *t, db_recno_t r, const std::string *want,
    int *wrong)
{
	char buf[64];
	DBT k = key_dbt(&r), d;
	memset(&d, 0, sizeof(d));
	d.data = buf;
	d.ulen = sizeof(buf);
	d.flags = DB_DBT_USERMEM;
	int ret = dbp->get(dbp, t, &k, &d, 0);
	if (ret == DB_LOCK_DEADLOCK)
		return ret;
	if (want == nullptr ? !absent(ret) : ret != 0 ||
	    std::string(buf, d.size) != *want)
		++*wrong;
	return 0;
}

/*
 * One transaction of thread w over staged (the model as it sees it):
 * DB_LOCK_DEADLOCK when chosen as a victim, another error when a call
 * failed, else 0; wrong answers count in *wrong.
 */
int
run_txn(DB_ENV *env, DB *dbp, int w, std::mt19937 &rng, int ops,
    Model *staged, int *wrong, DB_TXN **tp)
{
	DB_TXN *t = nullptr;
	int ret;

	if ((ret = env->txn_begin(env, NULL, &t, 0)) != 0)
		return ret;
	*tp = t;
	for (int op = 0; op < ops; ++op) {
		db_recno_t r = recno_of(w, (int)(rng() % KEYS));
		DBT k = key_dbt(&r);
		int what = (int)(rng() % 10);
		if (what < 5) {
			std::string v = value_of(r, (uint32_t)rng());
			DBT d = kvtest::dbt_of(v);
			if ((ret = dbp->put(dbp, t, &k, &d, 0)) != 0)
				return ret;
			(*staged)[r] = v;
		} else if (what < 7) {
			ret = dbp->del(dbp, t, &k, 0);
			if (ret == DB_LOCK_DEADLOCK)
				return ret;
			if (staged->count(r) ? ret != 0 : !absent(ret))
				++*wrong;
			staged->erase(r);
		} else if (what < 9) {
			auto it = staged->find(r);
			if ((ret = check_get(dbp, t, r, it == staged->end() ?
			    nullptr : &it->second, wrong)) != 0)
				return ret;
		} else if (staged->count(r)) {
			// A cursor of the transaction on r across puts and
			// deletes of other pairs through the handle.
			DBC *c = nullptr;
			if ((ret = dbp->cursor(dbp, t, &c, 0)) != 0)
				return ret;
			DBT ck = key_dbt(&r), cd;
			memset(&cd, 0, sizeof(cd));
			ret = c->get(c, &ck, &cd, DB_SET);
			for (int n = 0; ret == 0 && n < 4; ++n) {
				db_recno_t o = recno_of(w, (int)(rng() % KEYS));
				if (o == r)
					continue;
				DBT ok = key_dbt(&o);
				if (n % 2 == 0) {
					std::string v = value_of(o,
					    (uint32_t)rng());
					DBT od = kvtest::dbt_of(v);
					ret = dbp->put(dbp, t, &ok, &od, 0);
					if (ret == 0)
						(*staged)[o] = v;
				} else {
					ret = dbp->del(dbp, t, &ok, 0);
					if (absent(ret) && !staged->count(o))
						ret = 0;
					else if (ret == 0)
						staged->erase(o);
				}
				if (ret != 0)
					break;
				DBT gk, gd;
				memset(&gk, 0, sizeof(gk));
				memset(&gd, 0, sizeof(gd));
				ret = c->get(c, &gk, &gd, DB_CURRENT);
				if (ret == 0 && (gk.size != sizeof(r) ||
				    memcmp(gk.data, &r, sizeof(r)) != 0 ||
				    std::string((const char *)gd.data,
				    gd.size) != (*staged)[r]))
					++*wrong;
			}
			int cret = c->close(c);
			if (ret != 0)
				return ret;
			if (cret != 0)
				return cret;
		}
	}
	return 0;
}

/*
 * Thread w: txns transactions (every fourth aborted, a deadlock's victim
 * run again), each followed by an auto-committed put or delete and a get
 * outside any transaction.  *model is the committed state.
 */
void
run_thread(DB_ENV *env, DB *dbp, int w, int txns, Model *model,
    std::atomic<int> *wrong, std::atomic<int> *failures)
{
	std::mt19937 rng(1000 + (uint32_t)w);
	for (int n = 0; n < txns; ++n) {
		bool abort = rng() % 4 == 0;
		int ops = 1 + (int)(rng() % 30);
		uint32_t seed = (uint32_t)rng();
		for (;;) {
			std::mt19937 trng(seed);
			Model staged = *model;
			DB_TXN *t = nullptr;
			int bad = 0;
			int ret = run_txn(env, dbp, w, trng, ops, &staged,
			    &bad, &t);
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
				return;
			}
			if (abort) {
				if (t->abort(t) != 0)
					++*failures;
			} else if (t->commit(t, 0) != 0)
				++*failures;
			else
				*model = staged;
			break;
		}
		// Outside a transaction: one write and one read.
		db_recno_t r = recno_of(w, (int)(rng() % KEYS));
		DBT k = key_dbt(&r);
		int ret;
		do {
			if (rng() % 3 == 0) {
				ret = dbp->del(dbp, NULL, &k, 0);
				if (ret == 0 || absent(ret)) {
					if ((ret == 0) != (model->count(r) != 0))
						++*wrong;
					model->erase(r);
					ret = 0;
				}
			} else {
				std::string v = value_of(r, (uint32_t)rng());
				DBT d = kvtest::dbt_of(v);
				if ((ret = dbp->put(dbp, NULL, &k, &d, 0)) == 0)
					(*model)[r] = v;
			}
		} while (ret == DB_LOCK_DEADLOCK);
		if (ret != 0) {
			++*failures;
			return;
		}
		r = recno_of(w, (int)(rng() % KEYS));
		auto it = model->find(r);
		int bad = 0;
		do
			ret = check_get(dbp, NULL, r, it == model->end() ?
			    nullptr : &it->second, &bad);
		while (ret == DB_LOCK_DEADLOCK);
		*wrong += bad;
	}
}

struct Method {
	const char *name;
	DBTYPE type;
};

class HandleOpsModel : public ::testing::TestWithParam<Method> {};

TEST_P(HandleOpsModel, ThreadsTransactionsAndAbortsMatchTheModel)
{
	kvtest::ScratchOptions o;
	o.bytes = 256 * 1024;
	o.flags = DB_CREATE | DB_INIT_LOCK | DB_INIT_LOG | DB_INIT_MPOOL |
	    DB_INIT_TXN | DB_THREAD;
	o.configure = [](DB_ENV *d) {
		EXPECT_EQ(d->set_lk_detect(d, DB_LOCK_DEFAULT), 0);
		EXPECT_EQ(d->set_flags(d, DB_TXN_NOSYNC, 1), 0);
		EXPECT_EQ(d->set_lk_max_locks(d, 20000), 0);
		EXPECT_EQ(d->set_lk_max_objects(d, 20000), 0);
	};
	kvtest::ScratchEnv e(o);
	ASSERT_EQ(e.open_ret, 0) << e.cap.all_errors();
	DB *dbp = nullptr;
	ASSERT_EQ(db_create(&dbp, e.get(), 0), 0);
	ASSERT_EQ(dbp->set_pagesize(dbp, 512), 0);
	if (GetParam().type == DB_QUEUE) {
		ASSERT_EQ(dbp->set_re_len(dbp, VLEN), 0);
	}
	ASSERT_EQ(dbp->open(dbp, NULL, "m.db", NULL, GetParam().type,
	    DB_CREATE | DB_AUTO_COMMIT | DB_THREAD, 0644), 0)
	    << e.cap.all_errors();

	std::vector<Model> models(THREADS);
	std::atomic<int> wrong(0), failures(0);
	std::vector<std::thread> ts;
	for (int w = 0; w < THREADS; ++w)
		ts.emplace_back(run_thread, e.get(), dbp, w, 60, &models[w],
		    &wrong, &failures);
	for (auto &t : ts)
		t.join();
	EXPECT_EQ(failures.load(), 0) << e.cap.all_errors();
	EXPECT_EQ(wrong.load(), 0) << e.cap.all_errors();

	// The file holds the union of the models, in record order.
	Model all;
	for (const auto &m : models)
		all.insert(m.begin(), m.end());
	int bad = 0;
	for (int r = 1; r <= THREADS * KEYS; ++r) {
		auto it = all.find((db_recno_t)r);
		EXPECT_EQ(check_get(dbp, NULL, (db_recno_t)r,
		    it == all.end() ? nullptr : &it->second, &bad), 0);
	}
	EXPECT_EQ(bad, 0);
	if (GetParam().type != DB_HASH) {
		DBC *c = nullptr;
		ASSERT_EQ(dbp->cursor(dbp, NULL, &c, 0), 0);
		DBT k, d;
		memset(&k, 0, sizeof(k));
		memset(&d, 0, sizeof(d));
		auto it = all.begin();
		int ret;
		while ((ret = c->get(c, &k, &d, DB_NEXT)) == 0) {
			db_recno_t r;
			ASSERT_EQ(k.size, sizeof(r));
			memcpy(&r, k.data, sizeof(r));
			// A B-tree's keys are the native bytes: not in order.
			if (GetParam().type == DB_BTREE) {
				EXPECT_TRUE(all.count(r));
				continue;
			}
			ASSERT_TRUE(it != all.end());
			EXPECT_EQ(r, it->first);
			EXPECT_EQ(std::string((const char *)d.data, d.size),
			    it->second);
			++it;
		}
		EXPECT_EQ(ret, DB_NOTFOUND);
		if (GetParam().type != DB_BTREE) {
			EXPECT_TRUE(it == all.end());
		}
		EXPECT_EQ(c->close(c), 0);
	}
	EXPECT_EQ(dbp->close(dbp, 0), 0);
}

INSTANTIATE_TEST_SUITE_P(Methods, HandleOpsModel, ::testing::Values(
    Method{"btree", DB_BTREE}, Method{"recno", DB_RECNO},
    Method{"hash", DB_HASH}, Method{"queue", DB_QUEUE}),
    [](const ::testing::TestParamInfo<Method> &i) {
	    return std::string(i.param.name);
    });

} // namespace
