// A free-threaded handle counts its cache pins per thread stripe: pages
// got on one thread and put back on another still add up to no pins at
// close, and a pin left at close is reported with its count, as for a
// handle of one thread.
#include "db_test_util.h"
#include "mp/mp_int.h"

#include <thread>

using namespace dbtest;

namespace {

DB *
open_db(DB_ENV *dbenv, uint32_t flags)
{
	DB *dbp = nullptr;
	EXPECT_EQ(db_create(&dbp, dbenv, 0), 0);
	EXPECT_EQ(dbp->open(dbp, NULL, "p.db", NULL, DB_BTREE, DB_CREATE |
	    DB_AUTO_COMMIT | flags, 0644), 0);
	return dbp;
}

} // namespace

TEST(DbPinStripes, PagesPutOnAnotherThreadLeaveNoPins)
{
	ThreadEnv e;
	ASSERT_EQ(e.open_ret, 0);
	for (uint32_t flags : {0u, (uint32_t)DB_THREAD}) {
		SCOPED_TRACE(flags);
		DB *dbp = open_db(e.dbenv.get(), flags);
		EXPECT_EQ((dbp->cache_file->flags & MP_PIN_STRIPED) != 0,
		    flags == DB_THREAD);
		for (int i = 0; i < 50; ++i) {
			std::string k = "key" + std::to_string(i);
			ASSERT_EQ(kvtest::put(dbp, NULL, k, k), 0);
		}
		// Each page is got on one thread and put on the next.
		DB_MPOOLFILE *mpf = dbp->cache_file;
		std::vector<void *> pages(6);
		for (int t = 0; t < 6; ++t)
			std::thread([&, t] {
				if (t > 0) {
					EXPECT_EQ(mpf->put(mpf, pages[t - 1],
					    DB_PRIORITY_UNCHANGED, 0), 0);
				}
				db_pgno_t pgno = 0;
				EXPECT_EQ(mpf->get(mpf, &pgno, NULL, 0,
				    &pages[t]), 0);
			}).join();
		EXPECT_EQ(__memp_handle_pins(mpf), 1);
		std::thread([&] {
			EXPECT_EQ(mpf->put(mpf, pages[5],
			    DB_PRIORITY_UNCHANGED, 0), 0);
		}).join();
		EXPECT_EQ(__memp_handle_pins(mpf), 0);
		EXPECT_EQ(dbp->close(dbp, 0), 0);
	}
	EXPECT_EQ(e.cap.all_errors().find("pinned"), std::string::npos);
}

TEST(DbPinStripes, PinLeftAtCloseIsReported)
{
	ThreadEnv e;
	ASSERT_EQ(e.open_ret, 0);
	DB *dbp = open_db(e.dbenv.get(), DB_THREAD);
	DB_MPOOLFILE *mpf = dbp->cache_file;
	db_pgno_t pgno = 0;
	void *page = nullptr;
	std::thread([&] {
		EXPECT_EQ(mpf->get(mpf, &pgno, NULL, 0, &page), 0);
	}).join();
	EXPECT_EQ(__memp_handle_pins(mpf), 1);
	// The handle closes its cache file with the page still pinned.
	(void)e.dbenv->set_flags(e.dbenv.get(), DB_NOPANIC, 1);
	EXPECT_NE(dbp->close(dbp, 0), 0);
	EXPECT_NE(e.cap.all_errors().find("close: 1 blocks left pinned"),
	    std::string::npos) << e.cap.all_errors();
}
