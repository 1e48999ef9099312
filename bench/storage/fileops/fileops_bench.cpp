// The cost of creating a database file durably: the create and open of a
// new B-tree file in a transactional environment, as it is (the file's
// first pages synced before its rename) against the same with that one
// sync skipped (the fault layer's DB_OS_FAULT_SKIP on the sync of the new
// file, found once from the record of syncs), with the ratio as a
// counter.  And durable commits per second in a file so created, with the
// syncs the commits make counted: creating files durably adds none.
#include "../StorageBenchSupport.hpp"

#include "kdb_int.h"

#include <benchmark/benchmark.h>

#include <string.h>

namespace {

using storagebench::Home;
using storagebench::check;

const uint32_t ENV_FLAGS = DB_CREATE | DB_INIT_LOCK | DB_INIT_LOG |
    DB_INIT_MPOOL | DB_INIT_TXN;

DB_ENV *
open_env(const Home &h)
{
	DB_ENV *dbenv = nullptr;
	check(db_env_create(&dbenv, 0) == 0 &&
	    dbenv->open(dbenv, h.path.c_str(), ENV_FLAGS, 0) == 0,
	    "environment open");
	return dbenv;
}

void
create_open(DB_ENV *dbenv, const std::string &name)
{
	DB *dbp = nullptr;
	check(db_create(&dbp, dbenv, 0) == 0 &&
	    dbp->open(dbp, nullptr, name.c_str(), nullptr, DB_BTREE,
	    DB_CREATE | DB_AUTO_COMMIT, 0644) == 0 &&
	    dbp->close(dbp, 0) == 0, "create and open");
}

// The place, among the syncs a create and open makes, of the sync of the
// new file itself (1-based), found by making one and reading the record.
uint32_t
new_file_sync(DB_ENV *dbenv, const std::string &home)
{
	__os_fault_sync_record(1);
	create_open(dbenv, "probe.db");
	__os_fault_sync_record(0);
	uint32_t found = 0;
	for (uint32_t i = 0; i < __os_fault_sync_count() && found == 0; ++i) {
		char path[1024];
		int is_dir = 0;
		if (__os_fault_sync_entry(i, path, sizeof(path), &is_dir) != 0)
			break;
		std::string p(path);
		std::string base = p.substr(p.rfind('/') + 1);
		if (!is_dir && p.compare(0, home.size(), home) == 0 &&
		    base.compare(0, 4, "log.") != 0)
			found = i + 1;
	}
	check(found != 0, "finding the new file's sync");
	return found;
}

void
BM_CreateOpenNewFile(benchmark::State &state)
{
	Home h("kvbench", "create");
	DB_ENV *dbenv = open_env(h);
	uint32_t nth = new_file_sync(dbenv, h.path);
	const int n = 40;
	double synced = 0, skipped = 0;
	int file = 0;
	for (auto _ : state) {
		for (int i = 0; i < n; ++i) {
			double t0 = storagebench::now();
			create_open(dbenv, "s" + std::to_string(file) + ".db");
			synced += storagebench::now() - t0;

			__os_fault_set(DB_OS_FAULT_FSYNC, nth, 1,
			    DB_OS_FAULT_SKIP);
			t0 = storagebench::now();
			create_open(dbenv, "u" + std::to_string(file) + ".db");
			skipped += storagebench::now() - t0;
			check(__os_fault_hits(DB_OS_FAULT_FSYNC) == 1,
			    "skipping the new file's sync");
			__os_fault_clear();
			++file;
		}
	}
	double per = (double)n * (double)state.iterations();
	state.counters["synced_us"] = synced * 1e6 / per;
	state.counters["without_sync_us"] = skipped * 1e6 / per;
	state.counters["vs_without_sync"] = synced / skipped;
	(void)dbenv->close(dbenv, 0);
}
BENCHMARK(BM_CreateOpenNewFile)->Unit(benchmark::kMillisecond)->Iterations(3);

void
BM_DurableCommitsInACreatedFile(benchmark::State &state)
{
	Home h("kvbench", "commit");
	DB_ENV *dbenv = open_env(h);
	DB *dbp = nullptr;
	check(db_create(&dbp, dbenv, 0) == 0 &&
	    dbp->open(dbp, nullptr, "c.db", nullptr, DB_BTREE,
	    DB_CREATE | DB_AUTO_COMMIT, 0644) == 0, "open");
	const int n = 300;
	double secs = 0;
	uint32_t syncs = 0;
	int k = 0;
	for (auto _ : state) {
		__os_fault_sync_record(1);
		double t0 = storagebench::now();
		for (int i = 0; i < n; ++i, ++k) {
			std::string key = "k" + std::to_string(k);
			DBT kd, dd;
			memset(&kd, 0, sizeof(kd));
			memset(&dd, 0, sizeof(dd));
			kd.data = &key[0];
			kd.size = (uint32_t)key.size();
			dd.data = &key[0];
			dd.size = (uint32_t)key.size();
			DB_TXN *t = nullptr;
			check(dbenv->txn_begin(dbenv, nullptr, &t, 0) == 0 &&
			    dbp->put(dbp, t, &kd, &dd, 0) == 0 &&
			    t->commit(t, 0) == 0, "commit");
		}
		secs += storagebench::now() - t0;
		syncs += __os_fault_sync_count();
		__os_fault_sync_record(0);
	}
	double per = (double)n * (double)state.iterations();
	state.counters["commits_per_s"] = per / secs;
	state.counters["syncs_per_commit"] = syncs / per;
	(void)dbp->close(dbp, 0);
	(void)dbenv->close(dbenv, 0);
}
BENCHMARK(BM_DurableCommitsInACreatedFile)->Unit(benchmark::kMillisecond)
    ->Iterations(3);

} // namespace

BENCHMARK_MAIN();
