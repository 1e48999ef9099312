// The select thread's reader and handshakes, with the test as the peer:
// the exchanges that complete (version 3 both ways, version 2, version 1)
// with the exact bytes answered, and a table of frames that must drop the
// connection (versions out of range, malformed and truncated handshakes,
// frames in the wrong state, lengths beyond what the protocol carries).
#include "repmgr_sel_harness.h"

#include <atomic>

namespace {

using namespace repmgrtest;

const std::string kPeerHost = "10.0.0.2";
const uint16_t kPeerPort = 6001;
const uint32_t kPeerPriority = 50;

// The local site's parameters handshake control part of a version.
std::string
local_params(uint32_t version, uint32_t flags)
{
	return version == 2 ? v2hs(kLocalPort, kLocalPriority) :
	    v3hs(kLocalPort, kLocalPriority, flags);
}

TEST(RepmgrHandshake, AcceptedVersionThreeProposalIsConfirmedThenReady)
{
	MgrState m;
	int eid = m.add_site(kPeerHost.c_str(), kPeerPort);
	m.lock();
	PeerConn p = PeerConn::incoming(m);

	// A proposal (1, 3) under the version-1 control part.
	ASSERT_EQ(p.feed(frame(REPMGR_HANDSHAKE, v1hs(kPeerPort, kPeerPriority),
	    proposal_rec(kPeerHost, 1, 3))), 0) << m.cap.all_errors();
	auto r = p.replies();
	ASSERT_EQ(r.size(), 1u);
	EXPECT_EQ(r[0].type, REPMGR_HANDSHAKE);
	// This process listens nowhere: it marks itself subordinate.
	EXPECT_EQ(r[0].ctl, local_params(3, REPMGR_SUBORDINATE));
	EXPECT_EQ(r[0].rec, confirmation_rec(kLocalHost, 3));
	EXPECT_EQ(p.conn->state, CONN_PARAMETERS);
	EXPECT_EQ(p.conn->version, 3u);
	EXPECT_EQ(p.conn->eid, -1);

	// The peer's parameters identify it as the known site.
	ASSERT_EQ(p.feed(frame(REPMGR_HANDSHAKE,
	    v3hs(kPeerPort, kPeerPriority, 0), host_rec(kPeerHost))), 0)
	    << m.cap.all_errors();
	EXPECT_EQ(p.conn->state, CONN_READY);
	EXPECT_EQ(p.conn->eid, eid);
	EXPECT_EQ(m.site(eid)->state, (uint32_t)SITE_CONNECTED);
	EXPECT_EQ(m.site(eid)->ref.conn, p.conn);
	EXPECT_EQ(m.site(eid)->priority, kPeerPriority);
	EXPECT_TRUE(m.site(eid)->flags & SITE_HAS_PRIORITY);
	EXPECT_TRUE(TAILQ_EMPTY(&m.dbm->connections));
	EXPECT_TRUE(p.replies().empty());

	// Heartbeats: nothing but the time of arrival.
	m.site(eid)->last_rcvd.tv_sec = 0;
	m.site(eid)->last_rcvd.tv_nsec = 0;
	ASSERT_EQ(p.feed(frame(REPMGR_HEARTBEAT, "", "") +
	    frame(REPMGR_HEARTBEAT, "", "")), 0);
	EXPECT_EQ(p.conn->state, CONN_READY);
	EXPECT_NE(m.site(eid)->last_rcvd.tv_sec, 0);
	EXPECT_EQ(m.dbm->input_count, 0);

	// A base-replication message goes to the input queue with its eid.
	std::string ctl(36, '\x01'), rec("abcde");
	ASSERT_EQ(p.feed(frame(REPMGR_REP_MESSAGE, ctl, rec)), 0);
	ASSERT_EQ(m.dbm->input_count, 1);
	REPMGR_MESSAGE *msg = TAILQ_FIRST(&m.dbm->input_queue);
	EXPECT_EQ(msg->originating_eid, eid);
	EXPECT_EQ(std::string((char *)msg->control.data, msg->control.size),
	    ctl);
	EXPECT_EQ(std::string((char *)msg->rec.data, msg->rec.size), rec);
	EXPECT_EQ(((uintptr_t)msg->rec.data - (uintptr_t)msg) % 8, 0u);
	EXPECT_EQ(m.dbm->input_bytes, msg->alloc_size);
}

TEST(RepmgrHandshake, ProposalFedOneByteAtATimeGivesTheSameAnswer)
{
	MgrState m;
	m.add_site(kPeerHost.c_str(), kPeerPort);
	// Only a listening process accepts; version 2 needs it.
	m.dbm->listen_fd = socket(AF_INET, SOCK_STREAM, 0);
	m.lock();
	PeerConn p = PeerConn::incoming(m);
	std::string bytes = frame(REPMGR_HANDSHAKE,
	    v1hs(kPeerPort, kPeerPriority), proposal_rec(kPeerHost, 1, 2));
	for (char c : bytes)
		ASSERT_EQ(p.feed(std::string(1, c)), 0);
	auto r = p.replies();
	ASSERT_EQ(r.size(), 1u);
	EXPECT_EQ(r[0].ctl, local_params(2, 0));
	EXPECT_EQ(r[0].rec, confirmation_rec(kLocalHost, 2));
	EXPECT_EQ(p.conn->version, 2u);
	EXPECT_EQ(p.conn->state, CONN_PARAMETERS);
}

TEST(RepmgrHandshake, VersionOnePeerIsAnsweredInVersionOne)
{
	MgrState m;
	int eid = m.add_site(kPeerHost.c_str(), kPeerPort);
	m.lock();
	PeerConn p = PeerConn::incoming(m);
	ASSERT_EQ(p.feed(frame(REPMGR_HANDSHAKE, v1hs(kPeerPort, kPeerPriority),
	    host_rec(kPeerHost))), 0) << m.cap.all_errors();
	auto r = p.replies();
	ASSERT_EQ(r.size(), 1u);
	EXPECT_EQ(r[0].ctl, v1hs(kLocalPort, kLocalPriority));
	EXPECT_EQ(r[0].rec, host_rec(kLocalHost));
	EXPECT_EQ(p.conn->state, CONN_READY);
	EXPECT_EQ(p.conn->version, 1u);
	EXPECT_EQ(p.conn->eid, eid);
	EXPECT_EQ(m.site(eid)->priority, kPeerPriority);
}

TEST(RepmgrHandshake, ConnectingSideAdoptsTheConfirmedVersion)
{
	struct Case {
		uint32_t version;
		bool listening;
		std::string peer_ctl;	// The peer's parameters.
		bool ready;
	} cases[] = {
	    {3, false, v3hs(kPeerPort, kPeerPriority, 0), true},
	    {3, true, v3hs(kPeerPort, kPeerPriority, 0), true},
	    {2, true, v2hs(kPeerPort, kPeerPriority), true},
	    // A version-2 parameters handshake cannot carry the subordinate
	    // mark; a process without a listen socket refuses the version.
	    {2, false, v2hs(kPeerPort, kPeerPriority), false},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(testing::Message() << "version " << c.version
		    << " listening " << c.listening);
		MgrState m;
		int eid = m.add_site(kPeerHost.c_str(), kPeerPort);
		if (c.listening)
			m.dbm->listen_fd = socket(AF_INET, SOCK_STREAM, 0);
		m.lock();
		PeerConn p = PeerConn::outgoing(m, eid);
		ASSERT_EQ(p.feed(frame(REPMGR_HANDSHAKE, c.peer_ctl,
		    confirmation_rec(kPeerHost, c.version))), 0)
		    << m.cap.all_errors();
		auto r = p.replies();
		if (!c.ready) {
			EXPECT_EQ(p.conn->state, CONN_DEFUNCT);
			EXPECT_TRUE(r.empty());
			continue;
		}
		ASSERT_EQ(r.size(), 1u);
		EXPECT_EQ(r[0].type, REPMGR_HANDSHAKE);
		EXPECT_EQ(r[0].ctl, local_params(c.version,
		    c.listening ? 0 : REPMGR_SUBORDINATE));
		// No version information from the connecting side.
		EXPECT_EQ(r[0].rec, host_rec(kLocalHost));
		EXPECT_EQ(p.conn->state, CONN_READY);
		EXPECT_EQ(p.conn->version, c.version);
		EXPECT_EQ(m.site(eid)->priority, kPeerPriority);
	}
}

TEST(RepmgrHandshake, ConnectingSideReadsVersionOneAnswer)
{
	MgrState m;
	int eid = m.add_site(kPeerHost.c_str(), kPeerPort);
	m.lock();
	PeerConn p = PeerConn::outgoing(m, eid);
	ASSERT_EQ(p.feed(frame(REPMGR_HANDSHAKE, v1hs(kPeerPort, 7),
	    host_rec(kPeerHost))), 0);
	EXPECT_EQ(p.conn->state, CONN_READY);
	EXPECT_EQ(p.conn->version, 1u);
	EXPECT_EQ(m.site(eid)->priority, 7u);
	EXPECT_TRUE(p.replies().empty());
}

// Frames that drop the connection, by the state it is in.
enum Where { NEGOTIATE, CONNECTED, READY };

struct DropCase {
	const char *name;
	Where where;
	std::string bytes;
	const char *error;	// Expected in the error output; "" for none.
};

std::vector<DropCase>
drop_cases()
{
	std::string v1 = v1hs(kPeerPort, kPeerPriority);
	return {
	    {"proposal (4,5)", NEGOTIATE,
		frame(REPMGR_HANDSHAKE, v1, proposal_rec(kPeerHost, 4, 5)),
		"No available version between 4 and 5"},
	    {"proposal (0,0)", NEGOTIATE,
		frame(REPMGR_HANDSHAKE, v1, proposal_rec(kPeerHost, 0, 0)),
		"No available version between 0 and 0"},
	    {"truncated proposal", NEGOTIATE,
		frame(REPMGR_HANDSHAKE, v1,
		    host_rec(kPeerHost) + std::string("\0\0\0\1\0", 5)),
		"Not enough input bytes to fill a __repmgr_version_proposal message"},
	    {"handshake without record", NEGOTIATE,
		frame(REPMGR_HANDSHAKE, v1, ""),
		"handshake is missing rec part"},
	    {"short version-1 control", NEGOTIATE,
		frame(REPMGR_HANDSHAKE, v1.substr(0, 11), host_rec(kPeerHost)),
		"malformed V1 handshake"},
	    {"version-1 control of version 2", NEGOTIATE,
		frame(REPMGR_HANDSHAKE,
		    std::string("\2\0\0\0", 4) + v1.substr(4),
		    host_rec(kPeerHost)),
		"malformed V1 handshake"},
	    {"handshake naming the local site", NEGOTIATE,
		frame(REPMGR_HANDSHAKE, v1hs(kLocalPort, 1),
		    host_rec(kLocalHost)),
		"handshake names the local site"},
	    {"handshake with an empty host", NEGOTIATE,
		frame(REPMGR_HANDSHAKE, v1, host_rec("")),
		"handshake names no host or port"},
	    // An acknowledgement counts only after the handshake.
	    {"ack before the handshake", NEGOTIATE,
		frame(REPMGR_ACK, std::string(12, '\0'), ""),
		"unexpected msg type 1 in state 5"},
	    {"message before the handshake", NEGOTIATE,
		frame(REPMGR_REP_MESSAGE, std::string(36, '\0'), "x"),
		"unexpected msg type 3 in state 5"},
	    {"heartbeat before the handshake", NEGOTIATE,
		frame(REPMGR_HEARTBEAT, "", ""),
		"unexpected msg type 4 in state 5"},
	    {"handshake record beyond a host name", NEGOTIATE,
		header(REPMGR_HANDSHAKE, 12, 1U << 20),
		"more than it can carry"},
	    {"unknown frame type 0", NEGOTIATE, header(0, 0, 0),
		"unexpected msg type 0 in state 5"},
	    {"confirmation of version 0", CONNECTED,
		frame(REPMGR_HANDSHAKE, v3hs(kPeerPort, 1, 0),
		    confirmation_rec(kPeerHost, 0)),
		"Can't support confirmed version 0"},
	    {"confirmation of version 4", CONNECTED,
		frame(REPMGR_HANDSHAKE, v3hs(kPeerPort, 1, 0),
		    confirmation_rec(kPeerHost, 4)),
		"Can't support confirmed version 4"},
	    {"truncated parameters", CONNECTED,
		frame(REPMGR_HANDSHAKE, v3hs(kPeerPort, 1, 0).substr(0, 9),
		    confirmation_rec(kPeerHost, 3)),
		"Not enough input bytes to fill a __repmgr_handshake message"},
	    {"zero control length", READY, header(REPMGR_REP_MESSAGE, 0, 4) +
		"abcd", "illegal size for rep msg"},
	    {"handshake in ready state", READY,
		frame(REPMGR_HANDSHAKE, v1, host_rec(kPeerHost)),
		"unexpected msg type rcvd in ready state: 2"},
	    {"unknown frame type 9", READY, header(9, 0, 0),
		"unexpected msg type rcvd in ready state: 9"},
	    {"record beyond any message", READY,
		header(REPMGR_REP_MESSAGE, 36, 0xffffffffU),
		"more than it can carry"},
	    {"control beyond any header", READY,
		header(REPMGR_REP_MESSAGE, 0x7fffffffU, 0),
		"more than it can carry"},
	    {"oversized ack", READY, header(REPMGR_ACK, 1U << 30, 0),
		"more than it can carry"},
	};
}

// The largest block requested from the allocator while it is watched.
std::atomic<size_t> g_largest_alloc{0};
void *
watching_malloc(size_t n)
{
	size_t cur = g_largest_alloc.load();
	while (n > cur && !g_largest_alloc.compare_exchange_weak(cur, n))
		;
	return malloc(n);
}

TEST(RepmgrHandshake, MalformedOrMisplacedFramesDropTheConnection)
{
	for (const auto &c : drop_cases()) {
		SCOPED_TRACE(c.name);
		MgrState m;
		int eid = m.add_site(kPeerHost.c_str(), kPeerPort);
		m.lock();
		PeerConn p = c.where == NEGOTIATE ? PeerConn::incoming(m) :
		    PeerConn::outgoing(m, eid);
		if (c.where == READY) {
			p.conn->state = CONN_READY;
			p.conn->version = 3;
		}
		g_largest_alloc = 0;
		db_env_set_func_malloc(watching_malloc);
		int ret = p.feed(c.bytes);
		db_env_set_func_malloc(nullptr);
		// Dropping a connection is not a failure of the select thread.
		EXPECT_EQ(ret, 0);
		EXPECT_EQ(p.conn->state, CONN_DEFUNCT);
		EXPECT_EQ(p.conn->eid, -1);
		EXPECT_TRUE(m.cap.has_error(c.error)) << m.cap.all_errors();
		EXPECT_EQ(m.dbm->input_count, 0);
		// Nothing near an announced length was allocated.
		EXPECT_LT(g_largest_alloc.load(), (size_t)64 * 1024);
		if (c.where != NEGOTIATE) {
			// A site's main connection: retried later, not at once.
			EXPECT_EQ(m.site(eid)->state, (uint32_t)SITE_IDLE);
			ASSERT_NE(m.site(eid)->ref.retry, nullptr);
			EXPECT_EQ(TAILQ_FIRST(&m.dbm->retries),
			    m.site(eid)->ref.retry);
		}
	}
}

TEST(RepmgrHandshake, PeerThatClosesIsDroppedAndRetried)
{
	MgrState m;
	int eid = m.add_site(kPeerHost.c_str(), kPeerPort);
	m.lock();
	PeerConn p = PeerConn::outgoing(m, eid);
	p.conn->state = CONN_READY;
	p.conn->version = 3;
	db_timespec before;
	__repmgr_now(&before);
	// Half a frame, then the peer goes away.
	ASSERT_EQ(p.feed(header(REPMGR_REP_MESSAGE, 36, 10) + "abc"), 0);
	EXPECT_EQ(p.conn->reading_phase, READ_DATA);
	EXPECT_EQ(p.hang_up(), 0);
	EXPECT_EQ(p.conn->state, CONN_DEFUNCT);
	EXPECT_TRUE(m.cap.has_error("EOF on connection from site 10.0.0.2:6001"))
	    << m.cap.all_errors();
	ASSERT_EQ(m.site(eid)->state, (uint32_t)SITE_IDLE);
	REPMGR_RETRY *retry = m.site(eid)->ref.retry;
	ASSERT_NE(retry, nullptr);
	// Due after connection_retry, not at once.
	db_timespec due = before;
	__repmgr_time_add_usec(&due, m.env->rep_handle->connection_retry);
	EXPECT_TRUE(__repmgr_time_le(&due, &retry->time));
	// The half-read frame goes with the record (leak-checked under ASan).
	ASSERT_EQ(__repmgr_cleanup_defunct(m.env, p.conn), 0);
	EXPECT_TRUE(TAILQ_EMPTY(&m.dbm->connections));
}

TEST(RepmgrHandshake, AcceptedConnectionSupersedesTheSitesOldOne)
{
	MgrState m;
	int eid = m.add_site(kPeerHost.c_str(), kPeerPort);
	m.lock();
	PeerConn old_conn = PeerConn::outgoing(m, eid);
	old_conn.conn->state = CONN_READY;
	old_conn.conn->version = 3;
	PeerConn p = PeerConn::incoming(m);
	ASSERT_EQ(p.feed(frame(REPMGR_HANDSHAKE, v1hs(kPeerPort, 1),
	    host_rec(kPeerHost))), 0) << m.cap.all_errors();
	EXPECT_EQ(m.site(eid)->ref.conn, p.conn);
	EXPECT_EQ(old_conn.conn->state, CONN_DEFUNCT);
	EXPECT_EQ(TAILQ_FIRST(&m.dbm->connections), old_conn.conn);
	// No retry: the site is connected.
	EXPECT_TRUE(TAILQ_EMPTY(&m.dbm->retries));
}

TEST(RepmgrHandshake, SubordinateConnectionJoinsTheSiteWithoutReplacingIt)
{
	MgrState m;
	int eid = m.add_site(kPeerHost.c_str(), kPeerPort);
	m.lock();
	PeerConn main_conn = PeerConn::outgoing(m, eid);
	main_conn.conn->state = CONN_READY;
	main_conn.conn->version = 3;
	PeerConn p = PeerConn::incoming(m);
	ASSERT_EQ(p.feed(frame(REPMGR_HANDSHAKE, v1hs(kPeerPort, 1),
	    proposal_rec(kPeerHost, 1, 3))), 0);
	ASSERT_EQ(p.feed(frame(REPMGR_HANDSHAKE,
	    v3hs(kPeerPort, 1, REPMGR_SUBORDINATE), host_rec(kPeerHost))), 0)
	    << m.cap.all_errors();
	EXPECT_EQ(p.conn->state, CONN_READY);
	EXPECT_EQ(p.conn->eid, eid);
	EXPECT_EQ(m.site(eid)->ref.conn, main_conn.conn);
	EXPECT_EQ(TAILQ_FIRST(&m.site(eid)->sub_conns), p.conn);
	// Dropping it schedules nothing.
	ASSERT_EQ(__repmgr_drop_connection(m.env, p.conn), 0);
	EXPECT_TRUE(TAILQ_EMPTY(&m.site(eid)->sub_conns));
	EXPECT_TRUE(TAILQ_EMPTY(&m.dbm->retries));
	EXPECT_EQ(m.site(eid)->state, (uint32_t)SITE_CONNECTED);
}

} // namespace

namespace {

using namespace repmgrtest;

// The largest record follows the configured log file size: a log record
// that fills a file is read, a byte beyond the limit is refused unread.
TEST(RepmgrHandshake, RecordLimitFollowsTheConfiguredLogFileSize)
{
	for (uint32_t lg_max : {2U * 1024 * 1024, 24U * 1024 * 1024}) {
		SCOPED_TRACE(lg_max);
		MgrState m;
		ASSERT_EQ(m.dbenv->set_lg_max(m.dbenv, lg_max), 0);
		uint32_t limit = __repmgr_max_record(m.env, REPMGR_REP_MESSAGE);
		EXPECT_GE(limit, lg_max);
		EXPECT_GE(limit, (uint32_t)REP_BULK_BUFSIZE);
		EXPECT_LE(limit, lg_max + 2U * 1024 * 1024);

		int eid = m.add_site("10.0.0.2", 6001);
		int other = m.add_site("10.0.0.3", 6002);
		m.lock();
		PeerConn fits = PeerConn::outgoing(m, eid);
		fits.conn->state = CONN_READY;
		fits.conn->version = 3;
		ASSERT_EQ(fits.feed(header(REPMGR_REP_MESSAGE, 36, lg_max)), 0);
		EXPECT_EQ(fits.conn->state, CONN_READY);
		EXPECT_EQ(fits.conn->reading_phase, READ_DATA);

		PeerConn over = PeerConn::outgoing(m, other);
		over.conn->state = CONN_READY;
		over.conn->version = 3;
		ASSERT_EQ(over.feed(header(REPMGR_REP_MESSAGE, 36, limit + 1)),
		    0);
		EXPECT_EQ(over.conn->state, CONN_DEFUNCT);
		EXPECT_TRUE(m.cap.has_error("more than it can carry"));
	}
}

} // namespace
