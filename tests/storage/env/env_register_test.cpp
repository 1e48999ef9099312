// The process registry: slots per process, dead processes found through
// their released slot locks, and the failure check instead of recovery.
#include "env_test_util.h"
#include "env/env_int.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>

using namespace envtest;

namespace {

const uint32_t REG = DB_REGISTER | DB_CREATE | DB_INIT_TXN | DB_INIT_MPOOL;
const char EMPTY_SLOT[] = "X                      0\n";

std::string
slot_text(long pid)
{
	char buf[32];
	snprintf(buf, sizeof(buf), "%24lu\n", (unsigned long)pid);
	return buf;
}

std::string
slot(const std::string &file, size_t n)
{
	return file.size() < 25 * (n + 1) ? "" : file.substr(25 * n, 25);
}

int
is_alive(DB_ENV *, db_pid_t pid, db_threadid_t, uint32_t)
{
	return kill(pid, 0) == 0 || errno != ESRCH;
}

// A child that opens the environment, tells the parent, and waits to be
// killed or told to close.
struct Member {
	pid_t pid = -1;
	int to_child[2], from_child[2];

	Member(const std::string &home, uint32_t flags, bool failchk_setup)
	{
		EXPECT_EQ(pipe(to_child), 0);
		EXPECT_EQ(pipe(from_child), 0);
		fflush(nullptr);
		if ((pid = fork()) != 0)
			return;
		Captured cap;
		Env dbenv(&cap);
		if (failchk_setup) {
			dbenv->set_thread_count(dbenv.get(), 10);
			dbenv->set_isalive(dbenv.get(), is_alive);
		}
		char r = dbenv->open(dbenv.get(), home.c_str(), flags, 0) == 0 ?
		    'y' : 'n';
		(void)!write(from_child[1], &r, 1);
		(void)!read(to_child[0], &r, 1);
		_exit(dbenv.close() == 0 ? 0 : 1);
	}
	bool opened()
	{
		char r = 0;
		return read(from_child[0], &r, 1) == 1 && r == 'y';
	}
	int close_and_wait()
	{
		char r = 'c';
		(void)!write(to_child[1], &r, 1);
		return wait_exit();
	}
	void kill9()
	{
		kill(pid, SIGKILL);
		(void)wait_exit();
	}
	int wait_exit()
	{
		int st = -1;
		(void)waitpid(pid, &st, 0);
		for (int fd : { to_child[0], to_child[1], from_child[0],
		    from_child[1] })
			close(fd);
		return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
	}
};

TEST(Registry, FirstOpenerNeedsRecover)
{
	TempDir home;
	Captured cap;
	{
		Env dbenv(&cap);
		EXPECT_EQ(dbenv->open(dbenv.get(), home.path().c_str(), REG, 0),
		    DB_RUNRECOVERY);
		EXPECT_TRUE(cap.has_error("The DB_RECOVER flag was not "
		    "specified, and recovery is needed"));
	}
	Env dbenv(&cap);
	ASSERT_EQ(dbenv->open(dbenv.get(), home.path().c_str(),
	    REG | DB_RECOVER, 0), 0) << cap.all_errors();
	EXPECT_EQ(dbenv->registry_off, 0u);
	std::string f = read_file(home.file("__db.register"));
	EXPECT_EQ(slot(f, 0), slot_text(getpid()));
	EXPECT_EQ(file_mode(home.file("__db.register")), 0600u);

	// One handle per process.
	Captured c2;
	Env second(&c2);
	EXPECT_EQ(second->open(second.get(), home.path().c_str(), REG, 0),
	    EINVAL) << c2.all_errors();
	EXPECT_TRUE(c2.has_error("DB_REGISTER limits processes to one open "
	    "DB_ENV handle per environment"));

	EXPECT_EQ(dbenv.close(), 0);
	EXPECT_EQ(slot(read_file(home.file("__db.register")), 0), EMPTY_SLOT);
}

TEST(Registry, TwoLiveProcessesTakeTwoSlots)
{
	TempDir home;
	Captured cap;
	Env dbenv(&cap);

	ASSERT_EQ(dbenv->open(dbenv.get(), home.path().c_str(),
	    REG | DB_RECOVER, 0), 0) << cap.all_errors();
	Member m(home.path(), REG, false);
	ASSERT_TRUE(m.opened());

	// A third process, verbose, sees two locked slots and takes slot 2.
	int st;
	fflush(nullptr);
	pid_t third = fork();
	if (third == 0) {
		Captured c;
		Env t(&c);
		t->set_verbose(t.get(), DB_VERB_REGISTER, 1);
		if (t->open(t.get(), home.path().c_str(), REG, 0) != 0)
			_exit(1);
		std::string me = std::to_string(getpid());
		if (!c.has_message(me + ": register environment") ||
		    !c.has_message(me + ": adding self to registry") ||
		    !c.has_message("00: " + std::to_string(getppid()) +
		    ": LOCKED") ||
		    !c.has_message("01: " + std::to_string(m.pid) + ": LOCKED") ||
		    !c.has_message(me + ": locking slot 02 at offset 50"))
			_exit(2);
		_exit(t.close() == 0 ? 0 : 3);
	}
	waitpid(third, &st, 0);
	EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0) << st;
	std::string f = read_file(home.file("__db.register"));
	EXPECT_EQ(slot(f, 0), slot_text(getpid()));
	EXPECT_EQ(slot(f, 1), slot_text(m.pid));
	EXPECT_EQ(m.close_and_wait(), 0);
	EXPECT_EQ(slot(read_file(home.file("__db.register")), 1), EMPTY_SLOT);
	EXPECT_EQ(dbenv.close(), 0);
}

// A member killed with SIGKILL leaves its slot text but not its lock: the
// next opener must recover.
TEST(Registry, KilledMemberMeansRecovery)
{
	TempDir home;
	Captured cap;

	Member m(home.path(), REG | DB_RECOVER, false);
	ASSERT_TRUE(m.opened());
	pid_t dead = m.pid;
	m.kill9();

	{
		Env dbenv(&cap);
		EXPECT_EQ(dbenv->open(dbenv.get(), home.path().c_str(), REG, 0),
		    DB_RUNRECOVERY);
		EXPECT_TRUE(cap.has_error("The DB_RECOVER flag was not "
		    "specified, and recovery is needed")) << cap.all_errors();
	}
	// Refused without recovery, the dead slot is still there for the
	// next opener.
	EXPECT_EQ(slot(read_file(home.file("__db.register")), 0),
	    slot_text(dead));

	Captured c2;
	Env dbenv(&c2);
	ASSERT_EQ(dbenv->open(dbenv.get(), home.path().c_str(),
	    REG | DB_RECOVER, 0), 0) << c2.all_errors();
	std::string f = read_file(home.file("__db.register"));
	EXPECT_EQ(slot(f, 0), slot_text(getpid()));
	EXPECT_EQ(ENV_REGENV(dbenv.env())->panic, 0u);
	EXPECT_EQ(dbenv.close(), 0);
}

// With DB_FAILCHK a dead member that was outside the library is cleaned
// up by the failure check; no recovery is needed.
TEST(Registry, FailchkInsteadOfRecovery)
{
	TempDir home;
	Captured cap;

	Member m(home.path(), REG | DB_RECOVER | DB_FAILCHK, true);
	ASSERT_TRUE(m.opened());
	pid_t dead = m.pid;
	m.kill9();

	Env dbenv(&cap);
	dbenv->set_thread_count(dbenv.get(), 10);
	dbenv->set_isalive(dbenv.get(), is_alive);
	ASSERT_EQ(dbenv->open(dbenv.get(), home.path().c_str(),
	    REG | DB_FAILCHK, 0), 0) << cap.all_errors();
	std::string f = read_file(home.file("__db.register"));
	EXPECT_NE(slot(f, 0), slot_text(dead));
	EXPECT_NE(f.find(slot_text(getpid())), std::string::npos);
	EXPECT_EQ(dbenv.close(), 0);
}

TEST(Registry, PartialSlotMeansRecovery)
{
	TempDir home;
	Captured cap;
	{
		Env dbenv(&cap);
		ASSERT_EQ(dbenv->open(dbenv.get(), home.path().c_str(),
		    REG | DB_RECOVER, 0), 0);
	}
	std::string f = read_file(home.file("__db.register"));
	write_file(home.file("__db.register"), f + "12");
	Env dbenv(&cap);
	EXPECT_EQ(dbenv->open(dbenv.get(), home.path().c_str(), REG, 0),
	    DB_RUNRECOVERY);
}

// A process that died holding a region's mutex: a joiner's failure
// check reports it instead of waiting for it, and recovery runs.
TEST(Register, FailchkJoinerDoesNotWaitForADeadHoldersMutex)
{
	const uint32_t flags = REG | DB_INIT_LOCK | DB_INIT_LOG | DB_THREAD;
	TempDir home;
	auto make = [&](DB_ENV **dbenvp) {
		DB_ENV *dbenv = nullptr;
		if (db_env_create(&dbenv, 0) != 0)
			return (1);
		if (dbenv->set_thread_count(dbenv, 10) != 0 ||
		    dbenv->set_isalive(dbenv, is_alive) != 0)
			return (1);
		*dbenvp = dbenv;
		return (0);
	};
	pid_t p = fork();
	if (p == 0) {
		DB_ENV *dbenv = nullptr;
		if (make(&dbenv) != 0 || dbenv->open(dbenv,
		    home.path().c_str(), flags | DB_RECOVER, 0) != 0)
			_exit(1);
		ENV *env = dbenv->env;
		DB_THREAD_INFO *ip = nullptr;
		if (__env_enter(env, &ip) != 0 || MUTEX_LOCK(env,
		    LOG_PRIMARY(env->lg_handle)->region_mutex) != 0)
			_exit(2);
		_exit(0);
	}
	int status = 0;
	ASSERT_EQ(waitpid(p, &status, 0), p);
	ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
	// The joiner runs in a child bounded by an alarm.
	p = fork();
	if (p == 0) {
		alarm(10);
		DB_ENV *dbenv = nullptr;
		if (make(&dbenv) != 0)
			_exit(1);
		int ret = dbenv->open(dbenv, home.path().c_str(),
		    flags | DB_FAILCHK | DB_RECOVER, 0);
		_exit(ret == 0 && dbenv->close(dbenv, 0) == 0 ? 0 : 3);
	}
	ASSERT_EQ(waitpid(p, &status, 0), p);
	EXPECT_TRUE(WIFEXITED(status)) << "ended by signal "
	    << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
	EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 0);
}

} // namespace

// A registered process that needs no recovery and finds no regions may
// have come between a recovering process's removal of the regions and
// their new build: it waits for the recovery's exclusive registry lock
// instead of building an environment beside it.  Here a child holds that
// lock (as a recovery does), and the joiner, registered already, opens
// its regions only once the child has let go.
TEST(Registry, JoinerWithoutRegionsWaitsForARecoveryInProgress)
{
	TempDir home;
	write_file(home.file("__db.register"), EMPTY_SLOT);
	Captured cap;
	Env joiner(&cap);
	ASSERT_EQ(__env_config_apply(joiner.get(), home.path().c_str(), REG,
	    0), 0);
	const uint32_t orig = joiner->flags;
	int need = 1;
	ASSERT_EQ(__env_registry_join(joiner.env(), &need, REG), 0);
	ASSERT_EQ(need, 0);

	int held[2];
	ASSERT_EQ(pipe(held), 0);
	fflush(nullptr);
	pid_t pid = fork();
	if (pid == 0) {
		int fd = open(home.file("__db.register").c_str(), O_RDWR);
		struct flock fl;
		memset(&fl, 0, sizeof(fl));
		fl.l_type = F_WRLCK;
		fl.l_whence = SEEK_SET;
		fl.l_start = 1;
		fl.l_len = 1;
		if (fd < 0 || fcntl(fd, F_OFD_SETLKW, &fl) != 0)
			_exit(1);
		(void)!write(held[1], "l", 1);
		usleep(300 * 1000);
		write_file(home.file("recovered"), "done");
		_exit(0);	/* the lock goes with the process */
	}
	char c = 0;
	ASSERT_EQ(read(held[0], &c, 1), 1);
	int dead = -1;
	EXPECT_EQ(__env_open_registered(joiner.get(), REG, orig, 0, &dead), 0)
	    << cap.all_errors();
	EXPECT_EQ(dead, 0);
	EXPECT_TRUE(exists(home.file("recovered")));
	int st = -1;
	(void)waitpid(pid, &st, 0);
	EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0);
	close(held[0]);
	close(held[1]);
	EXPECT_TRUE(exists(home.file("__db.001")));
}

namespace {

// A child that starts building the environment's regions in home and
// dies at the second region's mapping: the primary region is there, and
// never marked ready.
void
die_building_regions(const std::string &home)
{
	fflush(nullptr);
	pid_t pid = fork();
	if (pid == 0) {
		Captured cap;
		Env dbenv(&cap);
		__os_fault_set(DB_OS_FAULT_MAP, 2, 1, DB_OS_FAULT_CRASH);
		(void)dbenv->open(dbenv.get(), home.c_str(),
		    DB_CREATE | DB_INIT_TXN | DB_INIT_MPOOL, 0);
		_exit(0);
	}
	int st = -1;
	ASSERT_EQ(waitpid(pid, &st, 0), pid);
	ASSERT_TRUE(WIFEXITED(st) &&
	    WEXITSTATUS(st) == DB_OS_FAULT_EXIT_STATUS);
	ASSERT_TRUE(exists(home + "/__db.001"));
}

} // namespace

// Regions whose maker died before marking them ready, found by a process
// whose look at the registry came before the death (as when a recovery
// clears the slots and dies rebuilding the regions): under the registry's
// exclusive lock nobody is building them, so the open asks for recovery
// with a message instead of giving up with EAGAIN, and an open that
// allows recovery runs it.  Each open first waits out the join's retries
// for a maker still at work.
TEST(Registry, RegionsOfADeadMakerAskForRecovery)
{
	TempDir home;
	write_file(home.file("__db.register"), EMPTY_SLOT);
	{
		Captured cap;
		Env joiner(&cap);
		ASSERT_EQ(__env_config_apply(joiner.get(), home.path().c_str(),
		    REG, 0), 0);
		const uint32_t orig = joiner->flags;
		int need = 1;
		ASSERT_EQ(__env_registry_join(joiner.env(), &need, REG), 0);
		ASSERT_EQ(need, 0);
		die_building_regions(home.path());

		int dead = 0;
		EXPECT_EQ(__env_open_registered(joiner.get(), REG, orig, 0,
		    &dead), DB_RUNRECOVERY) << cap.all_errors();
		EXPECT_EQ(dead, 1);
		EXPECT_TRUE(cap.has_error("environment regions left unfinished "
		    "by a process that died creating them: recovery is "
		    "needed")) << cap.all_errors();
	}

	Captured cap;
	Env dbenv(&cap);
	ASSERT_EQ(dbenv->open(dbenv.get(), home.path().c_str(),
	    REG | DB_RECOVER, 0), 0) << cap.all_errors();
	DB_TXN *txn = nullptr;
	ASSERT_EQ(dbenv->txn_begin(dbenv.get(), nullptr, &txn, 0), 0);
	EXPECT_EQ(txn->commit(txn, 0), 0);
	EXPECT_EQ(dbenv.close(), 0);
	EXPECT_EQ(slot(read_file(home.file("__db.register")), 0), EMPTY_SLOT);
}
