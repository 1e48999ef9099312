// DB->compact merging the parents of leaves in trees that keep record
// counts: recno trees, B-trees with record numbers, and the off-page
// duplicate trees of sorted and unsorted sets.  Thinned at random and
// compacted, a tree has fewer internal pages (and fewer levels where the
// rest fits under fewer parents), every record is at its number, the
// counts of every internal entry are those of its subtree, cursors of the
// compacting transaction stay on their records, an abort gives the tree
// back, and the file verifies clean.
#include <gtest/gtest.h>

#include "bt_core_support.h"
#include "model_tree_check.h"
#include "compact_util.h"

#include <atomic>
#include <functional>
#include <map>
#include <random>
#include <thread>

namespace {

using btcore::PageEnv;
using btcore::Tree;
using compacttest::Pairs;

DBT
recno_dbt(db_recno_t *r)
{
	DBT key;
	memset(&key, 0, sizeof(key));
	key.data = r;
	key.size = sizeof(*r);
	return key;
}

// -------------------------------------------------------------------------
// Trees searched by record number.

// The number of the record under cursor c (0 on an error).
db_recno_t
record_number(DBTYPE type, DBC *c)
{
	db_recno_t n = 0;
	DBT rk = recno_dbt(&n), rd;
	memset(&rd, 0, sizeof(rd));
	if (type == DB_BTREE) {
		rd = recno_dbt(&n);
		rd.ulen = sizeof(n);
		rd.flags = DB_DBT_USERMEM;
		return c->get(c, &rk, &rd, DB_GET_RECNO) == 0 ? n : 0;
	}
	memset(&rk, 0, sizeof(rk));
	if (c->get(c, &rk, &rd, DB_CURRENT) != 0 || rk.size != sizeof(n))
		return 0;
	memcpy(&n, rk.data, sizeof(n));
	return n;
}

// Every record of model m at its number, through DB->get and through a
// cursor that also tells the number; nothing past the last; the counts
// of the tree right.
void
check_records(DB *dbp, DBTYPE type, const std::vector<std::string> &m)
{
	uint32_t by_number = type == DB_BTREE ? DB_SET_RECNO : 0;
	DBC *c = nullptr;
	ASSERT_EQ(dbp->cursor(dbp, nullptr, &c, 0), 0);
	size_t bad = 0;
	for (size_t i = 0; i < m.size() && bad < 5; ++i) {
		db_recno_t r = (db_recno_t)i + 1;
		DBT key = recno_dbt(&r), data;
		memset(&data, 0, sizeof(data));
		int ret = dbp->get(dbp, nullptr, &key, &data, by_number);
		EXPECT_EQ(ret, 0) << r;
		EXPECT_EQ(ret == 0 ? btcore::str(data) : "", m[i]) << r;
		key = recno_dbt(&r);
		memset(&data, 0, sizeof(data));
		int cret = c->get(c, &key, &data, type == DB_BTREE ?
		    DB_SET_RECNO : DB_SET);
		EXPECT_EQ(cret, 0) << r;
		EXPECT_EQ(cret == 0 ? btcore::str(data) : "", m[i]) << r;
		EXPECT_EQ(record_number(type, c), r);
		if (ret != 0 || cret != 0 || btcore::str(data) != m[i])
			++bad;
	}
	ASSERT_EQ(c->close(c), 0);
	db_recno_t past = (db_recno_t)m.size() + 1;
	DBT key = recno_dbt(&past), data;
	memset(&data, 0, sizeof(data));
	EXPECT_EQ(dbp->get(dbp, nullptr, &key, &data, by_number),
	    DB_NOTFOUND);
	EXPECT_EQ(compacttest::stat_of(dbp).st_key_count, m.size());
	EXPECT_EQ(btproof::tree_fault(dbp), "");
}

// Delete, in a few transactions, the records of model m (in number
// order) that drop names, from the end down, so that the numbers of those
// to go are known; m keeps the rest.
void
drop_records(DB_ENV *dbenv, DB *dbp, DBTYPE type, std::vector<std::string> *m,
    const std::function<bool(size_t)> &drop)
{
	DB_TXN *txn = nullptr;
	ASSERT_EQ(dbenv->txn_begin(dbenv, nullptr, &txn, 0), 0);
	for (size_t i = m->size(); i-- > 0;) {
		if (!drop(i))
			continue;
		db_recno_t r = (db_recno_t)i + 1;
		std::string ks = (*m)[i].substr(0, 9);
		DBT key = type == DB_BTREE ? btcore::dbt(ks) : recno_dbt(&r);
		ASSERT_EQ(dbp->del(dbp, txn, &key, 0), 0);
		m->erase(m->begin() + (long)i);
		if (i % 2000 == 0) {
			ASSERT_EQ(txn->commit(txn, 0), 0);
			ASSERT_EQ(dbenv->txn_begin(dbenv, nullptr, &txn, 0), 0);
		}
	}
	ASSERT_EQ(txn->commit(txn, 0), 0);
}

// Fill dbp (a renumbering recno tree or a B-tree, keeping record numbers
// or not) with n records in order and delete those past keep at random;
// *m holds the records left in number order.
void
fill_records(DB_ENV *dbenv, DB *dbp, DBTYPE type, int n, double keep,
    uint32_t seed, std::vector<std::string> *m)
{
	std::mt19937 rng(seed);
	std::uniform_real_distribution<double> u(0, 1);
	DB_TXN *txn = nullptr;
	ASSERT_EQ(dbenv->txn_begin(dbenv, nullptr, &txn, 0), 0);
	for (int i = 0; i < n; ++i) {
		// The B-tree's key leads its data: the model keeps both in
		// one string.
		std::string d = compacttest::key_of(i) + "=" +
		    std::string(8 + i % 13, 'a' + i % 26);
		std::string ks = d.substr(0, 9);
		db_recno_t r = 0;
		DBT key = type == DB_BTREE ? btcore::dbt(ks) : recno_dbt(&r);
		DBT data = btcore::dbt(d);
		// The number of an appended record comes back in the key.
		if (type == DB_RECNO) {
			key.ulen = key.size;
			key.flags = DB_DBT_USERMEM;
		}
		ASSERT_EQ(dbp->put(dbp, txn, &key, &data,
		    type == DB_BTREE ? 0 : DB_APPEND), 0);
		m->push_back(d);
		if (i % 2000 == 1999) {
			ASSERT_EQ(txn->commit(txn, 0), 0);
			ASSERT_EQ(dbenv->txn_begin(dbenv, nullptr, &txn, 0), 0);
		}
	}
	ASSERT_EQ(txn->commit(txn, 0), 0);
	drop_records(dbenv, dbp, type, m,
	    [&](size_t) { return u(rng) >= keep; });
}

// A renumbering recno tree or a B-tree keeping record numbers, filled in
// order and thinned at random; the model holds the records in number
// order.
struct RecordTree {
	PageEnv e;
	Tree t;
	DBTYPE type;
	bool recnum;
	std::vector<std::string> m;

	// A B-tree without record numbers when recnum is false.
	explicit RecordTree(DBTYPE ty, bool rn = true)
	    : t(e, "r.db", ty, [ty, rn](DB *dbp) {
		    ASSERT_EQ(dbp->set_pagesize(dbp, 512), 0);
		    if (ty == DB_RECNO || rn) {
			    ASSERT_EQ(dbp->set_flags(dbp, ty == DB_RECNO ?
				DB_RENUMBER : DB_RECNUM), 0);
		    }
	    }, DB_CREATE | DB_AUTO_COMMIT), type(ty), recnum(rn)
	{
	}

	void fill(int n, double keep, uint32_t seed)
	{
		fill_records(e.dbenv.get(), t.dbp, type, n, keep, seed, &m);
	}

	void drop(const std::function<bool(size_t)> &pred)
	{
		drop_records(e.dbenv.get(), t.dbp, type, &m, pred);
	}

	db_recno_t number_of(DBC *c) const { return record_number(type, c); }

	void check()
	{
		if (type == DB_RECNO || recnum)
			check_records(t.dbp, type, m);
		else {
			Pairs want;
			for (const std::string &d : m)
				want.emplace_back(d.substr(0, 9), d);
			EXPECT_TRUE(t.scan() == want);
			EXPECT_EQ(btproof::tree_fault(t.dbp), "");
		}
		compacttest::verify_clean(t, e, "r.db");
	}
};
// A recno tree and a B-tree with record numbers, of 3 levels with a few
// or many parents of leaves, thinned to an eighth, a third or a half and
// compacted (with and without shrinking): fewer internal pages, the root
// a level lower where the leaves left fit under one parent, every record
// at its number.
TEST(CompactInternal, RecordNumberTreesLoseInternalPages)
{
	struct Case {
		const char *name;
		DBTYPE type;
		int records;
		double keep;
		uint32_t flags;
		bool fewer_levels;
	} cases[] = {
		{"recno, 3 levels", DB_RECNO, 1500, 0.35, 0, true},
		{"recno, many parents, shrink", DB_RECNO, 8000, 0.5,
		    DB_COMPACT_SHRINK, false},
		{"btree, 3 levels, shrink", DB_BTREE, 1200, 0.12,
		    DB_COMPACT_SHRINK, true},
		{"btree, many parents", DB_BTREE, 6000, 0.5, 0, false},
	};
	for (const Case &k : cases) {
		SCOPED_TRACE(k.name);
		RecordTree f(k.type);
		ASSERT_EQ(f.t.open_ret, 0);
		f.fill(k.records, k.keep, (uint32_t)k.records);
		BT_STATISTICS before = compacttest::stat_of(f.t.dbp);
		ASSERT_GE(before.st_levels, 3u);

		DB_COMPACT c;
		memset(&c, 0, sizeof(c));
		ASSERT_EQ(f.t.dbp->compact(f.t.dbp, nullptr, nullptr, nullptr,
		    &c, k.flags, nullptr), 0) << f.e.cap.all_errors();
		BT_STATISTICS after = compacttest::stat_of(f.t.dbp);
		EXPECT_LT(after.st_internal_pages, before.st_internal_pages);
		// Half the leaves or fewer are left: a quarter of the
		// internal pages go at least.
		EXPECT_LE(after.st_internal_pages, (before.st_internal_pages -
		    1) * 3 / 4 + 1) << "from " << before.st_internal_pages;
		if (k.fewer_levels) {
			EXPECT_LT(after.st_levels, before.st_levels);
			EXPECT_EQ(c.levels_removed,
			    before.st_levels - after.st_levels);
		}
		EXPECT_EQ(before.st_leaf_pages + before.st_internal_pages -
		    after.st_leaf_pages - after.st_internal_pages,
		    c.pages_freed);
		f.check();
	}
}

// The pages of each level of t's tree, the leaves first.
std::vector<uint32_t>
level_pages(Tree &t)
{
	std::vector<uint32_t> n;
	std::vector<db_pgno_t> cur{t.bt()->bt_root};
	while (!cur.empty()) {
		std::vector<db_pgno_t> next;
		uint32_t level = 0;
		for (db_pgno_t pgno : cur) {
			PAGE *h = t.page(pgno);
			if (h == nullptr)
				return {};
			level = h->level;
			for (uint32_t i = 0; BT_IS_INTERNAL(h) &&
			    i < NUM_ENT(h); ++i)
				next.push_back(TYPE(h) == P_RECNO_INTERNAL ?
				    GET_RINTERNAL(t.dbp, h, i)->pgno :
				    GET_BINTERNAL(t.dbp, h, i)->pgno);
			t.unpin(h);
		}
		if (level == 0)
			return {};
		if (n.size() < level)
			n.resize(level);
		n[level - 1] = (uint32_t)cur.size();
		cur = next;
	}
	return n;
}

// The records of each leaf of t's tree, in key order.
std::vector<uint32_t>
leaf_records(Tree &t)
{
	std::vector<uint32_t> out;
	std::vector<db_pgno_t> cur{t.bt()->bt_root};
	while (!cur.empty()) {
		std::vector<db_pgno_t> next;
		for (db_pgno_t pgno : cur) {
			PAGE *h = t.page(pgno);
			if (h == nullptr)
				return {};
			if (!BT_IS_INTERNAL(h))
				out.push_back(NUM_ENT(h) / P_INDX_STEP(h));
			for (uint32_t i = 0; BT_IS_INTERNAL(h) &&
			    i < NUM_ENT(h); ++i)
				next.push_back(TYPE(h) == P_RECNO_INTERNAL ?
				    GET_RINTERNAL(t.dbp, h, i)->pgno :
				    GET_BINTERNAL(t.dbp, h, i)->pgno);
			t.unpin(h);
		}
		cur = next;
	}
	return out;
}

std::string
levels_text(const std::vector<uint32_t> &n)
{
	std::string s;
	for (uint32_t v : n)
		s += (s.empty() ? "" : "/") + std::to_string(v);
	return s;
}

// Trees of 3 and 4 levels (a B-tree, one keeping record numbers, a
// renumbering recno tree) thinned so that their internal pages at levels
// 2 and 3 hold few entries: whole runs of records go, emptying leaves and
// the parents above them, and a part of the rest at random.  Compacted,
// every level above the leaves loses pages (the parents' parents too,
// which only merges above the parents of leaves can do), the records and
// their counts stay; under the caller's transaction, aborted, the levels
// come back as they were.
TEST(CompactInternal, ThinLevelsTwoAndThreeLosePages)
{
	struct Case {
		const char *name;
		DBTYPE type;
		bool recnum;
		int records;
		int run;	/* Records of each run kept, 1 in 4 runs. */
		uint32_t levels;
		bool abort;	/* Its locks fit the lock table. */
	} cases[] = {
		{"btree, 3 levels", DB_BTREE, false, 2500, 60, 3, true},
		{"btree, 4 levels", DB_BTREE, false, 16000, 150, 4, true},
		{"recnum, 3 levels", DB_BTREE, true, 2500, 60, 3, true},
		{"recnum, 4 levels", DB_BTREE, true, 16000, 150, 4, true},
		{"recno, 3 levels", DB_RECNO, false, 6000, 200, 3, true},
		{"recno, 4 levels", DB_RECNO, false, 60000, 1500, 4, false},
	};
	for (const Case &k : cases) {
		for (bool abort : {true, false}) {
			if (abort && !k.abort)
				continue;
			SCOPED_TRACE(std::string(k.name) +
			    (abort ? ", aborted" : ""));
			RecordTree f(k.type, k.recnum);
			ASSERT_EQ(f.t.open_ret, 0);
			f.fill(k.records, 1.0, 1);
			std::mt19937 rng((uint32_t)k.records);
			std::uniform_real_distribution<double> u(0, 1);
			f.drop([&](size_t i) {
				return (i / (size_t)k.run) % 4 != 0 ||
				    u(rng) < 0.5;
			});
			std::vector<uint32_t> before = level_pages(f.t);
			ASSERT_EQ(before.size(), k.levels) <<
			    levels_text(before);

			DB_TXN *txn = abort ? f.e.begin() : nullptr;
			DB_COMPACT c;
			memset(&c, 0, sizeof(c));
			EXPECT_EQ(f.t.dbp->compact(f.t.dbp, txn, nullptr,
			    nullptr, &c, 0, nullptr), 0) <<
			    f.e.cap.all_errors();
			std::vector<uint32_t> after = level_pages(f.t);
			ASSERT_GE(after.size(), 2u);
			SCOPED_TRACE(levels_text(before) + " -> " +
			    levels_text(after));
			if (getenv("KV_SHOW_LEVELS") != nullptr)
				printf("%s: %s -> %s\n", k.name,
				    levels_text(before).c_str(),
				    levels_text(after).c_str());
			for (size_t l = 1; l + 1 < before.size(); ++l)
				EXPECT_LT(l < after.size() ? after[l] : 0,
				    before[l]) << "level " << l + 1;
			if (txn != nullptr) {
				ASSERT_EQ(txn->abort(txn), 0);
				EXPECT_EQ(levels_text(level_pages(f.t)),
				    levels_text(before));
			}
			f.check();
		}
	}
}

// The child of entry indx of internal page h and the records before it.
db_pgno_t
child_of(Tree &t, PAGE *h, uint32_t indx, db_recno_t *before)
{
	for (uint32_t i = 0; i < indx; ++i)
		*before += TYPE(h) == P_RECNO_INTERNAL ?
		    GET_RINTERNAL(t.dbp, h, i)->nrecs :
		    GET_BINTERNAL(t.dbp, h, i)->nrecs;
	return TYPE(h) == P_RECNO_INTERNAL ? GET_RINTERNAL(t.dbp, h, indx)->pgno :
	    GET_BINTERNAL(t.dbp, h, indx)->pgno;
}

// The key (recno: the number) of the first record of the second leaf
// below the root's second entry, in a tree of 3 levels.
DBT
second_parents_second_leaf(Tree &t, DBTYPE type, std::string *k,
    db_recno_t *r)
{
	*r = 1;
	PAGE *h = t.page(t.bt()->bt_root);
	db_pgno_t pgno = child_of(t, h, 1, r);
	t.unpin(h);
	h = t.page(pgno);
	pgno = child_of(t, h, 1, r);
	t.unpin(h);
	h = t.page(pgno);
	if (type == DB_BTREE) {
		BLEAF *bl = GET_BLEAF(t.dbp, h, 0);
		k->assign((const char *)bl->data, bl->len);
	}
	t.unpin(h);
	return type == DB_BTREE ? btcore::dbt(*k) : recno_dbt(r);
}

// A tree of 3 levels whose two parents of leaves would merge into one (the
// root collapsing) once its full leaves were few: while a reader holds a
// read lock on the second leaf under the second parent, a compaction (in
// transactions of its own, or in the caller's) leaves both parents where
// they are, the lock being refused without a wait; once the reader is
// done, the next compaction merges them and the tree has 2 levels.  The
// leaves left are full (whole leaves of records put in order go), so
// that at a fill target of 80% no leaf wants filling: the walk, which
// waits for the locks it needs, never comes to the reader's leaf.
TEST(CompactInternal, ALockedLeafBelowKeepsItsParentFromMoving)
{
	struct Case {
		const char *name;
		DBTYPE type;
		bool recnum;
		int records;
	} cases[] = {
		{"btree", DB_BTREE, false, 300},
		{"recnum", DB_BTREE, true, 300},
		{"recno", DB_RECNO, false, 900},
	};
	for (const Case &k : cases) {
		for (bool in_txn : {false, true}) {
			SCOPED_TRACE(std::string(k.name) +
			    (in_txn ? ", caller's transaction" : ""));
			RecordTree f(k.type, k.recnum);
			ASSERT_EQ(f.t.open_ret, 0);
			f.fill(k.records, 1.0, 1);
			ASSERT_EQ(level_pages(f.t).size(), 3u);
			ASSERT_EQ(level_pages(f.t)[1], 2u) <<
			    levels_text(level_pages(f.t));
			// Whole leaves go, those between the first and the
			// last eighth, so that the leaves left are full.
			std::vector<uint32_t> leaves = leaf_records(f.t);
			size_t from = 0, to = 0;
			for (size_t l = 0; l < leaves.size() * 7 / 8; ++l)
				(l < leaves.size() / 8 ? from : to) += leaves[l];
			to += from;
			f.drop([from, to](size_t i) {
				return i >= from && i < to;
			});
			DB_COMPACT c;
			std::vector<uint32_t> before = level_pages(f.t);
			ASSERT_EQ(levels_text(before).substr(
			    levels_text(before).find('/')), "/2/1");

			DB_TXN *rtxn = f.e.begin();
			DBC *rc = f.t.cursor(rtxn);
			std::string key;
			db_recno_t r;
			DBT rk = second_parents_second_leaf(f.t, k.type, &key,
			    &r);
			DBT rd;
			memset(&rd, 0, sizeof(rd));
			ASSERT_EQ(rc->get(rc, &rk, &rd, DB_SET), 0);

			DB_TXN *txn = in_txn ? f.e.begin() : nullptr;
			memset(&c, 0, sizeof(c));
			c.fill_percent = 80;
			EXPECT_EQ(f.t.dbp->compact(f.t.dbp, txn, nullptr,
			    nullptr, &c, 0, nullptr), 0) <<
			    f.e.cap.all_errors();
			if (txn != nullptr) {
				ASSERT_EQ(txn->commit(txn, 0), 0);
			}
			EXPECT_EQ(levels_text(level_pages(f.t)),
			    levels_text(before));
			EXPECT_EQ(c.levels_removed, 0u);
			ASSERT_EQ(rc->close(rc), 0);
			ASSERT_EQ(rtxn->commit(rtxn, 0), 0);

			txn = in_txn ? f.e.begin() : nullptr;
			memset(&c, 0, sizeof(c));
			c.fill_percent = 80;
			EXPECT_EQ(f.t.dbp->compact(f.t.dbp, txn, nullptr,
			    nullptr, &c, 0, nullptr), 0);
			if (txn != nullptr) {
				ASSERT_EQ(txn->commit(txn, 0), 0);
			}
			EXPECT_EQ(level_pages(f.t).size(), 2u) <<
			    levels_text(level_pages(f.t));
			EXPECT_EQ(c.levels_removed, 1u);
			f.check();
		}
	}
}

// Under the caller's transaction, aborted, the internal merges are given
// back (the same pages, levels and records); committed, they stay.
TEST(CompactInternal, AbortGivesTheParentsBack)
{
	for (DBTYPE type : {DB_RECNO, DB_BTREE}) {
		SCOPED_TRACE(type);
		RecordTree f(type);
		ASSERT_EQ(f.t.open_ret, 0);
		f.fill(1500, type == DB_BTREE ? 0.08 : 0.35, 3);
		BT_STATISTICS before = compacttest::stat_of(f.t.dbp);

		DB_TXN *txn = f.e.begin();
		DB_COMPACT c;
		memset(&c, 0, sizeof(c));
		ASSERT_EQ(f.t.dbp->compact(f.t.dbp, txn, nullptr, nullptr, &c,
		    DB_COMPACT_SHRINK, nullptr), 0) << f.e.cap.all_errors();
		EXPECT_GT(c.levels_removed, 0u);
		ASSERT_EQ(txn->abort(txn), 0);
		BT_STATISTICS back = compacttest::stat_of(f.t.dbp);
		EXPECT_EQ(back.st_internal_pages, before.st_internal_pages);
		EXPECT_EQ(back.st_levels, before.st_levels);
		EXPECT_EQ(back.st_leaf_pages, before.st_leaf_pages);
		f.check();

		txn = f.e.begin();
		memset(&c, 0, sizeof(c));
		ASSERT_EQ(f.t.dbp->compact(f.t.dbp, txn, nullptr, nullptr, &c,
		    0, nullptr), 0);
		ASSERT_EQ(txn->commit(txn, 0), 0);
		EXPECT_LT(compacttest::stat_of(f.t.dbp).st_internal_pages,
		    before.st_internal_pages);
		f.check();
	}
}

// Cursors of the compacting transaction on records spread over the tree
// read the same record, at the same number, after the parents merged, and
// step to its neighbours.
TEST(CompactInternal, CursorsStayOnTheirRecords)
{
	for (DBTYPE type : {DB_RECNO, DB_BTREE}) {
		SCOPED_TRACE(type);
		RecordTree f(type);
		ASSERT_EQ(f.t.open_ret, 0);
		f.fill(4000, 0.4, 9);
		DB_TXN *txn = f.e.begin();
		std::vector<std::pair<DBC *, size_t>> at;
		for (size_t i = 1; i + 1 < f.m.size(); i += f.m.size() / 9) {
			DBC *c = f.t.cursor(txn);
			db_recno_t r = (db_recno_t)i + 1;
			DBT key = recno_dbt(&r), data;
			memset(&data, 0, sizeof(data));
			ASSERT_EQ(c->get(c, &key, &data, type == DB_BTREE ?
			    DB_SET_RECNO : DB_SET), 0);
			at.emplace_back(c, i);
		}
		DB_COMPACT c;
		memset(&c, 0, sizeof(c));
		ASSERT_EQ(f.t.dbp->compact(f.t.dbp, txn, nullptr, nullptr, &c,
		    DB_COMPACT_SHRINK, nullptr), 0) << f.e.cap.all_errors();
		EXPECT_GT(c.pages_freed, 0u);
		for (auto &a : at) {
			DBC *dc = a.first;
			std::string got;
			ASSERT_EQ(btcore::cget(dc, DB_CURRENT, &got), 0);
			EXPECT_NE(got.find(f.m[a.second]), std::string::npos)
			    << got;
			EXPECT_EQ(f.number_of(dc), a.second + 1);
			ASSERT_EQ(btcore::cget(dc, DB_NEXT, &got), 0);
			EXPECT_NE(got.find(f.m[a.second + 1]),
			    std::string::npos) << got;
			ASSERT_EQ(btcore::cget(dc, DB_PREV, &got), 0);
			ASSERT_EQ(btcore::cget(dc, DB_PREV, &got), 0);
			EXPECT_NE(got.find(f.m[a.second - 1]),
			    std::string::npos) << got;
			ASSERT_EQ(dc->close(dc), 0);
		}
		ASSERT_EQ(txn->commit(txn, 0), 0);
		f.check();
	}
}

// A writer deleting and inserting records of a renumbering recno tree
// and a reader getting records by number, under transactions, while the
// main thread compacts over and over (shrinking every other time): every
// compaction and every read succeeds, and the tree ends equal to the
// writer's model, its counts right.
TEST(CompactInternal, RecnoWriterAndReaderBesideCompactions)
{
	dbtest::Captured cap;
	dbtest::TempDir home;
	dbtest::Env env{&cap};
	DB_ENV *dbenv = env.get();
	ASSERT_EQ(dbenv->set_lk_detect(dbenv, DB_LOCK_DEFAULT), 0);
	ASSERT_EQ(dbenv->open(dbenv, home.path().c_str(),
	    dbtest::OPEN_FLAGS | DB_THREAD, 0), 0);
	DB *dbp = nullptr;
	ASSERT_EQ(db_create(&dbp, dbenv, 0), 0);
	ASSERT_EQ(dbp->set_pagesize(dbp, 512), 0);
	ASSERT_EQ(dbp->set_flags(dbp, DB_RENUMBER), 0);
	ASSERT_EQ(dbp->open(dbp, nullptr, "w.db", nullptr, DB_RECNO,
	    DB_CREATE | DB_AUTO_COMMIT | DB_THREAD, 0644), 0);
	std::vector<std::string> model;
	fill_records(dbenv, dbp, DB_RECNO, 3000, 0.6, 17, &model);
	std::atomic<bool> writing(true);
	int werr = 0, rerr = 0;
	std::thread writer([&]() {
		std::mt19937 rng(23);
		for (int t = 0; t < 300 && werr == 0; ++t) {
			std::vector<std::string> m = model;
			DB_TXN *txn = nullptr;
			int ret = dbenv->txn_begin(dbenv, nullptr, &txn, 0);
			for (int n = 0; ret == 0 && n < 8; ++n) {
				db_recno_t r = 1 + (db_recno_t)(rng() % m.size());
				DBT key = recno_dbt(&r);
				// Mostly deletes early on, so that leaves thin.
				if (rng() % 10 < (t < 150 ? 8u : 4u)) {
					if ((ret = dbp->del(dbp, txn, &key, 0)) ==
					    0)
						m.erase(m.begin() + (long)(r - 1));
					continue;
				}
				std::string d = "w" + std::to_string(t) + "." +
				    std::to_string(n);
				DBT data = btcore::dbt(d);
				DBC *c = nullptr;
				if ((ret = dbp->cursor(dbp, txn, &c, 0)) != 0)
					break;
				DBT cur;
				memset(&cur, 0, sizeof(cur));
				cur.flags = DB_DBT_MALLOC;
				if ((ret = c->get(c, &key, &cur, DB_SET)) == 0 &&
				    (ret = c->put(c, &key, &data, DB_BEFORE)) ==
				    0)
					m.insert(m.begin() + (long)(r - 1), d);
				free(cur.data);
				int t_ret = c->close(c);
				if (ret == 0)
					ret = t_ret;
			}
			if (ret == 0) {
				ret = txn->commit(txn, 0);
				if (ret == 0)
					model = m;
			} else if (txn != nullptr)
				(void)txn->abort(txn);
			if (ret == DB_LOCK_DEADLOCK)
				--t;
			else
				werr = ret;
		}
		writing = false;
	});
	std::thread reader([&]() {
		std::mt19937 rng(29);
		while (writing.load() && rerr == 0) {
			db_recno_t r = 1 + (db_recno_t)(rng() % 2000);
			DBT key = recno_dbt(&r), data;
			memset(&data, 0, sizeof(data));
			data.flags = DB_DBT_MALLOC;
			DB_TXN *txn = nullptr;
			int ret = dbenv->txn_begin(dbenv, nullptr, &txn, 0);
			if (ret == 0 && (ret = dbp->get(dbp, txn, &key, &data,
			    0)) == DB_NOTFOUND)
				ret = 0;
			free(data.data);
			data.data = nullptr;
			if (ret == 0)
				ret = txn->commit(txn, 0);
			else if (txn != nullptr)
				(void)txn->abort(txn);
			if (ret != DB_LOCK_DEADLOCK)
				rerr = ret;
		}
	});
	int compactions = 0, cret = 0;
	while (cret == 0 && (writing.load() || compactions < 3)) {
		DB_COMPACT c;
		memset(&c, 0, sizeof(c));
		cret = dbp->compact(dbp, nullptr, nullptr, nullptr, &c,
		    compactions % 2 ? DB_COMPACT_SHRINK : 0, nullptr);
		++compactions;
	}
	writer.join();
	reader.join();
	EXPECT_EQ(cret, 0) << "compaction " << compactions << " "
	    << cap.all_errors();
	EXPECT_EQ(werr, 0);
	EXPECT_EQ(rerr, 0);
	// The handle of the threads returns items only into memory of the
	// caller's: the check reads through a handle of its own.
	ASSERT_EQ(dbp->close(dbp, 0), 0);
	ASSERT_EQ(db_create(&dbp, dbenv, 0), 0);
	ASSERT_EQ(dbp->open(dbp, nullptr, "w.db", nullptr, DB_RECNO, 0, 0),
	    0);
	check_records(dbp, DB_RECNO, model);
	ASSERT_EQ(dbp->sync(dbp, 0), 0);
	DB *v = nullptr;
	ASSERT_EQ(db_create(&v, dbenv, 0), 0);
	EXPECT_EQ(v->verify(v, home.file("w.db").c_str(), nullptr, nullptr, 0),
	    0) << cap.all_errors();
	ASSERT_EQ(dbp->close(dbp, 0), 0);
}

// -------------------------------------------------------------------------
// Off-page duplicate trees.

// The shape of the duplicate trees of a database: their levels and their
// internal pages, from the main tree's leaves (read without locks, with
// no other user).
struct DupShape {
	uint32_t trees = 0, max_level = 0, internal = 0;
};

void
dup_subtree(DB *dbp, db_pgno_t pgno, DupShape *s, int depth)
{
	PAGE *h = nullptr;
	ASSERT_LT(depth, 16);
	ASSERT_EQ(__memp_page_get(dbp->cache_file, &pgno, nullptr, nullptr, 0,
	    &h), 0);
	std::vector<db_pgno_t> kids;
	if (TYPE(h) == P_IBTREE || TYPE(h) == P_RECNO_INTERNAL) {
		++s->internal;
		for (uint32_t i = 0; i < NUM_ENT(h); ++i)
			kids.push_back(TYPE(h) == P_IBTREE ?
			    GET_BINTERNAL(dbp, h, i)->pgno :
			    GET_RINTERNAL(dbp, h, i)->pgno);
	}
	if (depth == 0) {
		++s->trees;
		s->max_level = std::max<uint32_t>(s->max_level, h->level);
	}
	(void)__memp_fput(dbp->cache_file, nullptr, h, DB_PRIORITY_UNCHANGED);
	for (db_pgno_t k : kids)
		dup_subtree(dbp, k, s, depth + 1);
}

void
main_subtree(DB *dbp, db_pgno_t pgno, DupShape *s, int depth)
{
	PAGE *h = nullptr;
	ASSERT_LT(depth, 16);
	ASSERT_EQ(__memp_page_get(dbp->cache_file, &pgno, nullptr, nullptr, 0,
	    &h), 0);
	std::vector<db_pgno_t> kids, roots;
	for (uint32_t i = 0; i < NUM_ENT(h); ++i)
		if (TYPE(h) == P_IBTREE)
			kids.push_back(GET_BINTERNAL(dbp, h, i)->pgno);
		else if (i % 2 == 1 &&
		    B_TYPE(GET_BOVFLREF(dbp, h, i)->type) == B_DUPREF)
			roots.push_back(GET_BOVFLREF(dbp, h, i)->pgno);
	(void)__memp_fput(dbp->cache_file, nullptr, h, DB_PRIORITY_UNCHANGED);
	for (db_pgno_t k : kids)
		main_subtree(dbp, k, s, depth + 1);
	for (db_pgno_t r : roots)
		dup_subtree(dbp, r, s, 0);
}

DupShape
dup_shape(Tree &t)
{
	DupShape s;
	main_subtree(t.dbp, t.bt()->bt_root, &s, 0);
	return s;
}

std::string
dup_of(int j)
{
	return compacttest::dup_of(j, 10, 7);
}

// A few keys with big duplicate sets (3 levels on 512-byte pages), sorted
// or unsorted (put in a scrambled order), thinned at random; the model
// holds each set in cursor order.
struct DupTrees {
	PageEnv e;
	Tree t;
	bool sorted;
	std::map<std::string, std::vector<std::string>> m;

	explicit DupTrees(bool is_sorted)
	    : t(e, "d.db", DB_BTREE, [is_sorted](DB *dbp) {
		    ASSERT_EQ(dbp->set_pagesize(dbp, 512), 0);
		    ASSERT_EQ(dbp->set_flags(dbp,
			is_sorted ? DB_DUPSORT : DB_DUP), 0);
	    }, DB_CREATE | DB_AUTO_COMMIT), sorted(is_sorted)
	{
	}

	void fill(int keys, int dups, double keep, uint32_t seed)
	{
		std::mt19937 rng(seed);
		DB_TXN *txn = e.begin();
		for (int i = 0; i < keys; ++i) {
			std::vector<std::string> &v = m[compacttest::key_of(i)];
			for (int j = 0; j < dups; ++j) {
				int d = sorted ? j : (j * 211) % dups;
				ASSERT_EQ(t.put(compacttest::key_of(i),
				    dup_of(d), 0, txn), 0);
				v.push_back(dup_of(d));
			}
			if (sorted)
				std::sort(v.begin(), v.end());
		}
		DBC *c = t.cursor(txn);
		compacttest::thin_sets(c, m, keep, rng, false);
		ASSERT_EQ(c->close(c), 0);
		ASSERT_EQ(txn->commit(txn, 0), 0);
	}

	void check()
	{
		compacttest::Pairs want;
		for (const auto &kv : m)
			for (const std::string &d : kv.second)
				want.emplace_back(kv.first, d);
		EXPECT_TRUE(t.scan() == want);
		DBC *c = t.cursor();
		for (const auto &kv : m) {
			std::string got;
			ASSERT_EQ(btcore::cget(c, DB_SET, &got, &kv.first), 0);
			db_recno_t n = 0;
			ASSERT_EQ(c->count(c, &n, 0), 0);
			EXPECT_EQ(n, kv.second.size()) << kv.first;
		}
		ASSERT_EQ(c->close(c), 0);
		EXPECT_EQ(btproof::tree_fault(t.dbp), "");
		compacttest::verify_clean(t, e, "d.db");
	}
};

// Sorted and unsorted sets of 3 levels, thinned to a sixth or a third:
// their parents merge, the trees keep fewer internal pages, and a tree
// whose leaves fit under one parent collapses to 2 levels (its root page
// unchanged, so the main leaf's reference stays).  Every set keeps its
// duplicates in order and counts them.
TEST(CompactInternal, DuplicateTreesLoseInternalPagesAndLevels)
{
	struct Case {
		const char *name;
		bool sorted;
		int dups;
		double keep;
		uint32_t flags;
	} cases[] = {
		{"sorted", true, 700, 0.15, 0},
		{"sorted, shrink", true, 1400, 0.35, DB_COMPACT_SHRINK},
		{"unsorted", false, 1500, 0.15, 0},
		{"unsorted, shrink", false, 3000, 0.35, DB_COMPACT_SHRINK},
	};
	for (const Case &k : cases) {
		SCOPED_TRACE(k.name);
		DupTrees f(k.sorted);
		ASSERT_EQ(f.t.open_ret, 0);
		f.fill(4, k.dups, k.keep, (uint32_t)k.dups);
		DupShape before = dup_shape(f.t);
		ASSERT_EQ(before.trees, 4u);
		ASSERT_GE(before.max_level, 3u);
		BT_STATISTICS sb = compacttest::stat_of(f.t.dbp);

		DB_COMPACT c;
		memset(&c, 0, sizeof(c));
		ASSERT_EQ(f.t.dbp->compact(f.t.dbp, nullptr, nullptr, nullptr,
		    &c, k.flags, nullptr), 0) << f.e.cap.all_errors();
		DupShape after = dup_shape(f.t);
		EXPECT_EQ(after.trees, 4u);
		EXPECT_LT(after.internal, before.internal);
		if (k.keep < 0.2) {
			EXPECT_LT(after.max_level, before.max_level);
		}
		BT_STATISTICS sa = compacttest::stat_of(f.t.dbp);
		EXPECT_EQ(sb.st_dup_pages + sb.st_leaf_pages +
		    sb.st_internal_pages - sa.st_dup_pages - sa.st_leaf_pages -
		    sa.st_internal_pages, c.pages_freed);
		f.check();
	}
}

// Cursors of the compacting transaction deep in sets whose parents merge
// and whose roots collapse stay on their duplicates; an aborted
// compaction gives the trees' shape back.
TEST(CompactInternal, DuplicateCursorsAndAbort)
{
	for (bool sorted : {true, false}) {
		SCOPED_TRACE(sorted);
		DupTrees f(sorted);
		ASSERT_EQ(f.t.open_ret, 0);
		f.fill(3, sorted ? 700 : 1500, 0.15, 21);
		DupShape before = dup_shape(f.t);

		DB_TXN *txn = f.e.begin();
		std::vector<std::pair<DBC *, std::pair<std::string, size_t>>> at;
		for (const auto &kv : f.m)
			for (size_t i : {(size_t)1, kv.second.size() / 3,
			    kv.second.size() - 2}) {
				DBC *c = f.t.cursor(txn);
				std::string got;
				ASSERT_EQ(btcore::cget(c, DB_GET_BOTH, &got,
				    &kv.first, &kv.second[i]), 0);
				at.push_back({c, {kv.first, i}});
			}
		DB_COMPACT c;
		memset(&c, 0, sizeof(c));
		ASSERT_EQ(f.t.dbp->compact(f.t.dbp, txn, nullptr, nullptr, &c,
		    0, nullptr), 0) << f.e.cap.all_errors();
		EXPECT_LT(dup_shape(f.t).max_level, before.max_level);
		for (auto &a : at) {
			DBC *dc = a.first;
			const std::string &key = a.second.first;
			const std::vector<std::string> &v = f.m[key];
			size_t i = a.second.second;
			std::string got;
			ASSERT_EQ(btcore::cget(dc, DB_CURRENT, &got), 0);
			EXPECT_EQ(got, key + "=" + v[i]);
			ASSERT_EQ(btcore::cget(dc, DB_NEXT_DUP, &got), 0);
			EXPECT_EQ(got, key + "=" + v[i + 1]);
			ASSERT_EQ(btcore::cget(dc, DB_PREV_DUP, &got), 0);
			ASSERT_EQ(btcore::cget(dc, DB_PREV_DUP, &got), 0);
			EXPECT_EQ(got, key + "=" + v[i - 1]);
			ASSERT_EQ(dc->close(dc), 0);
		}
		ASSERT_EQ(txn->abort(txn), 0);
		DupShape back = dup_shape(f.t);
		EXPECT_EQ(back.internal, before.internal);
		EXPECT_EQ(back.max_level, before.max_level);
		f.check();
	}
}

} // namespace
