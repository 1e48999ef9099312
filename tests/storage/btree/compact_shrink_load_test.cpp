// Shrinking compactions beside writers.  Three threads put and delete
// keys of their own (some values on overflow pages) in transactions of a
// few operations, mostly deleting at first, while the main thread runs
// DB->compact with DB_COMPACT_SHRINK over and over, moving leaves,
// overflow chains and internal pages to lower pages under the writers'
// feet: every call succeeds, the content at the end is the writers',
// the tree is sound and the free list holds distinct pages of the file.
#include "model_tree_check.h"

#include <atomic>
#include <map>
#include <random>
#include <set>
#include <thread>

using namespace btproof;
using namespace dbtest;

namespace {

const int WRITERS = 3;
const int TXNS = 150;
const unsigned KEYS = 400;

typedef std::map<std::string, std::string> Model;

std::string
key_of(unsigned i, int w)
{
	char k[24];
	snprintf(k, sizeof(k), "%04u.%d", i, w);
	return k;
}

// Runs transaction t of writer w on dbp, applying it to m on commit.
int
writer_txn(DB_ENV *dbenv, DB *dbp, int w, int t, Model &m)
{
	std::mt19937 rng((uint32_t)(w * 7919 + t));
	DB_TXN *txn = nullptr;
	int ret = dbenv->txn_begin(dbenv, NULL, &txn, 0);
	if (ret != 0)
		return ret;
	Model tm = m;
	for (int n = 1 + (int)(rng() % 5); n > 0 && ret == 0; --n) {
		std::string k = key_of((unsigned)(rng() % KEYS), w);
		DBT key = dbt_of(k);
		if (rng() % 10 < (t < TXNS / 2 ? 7u : 3u)) {
			ret = dbp->del(dbp, txn, &key, 0);
			if (ret == DB_NOTFOUND)
				ret = 0;
			tm.erase(k);
		} else {
			std::string v(rng() % 6 == 0 ? 300 + rng() % 700 :
			    10 + rng() % 50, (char)('a' + t % 26));
			DBT data = dbt_of(v);
			ret = dbp->put(dbp, txn, &key, &data, 0);
			tm[k] = v;
		}
	}
	if (ret != 0) {
		(void)txn->abort(txn);
		return ret;
	}
	if ((ret = txn->commit(txn, 0)) == 0)
		m = tm;
	return ret;
}

} // namespace

TEST(CompactShrinkLoad, WritersAndShrinkingCompactionsAgree)
{
	TempDir home;
	DB_ENV *dbenv = nullptr;
	DB *dbp = nullptr;
	ASSERT_EQ(db_env_create(&dbenv, 0), 0);
	ASSERT_EQ(dbenv->set_lk_detect(dbenv, DB_LOCK_DEFAULT), 0);
	ASSERT_EQ(dbenv->open(dbenv, home.path().c_str(), DB_CREATE |
	    DB_INIT_LOCK | DB_INIT_LOG | DB_INIT_MPOOL | DB_INIT_TXN |
	    DB_THREAD, 0), 0);
	ASSERT_EQ(db_create(&dbp, dbenv, 0), 0);
	ASSERT_EQ(dbp->set_pagesize(dbp, 512), 0);
	ASSERT_EQ(dbp->open(dbp, NULL, "s.db", NULL, DB_BTREE, DB_CREATE |
	    DB_AUTO_COMMIT | DB_THREAD, 0644), 0);

	std::vector<Model> models(WRITERS);
	for (int w = 0; w < WRITERS; ++w)
		for (unsigned i = 0; i < KEYS; ++i) {
			std::string k = key_of(i, w), v(40, 'i');
			ASSERT_EQ(kvtest::put(dbp, NULL, k, v), 0);
			models[w][k] = v;
		}

	std::atomic<int> running(WRITERS);
	std::vector<int> errors(WRITERS, 0);
	std::vector<std::thread> ts;
	for (int w = 0; w < WRITERS; ++w)
		ts.emplace_back([&, w]() {
			for (int t = 0; t < TXNS && errors[w] == 0; ++t) {
				int ret;
				while ((ret = writer_txn(dbenv, dbp, w, t,
				    models[w])) == DB_LOCK_DEADLOCK)
					;
				errors[w] = ret;
			}
			--running;
		});
	int calls = 0;
	uint32_t truncated = 0;
	while (running.load() != 0 || calls < 3) {
		DB_COMPACT c;
		memset(&c, 0, sizeof(c));
		ASSERT_EQ(dbp->compact(dbp, NULL, NULL, NULL, &c,
		    DB_COMPACT_SHRINK, NULL), 0) << "call " << calls;
		truncated += c.pages_truncated;
		++calls;
	}
	for (auto &t : ts)
		t.join();
	for (int w = 0; w < WRITERS; ++w)
		EXPECT_EQ(errors[w], 0) << "writer " << w;
	EXPECT_GT(truncated, 0u) << calls << " calls";

	Model want, got;
	for (const Model &m : models)
		want.insert(m.begin(), m.end());
	DBC *c = nullptr;
	ASSERT_EQ(dbp->cursor(dbp, NULL, &c, 0), 0);
	DBT k, v;
	memset(&k, 0, sizeof(k));
	memset(&v, 0, sizeof(v));
	while (c->get(c, &k, &v, DB_NEXT) == 0)
		got[std::string((char *)k.data, k.size)] =
		    std::string((char *)v.data, v.size);
	EXPECT_EQ(c->close(c), 0);
	EXPECT_TRUE(got == want) << got.size() << " pairs, want "
	    << want.size();
	EXPECT_EQ(tree_fault(dbp), "");
	std::vector<db_pgno_t> fl = free_list(dbp);
	ASSERT_FALSE(fl.empty());
	db_pgno_t last = fl.back();
	fl.pop_back();
	std::set<db_pgno_t> seen(fl.begin(), fl.end());
	EXPECT_EQ(seen.size(), fl.size());
	EXPECT_TRUE(seen.empty() || *seen.rbegin() <= last);
	EXPECT_EQ(dbp->close(dbp, 0), 0);
	EXPECT_EQ(dbenv->close(dbenv, 0), 0);
}
