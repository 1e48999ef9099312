// Debug records (DB_ENV->log_printf, DB_TXN->set_name) in transactions:
// an abort steps over them along the transaction's chain, and recovery of
// a log holding them undoes and redoes the work around them.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include "kdb_int.h"
#include "rec_test_util.h"

using namespace rectest;

namespace {

using V = std::vector<uint32_t>;

// Notes tag, tag + 1 around a name and a formatted text, all in t.
int
notes_around_debug_records(DB_ENV *dbenv, DB_TXN *t, uint32_t tag)
{
	int ret;
	if ((ret = note(dbenv->env, t, tag)) != 0 ||
	    (ret = t->set_name(t, "loader")) != 0 ||
	    (ret = dbenv->log_printf(dbenv, t, "step %u", tag)) != 0)
		return ret;
	return note(dbenv->env, t, tag + 1);
}

TEST(DebugRecord, AbortStepsOverIt)
{
	TempDir home;
	RecEnv e(home.path(), 0);
	ASSERT_EQ(e.open_ret, 0) << e.cap.all_errors();
	DB_TXN *t = nullptr;
	ASSERT_EQ(e.dbenv->txn_begin(e.dbenv.get(), nullptr, &t, 0), 0);
	ASSERT_EQ(notes_around_debug_records(e.dbenv.get(), t, 1), 0);
	ASSERT_EQ(t->abort(t), 0) << e.cap.all_errors();
	EXPECT_EQ(tags_of(DB_TXN_ABORT), (V{2, 1}));
	EXPECT_FALSE(PANIC_ISSET(e.env())) << e.cap.all_errors();
}

// A committed and an unfinished transaction, each with debug records,
// then a crash; recovery (and catastrophic recovery after it) succeeds.
TEST(DebugRecord, RecoveryOfALogHoldingThem)
{
	TempDir home;
	std::string h = home.path();
	pid_t pid = spawn([h] {
		DB_ENV *dbenv = nullptr;
		DB_TXN *a = nullptr, *b = nullptr;
		if (db_env_create(&dbenv, 0) != 0 ||
		    dbenv->set_app_dispatch(dbenv, note_dispatch) != 0 ||
		    dbenv->open(dbenv, h.c_str(), TXN_OPEN, 0) != 0 ||
		    dbenv->txn_begin(dbenv, nullptr, &a, 0) != 0 ||
		    dbenv->txn_begin(dbenv, nullptr, &b, 0) != 0 ||
		    notes_around_debug_records(dbenv, a, 1) != 0 ||
		    notes_around_debug_records(dbenv, b, 3) != 0 ||
		    a->commit(a, 0) != 0 ||
		    dbenv->log_flush(dbenv, nullptr) != 0)
			_exit(2);
		_exit(0);	// b never ends: a crash
	});
	int status = 0;
	ASSERT_EQ(waitpid(pid, &status, 0), pid);
	ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;

	for (uint32_t flag : {DB_RECOVER, DB_RECOVER_FATAL}) {
		SCOPED_TRACE(flag == DB_RECOVER ? "normal" : "catastrophic");
		RecEnv e(h, flag);
		ASSERT_EQ(e.open_ret, 0) << e.cap.all_errors();
		EXPECT_EQ(tags_of(DB_TXN_FORWARD), (V{1, 2}));
		EXPECT_EQ(tags_of(DB_TXN_BACKWARD), (V{4, 3}))
		    << e.cap.all_errors();
	}
}

} // namespace
