// A writer that waits for a leaf another transaction holds, while that
// transaction empties the leaf and frees it: the leaf is the file's last
// page, so the file is cut and the waiter's fetch finds no page at all.
// The waiter searches again from the root and its put lands in the
// leaf that now covers its key.
#include "model_tree_check.h"

#include <unistd.h>

#include <thread>

using namespace btproof;
using namespace dbtest;

namespace {

const uint32_t ENV_FLAGS = DB_CREATE | DB_INIT_LOCK | DB_INIT_LOG |
    DB_INIT_MPOOL | DB_INIT_TXN | DB_THREAD;

std::string
key_of(int i)
{
	char k[16];
	snprintf(k, sizeof(k), "k%04d", i);
	return k;
}

uint64_t
conflict_waits(DB_ENV *dbenv)
{
	DB_LOCK_STAT *st = nullptr;
	if (dbenv->lock_stat(dbenv, &st, 0) != 0)
		return 0;
	uint64_t n = st->conflict_waits;
	free(st);
	return n;
}

} // namespace

TEST(BtreeConcurrencyWait, WaiterOnAFreedLastLeafSearchesAgain)
{
	TempDir home;
	DB_ENV *dbenv = nullptr;
	ASSERT_EQ(db_env_create(&dbenv, 0), 0);
	ASSERT_EQ(dbenv->open(dbenv, home.path().c_str(), ENV_FLAGS, 0), 0);
	DB *dbp = nullptr;
	ASSERT_EQ(db_create(&dbp, dbenv, 0), 0);
	ASSERT_EQ(dbp->set_pagesize(dbp, 512), 0);
	ASSERT_EQ(dbp->open(dbp, NULL, "w.db", NULL, DB_BTREE, DB_CREATE |
	    DB_AUTO_COMMIT | DB_THREAD, 0644), 0);
	// A sorted load: each split gives the upper half a new last page,
	// so the rightmost leaf is the file's last page.
	const std::string value(40, 'v');
	for (int i = 0; i < 60; ++i) {
		std::string k = key_of(i);
		DBT key = dbt_of(k), data = dbt_of(value);
		ASSERT_EQ(dbp->put(dbp, NULL, &key, &data, 0), 0);
	}
	// The keys of the rightmost leaf: from the last one back while the
	// cursor stays on its page.
	std::vector<std::string> last_leaf;
	{
		DBC *c = nullptr;
		ASSERT_EQ(dbp->cursor(dbp, NULL, &c, 0), 0);
		DBT k, d;
		memset(&k, 0, sizeof(k));
		memset(&d, 0, sizeof(d));
		ASSERT_EQ(c->get(c, &k, &d, DB_LAST), 0);
		db_pgno_t pg = BT_CURSOR_OF(c)->pgno;
		do
			last_leaf.push_back(std::string((char *)k.data, k.size));
		while (c->get(c, &k, &d, DB_PREV) == 0 &&
		    BT_CURSOR_OF(c)->pgno == pg);
		ASSERT_EQ(c->close(c), 0);
		DB_MPOOLFILE *mpf = dbp->get_mpf(dbp);
		db_pgno_t last = 0;
		ASSERT_EQ(mpf->get_last_pgno(mpf, &last), 0);
		ASSERT_EQ(pg, last);
		ASSERT_GE(last_leaf.size(), 2u);
		ASSERT_LT(last_leaf.size(), 60u);
	}

	// The holder deletes one key of the leaf and keeps its lock.
	DB_TXN *holder = nullptr;
	ASSERT_EQ(dbenv->txn_begin(dbenv, NULL, &holder, 0), 0);
	{
		DBT key = dbt_of(last_leaf[0]);
		ASSERT_EQ(dbp->del(dbp, holder, &key, 0), 0);
	}
	// The waiter puts a key after all of them: it needs that leaf.
	uint64_t waits = conflict_waits(dbenv);
	int put_ret = -1;
	const std::string after = key_of(1000);
	std::thread waiter([&]() {
		DB_TXN *t = nullptr;
		if (dbenv->txn_begin(dbenv, NULL, &t, 0) != 0)
			return;
		DBT key = dbt_of(after), data = dbt_of(value);
		put_ret = dbp->put(dbp, t, &key, &data, 0);
		if (put_ret == 0)
			put_ret = t->commit(t, 0);
		else
			(void)t->abort(t);
	});
	while (conflict_waits(dbenv) == waits)
		usleep(1000);
	// The rest of the leaf goes: the leaf is freed and the file cut.
	for (size_t i = 1; i < last_leaf.size(); ++i) {
		DBT key = dbt_of(last_leaf[i]);
		ASSERT_EQ(dbp->del(dbp, holder, &key, 0), 0);
	}
	ASSERT_EQ(holder->commit(holder, 0), 0);
	waiter.join();
	EXPECT_EQ(put_ret, 0);

	std::vector<std::string> want;
	for (int i = 0; i < 60; ++i)
		if (std::find(last_leaf.begin(), last_leaf.end(), key_of(i)) ==
		    last_leaf.end())
			want.push_back(key_of(i));
	want.push_back(after);
	std::vector<std::string> got;
	DBC *c = nullptr;
	ASSERT_EQ(dbp->cursor(dbp, NULL, &c, 0), 0);
	DBT k, d;
	memset(&k, 0, sizeof(k));
	memset(&d, 0, sizeof(d));
	while (c->get(c, &k, &d, DB_NEXT) == 0)
		got.push_back(std::string((char *)k.data, k.size));
	EXPECT_EQ(c->close(c), 0);
	EXPECT_EQ(got, want);
	EXPECT_EQ(tree_fault(dbp), "");
	EXPECT_EQ(dbp->close(dbp, 0), 0);
	EXPECT_EQ(dbenv->close(dbenv, 0), 0);
}
