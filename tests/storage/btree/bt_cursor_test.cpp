// The B-tree cursor through the handle's operations: every get code,
// deletes that only mark an item until its last cursor leaves, sorted and
// unsorted duplicates with each put code, overflow and partial items, the
// last-insert hint, and a model test against std::multimap on 512-byte
// pages where splits, page removal and overflow chains happen.
#include "bt_core_support.h"

#include <map>
#include <random>

using namespace btcore;

namespace {

std::string
k3(int i)
{
	char b[16];
	snprintf(b, sizeof(b), "k%03d", i);
	return b;
}

TEST(BtreeCursorGet, CodesOnUniqueKeys)
{
	PageEnv e;
	Tree t(e, "g.db");
	ASSERT_EQ(t.open_ret, 0) << e.cap.all_errors();
	for (int i = 10; i <= 50; i += 10)
		ASSERT_EQ(t.put(k3(i), "d" + std::to_string(i)), 0);

	struct {
		uint32_t op;
		const char *key;	// Search key, or null.
		const char *data;	// Search data, or null.
		int ret;
		const char *found;	// "key=data" found.
	} cases[] = {
	    {DB_FIRST, nullptr, nullptr, 0, "k010=d10"},
	    {DB_LAST, nullptr, nullptr, 0, "k050=d50"},
	    {DB_NEXT, nullptr, nullptr, 0, "k010=d10"},
	    {DB_PREV, nullptr, nullptr, 0, "k050=d50"},
	    {DB_NEXT_NODUP, nullptr, nullptr, 0, "k010=d10"},
	    {DB_PREV_NODUP, nullptr, nullptr, 0, "k050=d50"},
	    {DB_SET, "k030", nullptr, 0, "k030=d30"},
	    {DB_SET, "k031", nullptr, DB_NOTFOUND, nullptr},
	    {DB_SET_RANGE, "k031", nullptr, 0, "k040=d40"},
	    {DB_SET_RANGE, "k000", nullptr, 0, "k010=d10"},
	    {DB_SET_RANGE, "k051", nullptr, DB_NOTFOUND, nullptr},
	    {DB_GET_BOTH, "k020", "d20", 0, "k020=d20"},
	    {DB_GET_BOTH, "k020", "d21", DB_NOTFOUND, nullptr},
	    {DB_GET_BOTH_RANGE, "k020", "d20", 0, "k020=d20"},
	};
	for (const auto &c : cases) {
		DBC *dbc = t.cursor();
		std::string k = c.key ? c.key : "", d = c.data ? c.data : "";
		std::string got;
		EXPECT_EQ(cget(dbc, c.op, &got, c.key ? &k : nullptr,
		    c.data ? &d : nullptr), c.ret) << c.op << " " << k;
		if (c.found != nullptr) {
			EXPECT_EQ(got, c.found) << c.op << " " << k;
		}
		EXPECT_EQ(dbc->close(dbc), 0);
	}

	// Steps from a position, and their ends.
	DBC *dbc = t.cursor();
	std::string got, k = "k020";
	ASSERT_EQ(cget(dbc, DB_SET, &got, &k), 0);
	EXPECT_EQ(cget(dbc, DB_NEXT, &got), 0);
	EXPECT_EQ(got, "k030=d30");
	EXPECT_EQ(cget(dbc, DB_PREV, &got), 0);
	EXPECT_EQ(cget(dbc, DB_PREV, &got), 0);
	EXPECT_EQ(got, "k010=d10");
	EXPECT_EQ(cget(dbc, DB_PREV, &got), DB_NOTFOUND);
	EXPECT_EQ(cget(dbc, DB_NEXT_DUP, &got), DB_NOTFOUND);
	EXPECT_EQ(cget(dbc, DB_CURRENT, &got), 0);
	EXPECT_EQ(got, "k010=d10");
	EXPECT_EQ(dbc->close(dbc), 0);
}

TEST(BtreeCursorGet, EmptyAndDeletedTrees)
{
	PageEnv e;
	Tree t(e, "e.db");
	ASSERT_EQ(t.open_ret, 0);
	DBC *dbc = t.cursor();
	std::string got;
	EXPECT_EQ(cget(dbc, DB_FIRST, &got), DB_NOTFOUND);
	EXPECT_EQ(cget(dbc, DB_LAST, &got), DB_NOTFOUND);
	EXPECT_EQ(cget(dbc, DB_NEXT, &got), DB_NOTFOUND);
	EXPECT_EQ(dbc->close(dbc), 0);

	// Items marked deleted but still on the page are passed over.
	ASSERT_EQ(t.put("a", "1"), 0);
	ASSERT_EQ(t.put("b", "2"), 0);
	DBC *c1 = t.cursor(), *c2 = t.cursor();
	ASSERT_EQ(cget(c1, DB_FIRST, &got), 0);
	ASSERT_EQ(cget(c2, DB_LAST, &got), 0);
	EXPECT_EQ(c1->del(c1, 0), 0);
	EXPECT_EQ(c2->del(c2, 0), 0);
	EXPECT_EQ(c2->del(c2, 0), DB_KEYEMPTY);
	EXPECT_EQ(cget(c1, DB_CURRENT, &got), DB_KEYEMPTY);
	DBC *c3 = t.cursor();
	EXPECT_EQ(cget(c3, DB_FIRST, &got), DB_NOTFOUND);
	EXPECT_EQ(cget(c3, DB_LAST, &got), DB_NOTFOUND);
	EXPECT_EQ(c3->close(c3), 0);
	EXPECT_EQ(c1->close(c1), 0);
	EXPECT_EQ(c2->close(c2), 0);
	// The last cursors gone, the items are gone from the page.
	PAGE *h = t.page(t.bt()->bt_root);
	EXPECT_EQ(NUM_ENT(h), 0u);
	t.unpin(h);
}

TEST(BtreeCursorDelete, TwoCursorsOnOneItem)
{
	PageEnv e;
	Tree t(e, "d.db");
	ASSERT_EQ(t.open_ret, 0);
	for (const char *k : {"a", "b", "c"})
		ASSERT_EQ(t.put(k, std::string("v") + k), 0);
	std::string got, b = "b";
	DBC *c1 = t.cursor(), *c2 = t.cursor();
	ASSERT_EQ(cget(c1, DB_SET, &got, &b), 0);
	ASSERT_EQ(cget(c2, DB_SET, &got, &b), 0);
	ASSERT_EQ(c1->del(c1, 0), 0);
	// Both see the deletion; another get from there moves on.
	EXPECT_EQ(cget(c2, DB_CURRENT, &got), DB_KEYEMPTY);
	EXPECT_EQ(c1->close(c1), 0);
	PAGE *h = t.page(t.bt()->bt_root);
	EXPECT_EQ(NUM_ENT(h), 6u);	// c2 still stands on it.
	t.unpin(h);
	EXPECT_EQ(cget(c2, DB_NEXT, &got), 0);
	EXPECT_EQ(got, "c=vc");
	EXPECT_EQ(c2->close(c2), 0);
	h = t.page(t.bt()->bt_root);
	EXPECT_EQ(NUM_ENT(h), 4u);
	t.unpin(h);
	EXPECT_EQ(t.get("b", nullptr), DB_NOTFOUND);
}

// The data of one key in cursor order.
std::vector<std::string>
dups_of(Tree &t, const std::string &key)
{
	std::vector<std::string> v;
	DBC *c = t.cursor();
	std::string got;
	int ret = cget(c, DB_SET, &got, &key);
	while (ret == 0) {
		v.push_back(got.substr(got.find('=') + 1));
		ret = cget(c, DB_NEXT_DUP, &got);
	}
	EXPECT_EQ(c->close(c), 0);
	return v;
}

TEST(BtreeDuplicates, UnsortedPutCodes)
{
	PageEnv e;
	Tree t(e, "u.db", DB_BTREE,
	    [](DB *d) { ASSERT_EQ(d->set_flags(d, DB_DUP), 0); });
	ASSERT_EQ(t.open_ret, 0);
	ASSERT_EQ(t.put("a", "0"), 0);
	ASSERT_EQ(t.put("k", "2"), 0);
	ASSERT_EQ(t.put("k", "3"), 0);
	ASSERT_EQ(t.put("z", "9"), 0);
	DBC *c = t.cursor();
	EXPECT_EQ(cput(c, "k", "1", DB_KEYFIRST), 0);
	EXPECT_EQ(cput(c, "k", "4", DB_KEYLAST), 0);
	std::string got, k = "k", d = "3";
	ASSERT_EQ(cget(c, DB_GET_BOTH, &got, &k, &d), 0);
	EXPECT_EQ(cput(c, "", "2.5", DB_BEFORE), 0);
	EXPECT_EQ(cput(c, "", "2.7", DB_AFTER), 0);
	ASSERT_EQ(cget(c, DB_CURRENT, &got), 0);
	EXPECT_EQ(got, "k=2.7");
	EXPECT_EQ(cput(c, "", "2.75", DB_CURRENT), 0);
	EXPECT_EQ(c->close(c), 0);
	EXPECT_EQ(dups_of(t, "k"),
	    (std::vector<std::string>{"1", "2", "2.5", "2.75", "3", "4"}));
	EXPECT_EQ(t.put("k", "x", DB_NOOVERWRITE), DB_KEYEXIST);

	// Counts and steps over the set.
	c = t.cursor();
	ASSERT_EQ(cget(c, DB_SET, &got, &k), 0);
	db_recno_t n = 0;
	EXPECT_EQ(c->count(c, &n, 0), 0);
	EXPECT_EQ(n, 6u);
	EXPECT_EQ(cget(c, DB_NEXT_NODUP, &got), 0);
	EXPECT_EQ(got, "z=9");
	EXPECT_EQ(cget(c, DB_PREV_NODUP, &got), 0);
	EXPECT_EQ(got, "k=4");
	EXPECT_EQ(cget(c, DB_PREV_DUP, &got), 0);
	EXPECT_EQ(got, "k=3");
	EXPECT_EQ(c->close(c), 0);
}

TEST(BtreeDuplicates, SortedPutCodes)
{
	PageEnv e;
	Tree t(e, "s.db", DB_BTREE,
	    [](DB *d) { ASSERT_EQ(d->set_flags(d, DB_DUPSORT), 0); });
	ASSERT_EQ(t.open_ret, 0);
	for (const char *d : {"c", "a", "e", "b"})
		ASSERT_EQ(t.put("k", d), 0);
	EXPECT_EQ(dups_of(t, "k"),
	    (std::vector<std::string>{"a", "b", "c", "e"}));

	e.cap.errors.clear();
	EXPECT_EQ(t.put("k", "c"), DB_KEYEXIST);
	EXPECT_TRUE(e.cap.has_error(
	    "Duplicate data items are not supported with sorted data"));
	e.cap.errors.clear();
	EXPECT_EQ(t.put("k", "c", DB_NODUPDATA), DB_KEYEXIST);
	EXPECT_TRUE(e.cap.errors.empty()) << e.cap.all_errors();
	EXPECT_EQ(t.put("k", "c", DB_OVERWRITE_DUP), 0);

	DBC *c = t.cursor();
	std::string got, k = "k", d = "d";
	EXPECT_EQ(cget(c, DB_GET_BOTH_RANGE, &got, &k, &d), 0);
	EXPECT_EQ(got, "k=e");
	d = "f";
	EXPECT_EQ(cget(c, DB_GET_BOTH_RANGE, &got, &k, &d), DB_NOTFOUND);
	d = "b";
	EXPECT_EQ(cget(c, DB_GET_BOTH, &got, &k, &d), 0);
	// A replace must keep the order.
	e.cap.errors.clear();
	EXPECT_EQ(cput(c, "", "z", DB_CURRENT), EINVAL);
	EXPECT_TRUE(e.cap.has_error(
	    "Existing data sorts differently from put data"));
	// An equal pair marked deleted is replaced without error.
	EXPECT_EQ(c->del(c, 0), 0);
	EXPECT_EQ(c->close(c), 0);
	c = t.cursor();
	d = "a";
	ASSERT_EQ(cget(c, DB_GET_BOTH, &got, &k, &d), 0);
	EXPECT_EQ(t.put("k", "b"), 0);
	EXPECT_EQ(c->close(c), 0);
	EXPECT_EQ(dups_of(t, "k"),
	    (std::vector<std::string>{"a", "b", "c", "e"}));
}

TEST(BtreeDuplicates, BigSetMovesToItsOwnTree)
{
	PageEnv e;
	// Unsorted sets move to a recno tree, sorted ones to a B-tree.
	for (uint32_t flag : {DB_DUP, DB_DUPSORT}) {
		std::string name = flag == DB_DUP ? "m1.db" : "m2.db";
		Tree t(e, name.c_str(), DB_BTREE, [&](DB *d) {
			ASSERT_EQ(d->set_flags(d, flag), 0);
			ASSERT_EQ(d->set_pagesize(d, 512), 0);
		});
		ASSERT_EQ(t.open_ret, 0);
		std::vector<std::string> want;
		for (int i = 0; i < 40; ++i) {
			std::string d = "dup" + k3(i);
			ASSERT_EQ(t.put("key", d), 0) << i << e.cap.all_errors();
			want.push_back(d);
		}
		ASSERT_EQ(t.put("after", "x"), 0);
		EXPECT_EQ(dups_of(t, "key"), want) << name;
		PAGE *h = t.page(t.bt()->bt_root);
		bool dupref = false;
		for (uint32_t i = 1; i < NUM_ENT(h); i += 2)
			dupref |= B_TYPE(GET_BLEAF(t.dbp, h, i)->type) ==
			    B_DUPREF;
		t.unpin(h);
		EXPECT_TRUE(dupref) << name;
		DBC *c = t.cursor();
		std::string got, k = "key";
		ASSERT_EQ(cget(c, DB_SET, &got, &k), 0);
		db_recno_t n = 0;
		EXPECT_EQ(c->count(c, &n, 0), 0);
		EXPECT_EQ(n, 40u);
		EXPECT_EQ(c->close(c), 0);
		std::string v;
		EXPECT_EQ(t.get("after", &v), 0);
		EXPECT_EQ(v, "x");
	}
}

TEST(BtreeItems, OverflowPartialAndReplace)
{
	PageEnv e;
	Tree t(e, "o.db", DB_BTREE,
	    [](DB *d) { ASSERT_EQ(d->set_pagesize(d, 512), 0); });
	ASSERT_EQ(t.open_ret, 0);
	std::string big(3000, 'b');
	for (size_t i = 0; i < big.size(); ++i)
		big[i] = (char)('a' + i % 26);
	ASSERT_EQ(t.put("big", big), 0);
	ASSERT_EQ(t.put(std::string(700, 'K'), "small"), 0);
	std::string v;
	ASSERT_EQ(t.get("big", &v), 0);
	EXPECT_EQ(v, big);
	ASSERT_EQ(t.get(std::string(700, 'K'), &v), 0);
	EXPECT_EQ(v, "small");

	// A partial put beyond the end pads with zero bytes.
	ASSERT_EQ(t.put("p", "abc"), 0);
	DBT key = dbt("p"), data = dbt("XY");
	data.flags = DB_DBT_PARTIAL;
	data.doff = 5;
	data.dlen = 0;
	ASSERT_EQ(t.dbp->put(t.dbp, nullptr, &key, &data, 0), 0)
	    << e.cap.all_errors();
	ASSERT_EQ(t.get("p", &v), 0);
	EXPECT_EQ(v, std::string("abc\0\0XY", 7));

	// In place on the page: same slot, same page.
	PAGE *h = t.page(t.bt()->bt_root);
	uint32_t n = NUM_ENT(h);
	t.unpin(h);
	ASSERT_EQ(t.put("p", "same size"), 0);
	ASSERT_EQ(t.put("p", "a longer replacement"), 0);
	h = t.page(t.bt()->bt_root);
	EXPECT_EQ(NUM_ENT(h), n);
	t.unpin(h);
	ASSERT_EQ(t.get("p", &v), 0);
	EXPECT_EQ(v, "a longer replacement");
	// A big item replaced by a small one and back.
	ASSERT_EQ(t.put("big", "tiny"), 0);
	ASSERT_EQ(t.get("big", &v), 0);
	EXPECT_EQ(v, "tiny");
	ASSERT_EQ(t.put("big", big), 0);
	ASSERT_EQ(t.get("big", &v), 0);
	EXPECT_EQ(v, big);
}

TEST(BtreeItems, AppendsUseTheLastInsertHint)
{
	PageEnv e;
	Tree t(e, "h.db", DB_BTREE,
	    [](DB *d) { ASSERT_EQ(d->set_pagesize(d, 512), 0); });
	ASSERT_EQ(t.open_ret, 0);
	for (int i = 0; i < 300; ++i) {
		ASSERT_EQ(t.put(k3(i), "v"), 0);
		// The hint names the last leaf: the page after no other.
		db_pgno_t hint = t.bt()->bt_lpgno;
		ASSERT_NE(hint, 0u) << i;
		PAGE *h = t.page(hint);
		EXPECT_EQ(NEXT_PGNO(h), 0u) << i;
		t.unpin(h);
	}
	// A stale hint (a page that is no leaf) falls back to the search.
	t.bt()->bt_lpgno = 0 + t.bt()->bt_root;
	ASSERT_EQ(t.put(k3(999), "v"), 0);
	std::string v;
	EXPECT_EQ(t.get(k3(999), &v), 0);
	EXPECT_EQ(t.scan().size(), 301u);
}

// Random puts, deletes and cursor deletes against a multimap, on small
// pages, with and without duplicates.
TEST(BtreeModel, AgainstMultimap)
{
	for (uint32_t flag : {0u, (uint32_t)DB_DUP, (uint32_t)DB_DUPSORT}) {
		PageEnv e;
		Tree t(e, "model.db", DB_BTREE, [&](DB *d) {
			// Unsorted sets stay on their pages: room for them.
			ASSERT_EQ(d->set_pagesize(d,
			    flag == DB_DUP ? 4096 : 512), 0);
			if (flag != 0) {
				ASSERT_EQ(d->set_flags(d, flag), 0);
			}
		});
		ASSERT_EQ(t.open_ret, 0);
		std::mt19937 rng(7 + flag);
		std::multimap<std::string, std::string> m;
		for (int step = 0; step < 3000; ++step) {
			int r = (int)(rng() % 10);
			std::string k = k3((int)(rng() % 200));
			if (r < 6) {
				std::string d = std::to_string(rng() % 50);
				if (rng() % 20 == 0)
					d += std::string(300, 'x');
				if (flag == 0)
					m.erase(k);
				else {
					auto range = m.equal_range(k);
					bool have = false;
					for (auto it = range.first;
					    it != range.second; ++it)
						have |= it->second == d;
					if (have && flag == DB_DUPSORT) {
						EXPECT_EQ(t.put(k, d,
						    DB_NODUPDATA), DB_KEYEXIST);
						continue;
					}
				}
				ASSERT_EQ(t.put(k, d), 0) << e.cap.all_errors();
				m.emplace(k, d);
			} else if (r < 9) {
				EXPECT_EQ(t.del(k), m.count(k) ? 0 :
				    DB_NOTFOUND) << k;
				m.erase(k);
			} else {
				// A cursor delete of the first duplicate.
				DBC *c = t.cursor();
				std::string got;
				int ret = cget(c, DB_SET, &got, &k);
				EXPECT_EQ(ret, m.count(k) ? 0 : DB_NOTFOUND);
				if (ret == 0) {
					ASSERT_EQ(c->del(c, 0), 0);
					std::string d =
					    got.substr(got.find('=') + 1);
					auto range = m.equal_range(k);
					for (auto it = range.first;
					    it != range.second; ++it)
						if (it->second == d) {
							m.erase(it);
							break;
						}
				}
				ASSERT_EQ(c->close(c), 0);
			}
		}
		auto got = t.scan();
		std::vector<std::pair<std::string, std::string>> want;
		if (flag == DB_DUPSORT) {
			std::map<std::string, std::multiset<std::string>> s;
			for (auto &p : m)
				s[p.first].insert(p.second);
			for (auto &p : s)
				for (auto &d : p.second)
					want.emplace_back(p.first, d);
		} else
			want.assign(m.begin(), m.end());
		if (flag == DB_DUP) {
			// Unsorted sets keep insertion order: compare sorted.
			std::sort(got.begin(), got.end());
			std::sort(want.begin(), want.end());
		}
		EXPECT_EQ(got, want) << "flag " << flag;
	}
}

} // namespace

namespace {

// Changes inside a transaction: an abort takes every kind back (inserts
// that split pages, replaces, overflow items, cursor deletes), a commit
// keeps them across a reopen.
TEST(BtreeTxn, AbortUndoesCommitKeeps)
{
	PageEnv e;
	std::map<std::string, std::string> kept;
	{
		Tree t(e, "t.db", DB_BTREE, [](DB *d) {
			ASSERT_EQ(d->set_pagesize(d, 512), 0);
		}, DB_CREATE | DB_AUTO_COMMIT);
		ASSERT_EQ(t.open_ret, 0) << e.cap.all_errors();
		DB_TXN *txn = e.begin();
		for (int i = 0; i < 100; i += 2) {
			kept[k3(i)] = "c" + std::to_string(i);
			ASSERT_EQ(t.put(k3(i), kept[k3(i)], 0, txn), 0);
		}
		ASSERT_EQ(txn->commit(txn, 0), 0);

		txn = e.begin();
		for (int i = 1; i < 100; i += 2)
			ASSERT_EQ(t.put(k3(i), std::string(200, 'a'), 0, txn), 0)
			    << e.cap.all_errors();
		ASSERT_EQ(t.put(k3(10), "replaced", 0, txn), 0);
		ASSERT_EQ(t.put(k3(12), std::string(1000, 'o'), 0, txn), 0);
		DBC *c = t.cursor(txn);
		std::string got, k = k3(20);
		ASSERT_EQ(cget(c, DB_SET, &got, &k), 0);
		ASSERT_EQ(c->del(c, 0), 0);
		ASSERT_EQ(c->close(c), 0);
		ASSERT_EQ(txn->abort(txn), 0) << e.cap.all_errors();

		std::vector<std::pair<std::string, std::string>> want(
		    kept.begin(), kept.end());
		EXPECT_EQ(t.scan(), want);
	}
	Tree t(e, "t.db", DB_UNKNOWN, nullptr, 0);
	ASSERT_EQ(t.open_ret, 0) << e.cap.all_errors();
	std::vector<std::pair<std::string, std::string>> want(kept.begin(),
	    kept.end());
	EXPECT_EQ(t.scan(), want);
}

} // namespace

namespace {

// Long keys on small pages make a tree deeper than the cursor's inline
// stack: puts into a record-counting tree keep every level, so the stack
// grows; every key is found and record numbers count from the left.
TEST(BtreeSearch, DeepTreeGrowsTheStack)
{
	PageEnv e;
	Tree t(e, "deep.db", DB_BTREE, [](DB *d) {
		ASSERT_EQ(d->set_pagesize(d, 512), 0);
		ASSERT_EQ(d->set_flags(d, DB_RECNUM), 0);
	});
	ASSERT_EQ(t.open_ret, 0);
	std::vector<std::string> keys;
	for (int i = 0; i < 1500; ++i)
		keys.push_back(std::string(100, 'a' + i % 26) + k3(i));
	std::mt19937 rng(3);
	std::shuffle(keys.begin(), keys.end(), rng);
	for (auto &k : keys)
		ASSERT_EQ(t.put(k, "v"), 0) << e.cap.all_errors();
	PAGE *root = t.page(t.bt()->bt_root);
	EXPECT_GT(root->level, BT_STACK_INLINE) << "levels";
	t.unpin(root);
	std::sort(keys.begin(), keys.end());
	for (size_t i = 0; i < keys.size(); i += 97) {
		std::string v;
		EXPECT_EQ(t.get(keys[i], &v), 0) << i;
		DBC *c = t.cursor();
		db_recno_t rn = (db_recno_t)(i + 1);
		DBT k, d;
		memset(&k, 0, sizeof(k));
		memset(&d, 0, sizeof(d));
		k.data = &rn;
		k.size = sizeof(rn);
		ASSERT_EQ(c->get(c, &k, &d, DB_SET_RECNO), 0) << i;
		EXPECT_EQ(str(k), keys[i]);
		EXPECT_EQ(c->close(c), 0);
	}
}

} // namespace
