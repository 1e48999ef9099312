// DB->compact merging leaves whose parents differ: the last leaf under a
// parent takes the leading pairs of the first leaf under the next one,
// and the separator in their lowest common ancestor follows.  A stop
// key keeps compaction from merging the parents themselves, so what the
// leaf merges do across parent boundaries shows alone.
#include <gtest/gtest.h>

#include "bt_core_support.h"
#include "model_tree_check.h"
#include "compact_util.h"

#include <algorithm>
#include <functional>
#include <map>
#include <set>
#include <random>
#include <thread>
#include <atomic>
#include <unistd.h>

namespace {

using btcore::PageEnv;
using compacttest::key_of;
using compacttest::small_pages;
using btcore::Tree;
using compacttest::Pairs;
using compacttest::paths_of;
using compacttest::thin_neighbours;

// The leaves under internal page pgno, left to right, each with its
// parent.
void
leaves_of(Tree &t, db_pgno_t pgno,
    std::vector<std::pair<db_pgno_t, db_pgno_t>> &out)
{
	PAGE *h = t.page(pgno);
	ASSERT_NE(h, nullptr);
	std::vector<db_pgno_t> kids;
	bool above_leaves = TYPE(h) == P_IBTREE && h->level == 2;
	if (TYPE(h) == P_IBTREE)
		for (uint32_t i = 0; i < NUM_ENT(h); ++i)
			kids.push_back(GET_BINTERNAL(t.dbp, h, i)->pgno);
	t.unpin(h);
	for (db_pgno_t k : kids) {
		if (above_leaves)
			out.emplace_back(k, pgno);
		else
			leaves_of(t, k, out);
	}
}

// Neighbouring leaves under different parents where the left one could
// still take the right one's first pair, the right one keeping more.
int
unfilled_boundaries(Tree &t)
{
	std::vector<std::pair<db_pgno_t, db_pgno_t>> leaves;
	leaves_of(t, t.bt()->bt_root, leaves);
	int n = 0;
	for (size_t i = 0; i + 1 < leaves.size(); ++i) {
		if (leaves[i].second == leaves[i + 1].second)
			continue;
		PAGE *l = t.page(leaves[i].first);
		PAGE *r = t.page(leaves[i + 1].first);
		uint32_t k = 0, d = 0;
		EXPECT_EQ(__bam_item_size(t.dbp, r, 0, &k), 0);
		EXPECT_EQ(__bam_item_size(t.dbp, r, 1, &d), 0);
		if (NUM_ENT(r) > 2 &&
		    (uint32_t)P_FREESPACE(t.dbp, l) >= k + d + 4)
			++n;
		t.unpin(l);
		t.unpin(r);
	}
	return n;
}

// The pages of the tree under pgno.
uint32_t
tree_pages(Tree &t, db_pgno_t pgno)
{
	PAGE *h = t.page(pgno);
	EXPECT_NE(h, nullptr);
	if (h == nullptr)
		return 0;
	std::vector<db_pgno_t> kids;
	for (uint32_t i = 0; i < NUM_ENT(h); ++i)
		if (TYPE(h) == P_IBTREE)
			kids.push_back(GET_BINTERNAL(t.dbp, h, i)->pgno);
		else if (TYPE(h) == P_RECNO_INTERNAL)
			kids.push_back(GET_RINTERNAL(t.dbp, h, i)->pgno);
	t.unpin(h);
	uint32_t n = 1;
	for (db_pgno_t k : kids)
		n += tree_pages(t, k);
	return n;
}

uint64_t
commits(PageEnv &e)
{
	DB_TXN_STAT *sp = nullptr;
	EXPECT_EQ(e.dbenv->txn_stat(e.dbenv.get(), &sp, 0), 0);
	uint64_t n = sp == nullptr ? 0 : sp->commits;
	free(sp);
	return n;
}

enum Mode { AUTO, TXN, ABORTED };

// Keys i of n with the data "d<i>", put in ascending order or shuffled
// by seed (not 0), those keep() refuses deleted; the key of i is
// key_of(i) padded to pad(i) bytes.
void
fill_and_thin(Tree &t, int n, const std::function<bool(int)> &keep,
    const std::function<size_t(int)> &pad, Pairs &model,
    unsigned seed = 0)
{
	auto key = [&](int i) {
		std::string k = key_of(i);
		k.resize(std::max(k.size(), pad(i)), 'p');
		return k;
	};
	std::vector<int> order((size_t)n);
	for (int i = 0; i < n; ++i)
		order[(size_t)i] = i;
	if (seed != 0)
		std::shuffle(order.begin(), order.end(), std::mt19937(seed));
	for (int i : order)
		ASSERT_EQ(t.put(key(i), "d" + std::to_string(i)), 0);
	for (int i = 0; i < n; ++i) {
		if (keep(i))
			model.emplace_back(key(i), "d" + std::to_string(i));
		else
			ASSERT_EQ(t.del(key(i)), 0);
	}
}

// Compact the leaves of t (a stop key past the last keeps the parents
// as they are): in transactions of its own (AUTO) or in the caller's,
// committed (TXN) or first aborted, which must give every page back
// (ABORTED).  Under the caller's transaction a cursor of it sits on a
// pair in the middle and must stay on it.  The pages freed must be the
// tree's pages gone, the content the model's.  *commitsp: the
// transactions compaction committed itself.
void
compact_leaves(PageEnv &e, Tree &t, Mode mode, const Pairs &model,
    DB_COMPACT *c, uint64_t *commitsp)
{
	uint32_t pages = tree_pages(t, t.bt()->bt_root);
	std::string last = "key999999";
	DBT stop = btcore::dbt(last);
	if (mode == ABORTED) {
		DB_TXN *tx = e.begin();
		memset(c, 0, sizeof(*c));
		ASSERT_EQ(t.dbp->compact(t.dbp, tx, nullptr, &stop, c, 0,
		    nullptr), 0) << e.cap.all_errors();
		ASSERT_GT(c->pages_freed, 0u);
		ASSERT_EQ(tx->abort(tx), 0);
		EXPECT_EQ(tree_pages(t, t.bt()->bt_root), pages);
		EXPECT_EQ(t.scan(), model);
		EXPECT_EQ(btproof::tree_fault(t.dbp), "");
	}
	DB_TXN *tx = mode == AUTO ? nullptr : e.begin();
	DBC *cur = nullptr;
	size_t held = model.size() / 2;
	std::string got;
	if (tx != nullptr) {
		cur = t.cursor(tx);
		ASSERT_EQ(btcore::cget(cur, DB_SET, &got, &model[held].first),
		    0);
	}
	uint64_t before = commits(e);
	memset(c, 0, sizeof(*c));
	ASSERT_EQ(t.dbp->compact(t.dbp, tx, nullptr, &stop, c, 0, nullptr),
	    0) << e.cap.all_errors();
	*commitsp = commits(e) - before;
	if (cur != nullptr) {
		EXPECT_EQ(btcore::cget(cur, DB_CURRENT, &got), 0);
		EXPECT_EQ(got, model[held].first + "=" + model[held].second);
		EXPECT_EQ(btcore::cget(cur, DB_NEXT, &got), 0);
		EXPECT_EQ(got,
		    model[held + 1].first + "=" + model[held + 1].second);
		ASSERT_EQ(cur->close(cur), 0);
		ASSERT_EQ(tx->commit(tx, 0), 0);
	}
	EXPECT_GT(c->pages_freed, 0u);
	EXPECT_EQ(tree_pages(t, t.bt()->bt_root) + c->pages_freed, pages);
	EXPECT_EQ(btproof::tree_fault(t.dbp), "");
	EXPECT_EQ(t.scan(), model);
}

// A run of leaves under one parent, each left with a pair or two: the
// first leaf of the run takes the following ones in the pass that
// reaches it, so compaction ends in far fewer transactions than it
// frees pages.
TEST(CompactFill, ALeafTakesItsParentsThinChildrenInOnePass)
{
	for (Mode mode : {AUTO, TXN, ABORTED}) {
		SCOPED_TRACE(mode);
		PageEnv e;
		Tree t(e, "a.db", DB_BTREE, small_pages,
		    DB_CREATE | DB_AUTO_COMMIT);
		ASSERT_EQ(t.open_ret, 0);
		Pairs model;
		fill_and_thin(t, 6000, [](int i) { return i % 12 == 0; },
		    [](int) { return 0; }, model);
		DB_COMPACT c;
		uint64_t n = 0;
		compact_leaves(e, t, mode, model, &c, &n);
		if (mode == AUTO) {
			EXPECT_LT(2 * n, c.pages_freed);
		}
	}
}

void
recnum_pages(DB *dbp)
{
	small_pages(dbp);
	ASSERT_EQ(dbp->set_flags(dbp, DB_RECNUM), 0);
}

// Record i + 1 of a tree with record counts is pair i of the model.
void
expect_recnos(Tree &t, const Pairs &model)
{
	if (!(t.dbp->flags & DB_AM_RECNUM))
		return;
	DBC *c = t.cursor();
	for (size_t i = 0; i < model.size(); i += 7) {
		db_recno_t r = (db_recno_t)(i + 1);
		DBT key, data;
		memset(&key, 0, sizeof(key));
		memset(&data, 0, sizeof(data));
		key.data = &r;
		key.size = sizeof(r);
		ASSERT_EQ(c->get(c, &key, &data, DB_SET_RECNO), 0) << r;
		EXPECT_EQ(btcore::str(key), model[i].first) << r;
	}
	EXPECT_EQ(c->close(c), 0);
}

// Sibling leaves where the left one could take the right one's first
// pair but their parent has no room for the separator of the right
// one's second key, however short the prefix function makes it.
int
siblings_without_room(Tree &t)
{
	std::vector<std::vector<db_pgno_t>> leaves;
	std::vector<db_pgno_t> path;
	paths_of(t, t.bt()->bt_root, path, leaves);
	int n = 0;
	for (size_t i = 0; i + 1 < leaves.size(); ++i) {
		const auto &a = leaves[i], &b = leaves[i + 1];
		if (a.size() < 2 || a[a.size() - 2] != b[b.size() - 2])
			continue;
		PAGE *l = t.page(a.back());
		PAGE *r = t.page(b.back());
		PAGE *p = t.page(a[a.size() - 2]);
		uint32_t k = 0, d = 0, old = 0;
		EXPECT_EQ(__bam_item_size(t.dbp, r, 0, &k), 0);
		EXPECT_EQ(__bam_item_size(t.dbp, r, 1, &d), 0);
		for (uint32_t j = 0; j < NUM_ENT(p); ++j) {
			if (GET_BINTERNAL(t.dbp, p, j)->pgno == PGNO(r)) {
				EXPECT_EQ(__bam_item_size(t.dbp, p, j, &old),
				    0);
			}
		}
		if (NUM_ENT(r) > 2 &&
		    (uint32_t)P_FREESPACE(t.dbp, l) >= k + d + 4) {
			BLEAF *bl = GET_BLEAF(t.dbp, r, 2);
			uint32_t sep = BINTERNAL_PSIZE(
			    B_TYPE(bl->type) == B_ONPAGE ? bl->len :
			    BOVFLREF_SIZE);
			if (sep > (uint32_t)P_FREESPACE(t.dbp, p) + old)
				++n;
		}
		t.unpin(l);
		t.unpin(r);
		t.unpin(p);
	}
	return n;
}

// A tree of four levels or more (keys of 60 bytes, every seventh one
// big enough to live on overflow pages, so separators of both kinds
// stand at every level) thinned at random to runs of leaves of a pair
// or two.  Leaves left with one pair under ancestors at every depth
// empty into the leaf before them and leave the tree with the pages of
// their path that have no other child, the ancestor's separator taking
// the next key of the lowest page kept: no leaf is left that could take
// its neighbour's first pair.
TEST(CompactSpan, EmptiedNextLeavesLeaveAtEveryDepth)
{
	for (Mode mode : {AUTO, TXN, ABORTED})
	for (bool recnum : {false, true}) {
		SCOPED_TRACE(std::to_string(mode) + (recnum ? " recnum" : ""));
		PageEnv e;
		Tree t(e, "a.db", DB_BTREE, recnum ? recnum_pages : small_pages,
		    DB_CREATE | DB_AUTO_COMMIT);
		ASSERT_EQ(t.open_ret, 0);
		std::mt19937 rng(11);
		std::vector<bool> keep(4000);
		for (size_t i = 0; i < keep.size(); ++i)
			keep[i] = rng() % 4 == 0;
		Pairs model;
		fill_and_thin(t, (int)keep.size(),
		    [&](int i) { return keep[(size_t)i]; },
		    [](int i) { return i % 7 == 0 ? 300 : 60; }, model, 5);
		PAGE *root = t.page(t.bt()->bt_root);
		ASSERT_GE(root->level, 4);
		t.unpin(root);
		auto alone = thin_neighbours(t, true);
		ASSERT_GT(alone.size(), 2u);
		ASSERT_GE(alone.rbegin()->first, 4u);
		int before = 0, after = 0;
		for (const auto &l : thin_neighbours(t, false))
			before += l.second;

		DB_COMPACT c;
		uint64_t n = 0;
		compact_leaves(e, t, mode, model, &c, &n);
		for (const auto &l : thin_neighbours(t, false))
			after += l.second;
		EXPECT_LT(after * 50, before);
		EXPECT_EQ(thin_neighbours(t, true), (std::map<uint32_t, int>{}));
		expect_recnos(t, model);
		// What is left waited for a separator that did not fit then;
		// a leaf still beside a sibling it could take from is one
		// whose parent, filled from its neighbour, has no room for the
		// separator the sibling would need.
		memset(&c, 0, sizeof(c));
		ASSERT_EQ(t.dbp->compact(t.dbp, nullptr, nullptr, nullptr, &c,
		    0, nullptr), 0) << e.cap.all_errors();
		auto left = thin_neighbours(t, false);
		EXPECT_EQ(left[2], siblings_without_room(t));
		left.erase(2);
		EXPECT_EQ(left, (std::map<uint32_t, int>{}));
		EXPECT_EQ(t.scan(), model);
		t.close();
		compacttest::verify_file(e, "a.db");
	}
}

// The keys of leaf pgno, those of len bytes on overflow pages made
// from the name they begin with.
std::vector<std::string>
leaf_keys(Tree &t, db_pgno_t pgno, size_t len)
{
	std::vector<std::string> out;
	PAGE *h = t.page(pgno);
	for (uint32_t i = 0; i < NUM_ENT(h); i += 2) {
		BLEAF *bl = GET_BLEAF(t.dbp, h, i);
		if (B_TYPE(bl->type) == B_ONPAGE) {
			out.emplace_back((const char *)bl->data, bl->len);
			continue;
		}
		PAGE *o = t.page(GET_BOVFLREF(t.dbp, h, i)->pgno);
		std::string k((const char *)o + P_OVERHEAD(t.dbp),
		    key_of(0).size());
		t.unpin(o);
		k.resize(len, 'p');
		out.push_back(k);
	}
	t.unpin(h);
	return out;
}

// On a tree of four levels, the last leaf under the root's first child
// and the first leaf under its second are each left with one pair, the
// leaves around them untouched.  The second's pair goes to the leaf
// before it, and the second leaves the tree from under a parent that
// keeps its other children, two levels below the root, whose next key
// becomes the root's separator.  (Were it kept, it would fill from its
// neighbour and stay beside a leaf that could take its first pair.)
TEST(CompactSpan, ALoneLeafAcrossTheRootLeavesFromUnderItsParent)
{
	struct {
		Mode mode;
		size_t key, n;
		bool recnum;
	} cases[] = {
		{AUTO, 60, 3000, false}, {TXN, 60, 3000, false},
		{ABORTED, 60, 3000, false},
		// Keys on overflow pages: so are the separators.
		{AUTO, 300, 6000, false}, {ABORTED, 300, 6000, false},
		// Record counts move along both paths.
		{AUTO, 60, 3000, true}, {ABORTED, 60, 3000, true},
	};
	for (const auto &tc : cases) {
		Mode mode = tc.mode;
		SCOPED_TRACE(std::to_string(mode) + " " + std::to_string(tc.key) +
		    (tc.recnum ? " recnum" : ""));
		PageEnv e;
		Tree t(e, "a.db", DB_BTREE,
		    tc.recnum ? recnum_pages : small_pages,
		    DB_CREATE | DB_AUTO_COMMIT);
		ASSERT_EQ(t.open_ret, 0);
		Pairs all;
		size_t key = tc.key;
		fill_and_thin(t, (int)tc.n, [](int) { return true; },
		    [&](int) { return key; }, all, 3);
		PAGE *root = t.page(t.bt()->bt_root);
		uint32_t levels = root->level;
		t.unpin(root);
		ASSERT_EQ(levels, 4u) << tc.n;
		std::vector<std::vector<db_pgno_t>> leaves;
		std::vector<db_pgno_t> path;
		paths_of(t, t.bt()->bt_root, path, leaves);
		size_t b = 1;
		while (b < leaves.size() && leaves[b][1] == leaves[0][1])
			++b;
		ASSERT_LT(b, leaves.size());
		ASSERT_EQ(leaves[b][2], leaves[b + 1][2]);
		std::set<std::string> gone;
		for (size_t l : {b - 1, b}) {
			auto keys = leaf_keys(t, leaves[l].back(), key);
			for (size_t i = 1; i < keys.size(); ++i)
				gone.insert(keys[i]);
		}
		Pairs model;
		for (const auto &p : all)
			if (gone.count(p.first) == 0)
				model.push_back(p);
			else
				ASSERT_EQ(t.del(p.first), 0);
		ASSERT_EQ(thin_neighbours(t, true).count(levels), 1u);

		DB_COMPACT c;
		uint64_t n = 0;
		compact_leaves(e, t, mode, model, &c, &n);
		EXPECT_EQ(thin_neighbours(t, false).count(levels), 0u);
		expect_recnos(t, model);
		t.close();
		compacttest::verify_file(e, "a.db");
	}
}

// Thinned at random on a three-level tree, with and without the
// caller's transaction (aborted once, then committed).
TEST(CompactSpan, LastLeafOfAParentFillsFromTheNextParent)
{
	for (bool txn : {false, true}) {
		SCOPED_TRACE(txn ? "txn" : "no txn");
		PageEnv e;
		Tree t(e, "a.db", DB_BTREE, small_pages,
		    DB_CREATE | (txn ? DB_AUTO_COMMIT : 0));
		ASSERT_EQ(t.open_ret, 0);
		std::mt19937 rng(7);
		Pairs model;
		for (int i = 0; i < 6000; ++i)
			ASSERT_EQ(t.put(key_of(i), "d" + std::to_string(i)), 0);
		for (int i = 0; i < 6000; ++i) {
			if (rng() % 3 == 0)
				model.emplace_back(key_of(i),
				    "d" + std::to_string(i));
			else
				ASSERT_EQ(t.del(key_of(i)), 0);
		}
		PAGE *root = t.page(t.bt()->bt_root);
		ASSERT_GE(root->level, 3);
		t.unpin(root);
		int before = unfilled_boundaries(t);
		ASSERT_GT(before, 3);

		std::string last = "key999999";
		DBT stop = btcore::dbt(last);
		DB_COMPACT c;
		if (txn) {
			DB_TXN *tx = e.begin();
			memset(&c, 0, sizeof(c));
			ASSERT_EQ(t.dbp->compact(t.dbp, tx, nullptr, &stop, &c,
			    0, nullptr), 0) << e.cap.all_errors();
			ASSERT_EQ(tx->abort(tx), 0);
			EXPECT_EQ(unfilled_boundaries(t), before);
			EXPECT_EQ(t.scan(), model);
			EXPECT_EQ(btproof::tree_fault(t.dbp), "");
		}
		DB_TXN *tx = txn ? e.begin() : nullptr;
		memset(&c, 0, sizeof(c));
		ASSERT_EQ(t.dbp->compact(t.dbp, tx, nullptr, &stop, &c, 0,
		    nullptr), 0) << e.cap.all_errors();
		if (tx != nullptr) {
			ASSERT_EQ(tx->commit(tx, 0), 0);
		}
		EXPECT_GT(c.pages_freed, 0u);
		EXPECT_EQ(unfilled_boundaries(t), 0);
		EXPECT_EQ(btproof::tree_fault(t.dbp), "");
		EXPECT_EQ(t.scan(), model);
		for (const auto &p : model) {
			std::string d;
			ASSERT_EQ(t.get(p.first, &d), 0);
			ASSERT_EQ(d, p.second);
		}
	}
}

} // namespace

namespace {

// The parents of the leaves, left to right.
std::vector<db_pgno_t>
leaf_parents(Tree &t)
{
	std::vector<std::vector<db_pgno_t>> leaves;
	std::vector<db_pgno_t> path;
	paths_of(t, t.bt()->bt_root, path, leaves);
	std::vector<db_pgno_t> out;
	for (const auto &l : leaves) {
		db_pgno_t p = l.size() < 2 ? PGNO_INVALID : l[l.size() - 2];
		if (out.empty() || out.back() != p)
			out.push_back(p);
	}
	return out;
}

// A tree of three levels thinned to one pair in twelve: each parent's
// leaves fill one another and leave a parent of a few entries beside
// others as thin.  Where a leaf is its parent's last child, its parent
// first takes the next parent's entries, so that the leaves meet under
// one page and merge whole (a stop key past the last keeps the pass
// over the parents from running).  Without it the leaves only pass
// pairs across the boundary and every parent stays.
TEST(CompactSpan, ThinParentsMergeBeforeTheirLeaves)
{
	for (Mode mode : {AUTO, TXN, ABORTED})
	for (bool recnum : {false, true}) {
		SCOPED_TRACE(std::to_string(mode) + (recnum ? " recnum" : ""));
		PageEnv e;
		Tree t(e, "a.db", DB_BTREE, recnum ? recnum_pages : small_pages,
		    DB_CREATE | DB_AUTO_COMMIT);
		ASSERT_EQ(t.open_ret, 0);
		Pairs model;
		fill_and_thin(t, 3600, [](int i) { return i % 12 == 0; },
		    [](int) { return 0; }, model);
		PAGE *root = t.page(t.bt()->bt_root);
		ASSERT_EQ(root->level, 3);
		t.unpin(root);
		size_t before = leaf_parents(t).size();
		ASSERT_GT(before, 8u);

		DB_COMPACT c;
		uint64_t n = 0;
		compact_leaves(e, t, mode, model, &c, &n);
		size_t after = leaf_parents(t).size();
		EXPECT_LE(after * 4, before);
		EXPECT_EQ(thin_neighbours(t, false), (std::map<uint32_t, int>{}));
		expect_recnos(t, model);
		t.close();
		compacttest::verify_file(e, "a.db");
	}
}

// Another locker holds a read lock on the second leaf under the second
// parent of a thinned tree of three levels, whose first parent's leaves
// merge into one, the first parent's last child: the parents merge before
// the leaves, and the leaves below the entries that move are locked
// first, without waiting.  The refusal ends the pass with nothing moved
// and the pass starts again (a stop key at the held leaf keeps the walk
// from waiting for it).  Under the caller's transaction the sixth
// refusal in a row is a deadlock, whose abort gives every page back; in
// transactions of its own the next pass waits for the lock, holding
// nothing else, then merges the parents.
TEST(CompactSpan, ParentMergeRefusedByAHeldLeafIsTriedAgain)
{
	for (bool txn : {true, false}) {
		SCOPED_TRACE(txn ? "txn" : "auto");
		PageEnv e;
		Tree t(e, "a.db", DB_BTREE, small_pages,
		    DB_CREATE | DB_AUTO_COMMIT);
		ASSERT_EQ(t.open_ret, 0);
		Pairs model;
		fill_and_thin(t, 3600, [](int i) { return i % 12 == 0; },
		    [](int) { return 0; }, model);
		std::vector<std::vector<db_pgno_t>> leaves;
		std::vector<db_pgno_t> path;
		paths_of(t, t.bt()->bt_root, path, leaves);
		ASSERT_EQ(leaves[0].size(), 3u);
		size_t b = 1;
		while (b < leaves.size() && leaves[b][1] == leaves[0][1])
			++b;
		ASSERT_LT(b + 1, leaves.size());
		ASSERT_EQ(leaves[b][1], leaves[b + 1][1]);
		db_pgno_t held = leaves[b + 1].back();
		std::string stop_key = compacttest::first_key(t, held);
		DBT stop = btcore::dbt(stop_key);
		uint32_t pages = tree_pages(t, t.bt()->bt_root);
		size_t parents = leaf_parents(t).size();

		compacttest::HeldPage lock(e, t, held, DB_LOCK_READ);
		ASSERT_TRUE(lock.held);

		DB_COMPACT c;
		memset(&c, 0, sizeof(c));
		if (txn) {
			DB_TXN *tx = e.begin();
			EXPECT_EQ(t.dbp->compact(t.dbp, tx, nullptr, &stop, &c,
			    0, nullptr), DB_LOCK_DEADLOCK);
			ASSERT_EQ(tx->abort(tx), 0);
			EXPECT_EQ(tree_pages(t, t.bt()->bt_root), pages);
			EXPECT_EQ(leaf_parents(t).size(), parents);
			EXPECT_EQ(t.scan(), model);
			EXPECT_EQ(btproof::tree_fault(t.dbp), "");
			lock.release();
			memset(&c, 0, sizeof(c));
			ASSERT_EQ(t.dbp->compact(t.dbp, nullptr, nullptr, &stop,
			    &c, 0, nullptr), 0) << e.cap.all_errors();
		} else {
			uint64_t before = compacttest::nowaits(e);
			std::atomic<bool> done{false};
			int ret = -1;
			std::thread compactor([&]() {
				ret = t.dbp->compact(t.dbp, nullptr, nullptr,
				    &stop, &c, 0, nullptr);
				done = true;
			});
			while (!done && compacttest::nowaits(e) == before)
				usleep(1000);
			// Until the lock goes, compaction cannot be done; it
			// waits for the lock instead of trying again and again.
			EXPECT_FALSE(done);
			usleep(200000);
			EXPECT_FALSE(done);
			EXPECT_LE(compacttest::nowaits(e) - before, 2u);
			lock.release();
			compactor.join();
			ASSERT_EQ(ret, 0) << e.cap.all_errors();
		}
		// The held leaf went to the first parent with its neighbours.
		leaves.clear();
		paths_of(t, t.bt()->bt_root, path, leaves);
		auto at = std::find_if(leaves.begin(), leaves.end(),
		    [&](const std::vector<db_pgno_t> &l) {
			return l.back() == held;
		    });
		ASSERT_NE(at, leaves.end());
		EXPECT_EQ((*at)[1], leaves[0][1]);
		EXPECT_GT(c.pages_freed, 0u);
		EXPECT_EQ(tree_pages(t, t.bt()->bt_root) + c.pages_freed, pages);
		EXPECT_EQ(t.scan(), model);
		EXPECT_EQ(btproof::tree_fault(t.dbp), "");
		t.close();
		compacttest::verify_file(e, "a.db");
	}
}

// A renumbering recno tree of three levels thinned to a record in twelve:
// as in a B-tree, the parents of leaves merge across the boundary before
// the leaves, their counts moving with them; every record is found at
// its number afterwards.  An aborted compaction gives every page back.
TEST(CompactSpan, RecnoParentsMergeBeforeTheirLeaves)
{
	for (Mode mode : {AUTO, ABORTED}) {
		SCOPED_TRACE(mode);
		PageEnv e;
		Tree t(e, "r.db", DB_RECNO, [](DB *dbp) {
			small_pages(dbp);
			ASSERT_EQ(dbp->set_flags(dbp, DB_RENUMBER), 0);
		}, DB_CREATE | DB_AUTO_COMMIT);
		ASSERT_EQ(t.open_ret, 0);
		std::vector<std::string> model;
		DB_TXN *tx = e.begin();
		for (db_recno_t r = 1; r <= 6000; ++r) {
			std::string d = "record" + std::to_string(r);
			DBT key, data = btcore::dbt(d);
			memset(&key, 0, sizeof(key));
			key.data = &r;
			key.size = sizeof(r);
			ASSERT_EQ(t.dbp->put(t.dbp, tx, &key, &data, 0), 0);
		}
		DBC *c = t.cursor(tx);
		std::string got;
		for (int i = 0; btcore::cget(c, DB_NEXT, &got) == 0; ++i)
			if (i % 12 == 0)
				model.push_back(
				    got.substr(sizeof(db_recno_t) + 1));
			else
				ASSERT_EQ(c->del(c, 0), 0);
		ASSERT_EQ(c->close(c), 0);
		ASSERT_EQ(tx->commit(tx, 0), 0);
		PAGE *root = t.page(t.bt()->bt_root);
		ASSERT_EQ(root->level, 3);
		t.unpin(root);
		uint32_t pages = tree_pages(t, t.bt()->bt_root);
		size_t parents = leaf_parents(t).size();
		ASSERT_GT(parents, 4u);

		db_recno_t last = 0xFFFFFFF;
		DBT stop;
		memset(&stop, 0, sizeof(stop));
		stop.data = &last;
		stop.size = sizeof(last);
		DB_COMPACT cd;
		if (mode == ABORTED) {
			tx = e.begin();
			memset(&cd, 0, sizeof(cd));
			ASSERT_EQ(t.dbp->compact(t.dbp, tx, nullptr, &stop, &cd,
			    0, nullptr), 0) << e.cap.all_errors();
			EXPECT_GT(cd.pages_freed, 0u);
			ASSERT_EQ(tx->abort(tx), 0);
			EXPECT_EQ(tree_pages(t, t.bt()->bt_root), pages);
			EXPECT_EQ(leaf_parents(t).size(), parents);
			EXPECT_EQ(btproof::tree_fault(t.dbp), "");
		}
		memset(&cd, 0, sizeof(cd));
		ASSERT_EQ(t.dbp->compact(t.dbp, nullptr, nullptr, &stop, &cd, 0,
		    nullptr), 0) << e.cap.all_errors();
		EXPECT_LE(leaf_parents(t).size() * 2, parents);
		EXPECT_EQ(tree_pages(t, t.bt()->bt_root) + cd.pages_freed,
		    pages);
		EXPECT_EQ(btproof::tree_fault(t.dbp), "");
		compacttest::expect_by_number(t.dbp, model);
		t.close();
		compacttest::verify_file(e, "r.db");
	}
}

} // namespace
