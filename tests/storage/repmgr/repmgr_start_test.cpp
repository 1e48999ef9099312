// Starting and stopping the replication manager: the checks of
// DB_ENV->repmgr_start and of the acknowledgement-policy methods, a
// master and clients of one process that start, replicate and close, the
// second handle of an environment that joins as a subordinate, the
// manager that becomes master only once rep_start made it one, and
// refused input that drops its connection without ending a message
// thread.
#include "repmgr_start_sites.h"

#include "kdb_int.h"
#include "repmgr/repmgr_msg.h"
#include "repmgr/repmgr_site.h"

namespace {

using kvmgr::Config;
using kvmgr::Group;
using kvmgr::Site;
using kvmgr::wait_for;

struct StartCase {
	const char *name;
	std::function<void(DB_ENV *)> before;	// After open, before start.
	uint32_t open_flags;
	bool local_site;
	int nthreads;
	uint32_t flags;
	int ret;
	const char *message;
};

const uint32_t kRepOpen = DB_CREATE | DB_INIT_LOCK | DB_INIT_LOG |
    DB_INIT_MPOOL | DB_INIT_TXN | DB_INIT_REP | DB_THREAD;

TEST(RepmgrStart, ChecksComeFirstAndLeaveNothingStarted)
{
	const StartCase cases[] = {
		{"flags 3", {}, kRepOpen, true, 1, 3, EINVAL,
		    "repmgr_start: unrecognized flags parameter value"},
		{"no replication", {}, kRepOpen & ~(uint32_t)DB_INIT_REP, false,
		    1, DB_REP_MASTER, EINVAL, "DB_ENV->repmgr_start"},
		{"no DB_THREAD", {}, kRepOpen & ~(uint32_t)DB_THREAD, true, 1,
		    DB_REP_MASTER, EINVAL,
		    "Replication Manager needs an environment with DB_THREAD"},
		{"base replication application",
		    [](DB_ENV *env) {
			ASSERT_EQ(env->rep_set_transport(env, 1,
			    [](DB_ENV *, const DBT *, const DBT *,
			    const DB_LSN *, int, uint32_t) { return 0; }), 0);
		    },
		    kRepOpen, false, 1, DB_REP_MASTER, EINVAL,
		    "DB_ENV->repmgr_start: cannot call from base replication "
		    "application"},
		{"no local site", {}, kRepOpen, false, 1, DB_REP_CLIENT, EINVAL,
		    "repmgr_set_local_site must be called before repmgr_start"},
		{"listener without threads", {}, kRepOpen, true, 0,
		    DB_REP_MASTER, EINVAL,
		    "repmgr_start: nthreads parameter must be >= 1"},
	};
	for (const StartCase &c : cases) {
		SCOPED_TRACE(c.name);
		Site s;
		s.home = std::make_unique<kvtest::TempDir>();
		ASSERT_EQ(db_env_create(&s.env, 0), 0);
		s.env->app_private = &s;
		s.env->set_errcall(s.env, kvmgr::site_errcall);
		ASSERT_EQ(s.env->open(s.env, s.home->path().c_str(),
		    c.open_flags, 0), 0);
		if (c.before)
			c.before(s.env);
		int port = kvmgr::free_port();
		if (c.local_site) {
			ASSERT_EQ(s.env->repmgr_set_local_site(s.env,
			    "127.0.0.1", (unsigned)port, 0), 0);
		}
		EXPECT_EQ(s.env->repmgr_start(s.env, c.nthreads, c.flags),
		    c.ret);
		EXPECT_TRUE(s.has_error(c.message)) << s.all_errors();
		if (c.open_flags == kRepOpen && c.local_site) {
			// Nothing was started: a correct start works now.
			EXPECT_EQ(s.env->repmgr_start(s.env, 1, DB_REP_MASTER),
			    0) << s.all_errors();
			EXPECT_TRUE(s.is_master());
			// And a second one is refused.
			EXPECT_EQ(s.env->repmgr_start(s.env, 1, DB_REP_MASTER),
			    EINVAL);
			EXPECT_TRUE(s.has_error("DB_ENV->repmgr_start may not "
			    "be called more than once"));
		}
	}
}

TEST(RepmgrStart, AckPolicyMethods)
{
	Site s;
	s.home = std::make_unique<kvtest::TempDir>();
	ASSERT_EQ(db_env_create(&s.env, 0), 0);
	s.env->app_private = &s;
	s.env->set_errcall(s.env, kvmgr::site_errcall);
	int policy = 0;
	ASSERT_EQ(s.env->repmgr_get_ack_policy(s.env, &policy), 0);
	EXPECT_EQ(policy, DB_REPMGR_ACKS_QUORUM);
	for (int bad : {0, 7}) {
		EXPECT_EQ(s.env->repmgr_set_ack_policy(s.env, bad), EINVAL);
		EXPECT_TRUE(s.has_error(
		    "unknown ack_policy in DB_ENV->repmgr_set_ack_policy"));
	}
	for (int p = DB_REPMGR_ACKS_ALL; p <= DB_REPMGR_ACKS_QUORUM; ++p) {
		ASSERT_EQ(s.env->repmgr_set_ack_policy(s.env, p), 0);
		ASSERT_EQ(s.env->repmgr_get_ack_policy(s.env, &policy), 0);
		EXPECT_EQ(policy, p);
	}
	// The policy makes this a manager application.
	EXPECT_NE(s.env->rep_set_transport(s.env, 1,
	    [](DB_ENV *, const DBT *, const DBT *, const DB_LSN *, int,
	    uint32_t) { return 0; }), 0);

	// The DB_CONFIG line sets it too.
	Site c;
	c.home = std::make_unique<kvtest::TempDir>();
	FILE *f = fopen(c.home->file("DB_CONFIG").c_str(), "w");
	ASSERT_NE(f, nullptr);
	fputs("repmgr_set_ack_policy db_repmgr_acks_one_peer\n", f);
	fclose(f);
	ASSERT_EQ(db_env_create(&c.env, 0), 0);
	c.env->app_private = &c;
	c.env->set_errcall(c.env, kvmgr::site_errcall);
	ASSERT_EQ(c.env->open(c.env, c.home->path().c_str(), kRepOpen, 0), 0)
	    << c.all_errors();
	ASSERT_EQ(c.env->repmgr_get_ack_policy(c.env, &policy), 0);
	EXPECT_EQ(policy, DB_REPMGR_ACKS_ONE_PEER);

	// Opened without replication, both methods are refused.
	Site t;
	t.home = std::make_unique<kvtest::TempDir>();
	ASSERT_EQ(db_env_create(&t.env, 0), 0);
	t.env->app_private = &t;
	t.env->set_errcall(t.env, kvmgr::site_errcall);
	ASSERT_EQ(t.env->open(t.env, t.home->path().c_str(),
	    kRepOpen & ~(uint32_t)DB_INIT_REP, 0), 0);
	EXPECT_NE(t.env->repmgr_set_ack_policy(t.env, 3), 0);
	EXPECT_NE(t.env->repmgr_get_ack_policy(t.env, &policy), 0);
	EXPECT_TRUE(t.has_error("DB_ENV->repmgr_get_ack_policy"));
}

// Three sites of one process: a master and two clients start, the
// clients find the master and apply its commits, and all close cleanly.
TEST(RepmgrStart, MasterAndClientsStartReplicateAndStop)
{
	Group g(3);
	for (size_t i = 0; i < 3; ++i)
		ASSERT_EQ(g.open(i), 0) << g[i]->all_errors();
	ASSERT_EQ(g.start(0, DB_REP_MASTER), 0) << g[0]->all_errors();
	ASSERT_EQ(g.start(1, DB_REP_CLIENT, 1), 0) << g[1]->all_errors();
	ASSERT_EQ(g.start(2, DB_REP_CLIENT, 3), 0) << g[2]->all_errors();
	EXPECT_EQ(g.master(), 0);
	for (size_t i = 1; i < 3; ++i)
		ASSERT_TRUE(wait_for([&] {
			DB_REP_STAT st = g[i]->stat();
			return st.startup_complete && st.master_id >= 0;
		})) << g[i]->all_errors();
	for (int k = 0; k < 20; ++k)
		ASSERT_EQ(g.put(0, "key" + std::to_string(k), "value"), 0)
		    << g[0]->all_errors();
	for (size_t i = 1; i < 3; ++i)
		EXPECT_TRUE(wait_for([&] { return g.has(i, "key19", "value"); }))
		    << g[i]->all_errors();
	EXPECT_EQ(g[0]->perm_failed(), 0u);
	// The master's manager knows itself as master, each client the
	// master.
	DB_REPMGR *dbm = __repmgr_handle(g[0]->env->env);
	ASSERT_NE(dbm, nullptr);
	EXPECT_EQ(dbm->master_eid, REPMGR_EID_SELF);
	for (size_t i = 2; i >= 1; --i) {
		g[i]->close();
		EXPECT_FALSE(g[i]->has_error("failed")) << g[i]->all_errors();
		EXPECT_FALSE(g[i]->has_error("PANIC")) << g[i]->all_errors();
	}
	g[0]->close();
	EXPECT_FALSE(g[0]->has_error("PANIC")) << g[0]->all_errors();
}

// A second handle of the same environment in the same process is not the
// listener: its start answers DB_REP_IGNORE and starts no message threads.
TEST(RepmgrStart, SecondHandleOfAnEnvironmentIsSubordinate)
{
	Group g(2);
	for (size_t i = 0; i < 2; ++i)
		ASSERT_EQ(g.open(i), 0) << g[i]->all_errors();
	ASSERT_EQ(g.start(0, DB_REP_MASTER), 0) << g[0]->all_errors();
	ASSERT_EQ(g.start(1, DB_REP_CLIENT), 0) << g[1]->all_errors();

	Site sub;
	ASSERT_EQ(db_env_create(&sub.env, 0), 0);
	sub.env->app_private = &sub;
	sub.env->set_errcall(sub.env, kvmgr::site_errcall);
	ASSERT_EQ(sub.env->open(sub.env, g[0]->home->path().c_str(),
	    kRepOpen & ~(uint32_t)DB_CREATE, 0), 0) << sub.all_errors();
	ASSERT_EQ(sub.env->repmgr_set_local_site(sub.env, "127.0.0.1",
	    (unsigned)g[0]->port, 0), 0) << sub.all_errors();
	EXPECT_EQ(sub.env->repmgr_start(sub.env, 0, DB_REP_CLIENT),
	    DB_REP_IGNORE) << sub.all_errors();
	DB_REPMGR *dbm = __repmgr_handle(sub.env->env);
	ASSERT_NE(dbm, nullptr);
	EXPECT_EQ(dbm->nthreads, 0);
	EXPECT_EQ(dbm->listen_fd, REPMGR_INVALID_SOCKET);
	EXPECT_NE(dbm->selector, nullptr);

	// Its own commits go out on its own connections and are
	// acknowledged to it there.
	ASSERT_TRUE(wait_for([&] { return g[1]->stat().startup_complete; }))
	    << g[1]->all_errors();
	ASSERT_EQ(g.put(0, "first", "1"), 0) << g[0]->all_errors();
	ASSERT_TRUE(wait_for([&] { return g.has(1, "first", "1"); }));
	ASSERT_TRUE(wait_for([&] {
		EXPECT_EQ(__repmgr_lock(&dbm->mutex), 0);
		bool up = false;
		for (uint32_t e = 0; e < dbm->site_cnt; ++e)
			up |= dbm->sites[e].state == SITE_CONNECTED &&
			    dbm->sites[e].ref.conn != nullptr &&
			    dbm->sites[e].ref.conn->state == CONN_READY;
		EXPECT_EQ(__repmgr_unlock(&dbm->mutex), 0);
		return up;
	})) << sub.all_errors();
	uint64_t failed = g[0]->perm_failed();
	DB *dbp = nullptr;
	ASSERT_EQ(db_create(&dbp, sub.env, 0), 0);
	ASSERT_EQ(dbp->open(dbp, nullptr, "data.db", nullptr, DB_BTREE,
	    DB_AUTO_COMMIT, 0), 0) << sub.all_errors();
	DBT k, d;
	memset(&k, 0, sizeof(k));
	memset(&d, 0, sizeof(d));
	char key[] = "from-sub", val[] = "2";
	k.data = key;
	k.size = (uint32_t)strlen(key);
	d.data = val;
	d.size = 1;
	EXPECT_EQ(dbp->put(dbp, nullptr, &k, &d, DB_AUTO_COMMIT), 0)
	    << sub.all_errors();
	EXPECT_EQ(dbp->close(dbp, 0), 0);
	EXPECT_TRUE(wait_for([&] { return g.has(1, "from-sub", "2"); }))
	    << g[1]->all_errors();
	EXPECT_EQ(g[0]->perm_failed(), failed) << "the subordinate's commit "
	    "was not acknowledged";
	sub.close();
	EXPECT_TRUE(g[0]->is_master());
}

// A handle of a master's environment that never starts the manager, and
// writes: its first log record joins it to the manager the environment
// runs (a select thread, no listen socket), and its commits reach the
// client and are acknowledged to it.
TEST(RepmgrStart, WriterWithoutATransportJoinsTheRunningManager)
{
	Group g(2);
	for (size_t i = 0; i < 2; ++i)
		ASSERT_EQ(g.open(i), 0) << g[i]->all_errors();
	ASSERT_EQ(g.start(0, DB_REP_MASTER), 0) << g[0]->all_errors();
	ASSERT_EQ(g.start(1, DB_REP_CLIENT), 0) << g[1]->all_errors();
	ASSERT_TRUE(wait_for([&] { return g[1]->stat().startup_complete; }))
	    << g[1]->all_errors();
	ASSERT_EQ(g.put(0, "first", "1"), 0) << g[0]->all_errors();
	ASSERT_TRUE(wait_for([&] { return g.has(1, "first", "1"); }));

	Site w;
	ASSERT_EQ(db_env_create(&w.env, 0), 0);
	w.env->app_private = &w;
	w.env->set_errcall(w.env, kvmgr::site_errcall);
	ASSERT_EQ(w.env->open(w.env, g[0]->home->path().c_str(),
	    kRepOpen & ~(uint32_t)DB_CREATE, 0), 0) << w.all_errors();
	DB_REPMGR *dbm = __repmgr_handle(w.env->env);
	ASSERT_NE(dbm, nullptr);
	EXPECT_EQ(dbm->selector, nullptr);

	DB *dbp = nullptr;
	ASSERT_EQ(db_create(&dbp, w.env, 0), 0);
	ASSERT_EQ(dbp->open(dbp, nullptr, "data.db", nullptr, DB_BTREE,
	    DB_AUTO_COMMIT, 0), 0) << w.all_errors();
	EXPECT_NE(dbm->selector, nullptr) << "the write did not join";
	EXPECT_EQ(dbm->listen_fd, REPMGR_INVALID_SOCKET);
	EXPECT_EQ(dbm->nthreads, 0);
	// The join connects to the client in the background; a commit sent
	// before the connection is up is lost to the client until the next
	// record shows it the gap, and nothing is written after this one.
	EXPECT_TRUE(wait_for([&] {
		unsigned int n = 0;
		DB_REPMGR_SITE *list = nullptr;
		bool up = false;
		if (w.env->repmgr_site_list(w.env, &n, &list) != 0)
			return (false);
		for (unsigned int i = 0; i < n; ++i)
			up = up || list[i].status == DB_REPMGR_SITE_CONNECTED;
		free(list);
		return (up);
	})) << w.all_errors();
	DBT k, d;
	memset(&k, 0, sizeof(k));
	memset(&d, 0, sizeof(d));
	char key[] = "from-writer", val[] = "3";
	k.data = key;
	k.size = (uint32_t)strlen(key);
	d.data = val;
	d.size = 1;
	EXPECT_EQ(dbp->put(dbp, nullptr, &k, &d, DB_AUTO_COMMIT), 0)
	    << w.all_errors();
	EXPECT_EQ(dbp->close(dbp, 0), 0);
	// The writer's first records may go out before its connections
	// exist; the client asks for what it missed when later records
	// come, paced, so the master goes on committing now and then.
	int polls = 0;
	EXPECT_TRUE(wait_for([&] {
		if (++polls % 10 == 0)
			(void)g.put(0, "nudge", std::to_string(polls));
		return g.has(1, "from-writer", "3");
	})) << g[1]->all_errors() << w.all_errors();
	w.close();
	EXPECT_FALSE(w.has_error("PANIC")) << w.all_errors();
	EXPECT_TRUE(g[0]->is_master());
}

// The failure check clears the listener of a process the application
// reports dead, so that another process's start becomes the listener.
TEST(RepmgrStart, DeadListenerIsForgottenByTheFailureCheck)
{
	Site s;
	s.home = std::make_unique<kvtest::TempDir>();
	ASSERT_EQ(db_env_create(&s.env, 0), 0);
	s.env->app_private = &s;
	s.env->set_errcall(s.env, kvmgr::site_errcall);
	// Only the process the test names dead is dead.
	static db_pid_t dead;
	dead = 0;
	ASSERT_EQ(s.env->set_thread_count(s.env, 20), 0);
	ASSERT_EQ(s.env->set_isalive(s.env, [](DB_ENV *, db_pid_t pid,
	    db_threadid_t, uint32_t) { return pid == dead ? 0 : 1; }), 0);
	ASSERT_EQ(s.env->open(s.env, s.home->path().c_str(), kRepOpen, 0), 0)
	    << s.all_errors();
	ASSERT_EQ(s.env->repmgr_set_local_site(s.env, "127.0.0.1",
	    (unsigned)kvmgr::free_port(), 0), 0);
	ASSERT_EQ(s.env->repmgr_start(s.env, 1, DB_REP_MASTER), 0)
	    << s.all_errors();
	DB_REPMGR *dbm = __repmgr_handle(s.env->env);
	ASSERT_NE(dbm, nullptr);
	ASSERT_NE(dbm->region, nullptr);
	EXPECT_EQ(dbm->region->listener, getpid());
	EXPECT_EQ(s.env->failchk(s.env, 0), 0) << s.all_errors();
	EXPECT_EQ(dbm->region->listener, getpid()) << "a live listener stays";

	// Another process had been the listener and died.
	dead = getpid() + 100000;
	dbm->region->listener = (pid_t)dead;
	EXPECT_EQ(s.env->failchk(s.env, 0), 0) << s.all_errors();
	EXPECT_EQ(dbm->region->listener, 0);
	dead = 0;
}

// rep_start may decline a role change while another thread is making
// one; the manager then does not call itself master.
TEST(RepmgrStart, MasterOnlyOnceRepStartMadeIt)
{
	Site s;
	s.home = std::make_unique<kvtest::TempDir>();
	ASSERT_EQ(db_env_create(&s.env, 0), 0);
	s.env->app_private = &s;
	s.env->set_errcall(s.env, kvmgr::site_errcall);
	ASSERT_EQ(s.env->open(s.env, s.home->path().c_str(), kRepOpen, 0), 0);
	ASSERT_EQ(s.env->repmgr_set_local_site(s.env, "127.0.0.1",
	    (unsigned)kvmgr::free_port(), 0), 0);
	ENV *env = s.env->env;
	DB_REPMGR *dbm = nullptr;
	ASSERT_EQ(__repmgr_handle_get(env, &dbm), 0);
	if (!dbm->mutex_valid) {
		ASSERT_EQ(__repmgr_mutex_create(&dbm->mutex), 0);
		dbm->mutex_valid = 1;
	}
	REP *rep = env->rep_handle->region;

	// Another thread is inside rep_start.
	ASSERT_EQ(__rep_region_lock(env, rep), 0);
	F_SET(rep, REP_F_INREPSTART);
	ASSERT_EQ(__rep_region_unlock(env, rep), 0);
	EXPECT_EQ(__repmgr_take_mastership(env), DB_REP_UNAVAIL);
	EXPECT_EQ(dbm->master_eid, DB_EID_INVALID);
	EXPECT_FALSE(F_ISSET(rep, REP_F_MASTER));

	ASSERT_EQ(__rep_region_lock(env, rep), 0);
	F_CLR(rep, REP_F_INREPSTART);
	ASSERT_EQ(__rep_region_unlock(env, rep), 0);
	EXPECT_EQ(__repmgr_take_mastership(env), 0) << s.all_errors();
	EXPECT_EQ(dbm->master_eid, REPMGR_EID_SELF);
	EXPECT_TRUE(F_ISSET(rep, REP_F_MASTER));
}

// A 36-byte control header of message version 5 in network order.
std::string
control_bytes(uint32_t rep_version, uint32_t log_version, uint32_t rectype,
    uint32_t gen, uint32_t ctlflags)
{
	uint32_t f[9] = {rep_version, log_version, 1, 28, rectype, gen, 0, 0,
	    ctlflags};
	std::string s;
	for (uint32_t v : f)
		for (int sh = 24; sh >= 0; sh -= 8)
			s.push_back((char)(v >> sh & 0xff));
	return s;
}

// Hand a message to the client's message threads as if its master's
// connection had delivered it.
void
inject(ENV *env, int eid, const std::string &control)
{
	DB_REPMGR *dbm = __repmgr_handle(env);
	ASSERT_NE(dbm, nullptr);
	REPMGR_MESSAGE *m = nullptr;
	size_t size = sizeof(*m) + control.size();
	ASSERT_EQ(__os_calloc(env, 1, size, &m), 0);
	m->originating_eid = eid;
	m->alloc_size = size;
	m->control.data = (uint8_t *)(m + 1);
	m->control.size = (uint32_t)control.size();
	memcpy(m->control.data, control.data(), control.size());
	ASSERT_EQ(__repmgr_lock(&dbm->mutex), 0);
	EXPECT_EQ(__repmgr_queue_put(env, m), 0);
	ASSERT_EQ(__repmgr_unlock(&dbm->mutex), 0);
}

// Messages base replication refuses (an old version, an unknown type, a
// lease flag on a site without leases) are reported and drop the
// connection they came on; the message threads go on, the environment
// does not panic, and the site keeps applying its master's records.  The
// messages come from the other client, so that the drop does not also
// make the client hold an election.
TEST(RepmgrStart, RefusedMessagesDropTheirConnectionOnly)
{
	struct Bad {
		const char *name;
		std::string control;
		const char *message;
	};
	const Bad bad[] = {
		{"old version", control_bytes(2, 16, 1, 1, 0),
		    "unsupported old replication message version"},
		{"unknown type", control_bytes(5, 16, 99, 1, 0),
		    "unknown replication message"},
		{"lease flag", control_bytes(5, 16, 1, 1, 0x10),
		    "Inconsistent lease configuration"},
	};
	Group g(3);
	for (size_t i = 0; i < 3; ++i)
		ASSERT_EQ(g.open(i), 0) << g[i]->all_errors();
	ASSERT_EQ(g.start(0, DB_REP_MASTER), 0) << g[0]->all_errors();
	ASSERT_EQ(g.start(1, DB_REP_CLIENT, 1), 0) << g[1]->all_errors();
	ASSERT_EQ(g.start(2, DB_REP_CLIENT, 1), 0) << g[2]->all_errors();
	for (size_t i = 1; i < 3; ++i)
		ASSERT_TRUE(wait_for([&] {
			return g[i]->stat().startup_complete;
		})) << g[i]->all_errors();
	ENV *cenv = g[1]->env->env;
	DB_REPMGR *cdbm = __repmgr_handle(cenv);
	int peer = -1;
	for (uint32_t e = 0; e < cdbm->site_cnt; ++e)
		if (cdbm->sites[e].net_addr.port == (uint16_t)g[2]->port)
			peer = (int)e;
	ASSERT_GE(peer, 0);
	int k = 0;
	for (const Bad &b : bad) {
		SCOPED_TRACE(b.name);
		inject(cenv, peer, b.control);
		EXPECT_TRUE(wait_for([&] {
			return g[1]->has_error(b.message);
		})) << g[1]->all_errors();
		EXPECT_FALSE(__env_panic_isset(cenv));
		// The client's one message thread still runs.
		std::string key = "after" + std::to_string(k++);
		ASSERT_EQ(g.put(0, key, "v"), 0) << g[0]->all_errors();
		EXPECT_TRUE(wait_for([&] { return g.has(1, key, "v"); }))
		    << g[1]->all_errors();
	}
	EXPECT_FALSE(__env_panic_isset(cenv));
	EXPECT_TRUE(g[0]->is_master());
}

// A client that may not initialise itself from a master whose log it
// lacks (DB_REP_CONF_NOAUTOINIT) hears DB_REP_JOIN_FAILURE from base
// replication: it is reported, and the message thread goes on.
TEST(RepmgrStart, JoinFailureLeavesTheMessageThreadRunning)
{
	Group g(2);
	ASSERT_EQ(g.open(0), 0) << g[0]->all_errors();
	ASSERT_EQ(g.open(1, Config(), [](DB_ENV *env) {
		ASSERT_EQ(env->rep_set_config(env, DB_REP_CONF_NOAUTOINIT, 1),
		    0);
	}), 0) << g[1]->all_errors();
	ASSERT_EQ(g.start(0, DB_REP_MASTER), 0) << g[0]->all_errors();
	ASSERT_EQ(g.put(0, "k", "v"), 0) << g[0]->all_errors();
	ASSERT_EQ(g.start(1, DB_REP_CLIENT, 1), 0) << g[1]->all_errors();
	ENV *cenv = g[1]->env->env;
	ASSERT_TRUE(wait_for([&] {
		return g[1]->has_error("DB_REP_JOIN_FAILURE");
	})) << g[1]->all_errors();
	EXPECT_FALSE(__env_panic_isset(cenv));
	// The one message thread still takes messages.
	inject(cenv, DB_EID_INVALID, control_bytes(5, 16, 99, 1, 0));
	EXPECT_TRUE(wait_for([&] {
		return g[1]->has_error("unknown replication message");
	})) << g[1]->all_errors();
	EXPECT_FALSE(__env_panic_isset(cenv));
	EXPECT_FALSE(g[1]->has_error("message thread failed"));
}

}  // namespace
