// A child killed in the middle of a transactional remove, rename or
// truncate (before its commit, or just after): after recovery each
// database is in its old or its new state, whole, with no backup or
// dummy file left behind.
#include "db_files_util.h"
#include "db/ops/db_ops.h"

#include <dirent.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <set>

using namespace dbtest;

namespace {

// Records of a.db: on 512-byte pages a tree of three levels.
const int NREC = 600;
const uint32_t ENV_FLAGS = DB_CREATE | DB_INIT_LOCK | DB_INIT_LOG |
    DB_INIT_MPOOL | DB_INIT_TXN;

// The records of file, or -1 when it does not open.
int
count(DB_ENV *dbenv, const char *file)
{
	DB *dbp = nullptr;
	if (db_create(&dbp, dbenv, 0) != 0)
		return -2;
	if (dbp->open(dbp, nullptr, file, nullptr, DB_UNKNOWN, DB_AUTO_COMMIT,
	    0) != 0) {
		(void)dbp->close(dbp, 0);
		return -1;
	}
	DBC *dbc = nullptr;
	int n = 0;
	if (dbp->cursor(dbp, nullptr, &dbc, 0) == 0) {
		DBT key, data;
		memset(&key, 0, sizeof(key));
		memset(&data, 0, sizeof(data));
		while (dbc->get(dbc, &key, &data, DB_NEXT) == 0)
			++n;
		(void)dbc->close(dbc);
	}
	(void)dbp->close(dbp, 0);
	return n;
}

typedef std::function<int(DB_ENV *, DB_TXN *)> Op;

struct Case {
	const char *what;
	Op op;
	// After a commit: the files left and a.db's / b.db's counts.
	std::set<std::string> files_new;
	int a_new, b_new;
};

const Case cases[] = {
    {"remove",
	[](DB_ENV *e, DB_TXN *t) {
		return e->dbremove(e, t, "a.db", nullptr, 0);
	},
	{}, -1, -1},
    {"rename",
	[](DB_ENV *e, DB_TXN *t) {
		return e->dbrename(e, t, "a.db", nullptr, "b.db", 0);
	},
	{"b.db"}, -1, NREC},
    {"truncate",
	[](DB_ENV *e, DB_TXN *t) {
		DB *dbp = nullptr;
		uint32_t n;
		int ret = db_create(&dbp, e, 0);
		if (ret == 0)
			ret = dbp->open(dbp, t, "a.db", nullptr,
			    DB_BTREE, 0, 0);
		if (ret == 0)
			ret = dbp->truncate(dbp, t, &n, 0);
		// The handle stays open: the process dies with it.
		return ret;
	},
	{"a.db"}, 0, -1},
};

// The files of a database: the master, and its partitions when it has.
std::set<std::string>
with_parts(const std::set<std::string> &files, bool partitioned)
{
	std::set<std::string> s;
	for (const auto &f : files) {
		s.insert(f);
		for (int i = 0; partitioned && i < 3; ++i)
			s.insert("__dbp." + f + ".00" + std::to_string(i));
	}
	return s;
}

// Run every case, committed or not; faulty selects the pairs recovery
// once failed (see the second test); partitioned runs them all on a
// database of three range partitions.
void
run_cases(bool faulty, bool partitioned = false)
{
	for (const auto &c : cases) {
		for (int commit = 0; commit < 2; ++commit) {
			bool known = (!commit && strcmp(c.what, "remove") == 0) ||
			    (commit && strcmp(c.what, "truncate") == 0);
			if (!partitioned && known != faulty)
				continue;
			SCOPED_TRACE(std::string(c.what) +
			    (commit ? " committed" : " in flight"));
			TempDir home;
			{
				Captured cap;
				Env dbenv(&cap);
				ASSERT_EQ(dbenv->open(dbenv.get(),
				    home.path().c_str(), ENV_FLAGS, 0), 0);
				DB *dbp = nullptr;
				ASSERT_EQ(db_create(&dbp, dbenv.get(), 0), 0);
				ASSERT_EQ(dbp->set_pagesize(dbp, 512), 0);
				std::string b1 = "k3", b2 = "k6";
				DBT bounds[2];
				memset(bounds, 0, sizeof(bounds));
				bounds[0].data = (void *)b1.data();
				bounds[0].size = (uint32_t)b1.size();
				bounds[1].data = (void *)b2.data();
				bounds[1].size = (uint32_t)b2.size();
				if (partitioned) {
					ASSERT_EQ(dbp->set_partition(dbp, 3,
					    bounds, nullptr), 0);
				}
				ASSERT_EQ(dbp->open(dbp, nullptr, "a.db",
				    nullptr, DB_BTREE,
				    DB_CREATE | DB_AUTO_COMMIT, 0644), 0);
				for (int i = 0; i < NREC; ++i) {
					std::string k = "k" + std::to_string(i);
					DBT key, data;
					memset(&key, 0, sizeof(key));
					key.data = (void *)k.data();
					key.size = (uint32_t)k.size();
					data = key;
					ASSERT_EQ(dbp->put(dbp, nullptr, &key,
					    &data, 0), 0);
				}
				ASSERT_EQ(dbp->close(dbp, 0), 0);
				ASSERT_EQ(dbenv->txn_checkpoint(dbenv.get(), 0,
				    0, 0), 0);
			}
			pid_t pid = fork();
			ASSERT_GE(pid, 0);
			if (pid == 0) {
				DB_ENV *e = nullptr;
				DB_TXN *t = nullptr;
				if (db_env_create(&e, 0) != 0 ||
				    e->open(e, home.path().c_str(), ENV_FLAGS,
				    0) != 0 ||
				    e->txn_begin(e, nullptr, &t, 0) != 0 ||
				    c.op(e, t) != 0)
					_exit(1);
				if (commit && t->commit(t, 0) != 0)
					_exit(1);
				if (!commit && e->log_flush(e, nullptr) != 0)
					_exit(1);
				raise(SIGKILL);
				_exit(2);
			}
			int status = 0;
			ASSERT_EQ(waitpid(pid, &status, 0), pid);
			ASSERT_TRUE(WIFSIGNALED(status)) << status;

			// A second recovery finds nothing left to change.
			for (int pass = 0; pass < 2; ++pass) {
				SCOPED_TRACE(pass == 0 ? "first recovery" :
				    "second recovery");
				Captured cap;
				Env dbenv(&cap);
				ASSERT_EQ(dbenv->open(dbenv.get(),
				    home.path().c_str(), ENV_FLAGS | DB_RECOVER,
				    0), 0) << cap.all_errors();
				if (commit) {
					EXPECT_EQ(db_files(home.path()),
					    with_parts(c.files_new, partitioned));
					EXPECT_EQ(count(dbenv.get(), "a.db"),
					    c.a_new);
					EXPECT_EQ(count(dbenv.get(), "b.db"),
					    c.b_new);
				} else {
					EXPECT_EQ(db_files(home.path()),
					    with_parts({"a.db"}, partitioned));
					EXPECT_EQ(count(dbenv.get(), "a.db"),
					    NREC) << cap.all_errors();
				}
			}
		}
	}
}

} // namespace

TEST(DbRemoveCrash, OldOrNewStateAfterRecovery)
{
	run_cases(false);
}

// Faults recovery once had: an uncommitted transactional remove left a
// dummy at "a.db", because reopening the environment deleted the backup
// "__db.<txnid>.<id>" holding the database as if it were a region file;
// a committed truncate whose pages were never written came back with
// its records.
TEST(DbRemoveCrash, RemoveInFlightAndTruncateCommitted)
{
	run_cases(true);
}

// The same crashes on a partitioned database: its partition files are in
// their old or their new state with it, none left behind.
TEST(DbRemoveCrash, PartitionedOldOrNewState)
{
	run_cases(false, true);
}
