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
