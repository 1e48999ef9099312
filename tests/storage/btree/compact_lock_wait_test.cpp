// A compaction moving a page to the free list's head does not wait for
// the head's lock with the page latched: while another locker holds that
// lock the move finds no page, the compaction goes on without moving,
// and a later one moves pages once the lock is free.
#include "../db/db_test_util.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

using namespace dbtest;

namespace {

// The pages of the free list, from the meta page's head.
std::vector<db_pgno_t>
free_pages(DB *dbp)
{
	std::vector<db_pgno_t> list;
	db_pgno_t pgno = meta_page_copy<DB_META_HDR>(dbp).free;
	while (pgno != PGNO_INVALID && list.size() < 10000) {
		list.push_back(pgno);
		PAGE *p = nullptr;
		db_pgno_t n = pgno;
		EXPECT_EQ(__memp_page_get(dbp->cache_file, &n, nullptr,
		    nullptr, 0, &p), 0);
		if (p == nullptr)
			break;
		pgno = NEXT_PGNO(p);
		EXPECT_EQ(__memp_fput(dbp->cache_file, nullptr, p,
		    DB_PRIORITY_UNCHANGED), 0);
	}
	return list;
}

TEST(CompactLockWait, FreeListHeadLockedElsewhere)
{
	ThreadEnv e;
	ASSERT_EQ(e.open_ret, 0);
	DB_ENV *env = e.dbenv.get();
	DB *dbp = nullptr;
	ASSERT_EQ(db_create(&dbp, env, 0), 0);
	ASSERT_EQ(dbp->set_pagesize(dbp, 512), 0);
	ASSERT_EQ(dbp->open(dbp, nullptr, "c.db", nullptr, DB_BTREE,
	    DB_CREATE | DB_THREAD | DB_AUTO_COMMIT, 0644), 0)
	    << e.cap.all_errors();
	const unsigned N = 2000, GONE = 1500;
	const std::string v(40, 'v');
	for (unsigned i = 0; i < N; ++i) {
		std::string k = numbered_key(i);
		ASSERT_EQ(kvtest::put(dbp, nullptr, k, v), 0);
	}
	// The low keys' leaves, the file's first pages, go to the free list.
	for (unsigned i = 0; i < GONE; ++i) {
		std::string k = numbered_key(i);
		DBT key = dbt_of(k);
		ASSERT_EQ(dbp->del(dbp, nullptr, &key, 0), 0);
	}
	const std::vector<db_pgno_t> freed = free_pages(dbp);
	ASSERT_FALSE(freed.empty());

	// Another locker reads every free page, as readers that followed
	// old links to them would: whichever the compaction takes first
	// (it sorts the list), its lock is held.
	DB_MPOOLFILE *mpf = dbp->get_mpf(dbp);
	uint32_t locker = 0;
	ASSERT_EQ(env->lock_id(env, &locker), 0);
	std::vector<DB_LOCK> locks(freed.size());
	for (size_t i = 0; i < freed.size(); ++i) {
		DB_LOCK_ILOCK obj;
		memset(&obj, 0, sizeof(obj));
		obj.pgno = freed[i];
		obj.type = DB_PAGE_LOCK;
		ASSERT_EQ(mpf->get_fileid(mpf, obj.fileid), 0);
		DBT objdbt;
		memset(&objdbt, 0, sizeof(objdbt));
		objdbt.data = &obj;
		objdbt.size = sizeof(obj);
		ASSERT_EQ(env->lock_get(env, locker, 0, &objdbt, DB_LOCK_READ,
		    &locks[i]), 0);
	}

	std::atomic<bool> done{false};
	int ret = -1;
	DB_COMPACT c1;
	memset(&c1, 0, sizeof(c1));
	std::thread compactor([&] {
		ret = dbp->compact(dbp, nullptr, nullptr, nullptr, &c1,
		    DB_COMPACT_SHRINK, nullptr);
		done = true;
	});
	// Bounded: a compaction waiting for the lock is let go after 30
	// seconds, and the test fails.
	for (int i = 0; i < 3000 && !done; ++i)
		std::this_thread::sleep_for(std::chrono::milliseconds(10));
	const bool finished = done.load();
	EXPECT_TRUE(finished) << "the compaction waited for the head's lock";
	for (DB_LOCK &l : locks)
		ASSERT_EQ(env->lock_put(env, &l), 0);
	compactor.join();
	EXPECT_EQ(ret, 0) << e.cap.all_errors();
	EXPECT_EQ(env->lock_id_free(env, locker), 0);

	// With the lock free the pages move down and the file shrinks.
	DB_COMPACT c2;
	memset(&c2, 0, sizeof(c2));
	ASSERT_EQ(dbp->compact(dbp, nullptr, nullptr, nullptr, &c2,
	    DB_COMPACT_SHRINK, nullptr), 0) << e.cap.all_errors();
	EXPECT_GT(c2.pages_truncated, 0u);
	EXPECT_EQ(count_records(dbp), (int)(N - GONE));
	EXPECT_EQ(dbp->close(dbp, 0), 0);
}

}  // namespace
