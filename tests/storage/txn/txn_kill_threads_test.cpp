// A process of four threads commits transactions that each put a hash
// pair and append a recno record (512-byte pages, write-no-sync commits,
// a small cache, deadlocks among the threads) and reports each commit
// once it has returned; it is killed at a random point.  Recovery keeps
// every reported commit: its hash pair (or a later one of the same
// thread, whose commit may not have been reported) and its record.  The
// next process goes on in the recovered environment.
#include "../db/db_test_util.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>
#include <mutex>
#include <sstream>
#include <thread>

namespace {

int
open_all(const std::string &home, uint32_t env_flags, DB_ENV **envp,
    DB **hashp, DB **recnop)
{
	DB_ENV *dbenv = nullptr;
	int ret;
	if ((ret = db_env_create(&dbenv, 0)) != 0)
		return ret;
	*envp = dbenv;
	(void)dbenv->set_cachesize(dbenv, 0, 128 * 1024, 1);
	(void)dbenv->set_lg_max(dbenv, 256 * 1024);
	(void)dbenv->set_flags(dbenv, DB_TXN_WRITE_NOSYNC, 1);
	(void)dbenv->set_lk_detect(dbenv, DB_LOCK_DEFAULT);
	if ((ret = dbenv->open(dbenv, home.c_str(),
	    dbtest::OPEN_FLAGS | DB_THREAD | env_flags, 0)) != 0)
		return ret;
	for (DB **dbpp : { hashp, recnop }) {
		if ((ret = db_create(dbpp, dbenv, 0)) != 0)
			return ret;
		(void)(*dbpp)->set_pagesize(*dbpp, 512);
		if ((ret = (*dbpp)->open(*dbpp, nullptr,
		    dbpp == hashp ? "h.db" : "r.db", nullptr,
		    dbpp == hashp ? DB_HASH : DB_RECNO,
		    DB_CREATE | DB_AUTO_COMMIT | DB_THREAD, 0600)) != 0)
			return ret;
	}
	return 0;
}

// The child: commits until killed, each reported as "key seq recno\n".
[[noreturn]] void
child(const std::string &home, int fd, int cycle)
{
	DB_ENV *dbenv;
	DB *hash, *recno;
	if (open_all(home, 0, &dbenv, &hash, &recno) != 0)
		_exit(2);
	std::mutex wm;
	auto worker = [&](int id) {
		unsigned seed = 977u * (unsigned)cycle + 31u * (unsigned)id + 1;
		for (uint32_t n = 0;; n++) {
			seed = seed * 1103515245u + 12345u;
			uint32_t seq = (uint32_t)cycle * 1000000u + n;
			char kb[32];
			snprintf(kb, sizeof(kb), "t%d-%u", id, (seed >> 8) % 400);
			std::string v = std::to_string(seq) + ":";
			v.resize(8 + (seed >> 4) % 200, (char)('a' + id));
			DB_TXN *t = nullptr;
			if (dbenv->txn_begin(dbenv, nullptr, &t, 0) != 0)
				_exit(3);
			db_recno_t r = 0;
			int ret = 0;
			for (int step = 0; step < 2 && ret == 0; step++) {
				DBT key, data;
				memset(&key, 0, sizeof(key));
				memset(&data, 0, sizeof(data));
				data.data = (void *)v.data();
				data.size = (uint32_t)v.size();
				if ((step == 0) == (((seed >> 20) & 1) != 0)) {
					key.data = &r;
					key.ulen = sizeof(r);
					key.flags = DB_DBT_USERMEM;
					ret = recno->put(recno, t, &key, &data,
					    DB_APPEND);
				} else {
					key.data = kb;
					key.size = (uint32_t)strlen(kb);
					ret = hash->put(hash, t, &key, &data, 0);
				}
			}
			if (ret == DB_LOCK_DEADLOCK) {
				(void)t->abort(t);
				continue;
			}
			if (ret != 0 || t->commit(t, 0) != 0)
				_exit(4);
			std::string line = std::string(kb) + " " +
			    std::to_string(seq) + " " + std::to_string(r) + "\n";
			std::lock_guard<std::mutex> g(wm);
			if (write(fd, line.data(), line.size()) !=
			    (ssize_t)line.size())
				_exit(5);
		}
	};
	std::vector<std::thread> ts;
	for (int i = 0; i < 4; i++)
		ts.emplace_back(worker, i);
	for (auto &t : ts)
		t.join();
	_exit(0);
}

std::string
get(DB *dbp, void *k, uint32_t ksize)
{
	DBT key, data;
	memset(&key, 0, sizeof(key));
	memset(&data, 0, sizeof(data));
	key.data = k;
	key.size = ksize;
	key.ulen = ksize;
	key.flags = DB_DBT_USERMEM;
	data.flags = DB_DBT_MALLOC;
	if (dbp->get(dbp, nullptr, &key, &data, 0) != 0)
		return "";
	std::string s((const char *)data.data, data.size);
	free(data.data);
	return s;
}

TEST(TxnKillThreads, ReportedCommitsOfHashAndRecnoSurvive)
{
	dbtest::TempDir home;
	std::map<std::string, uint32_t> latest;	// Per key, its last seq.
	for (int cycle = 1; cycle <= 6; cycle++) {
		SCOPED_TRACE(::testing::Message() << "cycle " << cycle);
		int p[2];
		ASSERT_EQ(pipe(p), 0);
		pid_t pid = fork();
		ASSERT_GE(pid, 0);
		if (pid == 0) {
			close(p[0]);
			child(home.path(), p[1], cycle);
		}
		close(p[1]);
		// The kill comes at a random point after the first reported
		// commit, however long a loaded machine takes to get there.
		std::string all;
		char buf[8192];
		ssize_t k;
		while (all.find('\n') == std::string::npos &&
		    (k = read(p[0], buf, sizeof(buf))) > 0)
			all.append(buf, (size_t)k);
		usleep(150000 + 70000 * (useconds_t)(cycle % 4));
		kill(pid, SIGKILL);
		int st = 0;
		ASSERT_EQ(waitpid(pid, &st, 0), pid);
		ASSERT_TRUE(WIFSIGNALED(st)) << "the child ended on its own";
		while ((k = read(p[0], buf, sizeof(buf))) > 0)
			all.append(buf, (size_t)k);
		close(p[0]);

		DB_ENV *dbenv;
		DB *hash, *recno;
		ASSERT_EQ(open_all(home.path(), DB_RECOVER, &dbenv, &hash,
		    &recno), 0);
		std::istringstream in(all);
		std::string key;
		uint32_t seq, r;
		int reported = 0, lost = 0;
		while (in >> key >> seq >> r) {
			++reported;
			latest[key] = seq;
			// The record appended by the commit is there as given.
			std::string rv = get(recno, &r, sizeof(r));
			if (rv.rfind(std::to_string(seq) + ":", 0) != 0) {
				ADD_FAILURE() << "record " << r << " of " << key <<
				    " seq " << seq << " is \"" << rv.substr(0, 12) <<
				    "\"";
				++lost;
			}
		}
		for (auto &e : latest) {
			std::string v = get(hash, (void *)e.first.data(),
			    (uint32_t)e.first.size());
			uint32_t got = v.empty() ? 0 :
			    (uint32_t)strtoul(v.c_str(), nullptr, 10);
			if (got < e.second) {
				ADD_FAILURE() << e.first << " holds seq " << got <<
				    ", reported " << e.second;
				++lost;
			}
		}
		EXPECT_GT(reported, 0);
		EXPECT_EQ(lost, 0);
		EXPECT_EQ(hash->close(hash, 0), 0);
		EXPECT_EQ(recno->close(recno, 0), 0);
		EXPECT_EQ(dbenv->close(dbenv, 0), 0);
	}
}

} // namespace
