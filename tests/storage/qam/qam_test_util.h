// The queue database of the queue tests: one handle on "q.db" in an
// environment of its own, with helpers for appends, puts, gets,
// consumes, cursor steps and the meta page.
#ifndef TESTS_STORAGE_QAM_QAM_TEST_UTIL_H
#define TESTS_STORAGE_QAM_QAM_TEST_UTIL_H

#include "../db/db_test_util.h"

namespace qamtest {

using namespace dbtest;

// A key the record number a put or a consume takes is written into.
inline DBT
recno_out(db_recno_t *r)
{
	DBT key;
	memset(&key, 0, sizeof(key));
	key.data = r;
	key.ulen = sizeof(*r);
	key.flags = DB_DBT_USERMEM;
	return key;
}

// An append through any handle and transaction: the record number taken.
inline int
append_to(DB *dbp, DB_TXN *t, const std::string &d, db_recno_t *r)
{
	DBT key = recno_out(r), data = dbt_of(d);
	return dbp->put(dbp, t, &key, &data, DB_APPEND);
}

// A consume through any handle and transaction: the record number taken
// and, when d is not null, its bytes.
inline int
consume_from(DB *dbp, DB_TXN *t, db_recno_t *r, std::string *d,
    uint32_t op = DB_CONSUME)
{
	DBT key = recno_out(r), data;
	memset(&data, 0, sizeof(data));
	data.flags = DB_DBT_MALLOC;
	int ret = dbp->get(dbp, t, &key, &data, op);
	if (ret == 0) {
		if (d != nullptr)
			d->assign((const char *)data.data, data.size);
		free(data.data);
	}
	return ret;
}

struct QueueDb {
	PageEnv e;
	DB *dbp = nullptr;
	int open_ret = 0;

	explicit QueueDb(uint32_t re_len, uint32_t pgsize = 512,
	    uint32_t oflags = 0, uint32_t extent = 0)
	{
		EXPECT_EQ(e.open_ret, 0);
		EXPECT_EQ(db_create(&dbp, e.dbenv.get(), 0), 0);
		EXPECT_EQ(dbp->set_pagesize(dbp, pgsize), 0);
		if (extent != 0) {
			EXPECT_EQ(dbp->set_q_extentsize(dbp, extent), 0);
		}
		EXPECT_EQ(dbp->set_re_len(dbp, re_len), 0);
		EXPECT_EQ(dbp->set_re_pad(dbp, '.'), 0);
		open_ret = dbp->open(dbp, nullptr, "q.db", nullptr, DB_QUEUE,
		    DB_CREATE | oflags, 0644);
	}
	~QueueDb()
	{
		if (dbp != nullptr) {
			EXPECT_EQ(dbp->close(dbp, 0), 0) << e.cap.all_errors();
		}
	}
	int append(const std::string &d, db_recno_t *recnop)
	{
		return append_to(dbp, nullptr, d, recnop);
	}
	int put(db_recno_t r, const std::string &d, uint32_t f = 0)
	{
		DBT key = dbt_of(&r, sizeof(r)), data = dbt_of(d);
		return dbp->put(dbp, nullptr, &key, &data, f);
	}
	int get(db_recno_t r, std::string *d, uint32_t op = 0)
	{
		DBT key = dbt_of(&r, sizeof(r)), data;
		memset(&data, 0, sizeof(data));
		int ret = dbp->get(dbp, nullptr, &key, &data, op);
		if (ret == 0)
			d->assign((const char *)data.data, data.size);
		return ret;
	}
	int del(db_recno_t r)
	{
		DBT key = dbt_of(&r, sizeof(r));
		return dbp->del(dbp, nullptr, &key, 0);
	}
	// A consume: the record number taken and its bytes.
	int consume(db_recno_t *r, std::string *d, uint32_t op = DB_CONSUME)
	{
		return consume_from(dbp, nullptr, r, d, op);
	}
	// A cursor get from an unpositioned or positioned cursor.
	int cget(DBC *c, db_recno_t *r, uint32_t op)
	{
		DBT key, data;
		memset(&key, 0, sizeof(key));
		memset(&data, 0, sizeof(data));
		if (op == DB_SET || op == DB_SET_RANGE) {
			key.data = r;
			key.size = sizeof(*r);
		}
		int ret = c->get(c, &key, &data, op);
		if (ret == 0)
			memcpy(r, key.data, sizeof(*r));
		return ret;
	}
	QMETA meta() { return dbtest::meta_page_copy<QMETA>(dbp); }
	void set_window(db_recno_t first, db_recno_t cur)
	{
		db_pgno_t pgno = 0;
		QMETA *m = nullptr;
		ASSERT_EQ(__memp_page_get(dbp->cache_file, &pgno, nullptr,
		    nullptr, DB_MPOOL_DIRTY, &m), 0);
		m->first_recno = first;
		m->cur_recno = cur;
		ASSERT_EQ(__memp_fput(dbp->cache_file, nullptr, m,
		    DB_PRIORITY_UNCHANGED), 0);
	}
};

// Opens "q.db", a queue of 4-byte records, and "s.db", a B-tree indexing
// it by each record's first byte, free-threaded and auto-committed.
inline void
open_queue_indexed(DB_ENV *env, DB **pp, DB **sp)
{
	DB *p = nullptr, *s = nullptr;
	ASSERT_EQ(db_create(&p, env, 0), 0);
	*pp = p;
	ASSERT_EQ(p->set_re_len(p, 4), 0);
	ASSERT_EQ(p->open(p, nullptr, "q.db", nullptr, DB_QUEUE, DB_CREATE |
	    DB_THREAD | DB_AUTO_COMMIT, 0644), 0);
	ASSERT_EQ(db_create(&s, env, 0), 0);
	*sp = s;
	ASSERT_EQ(s->open(s, nullptr, "s.db", nullptr, DB_BTREE, DB_CREATE |
	    DB_THREAD | DB_AUTO_COMMIT, 0644), 0);
	ASSERT_EQ(p->associate(p, nullptr, s, [](DB *, const DBT *,
	    const DBT *d, DBT *r) {
		memset(r, 0, sizeof(*r));
		r->data = d->data;
		r->size = 1;
		return 0;
	}, DB_AUTO_COMMIT), 0);
}

} // namespace qamtest

#endif
