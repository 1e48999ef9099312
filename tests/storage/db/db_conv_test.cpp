// The page filters: a page of the other byte order reads the same, a
// checksummed page (index at 32) and an encrypted one (index at 64)
// survive the round trip and refuse damage or a wrong password, a
// metadata page's checksum and encryption stop at byte 512, and an
// illegal page type is the page-format error.
#include "db_test_util.h"

using namespace dbtest;

namespace {

const uint32_t PGSIZE = 1024;

// A handle and cursor of no file: enough to build pages in memory.
struct Mem {
	DB db;
	DBC dbc;
	std::vector<uint64_t> buf;	// 8-aligned page.

	Mem(ENV *env, uint32_t flags)
	{
		memset(&db, 0, sizeof(db));
		db.env = env;
		db.page_size = PGSIZE;
		db.flags = flags;
		memset(&dbc, 0, sizeof(dbc));
		dbc.dbp = &db;
		dbc.env = env;
		buf.assign(PGSIZE / 8, 0);
	}
	PAGE *page() { return (PAGE *)buf.data(); }
	std::string str() const
	{
		return std::string((const char *)buf.data(), PGSIZE);
	}
	void leaf(uint32_t type = P_LBTREE)
	{
		P_INIT(page(), PGSIZE, 5, 4, 6, LEAF_LEVEL, type);
		LSN(page()) = {3, 0x1234};
		for (const std::string s : { "key", "data-1" }) {
			DBT d = dbt_of(s);
			ASSERT_EQ(__db_item_insert_unlogged(&dbc, page(),
			    NUM_ENT(page()), BLEAF_PSIZE(d.size), NULL, &d), 0);
		}
		// A second data item of the same key shares its entry.
		DBT d2 = dbt_of("data-2");
		P_INP(&db, page())[2] = P_INP(&db, page())[0];
		++NUM_ENT(page());
		ASSERT_EQ(__db_item_insert_unlogged(&dbc, page(), 3,
		    BLEAF_PSIZE(d2.size), NULL, &d2), 0);
		BOVFLREF ov = { 0, B_OVFLREF, 0, 77, 5000 };
		DBT h;
		memset(&h, 0, sizeof(h));
		h.data = &ov;
		h.size = BOVFLREF_SIZE;
		ASSERT_EQ(__db_item_insert_unlogged(&dbc, page(), 4,
		    BOVFLREF_SIZE, &h, NULL), 0);
	}
	DBT cookie(uint32_t flags, DB_PAGE_COOKIE *pc)
	{
		pc->pgsize = PGSIZE;
		pc->flags = flags;
		pc->type = DB_BTREE;
		DBT c;
		memset(&c, 0, sizeof(c));
		c.data = pc;
		c.size = sizeof(*pc);
		return c;
	}
	int pgin(DB_ENV *dbenv, uint32_t flags)
	{
		DB_PAGE_COOKIE pc;
		DBT c = cookie(flags, &pc);
		return __db_pgin(dbenv, 5, page(), &c);
	}
	int pgout(DB_ENV *dbenv, uint32_t flags)
	{
		DB_PAGE_COOKIE pc;
		DBT c = cookie(flags, &pc);
		return __db_pgout(dbenv, 5, page(), &c);
	}
};

} // namespace

// A page written by a host of the other order: its integers reversed,
// shared duplicate keys converted once; page-in gives the host's page.
TEST(DbConv, ByteSwappedPageReadsTheSame)
{
	PageEnv e;
	ASSERT_EQ(e.open_ret, 0);
	for (uint32_t flags : { 0u, (uint32_t)DB_AM_CHKSUM }) {
		SCOPED_TRACE(flags);
		Mem m(e.env(), flags | DB_AM_SWAP);
		m.leaf();
		std::string host = m.str();
		ASSERT_EQ(m.pgout(e.dbenv.get(), flags | DB_AM_SWAP), 0);
		EXPECT_EQ(hex(m.str().substr(8, 4)), "00 00 00 05");
		EXPECT_EQ(m.str()[25], P_LBTREE);
		ASSERT_EQ(m.pgin(e.dbenv.get(), flags | DB_AM_SWAP), 0)
		    << e.cap.all_errors();
		EXPECT_EQ(m.str(), host);
	}
	// Internal pages, with a big key, the same way.
	Mem m(e.env(), DB_AM_SWAP);
	P_INIT(m.page(), PGSIZE, 5, 0, 0, 2, P_IBTREE);
	uint8_t bi[BINTERNAL_HSIZE + BOVFLREF_SIZE] = {};
	bi[0] = BOVFLREF_SIZE;
	bi[2] = B_OVFLREF;
	bi[4] = 9;
	bi[16] = 44;
	DBT h;
	memset(&h, 0, sizeof(h));
	h.data = bi;
	h.size = sizeof(bi);
	ASSERT_EQ(__db_item_insert_unlogged(&m.dbc, m.page(), 0, sizeof(bi),
	    &h, NULL), 0);
	std::string host = m.str();
	ASSERT_EQ(__db_swap_page(&m.db, 5, m.page(), PGSIZE, 0), 0);
	EXPECT_NE(m.str(), host);
	ASSERT_EQ(__db_swap_page(&m.db, 5, m.page(), PGSIZE, 1), 0);
	EXPECT_EQ(m.str(), host);
}

// Checksums at 28 (index array at 32), and an HMAC at 28 with the
// page encrypted from 64 (index at 64): round trip, damage, password.
TEST(DbConv, ChecksummedAndEncryptedPages)
{
	struct {
		const char *what;
		const char *passwd;
		uint32_t flags;
		uint32_t overhead;
	} cases[] = {
		{ "checksum", nullptr, DB_AM_CHKSUM, 32 },
		{ "encryption", "secret", DB_AM_CHKSUM | DB_AM_ENCRYPT, 64 },
	};
	for (auto &c : cases) {
		SCOPED_TRACE(c.what);
		PageEnv e(c.passwd);
		ASSERT_EQ(e.open_ret, 0) << e.cap.all_errors();
		Mem m(e.env(), c.flags);
		EXPECT_EQ(P_OVERHEAD(&m.db), c.overhead);
		m.leaf();
		EXPECT_EQ(P_INP(&m.db, m.page())[0] > c.overhead, true);
		std::string host = m.str();
		ASSERT_EQ(m.pgout(e.dbenv.get(), c.flags), 0);
		std::string disk = m.str();
		EXPECT_EQ(disk.substr(0, 26), host.substr(0, 26));
		EXPECT_NE(disk.substr(28, 4), std::string(4, '\0'));
		if (c.passwd != nullptr) {
			EXPECT_NE(disk.substr(64), host.substr(64));
		}
		ASSERT_EQ(m.pgin(e.dbenv.get(), c.flags), 0)
		    << e.cap.all_errors();
		EXPECT_EQ(m.str().substr(c.overhead),
		    host.substr(c.overhead));

		// Another password, or one flipped byte, fails the checksum.
		PageEnv other(c.passwd == nullptr ? nullptr : "other");
		ASSERT_EQ(other.open_ret, 0);
		Mem o(other.env(), c.flags);
		o.buf.assign((const uint64_t *)disk.data(),
		    (const uint64_t *)disk.data() + PGSIZE / 8);
		if (c.passwd == nullptr)
			((uint8_t *)o.page())[700] ^= 1;
		EXPECT_EQ(o.pgin(other.dbenv.get(), c.flags), DB_RUNRECOVERY);
		EXPECT_NE(other.cap.all_errors().find(
		    "checksum error: page 5: catastrophic recovery required"),
		    std::string::npos) << other.cap.all_errors();
	}
}

// A metadata page is checksummed and encrypted over its first 512 bytes
// only; bytes 0-63 and the checksum area stay readable.
TEST(DbConv, MetadataPagesStopAt512)
{
	PageEnv e("secret");
	ASSERT_EQ(e.open_ret, 0);
	uint32_t flags = DB_AM_CHKSUM | DB_AM_ENCRYPT;
	Mem m(e.env(), flags);
	std::string f = meta_only_file(PGSIZE, 1);
	memcpy(m.buf.data(), f.data(), PGSIZE);
	DB_META_HDR *meta = (DB_META_HDR *)m.page();
	meta->metaflags = DB_META_CHKSUM;
	meta->encrypt_alg = 1;
	meta->pgno = 0;
	LSN(m.page()) = {1, 1};
	memset((uint8_t *)m.page() + 100, 0x5a, 300);
	std::string host = m.str();
	ASSERT_EQ(m.pgout(e.dbenv.get(), flags), 0);
	std::string disk = m.str();
	EXPECT_EQ(disk.substr(0, 64), host.substr(0, 64));
	EXPECT_NE(disk.substr(100, 300), host.substr(100, 300));
	EXPECT_EQ(disk.substr(512), host.substr(512));
	((uint8_t *)m.page())[600] ^= 0xff;
	ASSERT_EQ(m.pgin(e.dbenv.get(), flags), 0) << e.cap.all_errors();
	// The initialisation vector and checksum, written over the end of
	// the encrypted span, leave its last block (the unused bytes
	// 464-475) undefined; every field before it reads back.
	EXPECT_EQ(m.str().substr(0, 464), host.substr(0, 464));
}

// An illegal page type is refused both ways; a damaged index array is the
// same error, never a read past the page.
TEST(DbConv, IllegalPagesAreTheFormatError)
{
	struct {
		uint8_t type;
		uint16_t entries;
		bool out;
	} cases[] = {
		{ P_OLD_DUPLICATE, 0, false }, { 14, 0, false },
		{ 200, 0, true }, { P_LBTREE, 2000, false },
	};
	for (auto &c : cases) {
		SCOPED_TRACE((int)c.type);
		PageEnv e;
		ASSERT_EQ(e.open_ret, 0);
		Mem m(e.env(), DB_AM_SWAP);
		P_INIT(m.page(), PGSIZE, 5, 0, 0, 0, c.type);
		NUM_ENT(m.page()) = c.entries;
		if (!c.out)
			__db_swap_page(&m.db, 5, m.page(), PGSIZE, 0);
		EXPECT_EQ(c.out ? m.pgout(e.dbenv.get(), DB_AM_SWAP) :
		    m.pgin(e.dbenv.get(), DB_AM_SWAP), DB_RUNRECOVERY);
		EXPECT_NE(e.cap.all_errors().find(
		    "page 5: illegal page type or format"), std::string::npos)
		    << e.cap.all_errors();
	}
}

TEST(DbConv, ByteOrderRequests)
{
	PageEnv e;
	ASSERT_EQ(e.open_ret, 0);
	int other = __db_isbigendian() ? 1234 : 4321;
	int own = __db_isbigendian() ? 4321 : 1234;
	EXPECT_EQ(__db_check_byteorder(e.env(), 0), 0);
	EXPECT_EQ(__db_check_byteorder(e.env(), own), 0);
	EXPECT_EQ(__db_check_byteorder(e.env(), other), DB_BYTEORDER_SWAP);
	EXPECT_EQ(__db_check_byteorder(e.env(), 1000), EINVAL);
	EXPECT_NE(e.cap.all_errors().find("unsupported byte order"),
	    std::string::npos);
}

// A page image a record carries (header and index array, and its items
// apart) goes out in the other order into a buffer of its own, the
// caller's bytes untouched, and comes back in place.
TEST(DbConv, LoggedPageImagesSwapBothWays)
{
	PageEnv e;
	ASSERT_EQ(e.open_ret, 0);
	Mem m(e.env(), 0);
	m.leaf();
	std::string page = m.str();
	uint32_t hlen = SIZEOF_PAGE + 2 * NUM_ENT(m.page());
	uint16_t hoff = HOFFSET(m.page());
	std::string image = page.substr(0, hlen), items = page.substr(hoff);
	std::string items_copy = items;
	DBT data = dbt_of(items);
	ASSERT_EQ(__db_swap_logged_page(&m.db, (uint8_t *)&image[0], hlen,
	    &data, 0), 0);
	ASSERT_TRUE(data.flags & DB_DBT_APPMALLOC);
	EXPECT_EQ(items, items_copy);
	EXPECT_EQ(hex(image.substr(8, 4)), "00 00 00 05");
	std::string out((const char *)data.data, data.size);
	__os_free(e.env(), data.data);
	EXPECT_NE(out, items);
	DBT back = dbt_of(out);
	ASSERT_EQ(__db_swap_logged_page(&m.db, (uint8_t *)&image[0], hlen,
	    &back, 1), 0);
	EXPECT_EQ(image, page.substr(0, hlen));
	EXPECT_EQ(out, items);

	// Hash pages with a set of on-page duplicates, the same both ways.
	Mem hm(e.env(), DB_AM_SWAP);
	P_INIT(hm.page(), PGSIZE, 5, 0, 0, 0, P_HASH);
	std::string key = std::string("\x01", 1) + "key";
	std::string dups = std::string("\x02", 1) +
	    std::string("\x02\x00", 2) + "d1" + std::string("\x02\x00", 2) +
	    std::string("\x03\x00", 2) + "d22" + std::string("\x03\x00", 2);
	for (const std::string &s : { key, dups }) {
		DBT hd = dbt_of(s);
		ASSERT_EQ(__db_item_insert_unlogged(&hm.dbc, hm.page(),
		    NUM_ENT(hm.page()), (uint32_t)s.size(), &hd, NULL), 0);
	}
	std::string host = hm.str();
	ASSERT_EQ(__db_swap_page(&hm.db, 5, hm.page(), PGSIZE, 0), 0);
	EXPECT_NE(hm.str(), host);
	ASSERT_EQ(__db_swap_page(&hm.db, 5, hm.page(), PGSIZE, 1), 0);
	EXPECT_EQ(hm.str(), host);
}
