// Data integrity under pressure: in a cache a tenth the size of the data,
// many threads (and then two processes sharing one environment) dirty and
// re-read every page of several files in random order.  Every page reads
// back what was last written to it, eviction counters move, and no pin
// remains.
#include "mp_test_util.h"

#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <mutex>
#include <random>
#include <thread>

using namespace mptest;

namespace {

constexpr int kFiles = 4;
constexpr db_pgno_t kPages = 128;		// per file
constexpr size_t kPageSize = 4096;
constexpr uint32_t kCacheBytes = 160 * 1024;	// ~1/10 of 2MB of data

// Page image of (file, pgno) at version v: a header, then a pattern.
void
stamp(uint8_t *p, int file, db_pgno_t pgno, uint32_t v)
{
	memcpy(p, &v, 4);
	memcpy(p + 4, &pgno, 4);
	p[8] = (uint8_t)file;
	for (size_t i = 9; i < kPageSize; ++i)
		p[i] = (uint8_t)(i * 13 + pgno * 7 + file * 3 + v * 11);
}

// The version a page holds, or UINT32_MAX when it is not a clean stamp.
uint32_t
version_of(const uint8_t *p, int file, db_pgno_t pgno)
{
	uint32_t v;
	db_pgno_t pg;
	memcpy(&v, p, 4);
	memcpy(&pg, p + 4, 4);
	if (pg != pgno || p[8] != (uint8_t)file)
		return UINT32_MAX;
	for (size_t i = 9; i < kPageSize; ++i)
		if (p[i] != (uint8_t)(i * 13 + pgno * 7 + file * 3 + v * 11))
			return UINT32_MAX;
	return v;
}

struct Files {
	DB_MPOOLFILE *mpf[kFiles] = {};

	int open(DB_ENV *dbenv, const std::string &home)
	{
		for (int i = 0; i < kFiles; ++i) {
			int ret;
			if ((ret = dbenv->memp_fcreate(dbenv, &mpf[i], 0)) != 0)
				return ret;
			std::string path = home + "/f" + std::to_string(i);
			if ((ret = mpf[i]->open(mpf[i], path.c_str(), DB_CREATE,
			    0600, kPageSize)) != 0)
				return ret;
		}
		return 0;
	}
	int close()
	{
		int ret = 0;
		for (auto &m : mpf)
			if (m != nullptr) {
				int t = m->close(m, 0);
				if (ret == 0)
					ret = t;
				m = nullptr;
			}
		return ret;
	}
};

// One change of a page: check it holds `want', stamp `next'.
int
rewrite(DB_MPOOLFILE *mpf, int file, db_pgno_t pgno, uint32_t want,
    uint32_t next, uint32_t flags = DB_MPOOL_DIRTY)
{
	void *p;
	db_pgno_t pg = pgno;
	int ret;
	if ((ret = mpf->get(mpf, &pg, nullptr, flags & ~DB_MPOOL_CREATE,
	    &p)) != 0)
		return ret;
	uint32_t have = version_of((uint8_t *)p, file, pgno);
	if (have != want && !(flags & DB_MPOOL_CREATE))
		ret = -1;
	else
		stamp((uint8_t *)p, file, pgno, next);
	int t = mpf->put(mpf, p, DB_PRIORITY_UNCHANGED, 0);
	return ret != 0 ? ret : t;
}

// Create a page and stamp version 0 on it.  A created page inside the file
// (page 0 of an empty file) is not dirty until it is asked for dirty.
int
init_page(DB_MPOOLFILE *mpf, int file, db_pgno_t pgno)
{
	void *p;
	db_pgno_t pg = pgno;
	int ret;
	if ((ret = mpf->get(mpf, &pg, nullptr, DB_MPOOL_CREATE, &p)) != 0 ||
	    (ret = mpf->put(mpf, p, DB_PRIORITY_UNCHANGED, 0)) != 0)
		return ret;
	return rewrite(mpf, file, pgno, 0, 0, DB_MPOOL_DIRTY | DB_MPOOL_CREATE);
}

int
check(DB_MPOOLFILE *mpf, int file, db_pgno_t pgno, uint32_t want)
{
	void *p;
	db_pgno_t pg = pgno;
	int ret;
	if ((ret = mpf->get(mpf, &pg, nullptr, 0, &p)) != 0)
		return ret;
	if (version_of((uint8_t *)p, file, pgno) != want)
		ret = -1;
	int t = mpf->put(mpf, p, DB_PRIORITY_UNCHANGED, 0);
	return ret != 0 ? ret : t;
}

uint64_t
evictions(DB_MPOOL *dbmp)
{
	MPOOL *mp = MP_MPOOL0(dbmp);
	uint64_t n = 0;
	for (uint32_t r = 0; r < mp->nreg; ++r) {
		const DB_MPOOL_STAT &st =
		    region_stat((MPOOL *)dbmp->reginfo[r].primary);
		n += st.st_clean_evicted + st.st_dirty_evicted;
	}
	return n;
}

uint32_t
pins_held(DB_MPOOL *dbmp)
{
	MPOOL *mp = MP_MPOOL0(dbmp);
	uint32_t pins = 0;
	for (uint32_t r = 0; r < mp->nreg; ++r) {
		REGINFO *infop = &dbmp->reginfo[r];
		MPOOL *c_mp = (MPOOL *)infop->primary;
		DB_MPOOL_BUCKET *hp = MP_HTAB(infop);
		for (uint32_t b = 0; b < c_mp->htab_buckets; ++b, ++hp)
			for (BH *bhp = BH_FIRST(hp); bhp != nullptr;
			    bhp = BH_NEXT(bhp))
				for (BH *v = bhp; v != nullptr; v = BH_OLDER(v))
					pins += BH_REFCOUNT(v);
	}
	return pins;
}

EnvConfig
small_cache()
{
	EnvConfig cfg;
	cfg.bytes = kCacheBytes;
	return cfg;
}

TEST(CachePressure, ThreadsKeepEveryChange)
{
	Env env(small_cache());
	ASSERT_EQ(env.open_ret, 0) << env.cap.all_errors();
	Files files;
	ASSERT_EQ(files.open(env.get(), env.home()), 0) << env.cap.all_errors();
	for (int f = 0; f < kFiles; ++f)
		for (db_pgno_t pg = 0; pg < kPages; ++pg)
			ASSERT_EQ(init_page(files.mpf[f], f, pg), 0)
			    << env.cap.all_errors();

	// The test's own page locks keep two writers of a page apart, as
	// the lock manager does for the access methods.
	std::vector<std::mutex> locks(kFiles * kPages);
	std::vector<uint32_t> version(kFiles * kPages, 0);
	constexpr int kThreads = 8, kOps = 20000;
	std::atomic<int> failures{0};
	std::vector<std::thread> threads;
	for (int t = 0; t < kThreads; ++t)
		threads.emplace_back([&, t] {
			std::mt19937 rng(1234 + t);
			for (int i = 0; i < kOps && failures == 0; ++i) {
				int f = (int)(rng() % kFiles);
				db_pgno_t pg = rng() % kPages;
				size_t k = (size_t)f * kPages + pg;
				std::lock_guard<std::mutex> g(locks[k]);
				bool write = rng() % 2 != 0;
				int ret = write ?
				    rewrite(files.mpf[f], f, pg, version[k],
					version[k] + 1) :
				    check(files.mpf[f], f, pg, version[k]);
				if (ret != 0) {
					++failures;
					ADD_FAILURE() << "file " << f << " page "
					    << pg << " ret " << ret;
				} else if (write)
					++version[k];
			}
		});
	for (auto &th : threads)
		th.join();
	ASSERT_EQ(failures.load(), 0) << env.cap.all_errors();
	for (int f = 0; f < kFiles; ++f)
		for (db_pgno_t pg = 0; pg < kPages; ++pg)
			ASSERT_EQ(check(files.mpf[f], f, pg,
			    version[(size_t)f * kPages + pg]), 0);
	EXPECT_GT(evictions(env.dbmp()), 0u);
	EXPECT_EQ(pins_held(env.dbmp()), 0u);
	for (auto *m : files.mpf)
		EXPECT_EQ(m->pin_count, 0u);
	EXPECT_EQ(files.close(), 0);
}

// Threads allocating new pages at once get distinct page numbers with no
// gap, and threads creating one page at once all get the same buffer.
TEST(CachePressure, ConcurrentNewAndCreate)
{
	Env env(small_cache());
	ASSERT_EQ(env.open_ret, 0) << env.cap.all_errors();
	Files files;
	ASSERT_EQ(files.open(env.get(), env.home()), 0);
	DB_MPOOLFILE *mpf = files.mpf[0];
	constexpr int kThreads = 8, kEach = 100;
	std::vector<std::vector<db_pgno_t>> got(kThreads);
	std::vector<std::thread> threads;
	std::atomic<int> errors{0};
	for (int t = 0; t < kThreads; ++t)
		threads.emplace_back([&, t] {
			for (int i = 0; i < kEach; ++i) {
				db_pgno_t pg = 0;
				void *p;
				if (mpf->get(mpf, &pg, nullptr, DB_MPOOL_NEW,
				    &p) != 0) {
					++errors;
					return;
				}
				stamp((uint8_t *)p, 0, pg, 1);
				got[t].push_back(pg);
				if (mpf->put(mpf, p, DB_PRIORITY_UNCHANGED, 0))
					++errors;
			}
		});
	for (auto &th : threads)
		th.join();
	ASSERT_EQ(errors.load(), 0) << env.cap.all_errors();
	std::vector<db_pgno_t> all;
	for (auto &g : got)
		all.insert(all.end(), g.begin(), g.end());
	std::sort(all.begin(), all.end());
	ASSERT_EQ(all.size(), (size_t)kThreads * kEach);
	for (size_t i = 0; i < all.size(); ++i)
		ASSERT_EQ(all[i], (db_pgno_t)i + 1);
	for (db_pgno_t pg : all)
		ASSERT_EQ(check(mpf, 0, pg, 1), 0) << pg;

	// Page 2000, created by every thread at once.
	std::vector<void *> bufs(kThreads);
	threads.clear();
	for (int t = 0; t < kThreads; ++t)
		threads.emplace_back([&, t] {
			db_pgno_t pg = 2000;
			void *p = nullptr;
			if (mpf->get(mpf, &pg, nullptr, DB_MPOOL_CREATE, &p))
				++errors;
			bufs[t] = p;
			if (p != nullptr &&
			    mpf->put(mpf, p, DB_PRIORITY_UNCHANGED, 0) != 0)
				++errors;
		});
	for (auto &th : threads)
		th.join();
	EXPECT_EQ(errors.load(), 0);
	for (void *b : bufs)
		EXPECT_EQ(b, bufs[0]);
	db_pgno_t last;
	ASSERT_EQ(mpf->get_last_pgno(mpf, &last), 0);
	EXPECT_EQ(last, 2000u);
	EXPECT_EQ(pins_held(env.dbmp()), 0u);
	EXPECT_EQ(files.close(), 0);
}

// Two processes share one environment: each owns every other page of each
// file, rewrites its pages in random order round after round and re-reads
// them, while the other process's traffic evicts and writes its buffers.
TEST(CachePressure, TwoProcessesShareOneCache)
{
	Env env(small_cache());
	ASSERT_EQ(env.open_ret, 0) << env.cap.all_errors();
	Files files;
	ASSERT_EQ(files.open(env.get(), env.home()), 0);
	for (int f = 0; f < kFiles; ++f)
		for (db_pgno_t pg = 0; pg < kPages; ++pg)
			ASSERT_EQ(init_page(files.mpf[f], f, pg), 0);
	uint64_t before = evictions(env.dbmp());

	constexpr uint32_t kRounds = 20;
	pid_t pids[2];
	for (int c = 0; c < 2; ++c) {
		fflush(nullptr);
		if ((pids[c] = fork()) == 0) {
			int status = 1;
			DB_ENV *dbenv;
			if (db_env_create(&dbenv, 0) == 0 &&
			    dbenv->open(dbenv, env.home().c_str(),
			    DB_INIT_MPOOL | DB_THREAD, 0600) == 0) {
				Files mine;
				std::mt19937 rng(77 + c);
				std::vector<std::pair<int, db_pgno_t>> own;
				for (int f = 0; f < kFiles; ++f)
					for (db_pgno_t pg = c; pg < kPages;
					    pg += 2)
						own.emplace_back(f, pg);
				status = mine.open(dbenv, env.home()) ? 2 : 0;
				for (uint32_t r = 1; r <= kRounds &&
				    status == 0; ++r) {
					std::shuffle(own.begin(), own.end(),
					    rng);
					for (auto &o : own)
						if (rewrite(mine.mpf[o.first],
						    o.first, o.second, r - 1,
						    r) != 0 ||
						    check(mine.mpf[o.first],
						    o.first, o.second, r) != 0) {
							status = 3;
							break;
						}
				}
				if (mine.close() != 0 && status == 0)
					status = 4;
				if (dbenv->close(dbenv, 0) != 0 && status == 0)
					status = 5;
			}
			_exit(status);
		}
		ASSERT_GT(pids[c], 0);
	}
	for (pid_t pid : pids) {
		int st = 0;
		ASSERT_EQ(waitpid(pid, &st, 0), pid);
		ASSERT_TRUE(WIFEXITED(st));
		EXPECT_EQ(WEXITSTATUS(st), 0);
	}
	for (int f = 0; f < kFiles; ++f)
		for (db_pgno_t pg = 0; pg < kPages; ++pg)
			ASSERT_EQ(check(files.mpf[f], f, pg, kRounds), 0)
			    << "file " << f << " page " << pg;
	EXPECT_GT(evictions(env.dbmp()), before);
	EXPECT_EQ(pins_held(env.dbmp()), 0u);
	EXPECT_EQ(files.close(), 0);
}

} // namespace
