// DB->compact on B-trees: the content stays what it was and the tree stays
// sound (levels, sibling links, key order), sparse leaves are merged and
// their pages freed, the budget and
// the stop key bound the work, the free-list step and DB_COMPACT_SHRINK
// give the file's free tail back, and an aborted compaction leaves the
// tree as it was.
#include <gtest/gtest.h>

#include "bt_core_support.h"
#include "model_tree_check.h"
#include "compact_util.h"

#include <map>
#include <random>
#include <set>
#include <sys/stat.h>

namespace {

using btcore::PageEnv;
using compacttest::file_pages;
using compacttest::file_size;
using compacttest::key_of;
using compacttest::small_pages;
using btcore::Tree;
using compacttest::Pairs;

void
small_pages_dups(DB *dbp)
{
	small_pages(dbp);
	ASSERT_EQ(dbp->set_flags(dbp, DB_DUPSORT), 0);
}

// What a walk of the tree from its root found.
struct Shape {
	uint32_t root_level = 0;
	uint32_t leaves = 0;
	uint32_t pages = 0;
	uint32_t empty_leaves = 0;
	uint32_t leaf_bytes = 0;	/* Used by items and slots. */
};

// Walk the tree checking that child levels step down by one, that the
// leaves, left to right, link to each other both ways, and that keys
// ascend from leaf to leaf.
void
walk(Tree &t, db_pgno_t pgno, uint32_t level, Shape &s,
    std::vector<db_pgno_t> &leaves)
{
	PAGE *h = t.page(pgno);
	ASSERT_NE(h, nullptr);
	++s.pages;
	if (level != 0) {
		EXPECT_EQ((uint32_t)h->level, level) << "page " << pgno;
	}
	level = h->level;
	if (TYPE(h) == P_LBTREE) {
		leaves.push_back(pgno);
		++s.leaves;
		if (NUM_ENT(h) == 0)
			++s.empty_leaves;
		s.leaf_bytes += t.dbp->page_size - SIZEOF_PAGE -
		    (uint32_t)P_FREESPACE(t.dbp, h);
		t.unpin(h);
		return;
	}
	ASSERT_EQ(TYPE(h), P_IBTREE) << "page " << pgno;
	std::vector<db_pgno_t> kids;
	for (uint32_t i = 0; i < NUM_ENT(h); ++i)
		kids.push_back(GET_BINTERNAL(t.dbp, h, i)->pgno);
	t.unpin(h);
	for (db_pgno_t k : kids)
		walk(t, k, level - 1, s, leaves);
}

Shape
check_tree(Tree &t)
{
	Shape s;
	std::vector<db_pgno_t> leaves;
	db_pgno_t root = t.bt()->bt_root;
	PAGE *r = t.page(root);
	s.root_level = r->level;
	t.unpin(r);
	walk(t, root, 0, s, leaves);
	for (size_t i = 0; i < leaves.size(); ++i) {
		PAGE *h = t.page(leaves[i]);
		EXPECT_EQ(PREV_PGNO(h), i == 0 ? PGNO_INVALID : leaves[i - 1]);
		EXPECT_EQ(NEXT_PGNO(h),
		    i + 1 == leaves.size() ? PGNO_INVALID : leaves[i + 1]);
		t.unpin(h);
	}
	Pairs all = t.scan();
	for (size_t i = 1; i < all.size(); ++i)
		EXPECT_LE(all[i - 1], all[i]);
	EXPECT_EQ(btproof::tree_fault(t.dbp), "");
	return s;
}

// Keys 0 to n - 1, each with the data "data".
void
put_keys(Tree &t, int n)
{
	for (int i = 0; i < n; ++i)
		ASSERT_EQ(t.put(key_of(i), "data"), 0);
}

// A tree of n keys of which those that keep() accepts are left.
void
fill_and_thin(Tree &t, int n, const std::function<bool(int)> &keep,
    Pairs *model)
{
	for (int i = 0; i < n; ++i)
		ASSERT_EQ(t.put(key_of(i), "data" + std::to_string(i)), 0);
	for (int i = 0; i < n; ++i) {
		if (keep(i)) {
			if (model != nullptr)
				model->emplace_back(key_of(i),
				    "data" + std::to_string(i));
		} else
			ASSERT_EQ(t.del(key_of(i)), 0);
	}
}

int
compact(Tree &t, DB_COMPACT *c, uint32_t flags = 0, DBT *start = nullptr,
    DBT *stop = nullptr, DBT *end = nullptr, DB_TXN *txn = nullptr)
{
	return t.dbp->compact(t.dbp, txn, start, stop, c, flags, end);
}

TEST(CompactTest, RecordIsThirtySixBytesInOrder)
{
	EXPECT_EQ(sizeof(DB_COMPACT), 36u);
	EXPECT_EQ(offsetof(DB_COMPACT, fill_percent), 0u);
	EXPECT_EQ(offsetof(DB_COMPACT, max_pages), 8u);
	EXPECT_EQ(offsetof(DB_COMPACT, pages_truncated), 28u);
	EXPECT_EQ(offsetof(DB_COMPACT, truncate_pgno), 32u);
}

TEST(CompactTest, RefusesBadArguments)
{
	PageEnv e;
	Tree t(e, "a.db", DB_BTREE, small_pages);
	ASSERT_EQ(t.open_ret, 0);
	DB_COMPACT c;
	memset(&c, 0, sizeof(c));
	EXPECT_EQ(compact(t, &c, 0x4), EINVAL);
	c.fill_percent = 101;
	EXPECT_EQ(compact(t, &c), EINVAL);
	c.fill_percent = 0;
	// No record of the caller's: the handle supplies one.
	EXPECT_EQ(compact(t, nullptr), 0) << e.cap.all_errors();
}

TEST(CompactTest, EmptyDatabaseIsDoneAtOnce)
{
	PageEnv e;
	Tree t(e, "a.db", DB_BTREE, small_pages);
	ASSERT_EQ(t.open_ret, 0);
	DB_COMPACT c;
	memset(&c, 0, sizeof(c));
	ASSERT_EQ(compact(t, &c), 0) << e.cap.all_errors();
	EXPECT_EQ(c.max_pages, 0xFFFFFFFFu);
	EXPECT_EQ(c.pages_freed, 0u);
	EXPECT_EQ(c.levels_removed, 0u);
	EXPECT_EQ(c.deadlocks, 0u);
	EXPECT_EQ(c.pages_truncated, 0u);
}

// Random thinning at several fill targets and page budgets: the content
// is the model's, the tree is sound, and pages were freed within budget.
TEST(CompactTest, ContentUnchangedAndLeavesMerged)
{
	struct Case {
		uint32_t fill, max_pages;
		double keep;
		uint32_t flags;
	} cases[] = {
		{0, 0, 0.2, 0},
		{50, 0, 0.3, 0},
		{90, 0, 0.5, 0},
		{100, 0, 0.1, 0},
		{0, 1, 0.2, 0},
		{0, 3, 0.2, 0},
		{0, 0, 0.2, DB_COMPACT_SHRINK},
	};
	for (const Case &k : cases) {
		SCOPED_TRACE("fill " + std::to_string(k.fill) + " budget " +
		    std::to_string(k.max_pages));
		PageEnv e;
		Tree t(e, "a.db", DB_BTREE, small_pages);
		ASSERT_EQ(t.open_ret, 0);
		std::mt19937 rng(k.fill * 7 + k.max_pages);
		std::uniform_real_distribution<double> u(0, 1);
		Pairs model;
		std::vector<bool> keep(1500);
		for (auto &&b : keep)
			b = u(rng) < k.keep;
		fill_and_thin(t, 1500, [&](int i) { return keep[i]; },
		    &model);
		Shape before = check_tree(t);

		DB_COMPACT c;
		memset(&c, 0, sizeof(c));
		c.fill_percent = k.fill;
		c.max_pages = k.max_pages;
		ASSERT_EQ(compact(t, &c, k.flags), 0) << e.cap.all_errors();
		EXPECT_EQ(t.scan(), model);
		Shape after = check_tree(t);
		EXPECT_LT(after.leaves, before.leaves);
		EXPECT_EQ(before.pages - after.pages, c.pages_freed);
		EXPECT_GT(c.pages_examined, 0u);
		if (k.max_pages != 0) {
			EXPECT_EQ(c.max_pages, 0u);
			EXPECT_GE(c.pages_freed, 1u);
		} else
			// Internal pages merged away do not spend the budget.
			EXPECT_GE(c.max_pages, 0xFFFFFFFFu - c.pages_freed);
		for (const auto &p : model) {
			std::string d;
			ASSERT_EQ(t.get(p.first, &d), 0);
			EXPECT_EQ(d, p.second);
		}
		// A second run finds little or nothing left to do.
		DB_COMPACT again;
		memset(&again, 0, sizeof(again));
		again.fill_percent = k.fill;
		ASSERT_EQ(compact(t, &again), 0);
		EXPECT_EQ(t.scan(), model);
	}
}

TEST(CompactTest, SortedDuplicatesKeepTheirOrder)
{
	PageEnv e;
	Tree t(e, "d.db", DB_BTREE, small_pages_dups);
	ASSERT_EQ(t.open_ret, 0);
	std::multimap<std::string, std::string> m;
	for (int i = 0; i < 400; ++i)
		for (int j = 0; j < 4; ++j) {
			std::string d = "d" + std::to_string((j * 37) % 11);
			if (t.put(key_of(i), d) == 0)
				m.emplace(key_of(i), d);
		}
	for (int i = 0; i < 400; ++i)
		if (i % 5 != 0) {
			ASSERT_EQ(t.del(key_of(i)), 0);
			m.erase(key_of(i));
		}
	Pairs model;
	std::set<std::pair<std::string, std::string>> sorted(m.begin(),
	    m.end());
	model.assign(sorted.begin(), sorted.end());
	Shape before = check_tree(t);
	DB_COMPACT c;
	memset(&c, 0, sizeof(c));
	ASSERT_EQ(compact(t, &c), 0) << e.cap.all_errors();
	EXPECT_EQ(t.scan(), model);
	EXPECT_LT(check_tree(t).leaves, before.leaves);
}

TEST(CompactTest, StopKeyBoundsTheMerging)
{
	PageEnv e;
	Tree t(e, "a.db", DB_BTREE, small_pages);
	ASSERT_EQ(t.open_ret, 0);
	Pairs model;
	fill_and_thin(t, 1500, [](int i) { return i % 5 == 0; }, &model);
	Shape before = check_tree(t);

	// A stop key before the first key: nothing merges.
	DB_COMPACT c;
	memset(&c, 0, sizeof(c));
	std::string lo = "a", mid = key_of(750);
	DBT stop = btcore::dbt(lo);
	ASSERT_EQ(compact(t, &c, 0, nullptr, &stop), 0);
	EXPECT_EQ(c.pages_freed, 0u);
	EXPECT_EQ(check_tree(t).leaves, before.leaves);

	// A stop key inside: the leaves from it on are left as they were.
	stop = btcore::dbt(mid);
	DBT end;
	memset(&end, 0, sizeof(end));
	end.flags = DB_DBT_MALLOC;
	memset(&c, 0, sizeof(c));
	ASSERT_EQ(compact(t, &c, 0, nullptr, &stop, &end), 0);
	EXPECT_GT(c.pages_freed, 0u);
	EXPECT_GE(btcore::str(end), mid);
	free(end.data);
	EXPECT_EQ(t.scan(), model);
	Shape half = check_tree(t);
	EXPECT_LT(half.leaves, before.leaves);

	// Starting at the stop key finishes the rest.
	DBT start = btcore::dbt(mid);
	memset(&c, 0, sizeof(c));
	ASSERT_EQ(compact(t, &c, 0, &start), 0);
	EXPECT_GT(c.pages_freed, 0u);
	EXPECT_LT(check_tree(t).leaves, half.leaves);
	EXPECT_EQ(t.scan(), model);
}

TEST(CompactTest, ListOnlyAndShrinkGiveTheTailBack)
{
	PageEnv e;
	Tree t(e, "a.db", DB_BTREE, small_pages);
	ASSERT_EQ(t.open_ret, 0);
	ASSERT_NO_FATAL_FAILURE(put_keys(t, 1500));
	ASSERT_EQ(t.dbp->sync(t.dbp, 0), 0);
	off_t full = file_size(e, "a.db");

	// No free pages: the list-only step does nothing.
	DB_COMPACT c;
	memset(&c, 0, sizeof(c));
	ASSERT_EQ(compact(t, &c, DB_COMPACT_LIST_ONLY), 0);
	EXPECT_EQ(c.pages_truncated, 0u);
	EXPECT_EQ(c.pages_freed, 0u);
	ASSERT_EQ(t.dbp->sync(t.dbp, 0), 0);
	EXPECT_EQ(file_size(e, "a.db"), full);

	// Deleting the upper keys frees the pages at the end of the file
	// (pages are allocated in key order); the list-only step cuts them
	// off without merging.
	Pairs model;
	for (int i = 0; i < 1500; ++i) {
		if (i < 300)
			model.emplace_back(key_of(i), "data");
		else
			ASSERT_EQ(t.del(key_of(i)), 0);
	}
	Shape before = check_tree(t);
	memset(&c, 0, sizeof(c));
	ASSERT_EQ(compact(t, &c, DB_COMPACT_LIST_ONLY), 0)
	    << e.cap.all_errors();
	EXPECT_EQ(c.pages_freed, 0u);
	EXPECT_EQ(check_tree(t).leaves, before.leaves);
	ASSERT_EQ(t.dbp->sync(t.dbp, 0), 0);
	off_t listed = file_size(e, "a.db");
	EXPECT_GT(c.pages_truncated, 0u);
	EXPECT_GE(full - listed, (off_t)c.pages_truncated * 512);
	EXPECT_EQ(t.scan(), model);

	// Thinning what is left and shrinking merges and truncates.
	for (int i = 0; i < 300; ++i)
		if (i % 3 != 0) {
			ASSERT_EQ(t.del(key_of(i)), 0);
		}
	model.clear();
	for (int i = 0; i < 300; i += 3)
		model.emplace_back(key_of(i), "data");
	memset(&c, 0, sizeof(c));
	ASSERT_EQ(compact(t, &c, DB_COMPACT_SHRINK), 0) << e.cap.all_errors();
	EXPECT_GT(c.pages_freed, 0u);
	ASSERT_EQ(t.dbp->sync(t.dbp, 0), 0);
	EXPECT_GE(listed - file_size(e, "a.db"),
	    (off_t)c.pages_truncated * 512);
	EXPECT_EQ(t.scan(), model);
	check_tree(t);
}

// Compaction under the caller's transaction that the caller aborts: the
// tree is the one it was, page for page, also after a shrinking one that
// moved pages and cut the file.
TEST(CompactTest, AbortRestoresTheTree)
{
	for (uint32_t flags : {0u, (uint32_t)DB_COMPACT_SHRINK}) {
		SCOPED_TRACE(flags);
		PageEnv e;
		Tree t(e, "a.db", DB_BTREE, small_pages,
		    DB_CREATE | DB_AUTO_COMMIT);
		ASSERT_EQ(t.open_ret, 0);
		Pairs model;
		fill_and_thin(t, 1500, [](int i) { return i % 7 < 2; },
		    &model);
		Shape before = check_tree(t);

		DB_TXN *txn = e.begin();
		DB_COMPACT c;
		memset(&c, 0, sizeof(c));
		ASSERT_EQ(compact(t, &c, flags, nullptr, nullptr, nullptr,
		    txn), 0) << e.cap.all_errors();
		EXPECT_GT(c.pages_freed, 0u);
		if (flags != 0) {
			EXPECT_GT(c.pages_truncated, 0u);
		}
		ASSERT_EQ(txn->abort(txn), 0);
		EXPECT_EQ(t.scan(), model);
		Shape after = check_tree(t);
		EXPECT_EQ(after.leaves, before.leaves);
		EXPECT_EQ(after.pages, before.pages);
		EXPECT_EQ(after.root_level, before.root_level);

		// Committed, the same compaction sticks.
		txn = e.begin();
		memset(&c, 0, sizeof(c));
		ASSERT_EQ(compact(t, &c, flags, nullptr, nullptr, nullptr,
		    txn), 0);
		ASSERT_EQ(txn->commit(txn, 0), 0);
		EXPECT_LT(check_tree(t).leaves, before.leaves);
		EXPECT_EQ(t.scan(), model);
	}
}

void
small_pages_recnum(DB *dbp)
{
	small_pages(dbp);
	ASSERT_EQ(dbp->set_flags(dbp, DB_RECNUM), 0);
}

// The compaction table: leaves thinned to a given share of their pairs
// (below half, whole next leaves fit; above it, only partial merges can
// fill a leaf), at several fill targets, with record counts, with values
// on overflow pages, shrinking or not.  The content and the tree stay
// sound, the pages freed are the pages gone from the tree, and a
// shrinking compaction cuts as many pages off the file as it reports,
// leaving next to no free page inside it.
TEST(CompactTest, MergeAndShrinkTable)
{
	struct Case {
		const char *name;
		uint32_t fill;
		double keep;
		uint32_t flags;
		void (*setup)(DB *);
		size_t vlen;
	} cases[] = {
		{"partial merges", 0, 0.6, 0, small_pages, 8},
		{"partial, shrink", 0, 0.6, DB_COMPACT_SHRINK, small_pages, 8},
		{"whole pages", 0, 0.3, 0, small_pages, 8},
		{"fill 60", 60, 0.3, DB_COMPACT_SHRINK, small_pages, 8},
		{"fill 95", 95, 0.5, 0, small_pages, 8},
		{"record counts", 0, 0.4, DB_COMPACT_SHRINK,
		    small_pages_recnum, 8},
		{"overflow values", 0, 0.5, DB_COMPACT_SHRINK, small_pages,
		    300},
	};
	for (const Case &k : cases) {
		SCOPED_TRACE(k.name);
		PageEnv e;
		Tree t(e, "a.db", DB_BTREE, k.setup);
		ASSERT_EQ(t.open_ret, 0);
		std::mt19937 rng(k.fill * 31 + (uint32_t)(k.keep * 100));
		std::uniform_real_distribution<double> u(0, 1);
		Pairs model;
		std::vector<std::string> vals;
		for (int i = 0; i < 1500; ++i) {
			vals.push_back("v" + std::to_string(i));
			vals.back().resize(std::max(k.vlen, vals.back().size()),
			    'x');
			ASSERT_EQ(t.put(key_of(i), vals.back()), 0);
		}
		for (int i = 0; i < 1500; ++i)
			if (u(rng) < k.keep)
				model.emplace_back(key_of(i), vals[i]);
			else
				ASSERT_EQ(t.del(key_of(i)), 0);
		Shape before = check_tree(t);
		uint32_t fp_before = file_pages(t, e, "a.db");

		DB_COMPACT c;
		memset(&c, 0, sizeof(c));
		c.fill_percent = k.fill;
		ASSERT_EQ(compact(t, &c, k.flags), 0) << e.cap.all_errors();
		EXPECT_EQ(t.scan(), model);
		Shape after = check_tree(t);
		EXPECT_EQ(before.pages - after.pages, c.pages_freed);
		// Leaves as many as the bytes need at the target, give or
		// take the last leaf under each parent.
		double usable = 512 - SIZEOF_PAGE;
		double ideal = before.leaf_bytes /
		    (usable * (k.fill == 0 ? 1.0 : k.fill / 100.0));
		EXPECT_LE(after.leaves, ideal * 1.25 + 2);
		uint32_t fp_after = file_pages(t, e, "a.db");
		if (k.flags & DB_COMPACT_SHRINK) {
			EXPECT_EQ(fp_before - fp_after, c.pages_truncated);
			EXPECT_GE(c.pages_truncated + 3, c.pages_freed);
			std::vector<db_pgno_t> fl = btproof::free_list(t.dbp);
			EXPECT_LE(fl.size(), 1u + 3u) << "free pages left";
		} else {
			EXPECT_EQ(c.pages_truncated, 0u);
			EXPECT_LE(fp_after, fp_before);
		}
		if (k.setup == small_pages_recnum)
			for (size_t i = 0; i < model.size(); i += 97) {
				db_recno_t r = (db_recno_t)i + 1;
				DBT key, data;
				memset(&key, 0, sizeof(key));
				memset(&data, 0, sizeof(data));
				key.data = &r;
				key.size = sizeof(r);
				ASSERT_EQ(t.dbp->get(t.dbp, nullptr, &key, &data,
				    DB_SET_RECNO), 0);
				EXPECT_EQ(btcore::str(key), model[i].first);
			}
	}
}

// Cursors of the compacting transaction stand on pairs of leaves that
// are merged away or give pairs to the leaf before: afterwards each one
// reads the pair it stood on and steps on to its successor, and one whose
// pair was deleted still reports it so.
TEST(CompactTest, CursorsStayOnTheirPairsAcrossMerges)
{
	PageEnv e;
	Tree t(e, "a.db", DB_BTREE, small_pages, DB_CREATE | DB_AUTO_COMMIT);
	ASSERT_EQ(t.open_ret, 0);
	Pairs model;
	fill_and_thin(t, 1500, [](int i) { return i % 5 < 2 || i % 11 == 0; },
	    &model);
	DB_TXN *txn = e.begin();
	std::vector<std::pair<DBC *, size_t>> cs;
	for (size_t i = 3; i < model.size(); i += 13) {
		DBC *c = t.cursor(txn);
		std::string got;
		ASSERT_EQ(btcore::cget(c, DB_SET, &got, &model[i].first), 0);
		cs.emplace_back(c, i);
	}
	// One cursor deletes its pair first.
	size_t gone = cs[cs.size() / 2].second;
	ASSERT_EQ(cs[cs.size() / 2].first->del(cs[cs.size() / 2].first, 0),
	    0);

	DB_COMPACT c;
	memset(&c, 0, sizeof(c));
	ASSERT_EQ(compact(t, &c, 0, nullptr, nullptr, nullptr, txn), 0)
	    << e.cap.all_errors();
	EXPECT_GT(c.pages_freed, 0u);
	for (auto &p : cs) {
		std::string got;
		size_t i = p.second;
		if (i == gone)
			EXPECT_EQ(btcore::cget(p.first, DB_CURRENT, &got),
			    DB_KEYEMPTY);
		else {
			ASSERT_EQ(btcore::cget(p.first, DB_CURRENT, &got), 0);
			EXPECT_EQ(got, model[i].first + "=" + model[i].second);
		}
		int ret = btcore::cget(p.first, DB_NEXT, &got);
		if (i + 1 == model.size())
			EXPECT_EQ(ret, DB_NOTFOUND);
		else {
			ASSERT_EQ(ret, 0);
			EXPECT_EQ(got, model[i + 1].first + "=" +
			    model[i + 1].second);
		}
		EXPECT_EQ(p.first->close(p.first), 0);
	}
	ASSERT_EQ(txn->commit(txn, 0), 0);
	model.erase(model.begin() + (long)gone);
	EXPECT_EQ(t.scan(), model);
	check_tree(t);
}

// A tree of three levels thinned to a tenth: once its leaves are merged,
// the parents of leaves are sparse and take their right neighbours'
// entries, so internal pages go too, and a level when the root is left
// with one child.
TEST(CompactTest, ParentsOfLeavesMerge)
{
	for (uint32_t setup = 0; setup < 2; ++setup) {
		SCOPED_TRACE(setup);
		PageEnv e;
		Tree t(e, "a.db", DB_BTREE,
		    setup == 0 ? small_pages : small_pages_recnum);
		ASSERT_EQ(t.open_ret, 0);
		Pairs model;
		fill_and_thin(t, 8000, [](int i) { return i % 10 == 0; },
		    &model);
		Shape before = check_tree(t);
		ASSERT_GE(before.root_level, 3u);
		DB_COMPACT c;
		memset(&c, 0, sizeof(c));
		ASSERT_EQ(compact(t, &c), 0) << e.cap.all_errors();
		Shape after = check_tree(t);
		EXPECT_EQ(t.scan(), model);
		EXPECT_EQ(before.pages - after.pages, c.pages_freed);
		EXPECT_LT(after.pages - after.leaves,
		    (before.pages - before.leaves) / 2);
		EXPECT_EQ(before.root_level - after.root_level,
		    c.levels_removed);
	}
}

// Keys in byte order, but the empty key after all others.
int
empty_last(DB *, const DBT *a, const DBT *b)
{
	if (a->size == 0 || b->size == 0)
		return (a->size == 0) - (b->size == 0);
	int c = memcmp(a->data, b->data, std::min(a->size, b->size));
	return c != 0 ? c : (int)a->size - (int)b->size;
}

void
small_pages_empty_last(DB *dbp)
{
	small_pages(dbp);
	ASSERT_EQ(dbp->set_bt_compare(dbp, empty_last), 0);
}

// The relocation of internal pages finds a page again by the last key
// under it: an empty key there cannot be searched for.  With the empty
// key sorting last, the pages of the tree's right edge, made last and so
// numbered highest, end in it; deletes at the left free pages below
// them, and the stop key keeps the walk from merging anything.
TEST(CompactTest, ZeroLengthKeyStopsTheInternalPageMove)
{
	PageEnv e;
	Tree t(e, "a.db", DB_BTREE, small_pages_empty_last);
	ASSERT_EQ(t.open_ret, 0);
	ASSERT_NO_FATAL_FAILURE(put_keys(t, 8000));
	ASSERT_EQ(t.put("", "empty"), 0);
	for (int i = 0; i < 3000; ++i)
		ASSERT_EQ(t.del(key_of(i)), 0);
	PAGE *r = t.page(t.bt()->bt_root);
	ASSERT_GE(r->level, 3u);
	t.unpin(r);

	DB_COMPACT c;
	memset(&c, 0, sizeof(c));
	std::string lo = "a";
	DBT stop = btcore::dbt(lo);
	EXPECT_EQ(compact(t, &c, DB_COMPACT_SHRINK, nullptr, &stop),
	    DB_NOTFOUND);
	EXPECT_NE(e.cap.all_errors().find(
	    "Compact cannot handle zero length key"), std::string::npos)
	    << e.cap.all_errors();
	EXPECT_EQ(c.pages_freed, 0u);
	std::string d;
	EXPECT_EQ(t.get("", &d), 0);
	EXPECT_EQ(d, "empty");
	Pairs all = t.scan();
	ASSERT_EQ(all.size(), 5001u);
	EXPECT_EQ(all.front().first, key_of(3000));
	EXPECT_EQ(all.back().first, "");
}

void
small_pages_compressed(DB *dbp)
{
	small_pages(dbp);
	ASSERT_EQ(dbp->set_bt_compress(dbp, nullptr, nullptr), 0);
}

// Leaves whose items are compressed runs, and leaves that refer to
// duplicate trees of their own, merge as other leaves do: the runs and
// the references move, the content stays, shrinking included.
TEST(CompactTest, CompressedRunsAndDuplicateTreesMove)
{
	struct Case {
		const char *name;
		void (*setup)(DB *);
		int dups;
	} cases[] = {
		{"compressed", small_pages_compressed, 1},
		{"compressed, duplicates", [](DB *dbp) {
			small_pages_compressed(dbp);
			ASSERT_EQ(dbp->set_flags(dbp, DB_DUPSORT), 0);
		}, 3},
		{"duplicate trees", small_pages_dups, 60},
	};
	for (const Case &k : cases) {
		SCOPED_TRACE(k.name);
		PageEnv e;
		Tree t(e, "a.db", DB_BTREE, k.setup);
		ASSERT_EQ(t.open_ret, 0);
		std::set<std::pair<std::string, std::string>> m;
		int keys = 3000 / k.dups;
		for (int i = 0; i < keys; ++i)
			for (int j = 0; j < k.dups; ++j) {
				std::string d = "d" + std::to_string(j * 7);
				ASSERT_EQ(t.put(key_of(i), d), 0);
				m.emplace(key_of(i), d);
			}
		for (int i = 0; i < keys; ++i)
			if (i % 3 != 0) {
				ASSERT_EQ(t.del(key_of(i)), 0);
				for (int j = 0; j < k.dups; ++j)
					m.erase({key_of(i),
					    "d" + std::to_string(j * 7)});
			}
		Pairs model(m.begin(), m.end());
		ASSERT_EQ(t.scan(), model);
		uint32_t fp_before = file_pages(t, e, "a.db");
		DB_COMPACT c;
		memset(&c, 0, sizeof(c));
		ASSERT_EQ(compact(t, &c, DB_COMPACT_SHRINK), 0)
		    << e.cap.all_errors();
		EXPECT_GT(c.pages_freed, 0u);
		EXPECT_EQ(t.scan(), model);
		EXPECT_EQ(fp_before - file_pages(t, e, "a.db"),
		    c.pages_truncated);
		for (size_t i = 0; i < model.size(); i += 37) {
			std::string d;
			ASSERT_EQ(t.get(model[i].first, &d), 0);
		}
		if (k.setup == small_pages_dups)
			check_tree(t);
	}
}

// A root with two leaves whose pairs fit one leaf: the second leaf is
// merged away, the root takes the first leaf's place, a level goes.
TEST(CompactTest, RootWithTwoLeavesCollapses)
{
	PageEnv e;
	Tree t(e, "a.db", DB_BTREE, small_pages);
	ASSERT_EQ(t.open_ret, 0);
	int n = 0;
	while (check_tree(t).root_level < 2)
		ASSERT_EQ(t.put(key_of(n++), "data"), 0);
	Pairs model;
	fill_and_thin(t, 0, nullptr, nullptr);
	for (int i = 0; i < n; ++i)
		if (i % 4 == 0)
			model.emplace_back(key_of(i), "data");
		else
			ASSERT_EQ(t.del(key_of(i)), 0);
	Shape before = check_tree(t);
	ASSERT_EQ(before.root_level, 2u);
	ASSERT_EQ(before.leaves, 2u);

	DB_COMPACT c;
	memset(&c, 0, sizeof(c));
	ASSERT_EQ(compact(t, &c), 0) << e.cap.all_errors();
	EXPECT_EQ(c.levels_removed, 1u);
	EXPECT_EQ(c.pages_freed, 2u);
	Shape after = check_tree(t);
	EXPECT_EQ(after.root_level, 1u);
	EXPECT_EQ(after.pages, 1u);
	EXPECT_EQ(t.scan(), model);
}

} // namespace
