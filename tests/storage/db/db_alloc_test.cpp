// Page allocation and the free list: a stack without a sorted list, page
// order with one, the last page and a run of free pages before it cut
// off the file, and a free list that names a page in use refused.
#include "db_test_util.h"

using namespace dbtest;

namespace {

// Allocate n leaf pages (1..n in a new file) and release them.
void
allocate(Db &d, DBC *dbc, int n)
{
	for (int i = 0; i < n; ++i) {
		PAGE *h = nullptr;
		ASSERT_EQ(__db_page_new(dbc, P_LBTREE, NULL, &h), 0)
		    << d.e.cap.all_errors();
		d.put(h);
	}
}

void
free_pages(Db &d, DBC *dbc, std::vector<uint32_t> pgnos)
{
	for (uint32_t pg : pgnos)
		ASSERT_EQ(__db_page_free(dbc, d.get(pg)), 0)
		    << d.e.cap.all_errors();
}

std::vector<uint32_t>
sorted_list(Db &d)
{
	uint32_t n = 0, *list = nullptr;
	EXPECT_EQ(__memp_free_pages_get(d.dbp->cache_file, &n, &list), 0);
	return std::vector<uint32_t>(list, list + n);
}

} // namespace

TEST(DbAlloc, FreeListIsAStackOrSortedWithACompactionList)
{
	for (bool sorted : { false, true }) {
		SCOPED_TRACE(sorted);
		PageEnv e;
		ASSERT_EQ(e.open_ret, 0);
		Db d(e, "a.db");
		DBC *dbc = d.cursor();
		allocate(d, dbc, 6);
		EXPECT_EQ(d.meta().last_pgno, 6u);
		if (sorted) {
			uint32_t *list = nullptr;
			ASSERT_EQ(__memp_free_pages_alloc(d.dbp->cache_file,
			    0, &list), 0);
		}
		free_pages(d, dbc, { 5, 3, 4 });
		std::vector<uint32_t> want = sorted ?
		    std::vector<uint32_t>{ 3, 4, 5 } :
		    std::vector<uint32_t>{ 4, 3, 5 };
		EXPECT_EQ(d.free_list(), want);
		if (sorted) {
			EXPECT_EQ(sorted_list(d), want);
		}
		// A freed page that stays is 0xDB after its header.
		std::string b = d.bytes(4);
		EXPECT_EQ(b.substr(SIZEOF_PAGE),
		    std::string(512 - SIZEOF_PAGE, '\xdb'));
		EXPECT_EQ(b[25], P_INVALID);

		// Allocation takes the head.
		PAGE *h = nullptr;
		ASSERT_EQ(__db_page_new(dbc, P_DUP_LEAF | P_NO_EXTEND, NULL, &h),
		    0);
		EXPECT_EQ(PGNO(h), want[0]);
		EXPECT_EQ(TYPE(h), P_DUP_LEAF);
		EXPECT_EQ(HOFFSET(h), 512);
		d.put(h);
		want.erase(want.begin());
		EXPECT_EQ(d.free_list(), want);
		if (sorted) {
			EXPECT_EQ(sorted_list(d), want);
			EXPECT_EQ(__memp_free_pages_release(d.dbp->cache_file),
			    0);
		}
		__dbc_close_int(dbc);
	}
}

// The last page freed leaves the file; with a sorted list the run of
// free pages just below it goes too, logged in a pg_trunc record.
TEST(DbAlloc, TailTruncation)
{
	PageEnv e;
	ASSERT_EQ(e.open_ret, 0);
	Db d(e, "a.db");
	DBC *dbc = d.cursor();
	allocate(d, dbc, 10);
	free_pages(d, dbc, { 10 });
	EXPECT_EQ(d.meta().last_pgno, 9u);
	PAGE *h = nullptr;
	EXPECT_EQ(d.try_get(10, &h), DB_PAGE_NOTFOUND);
	EXPECT_TRUE(d.free_list().empty());

	uint32_t *list = nullptr;
	ASSERT_EQ(__memp_free_pages_alloc(d.dbp->cache_file, 0, &list), 0);
	free_pages(d, dbc, { 7, 8, 6, 4 });
	EXPECT_EQ(d.free_list(), (std::vector<uint32_t>{ 4, 6, 7, 8 }));
	free_pages(d, dbc, { 9 });
	EXPECT_EQ(d.meta().last_pgno, 5u);
	EXPECT_EQ(d.free_list(), (std::vector<uint32_t>{ 4 }));
	EXPECT_EQ(sorted_list(d), (std::vector<uint32_t>{ 4 }));
	EXPECT_EQ(d.try_get(6, &h), DB_PAGE_NOTFOUND);
	EXPECT_EQ(__memp_free_pages_release(d.dbp->cache_file), 0);

	// And the next allocation takes the free page, then extends.
	ASSERT_EQ(__db_page_new(dbc, P_LBTREE, NULL, &h), 0);
	EXPECT_EQ(PGNO(h), 4u);
	d.put(h);
	ASSERT_EQ(__db_page_new(dbc, P_LBTREE, NULL, &h), 0);
	EXPECT_EQ(PGNO(h), 6u);
	d.put(h);
	ASSERT_EQ(__db_page_new(dbc, P_LBTREE | P_NO_EXTEND, NULL, &h), 0);
	EXPECT_EQ(h, nullptr);
	__dbc_close_int(dbc);
}

// A free list that names a page in use is the format error, not a
// page handed out twice.
TEST(DbAlloc, DamagedFreeListIsRefused)
{
	PageEnv e;
	ASSERT_EQ(e.open_ret, 0);
	Db d(e, "a.db");
	DBC *dbc = d.cursor();
	allocate(d, dbc, 2);
	DB_META_HDR *m = (DB_META_HDR *)d.get(0, DB_MPOOL_DIRTY);
	m->free = 2;
	d.put((PAGE *)m);
	PAGE *h = nullptr;
	EXPECT_EQ(__db_page_new(dbc, P_LBTREE, NULL, &h), DB_RUNRECOVERY);
	EXPECT_NE(e.cap.all_errors().find("page 2 is on free list with type 5"),
	    std::string::npos) << e.cap.all_errors();
	__dbc_close_int(dbc);
	d.drop();
}

// Compaction's sort puts the free list in page order and cuts the free
// pages that end the file; aborting the transaction that allocated,
// freed and sorted gives back the free list, the last page and the
// pages, through the records' undo.
TEST(DbAlloc, SortTruncateAndItsAbort)
{
	PageEnv e;
	ASSERT_EQ(e.open_ret, 0);
	Db d(e, "a.db");
	DBC *dbc = d.cursor();
	allocate(d, dbc, 10);
	free_pages(d, dbc, { 9, 3, 8, 5 });
	__dbc_close_int(dbc);
	ASSERT_EQ(d.free_list(), (std::vector<uint32_t>{ 5, 8, 3, 9 }));
	std::vector<std::string> before;
	for (uint32_t pg = 0; pg <= 10; ++pg)
		before.push_back(d.bytes(pg));

	DB_TXN *t = e.begin();
	dbc = d.cursor(t);
	PAGE *h = nullptr;
	ASSERT_EQ(__db_page_new(dbc, P_LBTREE, NULL, &h), 0);	// 5
	d.put(h);
	free_pages(d, dbc, { 10 });		// The last page: cut off.
	free_pages(d, dbc, { 6 });
	__dbc_close_int(dbc);
	DB_PGLIST_ENTRY *list = nullptr;
	uint32_t n = 0, last = 0;
	ASSERT_EQ(__db_freelist_sort_truncate(d.dbp, NULL, t, &list, &n,
	    &last, NULL), 0) << e.cap.all_errors();
	EXPECT_EQ(last, 7u);
	EXPECT_EQ(d.free_list(), (std::vector<uint32_t>{ 3, 6 }));
	ASSERT_EQ(n, 2u);
	EXPECT_EQ(list[1].pgno, 6u);
	__os_free(e.env(), list);
	PAGE *gone = nullptr;
	EXPECT_EQ(d.try_get(8, &gone), DB_PAGE_NOTFOUND);

	ASSERT_EQ(t->abort(t), 0) << e.cap.all_errors();
	EXPECT_EQ(d.meta().last_pgno, 10u);
	EXPECT_EQ(d.free_list(), (std::vector<uint32_t>{ 5, 8, 3, 9 }));
	for (uint32_t pg = 0; pg <= 10; ++pg)
		EXPECT_EQ(hex(d.bytes(pg).substr(0, SIZEOF_PAGE)),
		    hex(before[pg].substr(0, SIZEOF_PAGE))) << pg;
}
