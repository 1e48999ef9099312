// A replication group of sites that run as child processes of the test,
// each an environment in its own home listening on a free loopback port
// and knowing every other site.  The test process itself opens no
// environment and starts no thread, so forking it is safe.
//
// A child speaks lines over two pipes:
//   to the child:   "W 1" / "W 0"  start / stop writing while master
//                   "D <path>"     write every key of the database, one a
//                                  line, to path, then answer "D <ret>":
//                                  0, or the error that stopped the walk
//                   "Q"            close the environment and exit 0
//   from the child: "S <role> <gen> <master>"  every 20 ms (rep_stat:
//                                  role 0 none, 1 client, 2 master)
//                   "A <key>"      a commit that returned 0 while neither
//                                  a permanent-record failure event came
//                                  nor the manager's perm_failed rose
//                   "D <ret>"      a dump is written (ret 0) or failed
//
// The parent samples every status line and records the site each
// generation's master was; a second site claiming master in the same
// generation is a violation.  Header only.
#ifndef TESTS_STORAGE_REPMGR_SUPPORT_REPMGR_GROUP_H
#define TESTS_STORAGE_REPMGR_SUPPORT_REPMGR_GROUP_H

#include "kestrel48d.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace kvgroup {

// A loopback port nobody listens on now: bind port 0, read it back.
inline int
free_port()
{
	int fd = socket(AF_INET, SOCK_STREAM, 0);
	if (fd < 0)
		return (-1);
	sockaddr_in a;
	memset(&a, 0, sizeof(a));
	a.sin_family = AF_INET;
	a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
	socklen_t len = sizeof(a);
	int port = -1;
	if (bind(fd, (sockaddr *)&a, sizeof(a)) == 0 &&
	    getsockname(fd, (sockaddr *)&a, &len) == 0)
		port = ntohs(a.sin_port);
	(void)close(fd);
	return (port);
}

inline long
now_ms()
{
	struct timespec ts;
	clock_gettime(CLOCK_MONOTONIC, &ts);
	return ((long)ts.tv_sec * 1000 + ts.tv_nsec / 1000000);
}

// How a site is configured.
struct SiteConfig {
	std::string home;
	int port = 0;
	std::vector<int> remotes;	// ports of the other sites
	uint32_t priority = 100;
	int ack_policy = DB_REPMGR_ACKS_QUORUM;
	uint32_t start_flags = DB_REP_START_ELECTION;
	int nthreads = 2;
	uint32_t ack_timeout_us = 2000000;
	bool sync_commits = false;	// else DB_TXN_WRITE_NOSYNC
};

// ---- The child's side. ----

// Set by the event callback on the manager's threads.
inline std::atomic<unsigned long> &
perm_failures()
{
	static std::atomic<unsigned long> n{0};
	return (n);
}

inline void
child_event(DB_ENV *, uint32_t event, void *)
{
	if (event == DB_EVENT_REP_PERM_FAILED)
		perm_failures()++;
}

inline void
child_err(const DB_ENV *, const char *pfx, const char *msg)
{
	fprintf(stderr, "[%s] %s\n", pfx == nullptr ? "site" : pfx, msg);
}

inline void
child_say(int fd, const std::string &line)
{
	std::string l = line + "\n";
	(void)!write(fd, l.data(), l.size());
}

// Open and start a site; 0 or the first error.
inline int
site_open(const SiteConfig &c, DB_ENV **envp, const char *pfx)
{
	DB_ENV *env;
	int ret;

	*envp = nullptr;
	if ((ret = db_env_create(&env, 0)) != 0)
		return (ret);
	env->set_errcall(env, child_err);
	env->set_errpfx(env, pfx);
	(void)env->set_event_notify(env, child_event);
	(void)env->set_cachesize(env, 0, 4 * 1024 * 1024, 1);
	if (!c.sync_commits)
		(void)env->set_flags(env, DB_TXN_WRITE_NOSYNC, 1);
	(void)env->rep_set_priority(env, c.priority);
	(void)env->rep_set_timeout(env, DB_REP_ELECTION_TIMEOUT, 1000000);
	(void)env->rep_set_timeout(env, DB_REP_ELECTION_RETRY, 300000);
	(void)env->rep_set_timeout(env, DB_REP_CONNECTION_RETRY, 200000);
	(void)env->rep_set_timeout(env, DB_REP_ACK_TIMEOUT, c.ack_timeout_us);
	if ((ret = env->repmgr_set_local_site(env, "127.0.0.1",
	    (unsigned)c.port, 0)) != 0)
		goto err;
	for (int p : c.remotes)
		if ((ret = env->repmgr_add_remote_site(env, "127.0.0.1",
		    (unsigned)p, nullptr, 0)) != 0)
			goto err;
	if ((ret = env->repmgr_set_ack_policy(env, c.ack_policy)) != 0)
		goto err;
	if ((ret = env->open(env, c.home.c_str(), DB_CREATE | DB_INIT_LOCK |
	    DB_INIT_LOG | DB_INIT_MPOOL | DB_INIT_TXN | DB_INIT_REP |
	    DB_THREAD | DB_RECOVER, 0)) != 0)
		goto err;
	if ((ret = env->repmgr_start(env, c.nthreads, c.start_flags)) != 0)
		goto err;
	*envp = env;
	return (0);
err:	(void)env->close(env, 0);
	return (ret);
}

// This site's role and generation from rep_stat.
inline void
site_role(DB_ENV *env, uint32_t *rolep, uint32_t *genp, int *masterp)
{
	DB_REP_STAT *sp = nullptr;
	*rolep = *genp = 0;
	*masterp = DB_EID_INVALID;
	if (env->rep_stat(env, &sp, 0) == 0 && sp != nullptr) {
		*rolep = sp->role;
		*genp = sp->gen;
		*masterp = sp->master_id;
		free(sp);
	}
}

// The manager's count of permanent records not acknowledged in time.
inline uint64_t
site_perm_failed(DB_ENV *env)
{
	DB_REPMGR_STAT *sp = nullptr;
	uint64_t n = ~(uint64_t)0;
	if (env->repmgr_stat(env, &sp, 0) == 0 && sp != nullptr) {
		n = sp->perm_failed;
		free(sp);
	}
	return (n);
}

// Every key of "data.db", or none when it does not exist yet; 0, or the
// error that stopped the open or the walk (a replication lockout answers
// DB_LOCK_DEADLOCK, and the caller asks again).
inline int
site_dump(DB_ENV *env, const std::string &path)
{
	std::ofstream out(path, std::ios::trunc);
	DB *dbp = nullptr;
	int ret;
	if ((ret = db_create(&dbp, env, 0)) != 0)
		return (ret);
	if ((ret = dbp->open(dbp, nullptr, "data.db", nullptr, DB_BTREE,
	    DB_AUTO_COMMIT | DB_THREAD | DB_RDONLY, 0)) != 0) {
		(void)dbp->close(dbp, 0);
		return (ret == ENOENT ? 0 : ret);
	}
	DBC *c = nullptr;
	if ((ret = dbp->cursor(dbp, nullptr, &c, 0)) == 0) {
		DBT k, d;
		memset(&k, 0, sizeof(k));
		memset(&d, 0, sizeof(d));
		while ((ret = c->get(c, &k, &d, DB_NEXT)) == 0)
			out << std::string((const char *)k.data, k.size) << "\n";
		if (ret == DB_NOTFOUND)
			ret = 0;
		(void)c->close(c);
	}
	(void)dbp->close(dbp, 0);
	return (ret);
}

// The child's main loop; never returns.
[[noreturn]] inline void
site_main(const SiteConfig &c, int in_fd, int out_fd, int index)
{
	char pfx[32];
	snprintf(pfx, sizeof(pfx), "site %d", index);
	DB_ENV *env = nullptr;
	int ret = 1;
	for (int attempt = 0; attempt < 5; ++attempt) {
		if ((ret = site_open(c, &env, pfx)) == 0)
			break;
		usleep(200000);
	}
	if (ret != 0) {
		fprintf(stderr, "[%s] cannot start: %s\n", pfx,
		    db_strerror(ret));
		_exit(2);
	}
	DB *dbp = nullptr;
	bool writing = false;
	unsigned long n = 0;
	std::string pending;
	long next_status = 0;
	for (;;) {
		struct pollfd pfd = {in_fd, POLLIN, 0};
		int wait = writing ? 0 : 10;
		if (poll(&pfd, 1, wait) > 0) {
			char buf[512];
			ssize_t got = read(in_fd, buf, sizeof(buf));
			if (got <= 0)
				break;
			pending.append(buf, (size_t)got);
		}
		size_t nl;
		bool quit = false;
		while ((nl = pending.find('\n')) != std::string::npos) {
			std::string cmd = pending.substr(0, nl);
			pending.erase(0, nl + 1);
			if (cmd == "W 1")
				writing = true;
			else if (cmd == "W 0")
				writing = false;
			else if (cmd.rfind("D ", 0) == 0) {
				int dret = site_dump(env, cmd.substr(2));
				if (dret != 0)
					fprintf(stderr, "[%s] dump: %s\n", pfx,
					    db_strerror(dret));
				child_say(out_fd, "D " + std::to_string(dret));
			} else if (cmd == "Q")
				quit = true;
		}
		if (quit)
			break;
		uint32_t role, gen;
		int master;
		site_role(env, &role, &gen, &master);
		if (now_ms() >= next_status) {
			char line[64];
			snprintf(line, sizeof(line), "S %u %u %d", role, gen,
			    master);
			child_say(out_fd, line);
			next_status = now_ms() + 20;
		}
		if (!writing || role != 2) {
			if (dbp != nullptr && role != 2) {
				(void)dbp->close(dbp, 0);
				dbp = nullptr;
			}
			continue;
		}
		if (dbp == nullptr) {
			if (db_create(&dbp, env, 0) != 0 ||
			    dbp->open(dbp, nullptr, "data.db", nullptr,
			    DB_BTREE, DB_CREATE | DB_AUTO_COMMIT | DB_THREAD,
			    0) != 0) {
				if (dbp != nullptr)
					(void)dbp->close(dbp, 0);
				dbp = nullptr;
				usleep(10000);
				continue;
			}
		}
		char key[64];
		snprintf(key, sizeof(key), "%d-%u-%lu", (int)getpid(), gen,
		    ++n);
		DBT k, d;
		memset(&k, 0, sizeof(k));
		memset(&d, 0, sizeof(d));
		k.data = key;
		k.size = (uint32_t)strlen(key);
		d.data = key;
		d.size = k.size;
		DB_TXN *txn = nullptr;
		unsigned long failed = perm_failures().load();
		uint64_t stat_failed = site_perm_failed(env);
		if (env->txn_begin(env, nullptr, &txn, 0) != 0)
			continue;
		if (dbp->put(dbp, txn, &k, &d, 0) != 0) {
			(void)txn->abort(txn);
			(void)dbp->close(dbp, 0);
			dbp = nullptr;
			usleep(10000);
			continue;
		}
		if (txn->commit(txn, 0) == 0 &&
		    perm_failures().load() == failed &&
		    site_perm_failed(env) == stat_failed)
			child_say(out_fd, std::string("A ") + key);
	}
	if (dbp != nullptr)
		(void)dbp->close(dbp, 0);
	(void)env->close(env, 0);
	_exit(0);
}

// ---- The parent's side. ----

struct SiteProc {
	SiteConfig cfg;
	pid_t pid = -1;
	int to_child = -1;
	int from_child = -1;
	std::string buf;
	uint32_t role = 0, gen = 0;
	bool alive = false;
	bool dumped = false;
	int dump_ret = 0;		// what the last dump answered
	int starts = 0;
};

class Group {
public:
	// n sites with homes under root, each with a free port.
	Group(const std::string &root, int n,
	    const std::function<void(int, SiteConfig &)> &tweak = nullptr)
	{
		std::vector<int> ports;
		for (int i = 0; i < n; ++i) {
			int p;
			do {
				p = free_port();
			} while (p <= 0 || std::find(ports.begin(), ports.end(),
			    p) != ports.end());
			ports.push_back(p);
		}
		for (int i = 0; i < n; ++i) {
			SiteProc s;
			s.cfg.home = root + "/site" + std::to_string(i);
			(void)mkdir(s.cfg.home.c_str(), 0700);
			s.cfg.port = ports[i];
			for (int j = 0; j < n; ++j)
				if (j != i)
					s.cfg.remotes.push_back(ports[j]);
			if (tweak)
				tweak(i, s.cfg);
			sites_.push_back(s);
		}
	}
	~Group()
	{
		for (size_t i = 0; i < sites_.size(); ++i)
			kill_site((int)i, SIGKILL);
	}

	int size() const { return ((int)sites_.size()); }
	SiteProc &site(int i) { return (sites_[(size_t)i]); }

	void start(int i)
	{
		SiteProc &s = site(i);
		int down[2], up[2];
		ASSERT_EQ(pipe(down), 0);
		ASSERT_EQ(pipe(up), 0);
		fflush(stdout);
		fflush(stderr);
		pid_t pid = fork();
		ASSERT_GE(pid, 0);
		if (pid == 0) {
			// Other sites' pipes stay with the parent alone, so a
			// killed site's end-of-file is seen.
			for (auto &o : sites_) {
				if (o.to_child >= 0)
					(void)close(o.to_child);
				if (o.from_child >= 0)
					(void)close(o.from_child);
			}
			(void)close(down[1]);
			(void)close(up[0]);
			site_main(s.cfg, down[0], up[1], i);
		}
		(void)close(down[0]);
		(void)close(up[1]);
		s.pid = pid;
		s.to_child = down[1];
		s.from_child = up[0];
		(void)fcntl(s.from_child, F_SETFL, O_NONBLOCK);
		s.buf.clear();
		s.role = s.gen = 0;
		s.alive = true;
		s.starts++;
	}
	void start_all()
	{
		for (int i = 0; i < size(); ++i)
			start(i);
	}

	// Kill a site (SIGKILL, or SIGTERM-free quit via "Q" when sig is 0)
	// and read what it said before it died.
	void kill_site(int i, int sig)
	{
		SiteProc &s = site(i);
		if (s.pid < 0)
			return;
		if (sig == 0)
			say(i, "Q");
		else
			(void)::kill(s.pid, sig);
		int status;
		long end = now_ms() + 10000;
		while (waitpid(s.pid, &status, WNOHANG) == 0) {
			if (now_ms() > end) {
				(void)::kill(s.pid, SIGKILL);
				(void)waitpid(s.pid, &status, 0);
				break;
			}
			pump(10);
		}
		drain(s);
		(void)close(s.to_child);
		(void)close(s.from_child);
		s.to_child = s.from_child = -1;
		s.pid = -1;
		s.alive = false;
		s.role = 0;
	}

	void say(int i, const std::string &cmd)
	{
		SiteProc &s = site(i);
		std::string l = cmd + "\n";
		if (s.to_child >= 0)
			(void)!write(s.to_child, l.data(), l.size());
	}

	// Read every site's lines for up to ms milliseconds.
	void pump(int ms)
	{
		std::vector<struct pollfd> pfds;
		std::vector<int> idx;
		for (int i = 0; i < size(); ++i)
			if (site(i).from_child >= 0) {
				pfds.push_back({site(i).from_child, POLLIN, 0});
				idx.push_back(i);
			}
		if (pfds.empty()) {
			usleep((useconds_t)ms * 1000);
			return;
		}
		if (poll(pfds.data(), pfds.size(), ms) <= 0)
			return;
		for (size_t k = 0; k < pfds.size(); ++k)
			if (pfds[k].revents != 0)
				drain(site(idx[k]));
	}

	// Wait until pred holds, pumping; false on time-out.
	bool wait(const std::function<bool()> &pred, int ms)
	{
		long end = now_ms() + ms;
		while (!pred()) {
			if (now_ms() > end)
				return (false);
			pump(20);
		}
		return (true);
	}

	// The one live site that says it is master, or -1.
	int master() const
	{
		int m = -1;
		for (size_t i = 0; i < sites_.size(); ++i)
			if (sites_[i].alive && sites_[i].role == 2) {
				if (m >= 0)
					return (-1);
				m = (int)i;
			}
		return (m);
	}

	// Keys of site i's database; false when it did not answer or could
	// not walk the whole database within 10 seconds.  A walk cut short
	// (a replication lockout of the site refuses it) is asked again.
	bool dump(int i, std::set<std::string> *keys, const std::string &path)
	{
		long end = now_ms() + 10000;
		for (;;) {
			site(i).dumped = false;
			say(i, "D " + path);
			if (!wait([&] { return site(i).dumped; },
			    (int)std::max(end - now_ms(), 1L)))
				return (false);
			if (site(i).dump_ret == 0)
				break;
			if (now_ms() > end)
				return (false);
			pump(50);
		}
		keys->clear();
		std::ifstream in(path);
		std::string l;
		while (std::getline(in, l))
			keys->insert(l);
		return (true);
	}

	std::set<std::string> acked;		// acknowledged commits
	std::map<uint32_t, int> master_of_gen;	// gen -> site
	std::vector<std::string> violations;
	unsigned long samples = 0;

private:
	void drain(SiteProc &s)
	{
		if (s.from_child < 0)
			return;
		char b[4096];
		ssize_t got;
		while ((got = read(s.from_child, b, sizeof(b))) > 0)
			s.buf.append(b, (size_t)got);
		size_t nl;
		while ((nl = s.buf.find('\n')) != std::string::npos) {
			std::string l = s.buf.substr(0, nl);
			s.buf.erase(0, nl + 1);
			line(s, l);
		}
	}
	void line(SiteProc &s, const std::string &l)
	{
		int i = (int)(&s - sites_.data());
		if (l.rfind("S ", 0) == 0) {
			unsigned role = 0, gen = 0;
			int m = 0;
			if (sscanf(l.c_str(), "S %u %u %d", &role, &gen, &m) != 3)
				return;
			s.role = role;
			s.gen = gen;
			++samples;
			if (role == 2) {
				auto it = master_of_gen.find(gen);
				if (it == master_of_gen.end())
					master_of_gen[gen] = i;
				else if (it->second != i)
					violations.push_back("gen " +
					    std::to_string(gen) +
					    ": masters site " +
					    std::to_string(it->second) +
					    " and site " + std::to_string(i));
			}
		} else if (l.rfind("A ", 0) == 0)
			acked.insert(l.substr(2));
		else if (l.rfind("D ", 0) == 0) {
			s.dump_ret = atoi(l.c_str() + 2);
			s.dumped = true;
		}
	}

	std::vector<SiteProc> sites_;
};

}  // namespace kvgroup

#endif /* !TESTS_STORAGE_REPMGR_SUPPORT_REPMGR_GROUP_H */
