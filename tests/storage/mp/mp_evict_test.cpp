// Buffer allocation and eviction: a cache much smaller than the data keeps
// every change (dirty pages are written when they are evicted, clean ones
// reread), leaves no pin behind, and reports a failing eviction write as the
// write's error instead of hiding it behind "unable to allocate space".
#include "mp_test_util.h"
#include "mp/mp_int.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <random>
#include <thread>
#include <vector>

using namespace mptest;

namespace {

// The byte at offset i of page pgno in round r.
uint8_t
pattern(db_pgno_t pgno, size_t i, int r)
{
	return (uint8_t)(pgno * 131 + i * 7 + r * 29);
}

void
fill(void *page, size_t pagesize, db_pgno_t pgno, int r)
{
	auto *p = static_cast<uint8_t *>(page);
	for (size_t i = 0; i < pagesize; ++i)
		p[i] = pattern(pgno, i, r);
}

// The first offset where the page differs from round r, or -1.
long
mismatch(const void *page, size_t pagesize, db_pgno_t pgno, int r)
{
	auto *p = static_cast<const uint8_t *>(page);
	for (size_t i = 0; i < pagesize; ++i)
		if (p[i] != pattern(pgno, i, r))
			return (long)i;
	return -1;
}

// fn of every buffer, every version, of every cache region.
template <class F>
void
each_buffer(DB_MPOOL *dbmp, F fn)
{
	MPOOL *mp = MP_MPOOL0(dbmp);
	for (uint32_t r = 0; r < mp->nreg; ++r) {
		REGINFO *infop = &dbmp->reginfo[r];
		MPOOL *c_mp = (MPOOL *)infop->primary;
		DB_MPOOL_BUCKET *hp = MP_HTAB(infop);
		for (uint32_t b = 0; b < c_mp->htab_buckets; ++b, ++hp)
			for (BH *bhp = BH_FIRST(hp); bhp != nullptr;
			    bhp = BH_NEXT(bhp))
				for (BH *v = bhp; v != nullptr; v = BH_OLDER(v))
					fn(v);
	}
}

// Pins held on any buffer of any cache region.
uint32_t
pins_held(DB_MPOOL *dbmp)
{
	uint32_t pins = 0;
	each_buffer(dbmp, [&](BH *v) { pins += BH_REFCOUNT(v); });
	return pins;
}

uint32_t
page_count(DB_MPOOL *dbmp)
{
	MPOOL *mp = MP_MPOOL0(dbmp);
	uint32_t n = 0;
	for (uint32_t r = 0; r < mp->nreg; ++r)
		n += ((MPOOL *)dbmp->reginfo[r].primary)->stat.st_page_count;
	return n;
}

struct EvictCase {
	const char *name;
	size_t pagesize;
	uint32_t env_flags;
};

class Evict : public ::testing::TestWithParam<EvictCase> {};

// Dirty ten times as many pages as the cache holds, in two rounds, and
// read everything back.
TEST_P(Evict, TinyCacheKeepsEveryChange)
{
	const EvictCase &c = GetParam();
	EnvConfig cfg;
	cfg.bytes = 20000;
	cfg.flags |= c.env_flags;
	Env env(cfg);
	ASSERT_EQ(env.open_ret, 0) << env.cap.all_errors();
	File f(env);
	ASSERT_EQ(f.open(env.file("big.db").c_str(), DB_CREATE, c.pagesize),
	    0) << env.cap.all_errors();

	// Fill the cache once to learn how many pages it holds.
	db_pgno_t pgno;
	void *page;
	uint32_t capacity = 0;
	for (pgno = 0; pgno < 1000; ++pgno) {
		ASSERT_EQ(f->get(f.get(), &pgno, nullptr, DB_MPOOL_CREATE,
		    &page), 0) << env.cap.all_errors();
		fill(page, c.pagesize, pgno, 0);
		ASSERT_EQ(f->put(f.get(), page, DB_PRIORITY_UNCHANGED, 0), 0);
		DB_MPOOL_STAT *sp;
		ASSERT_EQ(env->memp_stat(env.get(), &sp, nullptr, 0), 0);
		bool evicted = sp->st_dirty_evicted + sp->st_clean_evicted > 0;
		free(sp);
		if (evicted)
			break;
	}
	capacity = page_count(env.dbmp());
	ASSERT_GT(capacity, 2u);
	const db_pgno_t npages = 10 * capacity;

	for (int r = 0; r < 2; ++r)
		for (pgno = 0; pgno < npages; ++pgno) {
			ASSERT_EQ(f->get(f.get(), &pgno, nullptr,
			    r == 0 ? DB_MPOOL_CREATE : DB_MPOOL_DIRTY,
			    &page), 0) << pgno << env.cap.all_errors();
			fill(page, c.pagesize, pgno, r + 1);
			ASSERT_EQ(f->put(f.get(), page,
			    DB_PRIORITY_UNCHANGED, 0), 0);
		}
	for (pgno = 0; pgno < npages; ++pgno) {
		ASSERT_EQ(f->get(f.get(), &pgno, nullptr, 0, &page), 0)
		    << pgno << env.cap.all_errors();
		EXPECT_EQ(mismatch(page, c.pagesize, pgno, 2), -1) << pgno;
		ASSERT_EQ(f->put(f.get(), page, DB_PRIORITY_UNCHANGED, 0), 0);
	}

	DB_MPOOL_STAT *sp;
	ASSERT_EQ(env->memp_stat(env.get(), &sp, nullptr, 0), 0);
	EXPECT_GT(sp->st_dirty_evicted, 0u);
	EXPECT_GT(sp->st_clean_evicted, 0u);
	EXPECT_GT(sp->st_alloc_pages, 0u);
	EXPECT_EQ(sp->st_page_count, page_count(env.dbmp()));
	free(sp);
	EXPECT_EQ(f->pin_count, 0u);
	EXPECT_EQ(pins_held(env.dbmp()), 0u);
	EXPECT_TRUE(env.cap.errors.empty()) << env.cap.all_errors();
}

INSTANTIATE_TEST_SUITE_P(Cache, Evict, ::testing::Values(
    EvictCase{"shared_1k", 1024, 0},
    EvictCase{"shared_4k", 4096, 0},
    EvictCase{"private_1k", 1024, DB_PRIVATE}),
    [](const ::testing::TestParamInfo<EvictCase> &i) {
	    return std::string(i.param.name);
    });

// Every eviction write fails: the call gives up after its bounded passes
// and returns the I/O error, with the failed write reported; once the disk
// works again nothing is lost.
TEST(EvictFault, FailedWriteIsReturnedNotHidden)
{
	EnvConfig cfg;
	cfg.bytes = 20000;
	Env env(cfg);
	ASSERT_EQ(env.open_ret, 0) << env.cap.all_errors();
	File f(env);
	ASSERT_EQ(f.open(env.file("f.db").c_str(), DB_CREATE, 1024), 0);

	db_pgno_t pgno;
	void *page;
	// Dirty pages until the cache is full of them.
	for (pgno = 0;; ++pgno) {
		ASSERT_LT(pgno, 1000u);
		DB_MPOOL_STAT *sp;
		ASSERT_EQ(env->memp_stat(env.get(), &sp, nullptr, 0), 0);
		bool full = sp->st_dirty_evicted > 0;
		free(sp);
		if (full)
			break;
		ASSERT_EQ(f->get(f.get(), &pgno, nullptr, DB_MPOOL_CREATE,
		    &page), 0);
		fill(page, 1024, pgno, 1);
		ASSERT_EQ(f->put(f.get(), page, DB_PRIORITY_UNCHANGED, 0), 0);
	}
	// Now dirty every page the cache holds, so no clean one is left.
	const db_pgno_t last = pgno;
	for (db_pgno_t p = 0; p < last; ++p) {
		ASSERT_EQ(f->get(f.get(), &p, nullptr, DB_MPOOL_DIRTY, &page),
		    0);
		fill(page, 1024, p, 1);
		ASSERT_EQ(f->put(f.get(), page, DB_PRIORITY_UNCHANGED, 0), 0);
	}
	env.cap.errors.clear();

	__os_fault_set(DB_OS_FAULT_WRITE, 1, 0, EIO);
	auto t0 = std::chrono::steady_clock::now();
	pgno = last + 100;
	int ret = f->get(f.get(), &pgno, nullptr, DB_MPOOL_CREATE, &page);
	auto secs = std::chrono::duration_cast<std::chrono::seconds>(
	    std::chrono::steady_clock::now() - t0).count();
	__os_fault_clear();

	EXPECT_EQ(ret, EIO) << env.cap.all_errors();
	EXPECT_TRUE(env.cap.has_error("write failed for page")) << env.cap.all_errors();
	EXPECT_TRUE(env.cap.has_error(
	    "unable to allocate space from the buffer cache")) << env.cap.all_errors();
	EXPECT_LT(secs, 30);
	EXPECT_EQ(pins_held(env.dbmp()), 0u);

	// The disk works again: every page is still there.
	ASSERT_EQ(env->memp_sync(env.get(), nullptr), 0) << env.cap.all_errors();
	for (db_pgno_t p = 0; p < last; ++p) {
		ASSERT_EQ(f->get(f.get(), &p, nullptr, 0, &page), 0);
		EXPECT_EQ(mismatch(page, 1024, p, 1), -1) << p;
		ASSERT_EQ(f->put(f.get(), page, DB_PRIORITY_UNCHANGED, 0), 0);
	}
}

// The allocator hands out non-buffer chunks too, and a cache whose page
// count is 0 fails a request that does not fit with the message.
TEST(EvictFault, NothingToEvict)
{
	EnvConfig cfg;
	cfg.bytes = 20000;
	Env env(cfg);
	ASSERT_EQ(env.open_ret, 0) << env.cap.all_errors();
	DB_MPOOL *dbmp = env.dbmp();
	void *p = nullptr;
	roff_t off = -1;
	ASSERT_EQ(__memp_buffer_alloc(dbmp, &dbmp->reginfo[0], nullptr, 100,
	    &off, &p), 0);
	EXPECT_EQ(R_ADDR(&dbmp->reginfo[0], off), p);
	ASSERT_EQ(MUTEX_LOCK(env.env(), env.mp0()->mtx_region), 0);
	__memp_region_chunk_free(&dbmp->reginfo[0], p);
	ASSERT_EQ(MUTEX_UNLOCK(env.env(), env.mp0()->mtx_region), 0);

	EXPECT_EQ(__memp_buffer_alloc(dbmp, &dbmp->reginfo[0], nullptr,
	    1 << 20, nullptr, &p), ENOMEM);
	EXPECT_TRUE(env.cap.has_error(
	    "unable to allocate space from the buffer cache")) << env.cap.all_errors();
}

} // namespace

namespace {

// A cache of about twenty 1 KB buffers with a file of pages such pages
// open in it; open_ret is the first failure of the set-up, or 0.
struct SmallCache {
	static EnvConfig config()
	{
		EnvConfig c;
		c.bytes = 20000;
		return c;
	}
	Env env{config()};
	File f{env};
	int open_ret = 0;
	explicit SmallCache(db_pgno_t pages)
	{
		if ((open_ret = env.open_ret) != 0)
			return;
		std::string path = env.file("r.db");
		make_file(path, (size_t)pages * 1024);
		open_ret = f.open(path.c_str(), 0, 1024);
	}
};

// In a full cache of clean pages, a page of the same size takes over an
// evicted buffer's memory: no region allocation, the page count stays.
TEST(EvictReuse, SameSizeTakesTheBuffersMemory)
{
	SmallCache c(200);
	ASSERT_EQ(c.open_ret, 0) << c.env.cap.all_errors();
	Env &env = c.env;
	File &f = c.f;
	MPOOL *mp = env.mp0();
	db_pgno_t pgno;
	void *page;
	for (pgno = 0; region_stat(mp).st_clean_evicted == 0; ++pgno) {
		ASSERT_LT(pgno, 200u);
		ASSERT_EQ(f->get(f.get(), &pgno, nullptr, 0, &page), 0);
		ASSERT_EQ(f->put(f.get(), page, DB_PRIORITY_UNCHANGED, 0), 0);
	}
	uint32_t count = mp->stat.st_page_count;
	uint64_t evicted = region_stat(mp).st_clean_evicted;
	for (int i = 0; i < 10; ++i, ++pgno) {
		ASSERT_EQ(f->get(f.get(), &pgno, nullptr, 0, &page), 0);
		ASSERT_EQ(f->put(f.get(), page, DB_PRIORITY_UNCHANGED, 0), 0);
	}
	EXPECT_EQ(mp->stat.st_page_count, count);
	EXPECT_EQ(region_stat(mp).st_clean_evicted, evicted + 10);
	EXPECT_EQ(region_stat(mp).st_dirty_evicted, 0u);
	EXPECT_EQ(pins_held(env.dbmp()), 0u);
}

// The buffers of mfp in the cache's buckets, every version counted.
uint32_t
file_buffers(DB_MPOOL *dbmp, MPOOLFILE *mfp)
{
	roff_t off = MP_MFP_OFF(dbmp, mfp);
	uint32_t n = 0;
	each_buffer(dbmp, [&](BH *v) { n += v->mfp_off == off; });
	return n;
}

// Misses of one file hand its own buffers from page to page, each time
// with the page's count in the file: threads reading and writing side by
// side in a cache a tenth of the file leave the file's count equal to its
// buffers, every page as last written and no pin.
TEST(EvictReuse, ThreadsMissingSideBySideKeepTheFilesBufferCount)
{
	const db_pgno_t PAGES = 200;
	const int THREADS = 4, OPS = 3000;
	const size_t PSIZE = 1024;
	EnvConfig cfg;
	cfg.bytes = 20000;
	Env env(cfg);
	ASSERT_EQ(env.open_ret, 0) << env.cap.all_errors();
	std::string path = env.file("t.db");
	make_file(path, PAGES * PSIZE);
	File f(env);
	ASSERT_EQ(f.open(path.c_str(), 0, PSIZE), 0);
	// Page p of thread w's pages (p % THREADS == w) holds its round.
	std::vector<int> rounds(PAGES, 0);
	std::atomic<int> bad{0};
	std::vector<std::thread> ts;
	for (int w = 0; w < THREADS; ++w)
		ts.emplace_back([&, w] {
			std::mt19937 rng((uint32_t)w + 5);
			for (int op = 0; op < OPS; ++op) {
				db_pgno_t pgno = (db_pgno_t)(rng() % PAGES);
				bool mine = pgno % THREADS == (db_pgno_t)w;
				bool write = mine && rng() % 4 == 0;
				void *page;
				if (f->get(f.get(), &pgno, nullptr,
				    write ? DB_MPOOL_DIRTY : 0, &page) != 0) {
					++bad;
					continue;
				}
				if (mine && mismatch(page, PSIZE, pgno,
				    rounds[pgno]) != -1 && !(rounds[pgno] == 0 &&
				    ((uint8_t *)page)[0] == 0))
					++bad;
				if (write)
					fill(page, PSIZE, pgno, ++rounds[pgno]);
				if (f->put(f.get(), page,
				    DB_PRIORITY_UNCHANGED, 0) != 0)
					++bad;
			}
		});
	for (auto &t : ts)
		t.join();
	EXPECT_EQ(bad.load(), 0) << env.cap.all_errors();
	const DB_MPOOL_STAT &st = region_stat(env.mp0());
	EXPECT_GT(st.st_clean_evicted + st.st_dirty_evicted, 1000u);
	EXPECT_EQ(__memp_block_count(f.mfp()), file_buffers(env.dbmp(),
	    f.mfp()));
	EXPECT_EQ(pins_held(env.dbmp()), 0u);
	for (db_pgno_t pgno = 0; pgno < PAGES; ++pgno) {
		if (rounds[pgno] == 0)
			continue;
		void *page;
		db_pgno_t p = pgno;
		ASSERT_EQ(f->get(f.get(), &p, nullptr, 0, &page), 0);
		EXPECT_EQ(mismatch(page, PSIZE, pgno, rounds[pgno]), -1)
		    << pgno;
		ASSERT_EQ(f->put(f.get(), page, DB_PRIORITY_UNCHANGED, 0), 0);
	}
	EXPECT_EQ(__memp_block_count(f.mfp()), file_buffers(env.dbmp(),
	    f.mfp()));
}

// Once the cache is full, buffers change hands without a try of the
// region allocator; memory the region gets back ends that, and the next
// pages take it instead of evicting others.
TEST(EvictReuse, MemoryFreedInAFullCacheIsTakenBeforeEvicting)
{
	const db_pgno_t PAGES = 200;
	SmallCache c(PAGES);
	ASSERT_EQ(c.open_ret, 0) << c.env.cap.all_errors();
	Env &env = c.env;
	File &f = c.f;
	MPOOL *mp = env.mp0();
	db_pgno_t pgno;
	void *page;
	for (pgno = 0; pgno < PAGES / 2; ++pgno) {
		ASSERT_EQ(f->get(f.get(), &pgno, nullptr, 0, &page), 0);
		ASSERT_EQ(f->put(f.get(), page, DB_PRIORITY_UNCHANGED, 0), 0);
	}
	ASSERT_GT(region_stat(mp).st_clean_evicted, 0u);
	EXPECT_NE(mp->alloc_full, 0u);

	// The pages read last leave the cache with their memory.
	uint32_t count = mp->stat.st_page_count, freed = 5;
	for (pgno = PAGES / 2 - freed; pgno < PAGES / 2; ++pgno) {
		db_pgno_t p = pgno;
		ASSERT_EQ(__memp_page_get(f.get(), &p, nullptr, nullptr,
		    DB_MPOOL_FREE, &page), 0) << env.cap.all_errors();
	}
	ASSERT_EQ(mp->stat.st_page_count, count - freed);
	EXPECT_EQ(mp->alloc_full, 0u);

	uint64_t evicted = region_stat(mp).st_clean_evicted;
	for (pgno = PAGES / 2; pgno < PAGES / 2 + freed; ++pgno) {
		ASSERT_EQ(f->get(f.get(), &pgno, nullptr, 0, &page), 0);
		ASSERT_EQ(f->put(f.get(), page, DB_PRIORITY_UNCHANGED, 0), 0);
	}
	EXPECT_EQ(region_stat(mp).st_clean_evicted, evicted);
	EXPECT_EQ(mp->stat.st_page_count, count);

	// Full again, the cache goes back to handing buffers on.
	for (pgno = PAGES / 2 + freed; pgno < PAGES; ++pgno) {
		ASSERT_EQ(f->get(f.get(), &pgno, nullptr, 0, &page), 0);
		ASSERT_EQ(f->put(f.get(), page, DB_PRIORITY_UNCHANGED, 0), 0);
	}
	EXPECT_NE(mp->alloc_full, 0u);
	EXPECT_EQ(region_stat(mp).st_clean_evicted,
	    evicted + (PAGES / 2 - freed));
	EXPECT_EQ(mp->stat.st_page_count, count);
	EXPECT_EQ(pins_held(env.dbmp()), 0u);
}

// The allocator's scan takes its buckets a run at a time: whichever bucket
// holds the one buffer left unpinned (of the lowest priority, so that the
// first circle of the buckets already counts it), a miss takes it within
// two circles of the buckets (the first notes it, the second evicts it),
// and no other buffer leaves the cache.  Each cached page in turn is that
// buffer.
TEST(EvictReuse, TheOnlyUnpinnedBufferIsFoundInAnyBucket)
{
	const db_pgno_t PAGES = 400;
	SmallCache c(PAGES);
	ASSERT_EQ(c.open_ret, 0) << c.env.cap.all_errors();
	File &file = c.f;
	MPOOL *mp = c.env.mp0();
	roff_t off = MP_MFP_OFF(c.env.dbmp(), file.mfp());
	auto cached = [&] {
		std::vector<db_pgno_t> v;
		each_buffer(c.env.dbmp(), [&](BH *b) {
			if (b->mfp_off == off)
				v.push_back(b->pgno);
		});
		std::sort(v.begin(), v.end());
		return v;
	};
	db_pgno_t next;
	void *page;
	for (next = 0; region_stat(mp).st_clean_evicted == 0; ++next) {
		ASSERT_LT(next, PAGES);
		ASSERT_EQ(file->get(file.get(), &next, nullptr, 0, &page), 0);
		ASSERT_EQ(file->put(file.get(), page, DB_PRIORITY_UNCHANGED, 0), 0);
	}
	std::vector<db_pgno_t> first = cached();
	ASSERT_GT(first.size(), 4u);
	ASSERT_LT(first.size(), (size_t)mp->htab_buckets * 4);

	for (db_pgno_t victim : first) {
		std::vector<db_pgno_t> before = cached(), want;
		std::vector<void *> pinned;
		for (db_pgno_t p : before) {
			if (p == victim) {
				ASSERT_EQ(file->get(file.get(), &p, nullptr, 0,
				    &page), 0);
				ASSERT_EQ(file->put(file.get(), page,
				    DB_PRIORITY_VERY_LOW, 0), 0);
				continue;
			}
			want.push_back(p);
			ASSERT_EQ(file->get(file.get(), &p, nullptr, 0, &page), 0);
			pinned.push_back(page);
		}
		uint64_t buckets = region_stat(mp).st_alloc_buckets;
		ASSERT_LT(next, PAGES);
		ASSERT_EQ(file->get(file.get(), &next, nullptr, 0, &page), 0)
		    << "victim " << victim << c.env.cap.all_errors();
		EXPECT_LE(region_stat(mp).st_alloc_buckets - buckets,
		    2 * (uint64_t)mp->htab_buckets + 2) << victim;
		ASSERT_EQ(file->put(file.get(), page, DB_PRIORITY_UNCHANGED, 0), 0);
		for (void *pg : pinned)
			ASSERT_EQ(file->put(file.get(), pg, DB_PRIORITY_UNCHANGED,
			    0), 0);
		want.push_back(next++);
		std::sort(want.begin(), want.end());
		EXPECT_EQ(cached(), want) << "victim " << victim;
	}
	EXPECT_EQ(pins_held(c.env.dbmp()), 0u);
}

} // namespace
