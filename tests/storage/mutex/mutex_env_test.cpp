/*
 * Mutexes through the DB_ENV methods of real environments: file-backed
 * regions shared by several processes, and a private environment.
 */
#include "kdb_int.h"

#include <gtest/gtest.h>

#include "../support/storage_support.h"

#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

// The callbacks get no pointer to the test, so the lines are collected in globals, which SetUp
// empties before each test.
std::vector<std::string> g_messages, g_errors;

void
on_message(const DB_ENV *, const char *msg)
{
	g_messages.push_back(msg);
}

void
on_error(const DB_ENV *, const char *, const char *msg)
{
	g_errors.push_back(msg);
}

/* Nothing was queued for a region that does not exist yet. */
void *
env_iq(DB_ENV *dbenv)
{
	return dbenv->env->mutex_iq;
}

// Each test works in a temporary directory of its own. The member home is initialised from scratch
// and must stay declared after it.
class MutexEnv : public ::testing::Test {
protected:
	kvtest::TempDir scratch;
	std::string home = scratch.path();

	void SetUp() override
	{
		g_messages.clear();
		g_errors.clear();
	}

	/* A handle on the environment in home, created when missing. */
	DB_ENV *open_env(uint32_t flags = 0, uint32_t threads = 0)
	{
		DB_ENV *dbenv = nullptr;
		EXPECT_EQ(0, db_env_create(&dbenv, 0));
		if (dbenv == nullptr)
			return nullptr;
		dbenv->set_msgcall(dbenv, on_message);
		dbenv->set_errcall(dbenv, on_error);
		// The thread count has to be set before the open, which sizes the thread table from it; 0
		// leaves it unset.
		if (threads != 0) {
			EXPECT_EQ(0, dbenv->set_thread_count(dbenv, threads));
		}
		int ret = dbenv->open(dbenv, home.c_str(),
		    DB_CREATE | DB_INIT_LOCK | DB_THREAD | flags, 0600);
		EXPECT_EQ(0, ret) << db_strerror(ret);
		// A handle whose open failed still has to be closed, or it would leak. The caller gets
		// nullptr and is expected to stop there.
		if (ret != 0) {
			(void)dbenv->close(dbenv, 0);
			return nullptr;
		}
		return dbenv;
	}
};

TEST_F(MutexEnv, MethodsNeedAnOpenEnvironment)
{
	DB_ENV *dbenv = nullptr;
	ASSERT_EQ(0, db_env_create(&dbenv, 0));
	dbenv->set_errcall(dbenv, on_error);
	db_mutex_t id = MUTEX_INVALID;
	DB_MUTEX_STAT *sp = nullptr;

	// The methods are called while this array is being initialised, in the order written. That is
	// why cases[i] and g_errors[i] belong together below.
	struct Case {
		const char *name;
		int ret;
	} cases[] = {
		{ "DB_ENV->mutex_alloc", dbenv->mutex_alloc(dbenv, 0, &id) },
		{ "DB_ENV->mutex_free", dbenv->mutex_free(dbenv, 1) },
		{ "DB_ENV->mutex_lock", dbenv->mutex_lock(dbenv, 1) },
		{ "DB_ENV->mutex_unlock", dbenv->mutex_unlock(dbenv, 1) },
		{ "DB_ENV->mutex_stat", dbenv->mutex_stat(dbenv, &sp, 0) },
		{ "DB_ENV->mutex_stat_print",
		    dbenv->mutex_stat_print(dbenv, 0) },
	};
	// Stops the test on a mismatch, since the loop uses one index for both arrays.
	ASSERT_EQ(sizeof(cases) / sizeof(cases[0]), g_errors.size());
	for (size_t i = 0; i < g_errors.size(); ++i) {
		EXPECT_EQ(EINVAL, cases[i].ret) << cases[i].name;
		EXPECT_EQ(std::string(cases[i].name) +
		    ": method not permitted before handle's open method",
		    g_errors[i]);
	}
	// Inside the library a request made before the open is queued and promised an id. The public
	// method must do neither: the id stays unset and no queue appears.
	EXPECT_EQ(MUTEX_INVALID, id);
	EXPECT_EQ(nullptr, env_iq(dbenv));
	EXPECT_EQ(0, dbenv->close(dbenv, 0));
}

TEST_F(MutexEnv, MethodsCheckTheirArguments)
{
	DB_ENV *dbenv = open_env();
	ASSERT_NE(nullptr, dbenv);
	db_mutex_t id = MUTEX_INVALID;

	// DB_MUTEX_SHARED is not among the flags an application may pass, unlike the two used further
	// down.
	EXPECT_EQ(EINVAL, dbenv->mutex_alloc(dbenv, DB_MUTEX_SHARED, &id));
	// The internal macros treat id 0 as a no-op; the public methods refuse it.
	EXPECT_EQ(EINVAL, dbenv->mutex_lock(dbenv, MUTEX_INVALID));
	EXPECT_EQ(EINVAL, dbenv->mutex_unlock(dbenv, MUTEX_INVALID));
	EXPECT_EQ(EINVAL, dbenv->mutex_free(dbenv, MUTEX_INVALID));

	ASSERT_EQ(0, dbenv->mutex_alloc(dbenv,
	    DB_MUTEX_PROCESS_PRIVATE | DB_MUTEX_SELF_BLOCK, &id));
	ASSERT_NE(MUTEX_INVALID, id);
	EXPECT_EQ(0, dbenv->mutex_lock(dbenv, id));
	EXPECT_EQ(0, dbenv->mutex_unlock(dbenv, id));

	/* Ids the region never handed out, or already gave back. */
	uint32_t max = 0;
	// Ids run from 1 to the number of slots, so max is the highest one that can exist and max + 1
	// lies just outside the region.
	ASSERT_EQ(0, dbenv->mutex_get_max(dbenv, &max));
	EXPECT_EQ(EINVAL, dbenv->mutex_lock(dbenv, max + 1));
	EXPECT_EQ(0, dbenv->mutex_free(dbenv, id));
	// The slot exists but is no longer allocated, so a second free or a lock is answered with
	// EINVAL.
	EXPECT_EQ(EINVAL, dbenv->mutex_free(dbenv, id));
	EXPECT_EQ(EINVAL, dbenv->mutex_lock(dbenv, id));

	/* Sizing is fixed once open; the spin count is not. */
	EXPECT_EQ(EINVAL, dbenv->mutex_set_max(dbenv, 10));
	EXPECT_EQ(0, dbenv->mutex_set_tas_spins(dbenv, 2000000));
	uint32_t spins = 0;
	EXPECT_EQ(0, dbenv->mutex_get_tas_spins(dbenv, &spins));
	EXPECT_EQ(1000000u, spins);

	DB_MUTEX_STAT *sp = nullptr;
	ASSERT_EQ(0, dbenv->mutex_stat(dbenv, &sp, 0));
	// The three checks tie the statistics together: the count equals the maximum, free and used
	// slots add up to it, and the region is larger than its slots alone at 52 bytes each.
	EXPECT_EQ(max, sp->stat_count);
	EXPECT_EQ(sp->stat_count, sp->stat_free + sp->stat_inuse);
	EXPECT_GT(sp->stat_regsize, (uint64_t)max * 52);
	// The structure was allocated for the caller, who releases it with free().
	free(sp);

	g_messages.clear();
	EXPECT_EQ(0, dbenv->mutex_stat_print(dbenv, DB_STAT_EVERYTHING));
	// Looks for a whole line, not a part of one, so the tabs and the wording must match exactly.
	auto has = [](const std::string &s) {
		for (const std::string &m : g_messages)
			if (m == s)
				return true;
		return false;
	};
	EXPECT_TRUE(has("Default mutex region information:"));
	EXPECT_TRUE(has("DB_MUTEXREGION structure:"));
	EXPECT_TRUE(has("mutex\twait/nowait, pct wait, holder, flags"));
	// This is the limited value from the setter above, not the 2000000 that was asked for.
	EXPECT_TRUE(has("1000000\tMutex test-and-set spins"));
	// Emptied first, so that the check after the refused call proves it printed nothing.
	g_messages.clear();
	EXPECT_EQ(EINVAL, dbenv->mutex_stat_print(dbenv, DB_STAT_SUBSYSTEMS));
	EXPECT_TRUE(g_messages.empty());

	EXPECT_EQ(0, dbenv->close(dbenv, 0));
}

/* N processes, each with its own handle and M threads, one mutex. */
TEST_F(MutexEnv, ProcessesCountExactlyThroughTheMethods)
{
	const int procs = 4, threads = 4, rounds = 20000;
	DB_ENV *dbenv = open_env();
	ASSERT_NE(nullptr, dbenv);
	db_mutex_t id = MUTEX_INVALID;
	ASSERT_EQ(0, dbenv->mutex_alloc(dbenv, 0, &id));

	// Shared anonymous memory, so all the children count in the same long. The increment is
	// deliberately a plain one: two holders at once would lose updates and the total would come
	// out short.
	long *counter = static_cast<long *>(mmap(nullptr, sizeof(long),
	    PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0));
	ASSERT_NE(MAP_FAILED, (void *)counter);
	*counter = 0;

	std::vector<pid_t> kids;
	for (int p = 0; p < procs; ++p) {
		pid_t pid = fork();
		ASSERT_GE(pid, 0);
		if (pid == 0) {
			DB_ENV *mine = nullptr;
			// The child opens a handle of its own after the fork and leaves out DB_CREATE, so it
			// has to join the environment the parent made.
			int bad = db_env_create(&mine, 0) != 0 ||
			    mine->open(mine, home.c_str(), DB_INIT_LOCK |
			    DB_THREAD, 0600) != 0;
			std::vector<std::thread> ts;
			// No thread is started if the open failed. A failed lock or unlock sets bad with an
			// atomic store, as several threads may do so at once, and the loop goes on.
			for (int i = 0; !bad && i < threads; ++i)
				ts.emplace_back([&] {
					for (int n = 0; n < rounds; ++n) {
						if (mine->mutex_lock(mine, id) != 0)
							__atomic_store_n(&bad, 1,
							    __ATOMIC_RELAXED);
						++*counter;
						if (mine->mutex_unlock(mine, id) != 0)
							__atomic_store_n(&bad, 1,
							    __ATOMIC_RELAXED);
					}
				});
			for (auto &t : ts)
				t.join();
			if (mine != nullptr && mine->close(mine, 0) != 0)
				bad = 1;
			// The result travels in the exit status, and the copies of the parent's objects, its
			// open handle among them, are left without running destructors.
			_exit(bad);
		}
		kids.push_back(pid);
	}
	for (pid_t pid : kids) {
		int status = 0;
		ASSERT_EQ(pid, waitpid(pid, &status, 0));
		EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
	}
	// Read after every child has been waited for: 4 * 4 * 20000 = 320000 increments.
	EXPECT_EQ((long)procs * threads * rounds, *counter);
	munmap(counter, sizeof(long));
	EXPECT_EQ(0, dbenv->mutex_free(dbenv, id));
	EXPECT_EQ(0, dbenv->close(dbenv, 0));
}

/* A process dies holding a process-private mutex; failchk gives it back. */
TEST_F(MutexEnv, FailureCheckFreesADeadProcessMutex)
{
	// Still 0 while the child runs, so every real process counts as alive until the child has been
	// waited for and its id is stored here.
	static pid_t dead;
	auto is_alive = [](DB_ENV *, db_pid_t pid, db_threadid_t,
	    uint32_t) -> int { return pid != dead; };

	// The failure check needs both a thread count, given here before the open, and the is_alive
	// function set below.
	DB_ENV *dbenv = open_env(0, 20);
	ASSERT_NE(nullptr, dbenv);
	ASSERT_EQ(0, dbenv->set_isalive(dbenv, is_alive));

	int fds[2];
	ASSERT_EQ(0, pipe(fds));
	pid_t pid = fork();
	ASSERT_GE(pid, 0);
	if (pid == 0) {
		DB_ENV *mine = nullptr;
		db_mutex_t id = MUTEX_INVALID;
		// Each step runs only if the one before it succeeded, so an exit status of 0 means the
		// child really held the mutex when it died.
		int bad = db_env_create(&mine, 0) != 0 ||
		    mine->open(mine, home.c_str(), DB_INIT_LOCK | DB_THREAD,
		    0600) != 0 ||
		    mine->mutex_alloc(mine, DB_MUTEX_PROCESS_PRIVATE, &id) != 0 ||
		    mine->mutex_lock(mine, id) != 0;
		(void)!write(fds[1], &id, sizeof(id));
		_exit(bad);		/* dies without closing */
	}
	::close(fds[1]);
	db_mutex_t id = MUTEX_INVALID;
	ASSERT_EQ((ssize_t)sizeof(id), read(fds[0], &id, sizeof(id)));
	::close(fds[0]);
	int status = 0;
	ASSERT_EQ(pid, waitpid(pid, &status, 0));
	ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
	dead = pid;

	/* Still held by the dead: a no-wait attempt fails. */
	ASSERT_EQ(DB_LOCK_NOTGRANTED, MUTEX_TRYLOCK(dbenv->env, id));

	g_messages.clear();
	EXPECT_EQ(0, dbenv->failchk(dbenv, 0));
	// The message ends in a thread id the test does not know, so only the part up to and including
	// the slash is compared.
	bool freed = false;
	for (const std::string &m : g_messages)
		if (m.rfind("Freeing mutex for process: " +
		    std::to_string(pid) + "/", 0) == 0)
			freed = true;
	EXPECT_TRUE(freed);
	/* Back on the free list, unlocked: the next allocation reuses it. */
	db_mutex_t again = MUTEX_INVALID;
	// Getting the same id back shows the slot was freed, and the lock that follows would hang if
	// the dead holder's mark were still on it.
	ASSERT_EQ(0, dbenv->mutex_alloc(dbenv, 0, &again));
	EXPECT_EQ(id, again);
	EXPECT_EQ(0, dbenv->mutex_lock(dbenv, again));
	EXPECT_EQ(0, dbenv->mutex_unlock(dbenv, again));
	EXPECT_EQ(0, dbenv->close(dbenv, 0));
}

TEST_F(MutexEnv, PrivateEnvironment)
{
	// With DB_PRIVATE the environment belongs to this one process, so the contention here comes
	// from threads instead of processes.
	DB_ENV *dbenv = open_env(DB_PRIVATE);
	ASSERT_NE(nullptr, dbenv);
	db_mutex_t id = MUTEX_INVALID;
	ASSERT_EQ(0, dbenv->mutex_alloc(dbenv, 0, &id));
	ASSERT_NE(MUTEX_INVALID, id);

	long counter = 0;
	std::vector<std::thread> ts;
	for (int i = 0; i < 4; ++i)
		ts.emplace_back([&] {
			for (int n = 0; n < 20000; ++n) {
				// A failed ASSERT inside the lambda ends just this thread's loop. The total then
				// falls short of 4 * 20000 = 80000 and is reported below as well.
				ASSERT_EQ(0, dbenv->mutex_lock(dbenv, id));
				++counter;
				ASSERT_EQ(0, dbenv->mutex_unlock(dbenv, id));
			}
		});
	for (auto &t : ts)
		t.join();
	EXPECT_EQ(80000, counter);
	EXPECT_EQ(0, dbenv->mutex_free(dbenv, id));
	EXPECT_EQ(0, dbenv->close(dbenv, 0));
}

} // namespace
