// Several processes of several threads write one B-tree in one
// environment, with a thread table, failure checking and deadlock
// detection, while the parent kills one of them now and then and starts a
// new one in its place.  Each writer notes a transaction in its own report
// file once its commit has returned 0; at the end the environment is
// recovered and every noted transaction must be found with its value.
// Each kind of end is counted: commits, deadlocks, kills, the recoveries a
// failure check asked for, and aborts (a writer that died by a signal it
// was not sent, or exited with an unexpected error), which must stay 0.
// Header only: the CI test and the longer run under bench/ share it.
#ifndef TESTS_STORAGE_SUPPORT_MULTIPROC_WRITERS_H
#define TESTS_STORAGE_SUPPORT_MULTIPROC_WRITERS_H

#include "kestrel48d.h"

#include <errno.h>
#include <signal.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace mpwriters {

struct Config {
	int procs = 3;			// Writers running at once.
	int threads = 3;		// Threads of each writer.
	int kills = 6;			// Kills before the run ends.
	int min_gap_ms = 80;		// Time between two kills ...
	int max_gap_ms = 250;		// ... drawn from this range.
	unsigned seed = 1;
};

struct Result {
	uint64_t commits = 0;		// Reported commits.
	uint64_t deadlocks = 0;		// DB_LOCK_DEADLOCK returns seen.
	int kills = 0;
	int recoveries = 0;		// DB_RUNRECOVERY from a failure check.
	int aborts = 0;			// Writers that died on their own.
	uint64_t lost = 0;		// Reported commits not found.
	std::string failures;		// What the aborts and losses were.
};

const uint32_t ENV_FLAGS = DB_CREATE | DB_INIT_LOCK | DB_INIT_LOG |
    DB_INIT_MPOOL | DB_INIT_TXN | DB_THREAD;
const int EXIT_RUNRECOVERY = 3;	// A writer's failure check asked for it.

// A killed writer stays a zombie until the parent reaps it, and the parent
// may be waiting for another writer first: a zombie is dead, or a failure
// check would wait for ever for a mutex the zombie held.
inline int
alive(DB_ENV *, db_pid_t pid, db_threadid_t, uint32_t)
{
	if (kill((pid_t)pid, 0) != 0 && errno != EPERM)
		return 0;
	char path[64], buf[256];
	snprintf(path, sizeof(path), "/proc/%ld/stat", (long)pid);
	int fd = open(path, O_RDONLY);
	if (fd < 0)
		return 1;
	ssize_t n = read(fd, buf, sizeof(buf) - 1);
	close(fd);
	if (n <= 0)
		return 1;
	buf[n] = '\0';
	const char *p = strrchr(buf, ')');
	return !(p != nullptr && p[1] == ' ' && p[2] == 'Z');
}

inline std::string
report_path(const std::string &home, int slot, int gen)
{
	return home + "/report." + std::to_string(slot) + "." +
	    std::to_string(gen);
}

inline std::string
value_for(const std::string &key)
{
	return key + "=" + std::to_string(key.size() * 7919 % 1000);
}

// A handle configured as every process of the run configures it.
inline int
env_create(DB_ENV **dbenvp, const Config &cfg)
{
	DB_ENV *dbenv = nullptr;
	int ret;

	*dbenvp = nullptr;
	if ((ret = db_env_create(&dbenv, 0)) != 0)
		return (ret);
	dbenv->set_errfile(dbenv, stderr);
	if ((ret = dbenv->set_thread_count(dbenv,
	    (uint32_t)(cfg.procs * (cfg.threads + 2) * 4 + 16))) != 0 ||
	    (ret = dbenv->set_isalive(dbenv, alive)) != 0 ||
	    (ret = dbenv->set_lk_detect(dbenv, DB_LOCK_DEFAULT)) != 0 ||
	    /*
	     * A joiner that recovers waits this long at most for the
	     * panicked writers to leave, so that none is still in the middle
	     * of a write while it recovers (a panicked writer starts no new
	     * one), and as long again once it has cleared the registry.
	     */
	    (ret = dbenv->set_timeout(dbenv, 1000000,
	    DB_SET_REG_TIMEOUT)) != 0 ||
	    (ret = dbenv->set_flags(dbenv, DB_TXN_WRITE_NOSYNC, 1)) != 0) {
		(void)dbenv->close(dbenv, 0);
		return (ret);
	}
	*dbenvp = dbenv;
	return (0);
}

// The exit code for an error r met by what: DB_RUNRECOVERY asks for
// recovery; any other error is an abort of the run, and says what it was.
inline int
end_code(int slot, const char *what, int r)
{
	if (r == DB_RUNRECOVERY)
		return EXIT_RUNRECOVERY;
	fprintf(stderr, "writer %d: %s: %s\n", slot, what, db_strerror(r));
	return 4;
}

// The writer process: threads commit transactions of one unique key (and
// a hot key that makes them meet), a thread runs the failure check.  The
// exit code says how it ended: 0 stopped, 3 a failure check needs
// recovery, 4 another error (an abort of the run).
[[noreturn]] inline void
writer(const std::string &home, int slot, int gen, const Config &cfg)
{
	DB_ENV *dbenv = nullptr;
	DB *dbp = nullptr;
	if (env_create(&dbenv, cfg) != 0)
		_exit(4);
	/*
	 * A joiner checks the registry at open: a dead process's mutexes
	 * are freed by its failure check, or recovery runs, before the
	 * joiner waits for any of them.  Regions whose creator was killed
	 * before it marked them ready, after this joiner's look at the
	 * registry, are recovered by the open too.
	 */
	int ret = dbenv->open(dbenv, home.c_str(), ENV_FLAGS | DB_REGISTER |
	    DB_FAILCHK | DB_RECOVER, 0);
	if (ret != 0)
		_exit(end_code(slot, "DB_ENV->open", ret));
	if ((ret = db_create(&dbp, dbenv, 0)) != 0 ||
	    (ret = dbp->open(dbp, nullptr, "mp.db", nullptr, DB_BTREE,
	    DB_AUTO_COMMIT | DB_THREAD, 0)) != 0)
		_exit(end_code(slot, "DB->open", ret));
	int fd = open(report_path(home, slot, gen).c_str(),
	    O_WRONLY | O_CREAT | O_APPEND, 0600);
	if (fd < 0)
		_exit(4);
	std::atomic<int> end{0};	// 3 or 4 once a thread met it.
	std::atomic<uint64_t> deadlocks{0};
	std::string stop = home + "/stop";
	auto work = [&](int t) {
		std::mt19937 rng(cfg.seed * 131u + (unsigned)slot * 17u +
		    (unsigned)gen * 7u + (unsigned)t);
		for (uint32_t n = 0; end == 0; n++) {
			if (access(stop.c_str(), F_OK) == 0)
				return;
			char kb[64], hb[16];
			snprintf(kb, sizeof(kb), "s%d.g%d.t%d.n%u", slot, gen,
			    t, n);
			snprintf(hb, sizeof(hb), "hot%u", (unsigned)(rng() % 6));
			std::string k(kb), v = value_for(k);
			DB_TXN *txn = nullptr;
			int b = dbenv->txn_begin(dbenv, nullptr, &txn, 0);
			if (b != 0) {
				end = end_code(slot, "DB_ENV->txn_begin", b);
				return;
			}
			DBT key, data;
			memset(&key, 0, sizeof(key));
			memset(&data, 0, sizeof(data));
			int r = 0;
			for (int step = 0; step < 2 && r == 0; step++) {
				const char *ks = step == (int)(n & 1) ? kb : hb;
				key.data = (void *)ks;
				key.size = (uint32_t)strlen(ks);
				data.data = (void *)v.data();
				data.size = (uint32_t)v.size();
				r = dbp->put(dbp, txn, &key, &data, 0);
			}
			if (r == 0)
				r = txn->commit(txn, 0);
			else
				(void)txn->abort(txn);
			if (r == 0) {
				std::string line = k + "\n";
				if (write(fd, line.data(), line.size()) !=
				    (ssize_t)line.size()) {
					end = 4;
					return;
				}
			} else if (r == DB_LOCK_DEADLOCK ||
			    r == DB_LOCK_NOTGRANTED)
				++deadlocks;
			else {
				end = end_code(slot, "put or commit", r);
				return;
			}
		}
	};
	std::vector<std::thread> ts;
	for (int t = 0; t < cfg.threads; t++)
		ts.emplace_back(work, t);
	// The failure check: frees what a killed writer left behind.
	while (end == 0 && access(stop.c_str(), F_OK) != 0) {
		std::this_thread::sleep_for(std::chrono::milliseconds(20));
		if ((ret = dbenv->failchk(dbenv, 0)) != 0)
			end = end_code(slot, "DB_ENV->failchk", ret);
	}
	for (auto &t : ts)
		t.join();
	std::string dl = "deadlocks " + std::to_string(deadlocks.load()) +
	    "\n";
	(void)write(fd, dl.data(), dl.size());
	close(fd);
	if (end != 0)
		_exit(end);
	if ((ret = dbp->close(dbp, 0)) != 0 ||
	    (ret = dbenv->close(dbenv, 0)) != 0)
		_exit(end_code(slot, "close", ret));
	_exit(0);
}

inline int
env_recover(const std::string &home, const Config &cfg)
{
	DB_ENV *dbenv = nullptr;
	int ret = env_create(&dbenv, cfg);
	if (ret == 0)
		ret = dbenv->open(dbenv, home.c_str(),
		    ENV_FLAGS | DB_RECOVER, 0);
	if (dbenv != nullptr)
		(void)dbenv->close(dbenv, 0);
	return ret;
}

// Run cfg against a fresh environment in home.
inline Result
run(const std::string &home, const Config &cfg)
{
	Result res;
	std::mt19937 rng(cfg.seed);
	// The database exists before any writer starts.
	{
		DB_ENV *dbenv = nullptr;
		DB *dbp = nullptr;
		if (env_create(&dbenv, cfg) != 0 ||
		    dbenv->open(dbenv, home.c_str(), ENV_FLAGS, 0) != 0 ||
		    db_create(&dbp, dbenv, 0) != 0 ||
		    dbp->set_pagesize(dbp, 512) != 0 ||
		    dbp->open(dbp, nullptr, "mp.db", nullptr, DB_BTREE,
		    DB_CREATE | DB_AUTO_COMMIT | DB_THREAD, 0600) != 0) {
			res.failures += "set-up failed\n";
			res.aborts++;
			return res;
		}
		(void)dbp->close(dbp, 0);
		(void)dbenv->close(dbenv, 0);
	}
	std::vector<pid_t> pid(cfg.procs, -1);
	std::vector<int> gen(cfg.procs, 0);
	std::vector<std::pair<int, int>> reports;
	auto start = [&](int s) {
		reports.emplace_back(s, gen[s]);
		pid_t p = fork();
		if (p == 0)
			writer(home, s, gen[s], cfg);
		pid[s] = p;
	};
	// How a writer ended: 1 asks for recovery.
	auto ended = [&](int s, int status, bool killed) {
		pid[s] = -1;
		gen[s]++;
		if (killed && WIFSIGNALED(status) &&
		    WTERMSIG(status) == SIGKILL)
			return 0;
		if (WIFEXITED(status) && WEXITSTATUS(status) == 0)
			return 0;
		if (WIFEXITED(status) &&
		    WEXITSTATUS(status) == EXIT_RUNRECOVERY)
			return 1;
		res.aborts++;
		res.failures += "writer " + std::to_string(s) + " ended " +
		    (WIFSIGNALED(status) ? "by signal " +
		    std::to_string(WTERMSIG(status)) : "with code " +
		    std::to_string(WEXITSTATUS(status))) + "\n";
		return 0;
	};
	auto stop_all = [&](bool kill_them) {
		if (!kill_them) {
			std::ofstream(home + "/stop") << "stop\n";
		}
		for (int s = 0; s < cfg.procs; s++) {
			if (pid[s] <= 0)
				continue;
			if (kill_them)
				kill(pid[s], SIGKILL);
			int status = 0;
			(void)waitpid(pid[s], &status, 0);
			(void)ended(s, status, kill_them);
		}
		(void)unlink((home + "/stop").c_str());
	};
	auto recover = [&]() {
		stop_all(true);
		res.recoveries++;
		int r = env_recover(home, cfg);
		if (r != 0) {
			res.aborts++;
			res.failures += "recovery failed: " +
			    std::string(db_strerror(r)) + "\n";
		}
	};
	for (int s = 0; s < cfg.procs; s++)
		start(s);
	for (int k = 0; k < cfg.kills && res.aborts == 0; k++) {
		int gap = cfg.min_gap_ms + (int)(rng() %
		    (unsigned)(cfg.max_gap_ms - cfg.min_gap_ms + 1));
		bool need = false;
		auto until = std::chrono::steady_clock::now() +
		    std::chrono::milliseconds(gap);
		while (std::chrono::steady_clock::now() < until && !need) {
			std::this_thread::sleep_for(
			    std::chrono::milliseconds(5));
			for (int s = 0; s < cfg.procs; s++) {
				int status = 0;
				if (pid[s] > 0 && waitpid(pid[s], &status,
				    WNOHANG) == pid[s])
					need |= ended(s, status, false) == 1;
			}
		}
		if (need)
			recover();
		else {
			int s = (int)(rng() % (unsigned)cfg.procs);
			if (pid[s] > 0) {
				kill(pid[s], SIGKILL);
				int status = 0;
				(void)waitpid(pid[s], &status, 0);
				res.kills++;
				need = ended(s, status, true) == 1;
			}
		}
		for (int s = 0; s < cfg.procs; s++)
			if (pid[s] <= 0)
				start(s);
	}
	/*
	 * The kills may all have come while the writers were still joining
	 * (a joiner's recovery waits for the registry timeout twice): give
	 * the last generation time to commit before stopping it, so that
	 * every run ends with writers that got past the kills.  Bounded; a
	 * writer that asks for recovery meanwhile gets it and the writers
	 * start again; one that ends otherwise ends the wait.
	 */
	auto settle = std::chrono::steady_clock::now() +
	    std::chrono::seconds(10);
	for (bool settled = false; !settled && res.aborts == 0 &&
	    std::chrono::steady_clock::now() < settle;) {
		settled = true;
		for (int s = 0; s < cfg.procs; s++) {
			int status = 0;
			if (pid[s] <= 0)
				continue;
			if (waitpid(pid[s], &status, WNOHANG) == pid[s]) {
				if (ended(s, status, false) == 1) {
					recover();
					for (int w = 0; w < cfg.procs; w++)
						if (pid[w] <= 0)
							start(w);
					settled = false;
				} else
					settle = std::chrono::steady_clock::now();
				break;
			}
			struct stat sb;
			if (stat(report_path(home, s, gen[s]).c_str(),
			    &sb) != 0 || sb.st_size == 0)
				settled = false;
		}
		if (!settled)
			std::this_thread::sleep_for(
			    std::chrono::milliseconds(10));
	}
	stop_all(false);

	// Every reported commit, found after recovery with its value.
	int r = env_recover(home, cfg);
	if (r != 0) {
		res.aborts++;
		res.failures += "final recovery failed: " +
		    std::string(db_strerror(r)) + "\n";
		return res;
	}
	DB_ENV *dbenv = nullptr;
	DB *dbp = nullptr;
	if (env_create(&dbenv, cfg) != 0 ||
	    dbenv->open(dbenv, home.c_str(), ENV_FLAGS, 0) != 0 ||
	    db_create(&dbp, dbenv, 0) != 0 ||
	    dbp->open(dbp, nullptr, "mp.db", nullptr, DB_BTREE,
	    DB_AUTO_COMMIT, 0) != 0) {
		res.aborts++;
		res.failures += "reopen failed\n";
		return res;
	}
	for (const auto &rp : reports) {
		std::ifstream in(report_path(home, rp.first, rp.second));
		std::string line;
		while (std::getline(in, line)) {
			if (line.compare(0, 10, "deadlocks ") == 0) {
				res.deadlocks += strtoull(line.c_str() + 10,
				    nullptr, 10);
				continue;
			}
			res.commits++;
			DBT key, data;
			memset(&key, 0, sizeof(key));
			memset(&data, 0, sizeof(data));
			key.data = (void *)line.data();
			key.size = (uint32_t)line.size();
			data.flags = DB_DBT_MALLOC;
			int g = dbp->get(dbp, nullptr, &key, &data, 0);
			std::string want = value_for(line);
			if (g != 0 || data.size != want.size() ||
			    memcmp(data.data, want.data(), want.size()) != 0) {
				if (res.lost++ < 5)
					res.failures += "lost " + line + "\n";
			}
			if (g == 0)
				free(data.data);
		}
	}
	(void)dbp->close(dbp, 0);
	(void)dbenv->close(dbenv, 0);
	return res;
}

} // namespace mpwriters

#endif
