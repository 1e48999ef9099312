// A cache that has filled gives its buffers from one page to the next
// without asking the region allocator again until some of the region is
// freed.  What must hold: a model run of four threads putting, deleting,
// getting and scanning ends with the same tree in a cache that evicts all
// the time as in one that holds the tree (whose buffers all come from the
// allocator); and the misses and read-ins of threads reading side by side
// are all counted.
#include "evict_model.h"
#include "interleaved_keys.h"

#include <algorithm>
#include <atomic>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

using btreetest::db_get;
using btreetest::key_of;
using btreetest::model_step;
using btreetest::own_pairs;
using btreetest::Pairs;
using btreetest::STEP_CALLERS;
using btreetest::STEP_FAILED;
using btreetest::STEP_MISMATCH;
using btreetest::StepOutcome;
using btreetest::retried;
using btreetest::value_of;
using kvtest::dbt_of;


// An environment with a cache of the given bytes (transactional, with
// deadlock detection) and the trees of 512-byte pages opened in it.
struct CacheEnv {
	kvtest::ScratchEnv scratch;
	DB_ENV *dbenv = nullptr;

	explicit CacheEnv(uint32_t bytes)
	{
		kvtest::ScratchOptions o;
		o.bytes = bytes;
		o.flags = DB_CREATE | DB_INIT_MPOOL | DB_THREAD |
		    DB_INIT_LOCK | DB_INIT_LOG | DB_INIT_TXN;
		o.mode = 0;
		o.configure = [](DB_ENV *d) {
			EXPECT_EQ(d->set_lk_detect(d, DB_LOCK_DEFAULT), 0);
			EXPECT_EQ(d->set_flags(d, DB_TXN_NOSYNC, 1), 0);
		};
		EXPECT_EQ(scratch.open(o), 0) << scratch.cap.all_errors();
		dbenv = scratch.get();
	}
	~CacheEnv() { EXPECT_EQ(scratch.close(), 0); }

	DB *open(const char *name)
	{
		DB *dbp = nullptr;
		EXPECT_EQ(db_create(&dbp, dbenv, 0), 0);
		EXPECT_EQ(dbp->set_pagesize(dbp, 512), 0);
		EXPECT_EQ(dbp->open(dbp, NULL, name, NULL, DB_BTREE,
		    DB_CREATE | DB_THREAD | DB_AUTO_COMMIT, 0644), 0);
		return dbp;
	}
	DB_MPOOL_STAT stat(DB_MPOOL_FSTAT ***fspp = nullptr)
	{
		DB_MPOOL_STAT *sp = nullptr, s;
		EXPECT_EQ(dbenv->memp_stat(dbenv, &sp, fspp, 0), 0);
		s = *sp;
		free(sp);
		return s;
	}
};

// Every pair of dbp in key order.
Pairs
all_pairs(DB *dbp)
{
	Pairs out;
	DBC *c = nullptr;
	EXPECT_EQ(dbp->cursor(dbp, NULL, &c, 0), 0);
	DBT key, data;
	memset(&key, 0, sizeof(key));
	memset(&data, 0, sizeof(data));
	while (c->get(c, &key, &data, DB_NEXT) == 0)
		out.emplace_back(std::string((const char *)key.data, key.size),
		    std::string((const char *)data.data, data.size));
	EXPECT_EQ(c->close(c), 0);
	return out;
}

// Four threads, each on its own keys interleaved with the others', put,
// delete, get and scan; every answer is checked against the thread's
// model.  The run is the same whatever the cache: each thread's keys see
// only its own operations.  Returns the tree the run leaves.
Pairs
model_run(CacheEnv &e, int *mismatches, int *failures)
{
	const int THREADS = 4, KEYS = 1500, OPS = 2500;
	DB *dbp = e.open("m.db");
	std::atomic<int> bad{0}, failed{0};
	std::vector<std::map<std::string, std::string>> models(THREADS);
	std::vector<std::thread> ts;
	for (int w = 0; w < THREADS; ++w)
		ts.emplace_back([&, w] {
			auto &m = models[w];
			std::mt19937 rng((uint32_t)(w * 7919 + 11));
			std::string suffix = "." + std::to_string(w);
			for (int op = 0; op < OPS; ++op) {
				int i = (int)(rng() % KEYS), what = rng() % 32;
				std::string k = key_of(i, w);
				StepOutcome o = model_step(dbp, m, what, k,
				    value_of(i, w, op));
				if (o == STEP_FAILED)
					++failed;
				else if (o == STEP_MISMATCH ||
				    (o == STEP_CALLERS && op % 8 == 0 &&
				    own_pairs(all_pairs(dbp), suffix) !=
				    Pairs(m.begin(), m.end())))
					++bad;
			}
		});
	for (auto &t : ts)
		t.join();
	Pairs want;
	for (auto &m : models)
		want.insert(want.end(), m.begin(), m.end());
	std::sort(want.begin(), want.end());
	Pairs got = all_pairs(dbp);
	if (got != want)
		++bad;
	EXPECT_EQ(dbp->close(dbp, 0), 0);
	*mismatches = bad.load();
	*failures = failed.load();
	return got;
}

} // namespace

TEST(BtreeFullCache, ARunInAnEvictingCacheEndsAsInACacheThatHoldsTheTree)
{
	Pairs trees[2];
	const uint32_t bytes[2] = {192 * 1024, 32 * 1024 * 1024};
	for (int i = 0; i < 2; ++i) {
		CacheEnv e(bytes[i]);
		int mismatches = 0, failures = 0;
		trees[i] = model_run(e, &mismatches, &failures);
		EXPECT_EQ(mismatches, 0) << bytes[i];
		EXPECT_EQ(failures, 0) << bytes[i];
		DB_MPOOL_STAT s = e.stat();
		uint64_t evicted = s.st_clean_evicted + s.st_dirty_evicted;
		if (i == 0)
			EXPECT_GT(evicted, 1000u) << "the small cache did not evict";
		else
			EXPECT_EQ(evicted, 0u) << "the large cache evicted";
	}
	EXPECT_GT(trees[0].size(), 1000u);
	EXPECT_TRUE(trees[0] == trees[1]);
}

TEST(BtreeFullCache, EveryMissOfThreadsReadingSideBySideIsCounted)
{
	const int THREADS = 4, KEYS = 6000, READS = 4000;
	CacheEnv e(192 * 1024);
	DB *dbp = e.open("r.db");
	for (int i = 0; i < KEYS; ++i) {
		std::string k = key_of(i, 0), v = value_of(i, 0, 1);
		DBT key = dbt_of(k), data = dbt_of(v);
		ASSERT_EQ(dbp->put(dbp, NULL, &key, &data, 0), 0);
	}
	ASSERT_EQ(dbp->sync(dbp, 0), 0);
	DB_MPOOL_STAT before = e.stat();

	std::atomic<int> bad{0};
	std::vector<std::thread> ts;
	for (int w = 0; w < THREADS; ++w)
		ts.emplace_back([&, w] {
			std::mt19937 rng((uint32_t)w + 1);
			for (int r = 0; r < READS; ++r) {
				int i = (int)(rng() % KEYS);
				if (retried([&] {
					auto got = db_get(dbp, key_of(i, 0));
					return got == std::make_pair(0,
					    value_of(i, 0, 1)) ? 0 : EINVAL;
				}) != 0)
					++bad;
			}
		});
	for (auto &t : ts)
		t.join();
	EXPECT_EQ(bad.load(), 0);

	DB_MPOOL_FSTAT **fsp = nullptr;
	DB_MPOOL_STAT after = e.stat(&fsp);
	uint64_t misses = after.st_misses - before.st_misses;
	uint64_t read_in = after.st_read_in - before.st_read_in;
	EXPECT_GT(misses, 2000u) << "the reads hit the cache";
	// Nothing is created by reads: each miss is one page read in.
	EXPECT_EQ(misses, read_in);
	// Each miss allocated a buffer; two threads missing one page at
	// once allocate two and give one back, whose memory a later
	// allocation takes without evicting.  In the full cache every other
	// allocation evicted a buffer.
	uint64_t allocs = after.st_allocs - before.st_allocs;
	uint64_t evicted = after.st_clean_evicted + after.st_dirty_evicted -
	    before.st_clean_evicted - before.st_dirty_evicted;
	EXPECT_GE(allocs, misses);
	EXPECT_LE(allocs, misses + misses / 50);
	EXPECT_GE(evicted, misses);
	EXPECT_LE(evicted, allocs);
	ASSERT_NE(fsp, nullptr);
	ASSERT_NE(fsp[0], nullptr);
	EXPECT_EQ(fsp[0]->st_misses, after.st_misses);
	EXPECT_EQ(fsp[0]->st_read_in, after.st_read_in);
	free(fsp);
	EXPECT_EQ(dbp->close(dbp, 0), 0);
}
