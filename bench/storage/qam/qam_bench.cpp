/*
 * The queue against SQLite used as a queue (a table with an integer key:
 * an insert appends, a delete of the lowest key consumes; WAL journal),
 * measured in the same run on records of 100 bytes:
 *  - not durable: one thread appends KV_QAM_BENCH_RECORDS records (1M by
 *    default), then consumes them all; no transactions here, synchronous
 *    off and one transaction per operation there;
 *  - durable from 4 threads: each thread commits KV_QAM_BENCH_COMMITS
 *    (500 by default) pairs of transactions, an append and then a
 *    consume, with the default synchronous commit; SQLite with
 *    synchronous=FULL, each operation in an immediate transaction.
 * The counters are operations a second (an append and a consume count
 * as two) and "vs_sqlite", our rate over SQLite's: above 1 is faster.
 */
#include "kestrel48d.h"
#include "../StorageBenchSupport.hpp"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <vector>

namespace {

using namespace storagebench;

const uint32_t VLEN = 100;

// Our queue: the environment, and one append or consume in txn.
struct Queue {
	Home h{"kvqam", "q"};
	DB_ENV *dbenv = nullptr;
	DB *dbp = nullptr;

	explicit Queue(bool durable)
	{
		uint32_t flags = DB_CREATE | DB_INIT_LOCK | DB_INIT_MPOOL |
		    DB_THREAD | (durable ? DB_INIT_LOG | DB_INIT_TXN : 0);
		check(db_env_create(&dbenv, 0) == 0, "env");
		check(dbenv->set_cachesize(dbenv, 0, 64 << 20, 1) == 0,
		    "cache");
		check(dbenv->set_lk_detect(dbenv, DB_LOCK_DEFAULT) == 0,
		    "detect");
		check(dbenv->open(dbenv, h.path.c_str(), flags, 0) == 0,
		    "env open");
		check(db_create(&dbp, dbenv, 0) == 0, "db");
		check(dbp->set_re_len(dbp, VLEN) == 0, "re_len");
		check(dbp->set_q_extentsize(dbp, 1000) == 0, "extent");
		check(dbp->open(dbp, NULL, "q.db", NULL, DB_QUEUE, DB_CREATE |
		    DB_THREAD | (durable ? DB_AUTO_COMMIT : 0), 0644) == 0,
		    "open");
	}
	~Queue()
	{
		check(dbp->close(dbp, 0) == 0, "close");
		check(dbenv->close(dbenv, 0) == 0, "env close");
	}
	// An append (or consume) in a transaction of its own when durable.
	void op(bool durable, bool append, const std::string &v)
	{
		for (;;) {
			DB_TXN *t = nullptr;
			if (durable)
				check(dbenv->txn_begin(dbenv, NULL, &t, 0) == 0,
				    "begin");
			db_recno_t r;
			DBT key, data;
			memset(&key, 0, sizeof(key));
			memset(&data, 0, sizeof(data));
			key.data = &r;
			key.ulen = sizeof(r);
			key.flags = DB_DBT_USERMEM;
			int ret;
			if (append) {
				data.data = (void *)v.data();
				data.size = VLEN;
				ret = dbp->put(dbp, t, &key, &data, DB_APPEND);
			} else {
				char buf[VLEN];
				data.data = buf;
				data.ulen = VLEN;
				data.flags = DB_DBT_USERMEM;
				ret = dbp->get(dbp, t, &key, &data, DB_CONSUME);
			}
			/*
			 * A deadlock victim tries again; so does a consumer
			 * that found every record held by other consumers.
			 */
			if (ret == DB_LOCK_DEADLOCK ||
			    (!append && ret == DB_NOTFOUND && durable)) {
				if (t != nullptr)
					check(t->abort(t) == 0, "abort");
				continue;
			}
			check(ret == 0, append ? "append" : "consume");
			if (t != nullptr)
				check(t->commit(t, 0) == 0, "commit");
			return;
		}
	}
};

// SQLite as a queue.
struct Sqlite {
	Home h{"kvqam", "sq"};
	std::string path = h.path + "/q.db";

	sqlite3 *open(bool durable)
	{
		sqlite3 *db = nullptr;
		check(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE |
		    SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, NULL) ==
		    SQLITE_OK, "sqlite open");
		sqlite3_busy_timeout(db, 60000);
		check(sqlite3_exec(db, durable ?
		    "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL" :
		    "PRAGMA journal_mode=WAL; PRAGMA synchronous=OFF",
		    0, 0, 0) == SQLITE_OK, "pragma");
		return db;
	}
	void create()
	{
		sqlite3 *db = open(false);
		check(sqlite3_exec(db, "CREATE TABLE q(id INTEGER PRIMARY KEY, "
		    "v BLOB)", 0, 0, 0) == SQLITE_OK, "create");
		sqlite3_close(db);
	}
};

// One SQLite connection's prepared append and consume.
struct SqliteConn {
	sqlite3 *db;
	sqlite3_stmt *ins = nullptr, *low = nullptr, *del = nullptr;

	SqliteConn(Sqlite &s, bool durable) : db(s.open(durable))
	{
		check(sqlite3_prepare_v2(db, "INSERT INTO q(v) VALUES(?)", -1,
		    &ins, 0) == SQLITE_OK, "prepare");
		check(sqlite3_prepare_v2(db, "SELECT id, v FROM q ORDER BY id "
		    "LIMIT 1", -1, &low, 0) == SQLITE_OK, "prepare");
		check(sqlite3_prepare_v2(db, "DELETE FROM q WHERE id = ?", -1,
		    &del, 0) == SQLITE_OK, "prepare");
	}
	~SqliteConn()
	{
		sqlite3_finalize(ins);
		sqlite3_finalize(low);
		sqlite3_finalize(del);
		sqlite3_close(db);
	}
	bool exec(const char *sql)
	{
		return sqlite3_exec(db, sql, 0, 0, 0) == SQLITE_OK;
	}
	// In an immediate transaction, retried while the database is busy.
	void op(bool append, const std::string &v)
	{
		for (;;) {
			if (!exec("BEGIN IMMEDIATE"))
				continue;
			bool ok;
			if (append) {
				sqlite3_bind_blob(ins, 1, v.data(), VLEN,
				    SQLITE_STATIC);
				ok = sqlite3_step(ins) == SQLITE_DONE;
				sqlite3_reset(ins);
			} else {
				ok = sqlite3_step(low) == SQLITE_ROW;
				sqlite3_int64 id = ok ?
				    sqlite3_column_int64(low, 0) : 0;
				if (ok) {
					char buf[VLEN];
					memcpy(buf, sqlite3_column_blob(low, 1),
					    VLEN);
					benchmark::DoNotOptimize(buf);
				}
				sqlite3_reset(low);
				sqlite3_bind_int64(del, 1, id);
				ok = ok && sqlite3_step(del) == SQLITE_DONE;
				sqlite3_reset(del);
			}
			if (ok && exec("COMMIT"))
				return;
			(void)exec("ROLLBACK");
		}
	}
};

void
BM_NotDurable(benchmark::State &state)
{
	long n = setting("KV_QAM_BENCH_RECORDS", 1000000);
	std::string v(VLEN, 'v');
	for (auto _ : state) {
		double ours;
		{
			Queue q(false);
			double t0 = now();
			for (long i = 0; i < n; ++i)
				q.op(false, true, v);
			for (long i = 0; i < n; ++i)
				q.op(false, false, v);
			ours = now() - t0;
		}
		double sq;
		{
			Sqlite s;
			s.create();
			SqliteConn c(s, false);
			double t0 = now();
			for (long i = 0; i < n; ++i)
				c.op(true, v);
			for (long i = 0; i < n; ++i)
				c.op(false, v);
			sq = now() - t0;
		}
		state.counters["ours_per_s"] = 2.0 * n / ours;
		state.counters["sqlite_per_s"] = 2.0 * n / sq;
		state.counters["vs_sqlite"] = sq / ours;
	}
}
BENCHMARK(BM_NotDurable)->Unit(benchmark::kMillisecond)->Iterations(1);

void
BM_Durable(benchmark::State &state)
{
	int threads = (int)state.range(0);
	long n = setting("KV_QAM_BENCH_COMMITS", 500);
	std::string v(VLEN, 'd');
	for (auto _ : state) {
		double ours;
		{
			Queue q(true);
			ours = on_threads(threads, [&](int) {
				for (long i = 0; i < n; ++i) {
					q.op(true, true, v);
					q.op(true, false, v);
				}
			});
		}
		double sq;
		{
			Sqlite s;
			s.create();
			std::vector<SqliteConn *> conns;
			for (int i = 0; i < threads; ++i)
				conns.push_back(new SqliteConn(s, true));
			sq = on_threads(threads, [&](int id) {
				for (long i = 0; i < n; ++i) {
					conns[id]->op(true, v);
					conns[id]->op(false, v);
				}
			});
			for (SqliteConn *c : conns)
				delete c;
		}
		double ops = 2.0 * n * threads;
		state.counters["ours_per_s"] = ops / ours;
		state.counters["sqlite_per_s"] = ops / sq;
		state.counters["vs_sqlite"] = sq / ours;
	}
}
BENCHMARK(BM_Durable)->Arg(4)->Unit(benchmark::kMillisecond)->Iterations(1)
    ->UseRealTime();

} // namespace

BENCHMARK_MAIN();
