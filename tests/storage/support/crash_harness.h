// The kill-and-recover loop the crash torture programs share.  A child
// process commits numbered transactions and writes each number on a pipe
// once its commit has returned; the parent kills it after a number of
// reports, replays the reported commits into a model (and into a second
// model that also holds the next committing transaction, whose report may
// not have been written), and checks what recovery gives against both.
// Transactions are numbered so that the same number always makes the same
// transaction, which is how the parent knows what each report did.
// Header only: include it by its relative path
// ("../support/crash_harness.h").
#ifndef TESTS_STORAGE_SUPPORT_CRASH_HARNESS_H
#define TESTS_STORAGE_SUPPORT_CRASH_HARNESS_H

#include "kestrel48d.h"
#include "storage_support.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <string>

namespace crashtest {

// The number of kills: the environment variable var where it holds a
// positive number, else dflt.
inline int
cycles(const char *var, int dflt)
{
	const char *s = getenv(var);
	int n = s == nullptr ? 0 : atoi(s);
	return n > 0 ? n : dflt;
}

// The whole content of a file, empty where it cannot be read.
inline std::string
file_bytes(const std::string &path)
{
	std::ifstream f(path, std::ios::binary);
	std::stringstream ss;
	ss << f.rdbuf();
	return ss.str();
}

// A child's environment at home, opened with flags; a failure ends the
// process with code 2, the code of a failed set-up.
inline DB_ENV *
child_env(const std::string &home, uint32_t flags)
{
	DB_ENV *dbenv = nullptr;
	if (db_env_create(&dbenv, 0) != 0 ||
	    dbenv->open(dbenv, home.c_str(), flags, 0) != 0)
		_exit(2);
	return dbenv;
}

// The parent's side of a cycle: the environment at home recovered (flags
// with DB_RECOVER, its errors in cap) and the database that open(dbenv,
// &dbp) creates, sets up and opens in it.  A failed open is a test
// failure and leaves dbp null.  Both are closed when it goes.
struct RecoveredDb {
	kvtest::Captured cap;
	DB_ENV *dbenv = nullptr;
	DB *dbp = nullptr;

	RecoveredDb(const std::string &home, uint32_t flags,
	    const std::function<int(DB_ENV *, DB **)> &open)
	{
		EXPECT_EQ(db_env_create(&dbenv, 0), 0);
		kvtest::capture_into(dbenv, &cap);
		EXPECT_EQ(dbenv->open(dbenv, home.c_str(), flags | DB_RECOVER,
		    0), 0) << cap.all_errors();
		if (open(dbenv, &dbp) != 0) {
			ADD_FAILURE() << "open after recovery: "
			    << cap.all_errors();
			if (dbp != nullptr)
				(void)dbp->close(dbp, 0);
			dbp = nullptr;
		}
	}
	~RecoveredDb()
	{
		if (dbp != nullptr) {
			EXPECT_EQ(dbp->close(dbp, 0), 0) << cap.all_errors();
		}
		EXPECT_EQ(dbenv->close(dbenv, 0), 0);
	}
	RecoveredDb(const RecoveredDb &) = delete;
	RecoveredDb &operator=(const RecoveredDb &) = delete;

	// Every pair in cursor order, given to each(cursor, key, data)
	// until it returns false; a walk it did not stop ends at
	// DB_NOTFOUND.
	void scan(const std::function<bool(DBC *, const DBT &,
	    const DBT &)> &each)
	{
		kvtest::walk_pairs(dbp, DB_NEXT, each, &cap);
	}
};

// Forks a child that runs child(fd) (it never returns: it is killed),
// reads its reports until want of them came, kills it and takes the
// reports still in the pipe too: they are commits as well.  *last is the
// last transaction reported.  before_kill, when given, runs between the
// last report read and the kill.  Fails fatally (use
// ASSERT_NO_FATAL_FAILURE) where the child exited by itself or reported
// nothing.
inline void
run_and_kill(const std::function<void(int)> &child, uint32_t want,
    uint32_t *last, const std::function<void()> &before_kill = nullptr)
{
	*last = 0;
	int fds[2];
	ASSERT_EQ(pipe(fds), 0);
	pid_t pid = fork();
	ASSERT_NE(pid, -1);
	if (pid == 0) {
		close(fds[0]);
		child(fds[1]);
		_exit(1);
	}
	close(fds[1]);
	uint32_t got = 0, txn = 0;
	while (got < want && read(fds[0], &txn, sizeof(txn)) ==
	    (ssize_t)sizeof(txn)) {
		*last = txn;
		++got;
	}
	if (before_kill)
		before_kill();
	ASSERT_EQ(kill(pid, SIGKILL), 0);
	int status = 0;
	ASSERT_EQ(waitpid(pid, &status, 0), pid);
	ASSERT_TRUE(WIFSIGNALED(status))
	    << "child exited " << WEXITSTATUS(status);
	while (read(fds[0], &txn, sizeof(txn)) == (ssize_t)sizeof(txn))
		*last = txn;
	close(fds[0]);
	ASSERT_NE(*last, 0u);
}

// The child's loop: transactions first.. until the process is killed.
// body(t, txn) does transaction txn's operations in t and returns whether
// the transaction aborts; the loop aborts or commits it, writes each
// commit's number on fd once the commit returned, and checkpoints every
// ckpt_every transactions.  A failure ends the process with a code of
// its own (body's own failures use 4), which the parent reports.
template <class Body>
[[noreturn]] void
run_txns(DB_ENV *dbenv, uint32_t first, int fd, uint32_t ckpt_every,
    Body body)
{
	for (uint32_t txn = first;; ++txn) {
		DB_TXN *t = nullptr;
		if (dbenv->txn_begin(dbenv, NULL, &t, 0) != 0)
			_exit(3);
		if (body(t, txn)) {
			if (t->abort(t) != 0)
				_exit(5);
			continue;
		}
		if (t->commit(t, 0) != 0)
			_exit(6);
		if (write(fd, &txn, sizeof(txn)) != (ssize_t)sizeof(txn))
			_exit(7);
		if (txn % ckpt_every == 0 &&
		    dbenv->txn_checkpoint(dbenv, 0, 0, 0) != 0)
			_exit(8);
	}
}

// Replays the reported transactions next..last into model, and makes
// *maybe the model with the next committing transaction after last
// applied as well.  apply(m, txn) applies one transaction (an aborting
// one changes nothing); aborts(txn) says whether txn aborts.  Returns the
// number of that next committing transaction.
template <class Model, class Apply, class Aborts>
uint32_t
replay(Model &model, Model *maybe, uint32_t next, uint32_t last,
    Apply apply, Aborts aborts)
{
	for (uint32_t t = next; t <= last; ++t)
		apply(model, t);
	*maybe = model;
	uint32_t after = last + 1;
	while (aborts(after))
		++after;
	apply(*maybe, after);
	return after;
}

// The predicate replay wants, over a function ops(txn, &aborts) that
// makes transaction txn and says whether it aborts.
template <class Ops>
std::function<bool(uint32_t)>
aborts_of(Ops ops)
{
	return [ops](uint32_t txn) {
		bool aborts;
		(void)ops(txn, &aborts);
		return aborts;
	};
}

// Checks that what recovery gave (got) is model or maybe, and makes model
// what it gave.  what names the model's items in a failure ("pairs",
// "records").
template <class Model>
void
take_recovered(int cycle, Model &model, const Model &maybe, const Model &got,
    const char *what)
{
	ASSERT_TRUE(got == model || got == maybe)
	    << "cycle " << cycle << ": " << got.size() << " " << what
	    << ", reported commits give " << model.size()
	    << ", one more " << maybe.size();
	if (got == maybe)
		model = maybe;
}

// Recovers through read() (which recovers the environment and returns
// what the database holds) and checks that it gives model or maybe;
// model then takes what recovery gave.  A second recovery must give the
// same and leave the database file's bytes as they were.
template <class Model, class Read>
void
check_recovery(int cycle, Model &model, const Model &maybe, Read read,
    const std::string &file, const char *what)
{
	ASSERT_NO_FATAL_FAILURE(take_recovered(cycle, model, maybe, read(),
	    what));

	std::string bytes = file_bytes(file);
	EXPECT_TRUE(read() == model);
	EXPECT_TRUE(file_bytes(file) == bytes)
	    << "cycle " << cycle << ": a second recovery changed the file";
}

// The whole torture: n cycles, each a child(first, fd) killed after a
// random number (1 to want_most) of reported commits, the model replayed
// and check(cycle, model, maybe) run on the recovered environment (it
// makes model what recovery gave, model or maybe).  The next child goes
// on after the one transaction that may have gone unreported.
template <class Model, class Child, class Apply, class Aborts, class Check>
void
torture(int n, uint32_t want_most, Child child, Apply apply, Aborts aborts,
    Check check)
{
	std::mt19937 rng(20261227);
	Model model;
	uint32_t next = 1;
	for (int cycle = 0; cycle < n; ++cycle) {
		uint32_t last;
		ASSERT_NO_FATAL_FAILURE(run_and_kill([&](int fd) {
			child(next, fd);
		}, 1 + rng() % want_most, &last));
		Model maybe;
		uint32_t after = replay(model, &maybe, next, last, apply,
		    aborts);
		ASSERT_NO_FATAL_FAILURE(check(cycle, model, maybe));
		next = after + 1;
	}
}

// The torture with check_recovery as its check: read() recovers the
// environment and returns what the database file holds.
template <class Model, class Child, class Apply, class Aborts, class Read>
void
torture_recovering(int n, uint32_t want_most, Child child, Apply apply,
    Aborts aborts, Read read, const std::string &file, const char *what)
{
	torture<Model>(n, want_most, child, apply, aborts,
	    [&](int cycle, Model &model, const Model &maybe) {
		check_recovery(cycle, model, maybe, read, file, what);
	});
}

} // namespace crashtest

#endif // TESTS_STORAGE_SUPPORT_CRASH_HARNESS_H
