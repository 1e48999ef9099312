/*
 * Random writes from 4 threads into a database of 8 range partitions,
 * against the same writes into one unpartitioned database, measured in
 * the same run.  Each write is an auto-commit put of a random 16-byte
 * key with a 100-byte value (commits do not wait for the disk); a
 * deadlocked put is retried.  The counter "ratio" is the partitioned
 * time over the unpartitioned time.
 */
#include "kdb_int.h"
#include "../StorageBenchSupport.hpp"

#include <benchmark/benchmark.h>

#include <stdlib.h>
#include <unistd.h>

#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace storagebench;

const int kThreads = 4;
const int kPerThread = 25000;

struct Db {
	Home home{"kvpartbench"};
	DB_ENV *dbenv = nullptr;
	DB *dbp = nullptr;
	// Boundaries of 8 partitions over the first hex digit of the keys.
	DBT bounds[7];
	char digits[7];
	explicit Db(bool partitioned)
	{
		if (db_env_create(&dbenv, 0) != 0 ||
		    dbenv->set_cachesize(dbenv, 0, 128U << 20, 1) != 0 ||
		    dbenv->set_lk_detect(dbenv, DB_LOCK_DEFAULT) != 0 ||
		    dbenv->open(dbenv, home.path.c_str(), DB_CREATE |
		    DB_INIT_LOCK | DB_INIT_LOG | DB_INIT_MPOOL | DB_INIT_TXN |
		    DB_THREAD, 0) != 0 ||
		    dbenv->set_flags(dbenv, DB_TXN_WRITE_NOSYNC, 1) != 0 ||
		    db_create(&dbp, dbenv, 0) != 0)
			abort();
		if (partitioned) {
			for (int i = 0; i < 7; ++i) {
				digits[i] = "2468ace"[i];
				memset(&bounds[i], 0, sizeof(DBT));
				bounds[i].data = &digits[i];
				bounds[i].size = 1;
			}
			if (dbp->set_partition(dbp, 8, bounds, nullptr) != 0)
				abort();
		}
		if (dbp->open(dbp, nullptr, "w.db", nullptr, DB_BTREE,
		    DB_CREATE | DB_AUTO_COMMIT | DB_THREAD, 0600) != 0)
			abort();
	}
	~Db()
	{
		(void)dbp->close(dbp, 0);
		(void)dbenv->close(dbenv, 0);
	}
};

void
writer(DB *dbp, unsigned seed)
{
	std::mt19937_64 rng(seed);
	char key[17], value[100];
	memset(value, 'v', sizeof(value));
	for (int i = 0; i < kPerThread; ++i) {
		(void)snprintf(key, sizeof(key), "%016llx",
		    (unsigned long long)rng());
		DBT k = dbt(key, 16), d = dbt(value, sizeof(value));
		int ret;
		while ((ret = dbp->put(dbp, nullptr, &k, &d,
		    DB_AUTO_COMMIT)) == DB_LOCK_DEADLOCK)
			;
		if (ret != 0)
			abort();
	}
}

double
time_writes(bool partitioned)
{
	Db db(partitioned);
	std::vector<std::thread> threads;
	double t0 = now();
	for (int i = 0; i < kThreads; ++i)
		threads.emplace_back(writer, db.dbp, 1000u + (unsigned)i);
	for (auto &t : threads)
		t.join();
	return now() - t0;
}

void
BM_RandomWrites4Threads(benchmark::State &state)
{
	double ours = 0, base = 0;
	for (auto _ : state) {
		ours += time_writes(true);
		base += time_writes(false);
	}
	double n = (double)kThreads * kPerThread * (double)state.iterations();
	state.counters["partitioned_us"] = ours * 1e6 / n;
	state.counters["unpartitioned_us"] = base * 1e6 / n;
	state.counters["ratio"] = ours / base;
}
BENCHMARK(BM_RandomWrites4Threads)->Unit(benchmark::kMillisecond)
    ->Iterations(3)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
