// DB->open of files that are not databases, of types outside the four and
// of temporary databases, and the settings a created file hands back: each
// refusal is a defined code with a message naming what was wrong.
#include "db_test_util.h"

#include <fcntl.h>
#include <unistd.h>

namespace {

using dbtest::PageEnv;
using envtest::read_file;
using envtest::write_file;

// Overwrite len bytes of path at off with byte b.
void
fill_bytes(const std::string &path, off_t off, size_t len, char b)
{
	std::string f = read_file(path);
	ASSERT_LE((size_t)off + len, f.size());
	memset(&f[off], b, len);
	write_file(path, f);
}

// A small B-tree file of a few records, then closed.
void
make_btree(PageEnv &e, const char *name, uint32_t pgsize, bool chksum)
{
	DB *dbp = nullptr;
	ASSERT_EQ(db_create(&dbp, e.dbenv.get(), 0), 0);
	ASSERT_EQ(dbp->set_pagesize(dbp, pgsize), 0);
	if (chksum) {
		ASSERT_EQ(dbp->set_flags(dbp, DB_CHKSUM), 0);
	}
	ASSERT_EQ(dbp->open(dbp, nullptr, name, nullptr, DB_BTREE,
	    DB_CREATE | DB_AUTO_COMMIT, 0600), 0);
	for (int i = 0; i < 20; i++) {
		char k[16];
		snprintf(k, sizeof(k), "k%03d", i);
		DBT key, data;
		memset(&key, 0, sizeof(key));
		memset(&data, 0, sizeof(data));
		key.data = k;
		key.size = (uint32_t)strlen(k);
		data.data = k;
		data.size = key.size;
		ASSERT_EQ(dbp->put(dbp, nullptr, &key, &data, DB_AUTO_COMMIT),
		    0);
	}
	ASSERT_EQ(dbp->close(dbp, 0), 0);
}

int
open_file(PageEnv &e, const char *name, DBTYPE type, uint32_t flags = 0)
{
	DB *dbp = nullptr;
	EXPECT_EQ(db_create(&dbp, e.dbenv.get(), 0), 0);
	int ret = dbp->open(dbp, nullptr, name, nullptr, type, flags, 0600);
	(void)dbp->close(dbp, 0);
	return ret;
}

// A file whose metadata page was damaged is refused as no database of
// this engine: EINVAL with the file named, never another code (EBADF, or
// the -1 of a failed checksum).
TEST(DbOpenCheck, DamagedMetadataPageIsNotADatabase)
{
	struct Case {
		const char *what;
		bool chksum;
		off_t off;
		size_t len;
		char b;
	} cases[] = {
		{ "zeroed metadata page", false, 0, 512, 0 },
		{ "zeroed metadata page, checksummed", true, 0, 512, 0 },
		{ "flipped free-list word, checksummed", true, 32, 1, 0x5a },
		{ "flipped key count, checksummed", true, 76, 1, 0x33 },
		{ "flipped page size, checksummed", true, 20, 1, 0x02 },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.what);
		PageEnv e;
		ASSERT_EQ(e.open_ret, 0);
		make_btree(e, "m.db", 512, c.chksum);
		ASSERT_EQ(e.dbenv->memp_sync(e.dbenv.get(), nullptr), 0);
		// Nothing of the file stays cached: close and reopen the env.
		ASSERT_EQ(e.dbenv.close(), 0);
		fill_bytes(e.home.file("m.db"), c.off, c.len, c.b);
		envtest::Captured cap;
		envtest::Env again(&cap);
		ASSERT_EQ(again->open(again.get(), e.home.path().c_str(),
		    dbtest::OPEN_FLAGS, 0), 0);
		for (DBTYPE t : { DB_UNKNOWN, DB_BTREE }) {
			DB *dbp = nullptr;
			ASSERT_EQ(db_create(&dbp, again.get(), 0), 0);
			cap.errors.clear();
			EXPECT_EQ(dbp->open(dbp, nullptr, "m.db", nullptr, t, 0,
			    0600), EINVAL);
			EXPECT_TRUE(cap.has_error("m.db")) << cap.all_errors();
			(void)dbp->close(dbp, 0);
		}
	}
}

// An empty file opened read-only cannot be built in place as the empty
// file of a creator that died is: it is no database, EINVAL naming it
// (not the EBADF of a write to a read-only handle).
TEST(DbOpenCheck, EmptyFileOpenedReadOnlyIsNotADatabase)
{
	for (DBTYPE t : { DB_UNKNOWN, DB_BTREE, DB_HASH, DB_RECNO,
	    DB_QUEUE }) {
		SCOPED_TRACE(t);
		PageEnv e;
		ASSERT_EQ(e.open_ret, 0);
		write_file(e.home.file("z.db"), "");
		e.cap.errors.clear();
		EXPECT_EQ(open_file(e, "z.db", t, DB_RDONLY), EINVAL);
		EXPECT_TRUE(e.cap.has_error("z.db")) << e.cap.all_errors();
		EXPECT_EQ(read_file(e.home.file("z.db")).size(), 0u);
	}
}

// A type outside the four (and DB_UNKNOWN with DB_CREATE) is refused by
// the open's own check, with its text.
TEST(DbOpenCheck, UnknownTypeIsRefusedByTheOpen)
{
	PageEnv e;
	ASSERT_EQ(e.open_ret, 0);
	struct Case {
		int type;
		uint32_t flags;
		const char *text;
	} cases[] = {
		{ 9, DB_CREATE, "unknown type: 9" },
		{ 9, 0, "unknown type: 9" },
		{ 0, DB_CREATE, "unknown type: 0" },
		{ DB_UNKNOWN, DB_CREATE,
		  "DB_UNKNOWN type specified with DB_CREATE or DB_TRUNCATE" },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.text);
		e.cap.errors.clear();
		EXPECT_EQ(open_file(e, "t.db", (DBTYPE)c.type, c.flags), EINVAL);
		EXPECT_TRUE(e.cap.has_error(c.text)) << e.cap.all_errors();
		EXPECT_FALSE(e.cap.has_error("Invalid type"));
		EXPECT_FALSE(envtest::exists(e.home.file("t.db")));
	}
}

// A temporary database (no file name) opens in a transactional
// environment without a transaction, and works: it is not logged.  As
// an abort could not take its changes back, it takes no transactions, even
// when it was opened in one.
TEST(DbOpenCheck, TemporaryDatabaseOpensWithoutTransaction)
{
	PageEnv e;
	ASSERT_EQ(e.open_ret, 0);
	for (bool txnal : { false, true })
	for (DBTYPE t : { DB_BTREE, DB_HASH, DB_RECNO, DB_QUEUE }) {
		SCOPED_TRACE(std::to_string(t) + (txnal ? " in a txn" : ""));
		DB *dbp = nullptr;
		ASSERT_EQ(db_create(&dbp, e.dbenv.get(), 0), 0);
		if (t == DB_QUEUE) {
			ASSERT_EQ(dbp->set_re_len(dbp, 8), 0);
		}
		e.cap.errors.clear();
		ASSERT_EQ(dbp->open(dbp, nullptr, nullptr, nullptr, t,
		    DB_CREATE | (txnal ? DB_AUTO_COMMIT : 0), 0600), 0)
		    << e.cap.all_errors();
		DB_LSN before, after;
		ASSERT_EQ(__log_current_lsn(e.env(), &before, nullptr,
		    nullptr), 0);
		for (db_recno_t r = 1; r <= 3; r++) {
			DBT key, data;
			memset(&key, 0, sizeof(key));
			memset(&data, 0, sizeof(data));
			key.data = &r;
			key.size = sizeof(r);
			data.data = (void *)"value";
			data.size = 5;
			if (txnal) {
				DB_TXN *tx = e.begin();
				EXPECT_EQ(dbp->put(dbp, tx, &key, &data, 0),
				    EINVAL);
				EXPECT_TRUE(e.cap.has_error("Transaction "
				    "specified for a non-transactional "
				    "database"));
				EXPECT_EQ(tx->abort(tx), 0);
			}
			EXPECT_EQ(dbp->put(dbp, nullptr, &key, &data, 0), 0)
			    << e.cap.all_errors();
			DBT got;
			memset(&got, 0, sizeof(got));
			EXPECT_EQ(dbp->get(dbp, nullptr, &key, &got, 0), 0);
			EXPECT_EQ(memcmp(got.data, "value", 5), 0);
		}
		ASSERT_EQ(__log_current_lsn(e.env(), &after, nullptr,
		    nullptr), 0);
		EXPECT_EQ(log_compare(&before, &after), 0);
		EXPECT_EQ(dbp->close(dbp, 0), 0);
	}
}

// The settings a created hash file keeps are read back from it.
TEST(DbOpenCheck, HashNelemReadsBackFromTheFile)
{
	PageEnv e;
	ASSERT_EQ(e.open_ret, 0);
	DB *dbp = nullptr;
	ASSERT_EQ(db_create(&dbp, e.dbenv.get(), 0), 0);
	ASSERT_EQ(dbp->set_h_nelem(dbp, 1000), 0);
	ASSERT_EQ(dbp->set_h_ffactor(dbp, 10), 0);
	ASSERT_EQ(dbp->open(dbp, nullptr, "h.db", nullptr, DB_HASH,
	    DB_CREATE | DB_AUTO_COMMIT, 0600), 0);
	uint32_t n = 0, ff = 0;
	EXPECT_EQ(dbp->get_h_nelem(dbp, &n), 0);
	EXPECT_EQ(n, 100u);
	EXPECT_EQ(dbp->get_h_ffactor(dbp, &ff), 0);
	EXPECT_EQ(ff, 10u);
	ASSERT_EQ(dbp->close(dbp, 0), 0);
	ASSERT_EQ(db_create(&dbp, e.dbenv.get(), 0), 0);
	ASSERT_EQ(dbp->open(dbp, nullptr, "h.db", nullptr, DB_HASH, 0, 0600),
	    0);
	EXPECT_EQ(dbp->get_h_nelem(dbp, &n), 0);
	EXPECT_EQ(n, 100u);
	ASSERT_EQ(dbp->close(dbp, 0), 0);
}

} // namespace

