// Torn pages of checksummed 4 KiB pages: a disk writes 512-byte sectors
// whole, so a page written after the last sync may reach it in part.  A
// page whose sectors were lost, the first (its header then reads as a
// never-written hole) or a later one, must be reported as damage naming
// the page when it is read (by recovery or after it): never used as an
// empty page, never giving a walk that quietly ends short.  One row per
// access method and sector.
#include "db_test_util.h"
#include "../support/storage_support.h"
#include "../support/crash_harness.h"

#include <string.h>

using namespace dbtest;

namespace {

const uint32_t PGSIZE = 4096, SECTOR = 512;

struct Row {
	DBTYPE type;
	uint32_t sector;	// The sector of the page that never reached disk.
};

const Row ROWS[] = {
	{DB_BTREE, 0}, {DB_BTREE, 5},
	{DB_HASH, 0}, {DB_HASH, 5},
	{DB_RECNO, 0}, {DB_RECNO, 5},
	{DB_QUEUE, 0}, {DB_QUEUE, 5},
};

int
open_db(DB_ENV *dbenv, DBTYPE type, uint32_t flags, DB **dbpp)
{
	DB *dbp = nullptr;
	int ret = db_create(&dbp, dbenv, 0);
	if (ret != 0)
		return ret;
	EXPECT_EQ(dbp->set_pagesize(dbp, PGSIZE), 0);
	EXPECT_EQ(dbp->set_flags(dbp, DB_CHKSUM), 0);
	if (type == DB_QUEUE) {
		EXPECT_EQ(dbp->set_re_len(dbp, 64), 0);
	}
	if ((ret = dbp->open(dbp, nullptr, "torn.db", nullptr, type,
	    flags | DB_AUTO_COMMIT, 0644)) != 0) {
		(void)dbp->close(dbp, 0);
		return ret;
	}
	*dbpp = dbp;
	return 0;
}

// The key of record i: a string, or a record number.
std::string
key_of(DBTYPE type, uint32_t i)
{
	if (type == DB_BTREE || type == DB_HASH)
		return "key" + std::to_string(i);
	db_recno_t r = i + 1;
	return std::string((const char *)&r, sizeof(r));
}

TEST(TornPage, ReadReportsTheDamagedPageNeverUsesIt)
{
	for (const Row &row : ROWS) {
		SCOPED_TRACE(std::to_string((int)row.type) + " sector " +
		    std::to_string(row.sector));
		kvtest::TempDir home;
		const uint32_t n = 300;
		{
			DB_ENV *dbenv = nullptr;
			ASSERT_EQ(db_env_create(&dbenv, 0), 0);
			ASSERT_EQ(dbenv->open(dbenv, home.path().c_str(),
			    OPEN_FLAGS, 0), 0);
			DB *dbp = nullptr;
			ASSERT_EQ(open_db(dbenv, row.type, DB_CREATE, &dbp), 0);
			for (uint32_t i = 0; i < n; ++i) {
				std::string k = key_of(row.type, i);
				std::string v(40, (char)('a' + i % 26));
				DBT key = dbt_of(k), data = dbt_of(v);
				ASSERT_EQ(dbp->put(dbp, nullptr, &key, &data,
				    0), 0);
			}
			ASSERT_EQ(dbp->close(dbp, 0), 0);
			ASSERT_EQ(dbenv->txn_checkpoint(dbenv, 0, 0, 0), 0);
			ASSERT_EQ(dbenv->close(dbenv, 0), 0);
		}
		// The first well-filled page whose sector holds bytes loses
		// that sector.
		std::string path = home.file("torn.db");
		std::string bytes = crashtest::file_bytes(path);
		ASSERT_GE(bytes.size(), 3 * PGSIZE);
		auto nonzero = [&](size_t from, size_t len) {
			size_t nz = 0;
			for (size_t i = from; i < from + len; ++i)
				nz += bytes[i] != 0;
			return nz;
		};
		uint32_t pgno = 0;
		for (uint32_t p = 1; p < bytes.size() / PGSIZE && pgno == 0;
		    ++p)
			if (nonzero(p * PGSIZE, PGSIZE) > PGSIZE / 4 &&
			    nonzero(p * PGSIZE + row.sector * SECTOR, SECTOR) >
			    64)
				pgno = p;
		ASSERT_NE(pgno, 0u);
		memset(&bytes[pgno * PGSIZE + row.sector * SECTOR], 0, SECTOR);
		{
			std::ofstream out(path, std::ios::binary |
			    std::ios::trunc);
			out.write(bytes.data(), (std::streamsize)bytes.size());
		}

		kvtest::Captured cap;
		DB_ENV *dbenv = nullptr;
		ASSERT_EQ(db_env_create(&dbenv, 0), 0);
		kvtest::capture_into(dbenv, &cap);
		// Recovery makes the cache afresh: the page is read from disk.
		int ret = dbenv->open(dbenv, home.path().c_str(), OPEN_FLAGS |
		    DB_RECOVER, 0);
		DB *dbp = nullptr;
		if (ret == 0)
			ret = open_db(dbenv, row.type, 0, &dbp);
		uint32_t seen = 0;
		if (ret == 0) {
			DBC *c = nullptr;
			ASSERT_EQ(dbp->cursor(dbp, nullptr, &c, 0), 0);
			DBT k, d;
			memset(&k, 0, sizeof(k));
			memset(&d, 0, sizeof(d));
			while ((ret = c->get(c, &k, &d, DB_NEXT)) == 0)
				++seen;
			(void)c->close(c);
			(void)dbp->close(dbp, 0);
		}
		// The walk does not end as if the database were whole.
		EXPECT_NE(ret, DB_NOTFOUND) << seen << " of " << n
		    << " records walked, the torn page taken as sound";
		EXPECT_TRUE(cap.has_error("checksum error: page " +
		    std::to_string(pgno))) << cap.all_errors();
		(void)dbenv->set_flags(dbenv, DB_NOPANIC, 1);
		(void)dbenv->close(dbenv, 0);
	}
}

} // namespace
