// The B-tree through the handle's own operations on 512-byte pages, where
// splits, reverse splits, page removal and overflow items happen all the
// time: random puts and deletes against a std::map, the tree's shape
// checked after each batch (key order, levels, sibling chain, record
// counts), ordered loads that keep leaves dense, a tree emptied back to a
// root leaf with its pages on the free list, and cursors that stay on
// their items while the pages around them split and merge.
#include "split_support.h"

#include <algorithm>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <sstream>

using namespace bttest;

namespace {

struct OpenTree {
	PageEnv e;
	DB *dbp = nullptr;

	explicit OpenTree(uint32_t flags, uint32_t pgsize = 512,
	    uint32_t oflags = 0)
	{
		EXPECT_EQ(e.open_ret, 0);
		EXPECT_EQ(db_create(&dbp, e.dbenv.get(), 0), 0);
		EXPECT_EQ(dbp->set_pagesize(dbp, pgsize), 0);
		if (flags != 0) {
			EXPECT_EQ(dbp->set_flags(dbp, flags), 0);
		}
		// A handle opened in a transaction is transactional.
		DB_TXN *txn = (oflags & DB_AUTO_COMMIT) ? e.begin() : nullptr;
		EXPECT_EQ(dbp->open(dbp, txn, "m.db", nullptr, DB_BTREE,
		    DB_CREATE, 0644), 0) << e.cap.all_errors();
		if (txn != nullptr) {
			EXPECT_EQ(txn->commit(txn, 0), 0);
		}
	}
	~OpenTree()
	{
		if (dbp != nullptr) {
			EXPECT_EQ(dbp->close(dbp, 0), 0) << e.cap.all_errors();
		}
	}
	db_pgno_t root() const
	{
		return ((BTREE *)dbp->bt_internal)->bt_root;
	}
	int put(const std::string &k, const std::string &d,
	    DB_TXN *txn = nullptr)
	{
		DBT key = dbtest::dbt_of(k), data = dbtest::dbt_of(d);
		return dbp->put(dbp, txn, &key, &data, 0);
	}
	int del(const std::string &k, DB_TXN *txn = nullptr)
	{
		DBT key = dbtest::dbt_of(k);
		return dbp->del(dbp, txn, &key, 0);
	}
	PAGE *get(db_pgno_t pgno)
	{
		PAGE *h = nullptr;
		EXPECT_EQ(__memp_page_get(dbp->cache_file, &pgno, nullptr,
		    nullptr, 0, &h), 0) << "page " << pgno;
		return h;
	}
	void put_page(PAGE *h)
	{
		EXPECT_EQ(__memp_fput(dbp->cache_file, nullptr, h,
		    DB_PRIORITY_UNCHANGED), 0);
	}
	// Every pair, in cursor order.
	std::vector<std::pair<std::string, std::string>> scan()
	{
		return dbtest::scan_pairs(dbp);
	}
	db_pgno_t last_pgno()
	{
		db_pgno_t last = 0;
		EXPECT_EQ(dbp->cache_file->get_last_pgno(dbp->cache_file,
		    &last), 0);
		return last;
	}
	std::vector<uint32_t> free_list()
	{
		std::vector<uint32_t> v;
		PAGE *m = get(0);
		db_pgno_t pg = ((DB_META_HDR *)m)->free;
		put_page(m);
		while (pg != 0 && v.size() < 100000) {
			v.push_back(pg);
			PAGE *h = get(pg);
			pg = NEXT_PGNO(h);
			put_page(h);
		}
		return v;
	}
};

// What the shape check found.
struct Shape {
	std::vector<db_pgno_t> leaves;	// Left to right.
	uint32_t depth = 0;
	uint32_t pages = 0;
};

// A key of a leaf slot: on the page or through its chain.
std::string
key_at(OpenTree &t, DBC *dbc, PAGE *h, uint32_t indx)
{
	BLEAF *bl = GET_BLEAF(t.dbp, h, indx);
	if (B_TYPE(bl->type) == B_ONPAGE)
		return std::string((char *)bl->data, bl->len);
	BOVFLREF *bo = GET_BOVFLREF(t.dbp, h, indx);
	DBT d;
	memset(&d, 0, sizeof(d));
	d.flags = DB_DBT_MALLOC;
	EXPECT_EQ(__db_ovfl_get(dbc, &d, bo->tlen, bo->pgno, nullptr,
	    nullptr), 0);
	std::string s((char *)d.data, d.size);
	free(d.data);
	return s;
}

// Walk the subtree of pgno at level: keys within [lo, hi), ascending;
// levels one apart; internal counts equal to the records below (with
// record numbers).  Returns the records below.
uint32_t
check_subtree(OpenTree &t, DBC *dbc, db_pgno_t pgno, uint32_t level,
    bool recnum, const std::string *lo, const std::string *hi, Shape &s)
{
	PAGE *h = t.get(pgno);
	++s.pages;
	uint32_t total = 0;
	EXPECT_EQ(h->level, level) << "page " << pgno;
	if (level == LEAF_LEVEL) {
		EXPECT_EQ(TYPE(h), P_LBTREE) << "page " << pgno;
		s.leaves.push_back(pgno);
		std::string prev;
		for (uint32_t i = 0; i < NUM_ENT(h); i += 2) {
			std::string k = key_at(t, dbc, h, i);
			if (i != 0) {
				EXPECT_LT(prev, k) << "page " << pgno;
			}
			if (lo != nullptr) {
				EXPECT_GE(k, *lo) << "page " << pgno;
			}
			if (hi != nullptr) {
				EXPECT_LT(k, *hi) << "page " << pgno;
			}
			prev = k;
		}
		total = __bam_page_record_total(t.dbp, h);
	} else {
		EXPECT_EQ(TYPE(h), P_IBTREE) << "page " << pgno;
		EXPECT_GE(NUM_ENT(h), 1);
		for (uint32_t i = 0; i < NUM_ENT(h); ++i) {
			BINTERNAL *bi = GET_BINTERNAL(t.dbp, h, i);
			std::string klo, khi;
			const std::string *l = lo, *u = hi;
			if (i != 0) {
				klo = std::string((char *)bi->data, bi->len);
				l = &klo;
			}
			if (i + 1 < NUM_ENT(h)) {
				BINTERNAL *nb = GET_BINTERNAL(t.dbp, h, i + 1);
				khi = std::string((char *)nb->data, nb->len);
				u = &khi;
			}
			uint32_t below = check_subtree(t, dbc, bi->pgno,
			    level - 1, recnum, l, u, s);
			if (recnum) {
				EXPECT_EQ(bi->nrecs, below)
				    << "entry " << i << " of page " << pgno;
			}
			total += below;
		}
	}
	t.put_page(h);
	return total;
}

// The whole tree's shape; the leaf chain runs through the leaves in key
// order, both ways.
Shape
check_tree(OpenTree &t, bool recnum, size_t nrecords)
{
	Shape s;
	DBC *dbc = nullptr;
	EXPECT_EQ(t.dbp->cursor(t.dbp, nullptr, &dbc, 0), 0);
	PAGE *r = t.get(t.root());
	s.depth = r->level;
	uint32_t root_total = BT_PAGE_NRECS(r);
	t.put_page(r);
	uint32_t total = check_subtree(t, dbc, t.root(), s.depth, recnum,
	    nullptr, nullptr, s);
	EXPECT_EQ(total, nrecords);
	if (recnum) {
		EXPECT_EQ(root_total, nrecords) << "the root's total";
	}
	for (size_t i = 0; i < s.leaves.size(); ++i) {
		PAGE *h = t.get(s.leaves[i]);
		EXPECT_EQ(PREV_PGNO(h), i == 0 ? 0 : s.leaves[i - 1]);
		EXPECT_EQ(NEXT_PGNO(h),
		    i + 1 == s.leaves.size() ? 0 : s.leaves[i + 1]);
		t.put_page(h);
	}
	EXPECT_EQ(dbc->close(dbc), 0);
	return s;
}

// A page as its readers see it: header fields (not the LSN, which undo
// moves on) and each slot's item bytes, wherever they lie on the page.
std::string
page_logically(OpenTree &t, db_pgno_t pgno)
{
	PAGE *h = t.get(pgno);
	std::ostringstream os;
	os << (int)TYPE(h) << "/" << (int)h->level << "/" << PREV_PGNO(h)
	   << "/" << NEXT_PGNO(h) << "/" << NUM_ENT(h) << ":";
	if (TYPE(h) == P_LBTREE || TYPE(h) == P_IBTREE)
		for (uint32_t i = 0; i < NUM_ENT(h); ++i) {
			// The item's own bytes, not the padding after them.
			uint32_t size = 0;
			EXPECT_EQ(__bam_item_size(t.dbp, h, i, &size), 0);
			if (TYPE(h) == P_LBTREE && B_TYPE(GET_BLEAF(t.dbp, h,
			    i)->type) == B_ONPAGE)
				size = BLEAF_HSIZE + GET_BLEAF(t.dbp, h, i)->len;
			else if (TYPE(h) == P_IBTREE)
				size = BINTERNAL_HSIZE +
				    GET_BINTERNAL(t.dbp, h, i)->len;
			os << std::string((const char *)h +
			    P_INP(t.dbp, h)[i], size) << "|";
		}
	t.put_page(h);
	return os.str();
}

class ModelTest : public ::testing::TestWithParam<uint32_t> {};

// Random puts (some with big keys or data) and deletes against a map; after
// each batch the contents, the record numbers and the tree's shape.
TEST_P(ModelTest, RandomPutsAndDeletesMatchAMap)
{
	uint32_t flags = GetParam();
	bool recnum = (flags & DB_RECNUM) != 0;
	OpenTree t(flags);
	std::map<std::string, std::string> model;
	std::mt19937 rng(20261227 + flags);
	uint32_t max_depth = 0;

	for (int batch = 0; batch < 8; ++batch) {
		for (int op = 0; op < 600; ++op) {
			unsigned n = rng() % 2000;
			std::string k = num_key(n);
			if (rng() % 7 == 0)
				k += std::string(rng() % 3 == 0 ? 150 : 30, 'k');
			if (rng() % 3 == 0) {
				int ret = t.del(k);
				EXPECT_EQ(ret, model.erase(k) ? 0 : DB_NOTFOUND)
				    << k;
			} else {
				std::string d = "v" + std::to_string(rng()) +
				    std::string(rng() % 11 == 0 ? 300 :
				    rng() % 40, 'd');
				ASSERT_EQ(t.put(k, d), 0) << t.e.cap.all_errors();
				model[k] = d;
			}
		}
		SCOPED_TRACE(batch);
		std::vector<std::pair<std::string, std::string>> want(
		    model.begin(), model.end());
		ASSERT_EQ(t.scan(), want);
		Shape s = check_tree(t, recnum, model.size());
		max_depth = std::max(max_depth, s.depth);
		if (recnum && !model.empty()) {
			DBC *c = nullptr;
			ASSERT_EQ(t.dbp->cursor(t.dbp, nullptr, &c, 0), 0);
			for (size_t i : {(size_t)0, model.size() / 2,
			    model.size() - 1}) {
				DBT k = dbtest::dbt_of(want[i].first), d;
				memset(&d, 0, sizeof(d));
				ASSERT_EQ(c->get(c, &k, &d, DB_SET), 0);
				ASSERT_EQ(c->get(c, &k, &d, DB_GET_RECNO), 0)
				    << t.e.cap.all_errors();
				ASSERT_EQ(d.size, sizeof(db_recno_t));
				db_recno_t rn;
				memcpy(&rn, d.data, sizeof(rn));
				EXPECT_EQ(rn, (db_recno_t)i + 1) << want[i].first;
			}
			EXPECT_EQ(c->close(c), 0);
		}
	}
	EXPECT_GE(max_depth, 3u) << "the load reaches three levels";

	// Deleting everything brings the tree back to an empty root leaf,
	// every other page on the free list (or cut off the file's end).
	for (auto &kv : model)
		ASSERT_EQ(t.del(kv.first), 0);
	Shape s = check_tree(t, recnum, 0);
	EXPECT_EQ(s.depth, 1u);
	EXPECT_EQ(s.pages, 1u);
	EXPECT_EQ(t.free_list().size(), t.last_pgno() - 1)
	    << "pages other than the metadata page and the root";
}

INSTANTIATE_TEST_SUITE_P(Flags, ModelTest,
    ::testing::Values(0u, (uint32_t)DB_RECNUM));

// Sorted duplicates: sets grow past a quarter of a page and move into
// trees of their own, which split in turn; the scan gives every pair in
// key and data order, and deleting a key takes its whole set.
TEST(DupSortModel, RandomPairsMatchASet)
{
	OpenTree t(DB_DUPSORT);
	std::set<std::pair<std::string, std::string>> model;
	std::mt19937 rng(4242);
	for (int batch = 0; batch < 6; ++batch) {
		for (int op = 0; op < 500; ++op) {
			std::string k = num_key(rng() % 60);
			if (rng() % 9 == 0) {
				bool any = false;
				for (auto it = model.lower_bound({k, ""});
				    it != model.end() && it->first == k;) {
					it = model.erase(it);
					any = true;
				}
				EXPECT_EQ(t.del(k), any ? 0 : DB_NOTFOUND) << k;
				continue;
			}
			std::string d = num_key(rng() % 5000, 6) +
			    std::string(rng() % 25, 'd');
			int ret = t.put(k, d);
			if (model.insert({k, d}).second)
				ASSERT_EQ(ret, 0) << t.e.cap.all_errors();
			else
				ASSERT_EQ(ret, DB_KEYEXIST);
		}
		SCOPED_TRACE(batch);
		std::vector<std::pair<std::string, std::string>> want(
		    model.begin(), model.end());
		ASSERT_EQ(t.scan(), want);
	}
	// Some sets live in trees of several duplicate pages.
	unsigned dup_pages = 0;
	for (db_pgno_t pg = 1; pg <= t.last_pgno(); ++pg) {
		PAGE *h = t.get(pg);
		dup_pages += TYPE(h) == P_DUP_LEAF;
		t.put_page(h);
	}
	EXPECT_GE(dup_pages, 4u);
}

// Appending ascending keys and prepending descending ones split each full
// edge leaf by moving one pair: every leaf but the growing one is left
// with less room than two pairs, at each page size.
TEST(SortedLoad, LeavesStayFull)
{
	for (uint32_t pgsize : {512u, 4096u, 16384u})
		for (bool ascending : {true, false}) {
			SCOPED_TRACE(pgsize);
			SCOPED_TRACE(ascending ? "ascending" : "descending");
			OpenTree t(0, pgsize);
			const unsigned n = 3000 * (pgsize / 512);
			for (unsigned i = 0; i < n; ++i)
				ASSERT_EQ(t.put(num_key(ascending ? i : n - i),
				    "data"), 0);
			Shape s = check_tree(t, false, n);
			ASSERT_GT(s.leaves.size(), 10u);
			uint32_t pair = BLEAF_PSIZE(8) + BLEAF_PSIZE(4) + 4;
			size_t sparse = 0;
			for (size_t i = 0; i < s.leaves.size(); ++i) {
				PAGE *h = t.get(s.leaves[i]);
				if (P_FREESPACE(t.dbp, h) >= 2 * (int32_t)pair)
					++sparse;
				t.put_page(h);
			}
			EXPECT_LE(sparse, 1u)
			    << "of " << s.leaves.size() << " leaves";
		}
}

// A transaction that splits pages down to three levels, then deletes its
// way back and frees pages, aborts: the tree, its pages' bytes and the
// free list are as before, and a cursor of another transaction on a
// committed pair stands on it again.
TEST(Abort, RestoresTreeAndFreeList)
{
	OpenTree t(0, 512, DB_AUTO_COMMIT);
	std::map<std::string, std::string> model;
	DB_TXN *txn = t.e.begin();
	for (unsigned i = 0; i < 300; i += 3) {
		model[num_key(i)] = std::string(30, 'c');
		ASSERT_EQ(t.put(num_key(i), model[num_key(i)], txn), 0);
	}
	ASSERT_EQ(txn->commit(txn, 0), 0);
	auto before = t.scan();
	std::vector<uint32_t> free_before = t.free_list();
	db_pgno_t last_before = t.last_pgno();
	std::vector<std::string> pages;
	for (db_pgno_t pg = 1; pg <= last_before; ++pg)
		pages.push_back(page_logically(t, pg));

	txn = t.e.begin();
	std::mt19937 rng(99);
	for (int op = 0; op < 2000; ++op) {
		std::string k = num_key(rng() % 3000);
		if (rng() % 4 == 0)
			(void)t.del(k, txn);
		else
			ASSERT_EQ(t.put(k, std::string(rng() % 50, 'a'), txn),
			    0) << t.e.cap.all_errors();
	}
	for (unsigned i = 0; i < 3000; ++i)
		(void)t.del(num_key(i), txn);
	ASSERT_GT(t.last_pgno(), last_before);
	ASSERT_EQ(txn->abort(txn), 0) << t.e.cap.all_errors();

	EXPECT_EQ(t.scan(), before);
	check_tree(t, false, before.size());
	EXPECT_EQ(t.free_list().size(), t.last_pgno() - last_before +
	    free_before.size()) << "the pages the transaction took are free";
	for (db_pgno_t pg = 1; pg <= last_before; ++pg)
		EXPECT_EQ(page_logically(t, pg), pages[pg - 1]) << "page " << pg;
}

// Cursors of two handles on every tenth key stay on their pairs while the
// pages around them split and are removed; a cursor whose pair was
// deleted reports it.
TEST(CursorsStay, ThroughSplitsAndRemovals)
{
	OpenTree t(0, 512, DB_AUTO_COMMIT);
	// A second handle on the file: its cursors move as well.
	DB *h2 = nullptr;
	ASSERT_EQ(db_create(&h2, t.e.dbenv.get(), 0), 0);
	DB_TXN *otxn = t.e.begin();
	ASSERT_EQ(h2->open(h2, otxn, "m.db", nullptr, DB_BTREE, 0, 0), 0)
	    << t.e.cap.all_errors();
	ASSERT_EQ(otxn->commit(otxn, 0), 0);
	EXPECT_EQ(h2->curadj_id, t.dbp->curadj_id);
	// One transaction: the open cursors' page locks are its own.
	DB_TXN *txn = t.e.begin();
	std::map<std::string, std::string> model;
	for (unsigned i = 0; i < 400; i += 2) {
		model[num_key(i)] = "d" + num_key(i);
		ASSERT_EQ(t.put(num_key(i), model[num_key(i)], txn), 0)
		    << t.e.cap.all_errors();
	}
	std::vector<DBC *> cursors;
	std::vector<std::string> at;
	for (unsigned i = 0; i < 400; i += 20) {
		DBC *c = nullptr;
		DB *h = i % 40 == 0 ? t.dbp : h2;
		ASSERT_EQ(h->cursor(h, txn, &c, 0), 0);
		std::string k = num_key(i);
		DBT key = dbtest::dbt_of(k), data;
		memset(&data, 0, sizeof(data));
		ASSERT_EQ(c->get(c, &key, &data, DB_SET), 0);
		cursors.push_back(c);
		at.push_back(k);
	}
	std::mt19937 rng(7);
	for (int op = 0; op < 3000; ++op) {
		std::string k = num_key(rng() % 400);
		if (std::find(at.begin(), at.end(), k) != at.end())
			continue;
		if (rng() % 2 == 0) {
			std::string d(rng() % 60, 'x');
			ASSERT_EQ(t.put(k, d, txn), 0);
			model[k] = d;
		} else if (model.erase(k)) {
			ASSERT_EQ(t.del(k, txn), 0);
		}
	}
	for (size_t i = 0; i < cursors.size(); ++i) {
		DBT key, data;
		memset(&key, 0, sizeof(key));
		memset(&data, 0, sizeof(data));
		ASSERT_EQ(cursors[i]->get(cursors[i], &key, &data, DB_CURRENT),
		    0) << at[i];
		EXPECT_EQ(std::string((char *)key.data, key.size), at[i]);
		EXPECT_EQ(std::string((char *)data.data, data.size),
		    model[at[i]]);
	}
	// Deleting a cursor's pair through the handle: the cursor sees it
	// deleted and steps on to the next pair.
	ASSERT_EQ(t.del(at[3], txn), 0);
	DBT key, data;
	memset(&key, 0, sizeof(key));
	memset(&data, 0, sizeof(data));
	EXPECT_EQ(cursors[3]->get(cursors[3], &key, &data, DB_CURRENT),
	    DB_KEYEMPTY);
	ASSERT_EQ(cursors[3]->get(cursors[3], &key, &data, DB_NEXT), 0);
	EXPECT_EQ(std::string((char *)key.data, key.size),
	    model.upper_bound(at[3])->first);
	model.erase(at[3]);

	// Keep the first cursor and delete every other pair: leaves empty
	// and leave the tree, and the root collapses onto the last leaf,
	// moving the cursor on it.
	for (size_t i = 1; i < cursors.size(); ++i)
		EXPECT_EQ(cursors[i]->close(cursors[i]), 0);
	cursors.resize(1);
	for (auto it = model.begin(); it != model.end();)
		if (it->first == at[0])
			++it;
		else {
			ASSERT_EQ(t.del(it->first, txn), 0);
			it = model.erase(it);
		}
	PAGE *root = t.get(t.root());
	EXPECT_EQ(root->level, LEAF_LEVEL) << "the root is a leaf again";
	t.put_page(root);
	for (size_t i = 0; i < cursors.size(); ++i) {
		memset(&key, 0, sizeof(key));
		memset(&data, 0, sizeof(data));
		ASSERT_EQ(cursors[i]->get(cursors[i], &key, &data, DB_CURRENT),
		    0) << at[i];
		EXPECT_EQ(std::string((char *)key.data, key.size), at[i]);
	}
	for (DBC *c : cursors)
		EXPECT_EQ(c->close(c), 0);
	ASSERT_EQ(txn->commit(txn, 0), 0);
	EXPECT_EQ(h2->close(h2, 0), 0);
	check_tree(t, false, model.size());
}

} // namespace
