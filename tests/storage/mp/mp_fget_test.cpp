// Page get and put: missing pages, creation with the clear length, the file
// limit, the last page, double puts, the release priority arithmetic and
// the clock reset, pin records and the mapped-page address.
#include "mp_test_util.h"
#include "mp/mp_int.h"

#include <atomic>
#include <thread>
#include <vector>

using namespace mptest;

namespace {

// A cache file of `pages' 4096-byte pages, page i filled with byte 'a' + i.
class PagedFile : public ::testing::Test {
protected:
	void SetUp() override
	{
		ASSERT_EQ(env.open_ret, 0) << env.cap.all_errors();
		path = env.file("p.db");
		std::ofstream f(path, std::ios::binary);
		for (int i = 0; i < 4; ++i) {
			std::string page(4096, (char)('a' + i));
			f.write(page.data(), 4096);
		}
	}
	Env env;
	std::string path;
};

struct GetCase {
	const char *name;
	db_pgno_t pgno;
	uint32_t flags;
	uint32_t clear_len;
	uint32_t max_bytes;		// set_maxsize before open, 0 = none
	int want_ret;
	const char *want_msg;
	db_pgno_t want_pgno;
	db_pgno_t want_last;
};

class GetTable : public PagedFile,
    public ::testing::WithParamInterface<GetCase> {};

TEST_P(GetTable, FindsCreatesOrRefuses)
{
	const GetCase &c = GetParam();
	File f(env);
	ASSERT_EQ(f->set_clear_len(f.get(), c.clear_len), 0);
	if (c.max_bytes != 0) {
		ASSERT_EQ(f->set_maxsize(f.get(), 0, c.max_bytes), 0);
	}
	ASSERT_EQ(f.open(path.c_str(), 0, 4096), 0);
	db_pgno_t pgno = c.pgno;
	void *p = nullptr;
	int ret = f->get(f.get(), &pgno, nullptr, c.flags, &p);
	ASSERT_EQ(ret, c.want_ret) << env.cap.all_errors();
	if (c.want_msg != nullptr) {
		EXPECT_TRUE(env.cap.has_error(c.want_msg)) << env.cap.all_errors();
	}
	db_pgno_t last;
	ASSERT_EQ(f->get_last_pgno(f.get(), &last), 0);
	EXPECT_EQ(last, c.want_last);
	if (ret != 0) {
		EXPECT_EQ(p, nullptr);
		EXPECT_EQ(f->pin_count, 0u);
		return;
	}
	EXPECT_EQ(pgno, c.want_pgno);
	const uint8_t *b = (const uint8_t *)p;
	if (pgno <= 3) {
		EXPECT_EQ(b[0], 'a' + pgno);
	} else {
		// A created page: clear_len zero bytes, the rest 0xDB.
		for (uint32_t i = 0; i < 4096; ++i)
			ASSERT_EQ(b[i], i < c.clear_len ? 0 : 0xdb) << i;
		EXPECT_TRUE(F_ISSET(BH_OF_PAGE(p), BH_DIRTY | BH_DIRTY_CREATE));
	}
	EXPECT_EQ(f->pin_count, 1u);
	EXPECT_EQ(f->put(f.get(), p, DB_PRIORITY_UNCHANGED, 0), 0);
	EXPECT_EQ(f->pin_count, 0u);
	EXPECT_EQ(BH_OF_PAGE(p)->ref, 0u);
}

INSTANTIATE_TEST_SUITE_P(Cache, GetTable, ::testing::Values(
    GetCase{"existing", 2, 0, 0, 0, 0, nullptr, 2, 3},
    GetCase{"missing", 5, 0, 0, 0, DB_PAGE_NOTFOUND, nullptr, 0, 3},
    GetCase{"create_clear16", 5, DB_MPOOL_CREATE, 16, 0, 0, nullptr, 5, 5},
    GetCase{"create_unset_clear", 6, DB_MPOOL_CREATE, 0, 0, 0, nullptr,
	6, 6},
    GetCase{"new", 0, DB_MPOOL_NEW, 0, 0, 0, nullptr, 4, 4},
    GetCase{"last", 0, DB_MPOOL_LAST_PAGE, 0, 0, 0, nullptr, 3, 3},
    GetCase{"new_at_limit", 0, DB_MPOOL_NEW, 0, 3 * 4096, ENOSPC,
	"p.db: file limited to 3 pages", 0, 3},
    GetCase{"create_past_limit", 9, DB_MPOOL_CREATE, 0, 8 * 4096, ENOSPC,
	"p.db: file limited to 8 pages", 0, 3},
    GetCase{"bad_combination", 1, DB_MPOOL_CREATE | DB_MPOOL_DIRTY, 0, 0,
	EINVAL, "memp_fget", 0, 3}),
    [](const ::testing::TestParamInfo<GetCase> &i) {
	    return std::string(i.param.name);
    });

TEST_F(PagedFile, DirtyOnReadOnlyHandleRefused)
{
	File f(env);
	ASSERT_EQ(f.open(path.c_str(), DB_RDONLY | DB_NOMMAP, 4096), 0);
	db_pgno_t pgno = 1;
	void *p = nullptr;
	EXPECT_EQ(f->get(f.get(), &pgno, nullptr, DB_MPOOL_DIRTY, &p), EINVAL);
	EXPECT_TRUE(env.cap.has_error("p.db: dirty flag set for readonly file page"));
}

TEST_F(PagedFile, GetBeforeOpenRefused)
{
	File f(env);
	db_pgno_t pgno = 0;
	void *p;
	EXPECT_EQ(f->get(f.get(), &pgno, nullptr, 0, &p), EINVAL);
	EXPECT_TRUE(env.cap.has_error(
	    "DB_MPOOLFILE->get: method not permitted before handle's open method"));
}

// The second put of a page got once panics the environment.
TEST_F(PagedFile, DoublePutPanics)
{
	File f(env);
	File g(env);
	ASSERT_EQ(f.open(path.c_str(), 0, 4096), 0);
	ASSERT_EQ(g.open(path.c_str(), 0, 4096), 0);
	db_pgno_t pgno = 1, pg2 = 2;
	void *p, *q;
	ASSERT_EQ(f->get(f.get(), &pgno, nullptr, 0, &p), 0);
	ASSERT_EQ(g->get(g.get(), &pg2, nullptr, 0, &q), 0);
	ASSERT_EQ(f->put(f.get(), p, DB_PRIORITY_UNCHANGED, 0), 0);
	// The handle's pin count still covers g's page: the buffer check fires.
	++f->pin_count;
	EXPECT_EQ(f->put(f.get(), p, DB_PRIORITY_UNCHANGED, 0), DB_RUNRECOVERY);
	EXPECT_TRUE(env.cap.has_error("p.db: page 1: unpinned page returned"))
	    << env.cap.all_errors();
	EXPECT_EQ(f->put(f.get(), q, DB_PRIORITY_UNCHANGED, 0), DB_RUNRECOVERY);
	f->pin_count = 0;
	g->pin_count = 0;
	// Let the handles and the environment close despite the panic.
	ASSERT_EQ(env->set_flags(env.get(), DB_NOPANIC, 1), 0);
}

TEST_F(PagedFile, MorePutsThanGetsPanics)
{
	File f(env);
	ASSERT_EQ(f.open(path.c_str(), 0, 4096), 0);
	db_pgno_t pgno = 1;
	void *p;
	ASSERT_EQ(f->get(f.get(), &pgno, nullptr, 0, &p), 0);
	ASSERT_EQ(f->put(f.get(), p, DB_PRIORITY_UNCHANGED, 0), 0);
	EXPECT_EQ(f->put(f.get(), p, DB_PRIORITY_UNCHANGED, 0), DB_RUNRECOVERY);
	EXPECT_TRUE(env.cap.has_error("p.db: more pages returned than retrieved"));
	ASSERT_EQ(env->set_flags(env.get(), DB_NOPANIC, 1), 0);
}

// Closing a handle that still pins a page reports the count and panics.
TEST_F(PagedFile, CloseWithPinnedPagePanics)
{
	File f(env);
	ASSERT_EQ(f.open(path.c_str(), 0, 4096), 0);
	db_pgno_t pgno = 2;
	void *p;
	ASSERT_EQ(f->get(f.get(), &pgno, nullptr, 0, &p), 0);
	BH *bhp = BH_OF_PAGE(p);
	EXPECT_EQ(__memp_file_close(f.get(), 0), DB_RUNRECOVERY);
	f.forget();
	EXPECT_TRUE(env.cap.has_error("p.db: close: 1 blocks left pinned"))
	    << env.cap.all_errors();
	// Give the page back by hand so that the environment can close.
	__atomic_sub_fetch(&bhp->ref, 1, __ATOMIC_ACQ_REL);
	ASSERT_EQ(MUTEX_UNLOCK(env.env(), bhp->mtx_buf), 0);
	ASSERT_EQ(env->set_flags(env.get(), DB_NOPANIC, 1), 0);
}

// Pages of a cache with several regions spread over all of them, and every
// page is found again in the region its hash names.
TEST(CacheRegions, PagesSpreadOverRegions)
{
	EnvConfig cfg;
	cfg.bytes = 3 * 1024 * 1024;
	cfg.ncache = 3;
	Env env(cfg);
	ASSERT_EQ(env.open_ret, 0) << env.cap.all_errors();
	File f(env);
	ASSERT_EQ(f.open(env.file("r.db").c_str(), DB_CREATE, 4096), 0);
	uint32_t per_region[3] = {0, 0, 0};
	for (db_pgno_t i = 1; i <= 300; ++i) {
		db_pgno_t pgno = 0;
		void *p;
		ASSERT_EQ(f->get(f.get(), &pgno, nullptr, DB_MPOOL_NEW, &p), 0);
		ASSERT_EQ(pgno, i);
		*(db_pgno_t *)p = pgno;
		BH *bhp = BH_OF_PAGE(p);
		REGINFO *infop;
		uint32_t bucket;
		ASSERT_EQ(__memp_bucket_lookup(env.env(), f.mfp(), pgno, &infop,
		    nullptr, &bucket), 0);
		EXPECT_EQ(infop, &env.dbmp()->reginfo[bhp->region]);
		EXPECT_EQ(bucket, bhp->bucket);
		++per_region[bhp->region];
		ASSERT_EQ(f->put(f.get(), p, DB_PRIORITY_UNCHANGED, 0), 0);
	}
	for (uint32_t r : per_region)
		EXPECT_GT(r, 50u);
	for (db_pgno_t i = 1; i <= 300; ++i) {
		db_pgno_t pgno = i;
		void *p;
		ASSERT_EQ(f->get(f.get(), &pgno, nullptr, 0, &p), 0);
		EXPECT_EQ(*(db_pgno_t *)p, i);
		ASSERT_EQ(f->put(f.get(), p, DB_PRIORITY_UNCHANGED, 0), 0);
	}
}

// A fifth pin by one thread grows its pin records from 4 to 8.
TEST(CachePins, PinRecordsGrow)
{
	EnvConfig cfg;
	cfg.thread_count = 20;
	Env env(cfg);
	ASSERT_EQ(env.open_ret, 0) << env.cap.all_errors();
	std::string path = env.file("p.db");
	make_file(path, 4 * 4096);
	File f(env);
	ASSERT_EQ(f.open(path.c_str(), 0, 4096), 0);
	DB_THREAD_INFO *ip = nullptr;
	ASSERT_EQ(__env_enter(env.env(), &ip), 0);
	ASSERT_NE(ip, nullptr);
	__env_leave(env.env(), ip);
	std::vector<void *> pages;
	for (db_pgno_t i = 0; i < 6; ++i) {
		db_pgno_t pgno = i;
		void *p;
		ASSERT_EQ(f->get(f.get(), &pgno, nullptr, DB_MPOOL_CREATE, &p),
		    0);
		pages.push_back(p);
	}
	EXPECT_EQ(ip->dbth_pincount, 6);
	EXPECT_EQ(ip->dbth_pinslots, 8);
	for (void *p : pages)
		ASSERT_EQ(f->put(f.get(), p, DB_PRIORITY_UNCHANGED, 0), 0);
	EXPECT_EQ(ip->dbth_pincount, 0);
}

// Gets of a mapped file from several threads at once: each returns the
// page's place in the mapping, and the file's and the cache's counts of
// pages from a mapping add up every one of them (each thread counts in
// its own line; a statistics call folds them).
TEST_F(PagedFile, MappedGetsOfManyThreadsAreAllCounted)
{
	const int THREADS = 4, GETS = 5000;
	File f(env);
	ASSERT_EQ(f.open(path.c_str(), DB_RDONLY, 4096), 0);
	ASSERT_NE(f->addr, nullptr);
	std::atomic<int> wrong{0};
	std::vector<std::thread> ts;
	for (int t = 0; t < THREADS; ++t)
		ts.emplace_back([&, t] {
			for (int i = 0; i < GETS; ++i) {
				db_pgno_t pgno = (db_pgno_t)((i + t) % 4);
				void *p = nullptr;
				if (f->get(f.get(), &pgno, nullptr, 0, &p) != 0 ||
				    p != (uint8_t *)f->addr + pgno * 4096 ||
				    *(char *)p != (char)('a' + pgno) ||
				    f->put(f.get(), p, DB_PRIORITY_UNCHANGED,
				    0) != 0)
					++wrong;
			}
		});
	for (auto &t : ts)
		t.join();
	EXPECT_EQ(wrong.load(), 0);
	DB_MPOOL_STAT *gsp = nullptr;
	DB_MPOOL_FSTAT **fsp = nullptr;
	ASSERT_EQ(env->memp_stat(env.get(), &gsp, &fsp, 0), 0);
	EXPECT_EQ(gsp->st_mapped, (uint32_t)(THREADS * GETS));
	ASSERT_NE(fsp[0], nullptr);
	EXPECT_EQ(fsp[0]->st_mapped, (uint32_t)(THREADS * GETS));
	EXPECT_EQ(gsp->st_hits + gsp->st_misses, 0u);
	free(gsp);
	free(fsp);
}

// The address of a mapped page is computed in 64 bits: a page past 4GB of
// the mapping is not folded back into its first 4GB.  The mapping is a
// stand-in; the page is never touched.
TEST_F(PagedFile, MappedPageAddressIn64Bits)
{
	File f(env);
	ASSERT_EQ(f.open(path.c_str(), DB_RDONLY, 4096), 0);
	ASSERT_NE(f->addr, nullptr);
	void *real = f->addr;
	size_t real_len = f->len;
	db_pgno_t saved_last = f.mfp()->orig_last_pgno;
	static char base[1];
	f->addr = base;
	f->len = (size_t)1 << 40;
	f.mfp()->orig_last_pgno = 0xFFFFFF;
	db_pgno_t pgno = (1u << 20) + 5;	// 4GB + 20KB into the file
	void *p = nullptr;
	ASSERT_EQ(f->get(f.get(), &pgno, nullptr, 0, &p), 0);
	EXPECT_EQ((uintptr_t)p - (uintptr_t)base,
	    (uint64_t)((1u << 20) + 5) * 4096);
	EXPECT_EQ(f->put(f.get(), p, DB_PRIORITY_UNCHANGED, 0), 0);
	f->addr = real;
	f->len = real_len;
	f.mfp()->orig_last_pgno = saved_last;
}

// Release priorities on a region whose page count is 1000.
struct PriCase {
	const char *name;
	DB_CACHE_PRIORITY file_pri;
	DB_CACHE_PRIORITY put_pri;
	bool dirty;
	uint32_t lru;
	uint32_t want;		// relative to want_base
	int64_t delta;
	bool absolute;		// want is the exact priority
};

class PriorityTable : public PagedFile,
    public ::testing::WithParamInterface<PriCase> {};

TEST_P(PriorityTable, SetsReleasePriority)
{
	const PriCase &c = GetParam();
	File f(env);
	ASSERT_EQ(f.open(path.c_str(), 0, 4096), 0);
	ASSERT_EQ(f->set_priority(f.get(), c.file_pri), 0);
	db_pgno_t pgno = 1;
	void *p;
	ASSERT_EQ(f->get(f.get(), &pgno, nullptr,
	    c.dirty ? DB_MPOOL_DIRTY : 0, &p), 0);
	MPOOL *c_mp = env.mp0();
	c_mp->stat.st_page_count = 1000;
	c_mp->lru_count = c.lru;
	ASSERT_EQ(f->put(f.get(), p, c.put_pri, 0), 0);
	BH *bhp = BH_OF_PAGE(p);
	if (c.absolute) {
		EXPECT_EQ(bhp->priority, c.want);
	} else {
		EXPECT_EQ((int64_t)bhp->priority, (int64_t)c.lru + c.delta);
	}
	EXPECT_EQ(c_mp->lru_count, c.lru + 1);
}

INSTANTIATE_TEST_SUITE_P(Cache, PriorityTable, ::testing::Values(
    PriCase{"high_clean", DB_PRIORITY_DEFAULT, DB_PRIORITY_HIGH, false,
	5000, 0, 100, false},
    PriCase{"default_dirty", DB_PRIORITY_DEFAULT, DB_PRIORITY_DEFAULT, true,
	5000, 0, 100, false},
    PriCase{"low_clean", DB_PRIORITY_DEFAULT, DB_PRIORITY_LOW, false,
	5000, 0, -500, false},
    PriCase{"low_clean_small_clock", DB_PRIORITY_DEFAULT, DB_PRIORITY_LOW,
	false, 400, 0, 0, false},
    PriCase{"very_high_clean", DB_PRIORITY_DEFAULT, DB_PRIORITY_VERY_HIGH,
	false, 5000, 0, 1000, false},
    PriCase{"unchanged_uses_file", DB_PRIORITY_HIGH,
	DB_PRIORITY_UNCHANGED, false, 5000, 0, 100, false},
    PriCase{"very_low_put", DB_PRIORITY_DEFAULT, DB_PRIORITY_VERY_LOW,
	true, 5000, 0, 0, true},
    PriCase{"very_low_file", DB_PRIORITY_VERY_LOW, DB_PRIORITY_HIGH, false,
	5000, 0, 0, true},
    PriCase{"no_overflow", DB_PRIORITY_DEFAULT, DB_PRIORITY_VERY_HIGH,
	false, 0xFFFFFF00U, 0, 0, false}),
    [](const ::testing::TestParamInfo<PriCase> &i) {
	    return std::string(i.param.name);
    });

// The clock at 0xFFFFFFFE: the first release of the next page brought in
// resets it to 0x3FFFFFFF and lowers every priority above the step by the
// step; releasing a resident page again leaves the clock alone.
TEST_F(PagedFile, ClockResetLowersPriorities)
{
	File f(env);
	ASSERT_EQ(f.open(path.c_str(), 0, 4096), 0);
	void *pages[3];
	for (db_pgno_t i = 0; i < 3; ++i) {
		db_pgno_t pgno = i;
		ASSERT_EQ(f->get(f.get(), &pgno, nullptr, 0, &pages[i]), 0);
		ASSERT_EQ(f->put(f.get(), pages[i], DB_PRIORITY_UNCHANGED, 0),
		    0);
	}
	BH_OF_PAGE(pages[0])->priority = 0xF0000000U;
	BH_OF_PAGE(pages[1])->priority = 0x100;
	MPOOL *c_mp = env.mp0();
	c_mp->stat.st_page_count = 0;
	c_mp->lru_count = 0xFFFFFFFEU;
	db_pgno_t pgno = 2;
	void *p;
	ASSERT_EQ(f->get(f.get(), &pgno, nullptr, 0, &p), 0);
	ASSERT_EQ(f->put(f.get(), p, DB_PRIORITY_UNCHANGED, 0), 0);
	EXPECT_EQ(c_mp->lru_count, 0xFFFFFFFEU);
	pgno = 3;
	ASSERT_EQ(f->get(f.get(), &pgno, nullptr, DB_MPOOL_CREATE, &p), 0);
	ASSERT_EQ(f->put(f.get(), p, DB_PRIORITY_UNCHANGED, 0), 0);
	EXPECT_EQ(c_mp->lru_count, 0x3FFFFFFFU);
	EXPECT_EQ(BH_OF_PAGE(pages[0])->priority, 0x30000000U);
	EXPECT_EQ(BH_OF_PAGE(pages[1])->priority, 0x100U);
	EXPECT_EQ(BH_OF_PAGE(p)->priority, 0x3FFFFFFEU);
	EXPECT_EQ(c_mp->lru_reset_bucket, 0u);
}

// Dirtying a page got for reading, and back.
TEST_F(PagedFile, MakeDirtyAndDowngrade)
{
	File f(env);
	ASSERT_EQ(f.open(path.c_str(), 0, 4096), 0);
	db_pgno_t pgno = 1;
	void *p;
	ASSERT_EQ(f->get(f.get(), &pgno, nullptr, 0, &p), 0);
	BH *bhp = BH_OF_PAGE(p);
	EXPECT_FALSE(F_ISSET(bhp, BH_DIRTY | BH_EXCLUSIVE));
	void *addr = p;
	ASSERT_EQ(__memp_make_dirty(f.get(), &addr, nullptr, nullptr,
	    DB_PRIORITY_UNCHANGED, 0), 0);
	EXPECT_EQ(addr, p);
	EXPECT_TRUE(F_ISSET(bhp, BH_DIRTY));
	EXPECT_TRUE(F_ISSET(bhp, BH_EXCLUSIVE));
	ASSERT_EQ(__memp_downgrade_shared(f.get(), p), 0);
	EXPECT_FALSE(F_ISSET(bhp, BH_EXCLUSIVE));
	EXPECT_EQ(f.mfp()->file_written, 1);
	ASSERT_EQ(f->put(f.get(), p, DB_PRIORITY_UNCHANGED, 0), 0);
}

// Freeing pages: an unshared buffer goes away, a shared one is marked.
TEST_F(PagedFile, FreeAndTruncate)
{
	File f(env);
	ASSERT_EQ(f.open(path.c_str(), 0, 4096), 0);
	for (db_pgno_t i = 4; i <= 9; ++i) {
		db_pgno_t pgno = i;
		void *p;
		ASSERT_EQ(f->get(f.get(), &pgno, nullptr, DB_MPOOL_CREATE, &p),
		    0);
		ASSERT_EQ(f->put(f.get(), p, DB_PRIORITY_UNCHANGED, 0), 0);
	}
	EXPECT_EQ(f.mfp()->block_count, 6u);
	EXPECT_EQ(__memp_file_truncate(f.get(), nullptr, nullptr, 12, 0),
	    EINVAL);
	EXPECT_TRUE(env.cap.has_error("Truncate beyond the end of file"));
	EXPECT_EQ(__memp_file_truncate(f.get(), nullptr, nullptr, 12,
	    MP_TRUNCATE_IN_RECOVERY), 0);
	ASSERT_EQ(__memp_file_truncate(f.get(), nullptr, nullptr, 5, 0), 0);
	db_pgno_t last;
	ASSERT_EQ(f->get_last_pgno(f.get(), &last), 0);
	EXPECT_EQ(last, 4u);
	EXPECT_EQ(f.mfp()->block_count, 1u);
	db_pgno_t pgno = 6;
	void *p;
	EXPECT_EQ(f->get(f.get(), &pgno, nullptr, 0, &p), DB_PAGE_NOTFOUND);
}

} // namespace
