// The B-tree settings and their flag rules, the open checks against an
// existing metadata page, a new file's first pages byte for byte, a file
// of the other byte order, and the overflow threshold.
#include "bt_core_support.h"

#include <fstream>
#include <memory>
#include <random>
#include <string>

using namespace btcore;

namespace {

using kvtest::read_file;

// Overwrites n bytes at byte offset off and leaves the rest of the file alone. The bytes go out as
// they lie in memory, so an integer lands in the host's byte order.
void
write_at(const std::string &path, size_t off, const void *p, size_t n)
{
	// in together with out opens an existing file without truncating it; out alone would empty the
	// file before the write.
	std::fstream f(path, std::ios::binary | std::ios::in | std::ios::out);
	f.seekp((std::streamoff)off);
	f.write((const char *)p, (std::streamsize)n);
}

// One configuration call on a new handle and what it must answer.
struct SettingCase {
	const char *what;
	// Gets a handle that is created but not opened. A case that needs an earlier setting makes
	// that call itself and returns the answer of the last one.
	std::function<int(DB *)> call;
	int ret;
	const char *message;	// A line the refusal reports, or null.
};

// Installed for its address alone: no tree is opened with it, so its answer of "equal" for every
// pair orders nothing.
int
noop_compare(DB *, const DBT *, const DBT *)
{
	return 0;
}

// Stands in as the one non-null argument of a call that must be refused for lacking the other.
int
fake_compress(DB *, const DBT *, const DBT *, const DBT *, const DBT *,
    DBT *)
{
	return 0;
}

// The conflicting settings are tried in one call and over two calls, and compression with
// DB_RECNUM in both orders, since each setter has to look at what the handle already holds.
TEST(BtreeSettings, ChecksAndMessages)
{
	const SettingCase cases[] = {
	    {"minkey 1", [](DB *d) { return d->set_bt_minkey(d, 1); },
		EINVAL, "minimum bt_minkey value is 2"},
	    {"minkey 2", [](DB *d) { return d->set_bt_minkey(d, 2); }, 0,
		nullptr},
	    {"dup and recnum at once",
		[](DB *d) { return d->set_flags(d, DB_DUP | DB_RECNUM); },
		EINVAL,
		"illegal flag combination specified to DB->set_flags"},
	    {"recnum after dup",
		[](DB *d) {
			// The first flag is expected to succeed on its own, which pins the refusal on the
			// second call.
			EXPECT_EQ(d->set_flags(d, DB_DUP), 0);
			return d->set_flags(d, DB_RECNUM);
		},
		EINVAL,
		"illegal flag combination specified to DB->set_flags"},
	    {"dupsort after recnum",
		[](DB *d) {
			EXPECT_EQ(d->set_flags(d, DB_RECNUM), 0);
			return d->set_flags(d, DB_DUPSORT);
		},
		EINVAL,
		"illegal flag combination specified to DB->set_flags"},
	    {"one compression function",
		[](DB *d) {
			return d->set_bt_compress(d, fake_compress, nullptr);
		},
		EINVAL,
		"to enable compression you need to supply both function "
		"arguments"},
	    {"compression then DB_DUP",
		[](DB *d) {
			// Two null functions are a valid request that turns compression on, unlike one null
			// and one non-null, which the case above expects to be refused.
			EXPECT_EQ(d->set_bt_compress(d, nullptr, nullptr), 0);
			return d->set_flags(d, DB_DUP);
		},
		EINVAL,
		"DB_DUP cannot be used with compression without DB_DUPSORT"},
	    {"compression then DB_RECNUM",
		[](DB *d) {
			EXPECT_EQ(d->set_bt_compress(d, nullptr, nullptr), 0);
			return d->set_flags(d, DB_RECNUM);
		},
		EINVAL, "DB_RECNUM cannot be used with compression"},
	    {"DB_RECNUM then compression",
		[](DB *d) {
			EXPECT_EQ(d->set_flags(d, DB_RECNUM), 0);
			return d->set_bt_compress(d, nullptr, nullptr);
		},
		EINVAL, "compression cannot be used with DB_RECNUM"},
	    {"re_source after a B-tree setting",
		[](DB *d) {
			// 3 is a legal minkey, so this call succeeds and ties the handle to the B-tree type;
			// the record source after it then contradicts that type.
			EXPECT_EQ(d->set_bt_minkey(d, 3), 0);
			return d->set_re_source(d, "x.txt");
		},
		EINVAL,
		"call implies an access method which is inconsistent with "
		"previous calls"},
	    {"renumber on a B-tree handle",
		[](DB *d) {
			EXPECT_EQ(d->set_bt_minkey(d, 3), 0);
			return d->set_flags(d, DB_RENUMBER);
		},
		EINVAL,
		"call implies an access method which is inconsistent with "
		"previous calls"},
	};
	// Every case gets its own environment and handle, because a setting that was taken narrows
	// what the handle accepts afterwards.
	for (const auto &c : cases) {
		PageEnv e;
		DB *dbp = nullptr;
		ASSERT_EQ(db_create(&dbp, e.dbenv.get(), 0), 0);
		// Emptied just before the call, so a match below can only come from the call under test.
		e.cap.errors.clear();
		EXPECT_EQ(c.call(dbp), c.ret) << c.what;
		if (c.message != nullptr) {
			EXPECT_TRUE(e.cap.has_error(c.message))
			    << c.what << ": " << e.cap.all_errors();
		}
		// A handle that refused a setting and was never opened must still close without error.
		EXPECT_EQ(dbp->close(dbp, 0), 0);
	}
}

TEST(BtreeSettings, DefaultsAndSideEffects)
{
	PageEnv e;
	DB *dbp = nullptr;
	ASSERT_EQ(db_create(&dbp, e.dbenv.get(), 0), 0);
	uint32_t minkey = 0;
	size_t (*prefix)(DB *, const DBT *, const DBT *) = nullptr;
	int (*cmp)(DB *, const DBT *, const DBT *) = nullptr;
	EXPECT_EQ(dbp->get_bt_minkey(dbp, &minkey), 0);
	EXPECT_EQ(minkey, 2u);
	EXPECT_EQ(dbp->get_bt_prefix(dbp, &prefix), 0);
	EXPECT_EQ(prefix, __bam_prefix_default);
	EXPECT_EQ(dbp->get_bt_compare(dbp, &cmp), 0);
	EXPECT_EQ(cmp, __bam_compare_default);
	// An own comparison drops the default prefix function.
	EXPECT_EQ(dbp->set_bt_compare(dbp, noop_compare), 0);
	// prefix still holds __bam_prefix_default from the call above, so the null expected next
	// proves that the getter stored a null and did not leave the variable alone.
	EXPECT_EQ(dbp->get_bt_prefix(dbp, &prefix), 0);
	EXPECT_EQ(prefix, nullptr);
	EXPECT_EQ(dbp->close(dbp, 0), 0);

	// A record length before any type narrows to queue or recno.
	ASSERT_EQ(db_create(&dbp, e.dbenv.get(), 0), 0);
	uint32_t len = 0;
	EXPECT_EQ(dbp->set_re_len(dbp, 100), 0);
	EXPECT_EQ(dbp->get_re_len(dbp, &len), 0);
	EXPECT_EQ(len, 100u);
	// 3 would be legal on a fresh handle, so the refusal comes from the record length set before
	// it. Any error code passes here.
	EXPECT_NE(dbp->set_bt_minkey(dbp, 3), 0);
	EXPECT_EQ(dbp->close(dbp, 0), 0);

	// Sorted duplicates get the default comparison.
	ASSERT_EQ(db_create(&dbp, e.dbenv.get(), 0), 0);
	EXPECT_EQ(dbp->set_flags(dbp, DB_DUPSORT), 0);
	EXPECT_EQ(dbp->dup_compare, __bam_compare_default);
	EXPECT_EQ(dbp->close(dbp, 0), 0);

	// With compression, the duplicate comparison is the compressed one.
	ASSERT_EQ(db_create(&dbp, e.dbenv.get(), 0), 0);
	EXPECT_EQ(dbp->set_bt_compress(dbp, nullptr, nullptr), 0);
	EXPECT_TRUE(dbp->flags & DB_AM_COMPRESS);
	EXPECT_EQ(dbp->set_flags(dbp, DB_DUPSORT), 0);
	// Compression was set first, so the default comparison is looked for in the BTREE's
	// bt_compress_dup, not in the handle's dup_compare as in the block above.
	EXPECT_EQ(((BTREE *)dbp->bt_internal)->bt_compress_dup,
	    __bam_compare_default);
	EXPECT_EQ(dbp->close(dbp, 0), 0);
}

TEST(BtreeSettings, RefusedAfterOpen)
{
	PageEnv e;
	Tree t(e, "a.db");
	ASSERT_EQ(t.open_ret, 0) << e.cap.all_errors();
	e.cap.errors.clear();
	// 4 is in range, so EINVAL here can only be about the handle being open.
	EXPECT_EQ(t.dbp->set_bt_minkey(t.dbp, 4), EINVAL);
	EXPECT_TRUE(e.cap.has_error(
	    "DB->set_bt_minkey: method not permitted after handle's open "
	    "method")) << e.cap.all_errors();
	EXPECT_EQ(t.dbp->set_flags(t.dbp, DB_DUP), EINVAL);
	EXPECT_TRUE(e.cap.has_error(
	    "DB->set_flags: method not permitted after handle's open method"));
}

// The prefix is how many bytes of the second key are needed to tell it from the first. "abc" and
// "abd" differ at the third byte, giving 3; "ab" and "abc" agree over two bytes, so one more is
// needed, again 3; equal keys give their full length.
TEST(BtreeCompare, DefaultComparisonAndPrefix)
{
	struct {
		const char *a, *b;
		int sign;
		size_t prefix;
	} cases[] = {
	    {"ab", "abc", -1, 3},
	    {"b", "abc", 1, 1},
	    {"", "", 0, 0},
	    {"abc", "abd", -1, 3},
	    {"abc", "abc", 0, 3},
	    {"abcd", "ab", 1, 3},
	};
	for (const auto &c : cases) {
		DBT a = dbtest::dbt_of(c.a), b = dbtest::dbt_of(c.b);
		int r = __bam_compare_default(nullptr, &a, &b);
		// Only the sign of a comparison counts, so any positive or negative result is folded to 1
		// or -1 before it is checked.
		EXPECT_EQ((r > 0) - (r < 0), c.sign) << c.a << " " << c.b;
		EXPECT_EQ(__bam_prefix_default(nullptr, &a, &b), c.prefix)
		    << c.a << " " << c.b;
	}
	// Bytes compare unsigned.
	DBT lo = dbtest::dbt_of("\x01", 1), hi = dbtest::dbt_of("\xff", 1);
	// Read as signed char, 0xff would be -1 and sort below 0x01.
	EXPECT_LT(__bam_compare_default(nullptr, &lo, &hi), 0);
}

// The default order against the unsigned byte order of std::string, over
// strings around the word-at-a-time and memcmp lengths that share long
// prefixes and differ in bytes that flip sign when read signed.  Each side
// is compared from a heap copy of its exact size, so a read past either
// string's end is caught under the address sanitizer.
TEST(BtreeCompare, DefaultComparisonIsUnsignedByteOrder)
{
	auto compare = [](const std::string &a, const std::string &b) {
		std::unique_ptr<char[]> x(new char[a.size()]),
		    y(new char[b.size()]);
		memcpy(x.get(), a.data(), a.size());
		memcpy(y.get(), b.data(), b.size());
		DBT dx = dbtest::dbt_of(x.get(), a.size()),
		    dy = dbtest::dbt_of(y.get(), b.size());
		int got = __bam_compare_default(nullptr, &dx, &dy);
		return (got > 0) - (got < 0);
	};
	// One byte changed at every position of every short length, either
	// way, and the same strings one byte longer.
	for (size_t n = 1; n <= 40; ++n)
		for (size_t at = 0; at < n; ++at) {
			// 0x80 is 128 unsigned but -128 signed, and 0x7f is 127 either way, so a signed
			// comparison would give the opposite answer at whichever position differs.
			std::string a(n, '\x80'), b = a;
			b[at] = '\x7f';
			ASSERT_EQ(compare(a, b), 1) << n << " " << at;
			ASSERT_EQ(compare(b, a), -1) << n << " " << at;
			// The strings agree over all n bytes, so length decides: the shorter sorts first even
			// though the extra byte is the smallest there is.
			ASSERT_EQ(compare(a, a + '\0'), -1) << n;
			// The differing byte comes before the end of a, so the longer length and the high last
			// byte must not matter.
			ASSERT_EQ(compare(b + '\xff', a), -1) << n << " " << at;
		}

	// The smallest and largest byte values with their neighbours, and the two values on either
	// side of the sign bit.
	const unsigned char alphabet[] = {0x00, 0x01, 0x7f, 0x80, 0xfe, 0xff};
	// A fixed seed repeats the same strings on every run, so the case number in a failure message
	// leads back to its pair.
	std::mt19937 rng(48);
	auto pick = [&] { return (char)alphabet[rng() % sizeof(alphabet)]; };
	for (int i = 0; i < 20000; ++i) {
		std::string a(rng() % 41, '\0');
		for (auto &ch : a)
			ch = pick();
		// b: a prefix of a, one byte maybe changed, maybe extended.
		std::string b = a.substr(0, a.empty() ? 0 : rng() % (a.size() + 1));
		// The picked byte may equal the old one, so b can remain a true prefix of a or, at full
		// length, equal to it.
		if (!b.empty() && rng() % 2)
			b[rng() % b.size()] = pick();
		for (size_t n = rng() % 3; n > 0; --n)
			b.push_back(pick());
		// std::string compares char as unsigned bytes and then by length, which is the order
		// expected of the default comparison.
		int want = a.compare(b);
		ASSERT_EQ(compare(a, b), (want > 0) - (want < 0))
		    << a.size() << " " << b.size() << " case " << i;
	}
}

// Page sizes as DB->set_pagesize takes them, and the file DB->open makes.
TEST(BtreeOpen, PageSizesAndNewFileBytes)
{
	struct {
		uint32_t pgsize;
		int ret;
		const char *message;
	} cases[] = {
	    {511, EINVAL, "page sizes may not be smaller than 512"},
	    {512, 0, nullptr},
	    {1536, EINVAL, "page sizes must be a power-of-2"},
	    {65536, 0, nullptr},
	    {65537, EINVAL, "page sizes may not be larger than 65536"},
	};
	for (const auto &c : cases) {
		PageEnv e;
		// -1 is none of the expected answers, so a callback that was never run would fail the
		// check.
		int set_ret = -1;
		Tree t(e, "n.db", DB_BTREE, [&](DB *d) {
			set_ret = d->set_pagesize(d, c.pgsize);
		});
		EXPECT_EQ(set_ret, c.ret) << c.pgsize;
		if (c.message != nullptr) {
			EXPECT_TRUE(e.cap.has_error(c.message))
			    << c.pgsize << ": " << e.cap.all_errors();
			// The checks below find page 1 at offset c.pgsize, which makes sense only for a size
			// that was taken.
			continue;
		}
		ASSERT_EQ(t.open_ret, 0) << e.cap.all_errors();
		// Pushes the cached pages to the file, which is read while the handle is still open.
		ASSERT_EQ(t.dbp->sync(t.dbp, 0), 0);
		std::string f = read_file(e.home.file("n.db"));
		// A new tree has two pages: metadata on page 0 and an empty root leaf on page 1.
		ASSERT_GE(f.size(), 2u * c.pgsize) << c.pgsize;
		DB_BTREE_META m;
		// Copied into a struct because the string's bytes need not be aligned for it. The fields
		// are read in host order, which a new file has by default.
		memcpy(&m, f.data(), sizeof(m));
		EXPECT_EQ(m.dbmeta.magic, 0x053162u);
		EXPECT_EQ(m.dbmeta.version, 9u);
		EXPECT_EQ(m.dbmeta.pagesize, c.pgsize);
		EXPECT_EQ(m.dbmeta.type, P_BTREE_META);
		EXPECT_EQ(m.dbmeta.last_pgno, 1u);
		EXPECT_EQ(m.dbmeta.free, 0u);
		EXPECT_EQ(m.root, 1u);
		EXPECT_EQ(m.minkey, 2u);
		EXPECT_EQ(m.re_pad, 0x20u);
		EXPECT_EQ(m.dbmeta.flags, 0u);
		EXPECT_EQ(m.dbmeta.lsn.file, 0u);
		EXPECT_EQ(m.dbmeta.lsn.offset, 1u);
		PAGE p;
		memcpy(&p, f.data() + c.pgsize, sizeof(p));
		EXPECT_EQ(p.pgno, 1u);
		EXPECT_EQ(p.type, P_LBTREE);
		EXPECT_EQ(p.level, LEAF_LEVEL);
		EXPECT_EQ(p.entries, 0u);
		EXPECT_EQ(p.prev_pgno, 0u);
		EXPECT_EQ(p.next_pgno, 0u);
		// The free space of an empty page ends at the page's end, but the field has 16 bits: 512
		// is stored as 512, while 65536 wraps to 0.
		EXPECT_EQ((uint32_t)p.hf_offset, c.pgsize & 0xffff);
		EXPECT_EQ(p.lsn.file, 0u);
		EXPECT_EQ(p.lsn.offset, 1u);
		EXPECT_EQ(t.bt()->bt_root, 1u);
		EXPECT_EQ(t.bt()->bt_meta, 0u);
	}
}

// An existing file opened by handles of other settings.
TEST(BtreeOpen, ChecksAgainstTheFile)
{
	// ctype and create make the file, then otype and reopen open it again; a null function means
	// no settings. The reopening settings are legal taken alone, and their results are dropped, so
	// the conflict has to surface in the open itself.
	struct {
		const char *what;
		DBTYPE ctype;
		std::function<void(DB *)> create;
		DBTYPE otype;
		std::function<void(DB *)> reopen;
		const char *message;
	} cases[] = {
	    {"recno file as B-tree", DB_RECNO, nullptr, DB_BTREE, nullptr,
		"open method type is Btree, database type is Recno"},
	    {"B-tree file as recno", DB_BTREE, nullptr, DB_RECNO, nullptr,
		"open method type is Recno, database type is Btree"},
	    {"DB_DUP not in the file", DB_BTREE, nullptr, DB_BTREE,
		[](DB *d) { (void)d->set_flags(d, DB_DUP); },
		"DB_DUP specified to open method but not set in database"},
	    {"DB_RECNUM not in the file", DB_BTREE, nullptr, DB_BTREE,
		[](DB *d) { (void)d->set_flags(d, DB_RECNUM); },
		"DB_RECNUM specified to open method but not set in database"},
	    {"sort not in the file", DB_BTREE,
		[](DB *d) { (void)d->set_flags(d, DB_DUP); }, DB_BTREE,
		[](DB *d) { (void)d->set_flags(d, DB_DUPSORT); },
		"duplicate sort specified but not supported in database"},
	    {"minkey too high for 512", DB_BTREE,
		[](DB *d) { (void)d->set_pagesize(d, 512); }, DB_BTREE,
		[](DB *d) { (void)d->set_bt_minkey(d, 100); },
		"bt_minkey value of 100 too high for page size of 512"},
	    {"prefix without own comparison", DB_BTREE, nullptr, DB_BTREE,
		[](DB *d) { (void)d->set_bt_prefix(d, nullptr); },
		"prefix comparison may not be specified for default "
		"comparison routine"},
	};
	for (const auto &c : cases) {
		PageEnv e;
		{
			// The inner scope ends the creating Tree before another handle opens the same file.
			Tree t(e, "c.db", c.ctype, c.create);
			ASSERT_EQ(t.open_ret, 0) << c.what << e.cap.all_errors();
		}
		e.cap.errors.clear();
		Tree t(e, "c.db", c.otype, c.reopen, 0);
		EXPECT_EQ(t.open_ret, EINVAL) << c.what;
		EXPECT_TRUE(e.cap.has_error(c.message))
		    << c.what << ": " << e.cap.all_errors();
	}
	// A recno file opened with an unknown type is a recno.
	PageEnv e;
	{
		Tree t(e, "r.db", DB_RECNO);
		ASSERT_EQ(t.open_ret, 0) << e.cap.all_errors();
	}
	Tree t(e, "r.db", DB_UNKNOWN, nullptr, 0);
	EXPECT_EQ(t.open_ret, 0) << e.cap.all_errors();
	EXPECT_EQ(t.dbp->type, DB_RECNO);
}

// The second handle is opened as DB_UNKNOWN with no settings, so whatever it reports must come
// from the metadata page.
TEST(BtreeOpen, FileSettingsReachTheHandle)
{
	PageEnv e;
	{
		Tree t(e, "s.db", DB_BTREE, [](DB *d) {
			(void)d->set_flags(d, DB_DUPSORT);
			(void)d->set_bt_minkey(d, 3);
			(void)d->set_pagesize(d, 8192);
		});
		ASSERT_EQ(t.open_ret, 0) << e.cap.all_errors();
	}
	Tree t(e, "s.db", DB_UNKNOWN, nullptr, 0);
	ASSERT_EQ(t.open_ret, 0) << e.cap.all_errors();
	EXPECT_EQ(t.dbp->type, DB_BTREE);
	// Only DB_DUPSORT was asked for at creation; plain duplicates are implied by it and must come
	// back as well.
	EXPECT_TRUE(t.dbp->flags & DB_AM_DUP);
	EXPECT_TRUE(t.dbp->flags & DB_AM_DUPSORT);
	EXPECT_EQ(t.dbp->dup_compare, __bam_compare_default);
	EXPECT_EQ(t.bt()->bt_minkey, 3u);
	EXPECT_EQ(t.dbp->page_size, 8192u);

	// minkey 100 fits 8192-byte pages.
	Tree big(e, "b.db", DB_BTREE, [](DB *d) {
		(void)d->set_pagesize(d, 8192);
		(void)d->set_bt_minkey(d, 100);
	});
	EXPECT_EQ(big.open_ret, 0) << e.cap.all_errors();
}

TEST(BtreeOpen, VersionsOfTheFile)
{
	struct {
		uint32_t version;
		int ret;
		const char *message;
	} cases[] = {
	    {7, DB_OLDVERSION, "o.db: btree version 7 requires a version "
		"upgrade"},
	    {6, DB_OLDVERSION, "requires a version upgrade"},
	    {8, 0, nullptr},
	    {10, EINVAL, "o.db: unsupported btree version: 10"},
	};
	for (const auto &c : cases) {
		PageEnv e;
		{
			Tree t(e, "o.db");
			ASSERT_EQ(t.open_ret, 0);
		}
		// The version is the four-byte field at offset 16 of page 0, right after the magic number
		// at 12. It is stamped after the creating Tree is gone and before the file is opened
		// again.
		write_at(e.home.file("o.db"), 16, &c.version, 4);
		e.cap.errors.clear();
		Tree t(e, "o.db", DB_BTREE, nullptr, 0);
		EXPECT_EQ(t.open_ret, c.ret) << c.version;
		if (c.message != nullptr) {
			EXPECT_TRUE(e.cap.has_error(c.message))
			    << c.version << ": " << e.cap.all_errors();
		}
	}
}

TEST(BtreeOpen, ByteSwappedFileReadsTheSame)
{
	PageEnv e;
	// 1234 names little-endian and 4321 big-endian order; the one the host does not have is
	// chosen.
	int other = __db_isbigendian() ? 1234 : 4321;
	{
		Tree t(e, "w.db", DB_BTREE, [&](DB *d) {
			EXPECT_EQ(d->set_lorder(d, other), 0);
			(void)d->set_bt_minkey(d, 3);
			(void)d->set_pagesize(d, 1024);
		});
		ASSERT_EQ(t.open_ret, 0) << e.cap.all_errors();
		for (int i = 0; i < 200; ++i)
			ASSERT_EQ(t.put("key" + std::to_string(i),
			    "data" + std::to_string(i)), 0);
	}
	std::string f = read_file(e.home.file("w.db"));
	uint32_t magic, root;
	memcpy(&magic, f.data() + 12, 4);
	memcpy(&root, f.data() + 88, 4);
	// A raw read in host order sees the bytes reversed: 0x00053162 appears as 0x62310500.
	EXPECT_EQ(magic, __builtin_bswap32(0x053162u));
	// The 200 pairs hold 2380 bytes of keys and data, more than a 1024-byte page, so the tree has
	// split, yet its root is still page 1.
	EXPECT_EQ(__builtin_bswap32(root), 1u);

	Tree t(e, "w.db", DB_UNKNOWN, nullptr, 0);
	ASSERT_EQ(t.open_ret, 0) << e.cap.all_errors();
	// No byte order was set on this handle, so the swap flag was worked out from the file.
	EXPECT_TRUE(t.dbp->flags & DB_AM_SWAP);
	EXPECT_EQ(t.bt()->bt_minkey, 3u);
	EXPECT_EQ(t.bt()->bt_root, 1u);
	std::string v;
	EXPECT_EQ(t.get("key117", &v), 0);
	EXPECT_EQ(v, "data117");
	// The pairs lie on several leaves, so a full count shows that the links between swapped pages
	// are followed too.
	EXPECT_EQ(t.scan().size(), 200u);
}

TEST(BtreeOpen, OverflowThresholdByPageSize)
{
	// The rows fit (pgsize - 26) / (2 * minkey) - 10 with whole division: 486 / 4 - 10 = 111 for
	// 512-byte pages, and 4070 / 8 - 10 = 498 for 4096 with minkey 4. A checksum takes space from
	// the page and lowers 1007 to 1006.
	struct {
		uint32_t pgsize;
		uint32_t flag;
		uint32_t minkey;
		uint32_t ovfl;
	} cases[] = {
	    {512, 0, 2, 111},
	    {4096, 0, 2, 1007},
	    {4096, DB_CHKSUM, 2, 1006},
	    {4096, 0, 4, 498},
	    {65536, 0, 2, 16367},
	};
	for (const auto &c : cases) {
		PageEnv e;
		Tree t(e, "v.db", DB_BTREE, [&](DB *d) {
			(void)d->set_pagesize(d, c.pgsize);
			(void)d->set_bt_minkey(d, c.minkey);
			if (c.flag != 0)
				(void)d->set_flags(d, c.flag);
		});
		ASSERT_EQ(t.open_ret, 0) << e.cap.all_errors();
		DBC *dbc = t.cursor();
		EXPECT_EQ(BT_CURSOR_OF(dbc)->ovflsize, c.ovfl) << c.pgsize;
		EXPECT_EQ(dbc->close(dbc), 0);

		// A key of the threshold stays on the page, one more does not.
		std::string at(c.ovfl, 'k'), over(c.ovfl + 1, 'l');
		ASSERT_EQ(t.put(at, "a"), 0) << e.cap.all_errors();
		// 'l' sorts after 'k', so this pair takes slots 2 and 3 of the leaf. Its data is also one
		// byte over the threshold.
		ASSERT_EQ(t.put(over, std::string(c.ovfl + 1, 'd')), 0);
		PAGE *h = t.page(t.bt()->bt_root);
		// Keys and data alternate, so four entries are the two pairs, both still on the root leaf
		// without a split.
		ASSERT_EQ(NUM_ENT(h), 4u);
		EXPECT_EQ(B_TYPE(GET_BLEAF(t.dbp, h, 0)->type), B_ONPAGE);
		EXPECT_EQ(B_TYPE(GET_BLEAF(t.dbp, h, 2)->type), B_OVFLREF);
		EXPECT_EQ(B_TYPE(GET_BLEAF(t.dbp, h, 3)->type), B_OVFLREF);
		// The page was pinned by t.page and has to be given back before the tree goes on to be
		// closed.
		t.unpin(h);
		std::string v;
		EXPECT_EQ(t.get(over, &v), 0);
		EXPECT_EQ(v, std::string(c.ovfl + 1, 'd'));
	}
}

} // namespace

namespace {

// A damaged leaf read from the file is the page-format error, never a
// read outside the page: an index array longer than the page, an item
// offset past its end, a page of another type where a leaf must be.
TEST(BtreeOpen, DamagedLeafIsAFormatError)
{
	// Offsets count from the start of page 1: the entry count at 20, the type byte at 25 and the
	// first item offset at 26. 0x7ff0 entries of two bytes would need 65504 bytes, and offset
	// 0xfff0 is 65520, both far beyond a 512-byte page.
	struct {
		const char *what;
		size_t off;
		uint16_t value;
	} cases[] = {
	    {"entries past the items", 20, 0x7ff0},
	    {"item offset past the page", 26, 0xfff0},
	    {"not a leaf", 25, P_OVERFLOW | (P_OVERFLOW << 8)},
	};
	std::string good;
	{
		PageEnv e;
		Tree t(e, "x.db", DB_BTREE,
		    [](DB *d) { (void)d->set_pagesize(d, 512); });
		ASSERT_EQ(t.open_ret, 0);
		ASSERT_EQ(t.put("a", "1"), 0);
		ASSERT_EQ(t.put("b", "2"), 0);
		// Closed explicitly and checked, so that the image read next holds both records.
		ASSERT_EQ(t.close(), 0);
		good = read_file(e.home.file("x.db"));
	}
	for (const auto &c : cases) {
		// A fresh environment, so that the cache holds no page of it.
		PageEnv e;
		{
			// The scope closes the stream, and so flushes it, before write_at opens the same file.
			std::ofstream f(e.home.file("x.db"), std::ios::binary);
			f << good;
		}
		// The type is a single byte. Writing two at 25 would also change byte 26, the start of the
		// first item offset, and mix two kinds of damage.
		if (c.off == 25) {
			uint8_t type = P_OVERFLOW;
			write_at(e.home.file("x.db"), 512 + 25, &type, 1);
		} else
			write_at(e.home.file("x.db"), 512 + c.off, &c.value, 2);
		Tree t(e, "x.db", DB_BTREE, nullptr, 0);
		// Page 0 is undamaged, so the open succeeds and the error is left to the first lookup that
		// reads the leaf.
		ASSERT_EQ(t.open_ret, 0) << c.what << e.cap.all_errors();
		std::string v;
		EXPECT_EQ(t.get("b", &v), DB_RUNRECOVERY) << c.what;
		EXPECT_TRUE(e.cap.has_error("page 1: illegal page type or "
		    "format")) << c.what << ": " << e.cap.all_errors();
		(void)t.close();
	}
}

} // namespace

namespace {

// Two B-tree subdatabases in one file: each gets its own metadata page
// and root, and keeps its own records.
TEST(BtreeOpen, SubdatabasesOfOneFile)
{
	PageEnv e;
	for (const char *name : {"first", "second"}) {
		DB *dbp = nullptr;
		ASSERT_EQ(db_create(&dbp, e.dbenv.get(), 0), 0);
		ASSERT_EQ(dbp->open(dbp, nullptr, "sub.db", name, DB_BTREE,
		    DB_CREATE, 0644), 0) << e.cap.all_errors();
		BTREE *t = (BTREE *)dbp->bt_internal;
		// Page 0 belongs to the file as a whole, so a subdatabase's metadata lies elsewhere,
		// unlike the single tree of a plain file, whose bt_meta is 0.
		EXPECT_NE(t->bt_meta, 0u) << name;
		EXPECT_NE(t->bt_root, 0u) << name;
		std::string k = std::string("key-") + name, d = name;
		DBT key = dbt(k), data = dbt(d);
		ASSERT_EQ(dbp->put(dbp, nullptr, &key, &data, 0), 0);
		ASSERT_EQ(dbp->close(dbp, 0), 0);
	}
	DB *dbp = nullptr;
	ASSERT_EQ(db_create(&dbp, e.dbenv.get(), 0), 0);
	ASSERT_EQ(dbp->open(dbp, nullptr, "sub.db", "first", DB_UNKNOWN, 0,
	    0), 0) << e.cap.all_errors();
	std::string k = "key-second";
	DBT key = dbt(k), data;
	memset(&data, 0, sizeof(data));
	// The other subdatabase's key is asked for first: finding it here would mean that the two
	// trees share records.
	EXPECT_EQ(dbp->get(dbp, nullptr, &key, &data, 0), DB_NOTFOUND);
	k = "key-first";
	// Built again because a DBT carries its own length, and the new key is one byte shorter.
	key = dbt(k);
	EXPECT_EQ(dbp->get(dbp, nullptr, &key, &data, 0), 0);
	// With no memory flag set, the data lies in memory the library owns, so it is read before the
	// handle is closed.
	EXPECT_EQ(str(data), "first");
	ASSERT_EQ(dbp->close(dbp, 0), 0);
}

// A named in-memory B-tree is opened by its access method like a file's:
// puts, gets, a cursor on the empty tree and one over its pairs.
TEST(BtreeOpen, ANamedInMemoryTreeWorksLikeAFilesTree)
{
	PageEnv e;
	ASSERT_EQ(e.open_ret, 0) << e.cap.all_errors();
	DB *dbp;
	ASSERT_EQ(db_create(&dbp, e.dbenv.get(), 0), 0);
	// A null file name with a database name makes the tree live in the cache alone.
	ASSERT_EQ(dbp->open(dbp, nullptr, nullptr, "mem", DB_BTREE, DB_CREATE,
	    0), 0) << e.cap.all_errors();
	DBC *c;
	ASSERT_EQ(dbp->cursor(dbp, nullptr, &c, 0), 0);
	DBT k, d;
	memset(&k, 0, sizeof(k));
	memset(&d, 0, sizeof(d));
	// An empty tree answers "not found" rather than an error, and the cursor must still close
	// normally.
	EXPECT_EQ(c->get(c, &k, &d, DB_FIRST), DB_NOTFOUND);
	EXPECT_EQ(c->close(c), 0) << e.cap.all_errors();
	// Put out of order, so that the "abc" read below can only come from the tree's sorting.
	for (const char *key : {"b", "a", "c"}) {
		const std::string value = std::string("v") + key;
		DBT kk = dbt(key), dd = dbt(value);
		ASSERT_EQ(dbp->put(dbp, nullptr, &kk, &dd, 0), 0)
		    << e.cap.all_errors();
	}
	DBT key = dbt("a");
	memset(&d, 0, sizeof(d));
	ASSERT_EQ(dbp->get(dbp, nullptr, &key, &d, 0), 0);
	EXPECT_EQ(str(d), "va");
	ASSERT_EQ(dbp->cursor(dbp, nullptr, &c, 0), 0);
	std::string keys;
	// DB_NEXT on a cursor with no position yet starts at the first record, so the loop needs no
	// DB_FIRST.
	while (c->get(c, &k, &d, DB_NEXT) == 0)
		keys += str(k);
	EXPECT_EQ(keys, "abc");
	EXPECT_EQ(c->close(c), 0);
	EXPECT_EQ(dbp->close(dbp, 0), 0) << e.cap.all_errors();
}

} // namespace
