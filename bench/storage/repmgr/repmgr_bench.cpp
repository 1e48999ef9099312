/*
 * The replication manager over loopback TCP, with its baselines measured
 * in the same run.
 *
 * Durable commits per second on a master whose two clients are child
 * processes of this one, under the QUORUM and NONE acknowledgement
 * policies, against the same commits on one site without replication
 * (ratios "quorum_vs_one_site" and "none_vs_one_site", the replicated
 * rate over the single site's).  Every commit syncs its log on the
 * master and on the clients.
 *
 * Log shipping in MB/s: the master writes LOG_MB megabytes of log in
 * 64 KB records without waiting, then one commit under QUORUM, whose
 * acknowledgement means a client holds every byte; against a
 * plain loopback TCP send of the same bytes in 64 KB writes to a thread
 * that reads and discards them (ratio "vs_tcp", the manager's rate over
 * TCP's), and against the same writes on one site without replication
 * (ratio "vs_one_site"), which shows how much of the time is the
 * master's own work.
 */
#include "../StorageBenchSupport.hpp"

#include "kestrel48d.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

const int COMMITS = 400;
const int LOG_MB = 32;
const uint32_t RECORD = 65536;

std::atomic<unsigned long> perm_failed{0};

void
on_event(DB_ENV *, uint32_t event, void *)
{
	if (event == DB_EVENT_REP_PERM_FAILED)
		perm_failed++;
}

int
free_port()
{
	int fd = socket(AF_INET, SOCK_STREAM, 0);
	sockaddr_in a;
	memset(&a, 0, sizeof(a));
	a.sin_family = AF_INET;
	a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
	socklen_t len = sizeof(a);
	if (fd < 0 || bind(fd, (sockaddr *)&a, sizeof(a)) != 0 ||
	    getsockname(fd, (sockaddr *)&a, &len) != 0)
		abort();
	(void)close(fd);
	return ntohs(a.sin_port);
}

const uint32_t OPEN_FLAGS = DB_CREATE | DB_INIT_LOCK | DB_INIT_LOG |
    DB_INIT_MPOOL | DB_INIT_TXN | DB_THREAD;

DB_ENV *
open_site(const std::string &home, int port, const std::vector<int> &remotes,
    uint32_t start)
{
	DB_ENV *env;
	if (db_env_create(&env, 0) != 0)
		abort();
	(void)env->set_cachesize(env, 0, 64 * 1024 * 1024, 1);
	(void)env->set_lg_bsize(env, 4 * 1024 * 1024);
	(void)env->set_event_notify(env, on_event);
	(void)env->rep_set_timeout(env, DB_REP_ACK_TIMEOUT, 5000000);
	(void)env->rep_set_timeout(env, DB_REP_CONNECTION_RETRY, 100000);
	(void)env->rep_set_priority(env, start == DB_REP_MASTER ? 100 : 10);
	if (env->repmgr_set_local_site(env, "127.0.0.1", (unsigned)port,
	    0) != 0)
		abort();
	for (int p : remotes)
		if (env->repmgr_add_remote_site(env, "127.0.0.1", (unsigned)p,
		    nullptr, 0) != 0)
			abort();
	if (env->open(env, home.c_str(), OPEN_FLAGS | DB_INIT_REP, 0) != 0 ||
	    env->repmgr_start(env, 2, start) != 0)
		abort();
	return env;
}

// Two client processes; each runs until its pipe closes.
struct Clients {
	std::vector<pid_t> pids;
	std::vector<int> pipes;
	std::vector<int> ups;
	std::vector<std::unique_ptr<storagebench::Home>> homes;

	Clients(int master_port, const std::vector<int> &ports)
	{
		for (size_t i = 0; i < ports.size(); ++i) {
			homes.push_back(std::make_unique<storagebench::Home>(
			    "repmgr_bench_client"));
			std::vector<int> remotes{master_port};
			for (size_t j = 0; j < ports.size(); ++j)
				if (j != i)
					remotes.push_back(ports[j]);
			int fds[2], up[2];
			if (pipe(fds) != 0 || pipe(up) != 0)
				abort();
			pid_t pid = fork();
			if (pid == 0) {
				for (int p : pipes)
					(void)close(p);
				for (int p : ups)
					(void)close(p);
				(void)close(fds[1]);
				(void)close(up[0]);
				// Start once the master runs, so that no client
				// is elected before it exists.
				char c;
				if (read(fds[0], &c, 1) != 1)
					_exit(0);
				DB_ENV *env = open_site(homes.back()->path,
				    ports[i], remotes, DB_REP_CLIENT);
				// Tell the master once start-up (internal
				// initialisation) is complete.
				for (;;) {
					DB_REP_STAT *sp = nullptr;
					bool done = env->rep_stat(env, &sp,
					    0) == 0 && sp->startup_complete;
					free(sp);
					if (done)
						break;
					usleep(20000);
				}
				if (write(up[1], "r", 1) != 1)
					_exit(1);
				while (read(fds[0], &c, 1) > 0)
					;
				(void)env->close(env, 0);
				_exit(0);
			}
			(void)close(fds[0]);
			(void)close(up[1]);
			pids.push_back(pid);
			pipes.push_back(fds[1]);
			ups.push_back(up[0]);
		}
	}
	// Start the clients and wait until both have caught up.
	void go()
	{
		for (int p : pipes)
			if (write(p, "g", 1) != 1)
				abort();
		for (int p : ups) {
			struct pollfd pfd = {p, POLLIN, 0};
			char c;
			if (poll(&pfd, 1, 120000) != 1 || read(p, &c, 1) != 1)
				abort();
		}
	}
	~Clients()
	{
		for (int p : pipes)
			(void)close(p);
		for (int p : ups)
			(void)close(p);
		for (pid_t pid : pids) {
			int status;
			(void)waitpid(pid, &status, 0);
		}
	}
};

DB *
open_db(DB_ENV *env)
{
	DB *dbp = nullptr;
	if (db_create(&dbp, env, 0) != 0 ||
	    dbp->open(dbp, nullptr, "b.db", nullptr, DB_BTREE,
	    DB_CREATE | DB_AUTO_COMMIT | DB_THREAD, 0) != 0)
		abort();
	return dbp;
}

int
commit_one(DB_ENV *env, DB *dbp, const std::string &key, uint32_t size,
    uint32_t flags)
{
	std::string val(size, 'v');
	DBT k, d;
	memset(&k, 0, sizeof(k));
	memset(&d, 0, sizeof(d));
	k.data = (void *)key.data();
	k.size = (uint32_t)key.size();
	d.data = &val[0];
	d.size = size;
	DB_TXN *txn = nullptr;
	int ret;
	if ((ret = env->txn_begin(env, nullptr, &txn, 0)) != 0)
		return ret;
	if ((ret = dbp->put(dbp, txn, &k, &d, 0)) != 0) {
		(void)txn->abort(txn);
		return ret;
	}
	return txn->commit(txn, flags);
}

/*
 * The database and a first record, before the clients start; nothing is
 * committed while they initialise, since a commit that waits for their
 * acknowledgement holds locks on the pages their initialisation asks for.
 */
DB *
first_commit(DB_ENV *env)
{
	if (env->repmgr_set_ack_policy(env, DB_REPMGR_ACKS_NONE) != 0)
		abort();
	DB *dbp = open_db(env);
	if (commit_one(env, dbp, "first", 16, 0) != 0)
		abort();
	return dbp;
}

uint64_t
stat_perm_failed(DB_ENV *env)
{
	DB_REPMGR_STAT *sp = nullptr;
	if (env->repmgr_stat(env, &sp, 0) != 0)
		abort();
	uint64_t n = sp->perm_failed;
	free(sp);
	return n;
}

// A commit under policy that the clients acknowledged in time.
bool
acked_commit(DB_ENV *env, DB *dbp, const std::string &key, uint32_t size,
    int policy)
{
	if (env->repmgr_set_ack_policy(env, policy) != 0)
		abort();
	unsigned long before = perm_failed.load();
	uint64_t stat_before = stat_perm_failed(env);
	return commit_one(env, dbp, key, size, 0) == 0 &&
	    perm_failed.load() == before &&
	    stat_perm_failed(env) == stat_before;
}

// Both clients connected and a QUORUM commit acknowledged.
void
wait_for_clients(DB_ENV *env, DB *dbp)
{
	for (int i = 0;; ++i) {
		unsigned n = 0;
		DB_REPMGR_SITE *list = nullptr;
		bool connected = env->repmgr_site_list(env, &n, &list) == 0 &&
		    n == 2 && list[0].status == DB_REPMGR_SITE_CONNECTED &&
		    list[1].status == DB_REPMGR_SITE_CONNECTED;
		free(list);
		if (connected && acked_commit(env, dbp, "warm", 16,
		    DB_REPMGR_ACKS_QUORUM))
			break;
		if (i > 300)
			abort();
		usleep(100000);
	}
}

double
timed_commits(DB_ENV *env, DB *dbp, const char *prefix)
{
	double t0 = storagebench::now();
	for (int i = 0; i < COMMITS; ++i)
		if (commit_one(env, dbp, prefix + std::to_string(i), 64, 0) != 0)
			abort();
	return storagebench::now() - t0;
}

void
BM_DurableCommitsThreeSites(benchmark::State &state)
{
	double one = 0, quorum = 0, none = 0;
	unsigned long failed = 0;
	for (auto _ : state) {
		{
			storagebench::Home h("repmgr_bench_one");
			DB_ENV *env;
			if (db_env_create(&env, 0) != 0 ||
			    env->set_cachesize(env, 0, 64 * 1024 * 1024, 1) != 0 ||
			    env->open(env, h.path.c_str(), OPEN_FLAGS, 0) != 0)
				abort();
			DB *dbp = open_db(env);
			one += timed_commits(env, dbp, "one-");
			(void)dbp->close(dbp, 0);
			(void)env->close(env, 0);
		}
		int mport = free_port();
		std::vector<int> ports{free_port(), free_port()};
		Clients clients(mport, ports);
		storagebench::Home h("repmgr_bench_master");
		DB_ENV *env = open_site(h.path, mport, ports, DB_REP_MASTER);
		DB *dbp = first_commit(env);
		clients.go();
		wait_for_clients(env, dbp);
		uint64_t before = stat_perm_failed(env);
		(void)env->repmgr_set_ack_policy(env, DB_REPMGR_ACKS_QUORUM);
		quorum += timed_commits(env, dbp, "q-");
		failed += stat_perm_failed(env) - before;
		(void)env->repmgr_set_ack_policy(env, DB_REPMGR_ACKS_NONE);
		none += timed_commits(env, dbp, "n-");
		(void)dbp->close(dbp, 0);
		(void)env->close(env, 0);
	}
	double n = (double)COMMITS * (double)state.iterations();
	state.counters["one_site_commits_per_s"] = n / one;
	state.counters["quorum_commits_per_s"] = n / quorum;
	state.counters["none_commits_per_s"] = n / none;
	state.counters["quorum_vs_one_site"] = one / quorum;
	state.counters["none_vs_one_site"] = one / none;
	state.counters["quorum_perm_failed"] = (double)failed;
}
BENCHMARK(BM_DurableCommitsThreeSites)->Unit(benchmark::kMillisecond)
    ->Iterations(2);

// Seconds a plain loopback TCP send of bytes takes, in RECORD writes,
// until the reading thread has them all.
double
tcp_send(size_t bytes)
{
	int lfd = socket(AF_INET, SOCK_STREAM, 0);
	sockaddr_in a;
	memset(&a, 0, sizeof(a));
	a.sin_family = AF_INET;
	a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
	socklen_t len = sizeof(a);
	if (bind(lfd, (sockaddr *)&a, sizeof(a)) != 0 || listen(lfd, 1) != 0 ||
	    getsockname(lfd, (sockaddr *)&a, &len) != 0)
		abort();
	std::atomic<size_t> got{0};
	std::thread reader([&] {
		int fd = accept(lfd, nullptr, nullptr);
		std::vector<char> buf(RECORD);
		ssize_t n;
		while ((n = read(fd, buf.data(), buf.size())) > 0)
			got += (size_t)n;
		(void)close(fd);
	});
	int fd = socket(AF_INET, SOCK_STREAM, 0);
	if (connect(fd, (sockaddr *)&a, sizeof(a)) != 0)
		abort();
	std::vector<char> chunk(RECORD, 'v');
	double t0 = storagebench::now();
	for (size_t sent = 0; sent < bytes;) {
		ssize_t n = send(fd, chunk.data(),
		    std::min(chunk.size(), bytes - sent), MSG_NOSIGNAL);
		if (n <= 0)
			abort();
		sent += (size_t)n;
	}
	(void)shutdown(fd, SHUT_WR);
	reader.join();
	double secs = storagebench::now() - t0;
	(void)close(fd);
	(void)close(lfd);
	if (got.load() != bytes)
		abort();
	return secs;
}

uint64_t
log_end(DB_ENV *env)
{
	DB_LOG_STAT *sp = nullptr;
	if (env->log_stat(env, &sp, 0) != 0)
		abort();
	uint64_t end = (uint64_t)sp->cur_file * sp->file_size +
	    sp->cur_offset;
	free(sp);
	return end;
}

// Seconds the same big records take on one site without replication.
double
big_records_one_site()
{
	storagebench::Home h("repmgr_bench_bigone");
	DB_ENV *env;
	if (db_env_create(&env, 0) != 0 ||
	    env->set_cachesize(env, 0, 64 * 1024 * 1024, 1) != 0 ||
	    env->set_lg_bsize(env, 4 * 1024 * 1024) != 0 ||
	    env->open(env, h.path.c_str(), OPEN_FLAGS, 0) != 0)
		abort();
	DB *dbp = open_db(env);
	int records = LOG_MB * 1024 * 1024 / (int)RECORD;
	double t0 = storagebench::now();
	for (int i = 0; i < records; ++i)
		if (commit_one(env, dbp, "big-" + std::to_string(i), RECORD,
		    DB_TXN_WRITE_NOSYNC) != 0)
			abort();
	if (commit_one(env, dbp, "last", 16, 0) != 0)
		abort();
	double secs = storagebench::now() - t0;
	(void)dbp->close(dbp, 0);
	(void)env->close(env, 0);
	return secs;
}

void
BM_LogShippingAgainstTcp(benchmark::State &state)
{
	double mgr = 0, tcp = 0, one = 0, bytes_total = 0;
	for (auto _ : state) {
		one += big_records_one_site();
		int mport = free_port();
		std::vector<int> ports{free_port(), free_port()};
		Clients clients(mport, ports);
		storagebench::Home h("repmgr_bench_ship");
		DB_ENV *env = open_site(h.path, mport, ports, DB_REP_MASTER);
		DB *dbp = first_commit(env);
		clients.go();
		wait_for_clients(env, dbp);
		(void)env->repmgr_set_ack_policy(env, DB_REPMGR_ACKS_NONE);
		uint64_t start = log_end(env);
		int records = LOG_MB * 1024 * 1024 / (int)RECORD;
		double t0 = storagebench::now();
		for (int i = 0; i < records; ++i)
			if (commit_one(env, dbp, "big-" + std::to_string(i),
			    RECORD, DB_TXN_WRITE_NOSYNC) != 0)
				abort();
		if (!acked_commit(env, dbp, "last", 16, DB_REPMGR_ACKS_QUORUM))
			abort();
		mgr += storagebench::now() - t0;
		size_t bytes = (size_t)(log_end(env) - start);
		bytes_total += (double)bytes;
		(void)dbp->close(dbp, 0);
		(void)env->close(env, 0);
		tcp += tcp_send(bytes);
	}
	double mb = bytes_total / (1024.0 * 1024.0);
	state.counters["repmgr_MB_per_s"] = mb / mgr;
	state.counters["tcp_MB_per_s"] = mb / tcp;
	state.counters["vs_tcp"] = tcp / mgr;
	state.counters["one_site_MB_per_s"] = mb / one;
	state.counters["vs_one_site"] = one / mgr;
}
BENCHMARK(BM_LogShippingAgainstTcp)->Unit(benchmark::kMillisecond)
    ->Iterations(2);

}  // namespace

BENCHMARK_MAIN();
