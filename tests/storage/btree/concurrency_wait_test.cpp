// Waits beside freed pages: a writer that waits for a leaf another
// transaction empties and frees (the file's last page, so the file is cut
// and the waiter's fetch finds no page at all) searches again from the
// root; a split beside a locked free-list head does not wait for it.
#include "model_tree_check.h"

#include <unistd.h>

#include <atomic>
#include <thread>

using namespace btproof;
using namespace dbtest;

namespace {

const uint32_t ENV_FLAGS = DB_CREATE | DB_INIT_LOCK | DB_INIT_LOG |
    DB_INIT_MPOOL | DB_INIT_TXN | DB_THREAD;

std::string
key_of(int i)
{
	return kvtest::key_of(i, 4, "k");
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

// A free-threaded transactional environment in home and a B-tree of
// 512-byte pages in it, loaded with keys 0..n-1.
void
open_loaded(const TempDir &home, const char *name, int n,
    const std::string &value, DB_ENV **envp, DB **dbpp)
{
	ASSERT_EQ(db_env_create(envp, 0), 0);
	ASSERT_EQ((*envp)->open(*envp, home.path().c_str(), ENV_FLAGS, 0), 0);
	ASSERT_EQ(db_create(dbpp, *envp, 0), 0);
	DB *dbp = *dbpp;
	ASSERT_EQ(dbp->set_pagesize(dbp, 512), 0);
	ASSERT_EQ(dbp->open(dbp, NULL, name, NULL, DB_BTREE, DB_CREATE |
	    DB_AUTO_COMMIT | DB_THREAD, 0644), 0);
	for (int i = 0; i < n; ++i) {
		std::string k = key_of(i);
		ASSERT_EQ(kvtest::put(dbp, NULL, k, value), 0);
	}
}

// The keys of the leaf a walk with op starts on (DB_NEXT: the first leaf,
// DB_PREV: the last), in the walk's order, and that leaf's page.
std::vector<std::string>
end_leaf_keys(DB *dbp, uint32_t op, db_pgno_t *pgp)
{
	std::vector<std::string> out;
	db_pgno_t pg = PGNO_INVALID;
	kvtest::walk_pairs(dbp, op, [&](DBC *c, const DBT &k, const DBT &) {
		if (pg == PGNO_INVALID)
			pg = BT_CURSOR_OF(c)->pgno;
		else if (BT_CURSOR_OF(c)->pgno != pg)
			return false;
		out.push_back(kvtest::item_bytes(k));
		return true;
	});
	*pgp = pg;
	return out;
}

// Keys 0..n-1 but the gone ones, with the added ones, in order.
std::vector<std::string>
expected_keys(int n, const std::vector<std::string> &gone,
    const std::vector<std::string> &added)
{
	std::vector<std::string> want;
	for (int i = 0; i < n; ++i)
		if (std::find(gone.begin(), gone.end(), key_of(i)) ==
		    gone.end())
			want.push_back(key_of(i));
	want.insert(want.end(), added.begin(), added.end());
	std::sort(want.begin(), want.end());
	return want;
}

// The keys of the file, its tree checked, its handles closed.
void
check_and_close(DB_ENV *dbenv, DB *dbp, const std::vector<std::string> &want)
{
	std::vector<std::string> got;
	kvtest::walk_pairs(dbp, DB_NEXT, [&](DBC *, const DBT &k, const DBT &) {
		got.push_back(kvtest::item_bytes(k));
		return true;
	});
	EXPECT_EQ(got, want);
	EXPECT_EQ(tree_fault(dbp), "");
	EXPECT_EQ(dbp->close(dbp, 0), 0);
	EXPECT_EQ(dbenv->close(dbenv, 0), 0);
}

} // namespace

TEST(BtreeConcurrencyWait, WaiterOnAFreedLastLeafSearchesAgain)
{
	TempDir home;
	DB_ENV *dbenv = nullptr;
	DB *dbp = nullptr;
	// A sorted load: each split gives the upper half a new last page,
	// so the rightmost leaf is the file's last page.
	const std::string value(40, 'v');
	open_loaded(home, "w.db", 60, value, &dbenv, &dbp);
	db_pgno_t pg = PGNO_INVALID, last = 0;
	std::vector<std::string> last_leaf = end_leaf_keys(dbp, DB_PREV, &pg);
	DB_MPOOLFILE *mpf = dbp->get_mpf(dbp);
	ASSERT_EQ(mpf->get_last_pgno(mpf, &last), 0);
	ASSERT_EQ(pg, last);
	ASSERT_GE(last_leaf.size(), 2u);
	ASSERT_LT(last_leaf.size(), 60u);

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
	check_and_close(dbenv, dbp, expected_keys(60, last_leaf, { after }));
}

// The head of the free list is locked by another locker (a transaction
// that freed it, or one still holding the page from before).  A split
// needs a page meanwhile: it must not wait for that lock with the pages
// it divides latched (the holder reading those pages next would wait for
// the latches, a cycle the deadlock detector cannot see), so the file
// grows and the freed page stays on the list.
TEST(BtreeConcurrencyWait, SplitDoesNotWaitForALockedFreePage)
{
	TempDir home;
	DB_ENV *dbenv = nullptr;
	DB *dbp = nullptr;
	const std::string value(40, 'v');
	const int n = 200;
	open_loaded(home, "f.db", n, value, &dbenv, &dbp);
	// The first leaf is emptied and freed; it is not the file's last
	// page, so it heads the free list.
	db_pgno_t freed = PGNO_INVALID;
	std::vector<std::string> first_leaf = end_leaf_keys(dbp, DB_NEXT,
	    &freed);
	for (const std::string &s : first_leaf) {
		DBT key = dbt_of(s);
		ASSERT_EQ(dbp->del(dbp, NULL, &key, 0), 0);
	}
	DB_MPOOLFILE *mpf = dbp->get_mpf(dbp);
	db_pgno_t last_before = 0;
	ASSERT_EQ(mpf->get_last_pgno(mpf, &last_before), 0);
	ASSERT_LT(freed, last_before);

	uint32_t holder = 0;
	ASSERT_EQ(dbenv->lock_id(dbenv, &holder), 0);
	DB_LOCK_ILOCK obj;
	memset(&obj, 0, sizeof(obj));
	obj.pgno = freed;
	memcpy(obj.fileid, mpf->fileid, DB_FILE_ID_SIZE);
	obj.type = DB_PAGE_LOCK;
	DBT objdbt = dbt_of(&obj, sizeof(obj));
	DB_LOCK lock;
	ASSERT_EQ(dbenv->lock_get(dbenv, holder, 0, &objdbt, DB_LOCK_WRITE,
	    &lock), 0);

	// Keys between two of the last ones split leaves at the far end.
	uint64_t waits = conflict_waits(dbenv);
	std::atomic<bool> done{false};
	int put_ret = -1;
	std::vector<std::string> added;
	for (int i = 0; i < 20; ++i)
		added.push_back(key_of(n - 10) + "-" + std::to_string(100 + i));
	std::thread splitter([&]() {
		DB_TXN *t = nullptr;
		if ((put_ret = dbenv->txn_begin(dbenv, NULL, &t, 0)) != 0)
			return;
		for (const std::string &k : added) {
			DBT key = dbt_of(k), data = dbt_of(value);
			if ((put_ret = dbp->put(dbp, t, &key, &data, 0)) != 0)
				break;
		}
		if (put_ret == 0)
			put_ret = t->commit(t, 0);
		else
			(void)t->abort(t);
		done = true;
	});
	while (!done && conflict_waits(dbenv) == waits)
		usleep(1000);
	// A split that waited is let go, so the test ends either way.
	bool waited = !done;
	ASSERT_EQ(dbenv->lock_put(dbenv, &lock), 0);
	splitter.join();
	ASSERT_EQ(dbenv->lock_id_free(dbenv, holder), 0);
	EXPECT_FALSE(waited);
	EXPECT_EQ(put_ret, 0);
	db_pgno_t last_after = 0;
	ASSERT_EQ(mpf->get_last_pgno(mpf, &last_after), 0);
	EXPECT_GT(last_after, last_before);
	check_and_close(dbenv, dbp, expected_keys(n, first_leaf, added));
}
