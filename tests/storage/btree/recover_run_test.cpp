// Recovery of a B-tree a process left behind: a child commits puts and
// deletes that split pages (and aborts some), then exits without closing
// anything, so that its changed pages never reach the file; the
// environment opened with recovery redoes the committed work from the
// log.  Every commit is there, nothing aborted is, and a second recovery
// changes nothing.
#include "recover_util.h"

#include <sys/wait.h>
#include <unistd.h>

#include <map>

using namespace btrectest;

namespace {

const uint32_t ENV_FLAGS = DB_CREATE | DB_INIT_LOCK | DB_INIT_LOG |
    DB_INIT_MPOOL | DB_INIT_TXN;

std::string
key_of(int i)
{
	return kvtest::key_of(i, 5, "key");
}

// What the child commits: keys 0..n-1 in batches, every third batch
// aborted, then every fifth key deleted.
std::map<std::string, std::string>
expected(int n, bool run_child, const std::string &home)
{
	std::map<std::string, std::string> model;
	DB_ENV *dbenv = nullptr;
	DB *dbp = nullptr;
	if (run_child) {
		if (db_env_create(&dbenv, 0) != 0 ||
		    dbenv->open(dbenv, home.c_str(), ENV_FLAGS, 0) != 0 ||
		    db_create(&dbp, dbenv, 0) != 0 ||
		    dbp->set_pagesize(dbp, 512) != 0 ||
		    dbp->open(dbp, NULL, "r.db", NULL, DB_BTREE,
		    DB_CREATE | DB_AUTO_COMMIT, 0644) != 0)
			_exit(2);
	}
	for (int batch = 0; batch * 20 < n; ++batch) {
		DB_TXN *t = nullptr;
		if (run_child && dbenv->txn_begin(dbenv, NULL, &t, 0) != 0)
			_exit(3);
		for (int i = batch * 20; i < n && i < batch * 20 + 20; ++i) {
			std::string k = key_of(i), v(40 + i % 50, 'a' + i % 26);
			if (run_child) {
				DBT key = dbt_of(k), data = dbt_of(v);
				if (dbp->put(dbp, t, &key, &data, 0) != 0)
					_exit(4);
			}
			if (batch % 3 != 2)
				model[k] = v;
		}
		if (run_child && (batch % 3 == 2 ? t->abort(t) :
		    t->commit(t, 0)) != 0)
			_exit(5);
	}
	DB_TXN *t = nullptr;
	if (run_child && dbenv->txn_begin(dbenv, NULL, &t, 0) != 0)
		_exit(6);
	for (int i = 0; i < n; i += 5) {
		std::string k = key_of(i);
		if (run_child) {
			DBT key = dbt_of(k);
			int ret = dbp->del(dbp, t, &key, 0);
			if (ret != 0 && ret != DB_NOTFOUND)
				_exit(7);
		}
		model.erase(k);
	}
	if (run_child) {
		if (t->commit(t, 0) != 0)
			_exit(8);
		_exit(0);
	}
	return model;
}

// The pairs of the recovered tree, in cursor order.
std::map<std::string, std::string>
recovered(const std::string &home, Captured &cap)
{
	std::map<std::string, std::string> out;
	Env dbenv(&cap);
	EXPECT_EQ(dbenv->open(dbenv.get(), home.c_str(),
	    ENV_FLAGS | DB_RECOVER, 0), 0) << cap.all_errors();
	DB *dbp = nullptr;
	EXPECT_EQ(db_create(&dbp, dbenv.get(), 0), 0);
	EXPECT_EQ(dbp->open(dbp, NULL, "r.db", NULL, DB_BTREE, 0, 0), 0)
	    << cap.all_errors();
	kvtest::walk_pairs(dbp, DB_NEXT, [&](DBC *, const DBT &k,
	    const DBT &v) {
		out[kvtest::item_bytes(k)] = kvtest::item_bytes(v);
		return true;
	});
	EXPECT_EQ(dbp->close(dbp, 0), 0) << cap.all_errors();
	return out;
}

} // namespace

// The file's registration after its open names it as a file: recovery
// opens it under its id and redoes its records, rather than looking for
// an in-memory database of that name and passing every record over.
TEST(BtreeRecoverRun, CommittedSplitsAreRedoneAfterTheWriterDies)
{
	TempDir home;
	const int n = 600;
	pid_t pid = fork();
	ASSERT_NE(pid, -1);
	if (pid == 0)
		expected(n, true, home.path());
	int status = 0;
	ASSERT_EQ(waitpid(pid, &status, 0), pid);
	ASSERT_TRUE(WIFEXITED(status));
	ASSERT_EQ(WEXITSTATUS(status), 0);

	std::map<std::string, std::string> want = expected(n, false, "");
	Captured cap;
	std::map<std::string, std::string> got = recovered(home.path(), cap);
	EXPECT_EQ(got.size(), want.size());
	EXPECT_TRUE(got == want);
	// A second recovery finds nothing more to do.
	Captured cap2;
	EXPECT_TRUE(recovered(home.path(), cap2) == want);
}
