// Acknowledged sending: when a permanent record is safe under each policy,
// what a sender of one waits for and what it is told, over loopback sites
// of one process; and the waiter slots, whose stale signals must never
// acknowledge the next record.
#include "repmgr_start_sites.h"

#include "kdb_int.h"
#include "repmgr/repmgr_msg.h"
#include "repmgr/repmgr_site.h"

namespace {

using kvmgr::Config;
using kvmgr::Group;
using kvmgr::Site;
using kvmgr::wait_for;

// An environment with a replication region whose manager is configured
// but not started, and the manager's state of it.
struct Bare {
	kvtest::TempDir home;
	DB_ENV *dbenv = nullptr;
	ENV *env = nullptr;
	DB_REPMGR *dbm = nullptr;

	explicit Bare(int nremote, uint32_t nsites = 0, bool strict = false)
	{
		EXPECT_EQ(db_env_create(&dbenv, 0), 0);
		EXPECT_EQ(dbenv->open(dbenv, home.path().c_str(),
		    DB_CREATE | DB_INIT_LOCK | DB_INIT_LOG | DB_INIT_MPOOL |
		    DB_INIT_TXN | DB_INIT_REP | DB_THREAD, 0), 0);
		env = dbenv->env;
		EXPECT_EQ(dbenv->repmgr_set_local_site(dbenv, "127.0.0.1",
		    40000, 0), 0);
		for (int i = 0; i < nremote; ++i) {
			EXPECT_EQ(dbenv->repmgr_add_remote_site(dbenv,
			    "127.0.0.1", (unsigned)(40001 + i), nullptr, 0), 0);
		}
		if (nsites != 0) {
			EXPECT_EQ(dbenv->rep_set_nsites(dbenv, nsites), 0);
		}
		if (strict) {
			EXPECT_EQ(dbenv->rep_set_config(dbenv,
			    DB_REPMGR_CONF_2SITE_STRICT, 1), 0);
		}
		EXPECT_EQ(__repmgr_handle_get(env, &dbm), 0);
		if (!dbm->mutex_valid) {
			EXPECT_EQ(__repmgr_mutex_create(&dbm->mutex), 0);
			dbm->mutex_valid = 1;
		}
	}
	~Bare()
	{
		if (dbenv != nullptr)
			(void)dbenv->close(dbenv, 0);
	}
};

// One remote site as a handshake and its acknowledgements left it.
struct Peer {
	bool told;		// A handshake gave its priority.
	uint32_t priority;
	bool acked;		// It acknowledged the record.
};

struct PermCase {
	const char *name;
	int policy;
	bool strict;
	std::vector<Peer> peers;
	bool permanent;
};

// Whether a record is permanent, for each policy, from the sites'
// priorities and acknowledgements alone.
TEST(RepmgrAck, PermanenceFollowsThePolicy)
{
	const Peer P{true, 100, false}, PA{true, 100, true};
	const Peer Z{true, 0, false}, ZA{true, 0, true};
	const Peer U{false, 0, false};
	const PermCase cases[] = {
		{"all: every other site", DB_REPMGR_ACKS_ALL, false,
		    {PA, ZA}, true},
		{"all: one missing", DB_REPMGR_ACKS_ALL, false, {PA, Z}, false},
		{"all_peers: unelectable need not ack",
		    DB_REPMGR_ACKS_ALL_PEERS, false, {PA, Z}, true},
		{"all_peers: a peer missing", DB_REPMGR_ACKS_ALL_PEERS, false,
		    {PA, P}, false},
		{"all_peers: priority never told", DB_REPMGR_ACKS_ALL_PEERS,
		    false, {PA, U}, false},
		{"none: nothing", DB_REPMGR_ACKS_NONE, false, {P, P}, true},
		{"one: an unelectable site counts", DB_REPMGR_ACKS_ONE, false,
		    {ZA, P}, true},
		{"one: nobody", DB_REPMGR_ACKS_ONE, false, {P, Z}, false},
		{"one_peer: an unelectable site does not count",
		    DB_REPMGR_ACKS_ONE_PEER, false, {ZA, P}, false},
		{"one_peer: a peer", DB_REPMGR_ACKS_ONE_PEER, false, {Z, PA},
		    true},
		{"quorum of three: one peer", DB_REPMGR_ACKS_QUORUM, false,
		    {P, PA}, true},
		{"quorum of three: none", DB_REPMGR_ACKS_QUORUM, false,
		    {P, ZA}, false},
		{"quorum of five: one is not enough", DB_REPMGR_ACKS_QUORUM,
		    false, {PA, P, P, P}, false},
		{"quorum of five: two", DB_REPMGR_ACKS_QUORUM, false,
		    {PA, P, PA, P}, true},
		{"quorum of two waits for the other", DB_REPMGR_ACKS_QUORUM,
		    false, {P}, false},
		{"quorum of two", DB_REPMGR_ACKS_QUORUM, false, {PA}, true},
		{"quorum of two, strict: nothing awaited",
		    DB_REPMGR_ACKS_QUORUM, true, {P}, true},
	};
	const DB_LSN lsn = {1, 500};
	for (const PermCase &c : cases) {
		SCOPED_TRACE(c.name);
		Bare b((int)c.peers.size(), 0, c.strict);
		ASSERT_EQ(b.dbm->site_cnt, c.peers.size());
		b.dbm->perm_policy = c.policy;
		for (size_t i = 0; i < c.peers.size(); ++i) {
			REPMGR_SITE *s = &b.dbm->sites[i];
			s->flags = c.peers[i].told ? SITE_HAS_PRIORITY : 0;
			s->priority = c.peers[i].priority;
			s->max_ack = c.peers[i].acked ? DB_LSN{1, 600} :
			    DB_LSN{1, 100};
		}
		ASSERT_EQ(__repmgr_lock(&b.dbm->mutex), 0);
		EXPECT_EQ(__repmgr_is_permanent(b.env, &lsn) != 0,
		    c.permanent);
		ASSERT_EQ(__repmgr_unlock(&b.dbm->mutex), 0);
	}
}

// A signal that reaches a waiter slot after its waiter gave up (the
// acknowledgement came late) must not acknowledge the next record that
// waits in the same slot.
TEST(RepmgrAck, LateSignalDoesNotAcknowledgeTheNextWaiter)
{
	Bare b(1);
	ASSERT_EQ(b.dbenv->rep_set_timeout(b.dbenv, DB_REP_ACK_TIMEOUT,
	    50000), 0);
	ASSERT_EQ(__repmgr_net_init(b.env, b.dbm), 0);
	b.dbm->perm_policy = DB_REPMGR_ACKS_ONE;
	REPMGR_SITE *s = &b.dbm->sites[0];
	s->flags = SITE_HAS_PRIORITY;
	s->priority = 100;
	ZERO_LSN(s->max_ack);

	DB_LSN first = {1, 100}, second = {1, 200};
	ASSERT_EQ(__repmgr_lock(&b.dbm->mutex), 0);
	EXPECT_EQ(__repmgr_await_ack(b.env, &first), DB_REP_UNAVAIL);
	ASSERT_EQ(b.dbm->waiters->next_avail, 1);
	// The late acknowledgement's signal lands in the idle slot.
	ASSERT_EQ(__repmgr_signal(&b.dbm->waiters->array[0]->event), 0);
	EXPECT_EQ(__repmgr_await_ack(b.env, &second), DB_REP_UNAVAIL);
	EXPECT_EQ(b.dbm->waiters->next_avail, 1) << "the slot is reused";

	// An acknowledgement that arrived satisfies the wait at once.
	s->max_ack = second;
	EXPECT_EQ(__repmgr_await_ack(b.env, &second), 0);
	ASSERT_EQ(__repmgr_unlock(&b.dbm->mutex), 0);
	EXPECT_EQ(__repmgr_net_deinit(b.env, b.dbm), 0);
}

// Waiters that the table's growth finds waiting keep their slots: the
// table doubles from 5 while every slot is in use, and each waiter still
// ends on its own slot's event.
TEST(RepmgrAck, WaitersTableGrowsUnderWaitingThreads)
{
	Bare b(1);
	ASSERT_EQ(b.dbenv->rep_set_timeout(b.dbenv, DB_REP_ACK_TIMEOUT,
	    10000000), 0);
	ASSERT_EQ(__repmgr_net_init(b.env, b.dbm), 0);
	b.dbm->perm_policy = DB_REPMGR_ACKS_ONE;
	REPMGR_SITE *s = &b.dbm->sites[0];
	s->flags = SITE_HAS_PRIORITY;
	s->priority = 100;
	ZERO_LSN(s->max_ack);

	const int n = 12;
	std::vector<DB_LSN> lsns(n);
	std::vector<int> results(n, -1);
	std::vector<std::thread> threads;
	for (int i = 0; i < n; ++i) {
		lsns[(size_t)i] = DB_LSN{1, (uint32_t)(100 + i)};
		threads.emplace_back([&, i] {
			EXPECT_EQ(__repmgr_lock(&b.dbm->mutex), 0);
			results[(size_t)i] = __repmgr_await_ack(b.env,
			    &lsns[(size_t)i]);
			EXPECT_EQ(__repmgr_unlock(&b.dbm->mutex), 0);
		});
	}
	ASSERT_TRUE(wait_for([&] {
		EXPECT_EQ(__repmgr_lock(&b.dbm->mutex), 0);
		bool all = b.dbm->waiters->next_avail == n;
		EXPECT_EQ(__repmgr_unlock(&b.dbm->mutex), 0);
		return all;
	}));
	// The site acknowledges everything: the select thread's update.
	ASSERT_EQ(__repmgr_lock(&b.dbm->mutex), 0);
	EXPECT_GE(b.dbm->waiters->size, n);
	s->max_ack = DB_LSN{1, 1000};
	for (int i = 0; i < n; ++i) {
		EXPECT_EQ(__repmgr_signal(&b.dbm->waiters->array[i]->event), 0);
	}
	ASSERT_EQ(__repmgr_unlock(&b.dbm->mutex), 0);
	for (auto &t : threads)
		t.join();
	for (int i = 0; i < n; ++i) {
		EXPECT_EQ(results[(size_t)i], 0) << "waiter " << i;
	}
	EXPECT_EQ(__repmgr_net_deinit(b.env, b.dbm), 0);
}

struct AckCase {
	const char *name;
	int state;
	uint32_t version;
	int eid;
	uint32_t gen;		// The region's generation is 5.
	size_t size;		// Of the control part.
	int ret;
	bool counted;
};

// An acknowledgement counts only from a connection whose handshake
// completed and that names a site, only in the current generation, and
// only when its bytes are well formed.
TEST(RepmgrAck, AcknowledgementsCountOnlyFromReadyConnectionsOfTheGeneration)
{
	const AckCase cases[] = {
		{"ready", CONN_READY, 3, 0, 5, 12, 0, true},
		{"congested", CONN_CONGESTED, 3, 0, 5, 12, 0, true},
		{"version 1, native order", CONN_READY, 1, 0, 5, 12, 0, true},
		{"handshake unfinished", CONN_PARAMETERS, 3, 0, 5, 12,
		    DB_REP_UNAVAIL, false},
		{"handshake not begun", CONN_NEGOTIATE, 0, 0, 5, 12,
		    DB_REP_UNAVAIL, false},
		{"no site", CONN_READY, 3, -1, 5, 12, DB_REP_UNAVAIL, false},
		{"older generation", CONN_READY, 3, 0, 4, 12, 0, false},
		{"newer generation", CONN_READY, 3, 0, 6, 12, 0, false},
		{"short", CONN_READY, 3, 0, 5, 11, DB_REP_UNAVAIL, false},
		{"version 1, long", CONN_READY, 1, 0, 5, 13, DB_REP_UNAVAIL,
		    false},
	};
	for (const AckCase &c : cases) {
		SCOPED_TRACE(c.name);
		Bare b(1);
		REP *rep = b.env->rep_handle->region;
		ASSERT_EQ(__rep_region_lock(b.env, rep), 0);
		rep->gen = 5;
		ASSERT_EQ(__rep_region_unlock(b.env, rep), 0);
		REPMGR_CONNECTION *conn = nullptr;
		ASSERT_EQ(__repmgr_new_connection(b.env, &conn,
		    REPMGR_INVALID_SOCKET, c.state), 0);
		conn->version = c.version;
		conn->eid = c.eid;
		uint8_t buf[16];
		memset(buf, 0, sizeof(buf));
		if (c.version == 1) {
			REPMGR_V1_ACK v1 = {c.gen, 1, 200};
			memcpy(buf, &v1, sizeof(v1));
		} else {
			__repmgr_ack_args a;
			a.generation = c.gen;
			a.lsn = DB_LSN{1, 200};
			__repmgr_ack_encode(b.env, &a, buf);
		}
		conn->input.repmgr_msg.cntrl.data = buf;
		conn->input.repmgr_msg.cntrl.size = (uint32_t)c.size;
		ASSERT_EQ(__repmgr_lock(&b.dbm->mutex), 0);
		EXPECT_EQ(__repmgr_record_ack(b.env, conn), c.ret);
		DB_LSN got = b.dbm->sites[0].max_ack;
		ASSERT_EQ(__repmgr_unlock(&b.dbm->mutex), 0);
		EXPECT_EQ(got.file == 1 && got.offset == 200, c.counted);
		memset(&conn->input, 0, sizeof(conn->input));
		__repmgr_destroy_connection(b.env, conn);
	}
}

// The master's view of a client: what it acknowledged.
DB_LSN
acked_by(Site *master, int eid)
{
	DB_REPMGR *dbm = __repmgr_handle(master->env->env);
	DB_LSN l = {0, 0};
	if (dbm == nullptr || __repmgr_lock(&dbm->mutex) != 0)
		return l;
	if (eid >= 0 && (uint32_t)eid < dbm->site_cnt)
		l = dbm->sites[eid].max_ack;
	(void)__repmgr_unlock(&dbm->mutex);
	return l;
}

struct PolicyCase {
	const char *name;
	int nsites;		// In the group; site 0 is the master.
	int nopen;		// Sites actually running.
	int policy;		// Of every site.
	uint32_t client_priority;
	bool perm_fails;	// The master's commits are not acknowledged.
	bool waits;		// The master waits for acknowledgements.
	bool client_acks;	// Site 1 sends acknowledgements.
};

// Commits on a master under each policy, with the group complete or a
// site down: whether they are reported unacknowledged (event 8 and the
// perm_failed counter) and whether the clients acknowledge at all.
TEST(RepmgrAck, PoliciesOverLoopback)
{
	const PolicyCase cases[] = {
		{"quorum, three sites", 3, 3, DB_REPMGR_ACKS_QUORUM, 100,
		    false, true, true},
		{"quorum, one of three down", 3, 2, DB_REPMGR_ACKS_QUORUM, 100,
		    false, true, true},
		{"all, one of three down: refused at once", 3, 2,
		    DB_REPMGR_ACKS_ALL, 100, true, false, true},
		{"all, three sites", 3, 3, DB_REPMGR_ACKS_ALL, 100, false,
		    true, true},
		{"none never waits, clients never ack", 2, 2,
		    DB_REPMGR_ACKS_NONE, 100, false, false, false},
		{"one_peer with an unelectable client: refused at once", 2, 2,
		    DB_REPMGR_ACKS_ONE_PEER, 0, true, false, false},
		{"one with an unelectable client", 2, 2, DB_REPMGR_ACKS_ONE,
		    0, false, true, true},
	};
	for (const PolicyCase &c : cases) {
		SCOPED_TRACE(c.name);
		Group g(c.nsites);
		for (int i = 0; i < c.nopen; ++i) {
			Config cfg;
			cfg.policy = c.policy;
			cfg.priority = i == 0 ? 100 : c.client_priority;
			// NONE must never wait: a wait would take this long.
			cfg.ack_timeout = c.policy == DB_REPMGR_ACKS_NONE ?
			    60000000 : 3000000;
			ASSERT_EQ(g.open((size_t)i, cfg), 0) << g[i]->all_errors();
		}
		ASSERT_EQ(g.start(0, DB_REP_MASTER), 0) << g[0]->all_errors();
		for (int i = 1; i < c.nopen; ++i)
			ASSERT_EQ(g.start((size_t)i, DB_REP_CLIENT), 0)
			    << g[i]->all_errors();
		for (int i = 1; i < c.nopen; ++i)
			ASSERT_TRUE(wait_for([&] {
				DB_REP_STAT st = g[i]->stat();
				return st.master_id != DB_EID_INVALID &&
				    st.startup_complete;
			})) << "client " << i << " never synchronised\n"
			    << g[i]->all_errors();

		uint64_t before = g[0]->perm_failed();
		size_t waits0 = g[0]->message_count(
		    "will await acknowledgement");
		for (int k = 0; k < 3; ++k)
			ASSERT_EQ(g.put(0, "k" + std::to_string(k), "v"), 0)
			    << g[0]->all_errors();
		size_t waits = g[0]->message_count(
		    "will await acknowledgement") - waits0;
		if (c.waits) {
			EXPECT_GE(waits, 3u);
		} else {
			EXPECT_EQ(waits, 0u);
		}
		for (int i = 1; i < c.nopen; ++i) {
			EXPECT_TRUE(wait_for([&] { return g.has((size_t)i, "k2",
			    "v"); })) << "client " << i;
		}
		uint64_t failed = g[0]->perm_failed() - before;
		if (c.perm_fails) {
			EXPECT_GE(failed, 3u);
			EXPECT_GE(g[0]->event_count(DB_EVENT_REP_PERM_FAILED),
			    3u);
		} else {
			EXPECT_EQ(failed, 0u);
			EXPECT_EQ(g[0]->event_count(DB_EVENT_REP_PERM_FAILED),
			    0u);
		}
		// The client's eid as the master numbers it.
		int eid = -1;
		DB_REPMGR *dbm = __repmgr_handle(g[0]->env->env);
		for (uint32_t e = 0; dbm != nullptr && e < dbm->site_cnt; ++e)
			if (dbm->sites[e].net_addr.port == (uint16_t)g[1]->port)
				eid = (int)e;
		ASSERT_GE(eid, 0);
		if (c.client_acks) {
			EXPECT_TRUE(wait_for([&] {
				return !IS_ZERO_LSN(acked_by(g[0], eid));
			}, 5000));
		} else {
			EXPECT_TRUE(IS_ZERO_LSN(acked_by(g[0], eid)));
		}
		for (int i = c.nopen - 1; i >= 0; --i)
			g[i]->close();
	}
}

}  // namespace
