// DB->compact on trees searched by record number, where the last leaf
// under a parent can take every record of the first leaf under the next
// parent: renumbering recno trees of variable and of fixed-length records,
// and an unsorted duplicate set in an off-page tree.  The next leaf gives
// up its records and leaves the tree, with every page above it that it
// leaves without children, up to the pages the two leaves share; the
// record counts of both paths and the root's total follow.  An aborted
// compaction gives back the same pages, and recovery redoes a committed
// one and undoes one that never committed.
#include <gtest/gtest.h>

#include "bt_core_support.h"
#include "model_tree_check.h"
#include "compact_util.h"
#include "../support/crash_harness.h"

#include <filesystem>
#include <functional>
#include <set>

namespace {

using btcore::PageEnv;
using btcore::Tree;

enum Kind { VARIABLE, FIXED, UNSORTED };

const char *
kind_name(Kind k)
{
	return k == VARIABLE ? "variable" : k == FIXED ? "fixed" : "unsorted";
}

const uint32_t RE_LEN = 24;

// The handle's settings for kind k, before it opens "r.db".
int
configure(DB *dbp, Kind k)
{
	int ret;

	if ((ret = dbp->set_pagesize(dbp, 512)) != 0)
		return ret;
	if (k == UNSORTED)
		return dbp->set_flags(dbp, DB_DUP);
	if ((ret = dbp->set_flags(dbp, DB_RENUMBER)) != 0 || k != FIXED)
		return ret;
	if ((ret = dbp->set_re_len(dbp, RE_LEN)) != 0)
		return ret;
	return dbp->set_re_pad(dbp, '.');
}

DBTYPE
type_of(Kind k)
{
	return k == UNSORTED ? DB_BTREE : DB_RECNO;
}

// A record of text as the tree gives it back (fixed-length ones padded).
std::string
record_of(Kind k, const std::string &text)
{
	std::string r = text;
	if (k == FIXED)
		r.resize(RE_LEN, '.');
	return r;
}

PAGE *
pin(DB *dbp, db_pgno_t pgno)
{
	PAGE *h = nullptr;
	EXPECT_EQ(__memp_page_get(dbp->cache_file, &pgno, nullptr, nullptr, 0,
	    &h), 0);
	return h;
}

void
unpin(DB *dbp, PAGE *h)
{
	EXPECT_EQ(__memp_fput(dbp->cache_file, nullptr, h,
	    DB_PRIORITY_UNCHANGED), 0);
}

// The root of the tree that holds the records: the recno tree's, or the
// duplicate tree's under the main tree's one key.
db_pgno_t
records_root(DB *dbp, Kind k)
{
	db_pgno_t root = ((BTREE *)dbp->bt_internal)->bt_root;
	if (k != UNSORTED)
		return root;
	PAGE *h = pin(dbp, root);
	db_pgno_t r = PGNO_INVALID;
	if (TYPE(h) == P_LBTREE && NUM_ENT(h) == 2 &&
	    B_TYPE(GET_BLEAF(dbp, h, 1)->type) == B_DUPREF)
		r = GET_BOVFLREF(dbp, h, 1)->pgno;
	unpin(dbp, h);
	EXPECT_NE(r, PGNO_INVALID);
	return r;
}

std::vector<std::vector<db_pgno_t>>
paths(DB *dbp, Kind k)
{
	std::vector<std::vector<db_pgno_t>> out;
	std::vector<db_pgno_t> path;
	compacttest::paths_of(dbp, records_root(dbp, k), path, out);
	return out;
}

// A cursor at the first record (the set's first duplicate).
int
first_record(Kind k, DBC *c, DBT *key, DBT *data)
{
	static const std::string set = "set";
	memset(key, 0, sizeof(*key));
	memset(data, 0, sizeof(*data));
	if (k != UNSORTED)
		return c->get(c, key, data, DB_FIRST);
	*key = btcore::dbt(set);
	return c->get(c, key, data, DB_SET);
}

// Every record read back by its number (for the set, by a cursor's walk,
// with its count), the tree's counts, the root's total and the check of
// the tree.
void
check_records(DB *dbp, Kind k, const std::vector<std::string> &model)
{
	BT_STATISTICS *sp = nullptr;
	if (k == UNSORTED) {
		DBC *c = nullptr;
		ASSERT_EQ(dbp->cursor(dbp, nullptr, &c, 0), 0);
		DBT key, data;
		std::vector<std::string> got;
		for (int ret = first_record(k, c, &key, &data); ret == 0;
		    ret = c->get(c, &key, &data, DB_NEXT_DUP))
			got.push_back(btcore::str(data));
		EXPECT_EQ(got, model);
		ASSERT_EQ(first_record(k, c, &key, &data), 0);
		db_recno_t n = 0;
		ASSERT_EQ(c->count(c, &n, 0), 0);
		EXPECT_EQ(n, model.size());
		ASSERT_EQ(c->close(c), 0);
		EXPECT_EQ(compacttest::stat_of(dbp).st_data_count,
		    model.size());
	} else {
		compacttest::expect_by_number(dbp, model);
		ASSERT_EQ(dbp->stat(dbp, nullptr, &sp, DB_STAT_FAST), 0);
		EXPECT_EQ(sp->st_key_count, model.size());
		free(sp);
		EXPECT_EQ(compacttest::stat_of(dbp).st_key_count, model.size());
	}
	PAGE *h = pin(dbp, records_root(dbp, k));
	EXPECT_TRUE(BT_IS_INTERNAL(h));
	EXPECT_EQ(PREV_PGNO(h), model.size());
	unpin(dbp, h);
	EXPECT_EQ(btproof::tree_fault(dbp), "");
}

// One leaf of the tree: the pages above it and its records, the first
// of them the tree's record first (from 0).
struct Leaf {
	std::vector<db_pgno_t> path;
	uint32_t n;
	size_t first;
};

db_pgno_t
parent_of(const Leaf &l)
{
	return l.path[l.path.size() - 2];
}

// The tree and the model of its records in number order.
struct SpanTree {
	Kind kind;
	PageEnv e;
	Tree t;
	std::vector<std::string> model;
	int inserted = 0;
	db_recno_t at = 0;	// The number position() looks up.

	explicit SpanTree(Kind k)
	    : kind(k), t(e, "r.db", type_of(k), [k](DB *dbp) {
		    ASSERT_EQ(configure(dbp, k), 0);
	    }, DB_CREATE | DB_AUTO_COMMIT)
	{
	}

	std::vector<std::vector<db_pgno_t>> paths()
	{
		return ::paths(t.dbp, kind);
	}

	std::vector<Leaf> leaves()
	{
		std::vector<Leaf> out;
		size_t first = 0;
		for (auto &p : paths()) {
			PAGE *h = t.page(p.back());
			out.push_back({p, NUM_ENT(h), first});
			first += NUM_ENT(h);
			t.unpin(h);
		}
		return out;
	}

	uint32_t levels()
	{
		PAGE *h = t.page(records_root(t.dbp, kind));
		uint32_t l = h->level;
		t.unpin(h);
		return l;
	}

	void check() { check_records(t.dbp, kind, model); }

	// n records appended in order, 5,000 to a transaction.
	void fill(size_t n)
	{
		DB_TXN *tx = e.begin();
		for (size_t i = 0; i < n; ++i) {
			if (i % 5000 == 4999) {
				ASSERT_EQ(tx->commit(tx, 0), 0);
				tx = e.begin();
			}
			std::string d = record_of(kind, "rec" +
			    std::to_string(i) +
			    std::string(i * 7 % 13, (char)('a' + i % 26)));
			if (kind == UNSORTED) {
				ASSERT_EQ(t.put("set", d, 0, tx), 0);
			} else {
				db_recno_t r = 0;
				DBT key, data = btcore::dbt(d);
				memset(&key, 0, sizeof(key));
				key.data = &r;
				key.size = sizeof(r);
				ASSERT_EQ(t.dbp->put(t.dbp, tx, &key, &data,
				    DB_APPEND), 0) << e.cap.all_errors();
			}
			model.push_back(d);
		}
		ASSERT_EQ(tx->commit(tx, 0), 0);
	}

	// Cursor c on the record of number index (from 0) and value value:
	// by the number, or in the set by the value (every value is
	// another, so the first equal one is the record).
	int position(DBC *c, size_t index, const std::string &value, DBT *key,
	    DBT *data)
	{
		static const std::string set = "set";
		memset(key, 0, sizeof(*key));
		memset(data, 0, sizeof(*data));
		if (kind == UNSORTED) {
			*key = btcore::dbt(set);
			*data = btcore::dbt(value);
			return c->get(c, key, data, DB_GET_BOTH);
		}
		at = (db_recno_t)index + 1;
		key->data = &at;
		key->size = sizeof(at);
		return c->get(c, key, data, DB_SET);
	}

	// Records whose number keep refuses deleted, in one walk, a
	// transaction for every 2,000 records.
	void thin(const std::function<bool(size_t)> &keep)
	{
		std::vector<std::string> left;
		int ret = 0;
		for (size_t i = 0; ret == 0 && i < model.size();) {
			DB_TXN *tx = e.begin();
			DBC *c = t.cursor(tx);
			DBT key, data;
			ret = position(c, left.size(), model[i], &key, &data);
			for (size_t n = 0; ret == 0 && n < 2000 &&
			    i < model.size(); ++n, ++i) {
				EXPECT_EQ(btcore::str(data), model[i]) << i;
				if (keep(i))
					left.push_back(model[i]);
				else
					EXPECT_EQ(c->del(c, 0), 0) << i;
				ret = c->get(c, &key, &data, kind == UNSORTED ?
				    DB_NEXT_DUP : DB_NEXT);
			}
			if (ret == DB_NOTFOUND && i == model.size())
				ret = 0;
			EXPECT_EQ(ret, 0) << i;
			ASSERT_EQ(c->close(c), 0);
			ASSERT_EQ(tx->commit(tx, 0), 0);
		}
		model = left;
	}

	// A new record put before record i (from 0) with a cursor of tx:
	// whether it went in.
	bool insert_before(DB_TXN *tx, size_t i)
	{
		std::string d = record_of(kind, "ins" +
		    std::to_string(inserted++));
		DBC *c = t.cursor(tx);
		DBT key, data, nd = btcore::dbt(d);
		int ret = position(c, i, model[i], &key, &data);
		if (ret == 0)
			ret = c->put(c, &key, &nd, DB_BEFORE);
		EXPECT_EQ(ret, 0) << e.cap.all_errors();
		EXPECT_EQ(c->close(c), 0);
		if (ret == 0)
			model.insert(model.begin() + (long)i, d);
		return ret == 0;
	}

	// Records put into the first leaf under internal page pgno until
	// the page has no room for another entry.
	void fill_parent(db_pgno_t pgno)
	{
		DB_TXN *tx = e.begin();
		uint32_t room = 0;
		bool ok = true;
		for (int n = 0; n < 200 && ok; ++n) {
			PAGE *h = t.page(pgno);
			room = (uint32_t)P_FREESPACE(t.dbp, h);
			t.unpin(h);
			if (room < RINTERNAL_SIZE + 2)
				break;
			for (const Leaf &l : leaves())
				if (parent_of(l) == pgno) {
					ok = insert_before(tx, l.first + 1);
					break;
				}
		}
		ASSERT_EQ(tx->commit(tx, 0), 0);
		ASSERT_LT(room, RINTERNAL_SIZE + 2);
	}
};

// A boundary between parents whose next leaf is to leave the tree: the
// leaf, the leaf before it, the next leaf's parent and whether that
// parent keeps the leaf alone (and leaves with it).
struct Target {
	db_pgno_t leaf, left, parent;
	bool emptied;
};

// On every second boundary between parents of leaves, the leaf before
// it and the leaf after it keep their first record each; on every
// second of those the parent after it keeps that leaf alone.  The parent
// before is filled first, so that it has no room for an entry of the
// next one: the parents cannot merge instead (and with a fill target of
// 40%, the leaves its filling split are left alone).
std::vector<Target>
make_targets(SpanTree &s)
{
	std::vector<Leaf> ls = s.leaves();
	std::vector<Target> out;
	std::set<db_pgno_t> used;
	for (size_t i = 0; i + 1 < ls.size(); ++i) {
		db_pgno_t p = parent_of(ls[i]), q = parent_of(ls[i + 1]);
		if (p == q || used.count(p) != 0 || used.count(q) != 0)
			continue;
		used.insert(p);
		used.insert(q);
		out.push_back({ls[i + 1].path.back(), ls[i].path.back(), q,
		    out.size() % 2 == 1});
	}
	std::set<db_pgno_t> keep_one, gone;
	for (const Target &tg : out) {
		keep_one.insert(tg.leaf);
		keep_one.insert(tg.left);
		for (const Leaf &l : ls)
			if (tg.emptied && parent_of(l) == tg.parent &&
			    l.path.back() != tg.leaf)
				gone.insert(l.path.back());
		for (const Leaf &l : ls)
			if (l.path.back() == tg.left) {
				s.fill_parent(parent_of(l));
				break;
			}
	}
	ls = s.leaves();
	std::vector<int> keep(s.model.size(), 1);
	for (const Leaf &l : ls)
		for (size_t i = l.first; i < l.first + l.n; ++i)
			if (gone.count(l.path.back()) != 0 ||
			    (keep_one.count(l.path.back()) != 0 &&
			    i != l.first))
				keep[i] = 0;
	s.thin([&](size_t i) { return keep[i] != 0; });
	return out;
}

// Neighbouring leaves under different parents where the right one holds
// one record that the left one could take.
int
lone_boundaries(SpanTree &s)
{
	int n = 0;
	for (const auto &l : compacttest::thin_neighbours(s.t, true,
	    records_root(s.t.dbp, s.kind)))
		if (l.first > 2)
			n += l.second;
	return n;
}

int
compact(SpanTree &s, DB_TXN *tx, DB_COMPACT *c)
{
	// A stop past the last record keeps the pass over the parents of
	// a recno tree from running.
	db_recno_t last = 0xFFFFFFF;
	DBT stop;
	memset(&stop, 0, sizeof(stop));
	stop.data = &last;
	stop.size = sizeof(last);
	memset(c, 0, sizeof(*c));
	c->fill_percent = 40;
	return s.t.dbp->compact(s.t.dbp, tx, nullptr,
	    s.kind == UNSORTED ? nullptr : &stop, c, 0, nullptr);
}

// The pages of the tree.
std::set<db_pgno_t>
pages_of(const std::vector<std::vector<db_pgno_t>> &paths)
{
	std::set<db_pgno_t> out;
	for (const auto &p : paths)
		out.insert(p.begin(), p.end());
	return out;
}

// Each target's leaf is out of the tree, and so is its parent where the
// leaf was its one child; the pages freed count them.
void
expect_removed(const std::vector<Target> &targets,
    const std::vector<std::vector<db_pgno_t>> &paths, uint32_t freed)
{
	std::set<db_pgno_t> pages = pages_of(paths);
	uint32_t want = 0;
	for (const Target &tg : targets) {
		EXPECT_EQ(pages.count(tg.leaf), 0u) << tg.leaf;
		EXPECT_EQ(pages.count(tg.parent), tg.emptied ? 0u : 1u)
		    << tg.parent;
		EXPECT_EQ(pages.count(tg.left), 1u) << tg.left;
		want += tg.emptied ? 2 : 1;
	}
	EXPECT_GE(freed, want);
}

enum Mode { AUTO, TXN };

// Trees of three levels of each kind, and a recno tree of four, with
// targets at every second boundary between parents: in auto-commit and
// under the caller's transaction, after an aborted compaction under the
// caller's transaction that must give back the same pages, each target's
// next leaf leaves the tree (with its parent where it had no other
// child), every record at its number.
TEST(CompactRecnoSpan, NextLeafAcrossAParentLeavesWithItsEmptiedParent)
{
	struct {
		Kind kind;
		size_t n;
		uint32_t levels;
		Mode mode;
	} cases[] = {
		{VARIABLE, 8000, 3, AUTO}, {VARIABLE, 8000, 3, TXN},
		{FIXED, 5000, 3, AUTO}, {FIXED, 5000, 3, TXN},
		{UNSORTED, 8000, 3, AUTO}, {UNSORTED, 8000, 3, TXN},
		{VARIABLE, 70000, 4, AUTO},
	};
	for (const auto &tc : cases) {
		SCOPED_TRACE(std::string(kind_name(tc.kind)) + " " +
		    std::to_string(tc.levels) + " levels" +
		    (tc.mode == TXN ? ", caller's transaction" : ""));
		SpanTree s(tc.kind);
		ASSERT_EQ(s.t.open_ret, 0);
		s.fill(tc.n);
		ASSERT_EQ(s.levels(), tc.levels);
		std::vector<Target> targets;
		ASSERT_NO_FATAL_FAILURE(targets = make_targets(s));
		ASSERT_GE(targets.size(), 4u);
		EXPECT_EQ(lone_boundaries(s), (int)targets.size());
		s.check();
		auto before = s.paths();

		DB_COMPACT c;
		DB_TXN *tx = s.e.begin();
		ASSERT_EQ(compact(s, tx, &c), 0) << s.e.cap.all_errors();
		EXPECT_GE(c.pages_freed, targets.size());
		ASSERT_EQ(tx->abort(tx), 0);
		EXPECT_EQ(s.paths(), before);
		s.check();

		// Under the caller's transaction, a cursor of it stays on the
		// record of the first target's next leaf, which moves.
		tx = tc.mode == TXN ? s.e.begin() : nullptr;
		DBC *cur = nullptr;
		size_t held = 0;
		if (tx != nullptr) {
			for (const Leaf &l : s.leaves())
				if (l.path.back() == targets[0].leaf)
					held = l.first;
			ASSERT_NE(held, 0u);
			ASSERT_LT(held + 1, s.model.size());
			cur = s.t.cursor(tx);
			DBT key, data;
			ASSERT_EQ(s.position(cur, held, s.model[held], &key,
			    &data), 0);
		}
		ASSERT_EQ(compact(s, tx, &c), 0) << s.e.cap.all_errors();
		if (cur != nullptr) {
			DBT key, data;
			memset(&key, 0, sizeof(key));
			memset(&data, 0, sizeof(data));
			ASSERT_EQ(cur->get(cur, &key, &data, DB_CURRENT), 0);
			EXPECT_EQ(btcore::str(data), s.model[held]);
			ASSERT_EQ(cur->get(cur, &key, &data, s.kind == UNSORTED ?
			    DB_NEXT_DUP : DB_NEXT), 0);
			EXPECT_EQ(btcore::str(data), s.model[held + 1]);
			if (s.kind != UNSORTED) {
				ASSERT_EQ(key.size, sizeof(db_recno_t));
				db_recno_t r;
				memcpy(&r, key.data, sizeof(r));
				EXPECT_EQ(r, held + 2);
			}
			ASSERT_EQ(cur->close(cur), 0);
			ASSERT_EQ(tx->commit(tx, 0), 0);
		}
		auto after = s.paths();
		expect_removed(targets, after, c.pages_freed);
		EXPECT_EQ(pages_of(before).size() - pages_of(after).size(),
		    c.pages_freed);
		EXPECT_EQ(lone_boundaries(s), 0);
		s.check();
		compacttest::verify_clean(s.t, s.e, "r.db");
	}
}

// The files of the environment at from as a crash would leave them, the
// cache's unwritten pages lost (the regions stay behind), copied to to.
void
copy_crash_image(const std::string &from, const std::string &to)
{
	namespace fs = std::filesystem;
	for (const auto &f : fs::directory_iterator(from))
		if (f.is_regular_file() &&
		    f.path().filename().string().rfind("__db", 0) != 0)
			fs::copy_file(f.path(), fs::path(to) / f.path().filename());
}

// The crash image at home recovered: its records, pages and checks.
void
expect_recovered(const std::string &home, Kind k,
    const std::vector<std::string> &model,
    const std::vector<std::vector<db_pgno_t>> &want)
{
	crashtest::RecoveredDb rec(home, dbtest::OPEN_FLAGS,
	    [k](DB_ENV *dbenv, DB **dbpp) {
		int ret;
		if ((ret = db_create(dbpp, dbenv, 0)) != 0 ||
		    (ret = configure(*dbpp, k)) != 0)
			return ret;
		return (*dbpp)->open(*dbpp, nullptr, "r.db", nullptr,
		    type_of(k), 0, 0);
	});
	ASSERT_NE(rec.dbp, nullptr);
	EXPECT_EQ(paths(rec.dbp, k), want);
	check_records(rec.dbp, k, model);
	EXPECT_EQ(rec.dbp->sync(rec.dbp, 0), 0);
	DB *vdbp = nullptr;
	ASSERT_EQ(db_create(&vdbp, rec.dbenv, 0), 0);
	EXPECT_EQ(vdbp->verify(vdbp, (home + "/r.db").c_str(), nullptr,
	    nullptr, 0), 0) << rec.cap.all_errors();
}

// The environment copied as a crash leaves it twice, after a checkpoint
// of the thinned tree: once while a compaction under a transaction that
// never commits has its pages written to the file, once after a
// committed compaction whose pages were never written (its log flushed,
// as a durable commit leaves it).  Recovery undoes
// the first (the same pages as before, every record) and redoes the
// second (the targets' leaves and emptied parents gone).
TEST(CompactRecnoSpan, RecoveryUndoesAndRedoesTheRemovals)
{
	for (Kind k : {VARIABLE, UNSORTED}) {
		SCOPED_TRACE(kind_name(k));
		SpanTree s(k);
		ASSERT_EQ(s.t.open_ret, 0);
		s.fill(8000);
		std::vector<Target> targets;
		ASSERT_NO_FATAL_FAILURE(targets = make_targets(s));
		ASSERT_EQ(s.e.dbenv->txn_checkpoint(s.e.dbenv.get(), 0, 0, 0),
		    0);
		auto before = s.paths();

		dbtest::TempDir undo, redo;
		DB_COMPACT c;
		DB_TXN *tx = s.e.begin();
		ASSERT_EQ(compact(s, tx, &c), 0) << s.e.cap.all_errors();
		ASSERT_EQ(s.e.dbenv->memp_sync(s.e.dbenv.get(), nullptr), 0);
		copy_crash_image(s.e.home.path(), undo.path());
		ASSERT_EQ(tx->abort(tx), 0);

		ASSERT_EQ(compact(s, nullptr, &c), 0) << s.e.cap.all_errors();
		auto after = s.paths();
		expect_removed(targets, after, c.pages_freed);
		ASSERT_EQ(s.e.dbenv->log_flush(s.e.dbenv.get(), nullptr), 0);
		copy_crash_image(s.e.home.path(), redo.path());

		expect_recovered(undo.path(), k, s.model, before);
		expect_recovered(redo.path(), k, s.model, after);
	}
}

} // namespace
