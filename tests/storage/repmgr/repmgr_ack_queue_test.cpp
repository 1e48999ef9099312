// A connection's output queue, over a socket pair whose sending side is
// kept small: a frame the socket takes only partly is queued with what
// was written, frames behind it queue up to the limit, then frames that
// may not block are dropped and counted while a blockable sender waits
// for a drain and, when none comes, marks the connection congested; the
// select thread's flush writes everything out in order and makes a
// congested connection ready again, but never advances a handshake.
#include "repmgr_start_sites.h"

#include "kdb_int.h"
#include "repmgr/repmgr_msg.h"
#include "repmgr/repmgr_site.h"

#include <fcntl.h>
#include <sys/socket.h>

namespace {

struct Pair {
	kvtest::TempDir home;
	DB_ENV *dbenv = nullptr;
	ENV *env = nullptr;
	DB_REPMGR *dbm = nullptr;
	REPMGR_CONNECTION *conn = nullptr;
	int peer = -1;		// The reading end.

	Pair()
	{
		EXPECT_EQ(db_env_create(&dbenv, 0), 0);
		EXPECT_EQ(dbenv->open(dbenv, home.path().c_str(),
		    DB_CREATE | DB_INIT_LOCK | DB_INIT_LOG | DB_INIT_MPOOL |
		    DB_INIT_TXN | DB_INIT_REP | DB_THREAD, 0), 0);
		env = dbenv->env;
		EXPECT_EQ(dbenv->repmgr_set_local_site(dbenv, "127.0.0.1",
		    42000, 0), 0);
		EXPECT_EQ(dbenv->rep_set_timeout(dbenv, DB_REP_ACK_TIMEOUT,
		    10000), 0);
		EXPECT_EQ(__repmgr_handle_get(env, &dbm), 0);
		if (!dbm->mutex_valid) {
			EXPECT_EQ(__repmgr_mutex_create(&dbm->mutex), 0);
			dbm->mutex_valid = 1;
		}
		EXPECT_EQ(__repmgr_net_init(env, dbm), 0);
		int sv[2];
		EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
		int small = 4096;
		(void)setsockopt(sv[0], SOL_SOCKET, SO_SNDBUF, &small,
		    sizeof(small));
		(void)setsockopt(sv[1], SOL_SOCKET, SO_RCVBUF, &small,
		    sizeof(small));
		EXPECT_EQ(__repmgr_set_nonblocking(sv[0]), 0);
		peer = sv[1];
		EXPECT_EQ(__repmgr_new_connection(env, &conn, sv[0],
		    CONN_READY), 0);
		conn->version = DB_REPMGR_VERSION;
		conn->events = REPMGR_EV_READ | REPMGR_EV_CLOSE;
		EXPECT_EQ(__repmgr_lock(&dbm->mutex), 0);
	}
	~Pair()
	{
		EXPECT_EQ(__repmgr_unlock(&dbm->mutex), 0);
		(void)__repmgr_socket_close(conn->fd);
		conn->fd = REPMGR_INVALID_SOCKET;
		__repmgr_destroy_connection(env, conn);
		(void)close(peer);
		EXPECT_EQ(__repmgr_net_deinit(env, dbm), 0);
		(void)dbenv->close(dbenv, 0);
	}
	int send(const std::string &body, int blockable)
	{
		DBT control, rec;
		memset(&control, 0, sizeof(control));
		memset(&rec, 0, sizeof(rec));
		std::string c = body.substr(0, 36), r = body.substr(36);
		control.data = &c[0];
		control.size = (uint32_t)c.size();
		rec.data = r.empty() ? nullptr : &r[0];
		rec.size = (uint32_t)r.size();
		return __repmgr_send_frame(env, conn, REPMGR_REP_MESSAGE,
		    &control, &rec, blockable);
	}
	// Everything the reading end holds now.
	std::string drain_peer()
	{
		std::string out;
		char buf[65536];
		for (;;) {
			ssize_t n = recv(peer, buf, sizeof(buf), MSG_DONTWAIT);
			if (n <= 0)
				break;
			out.append(buf, (size_t)n);
		}
		return out;
	}
	uint64_t counter(uint64_t DB_REPMGR_STAT::*field)
	{
		DB_REPMGR_STAT *sp = nullptr;
		uint64_t v = 0;
		if (dbenv->repmgr_stat(dbenv, &sp, 0) == 0 && sp != nullptr) {
			v = sp->*field;
			free(sp);
		}
		return v;
	}
};

// The frame bytes of one REP_MESSAGE of body.
std::string
frame_of(const std::string &body)
{
	std::string f(1, (char)REPMGR_REP_MESSAGE);
	uint32_t lens[2] = {36, (uint32_t)body.size() - 36};
	for (uint32_t v : lens)
		for (int sh = 24; sh >= 0; sh -= 8)
			f.push_back((char)(v >> sh & 0xff));
	return f + body;
}

std::string
body_of(int i, size_t len)
{
	std::string b(len, (char)('a' + i % 26));
	b[0] = (char)i;
	return b;
}

TEST(RepmgrAckQueue, PartialWritesQueueThenDropThenDrainInOrder)
{
	Pair p;
	const size_t len = 64 * 1024;
	std::string expect;
	uint64_t queued0 = p.counter(&DB_REPMGR_STAT::msgs_queued);
	uint64_t dropped0 = p.counter(&DB_REPMGR_STAT::msgs_dropped);

	// The first frame does not fit: written in part, queued.
	ASSERT_EQ(p.send(body_of(0, len), 0), 0);
	expect += frame_of(body_of(0, len));
	ASSERT_EQ(p.conn->out_queue_length, 1);
	EXPECT_TRUE(p.conn->events & REPMGR_EV_WRITE);
	EXPECT_EQ(p.counter(&DB_REPMGR_STAT::msgs_queued), queued0 + 1);
	// Behind it frames queue whole, up to the limit.
	int i = 1;
	for (; p.conn->out_queue_length < REPMGR_OUT_QUEUE_LIMIT; ++i) {
		ASSERT_EQ(p.send(body_of(i, 100), 0), 0);
		expect += frame_of(body_of(i, 100));
	}
	// At the limit a frame that may not block is dropped and counted.
	ASSERT_EQ(p.send(body_of(99, 100), 0), 0);
	EXPECT_EQ(p.conn->out_queue_length, REPMGR_OUT_QUEUE_LIMIT);
	EXPECT_EQ(p.counter(&DB_REPMGR_STAT::msgs_dropped), dropped0 + 1);
	// A blockable sender waits ten acknowledgement timeouts for a drain
	// that never comes, then the connection is congested.
	EXPECT_EQ(p.send(body_of(98, 100), 1), DB_TIMED_OUT);
	EXPECT_EQ(p.conn->state, CONN_CONGESTED);
	EXPECT_EQ(p.counter(&DB_REPMGR_STAT::msgs_dropped), dropped0 + 2);
	// Congested: later blockable senders do not wait again.
	EXPECT_EQ(p.send(body_of(97, 100), 1), DB_TIMED_OUT);

	// The select thread writes as the reader makes room.
	std::string got;
	for (int round = 0; round < 10000 && p.conn->out_queue_length > 0;
	    ++round) {
		got += p.drain_peer();
		ASSERT_EQ(__repmgr_flush_queue(p.env, p.conn), 0);
	}
	got += p.drain_peer();
	EXPECT_EQ(p.conn->out_queue_length, 0);
	EXPECT_EQ(got.size(), expect.size());
	EXPECT_TRUE(got == expect) << "bytes out of order or lost";
	EXPECT_EQ(p.conn->state, CONN_READY);
	EXPECT_FALSE(p.conn->events & REPMGR_EV_WRITE);

	// With the queue empty a frame goes straight out again.
	ASSERT_EQ(p.send(body_of(5, 100), 1), 0);
	EXPECT_EQ(p.conn->out_queue_length, 0);
	EXPECT_TRUE(p.drain_peer() == frame_of(body_of(5, 100)));
}

// Flushing a frame queued during the handshake leaves the handshake's
// state alone: only the handshake makes a connection ready.
TEST(RepmgrAckQueue, FlushNeverCompletesAHandshake)
{
	Pair p;
	p.conn->state = CONN_PARAMETERS;
	ASSERT_EQ(p.send(body_of(0, 64 * 1024), 0), 0);
	ASSERT_EQ(p.conn->out_queue_length, 1);
	for (int round = 0; round < 10000 && p.conn->out_queue_length > 0;
	    ++round) {
		(void)p.drain_peer();
		ASSERT_EQ(__repmgr_flush_queue(p.env, p.conn), 0);
	}
	EXPECT_EQ(p.conn->out_queue_length, 0);
	EXPECT_EQ(p.conn->state, CONN_PARAMETERS);
}

}  // namespace
