// DB_CONSUME_WAIT across processes: consumer processes wait on an empty
// queue with extent files while the parent appends; each wakes on the
// appends, every record is consumed exactly once, and the extent files
// the consumers pass are removed even though the appending process had
// them open.
#include "qam_test_util.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <set>

using namespace dbtest;
using namespace qamtest;

namespace {

const uint32_t ENV_FLAGS = DB_CREATE | DB_INIT_LOCK | DB_INIT_MPOOL;
const int CONSUMERS = 3, PER = 60;

DB *
open_queue(DB_ENV *dbenv, uint32_t flags)
{
	DB *dbp = nullptr;
	if (db_create(&dbp, dbenv, 0) != 0 ||
	    dbp->set_pagesize(dbp, 512) != 0 ||
	    dbp->set_re_len(dbp, 100) != 0 ||
	    dbp->set_q_extentsize(dbp, 2) != 0 ||
	    dbp->open(dbp, NULL, "q.db", NULL, DB_QUEUE, flags, 0644) != 0)
		return nullptr;
	return dbp;
}

// A consumer: PER records taken with DB_CONSUME_WAIT, each number
// written to the pipe.
[[noreturn]] void
consumer(const std::string &home, int fd)
{
	DB_ENV *dbenv = nullptr;
	DB *dbp;
	if (db_env_create(&dbenv, 0) != 0 ||
	    dbenv->open(dbenv, home.c_str(), ENV_FLAGS, 0) != 0 ||
	    (dbp = open_queue(dbenv, 0)) == nullptr)
		_exit(2);
	for (int i = 0; i < PER; ++i) {
		db_recno_t r = 0;
		if (consume_from(dbp, NULL, &r, nullptr, DB_CONSUME_WAIT) != 0)
			_exit(3);
		if (write(fd, &r, sizeof(r)) != (ssize_t)sizeof(r))
			_exit(4);
	}
	if (dbp->close(dbp, 0) != 0 || dbenv->close(dbenv, 0) != 0)
		_exit(5);
	_exit(0);
}

TEST(QueueConsumeWait, ProcessesWakeOnAppendsAndTakeEachRecordOnce)
{
	TempDir home;
	Captured cap;
	Env dbenv(&cap);
	ASSERT_EQ(dbenv->open(dbenv.get(), home.path().c_str(), ENV_FLAGS, 0),
	    0);
	DB *dbp = open_queue(dbenv.get(), DB_CREATE);
	ASSERT_NE(dbp, nullptr) << cap.all_errors();

	int fds[2];
	ASSERT_EQ(pipe(fds), 0);
	pid_t pids[CONSUMERS];
	for (pid_t &pid : pids) {
		pid = fork();
		ASSERT_NE(pid, -1);
		if (pid == 0) {
			close(fds[0]);
			consumer(home.path(), fds[1]);
		}
	}
	close(fds[1]);
	// Let the consumers find the queue empty and wait.
	usleep(50000);
	for (int i = 0; i < CONSUMERS * PER; ++i) {
		db_recno_t r;
		ASSERT_EQ(append_to(dbp, nullptr, "m" + std::to_string(i), &r), 0)
		    << cap.all_errors();
		if (i % 16 == 0)
			usleep(2000);
	}
	std::multiset<db_recno_t> got;
	db_recno_t r;
	while (read(fds[0], &r, sizeof(r)) == (ssize_t)sizeof(r))
		got.insert(r);
	close(fds[0]);
	for (pid_t pid : pids) {
		int status = 0;
		ASSERT_EQ(waitpid(pid, &status, 0), pid);
		EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
		    << "consumer status " << status;
	}
	ASSERT_EQ(got.size(), (size_t)(CONSUMERS * PER));
	db_recno_t want = 1;
	for (db_recno_t g : got)
		EXPECT_EQ(g, want++);

	EXPECT_EQ(dbp->close(dbp, 0), 0);
	EXPECT_EQ(dbenv.close(), 0);
	// 180 records, 8 an extent: extents 0-21 were passed by the head;
	// the one holding the tail, 22, is all that is left.
	std::vector<std::string> left;
	for (const auto &ent :
	    std::filesystem::directory_iterator(home.path()))
		if (ent.path().filename().string().rfind("__dbq.", 0) == 0)
			left.push_back(ent.path().filename().string());
	EXPECT_EQ(left, std::vector<std::string>{"__dbq.q.db.22"});
}

} // namespace
