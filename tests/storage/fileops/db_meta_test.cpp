// What a metadata page tells a handle: access method, byte order, rename
// dummies, checksums, encryption state and the page LSN against the end
// of the log; and the set-up of a subdatabase from its metadata page.
#include "fop_test_util.h"

#include <vector>

using namespace foptest;
using envtest::Captured;
using envtest::Env;
using envtest::TempDir;

namespace {

// Twenty different nonzero bytes, so a handle's file id that is still zeroed or was only partly
// filled cannot compare equal. The tests use this to tell whether the id was copied from the page.
const uint8_t kUid[DB_FILE_ID_SIZE] = { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10,
	11, 12, 13, 14, 15, 16, 17, 18, 19, 20 };

// The raw page bytes, with h() viewing the same storage as a header. The alignment to 8 keeps that
// cast valid for the header's integer fields, so writes through h() and through b reach one page.
struct MetaPage {
	alignas(8) uint8_t b[DB_META_SIZE];
	DB_META_HDR *h() { return (DB_META_HDR *)b; }
};

// NO_SUM leaves the checksum bytes zero, GOOD_SUM stores the computed value, and BAD_SUM stores it
// with some bits flipped.
enum Sum { NO_SUM, GOOD_SUM, BAD_SUM };
// Resolved by build() against the end it is given: with end {1, 500}, IN_LOG gives {1, 0} and
// AT_END gives {1, 500}. ZERO_LSN stays {0, 0} whatever the end is.
enum Lsn { ZERO_LSN, IN_LOG, AT_END };

// One row of the table: the fields from magic to lsn shape the page, type_in and flags_in prepare
// the handle, oflags and check go to the call, and the rest is the expected outcome. The
// initializers are positional, so a new field in the middle shifts the values of every row.
struct MetaCase {
	const char *name;
	uint32_t magic;
	bool foreign;		// written on a host of the other byte order
	uint32_t hdr_flags;
	uint8_t metaflags;
	uint8_t encrypt_alg;
	uint32_t pgno;
	Sum sum;
	Lsn lsn;
	DBTYPE type_in;
	uint32_t flags_in;
	uint32_t oflags;
	uint32_t check;
	int ret;
	DBTYPE type_out;	// checked when ret is 0
	uint32_t flags_set;
	uint32_t flags_clear;
	bool fid_copied;	// checked when ret is 0
	// Substrings of the expected error messages, in order. The number of messages must match too,
	// so an empty list demands silence.
	std::vector<std::string> msgs;
};

uint32_t
sw(uint32_t v)
{
	// Swapping twice gives the value back, so one function serves both directions.
	return __builtin_bswap32(v);
}

// The page as it lies on disk; a foreign page has its integers swapped
// and a plain checksum stored in its own byte order.
void
build(MetaPage &p, const MetaCase &c, const DB_LSN &end)
{
	// Fields a case does not set must read as zero. An unknown magic therefore keeps version 0,
	// and the checksum field is zero while the sum is computed.
	memset(p.b, 0, sizeof(p.b));
	DB_META_HDR *h = p.h();
	DB_LSN lsn = { 0, 0 };
	if (c.lsn == IN_LOG)
		lsn = { end.file, 0 };
	else if (c.lsn == AT_END)
		lsn = end;
	h->lsn.file = c.foreign ? sw(lsn.file) : lsn.file;
	h->lsn.offset = c.foreign ? sw(lsn.offset) : lsn.offset;
	h->pgno = c.foreign ? sw(c.pgno) : c.pgno;
	h->magic = c.foreign ? sw(c.magic) : c.magic;
	/* Every access method checks its file's version. */
	if (c.magic == DB_BTREEMAGIC || c.magic == DB_HASHMAGIC)
		h->version = c.foreign ? sw(9) : 9;
	else if (c.magic == DB_QAMMAGIC) {
		h->version = c.foreign ? sw(4) : 4;
		/* A queue's check also takes its page size. */
		h->pagesize = c.foreign ? sw(512) : 512;
	}
	// The flags are swapped as well, so a foreign recno file is told from a B-tree only if
	// BTM_RECNO is looked for after the header is converted.
	h->flags = c.foreign ? sw(c.hdr_flags) : c.hdr_flags;
	/* A hash file's page size sizes every page of it: it is checked. */
	if (c.magic == DB_HASHMAGIC)
		h->pagesize = c.foreign ? sw(4096) : 4096;
	// Single bytes and the file id, a plain byte string, have no byte order and are stored alike
	// on both kinds of host.
	h->metaflags = c.metaflags;
	h->encrypt_alg = c.encrypt_alg;
	memcpy(h->uid, kUid, DB_FILE_ID_SIZE);
	// The checksum must come last because it covers the fields set above; a field changed after
	// this point would turn a GOOD_SUM page into a bad one.
	if (c.sum != NO_SUM) {
		uint8_t *chk = p.b + DB_META_CHKSUM_OFF;
		uint32_t v;
		__db_checksum_compute(nullptr, p.b, DB_META_SIZE, nullptr, chk);
		memcpy(&v, chk, 4);
		if (c.foreign)
			v = sw(v);
		// The damage is done to the value as it will be stored, after any swap. The XOR flips
		// eight bits, so the result always differs from the good sum.
		if (c.sum == BAD_SUM)
			v ^= 0x5a5a;
		memcpy(chk, &v, 4);
	}
}

const uint32_t BT = DB_BTREEMAGIC, HA = DB_HASHMAGIC, QA = DB_QAMMAGIC,
    RN = DB_RENAMEMAGIC;
const uint32_t V = META_CHECK_VERIFY, NOLSN = META_CHECK_NO_LSN;
// The closing message of every row that expects EINVAL. Rows that expect ENOENT must not produce
// it.
const char *const BAD = "__db_meta_setup: m.db: unexpected file type or format";

// Some rows differ in one input to pin down a choice. A zero magic in a subdatabase handle is
// ENOENT on page 3 but EINVAL on page 0, and a bad checksum is EINVAL normally, ENOENT under
// DB_AM_RECOVER, and ignored when V is not passed. The truncate row gets its type from the magic
// but no file id, which shows that the access method's own check did not run.
const MetaCase kCases[] = {
	{ "btree", BT, false, 0, 0, 0, 0, NO_SUM, ZERO_LSN, DB_UNKNOWN, 0, 0,
	    V, 0, DB_BTREE, 0, DB_AM_SWAP, true, {} },
	{ "recno flag", BT, false, BTM_RECNO, 0, 0, 0, NO_SUM, ZERO_LSN,
	    DB_UNKNOWN, 0, 0, V, 0, DB_RECNO, 0, 0, true, {} },
	{ "hash", HA, false, 0, 0, 0, 0, NO_SUM, ZERO_LSN, DB_HASH, 0, 0, V, 0,
	    DB_HASH, 0, DB_AM_SWAP, true, {} },
	{ "queue", QA, false, 0, 0, 0, 0, NO_SUM, ZERO_LSN, DB_UNKNOWN, 0, 0,
	    V, 0, DB_QUEUE, 0, 0, true, {} },
	{ "foreign recno", BT, true, BTM_RECNO, 0, 0, 0, NO_SUM, ZERO_LSN,
	    DB_UNKNOWN, 0, 0, V, 0, DB_RECNO, DB_AM_SWAP, 0, true, {} },
	{ "foreign hash", HA, true, 0, 0, 0, 0, NO_SUM, ZERO_LSN, DB_UNKNOWN,
	    0, 0, V, 0, DB_HASH, DB_AM_SWAP, 0, true, {} },
	{ "btree file, hash handle", BT, false, 0, 0, 0, 0, NO_SUM, ZERO_LSN,
	    DB_HASH, 0, 0, V, EINVAL, DB_HASH, 0, 0, false, { BAD } },
	{ "queue file, btree handle", QA, false, 0, 0, 0, 0, NO_SUM, ZERO_LSN,
	    DB_BTREE, 0, 0, V, EINVAL, DB_BTREE, 0, 0, false, { BAD } },
	{ "unknown magic", 0x123456, false, 0, 0, 0, 0, NO_SUM, ZERO_LSN,
	    DB_UNKNOWN, 0, 0, V, EINVAL, DB_UNKNOWN, 0, 0, false, { BAD } },
	{ "unknown magic, recovery", 0x123456, false, 0, 0, 0, 0, NO_SUM,
	    ZERO_LSN, DB_UNKNOWN, DB_AM_RECOVER, 0, V, ENOENT, DB_UNKNOWN, 0,
	    0, false, {} },
	{ "zero magic", 0, false, 0, 0, 0, 0, NO_SUM, ZERO_LSN, DB_UNKNOWN, 0,
	    0, V, EINVAL, DB_UNKNOWN, 0, 0, false, { BAD } },
	{ "zero magic, recovery", 0, false, 0, 0, 0, 0, NO_SUM, ZERO_LSN,
	    DB_UNKNOWN, DB_AM_RECOVER, 0, V, ENOENT, DB_UNKNOWN, 0, 0, false,
	    {} },
	{ "zero magic, subdb page 3", 0, false, 0, 0, 0, 3, NO_SUM, ZERO_LSN,
	    DB_BTREE, DB_AM_SUBDB, 0, 0, ENOENT, DB_BTREE, 0, 0, false, {} },
	{ "zero magic, subdb page 0", 0, false, 0, 0, 0, 0, NO_SUM, ZERO_LSN,
	    DB_BTREE, DB_AM_SUBDB, 0, 0, EINVAL, DB_BTREE, 0, 0, false,
	    { BAD } },
	{ "rename dummy", RN, false, 0, 0, 0, 0, NO_SUM, ZERO_LSN, DB_HASH, 0,
	    0, V, 0, DB_HASH, DB_AM_IN_RENAME, 0, true, {} },
	{ "stale byte order and dummy marks", BT, false, 0, 0, 0, 0, NO_SUM,
	    ZERO_LSN, DB_UNKNOWN, DB_AM_SWAP | DB_AM_IN_RENAME, 0, V, 0,
	    DB_BTREE, 0, DB_AM_SWAP | DB_AM_IN_RENAME, true, {} },
	{ "checksum good", BT, false, 0, DB_META_CHKSUM, 0, 0, GOOD_SUM,
	    ZERO_LSN, DB_UNKNOWN, 0, 0, V, 0, DB_BTREE, DB_AM_CHKSUM, 0, true,
	    {} },
	{ "checksum bad", BT, false, 0, DB_META_CHKSUM, 0, 0, BAD_SUM,
	    ZERO_LSN, DB_UNKNOWN, 0, 0, V, EINVAL, DB_UNKNOWN, 0, 0, false,
	    { "m.db: metadata page checksum error", BAD } },
	{ "checksum bad, recovery", BT, false, 0, DB_META_CHKSUM, 0, 0,
	    BAD_SUM, ZERO_LSN, DB_UNKNOWN, DB_AM_RECOVER, 0, V, ENOENT,
	    DB_UNKNOWN, 0, 0, false, { "m.db: metadata page checksum error" } },
	{ "checksum bad, not verified", BT, false, 0, DB_META_CHKSUM, 0, 0,
	    BAD_SUM, ZERO_LSN, DB_UNKNOWN, 0, 0, 0, 0, DB_BTREE, DB_AM_CHKSUM,
	    0, true, {} },
	{ "checksum foreign", HA, true, 0, DB_META_CHKSUM, 0, 0, GOOD_SUM,
	    ZERO_LSN, DB_UNKNOWN, 0, 0, V, 0, DB_HASH,
	    DB_AM_CHKSUM | DB_AM_SWAP, 0, true, {} },
	{ "checksum foreign, bad", HA, true, 0, DB_META_CHKSUM, 0, 0, BAD_SUM,
	    ZERO_LSN, DB_UNKNOWN, 0, 0, V, EINVAL, DB_UNKNOWN, 0, 0, false,
	    { "m.db: metadata page checksum error", BAD } },
	{ "no checksum clears the flag", BT, false, 0, 0, 0, 0, NO_SUM,
	    ZERO_LSN, DB_UNKNOWN, DB_AM_CHKSUM, 0, V, 0, DB_BTREE, 0,
	    DB_AM_CHKSUM, true, {} },
	{ "encrypted checksum without a key", BT, false, 0, DB_META_CHKSUM, 1,
	    0, GOOD_SUM, ZERO_LSN, DB_UNKNOWN, 0, 0, V, EINVAL, DB_UNKNOWN, 0,
	    0, false,
	    { "Encrypted checksum: no encryption key specified", BAD } },
	{ "encrypted without a key", BT, false, 0, 0, 1, 0, NO_SUM, ZERO_LSN,
	    DB_UNKNOWN, 0, 0, 0, EINVAL, DB_UNKNOWN, 0, 0, false,
	    { "Encrypted database: no encryption flag specified", BAD } },
	// The LSN check that follows must not hide the encryption error.
	{ "encrypted without a key, page LSN in the log", BT, false, 0, 0, 1,
	    0, NO_SUM, IN_LOG, DB_UNKNOWN, 0, 0, 0, EINVAL, DB_UNKNOWN, 0, 0,
	    false,
	    { "Encrypted database: no encryption flag specified", BAD } },
	{ "page LSN in the log", BT, false, 0, 0, 0, 0, NO_SUM, IN_LOG,
	    DB_UNKNOWN, 0, 0, V, 0, DB_BTREE, 0, 0, true, {} },
	{ "page LSN at the end of the log", BT, false, 0, 0, 0, 0, NO_SUM,
	    AT_END, DB_UNKNOWN, 0, 0, V, EINVAL, DB_UNKNOWN, 0, 0, false,
	    { "past end of log", "Commonly caused", "to another",
	    "the log files", BAD } },
	{ "page LSN at the end, not checked", BT, false, 0, 0, 0, 0, NO_SUM,
	    AT_END, DB_UNKNOWN, 0, 0, V | NOLSN, 0, DB_BTREE, 0, 0, true, {} },
	{ "foreign page LSN in the log", BT, true, 0, 0, 0, 0, NO_SUM, IN_LOG,
	    DB_UNKNOWN, 0, 0, V, 0, DB_BTREE, DB_AM_SWAP, 0, true, {} },
	{ "foreign page LSN at the end", BT, true, 0, DB_META_CHKSUM, 0, 0,
	    GOOD_SUM, AT_END, DB_UNKNOWN, 0, 0, V, EINVAL, DB_UNKNOWN, 0, 0,
	    false, { "past end of log", "Commonly caused", "to another",
	    "the log files", BAD } },
	// The metadata's kind gives the handle its partition description.
	{ "partitioned", BT, false, 0, DB_META_PART_RANGE, 0, 0, NO_SUM,
	    ZERO_LSN, DB_UNKNOWN, 0, 0, V, 0, DB_BTREE, 0, 0, true, {} },
	{ "truncate skips the method's check", BT, false, 0, 0, 0, 0, NO_SUM,
	    ZERO_LSN, DB_UNKNOWN, 0, DB_TRUNCATE, V, 0, DB_BTREE, 0, 0, false,
	    {} },
};

// Callers copy the returned row before changing it, as the table is shared and constant. A
// misspelled name aborts the run instead of testing some other page.
const MetaCase &
find_case(const char *name)
{
	for (const MetaCase &c : kCases)
		if (strcmp(c.name, name) == 0)
			return c;
	abort();
}

// The position the next log record will take. No record lies there yet, so a page LSN equal to it
// already counts as past the end.
DB_LSN
end_of_log(ENV *env)
{
	return LOG_PRIMARY(env->lg_handle)->lsn;
}

} // namespace

TEST(DbMeta, SetupTable)
{
	TxnEnv e;
	ASSERT_EQ(e.open_ret, 0);
	ENV *env = e.env();
	// Read once for all rows: if anything in the loop wrote a log record, AT_END would become an
	// ordinary position inside the log.
	DB_LSN end = end_of_log(env);
	// With file number 0, IN_LOG would build {0, 0}, the same page as ZERO_LSN, and its rows would
	// test nothing new.
	ASSERT_NE(end.file, 0u);
	for (const MetaCase &c : kCases) {
		SCOPED_TRACE(c.name);
		DB *dbp = nullptr;
		ASSERT_EQ(__db_handle_create(&dbp, env, 0), 0);
		dbp->type = c.type_in;
		// Assigned, not or-ed in, so the handle starts with exactly the row's flags and the
		// stale-mark rows can show which ones get cleared.
		dbp->flags = c.flags_in;
		MetaPage p;
		build(p, c, end);
		// The capture is shared by all rows, so it is emptied to let the count below cover this
		// call alone.
		e.cap.errors.clear();
		int ret = __db_meta_setup(env, dbp, "m.db", p.h(), c.oflags,
		    c.check);
		EXPECT_EQ(ret, c.ret) << e.cap.all_errors();
		if (c.ret == 0) {
			EXPECT_EQ(dbp->type, c.type_out);
			EXPECT_EQ(memcmp(dbp->fileid, kUid, DB_FILE_ID_SIZE) ==
			    0, c.fid_copied);
		}
		// Checked for failures too, but the failing rows give zero for both masks and so make no
		// claim about the flags.
		EXPECT_EQ(dbp->flags & c.flags_set, c.flags_set);
		EXPECT_EQ(dbp->flags & c.flags_clear, 0u);
		// Fatal on a mismatch, since the loop below indexes the captured errors by the expected
		// count.
		ASSERT_EQ(e.cap.errors.size(), c.msgs.size())
		    << e.cap.all_errors();
		for (size_t i = 0; i < c.msgs.size(); ++i)
			EXPECT_NE(e.cap.errors[i].find(c.msgs[i]),
			    std::string::npos) << e.cap.errors[i];
		// Marks such as DB_AM_SUBDB or DB_AM_IN_RENAME came from the row or the page, not from a
		// real open, and must not steer the close.
		dbp->flags = 0;
		EXPECT_EQ(__db_handle_close(dbp, nullptr, DB_HANDLE_NOSYNC), 0);
	}
}

// Recovery and the file records check pages without a handle.
TEST(DbMeta, CheckWithoutAHandle)
{
	TxnEnv e;
	ASSERT_EQ(e.open_ret, 0);
	DB_LSN end = end_of_log(e.env());
	MetaCase good = find_case("checksum good");
	MetaCase bad = find_case("checksum bad");
	MetaPage p, orig;
	build(p, good, end);
	orig = p;
	EXPECT_EQ(__db_check_meta_page(e.env(), nullptr, p.h(), V), 0);
	// The page is left as read, its stored checksum included.
	EXPECT_EQ(memcmp(p.b, orig.b, DB_META_SIZE), 0);
	MetaCase foreign = find_case("checksum foreign");
	build(p, foreign, end);
	// A foreign page is the harder case: its fields have to be swapped to be judged, yet the
	// caller's copy must keep its own byte order.
	orig = p;
	EXPECT_EQ(__db_check_meta_page(e.env(), nullptr, p.h(), V), 0);
	EXPECT_EQ(memcmp(p.b, orig.b, DB_META_SIZE), 0);
	build(p, bad, end);
	// The bare check reports a checksum mismatch as -1; the table shows __db_meta_setup giving
	// EINVAL or ENOENT for such a page.
	EXPECT_EQ(__db_check_meta_page(e.env(), nullptr, p.h(), V), -1);
	MetaCase late = find_case("btree");
	late.lsn = AT_END;
	build(p, late, end);
	EXPECT_EQ(__db_check_meta_page(e.env(), nullptr, p.h(), V), EINVAL);
	// Without a handle there is no file name to report, so the message says "unknown".
	EXPECT_TRUE(e.cap.has_error("file unknown has LSN"));
}

// Without logging no page LSN is checked.
TEST(DbMeta, NoLogNoLsnCheck)
{
	TempDir home;
	Captured cap;
	Env dbenv(&cap);
	ASSERT_EQ(dbenv->open(dbenv.get(), home.path().c_str(),
	    DB_CREATE | DB_INIT_MPOOL, 0), 0);
	MetaCase c = find_case("btree");
	c.lsn = AT_END;
	MetaPage p;
	// This environment has no log to take an end from, so the LSN is made up. V does not include
	// NOLSN, so the page passes only because logging is off.
	build(p, c, DB_LSN{ 7, 7 });
	EXPECT_EQ(__db_check_meta_page(dbenv.env(), nullptr, p.h(), V), 0);
}

namespace {

// A master file in the buffer pool: page 1 a B-tree metadata page of a
// subdatabase, page 2 allocated (its page number set) but never written.
struct Master {
	// Declared first and so destroyed last: the destructor body closes both handles while the
	// environment is still open.
	TxnEnv e{ DB_INIT_MPOOL };
	DB *mdbp = nullptr;
	DB *dbp = nullptr;
	Master()
	{
		EXPECT_EQ(e.open_ret, 0);
		// Three pages of DB_META_SIZE bytes, numbered 0 to 2; page 9 in the tests lies beyond the
		// end.
		std::string file(3 * DB_META_SIZE, '\0');
		MetaPage p;
		MetaCase c = find_case("btree");
		c.pgno = 1;
		c.hdr_flags = BTREE_META_SUBDB;	/* A subdatabase's page. */
		build(p, c, DB_LSN{ 0, 0 });
		memcpy(&file[DB_META_SIZE], p.b, DB_META_SIZE);
		uint32_t two = 2;
		// The page number follows the 8-byte LSN. All else on page 2 stays zero, its magic
		// included, which is how an allocated but unwritten page looks.
		memcpy(&file[2 * DB_META_SIZE + 8], &two, sizeof(two));
		write_file(e.home.file("m.db"), file);
		EXPECT_EQ(__db_handle_create(&mdbp, e.env(), 0), 0);
		EXPECT_EQ(e.dbenv->memp_fcreate(e.dbenv.get(),
		    &mdbp->cache_file, 0), 0);
		// The page size passed here equals the spacing used to build the file, so pool page 1 is
		// exactly the metadata page copied in above.
		EXPECT_EQ(mdbp->cache_file->open(mdbp->cache_file,
		    e.home.file("m.db").c_str(), 0, 0, DB_META_SIZE), 0);
		EXPECT_EQ(__db_handle_create(&dbp, e.env(), 0), 0);
		dbp->flags |= DB_AM_SUBDB;
	}
	~Master()
	{
		(void)__db_handle_close(dbp, nullptr, DB_HANDLE_NOSYNC);
		(void)__db_handle_close(mdbp, nullptr, DB_HANDLE_NOSYNC);
	}
};

} // namespace

TEST(DbMeta, InitExistingSubdb)
{
	struct {
		uint32_t pgno;
		int ret;
		DBTYPE type;
		bool fid;
	} cases[] = {
		{ 1, 0, DB_BTREE, true },	// the subdatabase's page
		{ 2, 0, DB_UNKNOWN, false },	// never written: found
		{ 9, DB_PAGE_NOTFOUND, DB_UNKNOWN, false },
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.pgno);
		// A new master for each case, so a type or file id set by one cannot pass for the result
		// of the next.
		Master m;
		m.dbp->meta_pgno = c.pgno;
		EXPECT_EQ(__db_init_new_subdb(m.mdbp, m.dbp, "a", nullptr,
		    nullptr), c.ret) << m.e.cap.all_errors();
		// Page 2 returns 0 like page 1, so the return value alone does not say the handle was set
		// up; the type and the file id do.
		EXPECT_EQ(m.dbp->type, c.type);
		EXPECT_EQ(memcmp(m.dbp->fileid, kUid, DB_FILE_ID_SIZE) == 0,
		    c.fid);
		EXPECT_TRUE(m.e.cap.errors.empty()) << m.e.cap.all_errors();
	}
}

// A B-tree or hash subdatabase's pages are written by its access method
// (their tests).
TEST(DbMeta, InitCreatedSubdb)
{
	struct {
		DBTYPE type;
		const char *msg;
	} cases[] = {
		{ DB_UNKNOWN, "Invalid subdatabase type 5 specified" },
		{ DB_QUEUE, nullptr },
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.type);
		Master m;
		m.dbp->type = c.type;
		// Marks the subdatabase as newly created, so its type comes from the handle and is not
		// read from page 1, which holds valid B-tree metadata.
		m.dbp->flags |= DB_AM_CREATED;
		m.dbp->meta_pgno = 1;
		EXPECT_EQ(__db_init_new_subdb(m.mdbp, m.dbp, "a", nullptr,
		    nullptr), EINVAL);
		// A null msg is a claim of its own: a queue is refused with EINVAL and no message at all.
		if (c.msg == nullptr)
			EXPECT_TRUE(m.e.cap.errors.empty());
		else
			EXPECT_TRUE(m.e.cap.has_error(c.msg))
			    << m.e.cap.all_errors();
	}
}
