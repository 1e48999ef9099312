// DB->compact merging leaves whose parents differ: the last leaf under a
// parent takes the leading pairs of the first leaf under the next one,
// and the separator in their lowest common ancestor follows.  A stop
// key keeps compaction from merging the parents themselves, so what the
// leaf merges do across parent boundaries shows alone.
#include <gtest/gtest.h>

#include "bt_core_support.h"
#include "model_tree_check.h"
#include "compact_util.h"

#include <random>

namespace {

using btcore::PageEnv;
using compacttest::key_of;
using compacttest::small_pages;
using btcore::Tree;
using compacttest::Pairs;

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
	if (TYPE(h) == P_IBTREE)
		for (uint32_t i = 0; i < NUM_ENT(h); ++i)
			kids.push_back(GET_BINTERNAL(t.dbp, h, i)->pgno);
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

// A run of leaves under one parent, each left with a pair or two: the
// first leaf of the run takes the following ones in the pass that
// reaches it, so compaction ends in far fewer transactions than it
// frees pages.  A cursor of the caller's transaction on a pair of a
// merged leaf stays on it; the content, the page count and the tree's
// shape come out right with and without that transaction (aborted once
// first).
TEST(CompactFill, ALeafTakesItsParentsThinChildrenInOnePass)
{
	enum { AUTO, TXN, ABORTED };
	for (int mode : {AUTO, TXN, ABORTED}) {
		SCOPED_TRACE(mode);
		PageEnv e;
		Tree t(e, "a.db", DB_BTREE, small_pages,
		    DB_CREATE | DB_AUTO_COMMIT);
		ASSERT_EQ(t.open_ret, 0);
		Pairs model;
		for (int i = 0; i < 6000; ++i)
			ASSERT_EQ(t.put(key_of(i), "d" + std::to_string(i)), 0);
		for (int i = 0; i < 6000; ++i) {
			if (i % 12 == 0)
				model.emplace_back(key_of(i),
				    "d" + std::to_string(i));
			else
				ASSERT_EQ(t.del(key_of(i)), 0);
		}
		uint32_t pages = tree_pages(t, t.bt()->bt_root);
		std::string last = "key999999";
		DBT stop = btcore::dbt(last);
		DB_COMPACT c;
		if (mode == ABORTED) {
			DB_TXN *tx = e.begin();
			memset(&c, 0, sizeof(c));
			ASSERT_EQ(t.dbp->compact(t.dbp, tx, nullptr, &stop, &c,
			    0, nullptr), 0) << e.cap.all_errors();
			ASSERT_GT(c.pages_freed, 0u);
			ASSERT_EQ(tx->abort(tx), 0);
			EXPECT_EQ(tree_pages(t, t.bt()->bt_root), pages);
			EXPECT_EQ(t.scan(), model);
			EXPECT_EQ(btproof::tree_fault(t.dbp), "");
		}
		DB_TXN *tx = mode == AUTO ? nullptr : e.begin();
		DBC *cur = nullptr;
		const auto &held = model[model.size() / 2];
		if (tx != nullptr) {
			cur = t.cursor(tx);
			std::string got;
			ASSERT_EQ(btcore::cget(cur, DB_SET, &got, &held.first), 0);
		}
		uint64_t before = commits(e);
		memset(&c, 0, sizeof(c));
		ASSERT_EQ(t.dbp->compact(t.dbp, tx, nullptr, &stop, &c, 0,
		    nullptr), 0) << e.cap.all_errors();
		if (mode == AUTO) {
			EXPECT_LT(2 * (commits(e) - before), c.pages_freed);
		}
		if (cur != nullptr) {
			std::string got;
			EXPECT_EQ(btcore::cget(cur, DB_CURRENT, &got), 0);
			EXPECT_EQ(got, held.first + "=" + held.second);
			const auto &after = model[model.size() / 2 + 1];
			EXPECT_EQ(btcore::cget(cur, DB_NEXT, &got), 0);
			EXPECT_EQ(got, after.first + "=" + after.second);
			ASSERT_EQ(cur->close(cur), 0);
			ASSERT_EQ(tx->commit(tx, 0), 0);
		}
		EXPECT_GT(c.pages_freed, 0u);
		EXPECT_EQ(tree_pages(t, t.bt()->bt_root) + c.pages_freed, pages);
		EXPECT_EQ(btproof::tree_fault(t.dbp), "");
		EXPECT_EQ(t.scan(), model);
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
