// A free of a file's last page cuts the file at once; a checkpoint's
// write that races the free can put the freed page on the disk before the
// cut, and a crash before the file's next sync keeps the page and loses
// the cut.  Recovery must end the file where the free did: a later
// extension to that page logs it as new, and the records after it must
// find it so.
#include <gtest/gtest.h>

#include <filesystem>

#include "kdb_int.h"
#include "../support/log_records.h"
#include "../support/scratch_env.h"

using namespace kvtest;

namespace {

const uint32_t PSIZE = 4096;
const uint32_t ENV_FLAGS = DB_CREATE | DB_INIT_LOCK | DB_INIT_LOG |
    DB_INIT_MPOOL | DB_INIT_TXN;

int
open_db(DB_ENV *dbenv, DB **dbpp)
{
	DB *dbp = nullptr;
	int ret = db_create(&dbp, dbenv, 0);
	if (ret != 0)
		return ret;
	(void)dbp->set_pagesize(dbp, PSIZE);
	if ((ret = dbp->open(dbp, nullptr, "cut.db", nullptr, DB_BTREE,
	    DB_CREATE | DB_AUTO_COMMIT, 0600)) != 0) {
		(void)dbp->close(dbp, 0);
		return ret;
	}
	*dbpp = dbp;
	return 0;
}

uint32_t
last_pgno(DB *dbp)
{
	db_pgno_t last = 0;
	EXPECT_EQ(dbp->get_mpf(dbp)->get_last_pgno(dbp->get_mpf(dbp), &last),
	    0);
	return last;
}

TEST(LostCut, AFreedLastPageOnDiskAfterItsCutWasLost)
{
	ScratchOptions o;
	o.flags = ENV_FLAGS;
	ScratchEnv e(o);
	ASSERT_EQ(e.open_ret, 0) << e.cap.all_errors();
	DB *dbp = nullptr;
	ASSERT_EQ(open_db(e.get(), &dbp), 0);
	std::string k = "key", big1(2000, 'a'), big2(2000, 'b');
	DBT kd = dbt_of(k), d1 = dbt_of(big1), d2 = dbt_of(big2);

	// The item's overflow page is the file's last; its delete frees it
	// and cuts the file; the put after extends the file to it again.
	ASSERT_EQ(dbp->put(dbp, nullptr, &kd, &d1, DB_AUTO_COMMIT), 0);
	uint32_t p = last_pgno(dbp);
	ASSERT_EQ(dbp->del(dbp, nullptr, &kd, DB_AUTO_COMMIT), 0);
	ASSERT_EQ(last_pgno(dbp), p - 1);
	ASSERT_EQ(dbp->put(dbp, nullptr, &kd, &d2, DB_AUTO_COMMIT), 0);
	ASSERT_EQ(last_pgno(dbp), p);
	ASSERT_EQ(e->log_flush(e.get(), nullptr), 0);

	DB_LSN freed = {0, 0};
	for (const LogRec &r : log_records(e.get()))
		if ((r.type() == DB___db_pg_free ||
		    r.type() == DB___db_pg_freedata) && r.u32(20) == p)
			freed = r.lsn;
	ASSERT_NE(freed.file, 0u) << "no free of page " << p;

	// The crash: the files as they are, without the cache's pages,
	// and the freed page as the free left it.
	TempDir crash;
	for (const auto &f : std::filesystem::directory_iterator(e.home())) {
		std::string n = f.path().filename().string();
		if (n.compare(0, 4, "log.") == 0 || n == "cut.db")
			std::filesystem::copy_file(f.path(), crash.file(n));
	}
	std::string file = read_file(crash.file("cut.db"));
	if (file.size() < (size_t)(p + 1) * PSIZE)
		file.resize((size_t)(p + 1) * PSIZE);
	PAGE *pg = (PAGE *)&file[(size_t)p * PSIZE];
	memset(pg, 0, PSIZE);
	P_INIT(pg, PSIZE, p, PGNO_INVALID, PGNO_INVALID, 0, P_INVALID);
	LSN(pg) = freed;
	write_file(crash.file("cut.db"), file);
	(void)dbp->close(dbp, 0);

	ScratchOptions ro;
	ro.flags = ENV_FLAGS | DB_RECOVER;
	ro.home = crash.path();
	ScratchEnv r(ro);
	ASSERT_EQ(r.open_ret, 0) << r.cap.all_errors();
	DB *rdb = nullptr;
	ASSERT_EQ(open_db(r.get(), &rdb), 0);
	DBT got;
	memset(&got, 0, sizeof(got));
	ASSERT_EQ(rdb->get(rdb, nullptr, &kd, &got, 0), 0);
	EXPECT_EQ(std::string((const char *)got.data, got.size), big2);
	EXPECT_EQ(last_pgno(rdb), p);
	ASSERT_EQ(rdb->close(rdb, 0), 0);
	DB *v = nullptr;
	ASSERT_EQ(db_create(&v, r.get(), 0), 0);
	EXPECT_EQ(v->verify(v, "cut.db", nullptr, nullptr, 0), 0)
	    << r.cap.all_errors();
}

} // namespace
