/*
 * The B-tree against its baselines, measured in the same run over the same
 * keys (random 16-byte keys, 100-byte values; KV_BTREE_BENCH_KEYS sets how
 * many, 1M by default):
 *  - bulk load, in one transaction each, against SQLite (WAL, a WITHOUT
 *    ROWID table), LMDB and std::map;
 *  - point reads of loaded keys from 1 and 4 threads, against the same,
 *    in rounds whose medians are reported; the counter "vs_1_thread" is
 *    our 4-thread rate over our 1-thread rate of the same rounds;
 *  - an ordered scan of every pair, plain and DB_MULTIPLE_KEY, against a
 *    SQLite ordered select and an LMDB cursor, in rounds whose medians
 *    are reported;
 *  - durable single-put transactions from 1 and 4 threads (the default
 *    synchronous commit) against SQLite (synchronous=FULL), LMDB (durable
 *    commits) and a bare write-and-fdatasync loop in the same directory,
 *    the disk's limit.
 * Each "vs_X" counter is our rate over X's: above 1 is faster.
 */
#include "kestrel48d.h"
#include "../StorageBenchSupport.hpp"

#include <benchmark/benchmark.h>
#include <lmdb.h>
#include <sqlite3.h>

#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace storagebench;

const size_t KLEN = 16, VLEN = 100;

size_t
nkeys()
{
	return (size_t)setting("KV_BTREE_BENCH_KEYS", 1000000);
}

// The loaded stores the read and scan benchmarks share.
struct Stores {
	std::vector<std::string> keys = make_keys(nkeys(), 1, KLEN);
	std::string value = std::string(VLEN, 'v');
	Home ours_home{"kvbt", "ours"}, sqlite_home{"kvbt", "sqlite"},
	    lmdb_home{"kvbt", "lmdb"};
	DB_ENV *dbenv = nullptr;
	DB *dbp = nullptr;
	std::string sqlite_path;
	MDB_env *menv = nullptr;
	MDB_dbi mdbi = 0;
	std::map<std::string, std::string> map;
	double t_ours = 0, t_sqlite = 0, t_lmdb = 0, t_map = 0;

	Stores()
	{
		t_ours = load_ours();
		t_sqlite = load_sqlite();
		t_lmdb = load_lmdb();
		double t0 = now();
		for (const auto &k : keys)
			map.emplace(k, value);
		t_map = now() - t0;
	}
	double load_ours()
	{
		check(db_env_create(&dbenv, 0) == 0, "db_env_create");
		check(dbenv->set_cachesize(dbenv, 1, 0, 1) == 0, "cachesize");
		check(dbenv->set_lk_max_locks(dbenv, 100000) == 0, "locks");
		check(dbenv->set_lk_max_objects(dbenv, 100000) == 0, "objs");
		check(dbenv->open(dbenv, ours_home.path.c_str(), DB_CREATE |
		    DB_INIT_LOCK | DB_INIT_LOG | DB_INIT_MPOOL | DB_INIT_TXN |
		    DB_THREAD, 0) == 0, "env open");
		check(db_create(&dbp, dbenv, 0) == 0, "db_create");
		check(dbp->set_pagesize(dbp, 4096) == 0, "pagesize");
		check(dbp->open(dbp, NULL, "b.db", NULL, DB_BTREE,
		    DB_CREATE | DB_AUTO_COMMIT | DB_THREAD, 0644) == 0,
		    "db open");
		double t0 = now();
		DB_TXN *t = nullptr;
		check(dbenv->txn_begin(dbenv, NULL, &t, 0) == 0, "begin");
		for (const auto &k : keys) {
			DBT key = dbt(k.data(), KLEN), v = dbt(value.data(), VLEN);
			check(dbp->put(dbp, t, &key, &v, 0) == 0, "put");
		}
		check(t->commit(t, 0) == 0, "commit");
		return now() - t0;
	}
	double load_sqlite()
	{
		sqlite_path = sqlite_home.path + "/s.db";
		sqlite3 *db = open_sqlite();
		check(sqlite3_exec(db, "CREATE TABLE t(k BLOB PRIMARY KEY, "
		    "v BLOB) WITHOUT ROWID", 0, 0, 0) == SQLITE_OK, "create");
		double t0 = now();
		sqlite3_stmt *st = nullptr;
		check(sqlite3_exec(db, "BEGIN", 0, 0, 0) == SQLITE_OK, "BEGIN");
		check(sqlite3_prepare_v2(db, "INSERT INTO t VALUES(?, ?)", -1,
		    &st, 0) == SQLITE_OK, "prepare");
		for (const auto &k : keys) {
			sqlite3_bind_blob(st, 1, k.data(), KLEN, SQLITE_STATIC);
			sqlite3_bind_blob(st, 2, value.data(), VLEN,
			    SQLITE_STATIC);
			check(sqlite3_step(st) == SQLITE_DONE, "insert");
			sqlite3_reset(st);
		}
		sqlite3_finalize(st);
		check(sqlite3_exec(db, "COMMIT", 0, 0, 0) == SQLITE_OK,
		    "COMMIT");
		double t = now() - t0;
		sqlite3_close(db);
		return t;
	}
	sqlite3 *open_sqlite() const
	{
		sqlite3 *db = nullptr;
		check(sqlite3_open_v2(sqlite_path.c_str(), &db,
		    SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE |
		    SQLITE_OPEN_NOMUTEX, NULL) == SQLITE_OK, "sqlite open");
		sqlite3_busy_timeout(db, 60000);
		check(sqlite3_exec(db, "PRAGMA journal_mode=WAL; "
		    "PRAGMA synchronous=FULL; PRAGMA cache_size=-262144", 0, 0,
		    0) == SQLITE_OK, "pragmas");
		return db;
	}
	double load_lmdb()
	{
		check(mdb_env_create(&menv) == 0, "mdb_env_create");
		check(mdb_env_set_mapsize(menv, (size_t)8 << 30) == 0, "map");
		check(mdb_env_set_maxreaders(menv, 64) == 0, "readers");
		check(mdb_env_open(menv, lmdb_home.path.c_str(), 0, 0644) == 0,
		    "mdb_env_open");
		double t0 = now();
		MDB_txn *t;
		check(mdb_txn_begin(menv, NULL, 0, &t) == 0, "mdb begin");
		check(mdb_dbi_open(t, NULL, 0, &mdbi) == 0, "dbi");
		for (const auto &k : keys) {
			MDB_val key{KLEN, (void *)k.data()};
			MDB_val v{VLEN, (void *)value.data()};
			check(mdb_put(t, mdbi, &key, &v, 0) == 0, "mdb_put");
		}
		check(mdb_txn_commit(t) == 0, "mdb commit");
		return now() - t0;
	}
};

Stores &
stores()
{
	static Stores s;
	return s;
}

void
rates(benchmark::State &state, const char *what, double n, double ours,
    const std::vector<std::pair<const char *, double>> &base)
{
	state.counters[std::string(what) + "_per_s"] = n / ours;
	for (const auto &b : base) {
		state.counters[std::string(b.first) + "_per_s"] = n / b.second;
		state.counters[std::string("vs_") + b.first] = b.second / ours;
	}
}

void
BM_BulkLoad(benchmark::State &state)
{
	for (auto _ : state) {
		Stores &s = stores();
		rates(state, "ours", (double)s.keys.size(), s.t_ours,
		    {{"sqlite", s.t_sqlite}, {"lmdb", s.t_lmdb},
		    {"map", s.t_map}});
	}
}
BENCHMARK(BM_BulkLoad)->Unit(benchmark::kMillisecond)->Iterations(1);

double
median(std::vector<double> v)
{
	std::sort(v.begin(), v.end());
	size_t n = v.size();
	return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

const size_t READS = 400000;

// Seconds for READS random reads by each of n threads through get.
double
reads(int n, const std::function<void(int, const std::string &)> &get)
{
	Stores &s = stores();
	return on_threads(n, [&](int id) {
		std::mt19937 rng(id + 7);
		for (size_t i = 0; i < READS; ++i)
			get(id, s.keys[rng() % s.keys.size()]);
	});
}

double
ours_reads(int n)
{
	Stores &s = stores();
	return reads(n, [&](int, const std::string &k) {
		DBT key = dbt(k.data(), KLEN), d;
		memset(&d, 0, sizeof(d));
		char buf[VLEN];
		d.data = buf;
		d.ulen = sizeof(buf);
		d.flags = DB_DBT_USERMEM;
		check(s.dbp->get(s.dbp, NULL, &key, &d, 0) == 0, "get");
	});
}

double
lmdb_reads(int n)
{
	Stores &s = stores();
	return on_threads(n, [&](int id) {
		MDB_txn *t;
		check(mdb_txn_begin(s.menv, NULL, MDB_RDONLY, &t) == 0,
		    "mdb read txn");
		std::mt19937 rng(id + 7);
		for (size_t i = 0; i < READS; ++i) {
			const std::string &k = s.keys[rng() % s.keys.size()];
			MDB_val key{KLEN, (void *)k.data()}, v;
			check(mdb_get(t, s.mdbi, &key, &v) == 0, "mdb_get");
		}
		mdb_txn_abort(t);
	});
}

double
sqlite_reads(int n)
{
	Stores &s = stores();
	std::vector<sqlite3 *> dbs(n);
	std::vector<sqlite3_stmt *> sts(n);
	for (int i = 0; i < n; ++i) {
		dbs[i] = s.open_sqlite();
		check(sqlite3_prepare_v2(dbs[i], "SELECT v FROM t WHERE k = ?",
		    -1, &sts[i], 0) == SQLITE_OK, "prepare");
	}
	double t = reads(n, [&](int id, const std::string &k) {
		sqlite3_bind_blob(sts[id], 1, k.data(), KLEN, SQLITE_STATIC);
		check(sqlite3_step(sts[id]) == SQLITE_ROW, "select");
		sqlite3_reset(sts[id]);
	});
	for (int i = 0; i < n; ++i) {
		sqlite3_finalize(sts[i]);
		sqlite3_close(dbs[i]);
	}
	return t;
}

/*
 * A pass of reads takes well under a second and swings with the machine's
 * load by as much as the difference measured, so after a warm-up pass of
 * each store KV_BTREE_BENCH_READ_ROUNDS rounds (7 by default) read ours
 * and LMDB's back to back, in turns first (with 4 threads, our 1-thread
 * pass as well), and SQLite's and the map once.  The rates are medians
 * over the rounds; "vs_lmdb" and "vs_1_thread" are the medians of the
 * rounds' own ratios, "vs_lmdb_lo" and "vs_lmdb_hi" the least and
 * greatest of the first, which show the swing.
 */
void
BM_PointReads(benchmark::State &state)
{
	int n = (int)state.range(0);
	int rounds = (int)setting("KV_BTREE_BENCH_READ_ROUNDS", 7);
	Stores &s = stores();
	for (auto _ : state) {
		(void)ours_reads(n);
		(void)lmdb_reads(n);
		std::vector<double> ours, lm, ratio, scale;
		for (int r = 0; r < rounds; ++r) {
			double o, l;
			if (r % 2 == 0) {
				o = ours_reads(n);
				l = lmdb_reads(n);
			} else {
				l = lmdb_reads(n);
				o = ours_reads(n);
			}
			ours.push_back(o);
			lm.push_back(l);
			ratio.push_back(l / o);
			scale.push_back(n == 1 ? 1 : ours_reads(1) * n / o);
		}
		double sq = sqlite_reads(n);
		double mp = reads(n, [&](int, const std::string &k) {
			benchmark::DoNotOptimize(s.map.find(k));
		});
		rates(state, "ours", (double)READS * n, median(ours),
		    {{"sqlite", sq}, {"lmdb", median(lm)}, {"map", mp}});
		state.counters["vs_lmdb"] = median(ratio);
		state.counters["vs_lmdb_lo"] =
		    *std::min_element(ratio.begin(), ratio.end());
		state.counters["vs_lmdb_hi"] =
		    *std::max_element(ratio.begin(), ratio.end());
		state.counters["vs_1_thread"] = median(scale);
	}
}
BENCHMARK(BM_PointReads)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)
    ->Iterations(1)->UseRealTime();

// Our scan; with bulk, through DB_MULTIPLE_KEY buffers of 1 MiB.
double
ours_scan(bool bulk, size_t *count)
{
	Stores &s = stores();
	DBC *c = nullptr;
	check(s.dbp->cursor(s.dbp, NULL, &c, 0) == 0, "cursor");
	std::vector<char> buf(1 << 20);
	DBT k, d;
	memset(&k, 0, sizeof(k));
	memset(&d, 0, sizeof(d));
	if (bulk) {
		d.data = buf.data();
		d.ulen = (uint32_t)buf.size();
		d.flags = DB_DBT_USERMEM;
	}
	*count = 0;
	double t0 = now();
	int ret;
	while ((ret = c->get(c, &k, &d, DB_NEXT |
	    (bulk ? DB_MULTIPLE_KEY : 0))) == 0) {
		if (!bulk) {
			++*count;
			continue;
		}
		void *p;
		uint8_t *rk, *rd;
		uint32_t kl, dl;
		DB_MULTIPLE_INIT(p, &d);
		for (;;) {
			DB_MULTIPLE_KEY_NEXT(p, &d, rk, kl, rd, dl);
			if (p == NULL)
				break;
			benchmark::DoNotOptimize(rk);
			benchmark::DoNotOptimize(kl);
			benchmark::DoNotOptimize(rd);
			benchmark::DoNotOptimize(dl);
			++*count;
		}
	}
	double t = now() - t0;
	(void)c->close(c);
	return ret == DB_NOTFOUND ? t : -1;
}

double
sqlite_scan()
{
	Stores &s = stores();
	sqlite3 *db = s.open_sqlite();
	sqlite3_stmt *st = nullptr;
	check(sqlite3_prepare_v2(db, "SELECT k, v FROM t ORDER BY k", -1, &st,
	    0) == SQLITE_OK, "prepare");
	double t0 = now();
	while (sqlite3_step(st) == SQLITE_ROW)
		benchmark::DoNotOptimize(sqlite3_column_blob(st, 1));
	double t = now() - t0;
	sqlite3_finalize(st);
	sqlite3_close(db);
	return t;
}

double
lmdb_scan()
{
	Stores &s = stores();
	MDB_txn *t;
	MDB_cursor *mc;
	check(mdb_txn_begin(s.menv, NULL, MDB_RDONLY, &t) == 0, "txn");
	check(mdb_cursor_open(t, s.mdbi, &mc) == 0, "mdb cursor");
	MDB_val key, v;
	double t0 = now();
	while (mdb_cursor_get(mc, &key, &v, MDB_NEXT) == 0)
		benchmark::DoNotOptimize(v.mv_data);
	double lm = now() - t0;
	mdb_cursor_close(mc);
	mdb_txn_abort(t);
	return lm;
}


/*
 * A scan takes a few hundred milliseconds, so one of each swings with the
 * machine's load: after a warm-up scan of each store, KV_BTREE_BENCH_SCAN_
 * ROUNDS rounds (7 by default) scan ours and LMDB's back to back, in turns
 * first, and SQLite once.  The rates are the medians over the rounds;
 * "vs_lmdb" is the median of the rounds' own ratios, "vs_lmdb_lo" and
 * "vs_lmdb_hi" their least and greatest, which show the swing.
 */
void
BM_OrderedScan(benchmark::State &state)
{
	bool bulk = state.range(0) != 0;
	Stores &s = stores();
	int rounds = (int)setting("KV_BTREE_BENCH_SCAN_ROUNDS", 7);
	for (auto _ : state) {
		size_t n = 0;
		if (ours_scan(bulk, &n) < 0 || n != s.keys.size()) {
			state.SkipWithError("the scan did not see every pair");
			return;
		}
		(void)lmdb_scan();
		(void)sqlite_scan();
		std::vector<double> ours, lm, sq, ratio;
		for (int r = 0; r < rounds; ++r) {
			double o, l;
			if (r % 2 == 0) {
				o = ours_scan(bulk, &n);
				l = lmdb_scan();
			} else {
				l = lmdb_scan();
				o = ours_scan(bulk, &n);
			}
			if (o < 0 || n != s.keys.size()) {
				state.SkipWithError(
				    "the scan did not see every pair");
				return;
			}
			ours.push_back(o);
			lm.push_back(l);
			ratio.push_back(l / o);
			sq.push_back(sqlite_scan());
		}
		rates(state, "ours", (double)n, median(ours),
		    {{"sqlite", median(sq)}, {"lmdb", median(lm)}});
		state.counters["vs_lmdb"] = median(ratio);
		state.counters["vs_lmdb_lo"] =
		    *std::min_element(ratio.begin(), ratio.end());
		state.counters["vs_lmdb_hi"] =
		    *std::max_element(ratio.begin(), ratio.end());
	}
}
BENCHMARK(BM_OrderedScan)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)
    ->Iterations(1);

const int COMMITS = 2000;

// Seconds for COMMITS durable transactions of one put each by each of n
// threads in a fresh environment, with the cache SQLite's connections get
// here (256 MB): the default 256 KB one writes a page back and reads one
// in at about every other put.
double
ours_commits(int n, const std::vector<std::string> &keys)
{
	Home h("kvbt", "commit");
	DB_ENV *dbenv = nullptr;
	DB *dbp = nullptr;
	check(db_env_create(&dbenv, 0) == 0, "env");
	check(dbenv->set_cachesize(dbenv, 0, 256u << 20, 1) == 0, "cachesize");
	check(dbenv->set_lk_detect(dbenv, DB_LOCK_DEFAULT) == 0, "detect");
	check(dbenv->open(dbenv, h.path.c_str(), DB_CREATE | DB_INIT_LOCK |
	    DB_INIT_LOG | DB_INIT_MPOOL | DB_INIT_TXN | DB_THREAD, 0) == 0,
	    "env open");
	check(db_create(&dbp, dbenv, 0) == 0, "db");
	check(dbp->open(dbp, NULL, "c.db", NULL, DB_BTREE, DB_CREATE |
	    DB_AUTO_COMMIT | DB_THREAD, 0644) == 0, "open");
	std::string value(VLEN, 'c');
	double t = on_threads(n, [&](int id) {
		for (int i = 0; i < COMMITS; ++i) {
			const std::string &k = keys[(size_t)id * COMMITS + i];
			for (;;) {
				DB_TXN *txn = nullptr;
				check(dbenv->txn_begin(dbenv, NULL, &txn, 0) ==
				    0, "begin");
				DBT key = dbt(k.data(), KLEN);
				DBT v = dbt(value.data(), VLEN);
				int ret = dbp->put(dbp, txn, &key, &v, 0);
				if (ret == DB_LOCK_DEADLOCK) {
					check(txn->abort(txn) == 0, "abort");
					continue;
				}
				check(ret == 0, "put");
				check(txn->commit(txn, 0) == 0, "commit");
				break;
			}
		}
	});
	check(dbp->close(dbp, 0) == 0, "close");
	check(dbenv->close(dbenv, 0) == 0, "env close");
	return t;
}

double
sqlite_commits(int n, const std::vector<std::string> &keys)
{
	Home h("kvbt", "sqcommit");
	Stores &s = stores();
	Stores *sp = &s;
	std::string saved = sp->sqlite_path;
	sp->sqlite_path = h.path + "/c.db";
	sqlite3 *db = sp->open_sqlite();
	check(sqlite3_exec(db, "CREATE TABLE t(k BLOB PRIMARY KEY, v BLOB) "
	    "WITHOUT ROWID", 0, 0, 0) == SQLITE_OK, "create");
	std::string value(VLEN, 'c');
	std::vector<sqlite3 *> dbs(n);
	for (auto &d : dbs)
		d = sp->open_sqlite();
	double t = on_threads(n, [&](int id) {
		sqlite3_stmt *st = nullptr;
		check(sqlite3_prepare_v2(dbs[id], "INSERT INTO t VALUES(?, ?)",
		    -1, &st, 0) == SQLITE_OK, "prepare");
		for (int i = 0; i < COMMITS; ++i) {
			const std::string &k = keys[(size_t)id * COMMITS + i];
			sqlite3_bind_blob(st, 1, k.data(), KLEN, SQLITE_STATIC);
			sqlite3_bind_blob(st, 2, value.data(), VLEN,
			    SQLITE_STATIC);
			int ret;
			while ((ret = sqlite3_step(st)) == SQLITE_BUSY)
				sqlite3_reset(st);
			check(ret == SQLITE_DONE, "insert");
			sqlite3_reset(st);
		}
		sqlite3_finalize(st);
	});
	for (auto &d : dbs)
		sqlite3_close(d);
	sqlite3_close(db);
	sp->sqlite_path = saved;
	return t;
}

double
lmdb_commits(int n, const std::vector<std::string> &keys)
{
	Home h("kvbt", "lmcommit");
	MDB_env *env;
	MDB_dbi dbi;
	check(mdb_env_create(&env) == 0, "create");
	check(mdb_env_set_mapsize(env, (size_t)1 << 30) == 0, "map");
	check(mdb_env_open(env, h.path.c_str(), 0, 0644) == 0, "open");
	MDB_txn *t;
	check(mdb_txn_begin(env, NULL, 0, &t) == 0, "begin");
	check(mdb_dbi_open(t, NULL, 0, &dbi) == 0, "dbi");
	check(mdb_txn_commit(t) == 0, "commit");
	std::string value(VLEN, 'c');
	double s = on_threads(n, [&](int id) {
		for (int i = 0; i < COMMITS; ++i) {
			const std::string &k = keys[(size_t)id * COMMITS + i];
			MDB_txn *w;
			check(mdb_txn_begin(env, NULL, 0, &w) == 0, "begin");
			MDB_val key{KLEN, (void *)k.data()};
			MDB_val v{VLEN, (void *)value.data()};
			check(mdb_put(w, dbi, &key, &v, 0) == 0, "put");
			check(mdb_txn_commit(w) == 0, "commit");
		}
	});
	mdb_env_close(env);
	return s;
}

// The disk's limit: one thread writing 128 bytes and syncing them.
double
fdatasync_loop(int count)
{
	Home h("kvbt", "sync");
	int fd = open((h.path + "/f").c_str(), O_CREAT | O_WRONLY, 0644);
	check(fd >= 0, "open");
	char buf[128];
	memset(buf, 'x', sizeof(buf));
	double t0 = now();
	for (int i = 0; i < count; ++i)
		check(write(fd, buf, sizeof(buf)) == (ssize_t)sizeof(buf) &&
		    fdatasync(fd) == 0, "write and fdatasync");
	double t = now() - t0;
	close(fd);
	return t;
}

void
BM_DurableCommits(benchmark::State &state)
{
	int n = (int)state.range(0);
	std::vector<std::string> keys = make_keys((size_t)n * COMMITS, 99,
	    KLEN);
	for (auto _ : state) {
		double ours = ours_commits(n, keys);
		double sq = sqlite_commits(n, keys);
		double lm = lmdb_commits(n, keys);
		double fs = fdatasync_loop(COMMITS);
		rates(state, "ours", (double)COMMITS * n, ours,
		    {{"sqlite", sq}, {"lmdb", lm}});
		state.counters["fdatasync_per_s"] = COMMITS / fs;
		state.counters["vs_fdatasync"] = (COMMITS * n / ours) /
		    (COMMITS / fs);
	}
}
BENCHMARK(BM_DurableCommits)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)
    ->Iterations(1)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
