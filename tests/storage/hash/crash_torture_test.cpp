// Crash torture of the hash access method: a child process commits
// transactions of random puts and deletes into a hash table that starts
// with two buckets on 512-byte pages and a fill factor of 4, so that it
// grows, takes new page groups and chains pages while the children run
// (values long enough for overflow chains now and then, some
// transactions aborted, a checkpoint now and then), and reports each
// commit on a pipe once the commit has returned.  The parent kills it at
// a random point, recovers the environment and checks that every
// reported commit is there and nothing uncommitted is (the one
// transaction whose commit may have returned unreported is either wholly
// there or wholly absent), that a scan returns each key once and every
// key is found by its bucket, and that a second recovery changes neither
// content nor file.  Then the next child continues on the recovered
// table.
//
// KV_HASH_CRASH_CYCLES raises the number of kills for a longer run.
#include "../db/db_test_util.h"
#include "../support/crash_harness.h"
#include "../support/crash_kv.h"

#include <unistd.h>

#include <map>
#include <random>

using namespace dbtest;

namespace {

const uint32_t ENV_FLAGS = DB_CREATE | DB_INIT_LOCK | DB_INIT_LOG |
    DB_INIT_MPOOL | DB_INIT_TXN;
const int DEFAULT_CYCLES = 30;
const int KEYS = 4000;

typedef crashtest::KvModel Model;

// The workload's mix (see crashtest::KvMix): puts outnumber deletes, so
// the table keeps growing.
const crashtest::KvMix MIX = { 29, "h", KEYS, 30, 5, 12, 200, 900, 4, 60 };

void
apply(Model &m, uint32_t txn)
{
	crashtest::kv_apply(MIX, m, txn);
}

int
open_table(DB_ENV *dbenv, DB **dbpp, uint32_t flags)
{
	int ret;

	if ((ret = db_create(dbpp, dbenv, 0)) != 0)
		return ret;
	if ((ret = (*dbpp)->set_pagesize(*dbpp, 512)) != 0 ||
	    (ret = (*dbpp)->set_h_ffactor(*dbpp, 4)) != 0)
		return ret;
	return (*dbpp)->open(*dbpp, NULL, "h.db", NULL, DB_HASH, flags, 0644);
}

// The child: transactions first.. until killed; each commit reported.
[[noreturn]] void
child(const std::string &home, uint32_t first, int fd)
{
	DB_ENV *dbenv = crashtest::child_env(home, ENV_FLAGS);
	DB *dbp = nullptr;
	if (open_table(dbenv, &dbp, DB_CREATE | DB_AUTO_COMMIT) != 0)
		_exit(2);
	crashtest::kv_run_txns(MIX, dbenv, dbp, first, fd);
}

// The recovered table's pairs in cursor order; each key returned once and
// found again by a point read.
Model
recover_and_read(const std::string &home)
{
	Model out;
	crashtest::RecoveredDb rec(home, ENV_FLAGS,
	    [](DB_ENV *e, DB **dbpp) { return open_table(e, dbpp, 0); });
	if (rec.dbp == nullptr)
		return out;
	rec.scan([&](DBC *, const DBT &k, const DBT &v) {
		if (out.emplace(std::string((const char *)k.data, k.size),
		    std::string((const char *)v.data, v.size)).second)
			return true;
		ADD_FAILURE() << "a key returned twice";
		return false;
	});
	for (const auto &kv : out) {
		DBT key = dbt_of(kv.first), data;
		memset(&data, 0, sizeof(data));
		if (rec.dbp->get(rec.dbp, NULL, &key, &data, 0) != 0) {
			ADD_FAILURE() << kv.first << " not found by its bucket";
			break;
		}
	}
	return out;
}

} // namespace

TEST(HashCrashTorture, EveryReportedCommitSurvivesAKill)
{
	TempDir home;
	crashtest::torture<Model>(crashtest::cycles("KV_HASH_CRASH_CYCLES",
	    DEFAULT_CYCLES), 60, [&](uint32_t first, int fd) {
		child(home.path(), first, fd);
	}, apply, [](uint32_t t) { return crashtest::kv_aborts(MIX, t); },
	    [&](int cycle, Model &model, const Model &maybe) {
		crashtest::check_recovery(cycle, model, maybe,
		    [&] { return recover_and_read(home.path()); },
		    home.file("h.db"), "pairs");
	});
}
