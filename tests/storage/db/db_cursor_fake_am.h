// A tiny access method for the cursor-layer tests: the items of a handle
// live in a sorted vector in the test (duplicates kept in insertion
// order), the cursor position is the vector index, and the get fills the
// key and data itself (marking them DB_DBT_VALUE_SET, so the cursor layer
// copies nothing from pages).  Handles are "opened" by hand and their
// cursors are made once, given these operations and closed, so that the
// cursor layer reuses them from the free queue for every later cursor.
#ifndef DB_CURSOR_FAKE_AM_H
#define DB_CURSOR_FAKE_AM_H

#include "db_test_util.h"

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace fakeam {

// An item; a deleted one stays in place, marked, as on a B-tree page.
struct Entry {
	std::string k, d;
	bool dead;
};

struct Store {
	std::vector<Entry> items;
	int puts = 0;
	int dels = 0;
	std::vector<std::pair<std::string, std::string>> live() const
	{
		std::vector<std::pair<std::string, std::string>> v;
		for (const Entry &e : items)
			if (!e.dead)
				v.push_back({e.k, e.d});
		return v;
	}
};

inline std::map<const DB *, Store> &
stores()
{
	static std::map<const DB *, Store> s;
	return s;
}

inline std::string
str(const DBT *d)
{
	return d == nullptr || d->data == nullptr ? std::string() :
	    std::string((const char *)d->data, d->size);
}

inline int
fill(DBC *dbc, DBT *dbt, const std::string &v, DBT *buf)
{
	if (F_ISSET(dbt, DB_DBT_VALUE_SET))
		return 0;
	int ret = __db_copy_to_user_dbt(dbc->env, dbt, v.data(),
	    (uint32_t)v.size(), &buf->data, &buf->ulen);
	if (ret == 0)
		F_SET(dbt, DB_DBT_VALUE_SET);
	return ret;
}

inline int
position(DBC *dbc, DBT *key, DBT *data, size_t i)
{
	Store &s = stores()[dbc->dbp];
	dbc->internal->pgno = 1;
	dbc->internal->indx = (db_indx_t)i;
	int ret = key == nullptr ? 0 :
	    fill(dbc, key, s.items[i].k, dbc->ret_key);
	if (ret == 0 && data != nullptr)
		ret = fill(dbc, data, s.items[i].d, dbc->ret_data);
	return ret;
}

// Keep the other open cursors of the handle on their items.
inline void
shift_after_insert(DBC *dbc, size_t i)
{
	for (DBC *c = dbc->dbp->active_queue.tqh_first; c != nullptr;
	    c = c->links.tqe_next) {
		DBC_AM_STATE *cp = c->internal;
		if (cp != dbc->internal && cp != nullptr && cp->pgno != 0 &&
		    cp->indx >= i)
			cp->indx++;
	}
}

inline int
am_get(DBC *dbc, DBT *key, DBT *data, uint32_t op, db_pgno_t *pgnop)
{
	(void)pgnop;
	auto &v = stores()[dbc->dbp].items;
	long n = (long)v.size();
	long i = dbc->internal->indx;
	bool pos = dbc->internal->pgno != 0 && i < n;
	std::string cur = pos ? v[i].k : std::string();
	auto live_from = [&](long j, long step) {
		while (j >= 0 && j < n && v[j].dead)
			j += step;
		return j;
	};
	switch (op) {
	case DB_FIRST:
		i = live_from(0, 1);
		break;
	case DB_LAST:
		i = live_from(n - 1, -1);
		break;
	case DB_NEXT:
		i = live_from(pos ? i + 1 : 0, 1);
		break;
	case DB_PREV:
		i = live_from(pos ? i - 1 : n - 1, -1);
		break;
	case DB_CURRENT:
		if (!pos || v[i].dead)
			return DB_KEYEMPTY;
		break;
	case DB_NEXT_DUP:
		i = live_from(i + 1, 1);
		if (i >= n || v[i].k != cur)
			return DB_NOTFOUND;
		break;
	case DB_NEXT_NODUP:
		if (pos)
			while (i < n && v[i].k == cur)
				i++;
		i = live_from(pos ? i : 0, 1);
		break;
	case DB_SET:
	case DB_SET_RANGE:
	case DB_GET_BOTH:
		for (i = 0; i < n; i++) {
			if (v[i].dead)
				continue;
			if (op == DB_SET_RANGE ? v[i].k >= str(key) :
			    v[i].k == str(key) && (op != DB_GET_BOTH ||
			    v[i].d == str(data)))
				break;
		}
		break;
	default:
		return EINVAL;
	}
	if (i < 0 || i >= n)
		return DB_NOTFOUND;
	return position(dbc, key, data, (size_t)i);
}

inline int
am_put(DBC *dbc, DBT *key, DBT *data, uint32_t op, db_pgno_t *pgnop)
{
	(void)pgnop;
	DB *dbp = dbc->dbp;
	Store &s = stores()[dbp];
	auto &v = s.items;
	std::string d = str(data);
	if (op == DB_CURRENT) {
		size_t i = dbc->internal->indx;
		if (F_ISSET(data, DB_DBT_PARTIAL)) {
			DBT old, merged;
			memset(&old, 0, sizeof(old));
			old.data = (void *)v[i].d.data();
			old.size = (uint32_t)v[i].d.size();
			EXPECT_EQ(__dbc_merge_partial(dbp, &old, data, &merged), 0);
			d = str(&merged);
			__os_free(dbc->env, merged.data);
		}
		v[i].d = d;
		s.puts++;
		return 0;
	}
	std::string k = str(key);
	bool dup = F_ISSET(dbp, DB_AM_DUP) != 0;
	size_t i = 0, last = v.size();
	for (size_t j = 0; j < v.size(); j++) {
		if (v[j].dead || v[j].k != k)
			continue;
		if (op == DB_NOOVERWRITE)
			return DB_KEYEXIST;
		if (!dup) {
			v[j].d = d;
			s.puts++;
			return position(dbc, nullptr, nullptr, j);
		}
		if (v[j].d == d && F_ISSET(dbp, DB_AM_DUPSORT))
			return __db_dup_sorted_error(dbp, op);
		last = j + 1;
	}
	if (last == v.size()) {
		while (i < v.size() && v[i].k <= k)
			i++;
	} else
		i = last;
	v.insert(v.begin() + (long)i, Entry{k, d, false});
	shift_after_insert(dbc, i);
	s.puts++;
	return position(dbc, nullptr, nullptr, i);
}

inline int
am_del(DBC *dbc, uint32_t flags)
{
	(void)flags;
	Store &s = stores()[dbc->dbp];
	size_t i = dbc->internal->indx;
	if (i >= s.items.size() || s.items[i].dead)
		return DB_KEYEMPTY;
	s.items[i].dead = true;
	s.dels++;
	return 0;
}

inline int
am_close(DBC *dbc, db_pgno_t root, int *rmroot)
{
	(void)dbc;
	(void)root;
	(void)rmroot;
	return 0;
}

// Give the handle n cursors with these operations, all on its free queue.
inline void
seed(DB *dbp, int n = 12)
{
	std::vector<DBC *> made;
	for (int i = 0; i < n; i++) {
		DBC *c = nullptr;
		ASSERT_EQ(__db_cursor_alloc(dbp, nullptr, nullptr, DB_BTREE,
		    PGNO_INVALID, 0, nullptr, &c), 0);
		c->am_get = am_get;
		c->am_put = am_put;
		c->am_del = am_del;
		c->am_close = am_close;
		c->am_bulk = nullptr;
		c->am_writelock = nullptr;
		made.push_back(c);
	}
	for (DBC *c : made)
		ASSERT_EQ(__dbc_release(c), 0);
}

// A created handle made to look opened, with its cursors.
inline DB *
open_fake(DB_ENV *dbenv, uint32_t set_flags = 0, bool seed_now = true)
{
	DB *dbp = nullptr;
	EXPECT_EQ(db_create(&dbp, dbenv, 0), 0);
	if (set_flags != 0) {
		EXPECT_EQ(dbp->set_flags(dbp, set_flags), 0);
	}
	dbp->type = DB_BTREE;
	dbp->page_size = 4096;
	F_SET(dbp, DB_AM_OPEN_CALLED);
	stores()[dbp] = Store();
	if (seed_now)
		seed(dbp);
	return dbp;
}

inline void
close_fake(DB *dbp)
{
	stores().erase(dbp);
	EXPECT_EQ(dbp->close(dbp, 0), 0);
}

// A DBT over a string (no memory flags).
struct Item {
	std::string s;
	DBT d;
	explicit Item(const std::string &v = "", uint32_t flags = 0) : s(v)
	{
		memset(&d, 0, sizeof(d));
		d.data = s.empty() ? nullptr : (void *)s.data();
		d.size = (uint32_t)s.size();
		d.flags = flags;
	}
	std::string str() const { return fakeam::str(&d); }
};

}  // namespace fakeam

#endif
