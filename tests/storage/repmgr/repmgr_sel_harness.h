// A replication-manager state without an opened environment, for the
// tests of connections, the reader and the handshakes: one process's
// DB_REPMGR with a local address, networking started and the process
// mutex held by the test, and peers played by the test over a socket pair
// (one end is the connection's socket, the test writes and reads the
// other) or over loopback TCP.
#ifndef TESTS_STORAGE_REPMGR_SEL_HARNESS_H
#define TESTS_STORAGE_REPMGR_SEL_HARNESS_H

#include "kdb_int.h"
#include "repmgr/repmgr_int.h"
#include "repmgr/repmgr_msg.h"
#include "repmgr/repmgr_site.h"

#include "../support/storage_support.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace repmgrtest {

inline std::string
be16(uint16_t v)
{
	std::string s;
	s += (char)(v >> 8);
	s += (char)v;
	return s;
}

inline std::string
be32(uint32_t v)
{
	std::string s;
	for (int i = 3; i >= 0; --i)
		s += (char)(v >> (8 * i));
	return s;
}

// A frame as a peer writes it.
inline std::string
frame(uint8_t type, const std::string &ctl, const std::string &rec)
{
	return std::string(1, (char)type) + be32((uint32_t)ctl.size()) +
	    be32((uint32_t)rec.size()) + ctl + rec;
}

// A frame header announcing lengths, without the parts.
inline std::string
header(uint8_t type, uint32_t ctl, uint32_t rec)
{
	return std::string(1, (char)type) + be32(ctl) + be32(rec);
}

// The version-1 handshake control part: version and port native.
inline std::string
v1hs(uint16_t port, uint32_t priority)
{
	REPMGR_V1_HANDSHAKE hs;
	__repmgr_v1_handshake_build(port, priority, &hs);
	return std::string((const char *)&hs, sizeof(hs));
}

inline std::string
v3hs(uint16_t port, uint32_t priority, uint32_t flags)
{
	return be16(port) + be32(priority) + be32(flags);
}

inline std::string
v2hs(uint16_t port, uint32_t priority)
{
	return be16(port) + be32(priority);
}

inline std::string
host_rec(const std::string &host)
{
	return host + std::string(1, '\0');
}

// host, NUL, proposal (min, max), pad.
inline std::string
proposal_rec(const std::string &host, uint32_t min, uint32_t max)
{
	return host_rec(host) + be32(min) + be32(max) + std::string(1, '\0');
}

// host, NUL, confirmation, pad.
inline std::string
confirmation_rec(const std::string &host, uint32_t version)
{
	return host_rec(host) + be32(version) + std::string(1, '\0');
}

struct Frame {
	uint8_t type;
	std::string ctl, rec;
};

// Split a byte string into frames (complete ones only).
inline std::vector<Frame>
parse_frames(const std::string &bytes)
{
	std::vector<Frame> out;
	size_t p = 0;
	while (bytes.size() - p >= 9) {
		const uint8_t *b = (const uint8_t *)bytes.data() + p;
		uint32_t c = ((uint32_t)b[1] << 24) | ((uint32_t)b[2] << 16) |
		    ((uint32_t)b[3] << 8) | b[4];
		uint32_t r = ((uint32_t)b[5] << 24) | ((uint32_t)b[6] << 16) |
		    ((uint32_t)b[7] << 8) | b[8];
		if (bytes.size() - p < 9 + (size_t)c + r)
			break;
		out.push_back({b[0], bytes.substr(p + 9, c),
		    bytes.substr(p + 9 + c, r)});
		p += 9 + (size_t)c + r;
	}
	return out;
}

inline void
set_nonblock(int fd)
{
	(void)fcntl(fd, F_SETFL, fcntl(fd, F_GETFL, 0) | O_NONBLOCK);
}

// Whatever the peer end holds now.
inline std::string
drain(int fd)
{
	std::string s;
	char buf[4096];
	for (;;) {
		ssize_t n = read(fd, buf, sizeof(buf));
		if (n <= 0)
			break;
		s.append(buf, (size_t)n);
	}
	return s;
}

constexpr const char *kLocalHost = "127.0.0.1";
constexpr uint16_t kLocalPort = 5000;
constexpr uint32_t kLocalPriority = 100;

struct MgrState {
	kvtest::Captured cap;
	DB_ENV *dbenv = nullptr;
	ENV *env = nullptr;
	DB_REPMGR *dbm = nullptr;
	bool locked = false;

	explicit MgrState(uint16_t port = kLocalPort)
	{
		EXPECT_EQ(db_env_create(&dbenv, 0), 0);
		kvtest::capture_into(dbenv, &cap);
		env = dbenv->env;
		env->rep_handle->priority = kLocalPriority;
		EXPECT_EQ(__repmgr_handle_get(env, &dbm), 0);
		EXPECT_EQ(__os_strdup(env, kLocalHost, &dbm->my_addr.host), 0);
		dbm->my_addr.port = port;
		EXPECT_EQ(__repmgr_mutex_create(&dbm->mutex), 0);
		dbm->mutex_valid = 1;
		EXPECT_EQ(__repmgr_net_init(env, dbm), 0);
		// No election thread in these tests.
		dbm->kicked_by_handshake = 1;
	}
	~MgrState()
	{
		if (locked)
			unlock();
		dbm->finished = 1;
		(void)__repmgr_net_close(env);
		(void)__repmgr_net_deinit(env, dbm);
		__repmgr_env_destroy(env);
		(void)dbenv->close(dbenv, 0);
	}
	void lock()
	{
		ASSERT_EQ(__repmgr_lock(&dbm->mutex), 0);
		locked = true;
	}
	void unlock()
	{
		ASSERT_EQ(__repmgr_unlock(&dbm->mutex), 0);
		locked = false;
	}
	int add_site(const char *host, uint16_t port)
	{
		REPMGR_SITE *site;
		EXPECT_EQ(__repmgr_new_site(env, &site, host, port, SITE_IDLE),
		    0);
		return (int)(site - dbm->sites);
	}
	REPMGR_SITE *site(int eid) { return &dbm->sites[eid]; }
};

// One connection of a MgrState whose peer is the test, over a socket pair.
struct PeerConn {
	MgrState &m;
	REPMGR_CONNECTION *conn = nullptr;
	int peer = -1;

	// An accepted connection (CONN_NEGOTIATE, eid -1, on connections).
	static PeerConn incoming(MgrState &m)
	{
		PeerConn p(m);
		p.open(CONN_NEGOTIATE);
		p.conn->flags = CONN_INCOMING;
		TAILQ_INSERT_TAIL(&m.dbm->connections, p.conn, entries);
		return p;
	}
	// An outgoing connection to site eid that has sent its proposal.
	static PeerConn outgoing(MgrState &m, int eid)
	{
		PeerConn p(m);
		p.open(CONN_CONNECTED);
		p.conn->eid = eid;
		m.site(eid)->ref.conn = p.conn;
		m.site(eid)->state = SITE_CONNECTED;
		return p;
	}
	explicit PeerConn(MgrState &ms) : m(ms) {}
	PeerConn(PeerConn &&o) noexcept : m(o.m), conn(o.conn), peer(o.peer)
	{
		o.peer = -1;
		o.conn = nullptr;
	}
	~PeerConn()
	{
		if (peer >= 0)
			(void)close(peer);
	}
	void open(int state)
	{
		int sv[2];
		ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
		set_nonblock(sv[0]);
		set_nonblock(sv[1]);
		ASSERT_EQ(__repmgr_new_connection(m.env, &conn, sv[0], state), 0);
		(void)__repmgr_set_events(conn,
		    REPMGR_EV_READ | REPMGR_EV_CLOSE);
		peer = sv[1];
	}
	// Write bytes as the peer, then let the reader take them; the result
	// is the select thread's (the connection is dropped on failure).
	int feed(const std::string &bytes)
	{
		if (!bytes.empty()) {
			EXPECT_EQ(write(peer, bytes.data(), bytes.size()),
			    (ssize_t)bytes.size());
		}
		return __repmgr_conn_events(m.env, conn, POLLIN);
	}
	// The peer closes its end.
	int hang_up()
	{
		(void)close(peer);
		peer = -1;
		return __repmgr_conn_events(m.env, conn, POLLIN | POLLHUP);
	}
	std::vector<Frame> replies() { return parse_frames(drain(peer)); }
};

} // namespace repmgrtest

#endif
