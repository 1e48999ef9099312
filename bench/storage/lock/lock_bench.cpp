/*
 * Uncontended lock get and put of a 28-byte page object against the
 * obvious baseline, a std::mutex around a std::unordered_map insert and
 * erase of the same key.  LockVsMap times both in one iteration and reports
 * the ratio (ours / baseline).
 */
#include "kdb_int.h"
#include "lock/lock_int.h"

#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <mutex>
#include <string>
#include <unordered_map>

namespace {

/* An environment with locking in a scratch home, one locker. */
struct BenchEnv {
	DB_ENV *dbenv = nullptr;
	uint32_t locker = 0;
	std::string home;

	BenchEnv()
	{
		char tmpl[] = "/tmp/kvlockbenchXXXXXX";
		if (mkdtemp(tmpl) == nullptr)
			abort();
		home = tmpl;
		if (db_env_create(&dbenv, 0) != 0 ||
		    dbenv->open(dbenv, home.c_str(),
		    DB_CREATE | DB_INIT_LOCK | DB_THREAD, 0600) != 0 ||
		    dbenv->lock_id(dbenv, &locker) != 0)
			abort();
	}
	~BenchEnv()
	{
		(void)dbenv->close(dbenv, 0);
		std::error_code ec;
		std::filesystem::remove_all(home, ec);
	}
};

DB_LOCK_ILOCK
page_object(uint32_t pgno)
{
	DB_LOCK_ILOCK o;
	memset(&o, 0, sizeof(o));
	o.pgno = pgno;
	o.type = DB_PAGE_LOCK;
	return (o);
}

struct IlockHash {
	size_t operator()(const std::string &s) const
	{
		return (std::hash<std::string>()(s));
	}
};

void
BM_LockGetPut(benchmark::State &state)
{
	BenchEnv e;
	DB_LOCK_ILOCK o = page_object(7);
	DBT d;
	memset(&d, 0, sizeof(d));
	d.data = &o;
	d.size = sizeof(o);
	DB_LOCK l;
	for (auto _ : state) {
		if (e.dbenv->lock_get(e.dbenv, e.locker, 0, &d,
		    DB_LOCK_WRITE, &l) != 0 || e.dbenv->lock_put(e.dbenv, &l) != 0)
			abort();
	}
	state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LockGetPut);

void
BM_MapInsertErase(benchmark::State &state)
{
	std::mutex mtx;
	std::unordered_map<std::string, uint32_t> map;
	DB_LOCK_ILOCK o = page_object(7);
	std::string key((const char *)&o, sizeof(o));
	for (auto _ : state) {
		{
			std::lock_guard<std::mutex> g(mtx);
			map.emplace(key, 1);
		}
		{
			std::lock_guard<std::mutex> g(mtx);
			map.erase(key);
		}
	}
	state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_MapInsertErase);

/* Both in one run, 1000 pairs each per iteration; the ratio as a counter. */
void
BM_LockVsMap(benchmark::State &state)
{
	using clock = std::chrono::steady_clock;
	BenchEnv e;
	std::mutex mtx;
	std::unordered_map<std::string, uint32_t> map;
	DB_LOCK_ILOCK o = page_object(7);
	std::string key((const char *)&o, sizeof(o));
	DBT d;
	memset(&d, 0, sizeof(d));
	d.data = &o;
	d.size = sizeof(o);
	DB_LOCK l;
	double ours = 0, base = 0;
	for (auto _ : state) {
		clock::time_point t0 = clock::now();
		for (int i = 0; i < 1000; ++i)
			if (e.dbenv->lock_get(e.dbenv, e.locker, 0, &d,
			    DB_LOCK_WRITE, &l) != 0 ||
			    e.dbenv->lock_put(e.dbenv, &l) != 0)
				abort();
		clock::time_point t1 = clock::now();
		for (int i = 0; i < 1000; ++i) {
			{
				std::lock_guard<std::mutex> g(mtx);
				map.emplace(key, 1);
			}
			{
				std::lock_guard<std::mutex> g(mtx);
				map.erase(key);
			}
		}
		clock::time_point t2 = clock::now();
		ours += std::chrono::duration<double>(t1 - t0).count();
		base += std::chrono::duration<double>(t2 - t1).count();
	}
	state.counters["ns_lock"] = ours * 1e9 / (double)(state.iterations() * 1000);
	state.counters["ns_map"] = base * 1e9 / (double)(state.iterations() * 1000);
	state.counters["ratio"] = base > 0 ? ours / base : 0;
}
BENCHMARK(BM_LockVsMap);

}  // namespace

BENCHMARK_MAIN();
