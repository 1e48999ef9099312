// The replication manager's statistics and site list: the counters and
// their reset, the printed text with and without sites, the status of
// each site, and the one-block list the application frees with one call.
#include "kdb_int.h"
#include "repmgr/repmgr_int.h"
#include "repmgr/repmgr_site.h"

#include "../support/storage_support.h"

#include <string>
#include <vector>

namespace {

using kvtest::Captured;
using kvtest::TempDir;

const uint32_t kOpenFlags = DB_CREATE | DB_INIT_LOCK | DB_INIT_LOG |
    DB_INIT_MPOOL | DB_INIT_TXN | DB_INIT_REP | DB_THREAD;

// The application's free, counting its calls.
int g_frees;
void
counting_free(void *p)
{
	if (p != nullptr)
		++g_frees;
	free(p);
}

struct StatEnv {
	TempDir home;
	Captured cap;
	DB_ENV *dbenv = nullptr;
	explicit StatEnv(bool open_it = true)
	{
		EXPECT_EQ(db_env_create(&dbenv, 0), 0);
		kvtest::capture_into(dbenv, &cap);
		EXPECT_EQ(dbenv->set_alloc(dbenv, malloc, realloc,
		    counting_free), 0);
		if (open_it)
			open();
	}
	void open()
	{
		(void)dbenv->set_cachesize(dbenv, 0, 2 * 1024 * 1024, 1);
		EXPECT_EQ(dbenv->open(dbenv, home.path().c_str(), kOpenFlags,
		    0), 0);
	}
	~StatEnv() { (void)dbenv->close(dbenv, 0); }
	REPMGR_REGION *region() { return __repmgr_handle(dbenv->env)->region; }
};

TEST(RepmgrStat, CountersAreCopiedAndReset)
{
	StatEnv e;
	ASSERT_NE(e.region(), nullptr);
	DB_REPMGR_STAT *sp = nullptr;
	e.region()->mstat.perm_failed = 1;
	e.region()->mstat.msgs_queued = 2;
	e.region()->mstat.msgs_dropped = 3;
	e.region()->mstat.connection_drop = 4;
	e.region()->mstat.connect_fail = 5;
	// Without reset twice the same; with reset the next copy is zero.
	for (uint32_t flags : {0u, (uint32_t)DB_STAT_RESET}) {
		ASSERT_EQ(e.dbenv->repmgr_stat(e.dbenv, &sp, flags), 0);
		ASSERT_NE(sp, nullptr);
		EXPECT_EQ(sp->perm_failed, 1u);
		EXPECT_EQ(sp->msgs_queued, 2u);
		EXPECT_EQ(sp->msgs_dropped, 3u);
		EXPECT_EQ(sp->connection_drop, 4u);
		EXPECT_EQ(sp->connect_fail, 5u);
		free(sp);
	}
	ASSERT_EQ(e.dbenv->repmgr_stat(e.dbenv, &sp, 0), 0);
	DB_REPMGR_STAT zero;
	memset(&zero, 0, sizeof(zero));
	EXPECT_EQ(memcmp(sp, &zero, sizeof(zero)), 0);
	free(sp);
	EXPECT_EQ(e.dbenv->repmgr_stat(e.dbenv, &sp, 0x2), EINVAL);
	EXPECT_EQ(e.dbenv->repmgr_stat_print(e.dbenv, 0x8), EINVAL);
}

TEST(RepmgrStat, RefusedWithoutReplicationRegion)
{
	// Before open and after an open without replication.
	for (int opened = 0; opened < 2; ++opened) {
		StatEnv e(false);
		if (opened) {
			ASSERT_EQ(e.dbenv->open(e.dbenv, e.home.path().c_str(),
			    DB_CREATE | DB_INIT_MPOOL, 0), 0);
		}
		DB_REPMGR_STAT *sp = nullptr;
		EXPECT_EQ(e.dbenv->repmgr_stat(e.dbenv, &sp, 0), EINVAL);
		EXPECT_EQ(e.dbenv->repmgr_stat_print(e.dbenv, 0), EINVAL);
		EXPECT_TRUE(e.cap.has_error("DB_ENV->repmgr_stat"));
		EXPECT_TRUE(e.cap.has_error("DB_ENV->repmgr_stat_print"));
		unsigned n = 9;
		DB_REPMGR_SITE *l = nullptr;
		EXPECT_EQ(e.dbenv->repmgr_site_list(e.dbenv, &n, &l),
		    opened ? EINVAL : 0);
	}
}

TEST(RepmgrStat, PrintGivesCountersThenSites)
{
	const std::vector<std::string> counters = {
		"7\tNumber of PERM messages not acknowledged",
		"0\tNumber of messages queued due to network delay",
		"0\tNumber of messages discarded due to queue length",
		"2\tNumber of existing connections dropped",
		"0\tNumber of failed new connection attempts",
	};
	{
		// No sites: the counters and nothing else; reset with 0x1.
		StatEnv e;
		e.region()->mstat.perm_failed = 7;
		e.region()->mstat.connection_drop = 2;
		ASSERT_EQ(e.dbenv->repmgr_stat_print(e.dbenv,
		    DB_STAT_RESET | DB_STAT_EVERYTHING), 0);
		EXPECT_EQ(e.cap.messages, counters);
		EXPECT_EQ(e.region()->mstat.perm_failed, 0u);
	}
	StatEnv e;
	ASSERT_EQ(e.dbenv->repmgr_add_remote_site(e.dbenv, "db1", 6000,
	    nullptr, 0), 0);
	ASSERT_EQ(e.dbenv->repmgr_add_remote_site(e.dbenv, "db2", 6001,
	    nullptr, 0), 0);
	e.region()->mstat.perm_failed = 7;
	e.region()->mstat.connection_drop = 2;
	ASSERT_EQ(e.dbenv->repmgr_stat_print(e.dbenv, 0), 0);
	std::vector<std::string> want = counters;
	want.push_back("=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=");
	want.push_back("DB_REPMGR site information:");
	// Not started: no status in the line.
	want.push_back("db1 (eid: 0, port: 6000)");
	want.push_back("db2 (eid: 1, port: 6001)");
	EXPECT_EQ(e.cap.messages, want);
	EXPECT_EQ(e.region()->mstat.perm_failed, 7u);
}

TEST(RepmgrStat, SiteListIsOneBlockWithNamesAfterTheEntries)
{
	StatEnv e;
	ASSERT_EQ(e.dbenv->repmgr_add_remote_site(e.dbenv, "a", 1, nullptr,
	    0), 0);
	ASSERT_EQ(e.dbenv->repmgr_add_remote_site(e.dbenv, "bb", 22, nullptr,
	    0), 0);
	unsigned n = 0;
	DB_REPMGR_SITE *l = nullptr;
	ASSERT_EQ(e.dbenv->repmgr_site_list(e.dbenv, &n, &l), 0);
	ASSERT_EQ(n, 2u);
	const char *names = (const char *)(l + 2);
	EXPECT_EQ(memcmp(names, "a\0bb\0", 5), 0);
	EXPECT_EQ(l[0].host, names);
	EXPECT_EQ(l[1].host, names + 2);
	EXPECT_EQ(l[0].eid, 0);
	EXPECT_EQ(l[1].port, 22u);
	EXPECT_EQ(l[0].status, 0u);
	EXPECT_EQ(l[1].status, 0u);

	// Once the manager runs, a site with a main connection is
	// connected and the others disconnected.
	DB_REPMGR *m = __repmgr_handle(e.dbenv->env);
	REPMGR_THREAD fake;
	memset(&fake, 0, sizeof(fake));
	m->selector = &fake;
	m->sites[1].state = SITE_CONNECTED;
	DB_REPMGR_SITE *l2 = nullptr;
	ASSERT_EQ(e.dbenv->repmgr_site_list(e.dbenv, &n, &l2), 0);
	m->sites[1].state = SITE_IDLE;
	m->selector = nullptr;
	EXPECT_EQ(l2[0].status, (uint32_t)DB_REPMGR_SITE_DISCONNECTED);
	EXPECT_EQ(l2[1].status, (uint32_t)DB_REPMGR_SITE_CONNECTED);

	// Each list is one block: one free each releases everything (the
	// sanitizer build reports any leak).
	g_frees = 0;
	counting_free(l);
	counting_free(l2);
	EXPECT_EQ(g_frees, 2);
}

TEST(RepmgrStat, PrintShowsConnectionStatus)
{
	StatEnv e;
	ASSERT_EQ(e.dbenv->repmgr_add_remote_site(e.dbenv, "db1", 6000,
	    nullptr, 0), 0);
	ASSERT_EQ(e.dbenv->repmgr_add_remote_site(e.dbenv, "db2", 6001,
	    nullptr, 0), 0);
	DB_REPMGR *m = __repmgr_handle(e.dbenv->env);
	REPMGR_THREAD fake;
	memset(&fake, 0, sizeof(fake));
	m->selector = &fake;
	m->sites[0].state = SITE_CONNECTED;
	ASSERT_EQ(e.dbenv->repmgr_stat_print(e.dbenv, 0), 0);
	m->sites[0].state = SITE_IDLE;
	m->selector = nullptr;
	EXPECT_TRUE(e.cap.has_message("db1 (eid: 0, port: 6000, connected)"));
	EXPECT_TRUE(e.cap.has_message(
	    "db2 (eid: 1, port: 6001, disconnected)"));
}

}  // namespace
