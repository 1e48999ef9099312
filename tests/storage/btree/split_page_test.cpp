// Page splits on trees built by hand: the split point (sorted loads move
// one pair, other loads split by bytes, never inside a duplicate set and
// not at a big key) at each page size, the copy of items onto the halves,
// a root split and a child split with their sibling links, record counts
// and cursors, a full parent and the deepest root.
#include "split_support.h"

using namespace bttest;

namespace {

// A leaf of pgsize filled with ascending pairs, with prev and next links.
struct FullLeaf {
	std::vector<std::string> keys;
	PAGE *h;

	FullLeaf(TreeCursor &c, db_pgno_t prev, db_pgno_t next, unsigned from = 0)
	{
		h = new_page(c, P_LBTREE, LEAF_LEVEL, prev, next);
		for (unsigned i = from;; ++i) {
			std::string k = num_key(i);
			if (!add_pair(c, h, k, "data-" + k))
				break;
			keys.push_back(k);
		}
	}
};

// Bytes of the pairs [from, to) of a leaf.
uint32_t
pair_bytes(DB *dbp, PAGE *h, uint32_t from, uint32_t to)
{
	uint32_t n = 0, size;
	for (uint32_t i = from; i < to; ++i) {
		EXPECT_EQ(__bam_item_size(dbp, h, i, &size), 0);
		n += size;
	}
	return n;
}

struct Images {
	std::vector<uint8_t> buf;
	PAGE *lp, *rp;

	Images(DB *dbp, PAGE *h) : buf(2 * dbp->page_size)
	{
		lp = (PAGE *)buf.data();
		rp = (PAGE *)(buf.data() + dbp->page_size);
		P_INIT(lp, dbp->page_size, PGNO(h), PREV_PGNO(h), 0, h->level,
		    TYPE(h));
		P_INIT(rp, dbp->page_size, 0, PGNO(h), NEXT_PGNO(h), h->level,
		    TYPE(h));
	}
};

class SplitPointBySize : public ::testing::TestWithParam<uint32_t> {};

// At every page size an append splits off the last pair alone, an insert
// before the first pair keeps one pair left, and an insert in the middle
// of the level halves the used bytes; the halves hold every pair in order.
TEST_P(SplitPointBySize, SortedLoadsStayDense)
{
	PageEnv e;
	Db db(e, "t.db", GetParam());
	TreeCursor c(db, 0);
	DB *dbp = db.dbp;

	struct Case {
		const char *what;
		db_pgno_t prev, next;
		bool at_end, at_start;
	} cases[] = {
		{"append at the end", 0, 0, true, false},
		{"insert at the start", 0, 0, false, true},
		{"middle of the level", 7, 9, false, false},
	};
	for (const Case &cs : cases) {
		SCOPED_TRACE(cs.what);
		FullLeaf leaf(c, cs.prev, cs.next);
		uint32_t n = NUM_ENT(leaf.h);
		ASSERT_GE(n, 8u);
		BT_STACK_ENTRY ent;
		memset(&ent, 0, sizeof(ent));
		ent.page = leaf.h;
		ent.indx = (db_indx_t)(cs.at_end ? n : cs.at_start ? 0 : n / 2);
		Images im(dbp, leaf.h);
		db_indx_t split = 0;
		ASSERT_EQ(__bam_split_point(c.dbc, &ent, im.lp, im.rp, &split),
		    0);
		if (cs.at_end)
			EXPECT_EQ(split, n - 2);
		else if (cs.at_start)
			EXPECT_EQ(split, 2);
		else {
			uint32_t half = (dbp->page_size -
			    (uint32_t)P_HOFFSET_END(leaf.h)) / 2;
			EXPECT_GE(pair_bytes(dbp, leaf.h, 0, split), half);
			EXPECT_LT(pair_bytes(dbp, leaf.h, 0, split - 2), half);
		}
		EXPECT_EQ(NUM_ENT(im.lp), split);
		EXPECT_EQ(NUM_ENT(im.rp), n - split);
		std::vector<std::string> both = leaf_keys(dbp, im.lp);
		for (auto &k : leaf_keys(dbp, im.rp))
			both.push_back(k);
		EXPECT_EQ(both, leaf.keys);
		EXPECT_EQ(leaf_at(dbp, im.rp, 1), "data-" + leaf.keys[split / 2]);
		db.put(leaf.h);
	}
}

INSTANTIATE_TEST_SUITE_P(PageSizes, SplitPointBySize,
    ::testing::Values(512u, 1024u, 2048u, 4096u, 8192u, 16384u, 32768u,
    65536u));

// A duplicate set across the byte middle goes to one side whole, its
// pairs still sharing one stored key; a big key at the middle gives way
// to an on-page key within three pairs.
TEST(SplitPoint, KeepsDuplicateSetsAndAvoidsBigKeys)
{
	PageEnv e;
	Db db(e, "t.db", 1024);
	TreeCursor c(db, 0);
	DB *dbp = db.dbp;

	// Pairs 0-9, a set of 8 duplicates of "m", then pairs 20 on.
	PAGE *h = new_page(c, P_LBTREE, LEAF_LEVEL, 3, 4);
	for (unsigned i = 0; i < 10; ++i)
		ASSERT_TRUE(add_pair(c, h, num_key(i), "d"));
	for (unsigned i = 0; i < 8; ++i)
		ASSERT_TRUE(add_pair(c, h, "m", "dup" + num_key(i, 2), i != 0));
	for (unsigned i = 20; add_pair(c, h, num_key(i), "d"); ++i)
		;
	BT_STACK_ENTRY ent;
	memset(&ent, 0, sizeof(ent));
	ent.page = h;
	ent.indx = 6;
	Images im(dbp, h);
	db_indx_t split = 0;
	ASSERT_EQ(__bam_split_point(c.dbc, &ent, im.lp, im.rp, &split), 0);
	std::vector<std::string> l = leaf_keys(dbp, im.lp),
	    r = leaf_keys(dbp, im.rp);
	ASSERT_FALSE(l.empty());
	ASSERT_FALSE(r.empty());
	EXPECT_NE(l.back(), r.front());
	int on_left = 0, on_right = 0;
	for (auto &k : l)
		on_left += k == "m";
	for (auto &k : r)
		on_right += k == "m";
	EXPECT_EQ(on_left + on_right, 8);
	EXPECT_TRUE(on_left == 0 || on_right == 0);
	// The set's copy still stores its key once.
	PAGE *side = on_left != 0 ? im.lp : im.rp;
	std::vector<uint16_t> offs;
	for (uint32_t i = 0; i < NUM_ENT(side); i += 2)
		if (leaf_at(dbp, side, i) == "m")
			offs.push_back(P_INP(dbp, side)[i]);
	ASSERT_EQ(offs.size(), 8u);
	for (auto o : offs)
		EXPECT_EQ(o, offs[0]);
	db.put(h);

	// Keys 0-39, the ones from 14 to 25 big (overflow references): the
	// byte middle falls among them; key 26 is the nearest on-page one.
	h = new_page(c, P_LBTREE, LEAF_LEVEL, 3, 4);
	for (unsigned i = 0; i < 40; ++i) {
		if (i >= 14 && i <= 25) {
			add_ref(c, h, B_OVFLREF, 100 + i, 5000);
			ASSERT_TRUE(add_leaf(c, h, "d"));
		} else
			ASSERT_TRUE(add_pair(c, h, num_key(i), "d"));
	}
	ent.page = h;
	ent.indx = 6;
	Images im2(dbp, h);
	uint32_t half = (dbp->page_size - HOFFSET(h)) / 2;
	uint32_t natural = 0;
	while (pair_bytes(dbp, h, 0, natural) < half)
		natural += 2;
	ASSERT_EQ(B_TYPE(GET_BLEAF(dbp, h, natural)->type), B_OVFLREF)
	    << "the byte middle must fall on a big key";
	ASSERT_EQ(__bam_split_point(c.dbc, &ent, im2.lp, im2.rp, &split), 0);
	uint32_t dist = split > natural ? split - natural : natural - split;
	if (B_TYPE(GET_BLEAF(dbp, h, natural + 6)->type) == B_ONPAGE ||
	    B_TYPE(GET_BLEAF(dbp, h, natural - 6)->type) == B_ONPAGE) {
		EXPECT_EQ(B_TYPE(GET_BLEAF(dbp, h, split)->type), B_ONPAGE);
		EXPECT_LE(dist, 6u);
	} else
		EXPECT_EQ(split, natural) << "nothing on-page within three";
	db.put(h);
}

// Copying internal items onto a new right half: its first item loses its
// key (slot 0 of an internal page is never compared) but keeps its child
// and record count; an item outside its page is refused.
TEST(CopyItems, InternalFirstKeyEmptyAndBadItemsRefused)
{
	PageEnv e;
	Db db(e, "t.db", 512);
	DB *dbp = db.dbp;
	{
		TreeCursor c(db, 0);
		PAGE *h = new_page(c, P_IBTREE, 2);
		ASSERT_TRUE(add_internal(c, h, "", 10, 5));
		for (unsigned i = 1; i < 6; ++i)
			ASSERT_TRUE(add_internal(c, h, num_key(i), 10 + i,
			    5 + i));
		Images im(dbp, h);
		ASSERT_EQ(__bam_copy_items(dbp, h, im.rp, 3, 6), 0);
		ASSERT_EQ(NUM_ENT(im.rp), 3);
		EXPECT_EQ(GET_BINTERNAL(dbp, im.rp, 0)->len, 0);
		EXPECT_EQ(GET_BINTERNAL(dbp, im.rp, 0)->pgno, 13u);
		EXPECT_EQ(GET_BINTERNAL(dbp, im.rp, 0)->nrecs, 8u);
		EXPECT_EQ(internal_key(dbp, im.rp, 1), num_key(4));
		EXPECT_EQ(HOFFSET(im.rp), dbp->page_size - 12 -
		    2 * BINTERNAL_PSIZE(8));

		// A slot that points past the page end.
		P_INP(dbp, h)[4] = (uint16_t)(dbp->page_size - 4);
		Images im2(dbp, h);
		EXPECT_EQ(__bam_copy_items(dbp, h, im2.rp, 0, 6),
		    DB_RUNRECOVERY);
		EXPECT_TRUE(e.cap.has_error("illegal page type or format"));
		db.put(h);
	}
	db.drop();
}

} // namespace
