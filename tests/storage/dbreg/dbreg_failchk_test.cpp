// The failure check's release of dead processes' registrations, across
// real processes: a process that undid a dead process's transaction
// holds a recovery handle under the dead one's id; when it dies in turn,
// its entry must not end the registration of the live process that has
// since been given the id.
#include "../env/env_test_util.h"

#include <signal.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

using envtest::TempDir;

namespace {

const uint32_t OPEN_FLAGS = DB_CREATE | DB_INIT_LOCK | DB_INIT_LOG |
    DB_INIT_MPOOL | DB_INIT_TXN | DB_THREAD;

int
alive(DB_ENV *, db_pid_t pid, db_threadid_t, uint32_t)
{
	return kill((pid_t)pid, 0) == 0 || errno == EPERM;
}

int
env_open(const std::string &home, uint32_t extra, DB_ENV **dbenvp)
{
	DB_ENV *dbenv = nullptr;
	int ret;

	if ((ret = db_env_create(&dbenv, 0)) != 0)
		return (ret);
	dbenv->set_errfile(dbenv, stderr);
	if ((ret = dbenv->set_thread_count(dbenv, 20)) != 0 ||
	    (ret = dbenv->set_isalive(dbenv, alive)) != 0 ||
	    (ret = dbenv->open(dbenv, home.c_str(), OPEN_FLAGS | extra,
	    0)) != 0) {
		(void)dbenv->close(dbenv, 0);
		return (ret);
	}
	*dbenvp = dbenv;
	return (0);
}

int
put(DB *dbp, DB_TXN *txn, const char *k)
{
	return (kvtest::put(dbp, txn, k, k));
}

// Run body in a child process that ends without closing anything; the
// child's exit code is body's.
template <typename F>
int
in_child(F body)
{
	pid_t p = fork();
	if (p == 0)
		_exit(body());
	int status = 0;
	(void)waitpid(p, &status, 0);
	return (WIFEXITED(status) ? WEXITSTATUS(status) : 100);
}

TEST(DbregFailchk, DeadRecoveryHandleLeavesTheIdsNewOwner)
{
	TempDir home;
	DB_ENV *dbenv = nullptr;
	DB *dbp = nullptr;
	ASSERT_EQ(env_open(home.path(), 0, &dbenv), 0);
	ASSERT_EQ(db_create(&dbp, dbenv, 0), 0);
	ASSERT_EQ(dbp->open(dbp, nullptr, "a.db", nullptr, DB_BTREE,
	    DB_CREATE | DB_AUTO_COMMIT, 0600), 0);
	ASSERT_EQ(dbp->close(dbp, 0), 0);
	ASSERT_EQ(dbenv->close(dbenv, 0), 0);

	// A dies with a transaction open and its file registered.
	ASSERT_EQ(in_child([&] {
		DB_ENV *e = nullptr;
		DB *d = nullptr;
		DB_TXN *t = nullptr;
		if (env_open(home.path(), 0, &e) != 0 ||
		    db_create(&d, e, 0) != 0 ||
		    d->open(d, nullptr, "a.db", nullptr, DB_BTREE,
		    DB_AUTO_COMMIT, 0) != 0 ||
		    e->txn_begin(e, nullptr, &t, 0) != 0 ||
		    put(d, t, "never") != 0)
			return 1;
		return 0;
	}), 0);
	// B's failure check undoes A's transaction (through a recovery
	// handle under A's id) and releases A's id; then B dies.
	ASSERT_EQ(in_child([&] {
		DB_ENV *e = nullptr;
		if (env_open(home.path(), 0, &e) != 0)
			return 1;
		return e->failchk(e, 0) == 0 ? 0 : 2;
	}), 0);

	// C is given the freed id; its failure check finds B's entry; it
	// commits under the id and dies.
	ASSERT_EQ(in_child([&] {
		DB_ENV *e = nullptr;
		DB *d = nullptr;
		if (env_open(home.path(), 0, &e) != 0 ||
		    db_create(&d, e, 0) != 0 ||
		    d->open(d, nullptr, "a.db", nullptr, DB_BTREE,
		    DB_AUTO_COMMIT, 0) != 0)
			return 1;
		if (e->failchk(e, 0) != 0)
			return 2;
		return put(d, nullptr, "kept") == 0 ? 0 : 3;
	}), 0);

	// Recovery replays C's commit under the id.
	DB_ENV *rec = nullptr;
	ASSERT_EQ(env_open(home.path(), DB_RECOVER, &rec), 0);
	DB *rdb = nullptr;
	ASSERT_EQ(db_create(&rdb, rec, 0), 0);
	ASSERT_EQ(rdb->open(rdb, nullptr, "a.db", nullptr, DB_BTREE,
	    DB_AUTO_COMMIT, 0), 0);
	DBT key, data;
	memset(&key, 0, sizeof(key));
	memset(&data, 0, sizeof(data));
	key.data = (void *)"kept";
	key.size = 4;
	EXPECT_EQ(rdb->get(rdb, nullptr, &key, &data, 0), 0);
	key.data = (void *)"never";
	key.size = 5;
	EXPECT_EQ(rdb->get(rdb, nullptr, &key, &data, 0), DB_NOTFOUND);
	EXPECT_EQ(rdb->close(rdb, 0), 0);
	EXPECT_EQ(rec->close(rec, 0), 0);
}

// A process whose failure check undid a dead process's transaction, through
// a recovery handle under the dead one's id, and then released that id,
// opens a database of its own: the id it is given may be the one just
// freed, and its table must not still hold the recovery handle there.
TEST(DbregFailchk, OpenAfterUndoingADeadTransactionTakesTheFreedId)
{
	TempDir home;
	DB_ENV *dbenv = nullptr;
	DB *dbp = nullptr;
	ASSERT_EQ(env_open(home.path(), 0, &dbenv), 0);
	ASSERT_EQ(db_create(&dbp, dbenv, 0), 0);
	ASSERT_EQ(dbp->open(dbp, nullptr, "a.db", nullptr, DB_BTREE,
	    DB_CREATE | DB_AUTO_COMMIT, 0600), 0);
	ASSERT_EQ(dbp->close(dbp, 0), 0);
	ASSERT_EQ(dbenv->close(dbenv, 0), 0);

	ASSERT_EQ(in_child([&] {
		DB_ENV *e = nullptr;
		DB *d = nullptr;
		DB_TXN *t = nullptr;
		if (env_open(home.path(), 0, &e) != 0 ||
		    db_create(&d, e, 0) != 0 ||
		    d->open(d, nullptr, "a.db", nullptr, DB_BTREE,
		    DB_AUTO_COMMIT, 0) != 0 ||
		    e->txn_begin(e, nullptr, &t, 0) != 0 ||
		    put(d, t, "never") != 0)
			return 1;
		return 0;
	}), 0);
	ASSERT_EQ(in_child([&] {
		DB_ENV *e = nullptr;
		DB *d = nullptr;
		if (env_open(home.path(), 0, &e) != 0)
			return 1;
		if (e->failchk(e, 0) != 0)
			return 2;
		if (db_create(&d, e, 0) != 0 ||
		    d->open(d, nullptr, "a.db", nullptr, DB_BTREE,
		    DB_AUTO_COMMIT, 0) != 0 ||
		    put(d, nullptr, "kept") != 0 ||
		    d->close(d, 0) != 0)
			return 3;
		return e->close(e, 0) == 0 ? 0 : 4;
	}), 0);

	DB_ENV *rec = nullptr;
	ASSERT_EQ(env_open(home.path(), DB_RECOVER, &rec), 0);
	DB *rdb = nullptr;
	ASSERT_EQ(db_create(&rdb, rec, 0), 0);
	ASSERT_EQ(rdb->open(rdb, nullptr, "a.db", nullptr, DB_BTREE,
	    DB_AUTO_COMMIT, 0), 0);
	DBT key, data;
	memset(&key, 0, sizeof(key));
	memset(&data, 0, sizeof(data));
	key.data = (void *)"kept";
	key.size = 4;
	EXPECT_EQ(rdb->get(rdb, nullptr, &key, &data, 0), 0);
	key.data = (void *)"never";
	key.size = 5;
	EXPECT_EQ(rdb->get(rdb, nullptr, &key, &data, 0), DB_NOTFOUND);
	EXPECT_EQ(rdb->close(rdb, 0), 0);
	EXPECT_EQ(rec->close(rec, 0), 0);
}

// A process that dies while a failure check runs, after the check first
// asked about it: the check leaves its mutexes, whose ids its registered
// file name holds, to the next check, which closes the name and frees
// them, each once.
pid_t late_death;
bool died;

// Alive at the first question about the process; it dies then.
int
dies_during_dbreg_step(DB_ENV *, db_pid_t pid, db_threadid_t, uint32_t)
{
	if ((pid_t)pid != late_death)
		return 1;
	if (!died) {
		died = true;
		return 1;
	}
	return 0;
}

TEST(DbregFailchk, ProcessDyingDuringACheckLosesItsMutexesOnce)
{
	TempDir home;
	DB_ENV *dbenv = nullptr;
	DB *dbp = nullptr;
	ASSERT_EQ(env_open(home.path(), 0, &dbenv), 0);
	ASSERT_EQ(db_create(&dbp, dbenv, 0), 0);
	ASSERT_EQ(dbp->open(dbp, nullptr, "a.db", nullptr, DB_BTREE,
	    DB_CREATE | DB_AUTO_COMMIT | DB_THREAD, 0600), 0);

	// The child registers the file and ends outside the library.
	int fds[2];
	ASSERT_EQ(pipe(fds), 0);
	pid_t child = fork();
	ASSERT_GE(child, 0);
	if (child == 0) {
		DB_ENV *e = nullptr;
		DB *d = nullptr;
		int rc = env_open(home.path(), 0, &e) != 0 ||
		    db_create(&d, e, 0) != 0 ||
		    d->open(d, nullptr, "a.db", nullptr, DB_BTREE,
		    DB_AUTO_COMMIT | DB_THREAD, 0) != 0 ||
		    put(d, nullptr, "child") != 0;
		(void)!write(fds[1], "x", 1);
		pause();
		_exit(rc);
	}
	char c;
	ASSERT_EQ(read(fds[0], &c, 1), 1);
	ASSERT_EQ(kill(child, SIGKILL), 0);
	int status = 0;
	ASSERT_EQ(waitpid(child, &status, 0), child);
	close(fds[0]);
	close(fds[1]);

	late_death = child;
	died = false;
	ASSERT_EQ(dbenv->set_isalive(dbenv, dies_during_dbreg_step), 0);
	EXPECT_EQ(dbenv->failchk(dbenv, 0), 0);
	EXPECT_TRUE(died);
	EXPECT_EQ(dbenv->failchk(dbenv, 0), 0);
	EXPECT_EQ(put(dbp, nullptr, "parent"), 0);
	EXPECT_EQ(dbp->close(dbp, 0), 0);
	EXPECT_EQ(dbenv->close(dbenv, 0), 0);
}

} // namespace
