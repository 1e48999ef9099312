// Crash torture of the B-tree: a child process commits transactions of
// random puts and deletes (values long enough for overflow chains, on
// 512-byte pages so that splits and reverse splits happen, some
// transactions aborted, a checkpoint now and then) with the default
// commit sync, and reports each commit on a pipe once the commit has
// returned.  The parent kills it at a random point, recovers the
// environment and checks that every reported commit is there and nothing
// uncommitted is (the one transaction whose commit may have returned
// unreported is either wholly there or wholly absent), that the tree is
// sound (order, record counts, leaf chain) and that a second recovery
// changes neither content nor file.  Then the next child continues on
// the recovered tree.
//
// KV_BTREE_CRASH_CYCLES raises the number of kills for a longer run.
#include "model_tree_check.h"
#include "../support/crash_harness.h"
#include "../support/crash_kv.h"

#include <unistd.h>

#include <map>
#include <random>

using namespace btproof;
using namespace dbtest;

namespace {

const uint32_t ENV_FLAGS = DB_CREATE | DB_INIT_LOCK | DB_INIT_LOG |
    DB_INIT_MPOOL | DB_INIT_TXN;
const int DEFAULT_CYCLES = 40;
const int KEYS = 1500;

typedef crashtest::KvModel Model;

// The workload's mix: see crashtest::KvMix.
const crashtest::KvMix MIX = { 17, "k", KEYS, 24, 3, 10, 300, 1500, 8, 80 };

void
apply(Model &m, uint32_t txn)
{
	crashtest::kv_apply(MIX, m, txn);
}

// The child: transactions first.. until killed; each commit reported.
[[noreturn]] void
child(const std::string &home, uint32_t first, int fd)
{
	DB_ENV *dbenv = crashtest::child_env(home, ENV_FLAGS);
	DB *dbp = nullptr;
	if (db_create(&dbp, dbenv, 0) != 0 ||
	    dbp->set_pagesize(dbp, 512) != 0 ||
	    dbp->set_flags(dbp, DB_RECNUM) != 0 ||
	    dbp->open(dbp, NULL, "t.db", NULL, DB_BTREE,
	    DB_CREATE | DB_AUTO_COMMIT, 0644) != 0)
		_exit(2);
	crashtest::kv_run_txns(MIX, dbenv, dbp, first, fd);
}

// The recovered tree's pairs in cursor order, with its structure and
// record numbers checked.
Model
recover_and_read(const std::string &home)
{
	Model out;
	crashtest::RecoveredDb rec(home, ENV_FLAGS, [](DB_ENV *e, DB **dbpp) {
		int ret;
		if ((ret = db_create(dbpp, e, 0)) != 0 ||
		    (ret = (*dbpp)->set_flags(*dbpp, DB_RECNUM)) != 0)
			return ret;
		return (*dbpp)->open(*dbpp, NULL, "t.db", NULL, DB_BTREE, 0, 0);
	});
	if (rec.dbp == nullptr)
		return out;
	EXPECT_EQ(tree_fault(rec.dbp), "");
	db_recno_t ordinal = 0;
	rec.scan([&](DBC *c, const DBT &k, const DBT &v) {
		out[std::string((const char *)k.data, k.size)] =
		    std::string((const char *)v.data, v.size);
		++ordinal;
		DBT key = k, r;
		memset(&r, 0, sizeof(r));
		EXPECT_EQ(c->get(c, &key, &r, DB_GET_RECNO), 0);
		if (r.size == sizeof(db_recno_t) &&
		    *(db_recno_t *)r.data != ordinal) {
			ADD_FAILURE() << "record " << ordinal
			    << " numbered " << *(db_recno_t *)r.data;
			return false;
		}
		return true;
	});
	return out;
}

} // namespace

TEST(BtreeCrashTorture, EveryReportedCommitSurvivesAKill)
{
	TempDir home;
	crashtest::torture_recovering<Model>(
	    crashtest::cycles("KV_BTREE_CRASH_CYCLES", DEFAULT_CYCLES), 60,
	    [&](uint32_t first, int fd) { child(home.path(), first, fd); },
	    apply, [](uint32_t t) { return crashtest::kv_aborts(MIX, t); },
	    [&] { return recover_and_read(home.path()); }, home.file("t.db"),
	    "pairs");
}
