/*
 * Log costs against their system baselines: appending records (without
 * a flush) against a plain write loop into one file, and durable
 * single-record puts against pwrite + fdatasync of the same bytes.  Each
 * reports MB/s or operations/s and the ratio of the log's time to the
 * baseline's as the counter "vs_baseline", measured in the same run.
 */
#include "kdb_int.h"
#include "../StorageBenchSupport.hpp"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

namespace {

using namespace storagebench;

DB_ENV *
open_env(const Home &h, uint32_t lg_max)
{
	DB_ENV *dbenv;
	if (db_env_create(&dbenv, 0) != 0)
		abort();
	(void)dbenv->set_lg_max(dbenv, lg_max);
	(void)dbenv->set_lg_bsize(dbenv, 1024 * 1024);
	if (dbenv->open(dbenv, h.path.c_str(),
	    DB_CREATE | DB_INIT_LOG | DB_PRIVATE, 0) != 0)
		abort();
	return dbenv;
}

double
seconds_since(std::chrono::steady_clock::time_point t0)
{
	return std::chrono::duration<double>(
	    std::chrono::steady_clock::now() - t0).count();
}

/* Seconds to append n records of size bytes through the log. */
double
log_append(size_t size, int n, bool flush)
{
	Home h{"kvlogbench"};
	DB_ENV *dbenv = open_env(h, 64 * 1024 * 1024);
	std::string rec(size, 'r');
	DBT dbt;
	memset(&dbt, 0, sizeof(dbt));
	dbt.data = &rec[0];
	dbt.size = (uint32_t)size;
	DB_LSN lsn;
	auto t0 = std::chrono::steady_clock::now();
	for (int i = 0; i < n; ++i)
		if (dbenv->log_put(dbenv, &lsn, &dbt, flush ? DB_FLUSH : 0) != 0)
			abort();
	if (!flush)
		(void)dbenv->log_flush(dbenv, NULL);
	double s = seconds_since(t0);
	(void)dbenv->close(dbenv, 0);
	return s;
}

/* The same bytes (record + 12-byte header) by write(2) into one file. */
double
write_append(size_t size, int n, bool sync)
{
	Home h{"kvlogbench"};
	std::string path = h.path + "/plain";
	int fd = open(path.c_str(), O_RDWR | O_CREAT, 0600);
	if (sync && ftruncate(fd, 64 * 1024 * 1024) != 0)
		abort();
	std::string rec(size + 12, 'r');
	off_t off = 0;
	auto t0 = std::chrono::steady_clock::now();
	for (int i = 0; i < n; ++i) {
		if (sync) {
			if (pwrite(fd, rec.data(), rec.size(), off) !=
			    (ssize_t)rec.size() || fdatasync(fd) != 0)
				abort();
			off += (off_t)rec.size();
		} else if (write(fd, rec.data(), rec.size()) !=
		    (ssize_t)rec.size())
			abort();
	}
	if (!sync)
		(void)fdatasync(fd);
	double s = seconds_since(t0);
	close(fd);
	return s;
}

void
BM_log_append(benchmark::State &state)
{
	size_t size = (size_t)state.range(0);
	int n = (int)((32u << 20) / (size + 12));
	double ours = 0, base = 0;
	for (auto _ : state) {
		ours = log_append(size, n, false);
		base = write_append(size, n, false);
		state.SetIterationTime(ours);
	}
	double mb = (double)n * (size + 12) / (1 << 20);
	state.counters["log_MBps"] = mb / ours;
	state.counters["write_MBps"] = mb / base;
	state.counters["vs_baseline"] = ours / base;
}
BENCHMARK(BM_log_append)->Arg(64)->Arg(256)->Arg(4096)->UseManualTime()
    ->Iterations(3)->Unit(benchmark::kMillisecond);

void
BM_log_durable_put(benchmark::State &state)
{
	size_t size = (size_t)state.range(0);
	const int n = 300;
	double ours = 0, base = 0;
	for (auto _ : state) {
		ours = log_append(size, n, true);
		base = write_append(size, n, true);
		state.SetIterationTime(ours);
	}
	state.counters["log_puts_per_s"] = n / ours;
	state.counters["pwrite_fdatasync_per_s"] = n / base;
	state.counters["vs_baseline"] = ours / base;
}
BENCHMARK(BM_log_durable_put)->Arg(128)->UseManualTime()->Iterations(3)
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
