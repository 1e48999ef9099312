// The select thread's timers: a master's heartbeat is due only after
// heartbeat_send without any broadcast and skips version-1 peers; a
// client drops a master connection silent for heartbeat_monitor, but
// never times out a version-1 master; retries count as deadlines.
#include "repmgr_sel_harness.h"

namespace {

using namespace repmgrtest;

void
ago(db_timespec *t, int seconds)
{
	__repmgr_now(t);
	t->tv_sec -= seconds;
}

PeerConn
ready(MgrState &m, int eid, uint32_t version)
{
	PeerConn p = PeerConn::outgoing(m, eid);
	p.conn->state = CONN_READY;
	p.conn->version = version;
	return p;
}

TEST(RepmgrTimers, MasterSendsHeartbeatsOnlyAfterBroadcastSilence)
{
	MgrState m;
	int v3 = m.add_site("10.0.0.2", 6001);
	int v1 = m.add_site("10.0.0.3", 6002);
	m.env->rep_handle->heartbeat_send = 5000000;
	m.dbm->master_eid = REPMGR_EID_SELF;
	m.lock();
	PeerConn p3 = ready(m, v3, 3);
	PeerConn p1 = ready(m, v1, 1);

	// Broadcast a second ago: the heartbeat is four seconds off.
	long ms = 0;
	ago(&m.dbm->last_bcast, 1);
	ASSERT_EQ(__repmgr_compute_timeout(m.env, &ms), 0);
	EXPECT_GT(ms, 3900);
	EXPECT_LE(ms, 4000);
	ASSERT_EQ(__repmgr_check_timeouts(m.env), 0);
	EXPECT_TRUE(p3.replies().empty());

	// Six seconds of silence: due now, sent to the version-3 peer only.
	ago(&m.dbm->last_bcast, 6);
	ASSERT_EQ(__repmgr_compute_timeout(m.env, &ms), 0);
	EXPECT_EQ(ms, 0);
	ASSERT_EQ(__repmgr_check_timeouts(m.env), 0);
	auto r = p3.replies();
	ASSERT_EQ(r.size(), 1u);
	EXPECT_EQ(r[0].type, REPMGR_HEARTBEAT);
	EXPECT_TRUE(r[0].ctl.empty() && r[0].rec.empty());
	EXPECT_TRUE(p1.replies().empty());
	// Sending it was a broadcast: the next one is heartbeat_send away.
	ASSERT_EQ(__repmgr_compute_timeout(m.env, &ms), 0);
	EXPECT_GT(ms, 4900);
}

TEST(RepmgrTimers, ClientDropsASilentMasterButNotAVersionOneOne)
{
	for (uint32_t version : {3u, 2u, 1u}) {
		SCOPED_TRACE(version);
		MgrState m;
		int eid = m.add_site("10.0.0.2", 6001);
		m.env->rep_handle->heartbeat_monitor = 1000000;
		m.dbm->master_eid = eid;
		// Only the listening process watches the master.
		m.dbm->listen_fd = socket(AF_INET, SOCK_STREAM, 0);
		// No election thread in this test: requests are ignored.
		m.dbm->finished = 1;
		m.lock();
		PeerConn p = ready(m, eid, version);

		long ms = 0;
		__repmgr_now(&m.site(eid)->last_rcvd);
		ASSERT_EQ(__repmgr_compute_timeout(m.env, &ms), 0);
		if (version == 1) {
			EXPECT_EQ(ms, REPMGR_WAIT_FOREVER);
			ago(&m.site(eid)->last_rcvd, 10);
			ASSERT_EQ(__repmgr_check_timeouts(m.env), 0);
			EXPECT_EQ(p.conn->state, CONN_READY);
			continue;
		}
		EXPECT_GT(ms, 900);
		EXPECT_LE(ms, 1000);
		ASSERT_EQ(__repmgr_check_timeouts(m.env), 0);
		EXPECT_EQ(p.conn->state, CONN_READY);

		ago(&m.site(eid)->last_rcvd, 2);
		ASSERT_EQ(__repmgr_check_timeouts(m.env), 0);
		EXPECT_EQ(p.conn->state, CONN_DEFUNCT);
		EXPECT_EQ(m.site(eid)->state, (uint32_t)SITE_IDLE);
		EXPECT_NE(m.site(eid)->ref.retry, nullptr);
	}
}

TEST(RepmgrTimers, EarliestOfHeartbeatAndRetryIsTheDeadline)
{
	MgrState m;
	int eid = m.add_site("10.0.0.2", 6001);
	m.env->rep_handle->heartbeat_send = 5000000;
	m.env->rep_handle->connection_retry = 2000000;
	m.dbm->master_eid = REPMGR_EID_SELF;
	m.lock();
	long ms = 0;
	ASSERT_EQ(__repmgr_compute_timeout(m.env, &ms), 0);
	// Never broadcast: a heartbeat is due at once.
	EXPECT_EQ(ms, 0);
	__repmgr_now(&m.dbm->last_bcast);
	ASSERT_EQ(__repmgr_schedule_connection(m.env, eid, 0), 0);
	ASSERT_EQ(__repmgr_compute_timeout(m.env, &ms), 0);
	EXPECT_GT(ms, 1500);
	EXPECT_LE(ms, 2200);
	// Neither: wait without limit.
	m.dbm->master_eid = DB_EID_INVALID;
	REPMGR_RETRY *retry = TAILQ_FIRST(&m.dbm->retries);
	TAILQ_REMOVE(&m.dbm->retries, retry, entries);
	m.site(eid)->ref.retry = nullptr;
	__os_free(m.env, retry);
	ASSERT_EQ(__repmgr_compute_timeout(m.env, &ms), 0);
	EXPECT_EQ(ms, REPMGR_WAIT_FOREVER);
}

} // namespace
