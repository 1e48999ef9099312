// Concurrency on one B-tree: two processes, four threads each, share one
// environment and one file of 512-byte pages.  Each thread runs
// transactions of random puts and deletes on keys of its own, which lie
// on pages the others write too, so that page locks conflict and
// deadlocks happen; a transaction chosen as a deadlock victim is aborted
// and run again.  Every thread's work is fixed by its seed, so that the
// content at the end equals the model built from all seeds, and the
// tree's structure holds.
#include "model_tree_check.h"

#include <sys/wait.h>
#include <unistd.h>

#include <map>
#include <random>
#include <thread>

using namespace btproof;
using namespace dbtest;

namespace {

const uint32_t ENV_FLAGS = DB_CREATE | DB_INIT_LOCK | DB_INIT_LOG |
    DB_INIT_MPOOL | DB_INIT_TXN | DB_THREAD;
const int THREADS = 4;		// In each of the two processes.
const int TXNS = 150;
const int KEYS = 120;

typedef std::map<std::string, std::string> Model;

struct Op {
	std::string key, value;
	bool del;
};

// Transaction t of worker w.
std::vector<Op>
txn_ops(int w, int t)
{
	std::mt19937 rng((uint32_t)(w * 100003 + t));
	std::vector<Op> ops(1 + rng() % 5);
	for (Op &op : ops) {
		char k[24];
		// Workers interleave in key order, sharing every page.
		snprintf(k, sizeof(k), "%04u.%02d", (unsigned)(rng() % KEYS),
		    w);
		op.key = k;
		op.del = rng() % 4 == 0;
		op.value = std::string(10 + rng() % 60, (char)('a' + t % 26));
	}
	return ops;
}

void
model_of(int w, Model &m)
{
	for (int t = 0; t < TXNS; ++t)
		for (const Op &op : txn_ops(w, t)) {
			if (op.del)
				m.erase(op.key);
			else
				m[op.key] = op.value;
		}
}

// Worker w's transactions, each retried until it commits; false on an
// error other than a deadlock.
bool
work(DB_ENV *dbenv, DB *dbp, int w, int *deadlocks)
{
	for (int t = 0; t < TXNS; ++t) {
		std::vector<Op> ops = txn_ops(w, t);
		for (;;) {
			DB_TXN *txn = nullptr;
			if (dbenv->txn_begin(dbenv, NULL, &txn, 0) != 0)
				return false;
			int ret = 0;
			for (const Op &op : ops) {
				DBT key = dbt_of(op.key);
				DBT data = dbt_of(op.value);
				ret = op.del ? dbp->del(dbp, txn, &key, 0) :
				    dbp->put(dbp, txn, &key, &data, 0);
				if (ret == DB_NOTFOUND && op.del)
					ret = 0;
				if (ret != 0)
					break;
			}
			if (ret == DB_LOCK_DEADLOCK) {
				++*deadlocks;
				if (txn->abort(txn) != 0)
					return false;
				continue;
			}
			if (ret != 0) {
				(void)txn->abort(txn);
				return false;
			}
			if (txn->commit(txn, 0) != 0)
				return false;
			break;
		}
	}
	return true;
}

// The environment and handle of one process.
struct Side {
	DB_ENV *dbenv = nullptr;
	DB *dbp = nullptr;
	bool open(const std::string &home)
	{
		return db_env_create(&dbenv, 0) == 0 &&
		    dbenv->set_lk_detect(dbenv, DB_LOCK_DEFAULT) == 0 &&
		    dbenv->open(dbenv, home.c_str(), ENV_FLAGS, 0) == 0 &&
		    db_create(&dbp, dbenv, 0) == 0 &&
		    dbp->set_pagesize(dbp, 512) == 0 &&
		    dbp->open(dbp, NULL, "c.db", NULL, DB_BTREE, DB_CREATE |
		    DB_AUTO_COMMIT | DB_THREAD, 0644) == 0;
	}
	// Workers first..first+n-1 on threads; false on any error.
	bool run(int first, int *deadlocks, int n = THREADS)
	{
		std::vector<std::thread> ts;
		std::vector<int> ok(n, 0), dl(n, 0);
		for (int i = 0; i < n; ++i)
			ts.emplace_back([&, i]() {
				ok[i] = work(dbenv, dbp, first + i, &dl[i]);
			});
		for (auto &t : ts)
			t.join();
		bool all = true;
		for (int i = 0; i < n; ++i) {
			all = all && ok[i];
			*deadlocks += dl[i];
		}
		return all;
	}
	int close()
	{
		int ret = dbp->close(dbp, 0);
		int t_ret = dbenv->close(dbenv, 0);
		return ret != 0 ? ret : t_ret;
	}
};

// The content of dbp equals the model of workers 0..workers-1, and the
// tree's structure holds.
void
expect_model(DB *dbp, int workers)
{
	Model want;
	for (int w = 0; w < workers; ++w)
		model_of(w, want);
	Model got;
	DBC *c = nullptr;
	ASSERT_EQ(dbp->cursor(dbp, NULL, &c, 0), 0);
	DBT k, d;
	memset(&k, 0, sizeof(k));
	memset(&d, 0, sizeof(d));
	while (c->get(c, &k, &d, DB_NEXT) == 0)
		got[std::string((const char *)k.data, k.size)] =
		    std::string((const char *)d.data, d.size);
	EXPECT_EQ(c->close(c), 0);
	EXPECT_EQ(got.size(), want.size());
	EXPECT_TRUE(got == want);
	EXPECT_EQ(tree_fault(dbp), "");
}

} // namespace

TEST(BtreeConcurrency, TwoProcessesOfFourThreadsEndAtTheModel)
{
	TempDir home;
	Side parent;
	ASSERT_TRUE(parent.open(home.path()));
	int pipefd[2];
	ASSERT_EQ(pipe(pipefd), 0);
	pid_t pid = fork();
	ASSERT_NE(pid, -1);
	if (pid == 0) {
		// The child starts when the parent's threads do.
		char c;
		close(pipefd[1]);
		if (read(pipefd[0], &c, 1) != 1)
			_exit(2);
		Side child;
		int deadlocks = 0;
		if (!child.open(home.path()))
			_exit(3);
		if (!child.run(THREADS, &deadlocks))
			_exit(4);
		_exit(child.close() == 0 ? 0 : 5);
	}
	close(pipefd[0]);
	ASSERT_EQ(write(pipefd[1], "g", 1), 1);
	close(pipefd[1]);
	int deadlocks = 0;
	EXPECT_TRUE(parent.run(0, &deadlocks));
	RecordProperty("deadlocks_retried", deadlocks);
	int status = 0;
	ASSERT_EQ(waitpid(pid, &status, 0), pid);
	ASSERT_TRUE(WIFEXITED(status));
	EXPECT_EQ(WEXITSTATUS(status), 0);

	expect_model(parent.dbp, 2 * THREADS);
	EXPECT_EQ(parent.close(), 0);
}

// The same work on eight threads of one handle in one process.
TEST(BtreeConcurrency, EightThreadsOfOneProcessEndAtTheModel)
{
	TempDir home;
	Side side;
	ASSERT_TRUE(side.open(home.path()));
	int deadlocks = 0;
	EXPECT_TRUE(side.run(0, &deadlocks, 2 * THREADS));
	RecordProperty("deadlocks_retried", deadlocks);
	expect_model(side.dbp, 2 * THREADS);
	EXPECT_EQ(side.close(), 0);
}
