/*
 * Bulk load: one transaction of n puts of 16-byte keys with 100-byte
 * values (the value starts with its key, so every value is checked),
 * in random and in ascending key order, into an empty B-tree, against
 * LMDB (one write transaction) and SQLite (WAL, a WITHOUT ROWID table,
 * one BEGIN ... COMMIT).  Each commit is durable.  After every load the
 * three stores are scanned in order and each key and value compared
 * with what was put; a store that differs ends the run.
 *
 * Arguments: keys, order (0 random, 1 sorted), cache in MB (ours and
 * SQLite's; LMDB uses the operating system's).  KV_BULK_ROUNDS rounds
 * (3 by default) load fresh stores, the order of the three turning each
 * round; times are medians over the rounds, "vs_X" the median of the
 * rounds' own ratios (X's time over ours: above 1 is faster).
 * KV_BULK_PAGESIZE sets our page size (the default otherwise).
 *
 * Counters besides the rates: "log_B_per_rec" our log bytes (record
 * headers included) over the records loaded, "rec_B" the key and data
 * bytes of one record, and the log bytes per record by kind: the item
 * records ("addrem_B_per_rec"), the split records ("split_B_per_rec")
 * and every other one ("other_B_per_rec"); a put logs its key and its
 * data in one item record each, and a split record carries the page as
 * it stood before the split, so "split_B_per_rec" is about the page size
 * over the puts between two splits of a leaf (half a page of them in
 * random order, a whole page in ascending order); "file_MB" our database file,
 * "lmdb_file_MB" LMDB's, "log_writes" our log file writes per 1000
 * records and "pagesize" ours.
 */
#include "kestrel48d.h"
#include "../StorageBenchSupport.hpp"

#include <benchmark/benchmark.h>
#include <lmdb.h>
#include <sqlite3.h>

#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace storagebench;

const size_t KLEN = 16, VLEN = 100;

// Record types counted apart (the item and the split record).
const uint32_t REC_ADDREM = 41, REC_SPLIT = 62;
// A record's on-disk header.
const uint32_t LOG_HDR = 12;

// The value put under key k: the key, then filler.
std::string
value_of(const std::string &k)
{
	std::string v(VLEN, 'v');
	memcpy(&v[0], k.data(), KLEN);
	return v;
}

struct Keys {
	std::vector<std::string> order;		// the order of the puts
	std::vector<std::string> sorted;	// the order a scan returns
};

std::shared_ptr<Keys>
keys_for(size_t n, bool sorted)
{
	auto k = std::make_shared<Keys>();
	k->order = make_keys(n, 42, KLEN);
	k->sorted = k->order;
	std::sort(k->sorted.begin(), k->sorted.end());
	k->sorted.erase(std::unique(k->sorted.begin(), k->sorted.end()),
	    k->sorted.end());
	if (sorted)
		k->order = k->sorted;
	return k;
}

double
file_mb(const std::string &path)
{
	struct stat sb;
	return stat(path.c_str(), &sb) == 0 ? (double)sb.st_size / 1e6 : 0;
}

// A scanned pair against the next expected key; false when it differs.
bool
matches(const Keys &k, size_t i, const void *key, size_t klen,
    const void *val, size_t vlen)
{
	if (i >= k.sorted.size() || klen != KLEN || vlen != VLEN)
		return false;
	const std::string &e = k.sorted[i];
	return memcmp(key, e.data(), KLEN) == 0 &&
	    memcmp(val, value_of(e).data(), VLEN) == 0;
}

struct OursResult {
	double secs = 0, log_bytes = 0, addrem = 0, split = 0, other = 0,
	    file = 0, writes = 0;
	uint32_t pagesize = 0;
};

uint64_t
log_written(DB_ENV *env, uint64_t *writes)
{
	DB_LOG_STAT *st = nullptr;
	check(env->log_stat(env, &st, 0) == 0, "log_stat");
	uint64_t b = (uint64_t)st->written_mbytes * 1048576 + st->written_bytes;
	*writes = st->writes;
	free(st);
	return b;
}

// The bytes of the log from start on, by record kind.
void
log_breakdown(DB_ENV *env, const DB_LSN &start, OursResult *r)
{
	DB_LOGC *lc = nullptr;
	check(env->log_cursor(env, &lc, 0) == 0, "log_cursor");
	DB_LSN lsn = start;
	DBT rec;
	memset(&rec, 0, sizeof(rec));
	int ret = lc->get(lc, &lsn, &rec, DB_SET);
	for (; ret == 0; ret = lc->get(lc, &lsn, &rec, DB_NEXT)) {
		uint32_t type;
		memcpy(&type, rec.data, 4);
		double b = rec.size + LOG_HDR;
		if (type == REC_ADDREM)
			r->addrem += b;
		else if (type == REC_SPLIT)
			r->split += b;
		else
			r->other += b;
	}
	check(ret == DB_NOTFOUND, "log walk");
	lc->close(lc, 0);
}

OursResult
load_ours(const Keys &k, size_t cache_mb, bool breakdown)
{
	Home h("kvbl", "ours");
	OursResult r;
	DB_ENV *env = nullptr;
	DB *dbp = nullptr;
	size_t n = k.order.size();
	check(db_env_create(&env, 0) == 0, "db_env_create");
	check(env->set_cachesize(env, (uint32_t)(cache_mb >> 10),
	    (uint32_t)((cache_mb & 1023) << 20), 1) == 0, "cachesize");
	// The transaction keeps a lock on every page it wrote.
	uint32_t locks = (uint32_t)(n / 8 + 10000);
	check(env->set_lk_max_locks(env, locks) == 0, "locks");
	check(env->set_lk_max_objects(env, locks) == 0, "objects");
	check(env->open(env, h.path.c_str(), DB_CREATE | DB_INIT_LOCK |
	    DB_INIT_LOG | DB_INIT_MPOOL | DB_INIT_TXN | DB_THREAD, 0) == 0,
	    "env open");
	check(db_create(&dbp, env, 0) == 0, "db_create");
	long ps = setting("KV_BULK_PAGESIZE", 0);
	if (ps != 0)
		check(dbp->set_pagesize(dbp, (uint32_t)ps) == 0, "pagesize");
	check(dbp->open(dbp, NULL, "b.db", NULL, DB_BTREE, DB_CREATE |
	    DB_AUTO_COMMIT | DB_THREAD, 0644) == 0, "db open");
	check(dbp->get_pagesize(dbp, &r.pagesize) == 0, "get_pagesize");

	std::vector<std::string> vals;
	vals.reserve(n);
	for (const auto &key : k.order)
		vals.push_back(value_of(key));
	uint64_t w0, w1, b0 = log_written(env, &w0);
	DB_LOG_STAT *st = nullptr;
	check(env->log_stat(env, &st, 0) == 0, "log_stat");
	DB_LSN start;
	start.file = st->cur_file;
	start.offset = st->cur_offset;
	free(st);

	double t0 = now();
	DB_TXN *t = nullptr;
	check(env->txn_begin(env, NULL, &t, 0) == 0, "begin");
	for (size_t i = 0; i < n; ++i) {
		DBT key = dbt(k.order[i].data(), KLEN);
		DBT v = dbt(vals[i].data(), VLEN);
		check(dbp->put(dbp, t, &key, &v, 0) == 0, "put");
	}
	check(t->commit(t, 0) == 0, "commit");
	r.secs = now() - t0;
	r.log_bytes = (double)(log_written(env, &w1) - b0);
	r.writes = (double)(w1 - w0);
	if (breakdown)
		log_breakdown(env, start, &r);

	DBC *c = nullptr;
	check(dbp->cursor(dbp, NULL, &c, 0) == 0, "cursor");
	DBT key, d;
	memset(&key, 0, sizeof(key));
	memset(&d, 0, sizeof(d));
	size_t i = 0;
	int ret;
	while ((ret = c->get(c, &key, &d, DB_NEXT)) == 0) {
		check(matches(k, i, key.data, key.size, d.data, d.size),
		    "our scan returns each pair in key order");
		++i;
	}
	check(ret == DB_NOTFOUND && i == k.sorted.size(),
	    "our scan returns every pair");
	check(c->close(c) == 0, "cursor close");
	check(dbp->close(dbp, 0) == 0, "db close");
	check(env->close(env, 0) == 0, "env close");
	r.file = file_mb(h.path + "/b.db");
	return r;
}

double
load_lmdb(const Keys &k, double *file)
{
	Home h("kvbl", "lmdb");
	MDB_env *env;
	MDB_dbi dbi;
	check(mdb_env_create(&env) == 0, "mdb_env_create");
	check(mdb_env_set_mapsize(env, (size_t)8 << 30) == 0, "map");
	check(mdb_env_open(env, h.path.c_str(), 0, 0644) == 0, "mdb open");
	size_t n = k.order.size();
	std::vector<std::string> vals;
	vals.reserve(n);
	for (const auto &key : k.order)
		vals.push_back(value_of(key));
	double t0 = now();
	MDB_txn *t;
	check(mdb_txn_begin(env, NULL, 0, &t) == 0, "mdb begin");
	check(mdb_dbi_open(t, NULL, 0, &dbi) == 0, "dbi");
	for (size_t i = 0; i < n; ++i) {
		MDB_val key{KLEN, (void *)k.order[i].data()};
		MDB_val v{VLEN, (void *)vals[i].data()};
		check(mdb_put(t, dbi, &key, &v, 0) == 0, "mdb_put");
	}
	check(mdb_txn_commit(t) == 0, "mdb commit");
	double secs = now() - t0;

	MDB_cursor *mc;
	check(mdb_txn_begin(env, NULL, MDB_RDONLY, &t) == 0, "mdb read");
	check(mdb_cursor_open(t, dbi, &mc) == 0, "mdb cursor");
	MDB_val key, v;
	size_t i = 0;
	while (mdb_cursor_get(mc, &key, &v, MDB_NEXT) == 0) {
		check(matches(k, i, key.mv_data, key.mv_size, v.mv_data,
		    v.mv_size), "LMDB's scan returns each pair in order");
		++i;
	}
	check(i == k.sorted.size(), "LMDB's scan returns every pair");
	mdb_cursor_close(mc);
	mdb_txn_abort(t);
	mdb_env_close(env);
	*file = file_mb(h.path + "/data.mdb");
	return secs;
}

double
load_sqlite(const Keys &k, size_t cache_mb)
{
	Home h("kvbl", "sqlite");
	std::string path = h.path + "/s.db";
	sqlite3 *db = nullptr;
	check(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE |
	    SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, NULL) == SQLITE_OK,
	    "sqlite open");
	std::string pragmas = "PRAGMA journal_mode=WAL; PRAGMA "
	    "synchronous=FULL; PRAGMA cache_size=-" +
	    std::to_string(cache_mb * 1024);
	check(sqlite3_exec(db, pragmas.c_str(), 0, 0, 0) == SQLITE_OK,
	    "pragmas");
	check(sqlite3_exec(db, "CREATE TABLE t(k BLOB PRIMARY KEY, v BLOB) "
	    "WITHOUT ROWID", 0, 0, 0) == SQLITE_OK, "create");
	size_t n = k.order.size();
	std::vector<std::string> vals;
	vals.reserve(n);
	for (const auto &key : k.order)
		vals.push_back(value_of(key));
	double t0 = now();
	sqlite3_stmt *st = nullptr;
	check(sqlite3_exec(db, "BEGIN", 0, 0, 0) == SQLITE_OK, "BEGIN");
	check(sqlite3_prepare_v2(db, "INSERT INTO t VALUES(?, ?)", -1, &st,
	    0) == SQLITE_OK, "prepare");
	for (size_t i = 0; i < n; ++i) {
		sqlite3_bind_blob(st, 1, k.order[i].data(), KLEN,
		    SQLITE_STATIC);
		sqlite3_bind_blob(st, 2, vals[i].data(), VLEN, SQLITE_STATIC);
		check(sqlite3_step(st) == SQLITE_DONE, "insert");
		sqlite3_reset(st);
	}
	sqlite3_finalize(st);
	check(sqlite3_exec(db, "COMMIT", 0, 0, 0) == SQLITE_OK, "COMMIT");
	double secs = now() - t0;

	check(sqlite3_prepare_v2(db, "SELECT k, v FROM t ORDER BY k", -1, &st,
	    0) == SQLITE_OK, "prepare");
	size_t i = 0;
	while (sqlite3_step(st) == SQLITE_ROW) {
		check(matches(k, i, sqlite3_column_blob(st, 0),
		    (size_t)sqlite3_column_bytes(st, 0),
		    sqlite3_column_blob(st, 1),
		    (size_t)sqlite3_column_bytes(st, 1)),
		    "SQLite's scan returns each pair in order");
		++i;
	}
	check(i == k.sorted.size(), "SQLite's scan returns every pair");
	sqlite3_finalize(st);
	sqlite3_close(db);
	return secs;
}

double
median(std::vector<double> v)
{
	std::sort(v.begin(), v.end());
	size_t n = v.size();
	return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

void
BM_BulkLoadOneTxn(benchmark::State &state)
{
	size_t n = (size_t)state.range(0);
	bool sorted = state.range(1) != 0;
	size_t cache_mb = (size_t)state.range(2);
	int rounds = (int)setting("KV_BULK_ROUNDS", 3);
	auto k = keys_for(n, sorted);
	for (auto _ : state) {
		std::vector<double> ours, lm, sq, vs_lm, vs_sq;
		OursResult first;
		double lmdb_file = 0;
		for (int r = 0; r < rounds; ++r) {
			OursResult o;
			double l = 0, s = 0;
			// Each store goes first in turn.
			for (int j = 0; j < 3; ++j)
				switch ((j + r) % 3) {
				case 0:
					o = load_ours(*k, cache_mb, r == 0);
					break;
				case 1:
					l = load_lmdb(*k, &lmdb_file);
					break;
				default:
					s = load_sqlite(*k, cache_mb);
					break;
				}
			if (r == 0)
				first = o;
			ours.push_back(o.secs);
			lm.push_back(l);
			sq.push_back(s);
			vs_lm.push_back(l / o.secs);
			vs_sq.push_back(s / o.secs);
		}
		double recs = (double)n;
		state.counters["ours_per_s"] = recs / median(ours);
		state.counters["lmdb_per_s"] = recs / median(lm);
		state.counters["sqlite_per_s"] = recs / median(sq);
		state.counters["vs_lmdb"] = median(vs_lm);
		state.counters["vs_lmdb_lo"] =
		    *std::min_element(vs_lm.begin(), vs_lm.end());
		state.counters["vs_lmdb_hi"] =
		    *std::max_element(vs_lm.begin(), vs_lm.end());
		state.counters["vs_sqlite"] = median(vs_sq);
		state.counters["log_B_per_rec"] = first.log_bytes / recs;
		state.counters["rec_B"] = (double)(KLEN + VLEN);
		state.counters["addrem_B_per_rec"] = first.addrem / recs;
		state.counters["split_B_per_rec"] = first.split / recs;
		state.counters["other_B_per_rec"] = first.other / recs;
		state.counters["log_writes"] = first.writes * 1000 / recs;
		state.counters["file_MB"] = first.file;
		state.counters["lmdb_file_MB"] = lmdb_file;
		state.counters["pagesize"] = first.pagesize;
	}
}
BENCHMARK(BM_BulkLoadOneTxn)
    ->ArgNames({"keys", "sorted", "cache_MB"})
    ->Args({200000, 0, 1024})->Args({200000, 1, 1024})
    ->Args({1000000, 0, 1024})->Args({1000000, 1, 1024})
    ->Args({4000000, 0, 1024})->Args({4000000, 1, 1024})
    ->Args({4000000, 0, 256})
    ->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

} // namespace
