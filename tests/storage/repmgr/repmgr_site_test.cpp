// The replication manager's sites: local and remote site configuration
// before and after open, the site list shared by two processes of one
// environment (same eids whatever order each configured), a mismatching
// local address at join, the retry schedule, the table's growth and the
// address resolver.
#include "kdb_int.h"
#include "repmgr/repmgr_int.h"
#include "repmgr/repmgr_site.h"

#include "../support/storage_support.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <utility>
#include <vector>

namespace {

using kvtest::Captured;
using kvtest::TempDir;

const uint32_t kOpenFlags = DB_CREATE | DB_INIT_LOCK | DB_INIT_LOG |
    DB_INIT_MPOOL | DB_INIT_TXN | DB_INIT_REP | DB_THREAD;

// One environment handle of a test, with its errors captured.
struct SiteEnv {
	Captured cap;
	DB_ENV *dbenv = nullptr;
	SiteEnv()
	{
		EXPECT_EQ(db_env_create(&dbenv, 0), 0);
		kvtest::capture_into(dbenv, &cap);
	}
	~SiteEnv() { close(); }
	void close()
	{
		if (dbenv != nullptr)
			(void)dbenv->close(dbenv, 0);
		dbenv = nullptr;
	}
	int open(const std::string &home, uint32_t extra = 0)
	{
		(void)dbenv->set_cachesize(dbenv, 0, 2 * 1024 * 1024, 1);
		return (dbenv->open(dbenv, home.c_str(), kOpenFlags | extra, 0));
	}
	ENV *env() { return dbenv->env; }
	DB_REPMGR *mgr() { return __repmgr_handle(dbenv->env); }
	int add(const char *host, unsigned port, int *eid = nullptr,
	    uint32_t flags = 0)
	{
		return (dbenv->repmgr_add_remote_site(dbenv, host, port, eid,
		    flags));
	}
	// host:port of every listed site, in eid order.
	std::vector<std::pair<std::string, unsigned>> sites()
	{
		unsigned int n = 0;
		DB_REPMGR_SITE *list = nullptr;
		std::vector<std::pair<std::string, unsigned>> v;
		EXPECT_EQ(dbenv->repmgr_site_list(dbenv, &n, &list), 0);
		for (unsigned i = 0; i < n; ++i) {
			EXPECT_EQ(list[i].eid, (int)i);
			v.emplace_back(list[i].host, list[i].port);
		}
		free(list);
		return (v);
	}
};

using SiteVec = std::vector<std::pair<std::string, unsigned>>;

TEST(RepmgrSite, LocalSiteChecksAndRepeats)
{
	// Before open, then after: the same address again is no change, a
	// different one is refused, and so are bad arguments.
	for (int opened = 0; opened < 2; ++opened) {
		SCOPED_TRACE(opened ? "after open" : "before open");
		TempDir home;
		SiteEnv e;
		if (opened) {
			ASSERT_EQ(e.open(home.path()), 0);
		}
		DB_ENV *d = e.dbenv;
		EXPECT_EQ(d->repmgr_set_local_site(d, "127.0.0.1", 6000, 0), 0);
		EXPECT_EQ(d->repmgr_set_local_site(d, "127.0.0.1", 6000, 0), 0);
		EXPECT_EQ(d->repmgr_set_local_site(d, "127.0.0.1", 6001, 0),
		    EINVAL);
		EXPECT_TRUE(e.cap.has_error(
		    "A (different) local site address has already been set"));
		EXPECT_EQ(d->repmgr_set_local_site(d, "localhost", 6000, 0),
		    EINVAL);
		e.cap.errors.clear();
		EXPECT_EQ(d->repmgr_set_local_site(d, nullptr, 6000, 0), EINVAL);
		EXPECT_EQ(d->repmgr_set_local_site(d, "h", 0, 0), EINVAL);
		EXPECT_TRUE(e.cap.has_error(
		    "repmgr_set_local_site: host name and port (>0) required"));
		EXPECT_EQ(d->repmgr_set_local_site(d, "h", 1, 0x10), EINVAL);
		EXPECT_EQ(d->repmgr_add_remote_site(d, nullptr, 1, nullptr, 0),
		    EINVAL);
		EXPECT_TRUE(e.cap.has_error(
		    "repmgr_add_remote_site: host name is required"));
		EXPECT_EQ(e.add("h", 1, nullptr, 0x2), EINVAL);
		EXPECT_STREQ(e.mgr()->my_addr.host, "127.0.0.1");
		EXPECT_EQ(e.mgr()->my_addr.port, 6000u);
		EXPECT_TRUE(F_ISSET(e.env()->rep_handle, DBREP_APP_REPMGR));
		if (opened) {
			REPMGR_REGION *r = e.mgr()->region;
			ASSERT_NE(r, nullptr);
			EXPECT_STREQ((char *)R_ADDR(e.env()->reginfo,
			    r->my_host), "127.0.0.1");
			EXPECT_EQ(r->my_port, 6000u);
		}
	}
}

TEST(RepmgrSite, RefusedWithoutReplicationOrFromBaseApplication)
{
	TempDir home;
	{
		SiteEnv e;
		ASSERT_EQ(e.dbenv->open(e.dbenv, home.path().c_str(),
		    DB_CREATE | DB_INIT_MPOOL, 0), 0);
		DB_ENV *d = e.dbenv;
		EXPECT_EQ(d->repmgr_set_local_site(d, "h", 1, 0), EINVAL);
		EXPECT_EQ(e.add("h", 1), EINVAL);
		unsigned n;
		DB_REPMGR_SITE *l;
		EXPECT_EQ(d->repmgr_site_list(d, &n, &l), EINVAL);
		EXPECT_TRUE(e.cap.has_error("DB_ENV->repmgr_set_local_site"));
		EXPECT_TRUE(e.cap.has_error("DB_ENV->repmgr_add_remote_site"));
	}
	SiteEnv b;
	DB_ENV *d = b.dbenv;
	ASSERT_EQ(d->rep_set_transport(d, 1,
	    [](DB_ENV *, const DBT *, const DBT *, const DB_LSN *, int,
	    uint32_t) { return 0; }), 0);
	EXPECT_EQ(d->repmgr_set_local_site(d, "h", 1, 0), EINVAL);
	EXPECT_TRUE(b.cap.has_error("DB_ENV->repmgr_set_local_site: "
	    "cannot call from base replication application"));
	EXPECT_EQ(b.add("h", 1), EINVAL);
	EXPECT_TRUE(b.cap.has_error("DB_ENV->repmgr_add_remote_site: "
	    "cannot call from base replication application"));
}

TEST(RepmgrSite, RemoteSitesKeepTheirEidsAndThePeerIsShared)
{
	TempDir home;
	SiteEnv e;
	// Before open: no eid is handed back; a repeat is no new site.
	int eid = -7;
	EXPECT_EQ(e.add("a", 1, &eid), 0);
	EXPECT_EQ(eid, -7);
	EXPECT_EQ(e.add("b", 2, nullptr, DB_REPMGR_PEER_SITE), 0);
	EXPECT_EQ(e.add("a", 1), 0);
	EXPECT_EQ(e.mgr()->site_cnt, 2u);
	EXPECT_EQ(e.mgr()->peer, 1);
	ASSERT_EQ(e.open(home.path()), 0);
	REPMGR_REGION *r = e.mgr()->region;
	ASSERT_NE(r, nullptr);
	EXPECT_EQ(r->site_cnt, 2u);
	EXPECT_EQ(r->peer, 1);
	// After open: eids are handed back, old and new.
	EXPECT_EQ(e.add("a", 1, &eid), 0);
	EXPECT_EQ(eid, 0);
	EXPECT_EQ(e.add("c", 3, &eid, DB_REPMGR_PEER_SITE), 0);
	EXPECT_EQ(eid, 2);
	EXPECT_EQ(r->peer, 2);
	EXPECT_EQ(e.mgr()->peer, 2);
	EXPECT_EQ(e.mgr()->siteaddr_seq, r->siteaddr_seq);
	// Same host, other port, is another site; host strings match exactly.
	EXPECT_EQ(e.add("c", 4, &eid), 0);
	EXPECT_EQ(eid, 3);
	EXPECT_EQ(e.add("C", 3, &eid), 0);
	EXPECT_EQ(eid, 4);
	EXPECT_EQ(e.sites(), (SiteVec{{"a", 1}, {"b", 2}, {"c", 3}, {"c", 4},
	    {"C", 3}}));
	EXPECT_EQ(__repmgr_get_nsites(e.env()), 6u);
}

// Run body in a child process; its exit status is the test's verdict
// there (0 good); gtest assertions in the child are mapped to status 1.
template <typename F>
int
in_child(F body)
{
	pid_t pid = fork();
	if (pid == 0) {
		int rc = body();
		if (::testing::Test::HasFailure())
			rc = rc == 0 ? 1 : rc;
		_exit(rc);
	}
	int status = 0;
	EXPECT_EQ(waitpid(pid, &status, 0), pid);
	return (WIFEXITED(status) ? WEXITSTATUS(status) : 100);
}

TEST(RepmgrSite, TwoProcessesShareOneSiteList)
{
	TempDir home;
	SiteEnv first;
	ASSERT_EQ(first.dbenv->repmgr_set_local_site(first.dbenv, "me", 5000,
	    0), 0);
	ASSERT_EQ(first.add("a", 1), 0);
	ASSERT_EQ(first.add("b", 2), 0);
	ASSERT_EQ(first.open(home.path()), 0);

	// The second process knew b, x and a, in that order, and a as peer:
	// after joining it has the first process's eids, and x is appended.
	int rc = in_child([&]() -> int {
		SiteEnv second;
		if (second.dbenv->repmgr_set_local_site(second.dbenv, "me",
		    5000, 0) != 0 || second.add("b", 2) != 0 ||
		    second.add("x", 9) != 0 ||
		    second.add("a", 1, nullptr, DB_REPMGR_PEER_SITE) != 0)
			return (2);
		if (second.open(home.path()) != 0)
			return (3);
		EXPECT_EQ(second.sites(), (SiteVec{{"a", 1}, {"b", 2},
		    {"x", 9}}));
		EXPECT_EQ(second.mgr()->peer, 0);
		// A site added here later is seen by the other process.
		int eid = -1;
		EXPECT_EQ(second.add("y", 10, &eid), 0);
		EXPECT_EQ(eid, 3);
		return (0);
	});
	EXPECT_EQ(rc, 0);

	// The first process copies in what the second shared.
	EXPECT_TRUE(__repmgr_sites_stale(first.env()));
	EXPECT_EQ(first.sites(), (SiteVec{{"a", 1}, {"b", 2}, {"x", 9},
	    {"y", 10}}));
	EXPECT_EQ(first.mgr()->peer, 0);
	EXPECT_FALSE(__repmgr_sites_stale(first.env()));
	// And a site the first adds now gets the next eid, not a clash.
	int eid = -1;
	EXPECT_EQ(first.add("z", 11, &eid), 0);
	EXPECT_EQ(eid, 4);

	// A process with another local address may not join.
	rc = in_child([&]() -> int {
		SiteEnv third;
		if (third.dbenv->repmgr_set_local_site(third.dbenv, "me",
		    5001, 0) != 0)
			return (2);
		int ret = third.open(home.path());
		if (ret != EINVAL)
			return (3);
		return (third.cap.has_error("A mismatching local site address "
		    "has been set in the environment") ? 0 : 4);
	});
	EXPECT_EQ(rc, 0);

	// A process without one takes the environment's.
	rc = in_child([&]() -> int {
		SiteEnv fourth;
		if (fourth.open(home.path()) != 0)
			return (2);
		DB_REPMGR *m = fourth.mgr();
		return (m->my_addr.host != nullptr &&
		    strcmp(m->my_addr.host, "me") == 0 &&
		    m->my_addr.port == 5000 && m->site_cnt == 5 ? 0 : 3);
	});
	EXPECT_EQ(rc, 0);
}

TEST(RepmgrSite, TableGrowsByDoublingAndEidsStay)
{
	TempDir home;
	SiteEnv e;
	ASSERT_EQ(e.open(home.path()), 0);
	std::vector<uint32_t> maxes;
	for (unsigned i = 0; i < 25; ++i) {
		int eid = -1;
		std::string h = "h" + std::to_string(i);
		ASSERT_EQ(e.add(h.c_str(), 100 + i, &eid), 0);
		ASSERT_EQ(eid, (int)i);
		if (maxes.empty() || maxes.back() != e.mgr()->site_max)
			maxes.push_back(e.mgr()->site_max);
	}
	EXPECT_EQ(maxes, (std::vector<uint32_t>{10, 20, 40}));
	EXPECT_EQ(e.mgr()->region->site_max, 40u);
	for (unsigned i = 0; i < 25; ++i) {
		int eid = -1;
		std::string h = "h" + std::to_string(i);
		ASSERT_EQ(e.add(h.c_str(), 100 + i, &eid), 0);
		EXPECT_EQ(eid, (int)i);
	}
}

// Seconds between two retries' due times.
double
gap(const db_timespec &a, const db_timespec &b)
{
	return ((double)(b.tv_sec - a.tv_sec) +
	    (double)(b.tv_nsec - a.tv_nsec) / 1e9);
}

TEST(RepmgrSite, RetriesAreOrderedAndTheLaterAddressWaitsLonger)
{
	TempDir home;
	SiteEnv e;
	ASSERT_EQ(e.dbenv->rep_set_timeout(e.dbenv, DB_REP_CONNECTION_RETRY,
	    1000000), 0);
	ASSERT_EQ(e.dbenv->repmgr_set_local_site(e.dbenv, "b", 7, 0), 0);
	ASSERT_EQ(e.add("a", 7), 0);	// sorts before the local "b"
	ASSERT_EQ(e.add("c", 7), 0);	// sorts after it
	ASSERT_EQ(e.open(home.path()), 0);
	DB_REPMGR *m = e.mgr();
	ASSERT_EQ(__repmgr_lock(&m->mutex), 0);
	ASSERT_EQ(__repmgr_schedule_connection(e.env(), 1, 0), 0);
	ASSERT_EQ(__repmgr_schedule_connection(e.env(), 0, 0), 0);
	REPMGR_RETRY *ra = m->sites[0].ref.retry, *rc = m->sites[1].ref.retry;
	ASSERT_NE(ra, nullptr);
	ASSERT_NE(rc, nullptr);
	EXPECT_EQ(m->sites[0].state, (uint32_t)SITE_IDLE);
	// "c" is due 0.2 s after "a" (give the clock 50 ms between calls).
	double d = gap(ra->time, rc->time);
	EXPECT_GT(d, 0.15);
	EXPECT_LT(d, 0.25);
	EXPECT_EQ(TAILQ_FIRST(&m->retries), ra);
	// An immediate retry goes first and replaces the site's old one.
	ASSERT_EQ(__repmgr_schedule_connection(e.env(), 1, 1), 0);
	EXPECT_EQ(TAILQ_FIRST(&m->retries), m->sites[1].ref.retry);
	int n = 0;
	REPMGR_RETRY *r;
	TAILQ_FOREACH(r, &m->retries, entries)
		++n;
	EXPECT_EQ(n, 2);
	ASSERT_EQ(__repmgr_unlock(&m->mutex), 0);
}

TEST(RepmgrSite, ResolverTakesDottedQuadsAndTheAnyAddress)
{
	SiteEnv e;
	ADDRINFO *list = nullptr;
	EXPECT_EQ(__repmgr_resolve_address(e.env(), "h", 70000, 0, &list),
	    EINVAL);
	EXPECT_TRUE(e.cap.has_error("port 70000 larger than max port 65535"));
	EXPECT_EQ(list, nullptr);
	struct {
		const char *host;
		uint32_t addr;
	} cases[] = {
		{"127.0.0.1", 0x7f000001},
		{"10.1.2.3", 0x0a010203},
		{"", 0},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.host);
		ASSERT_EQ(__repmgr_resolve_address(e.env(), c.host, 6000, 1,
		    &list), 0);
		ASSERT_NE(list, nullptr);
		EXPECT_EQ(list->ai_family, AF_INET);
		const sockaddr_in *sin = (const sockaddr_in *)list->ai_addr;
		EXPECT_EQ(ntohl(sin->sin_addr.s_addr), c.addr);
		EXPECT_EQ(ntohs(sin->sin_port), 6000);
		__os_freeaddrinfo(e.env(), list);
		list = nullptr;
	}
	// A name that cannot be resolved is "unavailable", not a failure of
	// the call's arguments.
	EXPECT_EQ(__repmgr_resolve_address(e.env(), "no-such-host.invalid",
	    1, 0, &list), DB_REP_UNAVAIL);
}

TEST(RepmgrSite, SiteNamesAreFormattedAndCut)
{
	SiteEnv e;
	char buf[MAX_SITE_LOC_STRING];
	REPMGR_NETADDR a;
	memset(&a, 0, sizeof(a));
	a.host = (char *)"db1";
	a.port = 6000;
	EXPECT_STREQ(__repmgr_format_site(&a, buf), "site db1:6000");
	EXPECT_STREQ(__repmgr_format_eid(e.env(), 3, buf),
	    "(unidentified site)");
	std::string longname(400, 'x');
	a.host = (char *)longname.c_str();
	__repmgr_format_site(&a, buf);
	EXPECT_EQ(strlen(buf), (size_t)MAX_SITE_LOC_STRING - 1);
}

}  // namespace
