// The cursor layer end to end over the B-tree: handle and cursor
// operations, duplicates, bulk buffers, secondary indexes built by
// DB->associate, foreign deletes and transactions, on real files.
#include "db_test_util.h"

#include <algorithm>
#include <map>
#include <string>
#include <vector>

using dbtest::PageEnv;

namespace {

// A DBT over bytes that outlive it (a literal or a live string).
DBT
dbt(const char *s, size_t n)
{
	DBT d;
	memset(&d, 0, sizeof(d));
	d.data = n == 0 ? nullptr : (void *)s;
	d.size = (uint32_t)n;
	return d;
}

DBT
dbt(const char *s)
{
	return dbt(s, strlen(s));
}

DBT
dbt(const std::string &s)
{
	return dbt(s.data(), s.size());
}

std::string
str(const DBT &d)
{
	return d.data == nullptr ? "" : std::string((char *)d.data, d.size);
}

struct Tree {
	DB *dbp = nullptr;
	Tree(PageEnv &e, const char *name, uint32_t set_flags = 0,
	    uint32_t oflags = DB_CREATE, DB_TXN *txn = nullptr)
	{
		EXPECT_EQ(db_create(&dbp, e.dbenv.get(), 0), 0);
		if (set_flags != 0) {
			EXPECT_EQ(dbp->set_flags(dbp, set_flags), 0);
		}
		EXPECT_EQ(dbp->open(dbp, txn, name, nullptr, DB_BTREE, oflags,
		    0644), 0) << e.cap.all_errors();
	}
	~Tree()
	{
		if (dbp != nullptr) {
			EXPECT_EQ(dbp->close(dbp, 0), 0);
		}
	}
	int put(const std::string &k, const std::string &d, uint32_t f = 0,
	    DB_TXN *txn = nullptr)
	{
		DBT key = dbt(k), data = dbt(d);
		return dbp->put(dbp, txn, &key, &data, f);
	}
	std::string get(const std::string &k, DB_TXN *txn = nullptr)
	{
		DBT key = dbt(k), data = dbt("");
		int ret = dbp->get(dbp, txn, &key, &data, 0);
		return ret == 0 ? str(data) : "#" + std::to_string(ret);
	}
	int del(const std::string &k, DB_TXN *txn = nullptr)
	{
		DBT key = dbt(k);
		return dbp->del(dbp, txn, &key, 0);
	}
	// Every pair in cursor order.
	std::vector<std::pair<std::string, std::string>> scan()
	{
		std::vector<std::pair<std::string, std::string>> v;
		DBC *c = nullptr;
		EXPECT_EQ(dbp->cursor(dbp, nullptr, &c, 0), 0);
		DBT k = dbt(""), d = dbt("");
		int ret;
		while ((ret = c->get(c, &k, &d, DB_NEXT)) == 0)
			v.push_back({str(k), str(d)});
		EXPECT_EQ(ret, DB_NOTFOUND);
		EXPECT_EQ(c->close(c), 0);
		return v;
	}
};

using Pairs = std::vector<std::pair<std::string, std::string>>;

}  // namespace

TEST(CursorBtree, HandleAndCursorOperations)
{
	PageEnv e;
	ASSERT_EQ(e.open_ret, 0);
	Tree t(e, "a.db");
	for (const char *k : {"m", "c", "x", "a"})
		ASSERT_EQ(t.put(k, std::string("v") + k), 0);
	EXPECT_EQ(t.get("c"), "vc");
	EXPECT_EQ(t.put("c", "no", DB_NOOVERWRITE), DB_KEYEXIST);
	EXPECT_EQ(t.scan(), (Pairs{{"a", "va"}, {"c", "vc"}, {"m", "vm"},
	    {"x", "vx"}}));

	DBC *c = nullptr;
	ASSERT_EQ(t.dbp->cursor(t.dbp, nullptr, &c, 0), 0);
	DBT k = dbt("d"), d = dbt("");
	ASSERT_EQ(c->get(c, &k, &d, DB_SET_RANGE), 0);
	EXPECT_EQ(str(k) + str(d), "mvm");
	// A failed move leaves the cursor where it stood.
	DBT kk = dbt("zz");
	EXPECT_EQ(c->get(c, &kk, &d, DB_SET), DB_NOTFOUND);
	ASSERT_EQ(c->get(c, &k, &d, DB_CURRENT), 0);
	EXPECT_EQ(str(k), "m");
	// Replace the current data; delete it; the cursor keeps its place.
	DBT nd = dbt("new");
	ASSERT_EQ(c->put(c, &k, &nd, DB_CURRENT), 0);
	EXPECT_EQ(t.get("m"), "new");
	ASSERT_EQ(c->del(c, 0), 0);
	EXPECT_EQ(c->get(c, &k, &d, DB_CURRENT), DB_KEYEMPTY);
	ASSERT_EQ(c->get(c, &k, &d, DB_NEXT), 0);
	EXPECT_EQ(str(k), "x");
	DBC *c2 = nullptr;
	ASSERT_EQ(c->dup(c, &c2, DB_POSITION), 0);
	int cmp = -1;
	EXPECT_EQ(c->cmp(c, c2, &cmp, 0), 0);
	EXPECT_EQ(cmp, 0);
	ASSERT_EQ(c2->get(c2, &k, &d, DB_FIRST), 0);
	EXPECT_EQ(c->cmp(c, c2, &cmp, 0), 0);
	EXPECT_EQ(cmp, 1);
	EXPECT_EQ(c2->close(c2), 0);
	EXPECT_EQ(c->close(c), 0);
	EXPECT_EQ(t.get("m"), "#" + std::to_string(DB_NOTFOUND));

	// A user buffer too small for the key and the data: both sizes told.
	char kb[1], db[1];
	DBT uk = dbt("a"), ud = dbt("");
	uk.data = kb;
	uk.ulen = 1;
	uk.flags = DB_DBT_USERMEM;
	ud.data = db;
	ud.ulen = 1;
	ud.flags = DB_DBT_USERMEM;
	DBC *c3 = nullptr;
	ASSERT_EQ(t.dbp->cursor(t.dbp, nullptr, &c3, 0), 0);
	ASSERT_EQ(t.put("longkey", "longdata"), 0);
	DBT sk = dbt("longkey");
	ASSERT_EQ(c3->get(c3, &sk, &ud, DB_SET), DB_BUFFER_SMALL);
	EXPECT_EQ(ud.size, 8u);
	EXPECT_EQ(c3->get(c3, &uk, &ud, DB_FIRST), DB_BUFFER_SMALL);
	EXPECT_EQ(c3->close(c3), 0);
}

TEST(CursorBtree, DuplicatesGetBothAndDeleteAll)
{
	PageEnv e;
	ASSERT_EQ(e.open_ret, 0);
	Tree t(e, "d.db", DB_DUP);
	for (const char *d : {"3", "1", "2"})
		ASSERT_EQ(t.put("k", d), 0);
	ASSERT_EQ(t.put("z", "z"), 0);
	EXPECT_EQ(t.scan(), (Pairs{{"k", "3"}, {"k", "1"}, {"k", "2"},
	    {"z", "z"}}));
	DBC *c = nullptr;
	ASSERT_EQ(t.dbp->cursor(t.dbp, nullptr, &c, 0), 0);
	DBT k = dbt("k"), d = dbt("");
	ASSERT_EQ(c->get(c, &k, &d, DB_SET), 0);
	EXPECT_EQ(str(d), "3");
	db_recno_t n = 0;
	EXPECT_EQ(c->count(c, &n, 0), 0);
	EXPECT_EQ(n, 3u);
	ASSERT_EQ(c->get(c, &k, &d, DB_NEXT_DUP), 0);
	EXPECT_EQ(str(d), "1");
	ASSERT_EQ(c->get(c, &k, &d, DB_NEXT_DUP), 0);
	EXPECT_EQ(str(d), "2");
	EXPECT_EQ(c->get(c, &k, &d, DB_NEXT_DUP), DB_NOTFOUND);
	EXPECT_EQ(str(d), "2");
	// An exact pair, then the duplicate after it.
	DBT one = dbt("1");
	ASSERT_EQ(c->get(c, &k, &one, DB_GET_BOTH), 0);
	ASSERT_EQ(c->get(c, &k, &d, DB_NEXT_DUP), 0);
	EXPECT_EQ(str(d), "2");
	EXPECT_EQ(c->close(c), 0);
	EXPECT_EQ(t.del("k"), 0);
	EXPECT_EQ(t.scan(), (Pairs{{"z", "z"}}));
}

namespace {

// A bulk buffer of (offset, length) pairs written from the end.
struct Bulk {
	std::vector<uint8_t> buf = std::vector<uint8_t>(4096, 0);
	uint32_t used = 0;
	size_t words = 0;
	DBT d;
	void add(const std::string &s)
	{
		memcpy(buf.data() + used, s.data(), s.size());
		put_word(used);
		put_word((uint32_t)s.size());
		used += (uint32_t)s.size();
	}
	void put_word(uint32_t w)
	{
		memcpy(buf.data() + buf.size() - 4 * (++words), &w, 4);
	}
	DBT *done()
	{
		put_word(UINT32_MAX);
		memset(&d, 0, sizeof(d));
		d.data = buf.data();
		d.ulen = d.size = (uint32_t)buf.size();
		d.flags = DB_DBT_BULK | DB_DBT_USERMEM;
		return &d;
	}
};

}  // namespace

TEST(CursorBtree, BulkPutAndDelete)
{
	PageEnv e;
	ASSERT_EQ(e.open_ret, 0);
	Tree t(e, "b.db");
	Bulk keys, data;
	for (int i = 0; i < 50; i++) {
		keys.add("key" + std::to_string(100 + i));
		data.add("data" + std::to_string(i));
	}
	DBT *kd = keys.done();
	ASSERT_EQ(t.dbp->put(t.dbp, nullptr, kd, data.done(), DB_MULTIPLE),
	    0);
	EXPECT_EQ(kd->doff, 50u);
	EXPECT_EQ(t.get("key149"), "data49");
	Bulk dels;
	for (int i = 0; i < 49; i++)
		dels.add("key" + std::to_string(100 + i));
	DBT *dd = dels.done();
	ASSERT_EQ(t.dbp->del(t.dbp, nullptr, dd, DB_MULTIPLE), 0);
	EXPECT_EQ(dd->doff, 49u);
	EXPECT_EQ(t.scan(), (Pairs{{"key149", "data49"}}));
}

namespace {

// Secondary key: the data's first byte.
int
first_byte(DB *, const DBT *, const DBT *data, DBT *skey)
{
	memset(skey, 0, sizeof(*skey));
	skey->data = data->data;
	skey->size = 1;
	return 0;
}

// Secondary keys: every byte of the data, in an array the callback
// allocates.
int
every_byte(DB *, const DBT *, const DBT *data, DBT *skey)
{
	DBT *keys = (DBT *)calloc(data->size, sizeof(DBT));
	for (uint32_t i = 0; i < data->size; i++) {
		keys[i].data = (uint8_t *)data->data + i;
		keys[i].size = 1;
	}
	memset(skey, 0, sizeof(*skey));
	skey->data = keys;
	skey->size = data->size;
	skey->flags = DB_DBT_KEY_ARRAY | DB_DBT_APP_ALLOCATED;
	return 0;
}

}  // namespace

TEST(CursorBtree, AssociateBuildsAnEmptySecondaryAndKeepsItInStep)
{
	PageEnv e;
	ASSERT_EQ(e.open_ret, 0);
	Tree p(e, "p.db");
	ASSERT_EQ(p.put("p1", "apple"), 0);
	ASSERT_EQ(p.put("p2", "avocado"), 0);
	ASSERT_EQ(p.put("p3", "banana"), 0);
	Tree s(e, "s.db", DB_DUP | DB_DUPSORT);
	ASSERT_EQ(p.dbp->associate(p.dbp, nullptr, s.dbp, first_byte,
	    DB_CREATE), 0);
	// Built from the primary: the secondary maps letters to keys.
	DBC *c = nullptr;
	ASSERT_EQ(s.dbp->cursor(s.dbp, nullptr, &c, 0), 0);
	DBT k = dbt(""), pk = dbt(""), d = dbt("");
	std::vector<std::string> got;
	while (c->pget(c, &k, &pk, &d, DB_NEXT) == 0)
		got.push_back(str(k) + ":" + str(pk) + "=" + str(d));
	EXPECT_EQ(got, (std::vector<std::string>{"a:p1=apple",
	    "a:p2=avocado", "b:p3=banana"}));
	// A get through the secondary returns the primary's data.
	DBT bk = dbt("b");
	ASSERT_EQ(c->get(c, &bk, &d, DB_SET), 0);
	EXPECT_EQ(str(d), "banana");
	// Deleting through the secondary deletes the primary record.
	EXPECT_EQ(c->del(c, 0), 0);
	EXPECT_EQ(c->close(c), 0);
	EXPECT_EQ(p.get("p3"), "#" + std::to_string(DB_NOTFOUND));
	// An update moves the record's entry.
	ASSERT_EQ(p.put("p1", "cherry"), 0);
	EXPECT_EQ(s.get("c"), "cherry");
	EXPECT_EQ(p.del("p2"), 0);
	EXPECT_EQ(s.get("a"), "#" + std::to_string(DB_NOTFOUND));
	// DB->put on the secondary itself is refused.
	EXPECT_EQ(s.put("x", "p9"), EINVAL);
	// The secondary closes first; its reference is dropped.
	EXPECT_EQ(s.dbp->close(s.dbp, 0), 0);
	s.dbp = nullptr;
	EXPECT_EQ(p.put("p4", "date"), 0);
}

TEST(CursorBtree, MultiKeySecondaryRefusesRepeatedKeys)
{
	PageEnv e;
	ASSERT_EQ(e.open_ret, 0);
	Tree p(e, "p.db");
	Tree s(e, "s.db", DB_DUP | DB_DUPSORT);
	ASSERT_EQ(p.dbp->associate(p.dbp, nullptr, s.dbp, every_byte, 0), 0);
	ASSERT_EQ(p.put("p1", "ab"), 0);
	EXPECT_EQ(s.get("a"), "ab");
	EXPECT_EQ(s.get("b"), "ab");
	EXPECT_EQ(p.put("p2", "xyx"), EINVAL);
	EXPECT_TRUE(e.cap.has_error("Secondary key callback returned a key "
	    "array that holds the same key twice"));
	EXPECT_EQ(p.get("p2"), "#" + std::to_string(DB_NOTFOUND));
	EXPECT_EQ(s.get("x"), "#" + std::to_string(DB_NOTFOUND));
	// The building of a secondary refuses repeated keys the same way.
	Tree p2(e, "p2.db");
	ASSERT_EQ(p2.put("k", "mm"), 0);
	Tree s2(e, "s2.db", DB_DUP | DB_DUPSORT);
	EXPECT_EQ(p2.dbp->associate(p2.dbp, nullptr, s2.dbp, every_byte,
	    DB_CREATE), EINVAL);
}

namespace {

// Nullify: the referring record's data becomes one that yields no key.
int
nullify(DB *, const DBT *, DBT *data, const DBT *, int *changed)
{
	((char *)data->data)[0] = '-';
	*changed = 1;
	return 0;
}

int
first_byte_unless_dash(DB *dbp, const DBT *key, const DBT *data, DBT *skey)
{
	if (data->size == 0 || ((const char *)data->data)[0] == '-')
		return DB_DONOTINDEX;
	return first_byte(dbp, key, data, skey);
}

}  // namespace

TEST(CursorBtree, ForeignDeleteActions)
{
	struct Case {
		const char *what;
		uint32_t action;
		int (*cb)(DB *, const DBT *, DBT *, const DBT *, int *);
		int ret;
		Pairs primary;
	} cases[] = {
	    {"abort", DB_FOREIGN_ABORT, nullptr, DB_FOREIGN_CONFLICT,
		{{"p1", "a1"}, {"p2", "a2"}, {"p3", "b3"}}},
	    {"cascade", DB_FOREIGN_CASCADE, nullptr, 0, {{"p3", "b3"}}},
	    {"nullify", DB_FOREIGN_NULLIFY, nullify, 0,
		{{"p1", "-1"}, {"p2", "-2"}, {"p3", "b3"}}},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.what);
		PageEnv e;
		ASSERT_EQ(e.open_ret, 0);
		Tree f(e, "f.db");
		Tree p(e, "p.db");
		Tree s(e, "s.db", DB_DUP | DB_DUPSORT);
		ASSERT_EQ(f.put("a", "alpha"), 0);
		ASSERT_EQ(f.put("b", "beta"), 0);
		ASSERT_EQ(p.dbp->associate(p.dbp, nullptr, s.dbp,
		    first_byte_unless_dash, 0), 0);
		ASSERT_EQ(f.dbp->associate_foreign(f.dbp, s.dbp, c.cb,
		    c.action), 0);
		ASSERT_EQ(p.put("p1", "a1"), 0);
		ASSERT_EQ(p.put("p2", "a2"), 0);
		ASSERT_EQ(p.put("p3", "b3"), 0);
		// A new record must name an existing foreign key.
		EXPECT_EQ(p.put("p4", "c4"), DB_FOREIGN_CONFLICT);
		EXPECT_EQ(f.del("a"), c.ret);
		EXPECT_EQ(p.scan(), c.primary);
		EXPECT_EQ(f.get("a"), c.ret == 0 ?
		    "#" + std::to_string(DB_NOTFOUND) : "alpha");
		// The secondary follows the primary (a scan returns the
		// primary's data for each secondary key).
		Pairs want;
		for (const auto &kv : c.primary)
			if (kv.second[0] != '-')
				want.push_back({kv.second.substr(0, 1),
				    kv.second});
		std::sort(want.begin(), want.end());
		EXPECT_EQ(s.scan(), want);
	}
}

TEST(CursorBtree, TransactionalHandleAbortUndoesSecondaries)
{
	PageEnv e;
	ASSERT_EQ(e.open_ret, 0);
	DB_TXN *t0 = e.begin();
	Tree p(e, "p.db", 0, DB_CREATE, t0);
	Tree s(e, "s.db", DB_DUP | DB_DUPSORT, DB_CREATE, t0);
	ASSERT_EQ(t0->commit(t0, 0), 0);
	ASSERT_EQ(p.dbp->associate(p.dbp, nullptr, s.dbp, first_byte, 0), 0);
	// Without a transaction a write begins and commits its own.
	ASSERT_EQ(p.put("p1", "kiwi"), 0);
	DB_TXN *t = e.begin();
	ASSERT_EQ(p.put("p2", "lime", 0, t), 0);
	EXPECT_EQ(s.get("l", t), "lime");
	ASSERT_EQ(t->abort(t), 0);
	EXPECT_EQ(p.get("p2"), "#" + std::to_string(DB_NOTFOUND));
	EXPECT_EQ(s.get("l"), "#" + std::to_string(DB_NOTFOUND));
	EXPECT_EQ(s.get("k"), "kiwi");
	// A cursor write outside a transaction is refused.
	DBC *c = nullptr;
	ASSERT_EQ(p.dbp->cursor(p.dbp, nullptr, &c, 0), 0);
	DBT k = dbt("p9"), d = dbt("x");
	EXPECT_EQ(c->put(c, &k, &d, DB_KEYLAST), EINVAL);
	EXPECT_TRUE(e.cap.has_error(
	    "Transaction not specified for a transactional database"));
	EXPECT_EQ(c->close(c), 0);
}


TEST(CursorBtree, OffPageDuplicatesThroughTheCursorLayer)
{
	PageEnv e;
	ASSERT_EQ(e.open_ret, 0);
	DB *dbp = nullptr;
	ASSERT_EQ(db_create(&dbp, e.dbenv.get(), 0), 0);
	ASSERT_EQ(dbp->set_pagesize(dbp, 512), 0);
	ASSERT_EQ(dbp->set_flags(dbp, DB_DUP | DB_DUPSORT), 0);
	DB_TXN *t0 = e.begin();
	ASSERT_EQ(dbp->open(dbp, t0, "o.db", nullptr, DB_BTREE, DB_CREATE,
	    0644), 0);
	ASSERT_EQ(t0->commit(t0, 0), 0);
	// Enough duplicates of "k" to move them into a tree of their own.
	const int n = 120;
	DB_TXN *t = e.begin();
	for (int i = 0; i < n; i++) {
		std::string d = "dup" + std::to_string(1000 + i);
		DBT k = dbt("k"), v = dbt(d);
		ASSERT_EQ(dbp->put(dbp, t, &k, &v, 0), 0);
	}
	DBT a = dbt("a"), av = dbt("first"), z = dbt("z"), zv = dbt("last");
	ASSERT_EQ(dbp->put(dbp, t, &a, &av, 0), 0);
	ASSERT_EQ(dbp->put(dbp, t, &z, &zv, 0), 0);

	DBC *c = nullptr, *c2 = nullptr;
	ASSERT_EQ(dbp->cursor(dbp, t, &c, 0), 0);
	DBT k = dbt(""), d = dbt("");
	ASSERT_EQ(c->get(c, &k, &d, DB_NEXT), 0);
	EXPECT_EQ(str(k), "a");
	ASSERT_EQ(c->get(c, &k, &d, DB_NEXT), 0);
	EXPECT_EQ(str(k) + "=" + str(d), "k=dup1000");
	ASSERT_NE(c->internal->opd, nullptr);
	db_recno_t count = 0;
	EXPECT_EQ(c->count(c, &count, 0), 0);
	EXPECT_EQ(count, (db_recno_t)n);
	ASSERT_EQ(c->dup(c, &c2, DB_POSITION), 0);
	int cmp = -1;
	EXPECT_EQ(c->cmp(c, c2, &cmp, 0), 0);
	EXPECT_EQ(cmp, 0);
	ASSERT_EQ(c2->get(c2, &k, &d, DB_NEXT_DUP), 0);
	EXPECT_EQ(str(d), "dup1001");
	EXPECT_EQ(c->cmp(c, c2, &cmp, 0), 0);
	EXPECT_EQ(cmp, 1);
	// Every duplicate in order, then on to the next key.
	int seen = 1;
	while (c->get(c, &k, &d, DB_NEXT) == 0 && str(k) == "k")
		EXPECT_EQ(str(d), "dup" + std::to_string(1000 + seen++));
	EXPECT_EQ(seen, n);
	EXPECT_EQ(str(k) + "=" + str(d), "z=last");
	// And backwards into the duplicate tree's last item.
	ASSERT_EQ(c->get(c, &k, &d, DB_PREV), 0);
	EXPECT_EQ(str(k) + "=" + str(d),
	    "k=dup" + std::to_string(1000 + n - 1));
	// Closing a cursor standing in the tree closes its duplicate cursor
	// too: the transaction counts both.
	int32_t before = t->cursors;
	EXPECT_EQ(c->close(c), 0);
	EXPECT_EQ(t->cursors, before - 2);
	EXPECT_EQ(c2->close(c2), 0);
	EXPECT_EQ(t->cursors, 0);
	// A delete of the key removes every duplicate.
	DBT kk = dbt("k");
	EXPECT_EQ(dbp->del(dbp, t, &kk, 0), 0);
	DBT got = dbt("");
	EXPECT_EQ(dbp->get(dbp, t, &kk, &got, 0), DB_NOTFOUND);
	ASSERT_EQ(t->commit(t, 0), 0);
	EXPECT_EQ(dbp->close(dbp, 0), 0);
}

TEST(CursorBtree, MasterDatabaseEntries)
{
	PageEnv e;
	ASSERT_EQ(e.open_ret, 0);
	Tree m(e, "m.db");
	DB *sdbp = nullptr;
	ASSERT_EQ(db_create(&sdbp, e.dbenv.get(), 0), 0);
	auto entry = [&](const char *name) {
		DBT k = dbt(name), d = dbt("");
		int ret = m.dbp->get(m.dbp, nullptr, &k, &d, 0);
		return ret != 0 ? "#" + std::to_string(ret) :
		    std::string((char *)d.data, d.size);
	};
	// A new entry: a new metadata page, its number stored big-endian.
	ASSERT_EQ(__db_update_master_entry(m.dbp, sdbp, nullptr, nullptr, "a",
	    DB_BTREE, DB_MASTER_OPEN, nullptr, DB_CREATE), 0);
	EXPECT_TRUE(F_ISSET(sdbp, DB_AM_CREATED));
	db_pgno_t pgno = sdbp->meta_pgno;
	ASSERT_NE(pgno, PGNO_INVALID);
	EXPECT_EQ(entry("a"), std::string("\0\0\0", 3) + (char)pgno);
	// Found again without DB_CREATE; a missing one is ENOENT.
	sdbp->meta_pgno = 0;
	ASSERT_EQ(__db_update_master_entry(m.dbp, sdbp, nullptr, nullptr, "a",
	    DB_BTREE, DB_MASTER_OPEN, nullptr, 0), 0);
	EXPECT_EQ(sdbp->meta_pgno, pgno);
	EXPECT_EQ(__db_update_master_entry(m.dbp, sdbp, nullptr, nullptr, "x",
	    DB_BTREE, DB_MASTER_OPEN, nullptr, 0), ENOENT);
	EXPECT_EQ(__db_update_master_entry(m.dbp, sdbp, nullptr, nullptr, "a",
	    DB_BTREE, DB_MASTER_OPEN, nullptr, DB_CREATE | DB_EXCL), EEXIST);
	// Rename onto an existing name fails and keeps both entries.
	ASSERT_EQ(__db_update_master_entry(m.dbp, sdbp, nullptr, nullptr, "b",
	    DB_BTREE, DB_MASTER_OPEN, nullptr, DB_CREATE), 0);
	EXPECT_EQ(__db_update_master_entry(m.dbp, sdbp, nullptr, nullptr, "a",
	    DB_BTREE, DB_MASTER_RENAME, "b", 0), EEXIST);
	EXPECT_TRUE(e.cap.has_error("rename: database b exists"));
	EXPECT_EQ(entry("a"), std::string("\0\0\0", 3) + (char)pgno);
	ASSERT_EQ(__db_update_master_entry(m.dbp, sdbp, nullptr, nullptr, "a",
	    DB_BTREE, DB_MASTER_RENAME, "c", 0), 0);
	EXPECT_EQ(entry("a"), "#" + std::to_string(DB_NOTFOUND));
	EXPECT_EQ(entry("c"), std::string("\0\0\0", 3) + (char)pgno);
	// Remove: the entry goes and its page is freed.  The subdatabase's
	// set-up never ran here: its metadata page names no root.
	{
		PAGE *h = nullptr;
		db_pgno_t p = pgno;
		ASSERT_EQ(__memp_page_get(m.dbp->cache_file, &p, nullptr,
		    nullptr, 0, &h), 0);
		EXPECT_EQ(TYPE(h), P_BTREE_META);
		EXPECT_EQ(((DB_BTREE_META *)h)->root, PGNO_INVALID);
		ASSERT_EQ(__memp_fput(m.dbp->cache_file, nullptr, h,
		    DB_PRIORITY_UNCHANGED), 0);
	}
	ASSERT_EQ(__db_update_master_entry(m.dbp, sdbp, nullptr, nullptr, "c",
	    DB_BTREE, DB_MASTER_REMOVE, nullptr, 0), 0);
	EXPECT_EQ(entry("c"), "#" + std::to_string(DB_NOTFOUND));
	EXPECT_EQ(__db_update_master_entry(m.dbp, sdbp, nullptr, nullptr, "c",
	    DB_BTREE, DB_MASTER_REMOVE, nullptr, 0), DB_NOTFOUND);
	// The freed page is the next one a new entry gets.
	ASSERT_EQ(__db_update_master_entry(m.dbp, sdbp, nullptr, nullptr, "d",
	    DB_BTREE, DB_MASTER_OPEN, nullptr, DB_CREATE), 0);
	EXPECT_EQ(sdbp->meta_pgno, pgno);
	EXPECT_EQ(sdbp->close(sdbp, 0), 0);
}

// A copy made by DBC->dup locks under its cursor's locker.  When that
// cursor closes first, its slot goes back to the handle's free queue and
// the next cursor opened, perhaps by another thread, must not lock under
// the locker the copy still uses: one locker's lists and counts are
// changed by one thread at a time.
TEST(CursorBtree, ACursorClosedBeforeItsCopyLeavesItsLockerToTheCopy)
{
	PageEnv e(nullptr, DB_THREAD);
	ASSERT_EQ(e.open_ret, 0);
	Tree t(e, "l.db", 0, DB_CREATE | DB_THREAD);
	for (int i = 0; i < 2000; i++) {
		char k[16];
		snprintf(k, sizeof(k), "k%05d", i);
		ASSERT_EQ(t.put(k, std::string(60, 'v')), 0);
	}
	// The handle's own lock on its file.
	const uint64_t handle_locks = dbtest::locks_held(e.dbenv.get());
	for (uint32_t how : {0u, (uint32_t)DB_POSITION}) {
		SCOPED_TRACE(how);
		DBC *c = nullptr, *copy = nullptr, *again = nullptr;
		ASSERT_EQ(t.dbp->cursor(t.dbp, nullptr, &c, 0), 0);
		DBT k = dbt("k00100"), d = dbt("");
		ASSERT_EQ(c->get(c, &k, &d, DB_SET_RANGE), 0);
		ASSERT_EQ(c->dup(c, &copy, how), 0);
		EXPECT_EQ(copy->locker, c->locker);
		ASSERT_EQ(c->close(c), 0);
		// The slot c had, and a copy of the copy, which shares its locker.
		ASSERT_EQ(t.dbp->cursor(t.dbp, nullptr, &again, 0), 0);
		EXPECT_NE(again->locker, copy->locker);
		DBC *second = nullptr;
		ASSERT_EQ(copy->dup(copy, &second, how), 0);
		ASSERT_EQ(copy->close(copy), 0);
		DBC *third = nullptr;
		ASSERT_EQ(t.dbp->cursor(t.dbp, nullptr, &third, 0), 0);
		EXPECT_NE(third->locker, second->locker);
		EXPECT_NE(third->locker, again->locker);
		// All of them still read and step.
		for (DBC *x : {again, second, third}) {
			DBT kk = dbt("k01500"), dd = dbt("");
			EXPECT_EQ(x->get(x, &kk, &dd, DB_SET_RANGE), 0);
			EXPECT_EQ(x->get(x, &kk, &dd, DB_NEXT), 0);
			EXPECT_EQ(str(kk), "k01501");
		}
		for (DBC *x : {again, second, third})
			ASSERT_EQ(x->close(x), 0);
		EXPECT_EQ(dbtest::locks_held(e.dbenv.get()), handle_locks);
	}

	// Threads that close a cursor before its copy, beside threads that
	// open cursors of their own, each step under its own locker.
	std::vector<std::thread> threads;
	std::atomic<int> failures{0};
	for (int n = 0; n < 4; n++)
		threads.emplace_back([&, n] {
			for (int i = 0; i < 300; i++) {
				DBC *c = nullptr, *copy = nullptr;
				if (t.dbp->cursor(t.dbp, nullptr, &c, 0) != 0) {
					++failures;
					return;
				}
				char at[16];
				snprintf(at, sizeof(at), "k%05d",
				    (i * 37 + n * 500) % 1990);
				DBT k = dbt(at), d = dbt("");
				int ret = c->get(c, &k, &d, DB_SET_RANGE);
				if (ret == 0 && n % 2 == 0) {
					ret = c->dup(c, &copy, DB_POSITION);
					if (c->close(c) != 0)
						++failures;
					c = copy;
				}
				for (int s = 0; ret == 0 && s < 40; s++)
					ret = c->get(c, &k, &d, DB_NEXT);
				if ((ret != 0 && ret != DB_NOTFOUND) ||
				    c->close(c) != 0)
					++failures;
			}
		});
	for (auto &th : threads)
		th.join();
	EXPECT_EQ(failures.load(), 0);
	EXPECT_EQ(dbtest::locks_held(e.dbenv.get()), handle_locks);
}
