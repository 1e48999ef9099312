// Root and child splits on trees built by hand: the root keeps its page
// number and gains a level, the halves and the sibling chain, record counts
// that still add up, cursors on both halves and on other pages, the split
// record, a parent without room, and the deepest root.
#include "split_support.h"

using namespace bttest;

namespace {

// Fill h with ascending pairs from key number from (each key ending in
// tail); the keys added.
std::vector<std::string>
fill(TreeCursor &c, PAGE *h, unsigned from, unsigned limit = ~0u,
    const std::string &tail = "")
{
	std::vector<std::string> keys;
	for (unsigned i = from; i < limit; ++i) {
		std::string k = num_key(i) + tail;
		if (!add_pair(c, h, k, "data-" + k))
			break;
		keys.push_back(k);
	}
	return keys;
}

std::vector<std::string>
concat(std::vector<std::string> a, const std::vector<std::string> &b)
{
	a.insert(a.end(), b.begin(), b.end());
	return a;
}

class RootSplit : public ::testing::TestWithParam<bool> {};

// A full leaf root splits into two new leaves under it; with record counts
// the root's entries count the live pairs of each half and the root keeps
// the total.
TEST_P(RootSplit, KeepsPageNumberAndCounts)
{
	bool recnum = GetParam();
	PageEnv e;
	Db db(e, "t.db", 512);
	TreeCursor c(db, 0);
	DB *dbp = db.dbp;
	PAGE *root = new_page(c, P_LBTREE, LEAF_LEVEL);
	db_pgno_t root_pgno = PGNO(root);
	c.bt.root = root_pgno;
	if (recnum)
		c.bt.flags |= C_RECNUM;
	std::vector<std::string> keys = fill(c, root, 0);
	uint32_t n = NUM_ENT(root);
	// One deleted pair on each side.
	GET_BLEAF(dbp, root, 3)->type |= B_DELETED;
	GET_BLEAF(dbp, root, n - 1)->type |= B_DELETED;

	TreeCursor first(db, root_pgno), last(db, root_pgno);
	first.at(root_pgno, 2);
	last.at(root_pgno, (db_indx_t)(n - 2));
	c.stack({{root, (db_indx_t)(n / 2)}});
	ASSERT_EQ(__bam_split_root_page(c.dbc, c.bt.csp), 0)
	    << e.cap.all_errors();
	EXPECT_EQ(c.bt.csp->page, nullptr);

	root = db.get(root_pgno);
	ASSERT_EQ(TYPE(root), P_IBTREE);
	EXPECT_EQ(root->level, 2);
	ASSERT_EQ(NUM_ENT(root), 2);
	EXPECT_EQ(GET_BINTERNAL(dbp, root, 0)->len, 0);
	db_pgno_t lpg = GET_BINTERNAL(dbp, root, 0)->pgno;
	db_pgno_t rpg = GET_BINTERNAL(dbp, root, 1)->pgno;
	PAGE *lp = db.get(lpg), *rp = db.get(rpg);
	EXPECT_EQ(NEXT_PGNO(lp), rpg);
	EXPECT_EQ(PREV_PGNO(rp), lpg);
	EXPECT_EQ(PREV_PGNO(lp), 0u);
	EXPECT_EQ(NEXT_PGNO(rp), 0u);
	EXPECT_EQ(concat(leaf_keys(dbp, lp), leaf_keys(dbp, rp)), keys);
	EXPECT_EQ(internal_key(dbp, root, 1), leaf_keys(dbp, rp).front());
	uint32_t split = NUM_ENT(lp);
	EXPECT_EQ(first.bt.pgno, lpg);
	EXPECT_EQ(first.bt.indx, 2);
	EXPECT_EQ(last.bt.pgno, rpg);
	EXPECT_EQ(last.bt.indx, n - 2 - split);
	EXPECT_EQ(LSN(lp).file, LSN(root).file);
	EXPECT_EQ(LSN(lp).offset, LSN(root).offset);
	if (recnum) {
		EXPECT_EQ(GET_BINTERNAL(dbp, root, 0)->nrecs, split / 2 - 1);
		EXPECT_EQ(GET_BINTERNAL(dbp, root, 1)->nrecs,
		    (n - split) / 2 - 1);
		EXPECT_EQ(PREV_PGNO(root), n / 2 - 2);
	} else
		EXPECT_EQ(PREV_PGNO(root), 0u);

	auto splits = kvtest::records_of_type(e.dbenv.get(), DB___bam_split);
	ASSERT_EQ(splits.size(), 1u);
	auto a = splits[0].read(__bam_split_read);
	EXPECT_EQ(a->left, lpg);
	EXPECT_EQ(a->right, rpg);
	EXPECT_EQ(a->ppgno, root_pgno);
	EXPECT_EQ(a->indx, split);
	EXPECT_EQ(a->pg.size, dbp->page_size);
	EXPECT_EQ(a->opflags, recnum ? (uint32_t)SPLIT_COUNTS : 0u);
	EXPECT_EQ(a->rentry.size, BINTERNAL_PSIZE(8));
	db.put(lp);
	db.put(rp);
	db.put(root);
}

INSTANTIATE_TEST_SUITE_P(RecordCounts, RootSplit, ::testing::Bool());

// A three-leaf tree under an internal root.
struct ThreeLeaves {
	db_pgno_t root, l1, l2, l3;
	std::vector<std::string> k1, k2, k3;
	uint32_t n2;

	ThreeLeaves(TreeCursor &c, bool full_middle = true)
	{
		Db &db = c.db;
		PAGE *r = new_page(c, P_IBTREE, 2);
		PAGE *a = new_page(c, P_LBTREE, 1);
		PAGE *b = new_page(c, P_LBTREE, 1);
		PAGE *d = new_page(c, P_LBTREE, 1);
		root = PGNO(r);
		l1 = PGNO(a);
		l2 = PGNO(b);
		l3 = PGNO(d);
		NEXT_PGNO(a) = l2;
		PREV_PGNO(b) = l1;
		NEXT_PGNO(b) = l3;
		PREV_PGNO(d) = l2;
		k1 = fill(c, a, 0, 4);
		k2 = fill(c, b, 100, full_middle ? ~0u : 104, "-tail");
		k3 = fill(c, d, 900, 904);
		n2 = NUM_ENT(b);
		add_internal(c, r, "", l1, 4);
		add_internal(c, r, k2[0], l2, n2 / 2);
		add_internal(c, r, k3[0], l3, 4);
		PREV_PGNO(r) = 8 + n2 / 2;
		db.put(r);
		db.put(a);
		db.put(b);
		db.put(d);
	}
};

// A middle leaf splits: the parent gains an entry for the new page, the
// sibling chain runs through it, the separator parts the halves (shortened
// by the default prefix function), the counts of the two entries add up to
// the old one and the cursors on the right half move.
TEST(ChildSplit, AddsParentEntryAndRelinks)
{
	PageEnv e;
	Db db(e, "t.db", 512);
	TreeCursor c(db, 0);
	DB *dbp = db.dbp;
	ThreeLeaves t(c);
	c.bt.root = t.root;
	c.bt.flags |= C_RECNUM;

	TreeCursor on_left(db, t.root), on_right(db, t.root),
	    elsewhere(db, t.root);
	on_left.at(t.l2, 0);
	on_right.at(t.l2, (db_indx_t)(t.n2 - 2));
	elsewhere.at(t.l3, 2);
	PAGE *r = db.get(t.root, DB_MPOOL_DIRTY);
	PAGE *b = db.get(t.l2, DB_MPOOL_DIRTY);
	c.stack({{r, 1}, {b, (db_indx_t)(t.n2 / 2)}});
	ASSERT_EQ(__bam_split_child_page(c.dbc, c.bt.sp, c.bt.csp), 0)
	    << e.cap.all_errors();
	EXPECT_EQ(c.bt.csp, c.bt.sp) << "the stack is released";

	r = db.get(t.root);
	ASSERT_EQ(NUM_ENT(r), 4);
	db_pgno_t np = GET_BINTERNAL(dbp, r, 2)->pgno;
	EXPECT_EQ(GET_BINTERNAL(dbp, r, 3)->pgno, t.l3);
	b = db.get(t.l2);
	PAGE *n = db.get(np), *d = db.get(t.l3);
	EXPECT_EQ(NEXT_PGNO(b), np);
	EXPECT_EQ(PREV_PGNO(n), t.l2);
	EXPECT_EQ(NEXT_PGNO(n), t.l3);
	EXPECT_EQ(PREV_PGNO(d), np);
	EXPECT_EQ(concat(leaf_keys(dbp, b), leaf_keys(dbp, n)), t.k2);
	std::string sep = internal_key(dbp, r, 2);
	EXPECT_GT(sep, leaf_keys(dbp, b).back());
	EXPECT_LE(sep, leaf_keys(dbp, n).front());
	EXPECT_LT(sep.size(), leaf_keys(dbp, n).front().size())
	    << "the default prefix function shortens the separator";
	EXPECT_EQ(GET_BINTERNAL(dbp, r, 1)->nrecs +
	    GET_BINTERNAL(dbp, r, 2)->nrecs, t.n2 / 2);
	EXPECT_EQ(GET_BINTERNAL(dbp, r, 2)->nrecs, (uint32_t)NUM_ENT(n) / 2);
	EXPECT_EQ(PREV_PGNO(r), 8 + t.n2 / 2) << "the root's total stays";
	for (PAGE *p : {r, n, d})
		EXPECT_TRUE(LSN(p).file == LSN(b).file &&
		    LSN(p).offset == LSN(b).offset);

	EXPECT_EQ(on_left.bt.pgno, t.l2);
	EXPECT_EQ(on_left.bt.indx, 0);
	EXPECT_EQ(on_right.bt.pgno, np);
	EXPECT_EQ(on_right.bt.indx, t.n2 - 2 - NUM_ENT(b));
	EXPECT_EQ(elsewhere.bt.pgno, t.l3);
	EXPECT_EQ(elsewhere.bt.indx, 2);

	auto splits = kvtest::records_of_type(e.dbenv.get(), DB___bam_split);
	ASSERT_EQ(splits.size(), 1u);
	auto a = splits[0].read(__bam_split_read);
	EXPECT_EQ(a->left, t.l2);
	EXPECT_EQ(a->right, np);
	EXPECT_EQ(a->npgno, t.l3);
	EXPECT_EQ(a->ppgno, t.root);
	EXPECT_EQ(a->pindx, 1u);
	EXPECT_EQ(a->pentry.size, 0u);
	EXPECT_EQ(a->rentry.size, BINTERNAL_PSIZE(sep.size()));
	// The count moved right is logged before the split.
	auto cadj = kvtest::records_of_type(e.dbenv.get(), DB___bam_cadjust);
	ASSERT_EQ(cadj.size(), 1u);
	EXPECT_LT(cadj[0].lsn.offset, splits[0].lsn.offset);
	for (PAGE *p : {r, b, n, d})
		db.put(p);
}

// A parent without room for the separator: DB_PAGE_FULL, no page
// allocated, parent and child as they were.
TEST(ChildSplit, FullParentChangesNothing)
{
	PageEnv e;
	Db db(e, "t.db", 512);
	TreeCursor c(db, 0);
	ThreeLeaves t(c);
	c.bt.root = t.root;
	PAGE *r = db.get(t.root, DB_MPOOL_DIRTY);
	// Fill the parent: long separators, then empty ones to the brim.
	for (unsigned i = 0; add_internal(c, r, std::string(40, 'z') +
	    num_key(i), t.l3); ++i)
		;
	while (add_internal(c, r, "", t.l3))
		;
	std::string rbytes((const char *)r, 512);
	PAGE *b = db.get(t.l2, DB_MPOOL_DIRTY);
	std::string bbytes((const char *)b, 512);
	db_pgno_t last;
	ASSERT_EQ(db.dbp->cache_file->get_last_pgno(db.dbp->cache_file,
	    &last), 0);
	c.stack({{r, 1}, {b, (db_indx_t)(t.n2 / 2)}});
	EXPECT_EQ(__bam_split_child_page(c.dbc, c.bt.sp, c.bt.csp),
	    DB_PAGE_FULL);
	EXPECT_EQ(c.bt.sp[0].page, nullptr);
	EXPECT_EQ(c.bt.sp[1].page, nullptr);
	EXPECT_EQ(db.bytes(t.root), rbytes);
	EXPECT_EQ(db.bytes(t.l2), bbytes);
	db_pgno_t after;
	ASSERT_EQ(db.dbp->cache_file->get_last_pgno(db.dbp->cache_file,
	    &after), 0);
	EXPECT_EQ(after, last);
	EXPECT_TRUE(kvtest::records_of_type(e.dbenv.get(),
	    DB___bam_split).empty());
}

// Levels are one byte: a root at level 255 refuses to split.
TEST(RootSplitLimit, Level255IsENOSPC)
{
	PageEnv e;
	Db db(e, "t.db", 512);
	TreeCursor c(db, 0);
	PAGE *r = new_page(c, P_IBTREE, 255);
	add_internal(c, r, "", 7);
	add_internal(c, r, "k", 8);
	c.bt.root = PGNO(r);
	c.stack({{r, 0}});
	EXPECT_EQ(__bam_split_root_page(c.dbc, c.bt.csp), ENOSPC);
	EXPECT_TRUE(e.cap.has_error("Too many btree levels: 255"));
	EXPECT_EQ(c.bt.csp->page, nullptr);
}

} // namespace
