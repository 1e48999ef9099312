// Items on pages and overflow chains: insert and delete keep the index
// array and data area consistent and undo each other byte for byte, an
// item without room is the format error; chains of small pages are
// written, read whole and in ranges, appended to, compared, shared and
// deleted.
#include "db_test_util.h"

#include <algorithm>

using namespace dbtest;

namespace {

// The header, index array and item bytes of a page: what insert and
// delete must keep.
std::string
used(const std::string &b, uint32_t overhead)
{
	PAGE p;
	memcpy(&p, b.data(), sizeof(p));
	return b.substr(8, 18) + b.substr(overhead, 2 * p.entries) +
	    b.substr(p.hf_offset);
}

void
insert(DBC *dbc, PAGE *h, uint32_t indx, const std::string &s)
{
	DBT d = dbt_of(s);
	ASSERT_EQ(__db_item_insert(dbc, h, indx, BLEAF_PSIZE(d.size), NULL,
	    &d), 0);
}

std::string
item(DB *dbp, PAGE *h, uint32_t indx)
{
	BLEAF *bl = (BLEAF *)((uint8_t *)h + P_INP(dbp, h)[indx]);
	return std::string((const char *)bl->data, bl->len);
}

} // namespace

TEST(DbItem, InsertAndDeleteUndoEachOther)
{
	PageEnv e;
	ASSERT_EQ(e.open_ret, 0);
	Db d(e, "a.db");
	DBC *dbc = d.cursor();
	PAGE *h = nullptr;
	ASSERT_EQ(__db_page_new(dbc, P_RECNO_LEAF, NULL, &h), 0);
	insert(dbc, h, 0, "bb");
	insert(dbc, h, 1, "ccc");
	insert(dbc, h, 0, "a");		// Shifts every entry.
	EXPECT_EQ(item(d.dbp, h, 0), "a");
	EXPECT_EQ(item(d.dbp, h, 2), "ccc");
	DB_LSN logged = LSN(h);
	EXPECT_FALSE(IS_ZERO_LSN(logged) || IS_NOT_LOGGED_LSN(logged));
	std::string before = std::string((const char *)h, 512);

	// An insert and the delete of the same item give the page back.
	insert(dbc, h, 1, "dddd");
	ASSERT_EQ(__db_item_delete(dbc, h, 1, BLEAF_PSIZE(4)), 0);
	EXPECT_EQ(used(std::string((const char *)h, 512), SIZEOF_PAGE),
	    used(before, SIZEOF_PAGE));

	// Delete "bb", stored above "ccc" and "a": their offsets grow.
	uint16_t off_c = P_INP(d.dbp, h)[2];
	ASSERT_EQ(__db_item_delete(dbc, h, 1, BLEAF_PSIZE(2)), 0);
	EXPECT_EQ(NUM_ENT(h), 2);
	EXPECT_EQ(P_INP(d.dbp, h)[1], off_c + BLEAF_PSIZE(2));
	EXPECT_EQ(item(d.dbp, h, 1), "ccc");

	// A cursor that does not log marks the page not-logged.
	DBC *quiet = d.cursor(nullptr, DBC_RECOVER);
	ASSERT_EQ(__db_item_delete(quiet, h, 0, BLEAF_PSIZE(1)), 0);
	EXPECT_TRUE(IS_NOT_LOGGED_LSN(LSN(h)));
	// The only item left gone: an empty page.
	ASSERT_EQ(__db_item_delete(quiet, h, 0, BLEAF_PSIZE(3)), 0);
	EXPECT_EQ(NUM_ENT(h), 0);
	EXPECT_EQ(HOFFSET(h), 512);
	d.put(h);
	__dbc_close_int(dbc);
	__dbc_close_int(quiet);
}

// An insert without room, an index past the entries, or a delete whose
// count runs past the page is the format error, the page unchanged.
TEST(DbItem, ImpossibleItemsAreTheFormatError)
{
	struct {
		const char *what;
		bool del;
		uint32_t indx, nbytes;
		bool damaged;	// The header reads 512 entries, data from 0.
	} cases[] = {
		{ "no room", false, 0, 500, false },
		{ "index past the entries", false, 5, 8, false },
		{ "delete past the page", true, 0, 600, false },
		{ "delete past the entries", true, 3, 4, false },
		// An end offset of 0 stands for 65536 only on 64 KB pages:
		// on a small page it is damage (a metadata page read as a
		// B-tree page), never room past the page's end.
		{ "insert into a damaged header", false, 1, 16, true },
		{ "delete from a damaged header", true, 1, 4, true },
	};
	for (auto &c : cases) {
		SCOPED_TRACE(c.what);
		PageEnv e;
		ASSERT_EQ(e.open_ret, 0);
		Db d(e, "a.db");
		DBC *dbc = d.cursor();
		PAGE *h = nullptr;
		ASSERT_EQ(__db_page_new(dbc, P_LBTREE, NULL, &h), 0);
		insert(dbc, h, 0, "k");
		insert(dbc, h, 1, "v");
		if (c.damaged) {
			NUM_ENT(h) = 512;
			HOFFSET(h) = 0;
		}
		std::string before((const char *)h, 512);
		DBT data = dbt_of("x");
		EXPECT_EQ(c.del ? __db_item_delete(dbc, h, c.indx, c.nbytes) :
		    __db_item_insert(dbc, h, c.indx, c.nbytes, NULL, &data),
		    DB_RUNRECOVERY);
		EXPECT_EQ(std::string((const char *)h, 512), before);
		if (c.damaged) {
			NUM_ENT(h) = 2;	// Sound again for the put.
			HOFFSET(h) = (uint16_t)(512 - 8);
		}
		d.put(h);
		__dbc_close_int(dbc);
		d.drop();
	}
}

namespace {

std::string
pattern(size_t n, int seed)
{
	std::string s(n, '\0');
	for (size_t i = 0; i < n; ++i)
		s[i] = (char)('a' + (i * 7 + seed) % 26);
	return s;
}

std::string
read_big(DBC *dbc, uint32_t pgno, uint32_t tlen, uint32_t doff = 0,
    uint32_t dlen = 0, bool partial = false)
{
	DBT d;
	memset(&d, 0, sizeof(d));
	d.flags = DB_DBT_MALLOC | (partial ? DB_DBT_PARTIAL : 0);
	d.doff = doff;
	d.dlen = dlen;
	EXPECT_EQ(__db_ovfl_get(dbc, &d, tlen, pgno, NULL, NULL), 0);
	std::string s((const char *)d.data, d.size);
	free(d.data);
	return s;
}

// The pages of the chain at pgno.
std::vector<uint32_t>
chain(Db &d, uint32_t pgno)
{
	std::vector<uint32_t> v;
	while (pgno != 0 && v.size() < 100) {
		v.push_back(pgno);
		PAGE *h = d.get(pgno);
		pgno = NEXT_PGNO(h);
		d.put(h);
	}
	return v;
}

} // namespace

TEST(DbOverflow, ChainsOfSmallPages)
{
	PageEnv e;
	ASSERT_EQ(e.open_ret, 0);
	Db d(e, "a.db");
	DBC *dbc = d.cursor();
	const uint32_t space = 512 - SIZEOF_PAGE;
	struct {
		size_t len;
		size_t pages;
	} sizes[] = { { 1, 1 }, { space, 1 }, { space + 1, 2 },
	    { 5 * space + 17, 6 } };
	for (auto &s : sizes) {
		SCOPED_TRACE(s.len);
		std::string v = pattern(s.len, (int)s.len);
		DBT dbt = dbt_of(v);
		uint32_t pgno = 0;
		ASSERT_EQ(__db_ovfl_put(dbc, &dbt, &pgno), 0)
		    << e.cap.all_errors();
		std::vector<uint32_t> pages = chain(d, pgno);
		EXPECT_EQ(pages.size(), s.pages);
		PAGE *last = d.get(pages.back());
		EXPECT_EQ(OV_LEN(last), s.len - (s.pages - 1) * space);
		d.put(last);
		EXPECT_EQ(read_big(dbc, pgno, (uint32_t)s.len), v);
		ASSERT_EQ(__db_ovfl_delete(dbc, pgno), 0);
	}

	// Ranges: an empty one at the end reads no page; consecutive ranges
	// resume at the page where the last one stopped.
	std::string v = pattern(4 * space, 3);
	DBT dbt = dbt_of(v);
	uint32_t pgno = 0;
	ASSERT_EQ(__db_ovfl_put(dbc, &dbt, &pgno), 0);
	std::vector<uint32_t> pages = chain(d, pgno);
	dbc->internal->stream_start_pgno = 0;
	EXPECT_EQ(read_big(dbc, pgno, (uint32_t)v.size(), (uint32_t)v.size(),
	    10, true), "");
	EXPECT_EQ(dbc->internal->stream_start_pgno, 0u);
	EXPECT_EQ(read_big(dbc, pgno, (uint32_t)v.size(), 2 * space + 5, 20,
	    true), v.substr(2 * space + 5, 20));
	EXPECT_EQ(dbc->internal->stream_curr_pgno, pages[2]);
	EXPECT_EQ(read_big(dbc, pgno, (uint32_t)v.size(), 2 * space + 25,
	    space, true), v.substr(2 * space + 25, space));
	EXPECT_EQ(dbc->internal->stream_curr_pgno, pages[3]);

	// A user buffer one byte short says the size needed.
	std::string buf(v.size() - 1, '\0');
	DBT um;
	memset(&um, 0, sizeof(um));
	um.flags = DB_DBT_USERMEM;
	um.data = &buf[0];
	um.ulen = (uint32_t)buf.size();
	EXPECT_EQ(__db_ovfl_get(dbc, &um, (uint32_t)v.size(), pgno, NULL,
	    NULL), DB_BUFFER_SMALL);
	EXPECT_EQ(um.size, v.size());

	// Compare: byte order, then length.
	std::string lower = v.substr(0, v.size() - 1) + (char)(v.back() - 1);
	struct {
		std::string key;
		int sign;
	} cmps[] = { { v, 0 }, { lower, -1 }, { v.substr(0, 700), -1 },
	    { v + "z", 1 } };
	for (auto &c : cmps) {
		DBT k = dbt_of(c.key);
		int r = 99;
		ASSERT_EQ(__db_ovfl_compare(dbc, &k, pgno, (uint32_t)v.size(),
		    NULL, &r), 0);
		EXPECT_EQ((r > 0) - (r < 0), c.sign) << c.key.size();
	}

	// Append to the chain's last page and beyond.
	std::string more = pattern(space + 3, 9);
	std::string all = v + more;
	DBT ap = dbt_of(all);
	ap.flags = DB_DBT_APPEND;
	ap.doff = (uint32_t)v.size();
	ap.dlen = (uint32_t)more.size();
	ap.data = &more[0];
	ap.size = (uint32_t)all.size();
	(void)read_big(dbc, pgno, (uint32_t)v.size(), (uint32_t)v.size() - 1,
	    1, true);
	uint32_t first = 0;
	ASSERT_EQ(__db_ovfl_put(dbc, &ap, &first), 0) << e.cap.all_errors();
	EXPECT_EQ(first, pgno);
	EXPECT_EQ(read_big(dbc, pgno, (uint32_t)all.size()), all);

	// A shared chain loses a reference; the last owner frees it.
	PAGE *h = d.get(pgno, DB_MPOOL_DIRTY);
	OV_REF(h) = 2;
	d.put(h);
	size_t npages = chain(d, pgno).size();
	ASSERT_EQ(__db_ovfl_delete(dbc, pgno), 0);
	EXPECT_EQ(chain(d, pgno).size(), npages);
	h = d.get(pgno);
	EXPECT_EQ(OV_REF(h), 1);
	d.put(h);
	std::vector<uint32_t> freed = chain(d, pgno);
	ASSERT_EQ(__db_ovfl_delete(dbc, pgno), 0);
	DB_META_HDR m = d.meta();
	std::vector<uint32_t> fl = d.free_list();
	for (uint32_t pg : freed)
		EXPECT_TRUE(pg > m.last_pgno ||
		    std::find(fl.begin(), fl.end(), pg) != fl.end()) << pg;
	__dbc_close_int(dbc);
}

// A chain whose pages are not overflow pages, or that ends before its
// length, is the format error.
TEST(DbOverflow, DamagedChainIsTheFormatError)
{
	PageEnv e;
	ASSERT_EQ(e.open_ret, 0);
	Db d(e, "a.db");
	DBC *dbc = d.cursor();
	std::string v = pattern(1000, 1);
	DBT dbt = dbt_of(v);
	uint32_t pgno = 0;
	ASSERT_EQ(__db_ovfl_put(dbc, &dbt, &pgno), 0);
	DBT out;
	memset(&out, 0, sizeof(out));
	out.flags = DB_DBT_MALLOC;
	EXPECT_EQ(__db_ovfl_get(dbc, &out, 5000, pgno, NULL, NULL),
	    DB_RUNRECOVERY);
	free(out.data);
	__dbc_close_int(dbc);
	d.drop();
}

namespace {

int
count_page(DBC *, PAGE *, void *cookie, int *did_put)
{
	*did_put = 0;
	++*(int *)cookie;
	return 0;
}

} // namespace

// A walk visits every page of a chain once; a chain that loops back is
// the format error, not an endless walk.
TEST(DbOverflow, TraverseAndLoopingChain)
{
	PageEnv e;
	ASSERT_EQ(e.open_ret, 0);
	Db d(e, "a.db");
	DBC *dbc = d.cursor();
	std::string v = pattern(1500, 2);
	DBT dbt = dbt_of(v);
	uint32_t pgno = 0;
	ASSERT_EQ(__db_ovfl_put(dbc, &dbt, &pgno), 0);
	int n = 0;
	ASSERT_EQ(__db_ovfl_traverse(dbc, pgno, count_page, &n), 0);
	EXPECT_EQ(n, 4);
	std::vector<uint32_t> pages = chain(d, pgno);
	PAGE *h = d.get(pages.back(), DB_MPOOL_DIRTY);
	NEXT_PGNO(h) = pgno;
	d.put(h);
	EXPECT_EQ(__db_ovfl_traverse(dbc, pgno, count_page, &n),
	    DB_RUNRECOVERY);
	__dbc_close_int(dbc);
	d.drop();
}

namespace {

// The hash off-page item naming the tlen bytes of the chain at pgno.
std::string
offpage_ref(uint32_t pgno, uint32_t tlen)
{
	std::string r(HOFFPAGE_SIZE, '\0');
	r[0] = (char)H_OFFPAGE;
	memcpy(&r[4], &pgno, 4);
	memcpy(&r[8], &tlen, 4);
	return r;
}

// The order of the two big items the references name, as a sign.
int
pair_sign(DBC *dbc, const std::string &a, const std::string &b,
    int (*cmp)(DB *, const DBT *, const DBT *) = nullptr, int *retp = nullptr)
{
	DBT x = dbt_of(a), y = dbt_of(b);
	int r = 99;
	int ret = __db_ovfl_compare_pair(dbc, &x, &y, cmp, &r);
	if (retp != nullptr)
		*retp = ret;
	else
		EXPECT_EQ(ret, 0);
	return (r > 0) - (r < 0);
}

// Reverse byte order: shows the function, not the bytes, decided.
int
reverse_cmp(DB *, const DBT *a, const DBT *b)
{
	size_t n = std::min(a->size, b->size);
	int c = memcmp(a->data, b->data, n);
	if (c == 0)
		c = (a->size > b->size) - (a->size < b->size);
	return -c;
}

} // namespace

// Two big items ordered against each other: chains walked together,
// stopping at the first difference wherever it falls on the pages, then
// the longer item after the shorter; or through a comparison function.
TEST(DbOverflow, ComparePair)
{
	PageEnv e;
	ASSERT_EQ(e.open_ret, 0);
	Db d(e, "a.db");
	DBC *dbc = d.cursor();
	const size_t space = 512 - SIZEOF_PAGE;
	const std::string base = pattern(3 * space + 40, 5);
	auto with = [&](size_t at, int delta) {
		std::string s = base;
		s[at] = (char)(s[at] + delta);
		return s;
	};
	struct {
		const char *what;
		std::string a, b;
		int sign;
	} cases[] = {
		{ "equal", base, base, 0 },
		{ "one page each", base.substr(0, 10), base.substr(0, 10), 0 },
		{ "proper prefix", base.substr(0, space + 7), base, -1 },
		{ "extends", base, base.substr(0, 2 * space), 1 },
		{ "prefix ending at a page end", base.substr(0, space), base,
		    -1 },
		{ "first byte", with(0, -1), base, -1 },
		{ "first byte, greater", with(0, 1), base, 1 },
		{ "middle of a page", with(space / 2, 1), base, 1 },
		{ "last byte of a page", with(space - 1, -1), base, -1 },
		{ "first byte of the next page", with(space, 1), base, 1 },
		{ "last byte", with(base.size() - 1, -1), base, -1 },
		{ "differs before the shorter ends", with(5, 1),
		    base + "tail", 1 },
		{ "high bytes are unsigned", with(space + 3, (char)0x80 -
		    base[space + 3]), base, 1 },
	};
	for (auto &c : cases) {
		SCOPED_TRACE(c.what);
		DBT a = dbt_of(c.a), b = dbt_of(c.b);
		uint32_t pa = 0, pb = 0;
		ASSERT_EQ(__db_ovfl_put(dbc, &a, &pa), 0) << e.cap.all_errors();
		ASSERT_EQ(__db_ovfl_put(dbc, &b, &pb), 0) << e.cap.all_errors();
		std::string ra = offpage_ref(pa, (uint32_t)c.a.size());
		std::string rb = offpage_ref(pb, (uint32_t)c.b.size());
		EXPECT_EQ(pair_sign(dbc, ra, rb), c.sign);
		EXPECT_EQ(pair_sign(dbc, rb, ra), -c.sign);
		// The function sees both whole items, first against second.
		EXPECT_EQ(pair_sign(dbc, ra, rb, reverse_cmp), -c.sign);
		// Nothing stays pinned: the chains can be dropped.
		ASSERT_EQ(__db_ovfl_delete(dbc, pa), 0);
		ASSERT_EQ(__db_ovfl_delete(dbc, pb), 0);
	}
	__dbc_close_int(dbc);
}

// Chains whose pages break at other offsets are compared by the bytes
// each page holds; a chain shorter than its length, a page of another
// type, or an item that is no off-page reference is an error.
TEST(DbOverflow, ComparePairOddChains)
{
	PageEnv e;
	ASSERT_EQ(e.open_ret, 0);
	Db d(e, "a.db");
	DBC *dbc = d.cursor();
	const size_t space = 512 - SIZEOF_PAGE;
	const std::string v = pattern(2 * space + 100, 8);

	// The same bytes as one chain of 100 bytes and then full pages.
	std::string first = v.substr(0, 100), after = v.substr(100);
	DBT head = dbt_of(first), rest = dbt_of(after);
	uint32_t ph = 0, pr = 0, pw = 0;
	ASSERT_EQ(__db_ovfl_put(dbc, &head, &ph), 0);
	ASSERT_EQ(__db_ovfl_put(dbc, &rest, &pr), 0);
	PAGE *h = d.get(ph, DB_MPOOL_DIRTY);
	NEXT_PGNO(h) = pr;
	d.put(h);
	h = d.get(pr, DB_MPOOL_DIRTY);
	PREV_PGNO(h) = ph;
	d.put(h);
	std::string odd = offpage_ref(ph, (uint32_t)v.size());
	struct {
		std::string whole;
		int sign;
	} cases[] = { { v, 0 }, { v.substr(0, 150), 1 },
	    { v.substr(0, space + 30) + "\x01" + v.substr(space + 31), 1 },
	    { v + "x", -1 } };
	for (auto &c : cases) {
		SCOPED_TRACE(c.whole.size());
		DBT w = dbt_of(c.whole);
		ASSERT_EQ(__db_ovfl_put(dbc, &w, &pw), 0);
		std::string whole = offpage_ref(pw, (uint32_t)c.whole.size());
		EXPECT_EQ(pair_sign(dbc, odd, whole), c.sign);
		EXPECT_EQ(pair_sign(dbc, whole, odd), -c.sign);
		ASSERT_EQ(__db_ovfl_delete(dbc, pw), 0);
	}

	// Errors: what each comparison returns.
	DBT w = dbt_of(v);
	ASSERT_EQ(__db_ovfl_put(dbc, &w, &pw), 0);
	std::string good = offpage_ref(pw, (uint32_t)v.size());
	std::string not_offpage = good;
	not_offpage[0] = 1;
	struct {
		const char *what;
		std::string a, b;
		int (*cmp)(DB *, const DBT *, const DBT *);
		int ret;
	} errs[] = {
		{ "not an off-page item", not_offpage, good, nullptr, EINVAL },
		{ "short item", good.substr(0, 8), good, nullptr, EINVAL },
		{ "chain shorter than its length",
		    offpage_ref(pw, (uint32_t)v.size() + 5),
		    offpage_ref(ph, (uint32_t)v.size() + 5), nullptr,
		    DB_RUNRECOVERY },
		{ "a page that is not an overflow page", offpage_ref(0, 10),
		    good, nullptr, DB_RUNRECOVERY },
		{ "the function's read fails", good,
		    offpage_ref(pw, (uint32_t)v.size() + 5), reverse_cmp,
		    DB_RUNRECOVERY },
	};
	for (auto &c : errs) {
		SCOPED_TRACE(c.what);
		int ret = 0;
		(void)pair_sign(dbc, c.a, c.b, c.cmp, &ret);
		EXPECT_EQ(ret, c.ret);
	}
	__dbc_close_int(dbc);
	d.drop();
}
