// Recovery at environment open: the passes in order with the right
// operations and prepared transactions that survive a crash.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>

#include <set>

#include "kdb_int.h"
#include "rec_test_util.h"

using namespace rectest;

namespace {

// A child's own environment handle on home; the child never closes it.
DB_ENV *
child_open(const std::string &home)
{
	DB_ENV *dbenv = nullptr;
	if (db_env_create(&dbenv, 0) != 0)
		_exit(2);
	(void)dbenv->set_app_dispatch(dbenv, note_dispatch);
	if (dbenv->open(dbenv, home.c_str(), TXN_OPEN, 0) != 0)
		_exit(3);
	return dbenv;
}

DB_TXN *
child_begin(DB_ENV *dbenv)
{
	DB_TXN *t = nullptr;
	if (dbenv->txn_begin(dbenv, nullptr, &t, 0) != 0)
		_exit(4);
	return t;
}

void
child_note(DB_ENV *dbenv, DB_TXN *t, uint32_t tag)
{
	if (note(dbenv->env, t, tag) != 0)
		_exit(5);
}

TEST(Recovery, PassesInOrderWithTheirOperations)
{
	TempDir home;
	std::string h = home.path();
	pid_t pid = spawn([h] {
		DB_ENV *dbenv = child_open(h);
		DB_TXN *t1 = child_begin(dbenv);
		DB_TXN *t2 = child_begin(dbenv);
		DB_TXN *t3 = child_begin(dbenv);
		child_note(dbenv, t1, 1);
		child_note(dbenv, t2, 3);
		child_note(dbenv, t1, 2);
		child_note(dbenv, t3, 4);
		child_note(dbenv, nullptr, 9);
		if (t1->commit(t1, 0) != 0 || t2->abort(t2) != 0)
			_exit(6);
		child_note(dbenv, t3, 5);
		if (dbenv->log_flush(dbenv, nullptr) != 0)
			_exit(7);
		_exit(0);	// t3 never ends: a crash
	});
	int status = 0;
	ASSERT_EQ(waitpid(pid, &status, 0), pid);
	ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;

	RecEnv e(h, DB_RECOVER);
	ASSERT_EQ(e.open_ret, 0) << e.cap.all_errors();

	// Open files hands no page record over; backward undoes every
	// uncommitted record newest first (the abort's undo again, the
	// crashed transaction's), forward redoes the committed one's.
	std::vector<Call> want = {{DB_TXN_BACKWARD, 5}, {DB_TXN_BACKWARD, 4},
	    {DB_TXN_BACKWARD, 3}, {DB_TXN_FORWARD, 1},
	    {DB_TXN_FORWARD, 2}};
	EXPECT_EQ(calls(), want);

	// Recovery ended with a checkpoint, which the next recovery starts
	// from: nothing is met again.
	DB_LSN ckp;
	ASSERT_EQ(__txn_last_ckp_lsn(e.env(), &ckp), 0);
	EXPECT_FALSE(F_ISSET(e.region(), TXN_IN_RECOVERY));
	EXPECT_FALSE(F_ISSET(e.env()->lg_handle, DBLOG_RECOVER));
	ASSERT_EQ(e.dbenv.close(), 0);
	RecEnv again(h, DB_RECOVER);
	ASSERT_EQ(again.open_ret, 0) << again.cap.all_errors();
	for (auto &c : calls())
		ADD_FAILURE() << "op " << c.op << " tag " << c.tag;
	EXPECT_EQ(records_of_type(again.dbenv.get(), DB___txn_ckp).size(), 2u);
	// New transactions get ids above those the log used.
	DB_TXN *t = nullptr;
	ASSERT_EQ(again.dbenv->txn_begin(again.dbenv.get(), nullptr, &t, 0), 0);
	EXPECT_GE(t->id(t), TXN_MINIMUM + 1);
	ASSERT_EQ(t->commit(t, 0), 0);
}

TEST(Recovery, ChildrenShareTheirParentsFate)
{
	TempDir home;
	std::string h = home.path();
	pid_t pid = spawn([h] {
		DB_ENV *dbenv = child_open(h);
		DB_TXN *p = child_begin(dbenv), *q = child_begin(dbenv);
		DB_TXN *c = nullptr, *d = nullptr;
		child_note(dbenv, p, 1);
		if (dbenv->txn_begin(dbenv, p, &c, 0) != 0)
			_exit(4);
		child_note(dbenv, c, 2);
		if (c->commit(c, 0) != 0)
			_exit(6);
		child_note(dbenv, p, 3);
		child_note(dbenv, q, 4);
		if (dbenv->txn_begin(dbenv, q, &d, 0) != 0)
			_exit(4);
		child_note(dbenv, d, 5);
		if (d->commit(d, 0) != 0 || p->commit(p, 0) != 0)
			_exit(6);
		_exit(0);	// q never ends
	});
	int status = 0;
	ASSERT_EQ(waitpid(pid, &status, 0), pid);
	ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;

	RecEnv e(h, DB_RECOVER);
	ASSERT_EQ(e.open_ret, 0) << e.cap.all_errors();
	EXPECT_EQ(tags_of(DB_TXN_BACKWARD), (std::vector<uint32_t>{5, 4}));
	EXPECT_EQ(tags_of(DB_TXN_FORWARD),
	    (std::vector<uint32_t>{1, 2, 3}));
}

// Progress reports stay inside their pass's band and never go back.
std::vector<int> g_progress;
void
feedback(DB_ENV *, int opcode, int pct)
{
	if (opcode == DB_RECOVER)
		g_progress.push_back(pct);
}

TEST(Recovery, FatalRecoveryReadsFromTheFirstRecordAndReportsProgress)
{
	TempDir home;
	{
		RecEnv e(home.path(), 0);
		ASSERT_EQ(e.open_ret, 0) << e.cap.all_errors();
		DB_TXN *t = nullptr;
		ASSERT_EQ(e.dbenv->txn_begin(e.dbenv.get(), nullptr, &t, 0), 0);
		ASSERT_EQ(note(e.env(), t, 1), 0);
		ASSERT_EQ(t->commit(t, 0), 0);
		ASSERT_EQ(e.dbenv->txn_checkpoint(e.dbenv.get(), 0, 0, DB_FORCE),
		    0);
		ASSERT_EQ(e.dbenv->txn_begin(e.dbenv.get(), nullptr, &t, 0), 0);
		ASSERT_EQ(note(e.env(), t, 2), 0);
		ASSERT_EQ(t->commit(t, 0), 0);
	}
	{
		RecEnv e(home.path(), DB_RECOVER);
		ASSERT_EQ(e.open_ret, 0) << e.cap.all_errors();
		EXPECT_EQ(tags_of(DB_TXN_FORWARD), std::vector<uint32_t>{2});
	}
	Captured cap;
	Env dbenv(&cap);
	(void)dbenv->set_app_dispatch(dbenv.get(), note_dispatch);
	(void)dbenv->set_feedback(dbenv.get(), feedback);
	calls().clear();
	g_progress.clear();
	ASSERT_EQ(dbenv->open(dbenv.get(), home.path().c_str(),
	    TXN_OPEN | DB_RECOVER_FATAL, 0), 0) << cap.all_errors();
	EXPECT_EQ(tags_of(DB_TXN_FORWARD), (std::vector<uint32_t>{1, 2}));
	ASSERT_FALSE(g_progress.empty());
	for (size_t i = 1; i < g_progress.size(); i++) {
		int band = g_progress[i] <= 33 ? 0 : g_progress[i] <= 66 ? 1 : 2;
		int pband = g_progress[i - 1] <= 33 ? 0 :
		    g_progress[i - 1] <= 66 ? 1 : 2;
		EXPECT_GE(band, pband);
		if (band == pband) {
			EXPECT_GE(g_progress[i], g_progress[i - 1]);
		}
		EXPECT_LE(g_progress[i], 100);
	}
}

TEST(Recovery, ToATimestamp)
{
	TempDir home;
	time_t stamp;
	{
		RecEnv e(home.path(), 0);
		ASSERT_EQ(e.open_ret, 0) << e.cap.all_errors();
		DB_ENV *dbenv = e.dbenv.get();
		ASSERT_EQ(dbenv->txn_checkpoint(dbenv, 0, 0, DB_FORCE), 0);
		DB_TXN *t = nullptr;
		ASSERT_EQ(dbenv->txn_begin(dbenv, nullptr, &t, 0), 0);
		ASSERT_EQ(note(e.env(), t, 1), 0);
		ASSERT_EQ(t->commit(t, 0), 0);
		// Commit records keep whole seconds of a finer clock than
		// time()'s, which may lag it: the stamp is taken a second
		// clear of both commits.
		usleep(1100000);
		stamp = time(nullptr);
		usleep(1100000);
		ASSERT_EQ(dbenv->txn_begin(dbenv, nullptr, &t, 0), 0);
		ASSERT_EQ(note(e.env(), t, 2), 0);
		ASSERT_EQ(t->commit(t, 0), 0);
	}
	struct {
		time_t stamp;
		int ret;
	} cases[] = {{stamp - 3600, EINVAL}, {stamp, 0}};
	for (auto &c : cases) {
		Captured cap;
		Env dbenv(&cap);
		(void)dbenv->set_app_dispatch(dbenv.get(), note_dispatch);
		ASSERT_EQ(dbenv->set_tx_timestamp(dbenv.get(), &c.stamp), 0);
		calls().clear();
		int ret = dbenv->open(dbenv.get(), home.path().c_str(),
		    TXN_OPEN | DB_RECOVER, 0);
		// A failed open panics the half-made environment.
		EXPECT_TRUE(c.ret == 0 ? ret == 0 : ret != 0)
		    << ret << cap.all_errors();
		EXPECT_EQ(dbenv->tx_timestamp, 0);
		if (c.ret != 0) {
			EXPECT_TRUE(cap.has_error("Invalid recovery timestamp"))
			    << cap.all_errors();
			continue;
		}
		// The later commit counts as an abort.
		EXPECT_EQ(tags_of(DB_TXN_FORWARD),
		    std::vector<uint32_t>{1});
		EXPECT_EQ(tags_of(DB_TXN_BACKWARD),
		    std::vector<uint32_t>{2});
	}
	// The log after the point in time is gone: nothing redoes it.
	RecEnv e(home.path(), DB_RECOVER_FATAL);
	ASSERT_EQ(e.open_ret, 0) << e.cap.all_errors();
	EXPECT_EQ(tags_of(DB_TXN_FORWARD), std::vector<uint32_t>{1});
}

TEST(Recovery, EmptyLogNeedsNothing)
{
	TempDir home;
	{
		RecEnv e(home.path(), 0);
		ASSERT_EQ(e.open_ret, 0);
	}
	RecEnv e(home.path(), DB_RECOVER);
	ASSERT_EQ(e.open_ret, 0) << e.cap.all_errors();
	DB_LSN ckp;
	EXPECT_EQ(__txn_last_ckp_lsn(e.env(), &ckp), DB_NOTFOUND);
	EXPECT_TRUE(calls().empty());
}

// A child prepares n transactions (two notes each) and is killed.
void
prepare_and_die(const std::string &h, int n)
{
	ASSERT_TRUE(kvtest::run_then_kill([h, n] {
		DB_ENV *dbenv = child_open(h);
		for (int i = 0; i < n; i++) {
			DB_TXN *t = child_begin(dbenv);
			child_note(dbenv, t, 10 * i + 1);
			child_note(dbenv, t, 10 * i + 2);
			uint8_t gid[DB_GID_SIZE];
			memset(gid, 0, sizeof(gid));
			snprintf((char *)gid, sizeof(gid), "gid-%d", i);
			if (t->prepare(t, gid) != 0)
				_exit(8);
		}
	}));
}

struct PrepareCase {
	const char *name;
	bool commit;
};

class Prepared : public ::testing::TestWithParam<PrepareCase> {};

TEST_P(Prepared, SurvivesTheCrashAndIsResolvedByTheApplication)
{
	TempDir home;
	prepare_and_die(home.path(), 1);

	RecEnv e(home.path(), DB_RECOVER);
	ASSERT_EQ(e.open_ret, 0) << e.cap.all_errors();
	// The prepared work is kept: not undone, redone.
	EXPECT_TRUE(tags_of(DB_TXN_BACKWARD).empty());
	EXPECT_EQ(tags_of(DB_TXN_FORWARD), (std::vector<uint32_t>{1, 2}));
	EXPECT_EQ(e.region()->stat.restored, 1u);
	EXPECT_TRUE(F_ISSET(e.env()->lg_handle, DBLOG_OPENFILES));

	DB_PREPLIST list[4];
	uint32_t n = UINT32_MAX;
	ASSERT_EQ(e.dbenv->txn_recover(e.dbenv.get(), list, 4, &n, DB_FIRST),
	    0) << e.cap.all_errors();
	ASSERT_EQ(n, 1u);
	EXPECT_STREQ((const char *)list[0].gid, "gid-0");

	DB_TXN *t = list[0].txn;
	DB_LSN ckp_before = e.region()->last_ckp;
	calls().clear();
	if (GetParam().commit)
		ASSERT_EQ(t->commit(t, 0), 0) << e.cap.all_errors();
	else {
		ASSERT_EQ(t->abort(t), 0) << e.cap.all_errors();
		EXPECT_EQ(tags_of(DB_TXN_ABORT), (std::vector<uint32_t>{2, 1}));
	}
	// Its files are closed and a checkpoint follows the outcome.
	EXPECT_FALSE(F_ISSET(e.env()->lg_handle, DBLOG_OPENFILES));
	EXPECT_GT(log_compare(&e.region()->last_ckp, &ckp_before), 0);
	ASSERT_EQ(e.dbenv.close(), 0) << e.cap.all_errors();

	// The outcome is in the log: the next recovery restores nothing.
	RecEnv again(home.path(), DB_RECOVER);
	ASSERT_EQ(again.open_ret, 0) << again.cap.all_errors();
	EXPECT_EQ(again.region()->stat.restored, 0u);
	ASSERT_EQ(again.dbenv->txn_recover(again.dbenv.get(), list, 4, &n,
	    DB_FIRST), 0);
	EXPECT_EQ(n, 0u);
}

INSTANTIATE_TEST_SUITE_P(Recovery, Prepared, ::testing::Values(
    PrepareCase{"Commit", true}, PrepareCase{"Abort", false}),
    [](const ::testing::TestParamInfo<PrepareCase> &i) {
	    return std::string(i.param.name);
    });

TEST(Recovery, AnotherProcessReopensTheFilesOfPreparedTransactions)
{
	TempDir home;
	prepare_and_die(home.path(), 1);
	// Recovery runs in a process that ends without closing.
	std::string h = home.path();
	pid_t pid = spawn([h] {
		DB_ENV *dbenv = nullptr;
		if (db_env_create(&dbenv, 0) != 0)
			_exit(2);
		(void)dbenv->set_app_dispatch(dbenv, note_dispatch);
		if (dbenv->open(dbenv, h.c_str(), TXN_OPEN | DB_RECOVER, 0) != 0)
			_exit(3);
		if (dbenv->txn_checkpoint(dbenv, 0, 0, DB_FORCE) != 0)
			_exit(4);
		_exit(0);
	});
	int status = 0;
	ASSERT_EQ(waitpid(pid, &status, 0), pid);
	ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
	RecEnv e(home.path(), 0);
	ASSERT_EQ(e.open_ret, 0) << e.cap.all_errors();
	EXPECT_FALSE(F_ISSET(e.env()->lg_handle, DBLOG_OPENFILES));
	DB_PREPLIST list[2];
	uint32_t n = UINT32_MAX;
	ASSERT_EQ(e.dbenv->txn_recover(e.dbenv.get(), list, 2, &n, DB_FIRST),
	    0) << e.cap.all_errors();
	ASSERT_EQ(n, 1u);
	EXPECT_STREQ((const char *)list[0].gid, "gid-0");
	// The log replay populates files only: no page record is handed on.
	EXPECT_TRUE(calls().empty());
	ASSERT_EQ(list[0].txn->commit(list[0].txn, 0), 0) << e.cap.all_errors();
}

TEST(Recovery, PreparedTransactionsAreHandedOutInBatches)
{
	TempDir home;
	prepare_and_die(home.path(), 4);
	RecEnv e(home.path(), DB_RECOVER);
	ASSERT_EQ(e.open_ret, 0) << e.cap.all_errors();
	DB_ENV *dbenv = e.dbenv.get();

	DB_PREPLIST a[3], b[3], c[3], d[3];
	uint32_t n = UINT32_MAX;
	ASSERT_EQ(dbenv->txn_recover(dbenv, a, 3, &n, DB_FIRST), 0);
	EXPECT_EQ(n, 3u);
	ASSERT_EQ(dbenv->txn_recover(dbenv, b, 3, &n, DB_NEXT), 0);
	EXPECT_EQ(n, 1u);
	ASSERT_EQ(dbenv->txn_recover(dbenv, c, 3, &n, DB_NEXT), 0);
	EXPECT_EQ(n, 0u);
	ASSERT_EQ(dbenv->txn_recover(dbenv, d, 3, &n, DB_FIRST), 0);
	EXPECT_EQ(n, 3u);
	std::set<std::string> gids;
	for (int i = 0; i < 3; i++) {
		EXPECT_STREQ((const char *)a[i].gid, (const char *)d[i].gid);
		gids.insert((const char *)a[i].gid);
	}
	gids.insert((const char *)b[0].gid);
	EXPECT_EQ(gids.size(), 4u);

	EXPECT_EQ(dbenv->txn_recover(dbenv, a, 3, &n, DB_LAST), EINVAL);
	EXPECT_TRUE(e.cap.has_error(
	    "illegal flag specified to DB_ENV->txn_recover"));

	// The first batch's handles are dropped; the records are resolved
	// through the second set.
	for (int i = 0; i < 3; i++)
		ASSERT_EQ(a[i].txn->discard(a[i].txn, 0), 0);
	for (int i = 0; i < 3; i++)
		ASSERT_EQ(d[i].txn->commit(d[i].txn, 0), 0)
		    << e.cap.all_errors();
	ASSERT_EQ(b[0].txn->abort(b[0].txn), 0) << e.cap.all_errors();
}

// Two first batches give two handles for one prepared transaction; once one
// resolved it, closing must not try to resolve it again through the other.
TEST(Recovery, CloseAfterOneOfTwoHandlesResolvedThePreparedTransaction)
{
	for (bool commit : {true, false}) {
		SCOPED_TRACE(commit ? "commit" : "abort");
		TempDir home;
		prepare_and_die(home.path(), 1);
		{
			RecEnv e(home.path(), DB_RECOVER);
			ASSERT_EQ(e.open_ret, 0) << e.cap.all_errors();
			DB_ENV *dbenv = e.dbenv.get();
			DB_PREPLIST a[2], b[2];
			uint32_t n = UINT32_MAX;
			ASSERT_EQ(dbenv->txn_recover(dbenv, a, 2, &n, DB_FIRST), 0);
			ASSERT_EQ(n, 1u);
			ASSERT_EQ(dbenv->txn_recover(dbenv, b, 2, &n, DB_FIRST), 0);
			ASSERT_EQ(n, 1u);
			DB_TXN *t = a[0].txn;
			ASSERT_EQ(commit ? t->commit(t, 0) : t->abort(t), 0)
			    << e.cap.all_errors();
			EXPECT_EQ(e.dbenv.close(), 0) << e.cap.all_errors();
			EXPECT_FALSE(e.cap.has_error("unable to"));
		}
		RecEnv again(home.path(), DB_RECOVER);
		ASSERT_EQ(again.open_ret, 0) << again.cap.all_errors();
		EXPECT_EQ(again.region()->stat.restored, 0u);
	}
}

} // namespace
