// Helpers of the B-tree core tests: a transactional environment with a
// handle configured by the test and opened through DB->open, puts and
// gets of strings, and cursor steps that return what they found.
#ifndef TESTS_STORAGE_BTREE_BT_CORE_SUPPORT_H
#define TESTS_STORAGE_BTREE_BT_CORE_SUPPORT_H

#include "../db/db_test_util.h"

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace btcore {

using dbtest::PageEnv;

// An item over bytes that outlive it (no temporaries: see dbt_of).
inline DBT
dbt(const std::string &s)
{
	return kvtest::dbt_of(s);
}

inline DBT
dbt(const char *s)
{
	return kvtest::dbt_of(s);
}

using kvtest::str;

// A handle on name in the environment, configured by setup before open.
struct Tree {
	PageEnv &e;
	DB *dbp = nullptr;
	int open_ret = 0;

	Tree(PageEnv &pe, const char *name, DBTYPE type = DB_BTREE,
	    std::function<void(DB *)> setup = nullptr,
	    uint32_t oflags = DB_CREATE)
	    : e(pe)
	{
		EXPECT_EQ(db_create(&dbp, e.dbenv.get(), 0), 0);
		if (setup)
			setup(dbp);
		open_ret = dbp->open(dbp, nullptr, name, nullptr, type, oflags,
		    0644);
	}
	~Tree() { close(); }
	int close()
	{
		int ret = 0;
		if (dbp != nullptr)
			ret = dbp->close(dbp, 0);
		dbp = nullptr;
		return ret;
	}
	BTREE *bt() const { return (BTREE *)dbp->bt_internal; }
	int put(const std::string &k, const std::string &d, uint32_t flags = 0,
	    DB_TXN *txn = nullptr)
	{
		DBT key = dbt(k), data = dbt(d);
		return dbp->put(dbp, txn, &key, &data, flags);
	}
	int get(const std::string &k, std::string *out, uint32_t flags = 0)
	{
		DBT key = dbt(k), data;
		memset(&data, 0, sizeof(data));
		int ret = dbp->get(dbp, nullptr, &key, &data, flags);
		if (ret == 0 && out != nullptr)
			*out = str(data);
		return ret;
	}
	int del(const std::string &k)
	{
		DBT key = dbt(k);
		return dbp->del(dbp, nullptr, &key, 0);
	}
	DBC *cursor(DB_TXN *txn = nullptr, uint32_t flags = 0)
	{
		DBC *c = nullptr;
		EXPECT_EQ(dbp->cursor(dbp, txn, &c, flags), 0)
		    << e.cap.all_errors();
		return c;
	}
	// Every pair in cursor order.
	std::vector<std::pair<std::string, std::string>> scan()
	{
		std::vector<std::pair<std::string, std::string>> out;
		DBC *c = cursor();
		DBT k, d;
		memset(&k, 0, sizeof(k));
		memset(&d, 0, sizeof(d));
		while (c->get(c, &k, &d, DB_NEXT) == 0)
			out.emplace_back(str(k), str(d));
		EXPECT_EQ(c->close(c), 0);
		return out;
	}
	PAGE *page(db_pgno_t pgno)
	{
		PAGE *h = nullptr;
		EXPECT_EQ(__memp_page_get(dbp->cache_file, &pgno, nullptr,
		    nullptr, 0, &h), 0);
		return h;
	}
	void unpin(PAGE *h)
	{
		EXPECT_EQ(__memp_fput(dbp->cache_file, nullptr, h,
		    DB_PRIORITY_UNCHANGED), 0);
	}
};

// A cursor get that returns the code and, on success, "key=data".
inline int
cget(DBC *c, uint32_t op, std::string *out, const std::string *k = nullptr,
    const std::string *d = nullptr)
{
	DBT key, data;
	memset(&key, 0, sizeof(key));
	memset(&data, 0, sizeof(data));
	if (k != nullptr)
		key = dbt(*k);
	if (d != nullptr)
		data = dbt(*d);
	int ret = c->get(c, &key, &data, op);
	if (ret == 0 && out != nullptr)
		*out = str(key) + "=" + str(data);
	return ret;
}

inline int
cput(DBC *c, const std::string &k, const std::string &d, uint32_t op)
{
	DBT key = dbt(k), data = dbt(d);
	return c->put(c, &key, &data, op);
}

// lock_get of page pgno of the file fileid for locker, in mode with flags.
inline int
page_lock_get(DB_ENV *dbenv, u_int32_t locker, const uint8_t *fileid,
    db_pgno_t pgno, uint32_t flags, db_lockmode_t mode, DB_LOCK *lock)
{
	kvtest::LockObject o(fileid, pgno, DB_PAGE_LOCK);
	return dbenv->lock_get(dbenv, locker, flags, &o.dbt, mode, lock);
}

} // namespace btcore

#endif
