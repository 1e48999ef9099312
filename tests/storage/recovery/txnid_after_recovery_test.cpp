// Transaction ids after recovery: a process commits and is killed, and
// the environment reopened with DB_RECOVER must hand out ids above every
// id its log holds.  An id handed out again would let a later recovery
// take the new transaction's records for the committed one's.  The table
// covers a log with and without a checkpoint after the commits, and
// with the killed process's last transaction left unresolved.
#include "../support/killed_child.h"
#include "../support/scratch_env.h"

#include <unistd.h>

#include <algorithm>

namespace {

const uint32_t OPEN = DB_CREATE | DB_INIT_LOCK | DB_INIT_LOG |
    DB_INIT_MPOOL | DB_INIT_TXN;

struct Case {
	const char *name;
	int commits;
	bool checkpoint;	// A checkpoint after the commits.
	bool open_txn;		// One more transaction left unresolved.
};

const Case CASES[] = {
	{"one commit", 1, false, false},
	{"many commits", 20, false, false},
	{"commits then a checkpoint", 5, true, false},
	{"an unresolved transaction last", 3, false, true},
	{"a checkpoint and an unresolved transaction", 3, true, true},
};

int
put_one(DB *dbp, DB_TXN *t, int i)
{
	return kvtest::put(dbp, t, "k" + std::to_string(i),
	    "v" + std::to_string(i));
}

TEST(TxnIdAfterRecovery, IdsInTheLogStayTaken)
{
	for (const Case &c : CASES) {
		SCOPED_TRACE(c.name);
		kvtest::TempDir dir;
		uint32_t top = 0;
		ASSERT_TRUE(kvtest::run_then_kill([&] {
			DB_ENV *dbenv = nullptr;
			DB *dbp = nullptr;
			if (db_env_create(&dbenv, 0) != 0 ||
			    dbenv->open(dbenv, dir.path().c_str(), OPEN, 0) != 0 ||
			    db_create(&dbp, dbenv, 0) != 0 ||
			    dbp->open(dbp, NULL, "t.db", NULL, DB_BTREE,
			    DB_CREATE | DB_AUTO_COMMIT, 0644) != 0)
				_exit(2);
			uint32_t most = 0;
			for (int i = 0; i < c.commits + (c.open_txn ? 1 : 0);
			    ++i) {
				DB_TXN *t = nullptr;
				if (dbenv->txn_begin(dbenv, NULL, &t, 0) != 0 ||
				    put_one(dbp, t, i) != 0)
					_exit(3);
				most = std::max(most, t->id(t));
				if (i == c.commits) {
					// Logged, never resolved.
					(void)dbenv->log_flush(dbenv, NULL);
					break;
				}
				if (t->commit(t, 0) != 0)
					_exit(4);
				if (c.checkpoint && i + 1 == c.commits &&
				    dbenv->txn_checkpoint(dbenv, 0, 0, 0) != 0)
					_exit(5);
			}
			return most;
		}, &top));

		kvtest::Captured cap;
		DB_ENV *dbenv = nullptr;
		ASSERT_EQ(db_env_create(&dbenv, 0), 0);
		kvtest::capture_into(dbenv, &cap);
		ASSERT_EQ(dbenv->open(dbenv, dir.path().c_str(),
		    OPEN | DB_RECOVER, 0), 0) << cap.all_errors();
		DB_TXN *t = nullptr;
		ASSERT_EQ(dbenv->txn_begin(dbenv, NULL, &t, 0), 0);
		EXPECT_GT(t->id(t), top)
		    << "the first id after recovery was handed out before";
		EXPECT_EQ(t->abort(t), 0);
		EXPECT_EQ(dbenv->close(dbenv, 0), 0);
	}
}

} // namespace
