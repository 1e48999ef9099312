// Replication-manager sites of one process for the start, acknowledgement
// and election tests: each site is an environment in its own scratch home
// listening on a free loopback port, configured to know every other site
// of its group.  Errors and events arrive on the manager's threads, so a
// site keeps them under its own mutex.  Header only.
#ifndef TESTS_STORAGE_REPMGR_REPMGR_START_SITES_H
#define TESTS_STORAGE_REPMGR_REPMGR_START_SITES_H

#include "../support/storage_support.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kvmgr {

// A loopback port nobody listens on now: bind port 0, read it back.
inline int
free_port()
{
	int fd = socket(AF_INET, SOCK_STREAM, 0);
	EXPECT_GE(fd, 0);
	sockaddr_in a;
	memset(&a, 0, sizeof(a));
	a.sin_family = AF_INET;
	a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
	a.sin_port = 0;
	EXPECT_EQ(bind(fd, (sockaddr *)&a, sizeof(a)), 0);
	socklen_t len = sizeof(a);
	EXPECT_EQ(getsockname(fd, (sockaddr *)&a, &len), 0);
	(void)close(fd);
	return ntohs(a.sin_port);
}

// Poll pred every 20 ms for at most ms milliseconds.
inline bool
wait_for(const std::function<bool()> &pred, int ms = 20000)
{
	auto end = std::chrono::steady_clock::now() +
	    std::chrono::milliseconds(ms);
	while (std::chrono::steady_clock::now() < end) {
		if (pred())
			return true;
		std::this_thread::sleep_for(std::chrono::milliseconds(20));
	}
	return pred();
}

struct Site {
	DB_ENV *env = nullptr;
	std::unique_ptr<kvtest::TempDir> home;
	int port = 0;
	std::mutex mu;
	std::vector<std::string> errors;
	std::vector<std::string> messages;	// Verbose lines.
	std::vector<uint32_t> events;

	~Site() { close(); }
	void close()
	{
		if (env != nullptr)
			(void)env->close(env, 0);
		env = nullptr;
	}
	std::string all_errors()
	{
		std::lock_guard<std::mutex> g(mu);
		std::string s;
		for (const auto &e : errors)
			s += e + "\n";
		return s;
	}
	bool has_error(const std::string &text)
	{
		std::lock_guard<std::mutex> g(mu);
		for (const auto &e : errors)
			if (e.find(text) != std::string::npos)
				return true;
		return false;
	}
	size_t message_count(const std::string &text)
	{
		std::lock_guard<std::mutex> g(mu);
		size_t n = 0;
		for (const auto &m : messages)
			n += m.find(text) != std::string::npos;
		return n;
	}
	size_t event_count(uint32_t ev)
	{
		std::lock_guard<std::mutex> g(mu);
		size_t n = 0;
		for (uint32_t e : events)
			n += e == ev;
		return n;
	}
	DB_REP_STAT stat()
	{
		DB_REP_STAT s, *sp = nullptr;
		memset(&s, 0, sizeof(s));
		if (env != nullptr && env->rep_stat(env, &sp, 0) == 0 &&
		    sp != nullptr) {
			s = *sp;
			free(sp);
		}
		return s;
	}
	bool is_master() { return env != nullptr && stat().role == 2; }
	uint64_t perm_failed()
	{
		DB_REPMGR_STAT *sp = nullptr;
		uint64_t n = 0;
		if (env != nullptr && env->repmgr_stat(env, &sp, 0) == 0 &&
		    sp != nullptr) {
			n = sp->perm_failed;
			free(sp);
		}
		return n;
	}
};

inline void
site_errcall(const DB_ENV *dbenv, const char *, const char *msg)
{
	Site *s = static_cast<Site *>(dbenv->app_private);
	std::lock_guard<std::mutex> g(s->mu);
	s->errors.push_back(msg);
}

inline void
site_msgcall(const DB_ENV *dbenv, const char *msg)
{
	Site *s = static_cast<Site *>(dbenv->app_private);
	if (getenv("KV_REPMGR_VERBOSE") != nullptr)
		fprintf(stderr, "[%d] %s\n", s->port, msg);
	std::lock_guard<std::mutex> g(s->mu);
	s->messages.push_back(msg);
}

inline void
site_event(DB_ENV *dbenv, uint32_t event, void *)
{
	Site *s = static_cast<Site *>(dbenv->app_private);
	std::lock_guard<std::mutex> g(s->mu);
	s->events.push_back(event);
}

// How one site is configured before it is started.
struct Config {
	uint32_t priority = 100;
	int policy = DB_REPMGR_ACKS_QUORUM;
	uint32_t ack_timeout = 2000000;		// Microseconds.
	uint32_t nsites = 0;			// 0: the manager counts.
	bool strict = false;
};

// n sites on free ports; site i knows every other one.
class Group {
public:
	explicit Group(int n)
	{
		for (int i = 0; i < n; ++i) {
			auto s = std::make_unique<Site>();
			s->home = std::make_unique<kvtest::TempDir>();
			s->port = free_port();
			sites_.push_back(std::move(s));
		}
	}
	Site *operator[](size_t i) { return sites_[i].get(); }
	size_t size() const { return sites_.size(); }

	// Create and open site i's environment and configure the manager.
	int open(size_t i, const Config &c = Config(),
	    const std::function<void(DB_ENV *)> &configure = {})
	{
		Site *s = sites_[i].get();
		int ret;
		if ((ret = db_env_create(&s->env, 0)) != 0)
			return ret;
		DB_ENV *env = s->env;
		env->app_private = s;
		env->set_errcall(env, site_errcall);
		(void)env->set_event_notify(env, site_event);
		(void)env->set_cachesize(env, 0, 2 * 1024 * 1024, 1);
		(void)env->set_flags(env, DB_TXN_WRITE_NOSYNC, 1);
		// The manager's progress lines are kept; KV_REPMGR_VERBOSE
		// also prints every replication line of every site.
		env->set_msgcall(env, site_msgcall);
		(void)env->set_verbose(env, getenv("KV_REPMGR_VERBOSE") != nullptr ?
		    DB_VERB_REPLICATION : DB_VERB_REPMGR_MISC, 1);
		// Configured before the open, as the region takes it then.
		(void)env->rep_set_priority(env, c.priority);
		if (c.nsites != 0)
			(void)env->rep_set_nsites(env, c.nsites);
		if (c.strict)
			(void)env->rep_set_config(env,
			    DB_REPMGR_CONF_2SITE_STRICT, 1);
		(void)env->rep_set_request(env, 5000, 80000);
		(void)env->rep_set_timeout(env, DB_REP_ACK_TIMEOUT,
		    c.ack_timeout);
		(void)env->rep_set_timeout(env, DB_REP_CONNECTION_RETRY, 300000);
		(void)env->rep_set_timeout(env, DB_REP_ELECTION_RETRY, 500000);
		(void)env->rep_set_timeout(env, DB_REP_ELECTION_TIMEOUT,
		    1000000);
		if ((ret = env->repmgr_set_ack_policy(env, c.policy)) != 0)
			return ret;
		if (configure)
			configure(env);
		if ((ret = env->open(env, s->home->path().c_str(),
		    DB_CREATE | DB_INIT_LOCK | DB_INIT_LOG | DB_INIT_MPOOL |
		    DB_INIT_TXN | DB_INIT_REP | DB_THREAD, 0)) != 0)
			return ret;
		if ((ret = env->repmgr_set_local_site(env, "127.0.0.1",
		    (unsigned)s->port, 0)) != 0)
			return ret;
		for (size_t j = 0; j < sites_.size(); ++j)
			if (j != i && (ret = env->repmgr_add_remote_site(env,
			    "127.0.0.1", (unsigned)sites_[j]->port, nullptr,
			    0)) != 0)
				return ret;
		return 0;
	}

	int start(size_t i, uint32_t flags, int nthreads = 2)
	{
		DB_ENV *env = sites_[i]->env;
		return env->repmgr_start(env, nthreads, flags);
	}

	// Put key/value in "data.db" on site i in one transaction.
	int put(size_t i, const std::string &key, const std::string &value)
	{
		DB_ENV *env = sites_[i]->env;
		DB *dbp = nullptr;
		int ret;
		if ((ret = db_create(&dbp, env, 0)) != 0)
			return ret;
		if ((ret = dbp->open(dbp, nullptr, "data.db", nullptr,
		    DB_BTREE, DB_CREATE | DB_AUTO_COMMIT, 0)) == 0) {
			DBT k, d;
			memset(&k, 0, sizeof(k));
			memset(&d, 0, sizeof(d));
			std::string kk = key, vv = value;
			k.data = &kk[0];
			k.size = (uint32_t)kk.size();
			d.data = &vv[0];
			d.size = (uint32_t)vv.size();
			ret = dbp->put(dbp, nullptr, &k, &d, DB_AUTO_COMMIT);
		}
		(void)dbp->close(dbp, 0);
		return ret;
	}

	// Whether site i holds key with value.
	bool has(size_t i, const std::string &key, const std::string &value)
	{
		DB_ENV *env = sites_[i]->env;
		DB *dbp = nullptr;
		bool found = false;
		if (env == nullptr || db_create(&dbp, env, 0) != 0)
			return false;
		if (dbp->open(dbp, nullptr, "data.db", nullptr, DB_BTREE,
		    DB_RDONLY, 0) == 0) {
			DBT k, d;
			memset(&k, 0, sizeof(k));
			memset(&d, 0, sizeof(d));
			std::string kk = key;
			k.data = &kk[0];
			k.size = (uint32_t)kk.size();
			found = dbp->get(dbp, nullptr, &k, &d, 0) == 0 &&
			    std::string((const char *)d.data, d.size) == value;
		}
		(void)dbp->close(dbp, 0);
		return found;
	}

	// The one master among the open sites, or -1.
	int master()
	{
		int m = -1;
		for (size_t i = 0; i < sites_.size(); ++i)
			if (sites_[i]->is_master()) {
				if (m >= 0)
					return -1;
				m = (int)i;
			}
		return m;
	}

private:
	std::vector<std::unique_ptr<Site>> sites_;
};

}  // namespace kvmgr

#endif  // TESTS_STORAGE_REPMGR_REPMGR_START_SITES_H
