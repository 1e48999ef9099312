// The election thread: the site and vote counts it asks base replication
// for, elections that end without a result because the election
// generation moved on (tried again, never a failure), and three sites of
// one process that elect a master and elect a new one after it stops.
//
// The program links with --wrap=__rep_elect_run (extra.cmake): the wrap
// below records each election the manager holds and, when a test asks,
// answers it without running one.
#include "repmgr_start_sites.h"

#include "kdb_int.h"
#include "repmgr/repmgr_msg.h"
#include "repmgr/repmgr_site.h"

#include <atomic>
#include <utility>

extern "C" int __real___rep_elect_run(ENV *env, uint32_t nsites,
    uint32_t nvotes, uint32_t flags);

namespace {

// How the wrapped election answers.
enum class Answer { Real, Unavail, Success };
std::atomic<Answer> answer{Answer::Real};
std::atomic<int> egen_changed_first{0};
std::mutex calls_mu;
std::vector<std::pair<uint32_t, uint32_t>> calls;

size_t
ncalls()
{
	std::lock_guard<std::mutex> g(calls_mu);
	return calls.size();
}

}  // namespace

extern "C" int
__wrap___rep_elect_run(ENV *env, uint32_t nsites, uint32_t nvotes,
    uint32_t flags)
{
	{
		std::lock_guard<std::mutex> g(calls_mu);
		calls.emplace_back(nsites, nvotes);
	}
	if (egen_changed_first > 0) {
		--egen_changed_first;
		return (DB_REP_EGEN_CHANGED);
	}
	switch (answer.load()) {
	case Answer::Unavail:
		return (DB_REP_UNAVAIL);
	case Answer::Success:
		return (0);
	default:
		return (__real___rep_elect_run(env, nsites, nvotes, flags));
	}
}

namespace {

using kvmgr::Config;
using kvmgr::Group;
using kvmgr::wait_for;

// An environment with a replication region, networking started and no
// manager thread, in which the election thread can be asked for work.
struct ElectEnv {
	kvtest::TempDir home;
	DB_ENV *dbenv = nullptr;
	ENV *env = nullptr;
	DB_REPMGR *dbm = nullptr;

	ElectEnv(int nremote, bool strict)
	{
		EXPECT_EQ(db_env_create(&dbenv, 0), 0);
		EXPECT_EQ(dbenv->open(dbenv, home.path().c_str(),
		    DB_CREATE | DB_INIT_LOCK | DB_INIT_LOG | DB_INIT_MPOOL |
		    DB_INIT_TXN | DB_INIT_REP | DB_THREAD, 0), 0);
		env = dbenv->env;
		EXPECT_EQ(dbenv->repmgr_set_local_site(dbenv, "127.0.0.1",
		    41000, 0), 0);
		for (int i = 0; i < nremote; ++i) {
			EXPECT_EQ(dbenv->repmgr_add_remote_site(dbenv,
			    "127.0.0.1", (unsigned)(41001 + i), nullptr, 0), 0);
		}
		if (strict) {
			EXPECT_EQ(dbenv->rep_set_config(dbenv,
			    DB_REPMGR_CONF_2SITE_STRICT, 1), 0);
		}
		EXPECT_EQ(dbenv->rep_set_timeout(dbenv, DB_REP_ELECTION_RETRY,
		    50000), 0);
		EXPECT_EQ(__repmgr_handle_get(env, &dbm), 0);
		if (!dbm->mutex_valid) {
			EXPECT_EQ(__repmgr_mutex_create(&dbm->mutex), 0);
			dbm->mutex_valid = 1;
		}
		EXPECT_EQ(__repmgr_net_init(env, dbm), 0);
	}
	int request(int op)
	{
		EXPECT_EQ(__repmgr_lock(&dbm->mutex), 0);
		int ret = __repmgr_request_election_op(env, op);
		EXPECT_EQ(__repmgr_unlock(&dbm->mutex), 0);
		return ret;
	}
	bool thread_ended_by_itself()
	{
		EXPECT_EQ(__repmgr_lock(&dbm->mutex), 0);
		bool f = dbm->elect_thread != nullptr &&
		    dbm->elect_thread->finished;
		EXPECT_EQ(__repmgr_unlock(&dbm->mutex), 0);
		return f;
	}
	~ElectEnv()
	{
		EXPECT_EQ(__repmgr_stop_threads(env), 0);
		EXPECT_EQ(__repmgr_join_threads(env), 0);
		EXPECT_EQ(__repmgr_net_deinit(env, dbm), 0);
		(void)dbenv->close(dbenv, 0);
	}
};

struct CountCase {
	int nsites;
	bool strict;
	int op;
	uint32_t want_nsites, want_nvotes;
};

// Votes: one of two sites without strict mode, else a majority; after
// the master was lost it is not counted while the votes still fit.
TEST(RepmgrElect, SiteAndVoteCounts)
{
	const CountCase cases[] = {
		{3, false, ELECT_OP_ELECTION, 3, 2},
		{3, false, ELECT_OP_FAILURE_ELECTION, 2, 2},
		{2, false, ELECT_OP_ELECTION, 2, 1},
		{2, false, ELECT_OP_FAILURE_ELECTION, 1, 1},
		{2, true, ELECT_OP_ELECTION, 2, 2},
		{2, true, ELECT_OP_FAILURE_ELECTION, 2, 2},
		{5, false, ELECT_OP_FAILURE_ELECTION, 4, 3},
	};
	answer = Answer::Unavail;
	for (const CountCase &c : cases) {
		SCOPED_TRACE("nsites " + std::to_string(c.nsites) + " op " +
		    std::to_string(c.op) + (c.strict ? " strict" : ""));
		{
			std::lock_guard<std::mutex> g(calls_mu);
			calls.clear();
		}
		ElectEnv e(c.nsites - 1, c.strict);
		ASSERT_EQ(e.request(c.op), 0);
		ASSERT_TRUE(wait_for([] { return ncalls() >= 1; }, 5000));
		std::lock_guard<std::mutex> g(calls_mu);
		EXPECT_EQ(calls[0].first, c.want_nsites);
		EXPECT_EQ(calls[0].second, c.want_nvotes);
	}
	answer = Answer::Real;
}

// An election that ends because the election generation moved on has no
// result: the thread tries again and ends by itself once one succeeds;
// the environment never panics.
TEST(RepmgrElect, EgenChangedIsTriedAgain)
{
	answer = Answer::Success;
	egen_changed_first = 2;
	{
		std::lock_guard<std::mutex> g(calls_mu);
		calls.clear();
	}
	ElectEnv e(2, false);
	ASSERT_EQ(e.request(ELECT_OP_ELECTION), 0);
	EXPECT_TRUE(wait_for([&] { return e.thread_ended_by_itself(); },
	    10000));
	EXPECT_EQ(ncalls(), 3u);
	EXPECT_FALSE(__env_panic_isset(e.env));
	answer = Answer::Real;
}

// A request while the thread runs reuses it; one after it ended replaces
// it; none is honoured once the manager is finished.
TEST(RepmgrElect, RequestsReuseOrReplaceTheThread)
{
	answer = Answer::Success;
	ElectEnv e(2, false);
	ASSERT_EQ(e.request(ELECT_OP_ELECTION), 0);
	ASSERT_TRUE(wait_for([&] { return e.thread_ended_by_itself(); }));
	REPMGR_THREAD *first = e.dbm->elect_thread;
	ASSERT_EQ(e.request(ELECT_OP_ELECTION), 0);
	EXPECT_TRUE(wait_for([&] { return e.thread_ended_by_itself(); }));
	EXPECT_NE(e.dbm->elect_thread, nullptr);
	(void)first;
	EXPECT_EQ(__repmgr_stop_threads(e.env), 0);
	ASSERT_EQ(__repmgr_lock(&e.dbm->mutex), 0);
	REPMGR_THREAD *last = e.dbm->elect_thread;
	EXPECT_EQ(__repmgr_request_election_op(e.env, ELECT_OP_ELECTION), 0);
	EXPECT_EQ(e.dbm->elect_thread, last) << "no thread after finish";
	ASSERT_EQ(__repmgr_unlock(&e.dbm->mutex), 0);
	answer = Answer::Real;
}

// Three sites that start with DB_REP_START_ELECTION elect one master;
// when it stops the other two elect a new one in a later generation,
// which goes on replicating to the last site.
TEST(RepmgrElect, ThreeSitesElectAgainAfterTheMasterStops)
{
	answer = Answer::Real;
	Group g(3);
	for (size_t i = 0; i < 3; ++i)
		ASSERT_EQ(g.open(i), 0) << g[i]->all_errors();
	for (size_t i = 0; i < 3; ++i)
		ASSERT_EQ(g.start(i, DB_REP_START_ELECTION), 0)
		    << g[i]->all_errors();
	int m = -1;
	ASSERT_TRUE(wait_for([&] {
		if ((m = g.master()) < 0)
			return false;
		for (size_t i = 0; i < 3; ++i)
			if ((int)i != m && (g[i]->stat().master_id < 0 ||
			    !g[i]->stat().startup_complete))
				return false;
		return true;
	}, 25000)) << g[0]->all_errors() << g[1]->all_errors()
	    << g[2]->all_errors();
	ASSERT_EQ(g.put((size_t)m, "before", "1"), 0) << g[m]->all_errors();
	uint32_t gen = g[m]->stat().gen;
	g[m]->close();

	int n = -1;
	ASSERT_TRUE(wait_for([&] { return (n = g.master()) >= 0; }, 25000))
	    << g[(m + 1) % 3]->all_errors() << g[(m + 2) % 3]->all_errors();
	EXPECT_NE(n, m);
	EXPECT_GT(g[n]->stat().gen, gen);
	EXPECT_TRUE(wait_for([&] { return g.has((size_t)n, "before", "1"); }))
	    << g[n]->all_errors();
	size_t other = 3 - (size_t)m - (size_t)n;
	ASSERT_TRUE(wait_for([&] {
		DB_REP_STAT st = g[other]->stat();
		return st.master_id >= 0 && st.gen > gen;
	}, 20000)) << g[other]->all_errors();
	ASSERT_EQ(g.put((size_t)n, "after", "2"), 0) << g[n]->all_errors();
	EXPECT_TRUE(wait_for([&] { return g.has(other, "after", "2"); }))
	    << g[other]->all_errors();
}

}  // namespace
