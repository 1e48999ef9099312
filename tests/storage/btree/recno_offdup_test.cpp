// Unsorted duplicate sets too big for their page live in an off-page
// recno tree: random puts (at either end of the set, before, after and
// over a cursor's duplicate), deletes and steps through several cursors,
// against a vector, on 512-byte pages so that the duplicate tree splits.
#include "bt_core_support.h"

#include <random>

using namespace btcore;
using namespace dbtest;

namespace {

// The duplicates of key in cursor order.
std::vector<std::string>
dups(Tree &t, const std::string &key, DB_TXN *txn)
{
	std::vector<std::string> out;
	DBC *c = t.cursor(txn);
	std::string got;
	int ret = cget(c, DB_SET, &got, &key);
	while (ret == 0) {
		out.push_back(got.substr(key.size() + 1));
		ret = cget(c, DB_NEXT_DUP, &got);
	}
	EXPECT_EQ(ret, DB_NOTFOUND);
	EXPECT_EQ(c->close(c), 0);
	return out;
}

} // namespace

TEST(RecnoOffPageDups, UnsortedSetAgainstAVector)
{
	PageEnv e;
	Tree t(e, "d.db", DB_BTREE, [](DB *d) {
		ASSERT_EQ(d->set_flags(d, DB_DUP), 0);
		ASSERT_EQ(d->set_pagesize(d, 512), 0);
	}, DB_CREATE | DB_AUTO_COMMIT);
	ASSERT_EQ(t.open_ret, 0);
	DB_TXN *txn = e.begin();
	const std::string key = "key";
	ASSERT_EQ(t.put("before", "b", 0, txn), 0);
	ASSERT_EQ(t.put("zafter", "z", 0, txn), 0);
	std::vector<std::string> m;
	int serial = 0;
	std::mt19937 rng(99);
	auto value = [&]() {
		return "d" + std::to_string(++serial) +
		    std::string(rng() % 40, 'a' + (char)(rng() % 26));
	};
	for (int i = 0; i < 30; ++i) {
		m.push_back(value());
		ASSERT_EQ(t.put(key, m.back(), 0, txn), 0) << e.cap.all_errors();
	}
	// The set went to a tree of its own.
	PAGE *h = t.page(t.bt()->bt_root);
	bool dupref = false;
	for (uint32_t i = 1; i < NUM_ENT(h); i += 2)
		dupref |= B_TYPE(GET_BLEAF(t.dbp, h, i)->type) == B_DUPREF;
	t.unpin(h);
	ASSERT_TRUE(dupref);
	ASSERT_EQ(dups(t, key, txn), m);

	struct MCursor {
		DBC *c;
		size_t pos;
		bool placed, deleted;
	};
	std::vector<MCursor> cs;
	for (int i = 0; i < 4; ++i)
		cs.push_back({t.cursor(txn), 0, false, false});
	auto shift_from = [&](size_t i, bool deleted_too) {
		for (MCursor &y : cs)
			if (y.placed && (y.pos > i ||
			    (y.pos == i && (deleted_too || !y.deleted))))
				++y.pos;
	};
	std::string got;
	for (int step = 0; step < 1500; ++step) {
		SCOPED_TRACE(step);
		MCursor &x = cs[rng() % cs.size()];
		int op = (int)(rng() % 9);
		if (m.size() < 10)
			op = rng() % 2;
		else if (m.size() > 200 && op < 2)
			op = 5;
		switch (op) {
		case 0: {	/* DB->put: the end of the set */
			std::string s = value();
			ASSERT_EQ(t.put(key, s, 0, txn), 0);
			m.push_back(s);
			break;
		}
		case 1: {	/* a cursor put DB_KEYFIRST: its front */
			std::string s = value();
			DBC *c = t.cursor(txn);
			ASSERT_EQ(cput(c, key, s, DB_KEYFIRST), 0);
			ASSERT_EQ(c->close(c), 0);
			m.insert(m.begin(), s);
			shift_from(0, false);
			break;
		}
		case 2: {	/* place the cursor on a duplicate */
			size_t i = rng() % m.size();
			ASSERT_EQ(cget(x.c, DB_GET_BOTH, &got, &key, &m[i]), 0);
			x = {x.c, i, true, false};
			break;
		}
		case 3: {	/* step within the set */
			if (!x.placed)
				break;
			bool next = rng() % 2;
			int ret = cget(x.c, next ? DB_NEXT_DUP : DB_PREV_DUP,
			    &got);
			size_t want = next ? (x.deleted ? x.pos : x.pos + 1) :
			    x.pos - 1;
			if ((next && want >= m.size()) || (!next && x.pos == 0)) {
				ASSERT_EQ(ret, DB_NOTFOUND);
				break;
			}
			ASSERT_EQ(ret, 0);
			ASSERT_EQ(got, key + "=" + m[want]);
			x.pos = want;
			x.deleted = false;
			break;
		}
		case 4:
		case 5: {	/* delete the cursor's duplicate */
			if (!x.placed || x.deleted)
				break;
			ASSERT_EQ(x.c->del(x.c, 0), 0);
			size_t i = x.pos;
			m.erase(m.begin() + (long)i);
			for (MCursor &y : cs) {
				if (!y.placed)
					continue;
				if (y.pos > i)
					--y.pos;
				else if (y.pos == i)
					y.deleted = true;
			}
			break;
		}
		case 6:
		case 7: {	/* before or after the cursor's duplicate */
			if (!x.placed || x.deleted)
				break;
			bool before = rng() % 2;
			std::string s = value();
			ASSERT_EQ(cput(x.c, "", s, before ? DB_BEFORE : DB_AFTER),
			    0);
			size_t i = before ? x.pos : x.pos + 1;
			m.insert(m.begin() + (long)i, s);
			shift_from(i, !before);
			x.pos = i;
			break;
		}
		case 8: {	/* replace the cursor's duplicate */
			if (!x.placed || x.deleted)
				break;
			std::string s = value();
			ASSERT_EQ(cput(x.c, "", s, DB_CURRENT), 0);
			m[x.pos] = s;
			break;
		}
		}
		for (size_t ci = 0; ci < cs.size(); ++ci) {
			MCursor &y = cs[ci];
			if (!y.placed)
				continue;
			int ret = cget(y.c, DB_CURRENT, &got);
			if (y.deleted)
				ASSERT_EQ(ret, DB_KEYEMPTY) << "cursor " << ci;
			else {
				ASSERT_EQ(ret, 0) << "cursor " << ci;
				ASSERT_EQ(got, key + "=" + m[y.pos])
				    << "cursor " << ci;
			}
		}
		if (step % 100 == 0) {
			ASSERT_EQ(dups(t, key, txn), m);
			DBC *c = t.cursor(txn);
			db_recno_t n = 0;
			ASSERT_EQ(cget(c, DB_SET, &got, &key), 0);
			ASSERT_EQ(c->count(c, &n, 0), 0);
			EXPECT_EQ(n, m.size());
			ASSERT_EQ(c->close(c), 0);
		}
	}
	// The duplicate tree grew past one page.
	h = t.page(t.bt()->bt_root);
	db_pgno_t droot = PGNO_INVALID;
	for (uint32_t i = 1; i < NUM_ENT(h); i += 2)
		if (B_TYPE(GET_BLEAF(t.dbp, h, i)->type) == B_DUPREF)
			droot = GET_BOVFLREF(t.dbp, h, i)->pgno;
	t.unpin(h);
	ASSERT_NE(droot, PGNO_INVALID);
	h = t.page(droot);
	EXPECT_EQ(TYPE(h), P_RECNO_INTERNAL);
	t.unpin(h);
	for (MCursor &x : cs)
		EXPECT_EQ(x.c->close(x.c), 0);
	EXPECT_EQ(txn->commit(txn, 0), 0);
	EXPECT_EQ(t.close(), 0);
	Tree again(e, "d.db", DB_BTREE, [](DB *d) {
		ASSERT_EQ(d->set_flags(d, DB_DUP), 0);
	}, 0);
	ASSERT_EQ(again.open_ret, 0);
	EXPECT_EQ(dups(again, key, nullptr), m);
	std::string v;
	EXPECT_EQ(again.get("zafter", &v), 0);
	EXPECT_EQ(v, "z");
}
