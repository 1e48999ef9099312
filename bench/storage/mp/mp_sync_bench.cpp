/*
 * Sequential sync of dirty cache pages against its system baseline: the
 * cache writes N dirty 4 KB pages of one file with DB_ENV->memp_sync (sort,
 * per-page write under the buffer latch, one fsync at the end), the
 * baseline writes the same bytes with pwrite, page by page in order, and
 * one fdatasync.  Both report MB/s; the cache benchmark also reports both
 * rates measured in the same run and the ratio of its rate to the
 * baseline's as "vs_baseline" (1.0 = as fast as the bare system calls).
 */
#include "kdb_int.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr size_t kPage = 4096;

class TempHome {
public:
	TempHome()
	{
		char tmpl[] = "/tmp/kdb_mp_bench_XXXXXX";
		char *p = mkdtemp(tmpl);
		path_ = p == nullptr ? "/tmp" : p;
	}
	~TempHome()
	{
		std::error_code ec;
		std::filesystem::remove_all(path_, ec);
	}
	const std::string &path() const { return path_; }

private:
	std::string path_;
};

/* An environment whose cache holds every page of one file. */
class CacheFile {
public:
	explicit CacheFile(size_t npages) : npages_(npages)
	{
		(void)db_env_create(&dbenv_, 0);
		(void)dbenv_->set_cachesize(dbenv_, 0,
		    (uint32_t)(npages * kPage * 2 + (4u << 20)), 1);
		ok_ = dbenv_->open(dbenv_, home_.path().c_str(),
		    DB_CREATE | DB_INIT_MPOOL, 0600) == 0 &&
		    dbenv_->memp_fcreate(dbenv_, &mpf_, 0) == 0 &&
		    mpf_->open(mpf_, (home_.path() + "/bench.db").c_str(),
		    DB_CREATE, 0600, kPage) == 0;
	}
	~CacheFile()
	{
		if (mpf_ != nullptr)
			(void)mpf_->close(mpf_, 0);
		(void)dbenv_->close(dbenv_, 0);
	}
	bool ok() const { return ok_; }

	/* Change every page (created on the first round). */
	void dirty_all(int round)
	{
		for (db_pgno_t p = 0; p < npages_; ++p) {
			db_pgno_t pg = p;
			void *page;
			if (mpf_->get(mpf_, &pg, nullptr, round == 0 ?
			    DB_MPOOL_CREATE : DB_MPOOL_DIRTY, &page) != 0)
				return;
			memset(page, round + (int)p, kPage);
			(void)mpf_->put(mpf_, page, DB_PRIORITY_UNCHANGED, 0);
		}
	}
	int sync() { return dbenv_->memp_sync(dbenv_, nullptr); }

private:
	TempHome home_;
	size_t npages_;
	DB_ENV *dbenv_ = nullptr;
	DB_MPOOLFILE *mpf_ = nullptr;
	bool ok_ = false;
};

/* The same bytes with bare system calls. */
class PlainFile {
public:
	explicit PlainFile(size_t npages) : npages_(npages), buf_(kPage)
	{
		fd_ = open((home_.path() + "/plain.db").c_str(),
		    O_RDWR | O_CREAT, 0600);
	}
	~PlainFile()
	{
		if (fd_ >= 0)
			close(fd_);
	}
	bool ok() const { return fd_ >= 0; }
	void write_all(int round)
	{
		for (size_t p = 0; p < npages_; ++p) {
			memset(buf_.data(), round + (int)p, kPage);
			if (pwrite(fd_, buf_.data(), kPage,
			    (off_t)(p * kPage)) != (ssize_t)kPage)
				return;
		}
		(void)fdatasync(fd_);
	}

private:
	TempHome home_;
	size_t npages_;
	std::vector<uint8_t> buf_;
	int fd_ = -1;
};

double
seconds_since(std::chrono::steady_clock::time_point t0)
{
	return std::chrono::duration<double>(
	    std::chrono::steady_clock::now() - t0).count();
}

/* MB/s of the cache sync and of the baseline, over `rounds' rounds each. */
void
measure(size_t npages, int rounds, double *cache_mbs, double *plain_mbs)
{
	const double mb = (double)(npages * kPage) / (1 << 20);
	CacheFile cf(npages);
	PlainFile pf(npages);
	double t = 0;
	cf.dirty_all(0);
	(void)cf.sync();
	for (int r = 1; r <= rounds; ++r) {
		cf.dirty_all(r);
		auto t0 = std::chrono::steady_clock::now();
		(void)cf.sync();
		t += seconds_since(t0);
	}
	*cache_mbs = mb * rounds / t;

	pf.write_all(0);
	t = 0;
	for (int r = 1; r <= rounds; ++r) {
		auto t0 = std::chrono::steady_clock::now();
		pf.write_all(r);
		t += seconds_since(t0);
	}
	*plain_mbs = mb * rounds / t;
}

void
BM_memp_sync_sequential(benchmark::State &state)
{
	size_t npages = (size_t)state.range(0);
	CacheFile cf(npages);
	if (!cf.ok()) {
		state.SkipWithError("cache open failed");
		return;
	}
	int round = 0;
	cf.dirty_all(round++);
	for (auto _ : state) {
		state.PauseTiming();
		cf.dirty_all(round++);
		state.ResumeTiming();
		if (cf.sync() != 0) {
			state.SkipWithError("memp_sync failed");
			return;
		}
	}
	state.SetBytesProcessed((int64_t)state.iterations() *
	    (int64_t)(npages * kPage));

	double cache_mbs, plain_mbs;
	measure(npages, 5, &cache_mbs, &plain_mbs);
	state.counters["cache_MBps"] = cache_mbs;
	state.counters["pwrite_MBps"] = plain_mbs;
	state.counters["vs_baseline"] = cache_mbs / plain_mbs;
}
BENCHMARK(BM_memp_sync_sequential)->Arg(256)->Arg(2048)
    ->Unit(benchmark::kMillisecond)->UseRealTime();

void
BM_pwrite_fdatasync_baseline(benchmark::State &state)
{
	size_t npages = (size_t)state.range(0);
	PlainFile pf(npages);
	if (!pf.ok()) {
		state.SkipWithError("open failed");
		return;
	}
	int round = 0;
	pf.write_all(round++);
	for (auto _ : state)
		pf.write_all(round++);
	state.SetBytesProcessed((int64_t)state.iterations() *
	    (int64_t)(npages * kPage));
}
BENCHMARK(BM_pwrite_fdatasync_baseline)->Arg(256)->Arg(2048)
    ->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
