// Verification and salvage throughput of a B-tree of 1M records and of
// 100k records, and verification of a hash file of 1M records, in MB/s of file, against a
// plain sequential pread of the same file in the same run (the ratio
// counters: verify or salvage time over pread time).
#include <benchmark/benchmark.h>

#include "kestrel48d.h"
#include "../StorageBenchSupport.hpp"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using storagebench::dbt;

const int NRECORDS = 1000000;

// The scratch directory of the benchmark files, removed at exit.
const std::string &
bench_dir()
{
	static std::string dir;
	if (dir.empty()) {
		char tmpl[] = "/tmp/kvrfybenchXXXXXX";
		if (mkdtemp(tmpl) == NULL)
			abort();
		dir = tmpl;
		atexit([] {
			std::string cmd = "rm -rf " + bench_dir();
			(void)system(cmd.c_str());
		});
	}
	return dir;
}

// A file of nrecords pairs of the access method, made once.
const std::string &
bench_file(DBTYPE type, int nrecords = NRECORDS)
{
	static std::string paths[3];
	int slot = type == DB_HASH ? 1 : nrecords == NRECORDS ? 0 : 2;
	std::string &path = paths[slot];
	if (!path.empty())
		return path;
	path = bench_dir() + (type == DB_HASH ? "/hash.db" :
	    slot == 0 ? "/btree.db" : "/btree_small.db");
	DB *dbp;
	if (db_create(&dbp, NULL, 0) != 0 ||
	    dbp->open(dbp, NULL, path.c_str(), NULL, type, DB_CREATE,
	    0600) != 0)
		abort();
	for (int i = 0; i < nrecords; ++i) {
		char k[16], d[32];
		snprintf(k, sizeof(k), "%09d", i);
		snprintf(d, sizeof(d), "value-%09d", i);
		DBT key = dbt(k, 9), data = dbt(d, strlen(d));
		if (dbp->put(dbp, NULL, &key, &data, 0) != 0)
			abort();
	}
	if (dbp->close(dbp, 0) != 0)
		abort();
	return path;
}

double
seconds_since(std::chrono::steady_clock::time_point t0)
{
	return std::chrono::duration<double>(
	    std::chrono::steady_clock::now() - t0).count();
}

// The baseline: the whole file read in 64 KiB preads.
double
pread_seconds(const std::string &path, off_t *sizep)
{
	std::vector<char> buf(65536);
	auto t0 = std::chrono::steady_clock::now();
	int fd = open(path.c_str(), O_RDONLY);
	off_t off = 0;
	ssize_t n;
	while ((n = pread(fd, buf.data(), buf.size(), off)) > 0)
		off += n;
	close(fd);
	*sizep = off;
	return seconds_since(t0);
}

void
run(benchmark::State &state, DBTYPE type, uint32_t flags,
    int nrecords = NRECORDS)
{
	const std::string &path = bench_file(type, nrecords);
	FILE *sink = fopen("/dev/null", "w");
	double base = 0, mine = 0;
	off_t size = 0;
	for (auto _ : state) {
		base += pread_seconds(path, &size);
		DB *dbp;
		if (db_create(&dbp, NULL, 0) != 0)
			abort();
		auto t0 = std::chrono::steady_clock::now();
		int ret = dbp->verify(dbp, path.c_str(), NULL, sink, flags);
		mine += seconds_since(t0);
		if (ret != 0)
			state.SkipWithError("verify failed");
	}
	fclose(sink);
	double mb = (double)size * (double)state.iterations() / 1e6;
	state.counters["file_MB"] = (double)size / 1e6;
	state.counters["MBps"] = mb / mine;
	state.counters["pread_MBps"] = mb / base;
	state.counters["ratio"] = mine / base;
}

void
BM_Verify(benchmark::State &state)
{
	run(state, DB_BTREE, 0);
}

void
BM_Verify100k(benchmark::State &state)
{
	run(state, DB_BTREE, 0, 100000);
}

void
BM_Salvage(benchmark::State &state)
{
	run(state, DB_BTREE, DB_SALVAGE);
}

void
BM_HashVerify(benchmark::State &state)
{
	run(state, DB_HASH, 0);
}

}  // namespace

BENCHMARK(BM_Verify)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Verify100k)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Salvage)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_HashVerify)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_MAIN();
