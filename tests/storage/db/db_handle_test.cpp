// Database handle tests: creation and the configuration operations with
// their checks and messages, items returned under the DBT memory flags
// and from damaged pages, and opens of files that are no database, of
// the wrong type or with a damaged metadata page.
#include "db_test_util.h"

#include <functional>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>

using namespace dbtest;

namespace {

// A handle on an application environment (locks, log, cache, txns).
struct Handle {
	PageEnv e;
	DB *dbp = nullptr;

	Handle()
	{
		EXPECT_EQ(e.open_ret, 0);
		EXPECT_EQ(db_create(&dbp, e.dbenv.get(), 0), 0);
	}
	~Handle()
	{
		if (dbp != nullptr) {
			EXPECT_EQ(dbp->close(dbp, 0), 0) << e.cap.all_errors();
		}
	}
	std::string last_error() const
	{
		return e.cap.errors.empty() ? "" : e.cap.errors.back();
	}
};

} // namespace

TEST(DbHandle, CreateRefusesFlagsAndCountsTheHandle)
{
	PageEnv e;
	ASSERT_EQ(e.open_ret, 0);
	DB *dbp = (DB *)1;
	EXPECT_EQ(db_create(&dbp, e.dbenv.get(), 1), EINVAL);
	EXPECT_EQ(dbp, nullptr);
	EXPECT_TRUE(e.cap.has_error("illegal flag specified to db_create"));

	ASSERT_EQ(db_create(&dbp, e.dbenv.get(), 0), 0);
	EXPECT_EQ(e.env()->db_ref, 1);
	EXPECT_EQ(dbp->get_env(dbp), e.dbenv.get());
	uint32_t ps = 1;
	EXPECT_EQ(dbp->get_pagesize(dbp, &ps), 0);
	EXPECT_EQ(ps, 0u);
	EXPECT_EQ(dbp->am_allowed, 0xFu);
	// Every slot of the operation table is filled.
	void (**slot)(void) = (void (**)(void))&dbp->associate;
	for (; slot <= (void (**)(void))&dbp->dump; ++slot)
		EXPECT_NE(*slot, nullptr);
	EXPECT_EQ(dbp->put(dbp, NULL, NULL, NULL, 0), EINVAL);
	EXPECT_TRUE(e.cap.has_error(
	    "DB->put: method not permitted before handle's open method"));
	EXPECT_EQ(dbp->close(dbp, 0), 0);
	EXPECT_EQ(e.env()->db_ref, 0);
}

// One row: a call on a new handle, its result and its message ("": none).
struct ConfigCase {
	const char *what;
	std::function<int(DB *)> call;
	int ret;
	const char *message;
};

TEST(DbHandle, ConfigurationChecksAndMessages)
{
	const ConfigCase cases[] = {
		{ "511", [](DB *d) { return d->set_pagesize(d, 511); }, EINVAL,
		    "page sizes may not be smaller than 512" },
		{ "0", [](DB *d) { return d->set_pagesize(d, 0); }, EINVAL,
		    "page sizes may not be smaller than 512" },
		{ "65537", [](DB *d) { return d->set_pagesize(d, 65537); },
		    EINVAL, "page sizes may not be larger than 65536" },
		{ "1536", [](DB *d) { return d->set_pagesize(d, 1536); },
		    EINVAL, "page sizes must be a power-of-2" },
		{ "512", [](DB *d) { return d->set_pagesize(d, 512); }, 0, "" },
		{ "65536", [](DB *d) { return d->set_pagesize(d, 65536); }, 0,
		    "" },
		{ "unassigned flag",
		    [](DB *d) { return d->set_flags(d, 0x400); }, EINVAL,
		    "illegal flag specified to DB->set_flags" },
		{ "encrypt without a password",
		    [](DB *d) { return d->set_flags(d, DB_ENCRYPT); }, EINVAL,
		    "Database environment not configured for encryption" },
		{ "lorder 1111", [](DB *d) { return d->set_lorder(d, 1111); },
		    EINVAL, "unsupported byte order, only big and little-endian "
		    "supported" },
		{ "B-tree then recno",
		    [](DB *d) {
			    int r = __db_am_consistency_check(d,
				AM_ALLOW_BTREE);
			    return r != 0 ? r : __db_am_consistency_check(d,
				AM_ALLOW_QUEUE | AM_ALLOW_RECNO);
		    }, EINVAL, "call implies an access method which is "
		    "inconsistent with previous calls" },
		{ "queue/recno then recno",
		    [](DB *d) {
			    int r = __db_am_consistency_check(d,
				AM_ALLOW_QUEUE | AM_ALLOW_RECNO);
			    return r != 0 ? r : __db_am_consistency_check(d,
				AM_ALLOW_RECNO);
		    }, 0, "" },
		{ "recnum then dup_compare on recno",
		    [](DB *d) {
			    int r = d->set_flags(d, DB_RENUMBER);
			    return r != 0 ? r :
				d->set_dup_compare(d, nullptr);
		    }, EINVAL, "call implies an access method" },
		{ "cache size on an application environment",
		    [](DB *d) { return d->set_cachesize(d, 0, 1 << 20, 1); },
		    EINVAL, "DB->set_cachesize: method not permitted when "
		    "environment specified" },
		{ "encrypt on an application environment",
		    [](DB *d) { return d->set_encrypt(d, "pw", 0); }, EINVAL,
		    "DB->set_encrypt: method not permitted when environment "
		    "specified" },
		{ "create dir not listed",
		    [](DB *d) { return d->set_create_dir(d, "nowhere"); },
		    EINVAL, "Directory nowhere not in environment list." },
		{ "type before open",
		    [](DB *d) { DBTYPE t; return d->get_type(d, &t); }, EINVAL,
		    "DB->get_type: method not permitted before handle's open "
		    "method" },
		{ "dbname before open",
		    [](DB *d) { return d->get_dbname(d, NULL, NULL); }, EINVAL,
		    "DB->get_dbname: method not permitted before handle's open "
		    "method" },
		{ "open flags before open",
		    [](DB *d) { uint32_t f; return d->get_open_flags(d, &f); },
		    EINVAL, "DB->get_open_flags: method not permitted before" },
		{ "byteswapped before open",
		    [](DB *d) { int s; return d->get_byteswapped(d, &s); },
		    EINVAL, "DB->get_byteswapped: method not permitted before" },
		// Misuse is reported, and the answer is "no", not 22.
		{ "get_multiple before open",
		    [](DB *d) { return d->get_multiple(d); }, 0,
		    "DB->get_multiple: method not permitted before" },
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.what);
		Handle h;
		uint32_t before = h.dbp->flags, allowed = h.dbp->am_allowed;
		EXPECT_EQ(c.call(h.dbp), c.ret) << h.e.cap.all_errors();
		if (c.message[0] == '\0')
			EXPECT_TRUE(h.e.cap.errors.empty())
			    << h.e.cap.all_errors();
		else
			EXPECT_TRUE(h.e.cap.has_error(c.message))
			    << h.e.cap.all_errors();
		if (c.ret != 0 && strstr(c.what, "then") == nullptr) {
			EXPECT_EQ(h.dbp->flags, before);
			EXPECT_EQ(h.dbp->am_allowed, allowed);
		}
	}
}

TEST(DbHandle, FlagsMapAndReadBack)
{
	Handle h;
	DB *d = h.dbp;
	uint32_t f = 0;
	ASSERT_EQ(d->set_flags(d, DB_DUPSORT | DB_CHKSUM), 0);
	EXPECT_EQ(d->flags & (DB_AM_DUP | DB_AM_DUPSORT | DB_AM_CHKSUM),
	    (uint32_t)(DB_AM_DUP | DB_AM_DUPSORT | DB_AM_CHKSUM));
	EXPECT_EQ(d->am_allowed, (uint32_t)(AM_ALLOW_BTREE | AM_ALLOW_HASH));
	ASSERT_EQ(d->get_flags(d, &f), 0);
	EXPECT_EQ(f, (uint32_t)(DB_DUP | DB_DUPSORT | DB_CHKSUM));

	int lorder = 0, host = __db_isbigendian() ? 4321 : 1234;
	ASSERT_EQ(d->get_lorder(d, &lorder), 0);
	EXPECT_EQ(lorder, host);
	ASSERT_EQ(d->set_lorder(d, host == 1234 ? 4321 : 1234), 0);
	ASSERT_EQ(d->get_lorder(d, &lorder), 0);
	EXPECT_EQ(lorder, host == 1234 ? 4321 : 1234);
	ASSERT_EQ(d->set_lorder(d, 0), 0);
	EXPECT_FALSE(d->flags & DB_AM_SWAP);

	// A private environment takes the environment's settings.
	DB *p = nullptr;
	ASSERT_EQ(db_create(&p, NULL, 0), 0);
	ASSERT_EQ(p->set_cachesize(p, 0, 1 << 20, 1), 0);
	uint32_t gb = 9, b = 0;
	int n = 0;
	ASSERT_EQ(p->get_cachesize(p, &gb, &b, &n), 0);
	EXPECT_EQ(gb, 0u);
	EXPECT_GE(b, 1u << 20);
	ASSERT_EQ(p->set_encrypt(p, "secret", DB_ENCRYPT_AES), 0);
	ASSERT_EQ(p->get_flags(p, &f), 0);
	EXPECT_EQ(f, (uint32_t)(DB_ENCRYPT | DB_CHKSUM));
	EXPECT_EQ(p->close(p, 0), 0);
}

// -------------------------------------------------------------------------
// Items returned to the caller.

namespace {

struct CopyCase {
	const char *what;
	uint32_t flags, ulen, doff, dlen, size;	// DBT before the call
	bool has_buffer;			// data points at buf
	int ret;
	std::string want;			// bytes returned
	uint32_t want_size;
};

} // namespace

TEST(DbReturn, DbtMemoryFlags)
{
	const std::string item = "0123456789";
	const CopyCase cases[] = {
		{ "usermem too small", DB_DBT_USERMEM, 4, 0, 0, 0, true,
		    DB_BUFFER_SMALL, "", 10 },
		{ "usermem fits", DB_DBT_USERMEM, 10, 0, 0, 0, true, 0, item,
		    10 },
		{ "usermem no buffer", DB_DBT_USERMEM, 10, 0, 0, 0, false,
		    DB_BUFFER_SMALL, "", 10 },
		{ "partial inside", DB_DBT_USERMEM | DB_DBT_PARTIAL, 10, 5, 3, 0,
		    true, 0, "567", 3 },
		{ "partial past the end", DB_DBT_USERMEM | DB_DBT_PARTIAL, 10,
		    12, 3, 0, true, 0, "", 0 },
		{ "partial at the tail", DB_DBT_USERMEM | DB_DBT_PARTIAL, 10, 8,
		    3, 0, true, 0, "89", 2 },
		{ "malloc", DB_DBT_MALLOC, 0, 0, 0, 0, false, 0, item, 10 },
		{ "realloc grows", DB_DBT_REALLOC, 0, 0, 0, 0, false, 0, item,
		    10 },
		{ "engine buffer", 0, 0, 0, 0, 0, false, 0, item, 10 },
	};
	PageEnv e;
	ASSERT_EQ(e.open_ret, 0);
	for (const auto &c : cases) {
		SCOPED_TRACE(c.what);
		char buf[16];
		memset(buf, '-', sizeof(buf));
		DBT d;
		memset(&d, 0, sizeof(d));
		d.flags = c.flags;
		d.ulen = c.ulen;
		d.doff = c.doff;
		d.dlen = c.dlen;
		d.size = c.size;
		d.data = c.has_buffer ? buf : nullptr;
		void *mem = nullptr;
		uint32_t memsize = 0;
		EXPECT_EQ(__db_copy_to_user_dbt(e.env(), &d, item.data(),
		    (uint32_t)item.size(), &mem, &memsize), c.ret);
		EXPECT_EQ(d.size, c.want_size);
		if (c.ret == 0) {
			EXPECT_EQ(std::string((char *)d.data, d.size), c.want);
		} else if (c.has_buffer) {
			EXPECT_EQ(std::string(buf, 4), "----");
		}
		if (c.flags == 0) {
			EXPECT_EQ(d.data, mem);
		}
		if (c.flags & (DB_DBT_MALLOC | DB_DBT_REALLOC))
			__os_ufree(e.env(), d.data);
		__os_free(e.env(), mem);
	}
}

TEST(DbReturn, BuffersAreReusedAndGrown)
{
	PageEnv e;
	ASSERT_EQ(e.open_ret, 0);
	// The engine's buffer: reused for a smaller item, grown for a larger.
	void *mem = nullptr;
	uint32_t memsize = 0;
	DBT d;
	memset(&d, 0, sizeof(d));
	ASSERT_EQ(__db_copy_to_user_dbt(e.env(), &d, "", 0, &mem, &memsize), 0);
	EXPECT_EQ(mem, nullptr);
	ASSERT_EQ(__db_copy_to_user_dbt(e.env(), &d, "abcdef", 6, &mem,
	    &memsize), 0);
	void *first = d.data;
	ASSERT_EQ(__db_copy_to_user_dbt(e.env(), &d, "xy", 2, &mem, &memsize),
	    0);
	EXPECT_EQ(d.data, first);
	EXPECT_EQ(memsize, 6u);
	std::string big(100, 'b');
	ASSERT_EQ(__db_copy_to_user_dbt(e.env(), &d, big.data(), 100, &mem,
	    &memsize), 0);
	EXPECT_EQ(memsize, 100u);
	EXPECT_EQ(std::string((char *)d.data, d.size), big);
	__os_free(e.env(), mem);

	// Realloc decides by the size left from the last call, not ulen.
	memset(&d, 0, sizeof(d));
	d.flags = DB_DBT_REALLOC;
	d.data = malloc(20);
	d.size = 20;
	void *kept = d.data;
	ASSERT_EQ(__db_copy_to_user_dbt(e.env(), &d, big.data(), 15, NULL,
	    NULL), 0);
	EXPECT_EQ(d.data, kept);
	EXPECT_EQ(d.size, 15u);
	free(d.data);

	// No memory flag and no buffer of the caller's: EINVAL.
	memset(&d, 0, sizeof(d));
	EXPECT_EQ(__db_copy_to_user_dbt(e.env(), &d, "a", 1, NULL, NULL),
	    EINVAL);
}

TEST(DbReturn, ItemsFromPagesAndDamagedPages)
{
	PageEnv e;
	ASSERT_EQ(e.open_ret, 0);
	Db d(e, "a.db");
	DBC *dbc = d.cursor();
	std::vector<uint8_t> page(512, 0);
	PAGE *p = (PAGE *)page.data();
	P_INIT(p, 512, 1, 0, 0, 1, P_LBTREE);
	// One on-page item "hello" at the end of the page.
	uint32_t off = 512 - BLEAF_PSIZE(5);
	BLEAF *bk = (BLEAF *)(page.data() + off);
	bk->len = 5;
	bk->type = B_ONPAGE;
	memcpy(bk->data, "hello", 5);
	P_INP(d.dbp, p)[0] = (uint16_t)off;
	NUM_ENT(p) = 1;
	HOFFSET(p) = (uint16_t)off;

	void *mem = nullptr;
	uint32_t memsize = 0;
	DBT out;
	memset(&out, 0, sizeof(out));
	ASSERT_EQ(__db_return_item(dbc, p, 0, &out, &mem, &memsize), 0);
	EXPECT_EQ(std::string((char *)out.data, out.size), "hello");

	// Damage from a file is the page-format error, never a read past
	// the page: a length past the end, an offset off the page, a slot
	// beyond the entries, an unknown page type.
	const std::vector<std::function<void()>> damage = {
		[&] { bk->len = 400; },
		[&] { P_INP(d.dbp, p)[0] = 600; },
		[&] { NUM_ENT(p) = 0; },
		[&] { TYPE(p) = P_OVERFLOW; },
	};
	for (size_t i = 0; i < damage.size(); ++i) {
		SCOPED_TRACE(i);
		PageEnv pe;
		ASSERT_EQ(pe.open_ret, 0);
		Db pd(pe, "b.db");
		DBC *pc = pd.cursor();
		std::vector<uint8_t> copy = page;
		p = (PAGE *)copy.data();
		bk = (BLEAF *)(copy.data() + off);
		damage[i]();
		EXPECT_EQ(__db_return_item(pc, p, 0, &out, &mem, &memsize),
		    DB_RUNRECOVERY);
		EXPECT_TRUE(pe.cap.has_error("illegal page type or format"))
		    << pe.cap.all_errors();
		EXPECT_EQ(__dbc_close_int(pc), 0);
		pd.drop();
	}
	__os_free(e.env(), mem);
	EXPECT_EQ(__dbc_close_int(dbc), 0);
}

// -------------------------------------------------------------------------
// Open.

// A B-tree metadata page of 512-byte pages with one field changed.
static std::string
meta_with(size_t off, const void *v, size_t len)
{
	std::string f = meta_only_file(512, 1);
	memcpy(&f[off], v, len);
	return f;
}

TEST(DbOpen, FilesThatAreNoDatabaseOrOfAnotherType)
{
	const uint32_t ps1000 = 1000, v7 = 7, v10 = 10;
	const uint8_t chksum = 1;
	struct Case {
		const char *what;
		std::string file;
		DBTYPE type;
		int ret;
		const char *message;
	};
	const Case cases[] = {
		{ "text file", std::string(600, 'x'), DB_UNKNOWN, EINVAL,
		    "__db_meta_setup: f.db: unexpected file type or format" },
		{ "zero magic", std::string(512, '\0'), DB_BTREE, EINVAL,
		    "unexpected file type or format" },
		{ "short file", std::string(10, 'x'), DB_BTREE, EINVAL,
		    "unexpected file type or format" },
		{ "B-tree opened as hash", meta_only_file(512, 1), DB_HASH,
		    EINVAL, "unexpected file type or format" },
		// The buffer pool refuses a page size the file is no multiple of.
		{ "absurd page size", meta_with(20, &ps1000, 4), DB_BTREE,
		    EINVAL, "file size not a multiple of the pagesize" },
		// The checksum bit set over contents that do not match it.
		{ "damaged checksummed metadata", meta_with(26, &chksum, 1),
		    DB_BTREE, EINVAL, "f.db: metadata page checksum error" },
		{ "old version", meta_with(16, &v7, 4), DB_UNKNOWN,
		    DB_OLDVERSION,
		    "f.db: btree version 7 requires a version upgrade" },
		{ "unknown version", meta_with(16, &v10, 4), DB_BTREE, EINVAL,
		    "f.db: unsupported btree version: 10" },
		// A B-tree metadata page naming no root page.
		{ "B-tree file", meta_only_file(512, 1), DB_UNKNOWN,
		    DB_RUNRECOVERY, "page 0: illegal page type or format" },
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.what);
		Handle h;
		envtest::write_file(h.e.home.path() + "/f.db", c.file);
		EXPECT_EQ(h.dbp->open(h.dbp, NULL, "f.db", NULL, c.type, 0, 0),
		    c.ret);
		EXPECT_TRUE(h.e.cap.has_error(c.message))
		    << h.e.cap.all_errors();
		if (strcmp(c.what, "B-tree file") == 0) {
			DBTYPE t;
			ASSERT_EQ(h.dbp->get_type(h.dbp, &t), 0);
			EXPECT_EQ(t, DB_BTREE);
		}
	}
}

TEST(DbOpen, TemporaryDatabasesNeedCreateAndAType)
{
	Handle h;
	EXPECT_EQ(h.dbp->open(h.dbp, NULL, NULL, NULL, DB_BTREE, 0, 0),
	    ENOENT);
	EXPECT_TRUE(h.e.cap.has_error(
	    "DB_CREATE must be specified to create databases."));
	Handle u;
	EXPECT_EQ(u.dbp->open(u.dbp, NULL, NULL, NULL, DB_UNKNOWN, DB_CREATE,
	    0), EINVAL);
	EXPECT_TRUE(u.e.cap.has_error(
	    "DB_UNKNOWN type specified with DB_CREATE or DB_TRUNCATE"));
	Handle m;
	EXPECT_EQ(m.dbp->open(m.dbp, NULL, "missing.db", NULL, DB_BTREE, 0,
	    0), ENOENT);
	// After an open, however it ended, the handle can only be closed.
	EXPECT_EQ(m.dbp->set_pagesize(m.dbp, 4096), EINVAL);
}

// In an environment that tracks its threads, a close that writes dirty
// pages back (taking their latches, which only a thread known to be
// inside the library may take) marks the thread inside and then outside,
// of a handle opened and written in this thread or in another; opened
// again, the file holds every pair.
TEST(DbClose, WritesPagesBackInAnEnvironmentTrackingItsThreads)
{
	for (bool other_thread : {false, true}) {
		SCOPED_TRACE(other_thread ? "written in another thread" : "");
		TempDir home;
		Captured cap;
		Env dbenv{&cap};
		ASSERT_EQ(dbenv->set_thread_count(dbenv.get(), 8), 0);
		ASSERT_EQ(dbenv->open(dbenv.get(), home.path().c_str(),
		    OPEN_FLAGS | DB_THREAD, 0), 0) << cap.all_errors();
		DB *dbp = nullptr;
		ASSERT_EQ(db_create(&dbp, dbenv.get(), 0), 0);
		ASSERT_EQ(dbp->open(dbp, NULL, "c.db", NULL, DB_BTREE,
		    DB_CREATE | DB_THREAD, 0644), 0) << cap.all_errors();
		auto load = [dbp] {
			for (int i = 0; i < 200; ++i) {
				std::string k = "key" + std::to_string(i);
				DBT key = dbt_of(k), data = dbt_of(k);
				EXPECT_EQ(dbp->put(dbp, NULL, &key, &data, 0),
				    0);
			}
		};
		if (other_thread)
			std::thread(load).join();
		else
			load();
		EXPECT_EQ(dbp->close(dbp, 0), 0) << cap.all_errors();
		ASSERT_EQ(db_create(&dbp, dbenv.get(), 0), 0);
		ASSERT_EQ(dbp->open(dbp, NULL, "c.db", NULL, DB_BTREE, 0, 0),
		    0);
		BT_STATISTICS *st = nullptr;
		ASSERT_EQ(dbp->stat(dbp, NULL, &st, 0), 0);
		EXPECT_EQ(st->st_key_count, 200u);
		free(st);
		EXPECT_EQ(dbp->close(dbp, 0), 0) << cap.all_errors();
	}
}

// A logged page change in a process that dies before its pages reach the
// file is redone by the environment's recovery, which opens the file for
// the registration it finds in the log.
TEST(DbOpen, RecoveryRedoesALoggedPageChangeAfterACrash)
{
	TempDir home;
	envtest::write_file(home.path() + "/a.db", meta_only_file(512, 7));
	fflush(NULL);
	pid_t pid = fork();
	ASSERT_GE(pid, 0);
	if (pid == 0) {
		DB_ENV *dbenv;
		DB *dbp;
		DB_TXN *txn;
		DBC *dbc;
		PAGE *h;
		uint32_t lid;
		const char item[] = "redone by recovery";
		DBT v;
		memset(&v, 0, sizeof(v));
		v.data = (void *)item;
		v.size = sizeof(item);
		int ok = db_env_create(&dbenv, 0) == 0 &&
		    dbenv->open(dbenv, home.path().c_str(), OPEN_FLAGS, 0) == 0;
		ENV *env = ok ? dbenv->env : NULL;
		ok = ok && __db_handle_create(&dbp, env, 0) == 0;
		if (ok)
			dbp->type = DB_BTREE;
		ok = ok && __db_file_open(dbp, "a.db", 0) == 0 &&
		    __lock_allocate_id(env, &lid, &dbp->locker) == 0 &&
		    __dbreg_handle_fname_create(dbp, "a.db", NULL, 0) == 0 &&
		    __dbreg_new_fileid(env, dbp->log_filename, dbp, NULL,
		    DBREG_OP_OPEN) == 0 &&
		    dbenv->txn_begin(dbenv, NULL, &txn, 0) == 0 &&
		    __db_cursor_int(dbp, NULL, txn, 0, &dbc) == 0 &&
		    __db_page_new(dbc, P_LBTREE, NULL, &h) == 0 &&
		    __db_item_insert(dbc, h, 0, BLEAF_PSIZE(v.size), NULL,
		    &v) == 0 &&
		    __memp_fput(dbp->cache_file, NULL, h,
		    DB_PRIORITY_UNCHANGED) == 0 &&
		    __dbc_close_int(dbc) == 0 && txn->commit(txn, 0) == 0;
		// The crash: nothing is flushed or closed.
		_exit(ok ? 0 : 1);
	}
	int status = 0;
	ASSERT_EQ(waitpid(pid, &status, 0), pid);
	ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
	// The page never reached the file.
	EXPECT_EQ(envtest::read_file(home.path() + "/a.db").size(), 512u);

	Captured cap;
	{
		Env dbenv{&cap};
		ASSERT_EQ(dbenv->open(dbenv.get(), home.path().c_str(),
		    OPEN_FLAGS | DB_RECOVER, 0), 0) << cap.all_errors();
	}
	std::string f = envtest::read_file(home.path() + "/a.db");
	ASSERT_EQ(f.size(), 1024u) << cap.all_errors();
	const PAGE *p = (const PAGE *)(f.data() + 512);
	EXPECT_EQ(TYPE(p), P_LBTREE);
	EXPECT_EQ(NUM_ENT(p), 1u);
	EXPECT_NE(f.find("redone by recovery", 512), std::string::npos);
}
