// Hash databases below the cursor: the hash functions against their
// definitions, the meta page in the other byte order, and the log
// records' bytes, read back and refused when cut short.
#include "../db/db_test_util.h"

using namespace dbtest;

namespace {

using HashFn = uint32_t (*)(DB *, const void *, uint32_t);

// The definitions, one byte at a time.
uint32_t
ref3(const std::string &k)
{
	// Unsigned arithmetic wraps modulo 2^32, which is part of the definition.
	uint32_t h = 0;
	// The unsigned char makes a byte of 0x80 or more add 128 to 255; a signed char would add a
	// negative number and give another hash.
	for (unsigned char c : k)
		h = c + h * 65599U;
	return h;
}

uint32_t
ref4(const std::string &k)
{
	// For "abc" this runs 97, then 97 * 33 + 98 = 3299, then 3299 * 33 + 99 = 108966, the
	// 0x0001A9A6 of the table in ReferenceValues.
	uint32_t h = 0;
	for (unsigned char c : k)
		h = h * 33U + c;
	return h;
}

uint32_t
hash_of(HashFn fn, const std::string &k)
{
	// No handle is passed, so this only suits hash functions that do not read theirs.
	return fn(nullptr, k.data(), (uint32_t)k.size());
}

// Has to stay a multiple of 8, because Page builds its buffer from 8-byte words.
const uint32_t PGSIZE = 1024;

// A page-aligned buffer, the filters' cookie, and the page's bytes.
struct Page {
	// The words give the page header and meta page structs their alignment. The buffer starts as
	// zeros, which is how a page that was never written looks, and copying a Page copies its
	// bytes.
	std::vector<uint64_t> buf = std::vector<uint64_t>(PGSIZE / 8, 0);
	PAGE *page() { return (PAGE *)buf.data(); }
	std::string str() const
	{
		return std::string((const char *)buf.data(), PGSIZE);
	}
	// Runs the page-in or page-out filter on the buffer in place; a caller that needs the earlier
	// bytes must take str() or a copy first.
	int filter(DB_ENV *dbenv, bool in, uint32_t flags, DBTYPE type,
	    uint32_t pgno)
	{
		DB_PAGE_COOKIE pc = { PGSIZE, flags, (uint32_t)type };
		DBT c;
		memset(&c, 0, sizeof(c));
		c.data = &pc;
		c.size = sizeof(pc);
		return in ? __db_pgin(dbenv, pgno, page(), &c) :
		    __db_pgout(dbenv, pgno, page(), &c);
	}
	// The same through the exported hooks of hash files.
	int hook(DB *dbp, bool in, uint32_t flags, uint32_t pgno)
	{
		DB_PAGE_COOKIE pc = { PGSIZE, flags, (uint32_t)DB_HASH };
		DBT c;
		memset(&c, 0, sizeof(c));
		c.data = &pc;
		c.size = sizeof(pc);
		return in ? __ham_pgin(dbp, pgno, page(), &c) :
		    __ham_pgout(dbp, pgno, page(), &c);
	}
};

std::string
be32(uint32_t v)
{
	// Most significant byte first: the shifts are 24, 16, 8 and 0, so 127 becomes 00 00 00 7F.
	std::string s(4, '\0');
	for (int i = 0; i < 4; ++i)
		s[i] = (char)(v >> (24 - 8 * i));
	return s;
}

} // namespace

// Each function is pinned to fixed results first; __ham_func3 and __ham_func4 are then compared
// with ref3 and ref4 over many key lengths.
TEST(HashFunc, ReferenceValues)
{
	const std::string abc = "abc", ff = "\xff", x80 = "\x80tail";
	struct {
		HashFn fn;
		uint32_t abc, ff;
	} cases[] = {
		{ __ham_func2, 0xEE328325, 0x9C39C43C },
		{ __ham_func3, 0x3025F862, 0xFF },
		{ __ham_func4, 0x0001A9A6, 0xFF },
		{ __ham_func5, 0x84F09160, 0xFF },
		{ __ham_test, 0x61, 0xFFFFFFFF },
	};
	for (auto &c : cases) {
		EXPECT_EQ(hash_of(c.fn, abc), c.abc);
		EXPECT_EQ(hash_of(c.fn, ff), c.ff);
		EXPECT_EQ(c.fn(nullptr, "", 0), 0u);
	}
	// __ham_test returns the first byte sign-extended: 0x80 becomes 0xFFFFFF80, with or without
	// the bytes of "tail" behind it.
	EXPECT_EQ(hash_of(__ham_test, x80), 0xFFFFFF80u);
	EXPECT_EQ(hash_of(__ham_test, "\x80"), 0xFFFFFF80u);

	// Every remainder of the eight-byte passes, with high bytes and an
	// embedded zero that must count.
	std::string k;
	// Lengths 1 to 17 reach each remainder modulo 8 at least twice, before and after a full pass
	// of eight bytes.
	for (uint32_t len = 1; len <= 17; ++len) {
		// One byte is added per round, so len is also the key's length. The bytes run 187, 224,
		// then 261 cut to 5, mixing high and low values.
		k += (char)(len * 37 + 150);
		EXPECT_EQ(hash_of(__ham_func3, k), ref3(k)) << len;
		EXPECT_EQ(hash_of(__ham_func4, k), ref4(k)) << len;
	}
	// The explicit length 5 keeps the bytes after the zero; without it the string would end there
	// and equal "ab".
	const std::string zero("ab\0cd", 5);
	for (HashFn fn : { __ham_func2, __ham_func3, __ham_func4,
	    __ham_func5 })
		EXPECT_NE(hash_of(fn, zero), hash_of(fn, "ab"));

	// The check value tells the default function from the old one.
	EXPECT_NE(__ham_charkey(nullptr, __ham_func5),
	    __ham_charkey(nullptr, __ham_func4));
	// The length 12 is the 11 letters and the terminating zero, so the zero is part of what is
	// hashed.
	EXPECT_EQ(__ham_charkey(nullptr, __ham_func5),
	    __ham_func5(nullptr, "kestrelhash", 12));
}

TEST(HashFormat, BucketOfAKeyAndItsPage)
{
	// With six buckets, 0 to 5, a hash is masked with high_mask first, and with low_mask if that
	// gives a bucket past max_bucket. 6 & 7 = 6 is too high, so 6 & 3 = 2; 13 & 7 = 5 exists and
	// stays.
	HASH_METAPAGE m;
	memset(&m, 0, sizeof(m));
	m.max_bucket = 5;
	m.high_mask = 7;
	m.low_mask = 3;
	// Bucket 4 takes its base from spares[3], so its page is 4 + 10 = 14.
	m.spares[3] = 10;
	EXPECT_EQ(HAM_BUCKET(&m, 6u), 2u);
	EXPECT_EQ(HAM_BUCKET(&m, 13u), 5u);
	EXPECT_EQ(HAM_BUCKET_TO_PAGE(&m, 4u), 14u);
}

// A meta page of the other byte order: every integer field reversed, the
// single bytes, the uid and the reserved area as they are; page-in
// restores the host's page.
TEST(HashFormat, MetaPageOfTheOtherByteOrder)
{
	PageEnv e;
	ASSERT_EQ(e.open_ret, 0);
	Page p;
	HASH_METAPAGE *m = (HASH_METAPAGE *)p.page();
	m->dbmeta.lsn = {2, 300};
	m->dbmeta.magic = DB_HASHMAGIC;
	m->dbmeta.version = DB_HASHVERSION;
	m->dbmeta.pagesize = PGSIZE;
	m->dbmeta.encrypt_alg = 0;
	m->dbmeta.type = P_HASH_META;
	m->dbmeta.metaflags = 0x6;
	m->dbmeta.last_pgno = 128;
	memset(m->dbmeta.uid, 0xA5, sizeof(m->dbmeta.uid));
	m->max_bucket = 127;
	m->high_mask = 127;
	m->low_mask = 63;
	m->ffactor = 10;
	m->nelem = 100;
	m->h_charkey = 0x01020304;
	// The entries from 8 on differ from one another, so a swap that lands in the wrong slot shows.
	// The last one, 0x100 + 31 = 0x11F, is looked up at byte 220 below.
	for (uint32_t i = 0; i < NCACHED; ++i)
		m->spares[i] = i < 8 ? 1 : 0x100 + i;
	m->crypto_magic = DB_HASHMAGIC;
	m->unused[0] = 0x11223344;
	const std::string host = p.str();

	ASSERT_EQ(p.filter(e.dbenv.get(), false, DB_AM_SWAP, DB_HASH, 0), 0)
	    << e.cap.all_errors();
	// The offsets are those of magic (12), max_bucket (72), ffactor (84), h_charkey (92), the
	// first and last spares (96 and 220) and crypto_magic (460).
	const std::string out = p.str();
	for (auto f : { std::make_pair(12u, (uint32_t)DB_HASHMAGIC),
	    std::make_pair(72u, 127u), std::make_pair(84u, 10u),
	    std::make_pair(92u, 0x01020304u), std::make_pair(96u, 1u),
	    std::make_pair(220u, 0x11Fu),
	    std::make_pair(460u, (uint32_t)DB_HASHMAGIC) })
		EXPECT_EQ(out.substr(f.first, 4), be32(f.second)) << f.first;
	// Bytes 24 to 27 hold single-byte fields such as the page type, 52 to 71 the uid, and 224
	// starts the reserved area; none of them may be reversed as an integer.
	EXPECT_EQ(out.substr(24, 4), host.substr(24, 4));
	EXPECT_EQ(out.substr(52, 20), host.substr(52, 20));
	EXPECT_EQ(out.substr(224, 4), host.substr(224, 4));

	ASSERT_EQ(p.filter(e.dbenv.get(), true, DB_AM_SWAP, DB_HASH, 0), 0)
	    << e.cap.all_errors();
	// Comparing the whole page also catches a field outside the list above that is swapped in one
	// direction only.
	EXPECT_EQ(p.str(), host);
}

// The exported page hooks of hash files do what the page filters do: a
// meta page and a bucket page of the other byte order both ways, a page
// never written read in as an empty bucket page.
TEST(HashFormat, ExportedPageHooks)
{
	PageEnv e;
	ASSERT_EQ(e.open_ret, 0);
	DB *dbp = nullptr;
	ASSERT_EQ(db_create(&dbp, e.dbenv.get(), 0), 0);
	Page meta, bucket, hole;
	HASH_METAPAGE *m = (HASH_METAPAGE *)meta.page();
	m->dbmeta.magic = DB_HASHMAGIC;
	m->dbmeta.pagesize = PGSIZE;
	m->dbmeta.type = P_HASH_META;
	m->max_bucket = 3;
	m->spares[0] = 1;
	// Page 4, with page 2 before it and page 9 after it, at level 0 and without items.
	P_INIT(bucket.page(), PGSIZE, 4, 2, 9, 0, P_HASH);
	LSN(bucket.page()) = {1, 77};
	// The order matters: a meta or bucket case leaves its result in the page, and the next case
	// for that page starts from it. The meta page is thus swapped out and then swapped back in.
	struct {
		Page *p;
		bool in;
		uint32_t flags, pgno;
	} cases[] = {
		{&meta, false, DB_AM_SWAP, 0}, {&meta, true, DB_AM_SWAP, 0},
		{&bucket, false, DB_AM_SWAP, 4}, {&bucket, true, 0, 4},
		{&hole, true, 0, 5}, {&hole, true, DB_AM_SWAP, 5},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(std::to_string(c.pgno) + (c.in ? " in" : " out"));
		// Filter and hook change the page in place, so each gets its own copy of the same starting
		// bytes.
		Page a = *c.p, b = *c.p;
		ASSERT_EQ(a.filter(e.dbenv.get(), c.in, c.flags, DB_HASH,
		    c.pgno), 0);
		ASSERT_EQ(b.hook(dbp, c.in, c.flags, c.pgno), 0);
		EXPECT_EQ(a.str(), b.str());
		// The hole is not written back, so both of its cases start from zeros, with and without
		// the swap flag.
		if (c.p != &hole) {
			*c.p = b;
			continue;
		}
		EXPECT_EQ(TYPE(b.page()), P_HASH);
		// The number can only come from the argument, since the page itself held zeros. A free
		// offset equal to the page size means that no item is stored.
		EXPECT_EQ(PGNO(b.page()), 5u);
		EXPECT_EQ(HOFFSET(b.page()), PGSIZE);
	}
	EXPECT_EQ(dbp->close(dbp, 0), 0);
}

namespace {

HAM_INSDEL_ARGS
insdel_args(const std::string &key, const std::string &data)
{
	HAM_INSDEL_ARGS a;
	// Fields not set below, the header among them, stay zero.
	memset(&a, 0, sizeof(a));
	a.opcode = HAM_OP_ADD_PAIR | HAM_PAIR_DATA_DUPSET;
	a.fileid = 7;
	a.pgno = 3;
	a.indx = 4;
	a.pagelsn = {1, 0x1c};
	a.key = dbt_of(key);
	a.data = dbt_of(data);
	return a;
}

// Every cut of a body, and every item length raised past the end, is
// refused by its reader.
template <class A>
void
expect_refuses_short(ENV *env, const std::string &b,
    int (*read)(ENV *, const void *, uint32_t, A **))
{
	// The full length is left out, since that body is valid. r is reset each round, so the second
	// check shows that a refused body hands out no struct.
	for (uint32_t n = 0; n < b.size(); ++n) {
		A *r = nullptr;
		EXPECT_EQ(read(env, b.data(), n, &r), EINVAL) << n;
		EXPECT_EQ(r, nullptr);
	}
}

} // namespace

TEST(HashRec, InsdelBodyIsGoldenAndReadsBack)
{
	PageEnv e;
	ASSERT_EQ(e.open_ret, 0);
	const std::string key = "ab", data = "xyz";
	HAM_INSDEL_ARGS a = insdel_args(key, data);
	std::string b = body_of(e.env(), __ham_insdel_desc, a,
	    DB___ham_insdel, 0x80000002, {1, 0x10});
	// 16 bytes of type, transaction id and previous LSN, four words, an 8-byte page LSN, then 4 +
	// 2 for the key and 4 + 3 for the data. Nothing is padded, so the data's length starts at the
	// odd-looking offset 46.
	ASSERT_EQ(b.size(), 53u);
	EXPECT_EQ(hex(b),
	    "15 00 00 00 02 00 00 80 01 00 00 00 10 00 00 00 "
	    "24 00 00 00 07 00 00 00 03 00 00 00 04 00 00 00 "
	    "01 00 00 00 1C 00 00 00 02 00 00 00 61 62 03 00 "
	    "00 00 78 79 7A");

	HAM_INSDEL_ARGS *r = nullptr;
	ASSERT_EQ(__ham_insdel_read(e.env(), b.data(), (uint32_t)b.size(),
	    &r), 0);
	EXPECT_EQ(r->hdr.type, (uint32_t)DB___ham_insdel);
	EXPECT_EQ(r->hdr.txnp->txnid, 0x80000002u);
	EXPECT_EQ(r->opcode, 0x24u);
	EXPECT_EQ(r->fileid, 7);
	EXPECT_EQ(r->indx, 4u);
	EXPECT_EQ(r->pagelsn.offset, 0x1cu);
	EXPECT_EQ(std::string((char *)r->key.data, r->key.size), key);
	EXPECT_EQ(std::string((char *)r->data.data, r->data.size), data);
	// The reader allocates the struct and the caller frees it.
	__os_free(e.env(), r);

	expect_refuses_short(e.env(), b, __ham_insdel_read);
	// A key length that runs past the body.
	std::string bad = b;
	// Byte 40 is the low byte of the key's length. At 9 instead of 2, the key takes all 53 - 44 =
	// 9 bytes behind its length, and none remain for the data item's length.
	bad[40] = 9;
	EXPECT_EQ(__ham_insdel_read(e.env(), bad.data(), (uint32_t)bad.size(),
	    &r), EINVAL);
}

// Each record's fixed length and field order: the body of distinct
// values, decoded and encoded again, is the same bytes.
TEST(HashRec, EveryRecordRoundTrips)
{
	PageEnv e;
	ASSERT_EQ(e.open_ret, 0);
	ENV *env = e.env();
	const std::string img(64, '\x5a'), x = "old", y = "newer";

	HAM_NEWPAGE_ARGS np;
	memset(&np, 0, sizeof(np));
	np.opcode = HAM_OP_LINK_PAGE;
	np.prev_pgno = 2;
	np.prevlsn = {1, 2};
	np.new_pgno = 3;
	np.next_pgno = 4;
	np.nextlsn = {1, 4};
	std::string b = body_of(env, __ham_newpage_desc, np, DB___ham_newpage);
	EXPECT_EQ(b.size(), 60u);
	// The opcode comes first here, followed by the file id, which stays zero from the memset.
	EXPECT_EQ(hex(b.substr(16, 8)), "40 00 00 00 00 00 00 00");
	EXPECT_EQ(hex(b.substr(48, 4)), "04 00 00 00");
	HAM_NEWPAGE_ARGS *npr;
	ASSERT_EQ(__ham_newpage_read(env, b.data(), (uint32_t)b.size(), &npr),
	    0);
	EXPECT_EQ(body_of(env, __ham_newpage_desc, *npr, DB___ham_newpage), b);
	__os_free(env, npr);

	HAM_SPLITDATA_ARGS sd;
	memset(&sd, 0, sizeof(sd));
	sd.opcode = HAM_OP_IMAGE_BEFORE_SPLIT;
	sd.pgno = 9;
	sd.pageimage = dbt_of(img);
	sd.pagelsn = {3, 3};
	b = body_of(env, __ham_splitdata_desc, sd, DB___ham_splitdata);
	EXPECT_EQ(b.size(), 40u + 64u);
	// In this record the file id comes before the opcode, so the opcode is at byte 20 and not at
	// 16.
	EXPECT_EQ(hex(b.substr(20, 4)), "80 00 00 00");
	HAM_SPLITDATA_ARGS *sdr;
	ASSERT_EQ(__ham_splitdata_read(env, b.data(), (uint32_t)b.size(),
	    &sdr), 0);
	EXPECT_EQ(body_of(env, __ham_splitdata_desc, *sdr,
	    DB___ham_splitdata), b);
	__os_free(env, sdr);

	HAM_REPLACE_ARGS rp;
	memset(&rp, 0, sizeof(rp));
	rp.pgno = 5;
	rp.ndx = 1;
	// The field is signed, and -1 has to come back as -1 from its four bytes.
	rp.off = -1;
	rp.olditem = dbt_of(x);
	rp.newitem = dbt_of(y);
	rp.makedup = 1;
	b = body_of(env, __ham_replace_desc, rp, DB___ham_replace);
	EXPECT_EQ(b.size(), 52u + 3u + 5u);
	// makedup follows the two items, so its offset depends on their sizes and it is looked up from
	// the end.
	EXPECT_EQ(hex(b.substr(b.size() - 4)), "01 00 00 00");
	HAM_REPLACE_ARGS *rpr;
	ASSERT_EQ(__ham_replace_read(env, b.data(), (uint32_t)b.size(), &rpr),
	    0);
	EXPECT_EQ(rpr->off, -1);
	EXPECT_EQ(body_of(env, __ham_replace_desc, *rpr, DB___ham_replace), b);
	__os_free(env, rpr);
	expect_refuses_short(env, b, __ham_replace_read);

	HAM_COPYPAGE_ARGS cp;
	memset(&cp, 0, sizeof(cp));
	cp.pgno = 1;
	cp.next_pgno = 2;
	cp.nnext_pgno = 3;
	cp.nnextlsn = {4, 4};
	cp.page = dbt_of(img);
	b = body_of(env, __ham_copypage_desc, cp, DB___ham_copypage);
	EXPECT_EQ(b.size(), 60u + 64u);
	EXPECT_EQ(hex(b.substr(44, 4)), "03 00 00 00");

	HAM_METAGROUP_ARGS mg;
	memset(&mg, 0, sizeof(mg));
	mg.bucket = 7;
	mg.mmpgno = 0;
	mg.mpgno = 0;
	mg.pgno = 8;
	mg.newalloc = 1;
	mg.last_pgno = 8;
	b = body_of(env, __ham_metagroup_desc, mg, DB___ham_metagroup);
	EXPECT_EQ(b.size(), 68u);
	EXPECT_EQ(hex(b.substr(60, 8)), "01 00 00 00 08 00 00 00");
	// The _42 reader takes a body that ends before last_pgno: 64 bytes instead of 68. It must
	// report 0 for that field and not pick up the 8 that lies behind the given length.
	HAM_METAGROUP_42_ARGS *mgr;
	EXPECT_EQ(__ham_metagroup_42_read(env, b.data(), 64, &mgr), 0);
	EXPECT_EQ(mgr->newalloc, 1u);
	EXPECT_EQ(mgr->last_pgno, 0u);
	__os_free(env, mgr);

	HAM_GROUPALLOC_ARGS ga;
	memset(&ga, 0, sizeof(ga));
	ga.start_pgno = 2;
	ga.num = 4;
	ga.last_pgno = 1;
	b = body_of(env, __ham_groupalloc_desc, ga, DB___ham_groupalloc);
	EXPECT_EQ(b.size(), 44u);
	EXPECT_EQ(hex(b.substr(28, 16)),
	    "02 00 00 00 04 00 00 00 00 00 00 00 01 00 00 00");
	HAM_GROUPALLOC_42_ARGS *gar;
	// Again the older form is the same body without its last word, 40 bytes instead of 44.
	ASSERT_EQ(__ham_groupalloc_42_read(env, b.data(), 40, &gar), 0);
	EXPECT_EQ(gar->num, 4u);
	EXPECT_EQ(gar->free, 0u);
	__os_free(env, gar);

	HAM_CURADJ_ARGS ca;
	memset(&ca, 0, sizeof(ca));
	ca.pgno = 3;
	ca.add = HAM_ADJ_SHRINK;
	ca.is_dup = 1;
	ca.order = 2;
	b = body_of(env, __ham_curadj_desc, ca, DB___ham_curadj);
	EXPECT_EQ(b.size(), 48u);
	EXPECT_EQ(hex(b.substr(36, 12)),
	    "04 00 00 00 01 00 00 00 02 00 00 00");

	HAM_CHGPG_ARGS cg;
	memset(&cg, 0, sizeof(cg));
	cg.mode = DB_HAM_SPLITMOVE;
	cg.old_pgno = 1;
	cg.new_pgno = 2;
	cg.old_indx = 3;
	cg.new_indx = 4;
	b = body_of(env, __ham_chgpg_desc, cg, DB___ham_chgpg);
	EXPECT_EQ(b.size(), 40u);
	EXPECT_EQ(hex(b.substr(20, 20)), "06 00 00 00 01 00 00 00 02 00 00 00 "
	    "03 00 00 00 04 00 00 00");
	HAM_CHGPG_ARGS *cgr;
	ASSERT_EQ(__ham_chgpg_read(env, b.data(), (uint32_t)b.size(), &cgr),
	    0);
	EXPECT_EQ(cgr->mode, DB_HAM_SPLITMOVE);
	__os_free(env, cgr);
}

// A writer takes the file id from the handle; what it logs is the body.
TEST(HashRec, WriterLogsTheBody)
{
	PageEnv e;
	ASSERT_EQ(e.open_ret, 0);
	Db d(e, "h.db", 512, 0, 7);
	const std::string key = "ab", data = "xyz";
	DBT k = dbt_of(key), v = dbt_of(data);
	DB_LSN lsn, page_lsn = {0, 0};
	ASSERT_EQ(__ham_insdel_write(d.dbp, NULL, &lsn, 0,
	    HAM_OP_ADD_PAIR | HAM_PAIR_DATA_DUPSET, 3, 4, &page_lsn, &k, &v),
	    0);
	HAM_INSDEL_ARGS a = insdel_args(key, data);
	// The writer was given a zero page LSN, not the one insdel_args fills in. The file id 7 set
	// there is already the handle's.
	a.pagelsn = page_lsn;
	DB_LOGC *c = nullptr;
	ASSERT_EQ(e.dbenv->log_cursor(e.dbenv.get(), &c, 0), 0);
	DBT rec;
	memset(&rec, 0, sizeof(rec));
	ASSERT_EQ(c->get(c, &lsn, &rec, DB_SET), 0);
	// rec was fetched without a memory flag, so its bytes belong to the log cursor and have to be
	// compared before it is closed.
	EXPECT_EQ(std::string((char *)rec.data, rec.size),
	    body_of(e.env(), __ham_insdel_desc, a, DB___ham_insdel));
	(void)c->close(c, 0);
}

// The page-image writers: their bodies field by field in the order of
// their arguments (no transaction, the handle's file id 7), and a change
// not logged at all leaves the not-logged LSN for the page.
TEST(HashRec, ImageWritersFieldByField)
{
	PageEnv e;
	ASSERT_EQ(e.open_ret, 0);
	Db d(e, "h.db", 512, 0, 7);
	DB *dbp = d.dbp;
	const std::string img(40, '\x5a');
	DBT pg = dbt_of(img);
	const DB_LSN l1 = { 1, 2 }, l2 = { 3, 4 }, l3 = { 5, 6 };
	// The four words are the record type, a zero transaction id and a zero previous LSN of two
	// words, as no transaction is passed.
	auto head = [](uint32_t type) { return le({ type, 0, 0, 0 }); };
	using Writer = std::function<int(DB_LSN *)>;
	// The expected bytes are put together by hand from words and items, not from the record
	// descriptors, so a wrong descriptor cannot confirm itself.
	struct {
		const char *name;
		Writer write;
		std::string want;
	} cases[] = {
	    { "splitdata", [&](DB_LSN *l) {
		return __ham_splitdata_write(dbp, NULL, l, 0,
		    HAM_OP_IMAGE_BEFORE_SPLIT, 9, &pg, &l1); },
	      head(DB___ham_splitdata) + le({ 7, HAM_OP_IMAGE_BEFORE_SPLIT,
	      9 }) + le_item(img) + le({ 1, 2 }) },
	    { "copypage", [&](DB_LSN *l) {
		return __ham_copypage_write(dbp, NULL, l, 0, 4, &l1, 5, &l2, 6,
		    &l3, &pg); },
	      head(DB___ham_copypage) + le({ 7, 4, 1, 2, 5, 3, 4, 6, 5, 6 }) +
	      le_item(img) },
	    { "copypage without a next page", [&](DB_LSN *l) {
		// With no next page the LSN pointer is NULL, and the record still carries three zero words
		// for page and LSN, keeping its fixed length.
		return __ham_copypage_write(dbp, NULL, l, 0, 4, &l1, 5, &l2, 0,
		    NULL, &pg); },
	      head(DB___ham_copypage) + le({ 7, 4, 1, 2, 5, 3, 4, 0, 0, 0 }) +
	      le_item(img) },
	};
	for (auto &c : cases) {
		SCOPED_TRACE(c.name);
		DB_LSN lsn = { 0, 0 };
		ASSERT_EQ(c.write(&lsn), 0) << e.cap.all_errors();
		EXPECT_EQ(hex(record_at(e, lsn)), hex(c.want));
	}
	// The same writers run again, now on a handle whose changes are not logged.
	dbp->flags |= DB_AM_NOT_DURABLE;
	for (auto &c : cases) {
		SCOPED_TRACE(c.name);
		// Starts from a value that is neither zero nor the expected 0/1, so the check proves that
		// the writer stored an LSN.
		DB_LSN kept = { 9, 9 };
		ASSERT_EQ(c.write(&kept), 0);
		EXPECT_TRUE(kept.file == 0 && kept.offset == 1);
	}
}
