// Record numbers on trees built by hand: the count below each kind of page,
// the counts along a stack after an insert and a delete (and their cadjust
// records), the tree's total, and the walk to a record number past deleted
// pairs, at the end, past the end and for an append.
#include "split_support.h"

using namespace bttest;

namespace {

// What a page counts: live pairs and items of B-tree and duplicate
// leaves, every slot of a recno leaf, the sum of an internal page.
TEST(PageRecordTotal, ByPageType)
{
	PageEnv e;
	Db db(e, "t.db", 512);
	TreeCursor c(db, 0);
	DB *dbp = db.dbp;

	PAGE *lb = new_page(c, P_LBTREE, 1);
	for (unsigned i = 0; i < 5; ++i)
		add_pair(c, lb, num_key(i), "d");
	GET_BLEAF(dbp, lb, 3)->type |= B_DELETED;
	GET_BLEAF(dbp, lb, 7)->type |= B_DELETED;
	PAGE *ld = new_page(c, P_DUP_LEAF, 1);
	PAGE *lr = new_page(c, P_RECNO_LEAF, 1);
	for (unsigned i = 0; i < 4; ++i) {
		add_leaf(c, ld, num_key(i));
		add_leaf(c, lr, num_key(i));
	}
	GET_BLEAF(dbp, ld, 0)->type |= B_DELETED;
	GET_BLEAF(dbp, lr, 0)->type |= B_DELETED;
	PAGE *ib = new_page(c, P_IBTREE, 2);
	add_internal(c, ib, "", 3, 10);
	add_internal(c, ib, "k", 4, 32);
	PAGE *ir = new_page(c, P_RECNO_INTERNAL, 2);
	add_rinternal(c, ir, 3, 7);
	add_rinternal(c, ir, 4, 8);
	PAGE *ov = new_page(c, P_OVERFLOW, 0);

	struct {
		PAGE *h;
		db_recno_t total;
	} cases[] = {{lb, 3}, {ld, 3}, {lr, 4}, {ib, 42}, {ir, 15}, {ov, 0}};
	for (auto &cs : cases) {
		EXPECT_EQ(__bam_page_record_total(dbp, cs.h), cs.total)
		    << "page type " << (int)TYPE(cs.h);
		db.put(cs.h);
	}
}

// A hand-built record-numbered B-tree: root -> [l1: 3 pairs, one
// deleted; l2: 4 pairs].
struct CountedTree {
	db_pgno_t root, l1, l2;

	explicit CountedTree(TreeCursor &c)
	{
		DB *dbp = c.db.dbp;
		PAGE *r = new_page(c, P_IBTREE, 2);
		PAGE *a = new_page(c, P_LBTREE, 1);
		PAGE *b = new_page(c, P_LBTREE, 1);
		root = PGNO(r);
		l1 = PGNO(a);
		l2 = PGNO(b);
		NEXT_PGNO(a) = l2;
		PREV_PGNO(b) = l1;
		for (unsigned i = 0; i < 3; ++i)
			add_pair(c, a, num_key(i), "d");
		GET_BLEAF(dbp, a, 3)->type |= B_DELETED;
		for (unsigned i = 10; i < 14; ++i)
			add_pair(c, b, num_key(i), "d");
		add_internal(c, r, "", l1, 2);
		add_internal(c, r, num_key(10), l2, 4);
		PREV_PGNO(r) = 6;
		c.db.put(r);
		c.db.put(a);
		c.db.put(b);
		c.bt.root = root;
		c.bt.flags |= C_RECNUM;
	}
};

// +1 along a stack from the root to a leaf grows every internal entry on
// the path and the root's total; -1 restores them; each change is a
// cadjust record, the root's marked as such.
TEST(StackAdjustCounts, InsertThenDelete)
{
	PageEnv e;
	Db db(e, "t.db", 512);
	TreeCursor c(db, 0);
	DB *dbp = db.dbp;
	CountedTree t(c);

	for (int32_t adj : {1, -1}) {
		PAGE *r = db.get(t.root);
		PAGE *b = db.get(t.l2);
		c.stack({{r, 1}, {b, 2}});
		ASSERT_EQ(__bam_stack_adjust_counts(c.dbc, adj), 0);
		r = c.bt.sp[0].page;
		EXPECT_EQ(GET_BINTERNAL(dbp, r, 1)->nrecs, adj > 0 ? 5u : 4u);
		EXPECT_EQ(GET_BINTERNAL(dbp, r, 0)->nrecs, 2u);
		EXPECT_EQ(PREV_PGNO(r), adj > 0 ? 7u : 6u);
		db.put(r);
		db.put(c.bt.sp[1].page);
	}
	auto recs = kvtest::records_of_type(e.dbenv.get(), DB___bam_cadjust);
	ASSERT_EQ(recs.size(), 2u) << "the leaf has no count";
	auto a = recs[1].read(__bam_cadjust_read);
	EXPECT_EQ(a->pgno, t.root);
	EXPECT_EQ(a->indx, 1u);
	EXPECT_EQ(a->adjust, -1);
	EXPECT_EQ(a->opflags, (uint32_t)CADJUST_ROOT);

	db_recno_t total = 0;
	ASSERT_EQ(__bam_tree_record_count(c.dbc, &total), 0);
	EXPECT_EQ(total, 6u);
}

// The walk to record n skips deleted pairs; the record after the last is
// found only where a position past the end is allowed; an append takes
// total + 1.
TEST(SearchRecno, FindsRecordsPastDeletedPairs)
{
	PageEnv e;
	Db db(e, "t.db", 512);
	TreeCursor c(db, 0);
	CountedTree t(c);

	struct Case {
		db_recno_t recno;
		uint32_t flags;
		int ret;
		db_pgno_t pgno;
		db_indx_t indx;
		int exact;
		db_recno_t recno_after;
	} cases[] = {
		{1, SR_FIND, 0, t.l1, 0, 1, 1},
		{2, SR_FIND, 0, t.l1, 4, 1, 2},		// Pair 1 is deleted.
		{3, SR_FIND, 0, t.l2, 0, 1, 3},
		{6, SR_FIND, 0, t.l2, 6, 1, 6},
		{7, SR_FIND, DB_NOTFOUND, 0, 0, 0, 7},
		{7, SR_FIND | SR_PAST_END, 0, t.l2, 8, 0, 7},
		{8, SR_FIND | SR_PAST_END, DB_NOTFOUND, 0, 0, 0, 8},
		{99, SR_WRITE | SR_APPEND | SR_PAST_END, 0, t.l2, 8, 0, 7},
	};
	for (const Case &cs : cases) {
		SCOPED_TRACE(cs.recno);
		db_recno_t recno = cs.recno;
		int exact = -1;
		int ret = __bam_search_recno(c.dbc, &recno, cs.flags, 1,
		    &exact);
		ASSERT_EQ(ret, cs.ret);
		EXPECT_EQ(recno, cs.recno_after);
		if (ret != 0) {
			EXPECT_EQ(c.bt.csp, c.bt.sp);
			EXPECT_EQ(c.bt.sp->page, nullptr);
			continue;
		}
		EXPECT_EQ(exact, cs.exact);
		EXPECT_EQ(PGNO(c.bt.csp->page), cs.pgno);
		EXPECT_EQ(c.bt.csp->indx, cs.indx);
		ASSERT_EQ(__bam_stack_release(c.dbc, 0), 0);
	}
}

} // namespace

namespace {

// A recno tree: root -> [l1: 3 records, l2: 2 records]; every slot is a
// record, the one after the last is where an append goes, and a count
// that names records a leaf does not hold is the page-format error.
TEST(SearchRecno, RecnoLeavesAndDamagedCounts)
{
	PageEnv e;
	Db db(e, "t.db", 512);
	db_pgno_t root, l1, l2;
	{
		TreeCursor c(db, 0);
		c.dbc->dbtype = DB_RECNO;
		PAGE *r = new_page(c, P_RECNO_INTERNAL, 2);
		PAGE *a = new_page(c, P_RECNO_LEAF, 1);
		PAGE *b = new_page(c, P_RECNO_LEAF, 1);
		root = PGNO(r);
		l1 = PGNO(a);
		l2 = PGNO(b);
		for (int i = 0; i < 3; ++i)
			add_leaf(c, a, "r" + std::to_string(i));
		for (int i = 0; i < 2; ++i)
			add_leaf(c, b, "s" + std::to_string(i));
		add_rinternal(c, r, l1, 3);
		add_rinternal(c, r, l2, 2);
		PREV_PGNO(r) = 5;
		c.bt.root = root;

		struct Case {
			db_recno_t recno;
			uint32_t flags;
			db_pgno_t pgno;
			db_indx_t indx;
			db_recno_t after;
		} cases[] = {
			{1, SR_FIND, l1, 0, 1},
			{3, SR_FIND, l1, 2, 3},
			{4, SR_FIND, l2, 0, 4},
			{6, SR_FIND | SR_PAST_END, l2, 2, 6},
			{1, SR_WRITE | SR_APPEND, l2, 2, 6},
		};
		for (PAGE *p : {r, a, b})
			db.put(p);
		for (const Case &cs : cases) {
			SCOPED_TRACE(cs.recno);
			db_recno_t recno = cs.recno;
			int exact = -1;
			ASSERT_EQ(__bam_search_recno(c.dbc, &recno, cs.flags, 1,
			    &exact), 0);
			EXPECT_EQ(recno, cs.after);
			EXPECT_EQ(PGNO(c.bt.csp->page), cs.pgno);
			EXPECT_EQ(c.bt.csp->indx, cs.indx);
			ASSERT_EQ(__bam_stack_release(c.dbc, 0), 0);
		}

		// The root claims five records under l2, which holds two.
		r = db.get(root, DB_MPOOL_DIRTY);
		GET_RINTERNAL(db.dbp, r, 1)->nrecs = 5;
		PREV_PGNO(r) = 8;
		db.put(r);
		db_recno_t recno = 8;
		int exact;
		EXPECT_EQ(__bam_search_recno(c.dbc, &recno, SR_FIND, 1, &exact),
		    DB_RUNRECOVERY);
		EXPECT_TRUE(e.cap.has_error("illegal page type or format"));
		EXPECT_EQ(c.bt.sp->page, nullptr);
	}
	db.drop();
}

} // namespace
