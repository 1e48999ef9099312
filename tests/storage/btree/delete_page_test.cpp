// Item delete and page removal on trees built by hand: duplicate pairs
// that share a key lose only a slot, an overflow item's chain is freed,
// index slots inserted and removed, a leaf unlinked from its siblings (with
// and without a replacement), and an emptied leaf removed with the root
// collapsing level by level onto its one child.
#include "split_support.h"

using namespace bttest;

namespace {

// Deleting the pairs of a duplicate set: a key shared with a neighbouring
// pair goes by its slot alone; the last pair of the set takes the key's
// bytes with it.
TEST(ItemDelete, SharedKeysLoseOnlyTheirSlot)
{
	PageEnv e;
	Db db(e, "t.db", 512);
	TreeCursor c(db, 0);
	DB *dbp = db.dbp;
	PAGE *h = new_page(c, P_LBTREE, 1);
	ASSERT_TRUE(add_pair(c, h, "a", "0"));
	for (int i = 0; i < 3; ++i)
		ASSERT_TRUE(add_pair(c, h, "kk", "dup" + std::to_string(i),
		    i != 0));
	ASSERT_TRUE(add_pair(c, h, "z", "9"));

	struct Step {
		uint32_t indx;		// Key slot of the pair deleted.
		bool key_bytes_go;	// The key's bytes leave the page.
	} steps[] = {
		{4, false},	// Middle duplicate: the next pair shares.
		{4, false},	// Now the last duplicate: the previous shares.
		{2, true},	// The set's only pair left.
	};
	for (const Step &s : steps) {
		uint16_t before = HOFFSET(h);
		uint32_t n = NUM_ENT(h);
		ASSERT_EQ(__bam_item_delete(c.dbc, h, s.indx), 0);
		EXPECT_EQ(NUM_ENT(h), n - 1);
		EXPECT_EQ(HOFFSET(h) - before,
		    s.key_bytes_go ? (int)BLEAF_PSIZE(2) : 0);
		ASSERT_EQ(__bam_item_delete(c.dbc, h, s.indx), 0);
	}
	ASSERT_EQ(NUM_ENT(h), 4);
	EXPECT_EQ(leaf_keys(dbp, h), (std::vector<std::string>{"a", "z"}));
	EXPECT_EQ(HOFFSET(h), dbp->page_size - 4 * BLEAF_PSIZE(1));
	// Slot-only removals are logged as adj records, the rest as addrem.
	EXPECT_EQ(kvtest::records_of_type(e.dbenv.get(), DB___bam_adj).size(),
	    2u);
	db.put(h);
}

// A big data item's chain goes to the free list with its reference.
TEST(ItemDelete, OverflowChainIsFreed)
{
	PageEnv e;
	Db db(e, "t.db", 512);
	TreeCursor c(db, 0);
	PAGE *h = new_page(c, P_LBTREE, 1);
	std::string big(1500, 'b');
	DBT d = dbtest::dbt_of(big);
	db_pgno_t first = 0;
	ASSERT_EQ(__db_ovfl_put(c.dbc, &d, &first), 0);
	ASSERT_TRUE(add_leaf(c, h, "key"));
	add_ref(c, h, B_OVFLREF, first, (uint32_t)big.size());
	// Keep the file's end past the chain, so the chain is not cut off.
	PAGE *tail = new_page(c, P_LBTREE, 1);
	db_pgno_t tail_pgno = PGNO(tail);
	db.put(tail);

	ASSERT_EQ(__bam_item_delete(c.dbc, h, 1), 0);
	ASSERT_EQ(__bam_item_delete(c.dbc, h, 0), 0);
	EXPECT_EQ(NUM_ENT(h), 0);
	std::vector<uint32_t> fl = db.free_list();
	EXPECT_EQ(fl.size(), 4u) << "1500 bytes on 486-byte pages";
	for (uint32_t pg : fl)
		EXPECT_TRUE(pg >= first && pg < tail_pgno);
	db.put(h);
}

// Slots inserted (taking another slot's offset) and removed, the page's
// items untouched; a slot outside the index, or a removal whose undo
// would not put the same offset back, is refused before logging.
TEST(AdjustIndex, InsertAndRemoveSlots)
{
	PageEnv e;
	Db db(e, "t.db", 512);
	DB *dbp = db.dbp;
	{
		TreeCursor c(db, 0);
		PAGE *h = new_page(c, P_LBTREE, 1);
		for (const char *s : {"k0", "d0", "k1", "d1"})
			ASSERT_TRUE(add_leaf(c, h, s));
		uint16_t *inp = P_INP(dbp, h);
		std::vector<uint16_t> orig(inp, inp + 4);
		uint16_t hoff = HOFFSET(h);

		ASSERT_EQ(__bam_adjust_index(c.dbc, h, 2, 0, 1), 0);
		EXPECT_EQ(std::vector<uint16_t>(inp, inp + 5),
		    (std::vector<uint16_t>{orig[0], orig[1], orig[0], orig[2],
		    orig[3]}));
		ASSERT_EQ(__bam_adjust_index(c.dbc, h, 4, 0, 1), 0);
		EXPECT_EQ(inp[4], orig[0]);
		EXPECT_EQ(inp[5], orig[3]);
		ASSERT_EQ(__bam_adjust_index(c.dbc, h, 0, 1, 0), 0);
		ASSERT_EQ(__bam_adjust_index(c.dbc, h, 3, 1, 0), 0);
		EXPECT_EQ(std::vector<uint16_t>(inp, inp + NUM_ENT(h)),
		    (std::vector<uint16_t>{orig[1], orig[0], orig[2], orig[3]}));
		EXPECT_EQ(HOFFSET(h), hoff);
		size_t logged = kvtest::records_of_type(e.dbenv.get(),
		    DB___bam_adj).size();
		EXPECT_EQ(logged, 4u);

		std::string before((const char *)h, dbp->page_size);
		EXPECT_EQ(__bam_adjust_index(c.dbc, h, 9, 0, 0),
		    DB_RUNRECOVERY);
		EXPECT_EQ(__bam_adjust_index(c.dbc, h, 2, 7, 1),
		    DB_RUNRECOVERY);
		// A removal whose undo would copy a slot of another offset
		// (here: of another item), or a slot past the end.
		EXPECT_EQ(__bam_adjust_index(c.dbc, h, 3, 0, 0),
		    DB_RUNRECOVERY);
		EXPECT_EQ(__bam_adjust_index(c.dbc, h, 1, 3, 0),
		    DB_RUNRECOVERY);
		EXPECT_EQ(std::string((const char *)h, dbp->page_size),
		    before);
		db.put(h);
	}
	db.drop();
}

// A leaf leaves the chain: its neighbours name each other, or the
// replacement; the relink record names both neighbours and their LSNs.
TEST(RelinkSiblings, NeighboursNameEachOtherOrTheReplacement)
{
	for (db_pgno_t replacement : {0u, 77u}) {
		SCOPED_TRACE(replacement);
		PageEnv e;
		Db db(e, "t.db", 512);
		TreeCursor c(db, 0);
		PAGE *a = new_page(c, P_LBTREE, 1);
		PAGE *b = new_page(c, P_LBTREE, 1);
		PAGE *d = new_page(c, P_LBTREE, 1);
		NEXT_PGNO(a) = PGNO(b);
		PREV_PGNO(b) = PGNO(a);
		NEXT_PGNO(b) = PGNO(d);
		PREV_PGNO(d) = PGNO(b);
		db_pgno_t pa = PGNO(a), pd = PGNO(d);
		db.put(a);
		db.put(d);

		ASSERT_EQ(__bam_relink_siblings(c.dbc, b, nullptr, replacement),
		    0);
		a = db.get(pa);
		d = db.get(pd);
		EXPECT_EQ(NEXT_PGNO(a), replacement ? replacement : pd);
		EXPECT_EQ(PREV_PGNO(d), replacement ? replacement : pa);
		EXPECT_EQ(NEXT_PGNO(b), pd) << "the page itself is unchanged";
		auto recs = kvtest::records_of_type(e.dbenv.get(),
		    DB___bam_relink);
		ASSERT_EQ(recs.size(), 1u);
		auto r = recs[0].read(__bam_relink_read);
		EXPECT_EQ(r->pgno, PGNO(b));
		EXPECT_EQ(r->new_pgno, replacement);
		EXPECT_EQ(r->prev, pa);
		EXPECT_EQ(r->next, pd);
		EXPECT_EQ(LSN(a).offset, recs[0].lsn.offset);
		EXPECT_EQ(LSN(d).offset, recs[0].lsn.offset);
		db.put(a);
		db.put(b);
		db.put(d);
	}
}

// The last leaf under a root's second entry empties and is removed: the
// root keeps one entry, and its child is copied over it, level by level,
// until the root has two entries; the freed pages reach the free list and
// the cursors on a copied page move to the root.
TEST(DeletePages, RemovedLeafCollapsesTheRoot)
{
	PageEnv e;
	Db db(e, "t.db", 512);
	DB *dbp = db.dbp;
	TreeCursor c(db, 0);
	c.bt.flags |= C_RECNUM;
	// root (level 3) -> [i1 (level 2) -> [l1: keys 0-3, l2: keys 10-13],
	//		      i2 (level 2) -> [l3: empty]]
	PAGE *root = new_page(c, P_IBTREE, 3);
	PAGE *i1 = new_page(c, P_IBTREE, 2);
	PAGE *i2 = new_page(c, P_IBTREE, 2);
	PAGE *l1 = new_page(c, P_LBTREE, 1);
	PAGE *l2 = new_page(c, P_LBTREE, 1);
	PAGE *l3 = new_page(c, P_LBTREE, 1);
	// A page after them all, so the freed ones go onto the free list.
	PAGE *guard = new_page(c, P_LBTREE, 1);
	db_pgno_t pr = PGNO(root), p1 = PGNO(i1), p2 = PGNO(i2),
	    pl1 = PGNO(l1), pl2 = PGNO(l2), pl3 = PGNO(l3);
	c.bt.root = pr;
	NEXT_PGNO(l1) = pl2;
	PREV_PGNO(l2) = pl1;
	NEXT_PGNO(l2) = pl3;
	PREV_PGNO(l3) = pl2;
	for (unsigned i = 0; i < 4; ++i) {
		add_pair(c, l1, num_key(i), "d");
		add_pair(c, l2, num_key(10 + i), "d");
	}
	add_internal(c, root, "", p1, 8);
	add_internal(c, root, num_key(20), p2, 0);
	PREV_PGNO(root) = 8;
	add_internal(c, i1, "", pl1, 4);
	add_internal(c, i1, num_key(10), pl2, 4);
	add_internal(c, i2, "", pl3, 0);
	for (PAGE *p : {i1, l1, l2, guard})
		db.put(p);
	TreeCursor on_i1(db, pr), on_l2(db, pr);
	on_i1.at(p1, 1);
	on_l2.at(pl2, 6);

	c.stack({{root, 1}, {i2, 0}, {l3, 0}});
	ASSERT_EQ(__bam_delete_pages(c.dbc, 0, BTD_UNLINK_LEAF), 0)
	    << e.cap.all_errors();
	EXPECT_EQ(c.bt.csp, c.bt.sp);
	EXPECT_EQ(c.bt.sp->page, nullptr);

	root = db.get(pr);
	EXPECT_EQ(TYPE(root), P_IBTREE);
	EXPECT_EQ(root->level, 2);
	ASSERT_EQ(NUM_ENT(root), 2);
	EXPECT_EQ(GET_BINTERNAL(dbp, root, 0)->pgno, pl1);
	EXPECT_EQ(GET_BINTERNAL(dbp, root, 1)->pgno, pl2);
	EXPECT_EQ(PREV_PGNO(root), 8u) << "the root keeps the tree's total";
	l2 = db.get(pl2);
	EXPECT_EQ(NEXT_PGNO(l2), 0u) << "l3 left the chain";
	EXPECT_EQ(on_i1.bt.pgno, pr);
	EXPECT_EQ(on_i1.bt.indx, 1);
	EXPECT_EQ(on_l2.bt.pgno, pl2);
	std::vector<uint32_t> fl = db.free_list();
	std::sort(fl.begin(), fl.end());
	EXPECT_EQ(fl, (std::vector<uint32_t>{p1, p2, pl3}));
	EXPECT_EQ(kvtest::records_of_type(e.dbenv.get(),
	    DB___bam_rsplit).size(), 1u);
	db.put(root);
	db.put(l2);

	// Emptying l1 as well leaves one leaf, which becomes the root.
	l1 = db.get(pl1, DB_MPOOL_DIRTY);
	while (NUM_ENT(l1) != 0)
		ASSERT_EQ(__bam_item_delete(c.dbc, l1, 0), 0);
	root = db.get(pr, DB_MPOOL_DIRTY);
	c.stack({{root, 0}, {l1, 0}});
	ASSERT_EQ(__bam_delete_pages(c.dbc, 0, BTD_UNLINK_LEAF), 0)
	    << e.cap.all_errors();
	root = db.get(pr);
	EXPECT_EQ(TYPE(root), P_LBTREE);
	EXPECT_EQ(root->level, 1);
	EXPECT_EQ(PGNO(root), pr);
	EXPECT_EQ(leaf_keys(dbp, root),
	    (std::vector<std::string>{num_key(10), num_key(11), num_key(12),
	    num_key(13)}));
	EXPECT_EQ(PREV_PGNO(root), 0u);
	EXPECT_EQ(NEXT_PGNO(root), 0u);
	EXPECT_EQ(on_l2.bt.pgno, pr);
	EXPECT_EQ(on_l2.bt.indx, 6);
	fl = db.free_list();
	std::sort(fl.begin(), fl.end());
	EXPECT_EQ(fl, (std::vector<uint32_t>{p1, p2, pl1, pl2, pl3}));
	db.put(root);
}

} // namespace

namespace {

// The last pair of the tree's only leaf goes while the root above it has
// one item (a collapse put off because the leaf was latched then): the
// removal's search finds no page on the way down that keeps items, and the
// emptied leaf stays in the tree, nothing freed.  A second leaf beside it
// makes the root's item go and the root collapse onto the other leaf.
TEST(DeletePages, EmptiedOnlyLeafUnderOneItemRootStays)
{
	for (bool sibling : {false, true}) {
		SCOPED_TRACE(sibling ? "with a sibling" : "only leaf");
		PageEnv e;
		Db db(e, "t.db", 512);
		DB *dbp = db.dbp;
		TreeCursor c(db, 0);
		// root (level 2) -> [l1: key 5] or [l1: key 5, l2: key 20]
		PAGE *root = new_page(c, P_IBTREE, 2);
		PAGE *l1 = new_page(c, P_LBTREE, 1);
		PAGE *l2 = sibling ? new_page(c, P_LBTREE, 1) : nullptr;
		PAGE *guard = new_page(c, P_LBTREE, 1);
		db_pgno_t pr = PGNO(root), pl1 = PGNO(l1);
		db_pgno_t pl2 = sibling ? PGNO(l2) : 0;
		c.bt.root = pr;
		add_pair(c, l1, num_key(5), "d");
		add_internal(c, root, "", pl1);
		if (sibling) {
			add_pair(c, l2, num_key(20), "d");
			add_internal(c, root, num_key(20), pl2);
			NEXT_PGNO(l1) = pl2;
			PREV_PGNO(l2) = pl1;
			db.put(l2);
		}
		for (PAGE *p : {root, guard})
			db.put(p);

		c.at(pl1, 0);
		c.bt.page = l1;
		ASSERT_EQ(__bamc_remove_item(c.dbc), 0) << e.cap.all_errors();
		EXPECT_EQ(c.bt.page, nullptr);
		EXPECT_EQ(c.bt.csp, c.bt.sp);
		EXPECT_EQ(c.bt.sp->page, nullptr);

		root = db.get(pr);
		if (!sibling) {
			EXPECT_EQ(TYPE(root), P_IBTREE);
			ASSERT_EQ(NUM_ENT(root), 1);
			EXPECT_EQ(GET_BINTERNAL(dbp, root, 0)->pgno, pl1);
			l1 = db.get(pl1);
			EXPECT_EQ(TYPE(l1), P_LBTREE);
			EXPECT_EQ(NUM_ENT(l1), 0);
			db.put(l1);
			EXPECT_EQ(db.free_list(), (std::vector<uint32_t>{}));
		} else {
			EXPECT_EQ(TYPE(root), P_LBTREE);
			EXPECT_EQ(leaf_keys(dbp, root),
			    (std::vector<std::string>{num_key(20)}));
			std::vector<uint32_t> fl = db.free_list();
			std::sort(fl.begin(), fl.end());
			EXPECT_EQ(fl, (std::vector<uint32_t>{pl1, pl2}));
		}
		db.put(root);
	}
}

} // namespace

namespace {

// Removing the first child of an internal page with the parent fix: the
// separator above that page becomes the page's new first key.
TEST(DeletePages, FixParentRewritesTheSeparatorAbove)
{
	PageEnv e;
	Db db(e, "t.db", 512);
	DB *dbp = db.dbp;
	TreeCursor c(db, 0);
	// root (level 3) -> ["" -> a (level 2), "m" -> b (level 2)];
	// b -> ["" -> l1 (empty), "p" -> l2, "t" -> l3].
	PAGE *root = new_page(c, P_IBTREE, 3);
	PAGE *a = new_page(c, P_IBTREE, 2);
	PAGE *b = new_page(c, P_IBTREE, 2);
	PAGE *l1 = new_page(c, P_LBTREE, 1);
	PAGE *guard = new_page(c, P_LBTREE, 1);
	c.bt.root = PGNO(root);
	add_internal(c, root, "", PGNO(a));
	add_internal(c, root, "m", PGNO(b));
	add_internal(c, b, "", PGNO(l1));
	add_internal(c, b, "p", 20);
	add_internal(c, b, "t", 21);
	db_pgno_t pr = PGNO(root), pb = PGNO(b), pl1 = PGNO(l1);
	for (PAGE *p : {a, guard})
		db.put(p);

	c.stack({{root, 1}, {b, 0}, {l1, 0}});
	ASSERT_EQ(__bam_delete_pages(c.dbc, 0, BTD_FIX_PARENT), 0)
	    << e.cap.all_errors();
	root = db.get(pr);
	b = db.get(pb);
	ASSERT_EQ(NUM_ENT(root), 2);
	EXPECT_EQ(internal_key(dbp, root, 1), "p");
	EXPECT_EQ(GET_BINTERNAL(dbp, root, 1)->pgno, pb);
	ASSERT_EQ(NUM_ENT(b), 2);
	EXPECT_EQ(GET_BINTERNAL(dbp, b, 0)->pgno, 20u);
	EXPECT_EQ(db.free_list(), (std::vector<uint32_t>{pl1}));
	db.put(root);
	db.put(b);
}

} // namespace
