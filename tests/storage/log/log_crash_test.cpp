// Crash tests: a writer process dies at a chosen write or sync (the OS
// layer's crash fault ends it on the spot); a new process must find every
// record whose flushed put returned, read the log without error, and
// append after it.  And two processes appending to one environment.
#include "log_test_util.h"

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <map>

using namespace logtest;

namespace {

void
remove_regions(const TempDir &home)
{
	for (auto &e : std::filesystem::directory_iterator(home.path()))
		if (e.path().filename().string().rfind("__db.", 0) == 0)
			std::filesystem::remove(e.path());
}

TEST(LogCrash, FlushedRecordsSurviveACrashAtAnyWrite)
{
	const uint32_t L = 16384;
	struct { db_os_fault_t kind; uint32_t nth; } points[] = {
		{ DB_OS_FAULT_WRITE, 1 }, { DB_OS_FAULT_WRITE, 2 },
		{ DB_OS_FAULT_WRITE, 3 }, { DB_OS_FAULT_WRITE, 7 },
		{ DB_OS_FAULT_WRITE, 13 }, { DB_OS_FAULT_WRITE, 29 },
		{ DB_OS_FAULT_FSYNC, 1 }, { DB_OS_FAULT_FSYNC, 5 },
		{ DB_OS_FAULT_FSYNC, 17 },
	};
	for (auto &pt : points) {
		SCOPED_TRACE(std::string(pt.kind == DB_OS_FAULT_WRITE ?
		    "write " : "fsync ") + std::to_string(pt.nth));
		TempDir home;
		int fds[2];
		ASSERT_EQ(pipe(fds), 0);
		fflush(nullptr);
		pid_t pid = fork();
		if (pid == 0) {
			close(fds[0]);
			Captured cap;
			Env dbenv(&cap);
			if (open_log_env(dbenv, home, L, 2048) != 0)
				_exit(1);
			__os_fault_set(pt.kind, pt.nth, 1, DB_OS_FAULT_CRASH);
			for (uint32_t i = 0; i < 200; ++i) {
				DB_LSN lsn;
				// Every third put is flushed; only those are
				// acknowledged to the parent.
				uint32_t fl = i % 3 == 2 ? DB_FLUSH : 0;
				if (put(dbenv, body(50 + (i * 97) % 900, i),
				    &lsn, fl) != 0)
					_exit(2);
				uint32_t msg[3] = { i, lsn.file, lsn.offset };
				if (fl && write(fds[1], msg, sizeof(msg)) !=
				    sizeof(msg))
					_exit(3);
			}
			_exit(0);
		}
		close(fds[1]);
		std::map<uint32_t, DB_LSN> acked;
		uint32_t msg[3];
		while (read(fds[0], msg, sizeof(msg)) == (ssize_t)sizeof(msg))
			acked[msg[0]] = { msg[1], msg[2] };
		close(fds[0]);
		int status;
		ASSERT_EQ(waitpid(pid, &status, 0), pid);
		ASSERT_TRUE(WIFEXITED(status));
		EXPECT_EQ(WEXITSTATUS(status), DB_OS_FAULT_EXIT_STATUS);

		remove_regions(home);
		Captured cap;
		Env dbenv(&cap);
		ASSERT_EQ(open_log_env(dbenv, home, L, 0, DB_PRIVATE), 0)
		    << cap.all_errors();
		std::map<std::pair<uint32_t, uint32_t>, std::string> found;
		{
			Cursor c(dbenv);
			DB_LSN l;
			std::string got;
			int ret;
			while ((ret = c.step(DB_NEXT, &l, &got)) == 0)
				found[{ l.file, l.offset }] = got;
			EXPECT_EQ(ret, DB_NOTFOUND) << cap.all_errors();
		}
		for (auto &a : acked) {
			auto it = found.find({ a.second.file, a.second.offset });
			ASSERT_NE(it, found.end()) << "record " << a.first;
			EXPECT_EQ(it->second, body(50 + (a.first * 97) % 900,
			    a.first));
		}
		// Appending continues after the last record found.
		DB_LSN n;
		ASSERT_EQ(put(dbenv, body(33, 999), &n, DB_FLUSH), 0);
		Cursor c(dbenv);
		DB_LSN l;
		std::string got;
		ASSERT_EQ(c.step(DB_LAST, &l, &got), 0);
		EXPECT_EQ(got, body(33, 999));
		EXPECT_FALSE(PANIC_ISSET(dbenv.env())) << cap.all_errors();
	}
	__os_fault_clear();
}

// Two processes append to one environment at once; every record of both
// is in the log, in one chain.
TEST(LogCrash, TwoProcessesAppend)
{
	TempDir home;
	{
		Captured cap;
		Env creator(&cap);
		ASSERT_EQ(open_log_env(creator, home, 16384, 4096), 0);
		DB_LSN lsn;
		ASSERT_EQ(put(creator, body(10, 99999), &lsn, DB_FLUSH), 0);
		ASSERT_EQ(creator.close(), 0);
	}
	const int N = 300;
	pid_t pids[2];
	fflush(nullptr);
	for (int w = 0; w < 2; ++w) {
		if ((pids[w] = fork()) == 0) {
			Captured cap;
			Env dbenv(&cap);
			if (dbenv->open(dbenv.get(), home.path().c_str(),
			    DB_INIT_LOG, 0) != 0)
				_exit(1);
			for (int i = 0; i < N; ++i) {
				DB_LSN lsn;
				if (put(dbenv, body(40 + i % 200,
				    (uint32_t)(w * 10000 + i)), &lsn,
				    i % 10 == 9 ? DB_FLUSH : 0) != 0)
					_exit(2);
			}
			if (dbenv->log_flush(dbenv.get(), NULL) != 0)
				_exit(3);
			_exit(dbenv.close() == 0 ? 0 : 4);
		}
	}
	for (pid_t p : pids) {
		int status;
		ASSERT_EQ(waitpid(p, &status, 0), p);
		ASSERT_TRUE(WIFEXITED(status));
		EXPECT_EQ(WEXITSTATUS(status), 0);
	}
	Captured cap;
	Env dbenv(&cap);
	ASSERT_EQ(dbenv->open(dbenv.get(), home.path().c_str(), DB_INIT_LOG,
	    0), 0) << cap.all_errors();
	std::map<uint32_t, int> count;
	Cursor c(dbenv);
	DB_LSN l;
	std::string got;
	int ret, total = 0;
	while ((ret = c.step(DB_NEXT, &l, &got)) == 0) {
		++total;
		count[u32le(got, 0) - 1000]++;
	}
	EXPECT_EQ(ret, DB_NOTFOUND) << cap.all_errors();
	EXPECT_EQ(total, 2 * N + 1);
	for (int w = 0; w < 2; ++w)
		for (int i = 0; i < N; ++i)
			EXPECT_EQ(count[(uint32_t)(w * 10000 + i)], 1)
			    << w << "/" << i;
}

} // namespace
