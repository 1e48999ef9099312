// Pages of B-tree files are outside input: the page-in hook checks every
// B-tree, recno and duplicate page read from a file before any reader
// meets it.  A damaged page (a slot off its 4-byte boundary, below the
// item area or past the page, an item longer than the page holds, an
// item kind that does not exist, a level that does not fit the type) is
// the page-format error; a file carrying one gives DB_RUNRECOVERY to the
// cursor that reaches it, never a read outside the page.
#include "bt_core_support.h"

#include <fstream>
#include <iterator>

using namespace btcore;

namespace {

const uint32_t PGSIZE = 512;

// A leaf of two pairs, the second data item an overflow reference, on a
// page of the dummy handle that the page hooks are given.
struct Page {
	DB db;
	DBC dbc;
	std::vector<uint64_t> buf;
	explicit Page(ENV *env)
	{
		memset(&db, 0, sizeof(db));
		db.env = env;
		db.page_size = PGSIZE;
		memset(&dbc, 0, sizeof(dbc));
		dbc.dbp = &db;
		dbc.env = env;
		buf.assign(PGSIZE / 8, 0);
		P_INIT(page(), PGSIZE, 7, 0, 0, LEAF_LEVEL, P_LBTREE);
		for (const std::string s : { "k1", "d1", "k2" }) {
			DBT d = dbt(s);
			EXPECT_EQ(__db_item_insert_unlogged(&dbc, page(),
			    NUM_ENT(page()), BLEAF_PSIZE(d.size), NULL, &d), 0);
		}
		BOVFLREF ov = { 0, B_OVFLREF, 0, 9, 3000 };
		DBT h;
		memset(&h, 0, sizeof(h));
		h.data = &ov;
		h.size = BOVFLREF_SIZE;
		EXPECT_EQ(__db_item_insert_unlogged(&dbc, page(), 3,
		    BOVFLREF_SIZE, &h, NULL), 0);
	}
	PAGE *page() { return (PAGE *)buf.data(); }
	uint8_t *bytes() { return (uint8_t *)buf.data(); }
	uint16_t &slot(int i) { return P_INP(&db, page())[i]; }
	int pgin()
	{
		DB_PAGE_COOKIE pc = { PGSIZE, 0, DB_BTREE };
		DBT c;
		memset(&c, 0, sizeof(c));
		c.data = &pc;
		c.size = sizeof(pc);
		return __bam_pgin(&db, 7, page(), &c);
	}
};

using kvtest::read_file;
using kvtest::write_file;

} // namespace

TEST(BtreePageCheck, DamagedPagesAreFormatErrors)
{
	struct {
		const char *what;
		std::function<void(Page &)> damage;
	} cases[] = {
	    {"an intact leaf", [](Page &) {}},
	    {"overflow reference slot off its boundary",
		[](Page &p) { p.slot(3) += 2; }},
	    {"key slot off its boundary", [](Page &p) { p.slot(0) += 1; }},
	    {"slot below the item area",
		[](Page &p) { p.slot(1) = (uint16_t)(HOFFSET(p.page()) - 4); }},
	    {"slot past the page", [](Page &p) { p.slot(2) = PGSIZE; }},
	    {"item longer than the page holds",
		[](Page &p) {
			((BLEAF *)(p.bytes() + p.slot(0)))->len = 600;
		}},
	    {"unknown item kind",
		[](Page &p) {
			((BLEAF *)(p.bytes() + p.slot(1)))->type = 9;
		}},
	    {"overflow reference cut by the page end",
		[](Page &p) {
			p.slot(1) = PGSIZE - 8;
			p.bytes()[PGSIZE - 8 + 2] = B_OVFLREF;
		}},
	    {"index array into the items",
		[](Page &p) { NUM_ENT(p.page()) = 240; }},
	    {"a free area start past the page",
		[](Page &p) { HOFFSET(p.page()) = PGSIZE + 4; }},
	    {"a leaf above the leaf level",
		[](Page &p) { p.page()->level = 2; }},
	    {"an internal page at the leaf level",
		[](Page &p) {
			TYPE(p.page()) = P_IBTREE;
			NUM_ENT(p.page()) = 0;
		}},
	    {"an overflow page longer than the page",
		[](Page &p) {
			P_INIT(p.page(), PGSIZE, 7, 0, 0, 0, P_OVERFLOW);
			OV_LEN(p.page()) = PGSIZE - SIZEOF_PAGE + 1;
		}},
	};
	for (const auto &c : cases) {
		PageEnv e;
		ASSERT_EQ(e.open_ret, 0);
		Page p(e.env());
		c.damage(p);
		bool intact = c.what == cases[0].what;
		EXPECT_EQ(p.pgin(), intact ? 0 : DB_RUNRECOVERY) << c.what;
		EXPECT_EQ(e.cap.has_error("page 7: illegal page type or format"),
		    !intact) << c.what;
	}
}

// A leaf whose overflow-reference slot a crafted file moved off its
// boundary: the cursor that walks onto it gets DB_RUNRECOVERY.
TEST(BtreePageCheck, CraftedFileStopsTheCursor)
{
	std::string good;
	uint16_t slot = 0;
	{
		PageEnv e;
		Tree t(e, "c.db", DB_BTREE,
		    [](DB *d) { (void)d->set_pagesize(d, PGSIZE); });
		ASSERT_EQ(t.open_ret, 0);
		ASSERT_EQ(t.put("a", "1"), 0);
		ASSERT_EQ(t.put("b", std::string(2000, 'x')), 0);
		ASSERT_EQ(t.close(), 0);
		// The file moves to fresh environments: no LSN of this log.
		ASSERT_EQ(e.dbenv->lsn_reset(e.dbenv.get(), "c.db", 0), 0);
		good = read_file(e.home.file("c.db"));
		// The root leaf is page 1; its slot 3 is the reference.
		ASSERT_GE(good.size(), 2 * PGSIZE);
		memcpy(&slot, &good[PGSIZE + SIZEOF_PAGE + 3 * 2], 2);
		ASSERT_EQ(good[PGSIZE + slot + 2], (char)B_OVFLREF);
	}
	for (int moved : { 0, 2 }) {
		PageEnv e;
		std::string bad = good;
		uint16_t s = (uint16_t)(slot - moved);
		memcpy(&bad[PGSIZE + SIZEOF_PAGE + 3 * 2], &s, 2);
		write_file(e.home.file("c.db"), bad);
		Tree t(e, "c.db", DB_BTREE, nullptr, 0);
		ASSERT_EQ(t.open_ret, 0) << e.cap.all_errors();
		DBC *c = nullptr;
		ASSERT_EQ(t.dbp->cursor(t.dbp, NULL, &c, 0), 0);
		DBT k, d;
		memset(&k, 0, sizeof(k));
		memset(&d, 0, sizeof(d));
		int ret, n = 0;
		while ((ret = c->get(c, &k, &d, DB_NEXT)) == 0)
			++n;
		if (moved == 0) {
			EXPECT_EQ(ret, DB_NOTFOUND);
			EXPECT_EQ(n, 2);
		} else {
			EXPECT_EQ(ret, DB_RUNRECOVERY);
			EXPECT_TRUE(e.cap.has_error(
			    "page 1: illegal page type or format"))
			    << e.cap.all_errors();
		}
		(void)c->close(c);
	}
}
