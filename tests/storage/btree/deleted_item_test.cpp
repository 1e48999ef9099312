// An item a delete marks goes from the page when the last cursor that
// stands on it closes.  With page locks, a cursor of another transaction
// whose position is stale (no lock and no page of its own, as a put's
// search that waits for the page's lock leaves it) does not stand on an
// item the deleting transaction holds write-locked: it neither keeps the
// item on the page nor is marked deleted.  A cursor of the deleting
// transaction on the item keeps it until that cursor closes.
#include "kdb_int.h"
#include "btree/btree.h"

#include "../support/scratch_env.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using kvtest::ScratchEnv;
using kvtest::ScratchOptions;
using kvtest::dbt_of;
using kvtest::key_of;

const uint32_t TXN_FLAGS = DB_CREATE | DB_INIT_LOCK | DB_INIT_LOG |
    DB_INIT_MPOOL | DB_INIT_TXN | DB_THREAD;

struct Fixture {
	ScratchEnv env;
	DB *dbp = nullptr;

	Fixture()
	{
		ScratchOptions o;
		o.flags = TXN_FLAGS;
		EXPECT_EQ(env.open(o), 0) << env.cap.all_errors();
		EXPECT_EQ(db_create(&dbp, env.get(), 0), 0);
		(void)dbp->set_pagesize(dbp, 4096);
		EXPECT_EQ(dbp->open(dbp, nullptr, "d.db", nullptr, DB_BTREE,
		    DB_CREATE | DB_AUTO_COMMIT | DB_THREAD, 0644), 0);
		for (int i = 0; i < 20; ++i)
			EXPECT_EQ(kvtest::put(dbp, nullptr, key_of(i), "v"), 0);
	}
	~Fixture()
	{
		if (dbp != nullptr)
			(void)dbp->close(dbp, 0);
	}
	// The leaf position of key k.
	void position_of(const std::string &k, db_pgno_t *pgno,
	    db_indx_t *indx)
	{
		DBC *c = nullptr;
		ASSERT_EQ(dbp->cursor(dbp, nullptr, &c, 0), 0);
		DBT key = dbt_of(k), data;
		memset(&data, 0, sizeof(data));
		ASSERT_EQ(c->get(c, &key, &data, DB_SET), 0);
		*pgno = BT_CURSOR_OF(c)->pgno;
		*indx = BT_CURSOR_OF(c)->indx;
		ASSERT_EQ(c->close(c), 0);
	}
	// Whether the data item at (pgno, indx) carries the deleted mark,
	// and the number of items on the page.
	void item_state(db_pgno_t pgno, db_indx_t indx, bool *marked,
	    uint32_t *nent)
	{
		PAGE *h = nullptr;
		db_pgno_t pg = pgno;
		ASSERT_EQ(__memp_page_get(dbp->cache_file, &pg, nullptr,
		    nullptr, 0, &h), 0);
		*nent = NUM_ENT(h);
		*marked = indx + 1U < NUM_ENT(h) &&
		    (GET_BLEAF(dbp, h, indx + 1U)->type & B_DELETED) != 0;
		ASSERT_EQ(__memp_fput(dbp->cache_file, nullptr, h, DB_PRIORITY_UNCHANGED), 0);
	}
	int del(DB_TXN *txn, const std::string &k)
	{
		DBT key = dbt_of(k);
		return (dbp->del(dbp, txn, &key, 0));
	}
};

TEST(DeletedItem, AStaleCursorOfAnotherTransactionKeepsNothing)
{
	Fixture f;
	db_pgno_t pgno;
	db_indx_t indx;
	f.position_of(key_of(7), &pgno, &indx);

	// Another transaction's cursor, its position set where a search
	// that waits for the page's lock leaves it: no lock, no page.
	DB_TXN *other = nullptr, *t = nullptr;
	ASSERT_EQ(f.env->txn_begin(f.env.get(), nullptr, &other, 0), 0);
	DBC *stale = nullptr;
	ASSERT_EQ(f.dbp->cursor(f.dbp, other, &stale, 0), 0);
	BT_CURSOR_OF(stale)->pgno = pgno;
	BT_CURSOR_OF(stale)->indx = indx;

	ASSERT_EQ(f.env->txn_begin(f.env.get(), nullptr, &t, 0), 0);
	ASSERT_EQ(f.del(t, key_of(7)), 0);
	EXPECT_EQ(BT_CURSOR_OF(stale)->flags & C_DELETED, 0u);
	ASSERT_EQ(t->commit(t, 0), 0);

	bool marked;
	uint32_t nent;
	f.item_state(pgno, indx, &marked, &nent);
	EXPECT_EQ(nent, 38u) << "the deleted pair left the page";
	EXPECT_FALSE(marked);
	BT_CURSOR_OF(stale)->pgno = PGNO_INVALID;
	ASSERT_EQ(stale->close(stale), 0);
	ASSERT_EQ(other->commit(other, 0), 0);

	ASSERT_EQ(f.dbp->close(f.dbp, 0), 0);
	f.dbp = nullptr;
	DB *v = nullptr;
	ASSERT_EQ(db_create(&v, f.env.get(), 0), 0);
	EXPECT_EQ(v->verify(v, "d.db", nullptr, nullptr, 0), 0)
	    << f.env.cap.all_errors();
}

TEST(DeletedItem, ACursorOfTheDeletingTransactionKeepsItUntilItCloses)
{
	Fixture f;
	db_pgno_t pgno;
	db_indx_t indx;
	f.position_of(key_of(7), &pgno, &indx);

	DB_TXN *t = nullptr;
	ASSERT_EQ(f.env->txn_begin(f.env.get(), nullptr, &t, 0), 0);
	DBC *on = nullptr;
	ASSERT_EQ(f.dbp->cursor(f.dbp, t, &on, 0), 0);
	std::string k7 = key_of(7);
	DBT key = dbt_of(k7), data;
	memset(&data, 0, sizeof(data));
	ASSERT_EQ(on->get(on, &key, &data, DB_SET), 0);
	ASSERT_EQ(f.del(t, key_of(7)), 0);

	bool marked;
	uint32_t nent;
	f.item_state(pgno, indx, &marked, &nent);
	EXPECT_TRUE(marked);
	EXPECT_EQ(nent, 40u);
	EXPECT_EQ(on->get(on, &key, &data, DB_CURRENT), DB_KEYEMPTY);
	ASSERT_EQ(on->close(on), 0);
	f.item_state(pgno, indx, &marked, &nent);
	EXPECT_EQ(nent, 38u);
	EXPECT_FALSE(marked);
	ASSERT_EQ(t->commit(t, 0), 0);
}

} // namespace
