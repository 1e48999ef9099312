/*
 * Log record costs against their baselines, measured in the same run:
 *  - writing records through the record writers (the field tables'
 *    encoding and the transaction bookkeeping) against putting bodies of
 *    the same size through the plain log put ("vs_log_put");
 *  - recovery of a log of B-tree transactions into a removed database
 *    file (every record read, dispatched and redone) against a log cursor
 *    reading the same log ("vs_log_scan"), with the records per second.
 */
#include "kdb_int.h"
#include "txn/txn_int.h"
#include "fileops/fop_int.h"
#include "dbreg/dbreg_int.h"
#include "../StorageBenchSupport.hpp"

#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <filesystem>
#include <string>

namespace {

using namespace storagebench;

const uint32_t TXN_ENV =
    DB_CREATE | DB_INIT_LOCK | DB_INIT_LOG | DB_INIT_MPOOL | DB_INIT_TXN;

DB_ENV *
open_env(const Home &h, uint32_t flags)
{
	DB_ENV *dbenv;
	check(db_env_create(&dbenv, 0) == 0, "db_env_create");
	(void)dbenv->set_lg_bsize(dbenv, 4 * 1024 * 1024);
	(void)dbenv->set_lg_max(dbenv, 64 * 1024 * 1024);
	(void)dbenv->set_cachesize(dbenv, 0, 64 * 1024 * 1024, 1);
	(void)dbenv->set_flags(dbenv, DB_TXN_NOSYNC, 1);
	check(dbenv->open(dbenv, h.path.c_str(), flags, 0) == 0, "env open");
	return dbenv;
}

/* Kinds of record written by BM_record_write. */
enum { W_TXN_REGOP, W_FOP_CREATE, W_DBREG_REGISTER, W_BAM_CDEL,
    W_BAM_SPLIT };

/* Seconds to write n records of one kind; *sizep gets a body's size. */
double
write_records(int kind, int n, uint32_t *sizep)
{
	Home h{"kvrecbench"};
	DB_ENV *dbenv = open_env(h, TXN_ENV);
	ENV *env = dbenv->env;
	std::string s_name("bench.db", 9), s_dir("dir", 4);
	std::string s_fid(20, 'f'), s_locks(24, 'l');
	DBT name = dbt(s_name.data(), s_name.size());
	DBT dir = dbt(s_dir.data(), s_dir.size());
	DBT fid = dbt(s_fid.data(), s_fid.size());
	DBT locks = dbt(s_locks.data(), s_locks.size());
	/* A split's page image and its two new internal entries. */
	std::string s_page(512, 'p'), s_entry(24, 'e');
	DBT page = dbt(s_page.data(), s_page.size());
	DBT entry = dbt(s_entry.data(), s_entry.size());
	DB *dbp = nullptr;
	DB_TXN *txn = nullptr;
	if (kind == W_BAM_CDEL || kind == W_BAM_SPLIT) {
		check(db_create(&dbp, dbenv, 0) == 0, "db_create");
		check(dbp->open(dbp, NULL, "b.db", NULL, DB_BTREE,
		    DB_CREATE | DB_AUTO_COMMIT, 0600) == 0, "db open");
		check(dbenv->txn_begin(dbenv, NULL, &txn, 0) == 0, "begin");
	}
	DB_LSN lsn, first = { 0, 0 }, page_lsn = { 1, 28 };
	double t0 = now();
	for (int i = 0; i < n; ++i) {
		int ret = 0;
		switch (kind) {
		case W_TXN_REGOP:
			ret = __txn_regop_write(env, NULL, &lsn, 0,
			    TXN_COMMIT, i, 0, &locks);
			break;
		case W_FOP_CREATE:
			ret = __fop_create_write(env, NULL, &lsn, 0, &name,
			    &dir, 1, 0644);
			break;
		case W_DBREG_REGISTER:
			ret = __dbreg_register_write(env, NULL, &lsn, 0,
			    DBREG_OP_OPEN, &name, &fid, 1, DB_BTREE, 0, 0);
			break;
		case W_BAM_CDEL:
			ret = __bam_cdel_write(dbp, txn, &lsn, 0, 1,
			    &page_lsn, (uint32_t)i);
			break;
		case W_BAM_SPLIT:
			ret = __bam_split_write(dbp, txn, &lsn, 0, 2,
			    &page_lsn, 3, &page_lsn, (uint32_t)i, 0, NULL, 1,
			    &page_lsn, 0, &page, &entry, &entry, 0);
			break;
		}
		check(ret == 0, "record write");
		if (i == 0)
			first = lsn;
	}
	double s = now() - t0;
	DB_LOGC *logc;
	DBT rec;
	memset(&rec, 0, sizeof(rec));
	check(dbenv->log_cursor(dbenv, &logc, 0) == 0, "log cursor");
	check(logc->get(logc, &first, &rec, DB_SET) == 0, "log get");
	*sizep = rec.size;
	(void)logc->close(logc, 0);
	if (txn != nullptr)
		check(txn->commit(txn, 0) == 0, "commit");
	if (dbp != nullptr)
		(void)dbp->close(dbp, 0);
	(void)dbenv->close(dbenv, 0);
	return s;
}

/* Seconds to put n bodies of size bytes through the plain log put. */
double
put_bodies(uint32_t size, int n)
{
	Home h{"kvrecbench"};
	DB_ENV *dbenv = open_env(h, TXN_ENV);
	std::string body(size, 'b');
	memset(&body[0], 0, 16);
	body[0] = (char)200;
	DBT d = dbt(body.data(), body.size());
	DB_LSN lsn;
	double t0 = now();
	for (int i = 0; i < n; ++i)
		check(dbenv->log_put(dbenv, &lsn, &d, 0) == 0, "log_put");
	double s = now() - t0;
	(void)dbenv->close(dbenv, 0);
	return s;
}

void
BM_record_write(benchmark::State &state)
{
	int kind = (int)state.range(0);
	const int n = (int)setting("KV_BENCH_RECORDS", 200000);
	double ours = 0, base = 0;
	uint32_t size = 0;
	for (auto _ : state) {
		ours = write_records(kind, n, &size);
		base = put_bodies(size, n);
		state.SetIterationTime(ours);
	}
	state.counters["records_per_s"] = n / ours;
	state.counters["log_puts_per_s"] = n / base;
	state.counters["vs_log_put"] = ours / base;
	state.counters["body_bytes"] = size;
}
BENCHMARK(BM_record_write)->ArgName("kind")->Arg(W_TXN_REGOP)
    ->Arg(W_FOP_CREATE)->Arg(W_DBREG_REGISTER)->Arg(W_BAM_CDEL)
    ->Arg(W_BAM_SPLIT)
    ->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

/*
 * A log of ntxn transactions of per puts each into one B-tree, with the
 * database file then removed, so that recovery redoes every change.
 */
void
build_log(const Home &h, int ntxn, int per)
{
	DB_ENV *dbenv = open_env(h, TXN_ENV);
	DB *dbp;
	check(db_create(&dbp, dbenv, 0) == 0, "db_create");
	check(dbp->open(dbp, NULL, "r.db", NULL, DB_BTREE,
	    DB_CREATE | DB_AUTO_COMMIT, 0600) == 0, "db open");
	std::string val(64, 'v');
	char kbuf[32];
	for (int t = 0; t < ntxn; ++t) {
		DB_TXN *txn;
		check(dbenv->txn_begin(dbenv, NULL, &txn, 0) == 0, "begin");
		for (int i = 0; i < per; ++i) {
			int kl = snprintf(kbuf, sizeof(kbuf), "key%09d",
			    (t * per + i) * 7919 % (ntxn * per));
			DBT k = dbt(kbuf, (size_t)kl);
			DBT v = dbt(val.data(), val.size());
			check(dbp->put(dbp, txn, &k, &v, 0) == 0, "put");
		}
		check(txn->commit(txn, 0) == 0, "commit");
	}
	check(dbp->close(dbp, 0) == 0, "db close");
	check(dbenv->close(dbenv, 0) == 0, "env close");
	std::filesystem::remove(h.path + "/r.db");
}

/* Seconds to read the whole log through a cursor; *np gets its records. */
double
scan_log(const Home &h, long *np)
{
	DB_ENV *dbenv = open_env(h, TXN_ENV);
	DB_LOGC *logc;
	DBT rec;
	DB_LSN lsn;
	memset(&rec, 0, sizeof(rec));
	long n = 0;
	double t0 = now();
	check(dbenv->log_cursor(dbenv, &logc, 0) == 0, "log cursor");
	while (logc->get(logc, &lsn, &rec, DB_NEXT) == 0)
		++n;
	(void)logc->close(logc, 0);
	double s = now() - t0;
	(void)dbenv->close(dbenv, 0);
	*np = n;
	return s;
}

void
BM_recovery(benchmark::State &state)
{
	const int ntxn = (int)setting("KV_BENCH_RECOVERY_TXNS", 20000);
	const int per = 5;
	double ours = 0, base = 0;
	long n = 0;
	for (auto _ : state) {
		state.PauseTiming();
		Home h{"kvrecbench"};
		build_log(h, ntxn, per);
		base = scan_log(h, &n);
		state.ResumeTiming();
		double t0 = now();
		DB_ENV *dbenv = open_env(h, TXN_ENV | DB_RECOVER);
		ours = now() - t0;
		(void)dbenv->close(dbenv, 0);
		state.SetIterationTime(ours);
	}
	state.counters["records"] = (double)n;
	state.counters["recovered_per_s"] = n / ours;
	state.counters["scanned_per_s"] = n / base;
	state.counters["vs_log_scan"] = ours / base;
}
BENCHMARK(BM_recovery)->UseManualTime()->Iterations(3)
    ->Unit(benchmark::kMillisecond);

} // namespace
