// The select thread itself, over loopback TCP with the test as the
// peers: hostile frames drop only their own connection, a flood of
// connections that never finish a handshake is held to its share of the
// wait set (the rest refused), the thread keeps serving, and a peer that
// then handshakes is answered and tied to its site; an outgoing
// connection to a site nobody listens on is retried after
// connection_retry.
#include "repmgr_sel_harness.h"

#include <netinet/in.h>
#include <netinet/tcp.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <thread>

namespace {

using namespace repmgrtest;
using Clock = std::chrono::steady_clock;

// A loopback port nobody listens on right now.
uint16_t
free_port()
{
	int fd = socket(AF_INET, SOCK_STREAM, 0);
	struct sockaddr_in sa = {};
	sa.sin_family = AF_INET;
	sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
	EXPECT_EQ(bind(fd, (struct sockaddr *)&sa, sizeof(sa)), 0);
	socklen_t len = sizeof(sa);
	EXPECT_EQ(getsockname(fd, (struct sockaddr *)&sa, &len), 0);
	(void)close(fd);
	return ntohs(sa.sin_port);
}

// Frames go out at once: no coalescing delay on the manager's sockets.
bool
nodelay(int fd)
{
	int on = 0;
	socklen_t len = sizeof(on);
	return getsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, &len) == 0 &&
	    on != 0;
}

int
dial(uint16_t port)
{
	int fd = socket(AF_INET, SOCK_STREAM, 0);
	struct sockaddr_in sa = {};
	sa.sin_family = AF_INET;
	sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
	sa.sin_port = htons(port);
	EXPECT_EQ(connect(fd, (struct sockaddr *)&sa, sizeof(sa)), 0);
	return fd;
}

// Whether the server closed fd (end of stream) within ms.
bool
closed_by_server(int fd, int ms)
{
	struct pollfd pfd = {fd, POLLIN, 0};
	if (poll(&pfd, 1, ms) != 1)
		return false;
	char c;
	return read(fd, &c, 1) <= 0;
}

// Read frames from fd until n arrived or ms passed.
std::vector<Frame>
read_frames(int fd, size_t n, int ms)
{
	std::string bytes;
	auto until = Clock::now() + std::chrono::milliseconds(ms);
	for (;;) {
		auto f = parse_frames(bytes);
		if (f.size() >= n || Clock::now() > until)
			return f;
		struct pollfd pfd = {fd, POLLIN, 0};
		if (poll(&pfd, 1, 50) == 1) {
			char buf[4096];
			ssize_t r = read(fd, buf, sizeof(buf));
			if (r <= 0)
				return parse_frames(bytes);
			bytes.append(buf, (size_t)r);
		}
	}
}

struct Loop {
	uint16_t port;
	MgrState m;
	REPMGR_THREAD thr = {};

	Loop() : port(free_port()), m(port) {}
	// A free port other than the listen port (not bound before start).
	uint16_t other_port()
	{
		uint16_t p;
		while ((p = free_port()) == port)
			;
		return p;
	}
	void start()
	{
		ASSERT_EQ(__repmgr_listen(m.env), 0) << m.cap.all_errors();
		thr.run = __repmgr_select_thread;
		m.dbm->selector = &thr;
		ASSERT_EQ(__repmgr_thread_start(m.env, &thr), 0);
	}
	~Loop()
	{
		if (m.dbm->selector != nullptr) {
			EXPECT_EQ(__repmgr_lock(&m.dbm->mutex), 0);
			m.dbm->finished = 1;
			EXPECT_EQ(__repmgr_unlock(&m.dbm->mutex), 0);
			EXPECT_EQ(__repmgr_wake_main(m.env), 0);
			EXPECT_EQ(__repmgr_thread_join(&thr), 0);
			m.dbm->selector = nullptr;
		}
	}
	// Wait until pred holds under the process mutex.
	bool until(const std::function<bool()> &pred, int ms = 5000)
	{
		auto end = Clock::now() + std::chrono::milliseconds(ms);
		for (;;) {
			EXPECT_EQ(__repmgr_lock(&m.dbm->mutex), 0);
			bool ok = pred();
			EXPECT_EQ(__repmgr_unlock(&m.dbm->mutex), 0);
			if (ok)
				return true;
			if (Clock::now() > end)
				return false;
			std::this_thread::sleep_for(std::chrono::milliseconds(5));
		}
	}
	int live(int *unidentified = nullptr)
	{
		int u;
		int n = __repmgr_count_connections(m.dbm, &u);
		if (unidentified != nullptr)
			*unidentified = u;
		return n;
	}
};

TEST(RepmgrSelectLoop, HostilePeersAndFloodsLeaveTheSiteServing)
{
	Loop l;
	// The site the good peer will claim to be; nobody listens there, so
	// the thread's first connection attempt fails and is retried later.
	uint16_t site_port = l.other_port();
	int eid = l.m.add_site(kLocalHost, site_port);
	l.start();
	ASSERT_TRUE(l.until([&] {
		return l.m.site(eid)->state == SITE_IDLE &&
		    l.m.site(eid)->ref.retry != nullptr;
	})) << l.m.cap.all_errors();

	// Hostile frames: each drops its own connection only.
	const std::string hostile[] = {
	    header(REPMGR_REP_MESSAGE, 36, 0xffffffffU),
	    header(REPMGR_HANDSHAKE, 0xfffffff0U, 0),
	    header(77, 0, 0),
	    frame(REPMGR_HANDSHAKE, v1hs(site_port, 1),
		proposal_rec(kLocalHost, 4, 5)),
	    frame(REPMGR_ACK, std::string(12, '\0'), ""),
	};
	for (const auto &bytes : hostile) {
		int fd = dial(l.port);
		ASSERT_EQ(write(fd, bytes.data(), bytes.size()),
		    (ssize_t)bytes.size());
		EXPECT_TRUE(closed_by_server(fd, 5000));
		(void)close(fd);
	}

	// A flood of connections that never say anything.
	const int kFlood = REPMGR_MAX_UNIDENTIFIED + 9;
	std::vector<int> flood;
	for (int i = 0; i < kFlood; ++i)
		flood.push_back(dial(l.port));
	std::vector<bool> closed(flood.size(), false);
	int refused = 0;
	auto end = Clock::now() + std::chrono::seconds(10);
	while (refused < kFlood - REPMGR_MAX_UNIDENTIFIED &&
	    Clock::now() < end) {
		for (size_t i = 0; i < flood.size(); ++i)
			if (!closed[i] && closed_by_server(flood[i], 0)) {
				closed[i] = true;
				refused++;
			}
		std::this_thread::sleep_for(std::chrono::milliseconds(5));
	}
	EXPECT_EQ(refused, kFlood - REPMGR_MAX_UNIDENTIFIED);
	int unidentified = -1;
	ASSERT_TRUE(l.until([&] {
		return l.live(&unidentified) == REPMGR_MAX_UNIDENTIFIED;
	}));
	EXPECT_EQ(unidentified, REPMGR_MAX_UNIDENTIFIED);
	for (int fd : flood)
		(void)close(fd);
	ASSERT_TRUE(l.until([&] { return l.live() == 0; }));

	// The site still serves: a real peer's handshake completes.
	int fd = dial(l.port);
	std::string prop = frame(REPMGR_HANDSHAKE, v1hs(site_port, 9),
	    proposal_rec(kLocalHost, 1, 3));
	ASSERT_EQ(write(fd, prop.data(), prop.size()), (ssize_t)prop.size());
	auto r = read_frames(fd, 1, 5000);
	ASSERT_EQ(r.size(), 1u) << l.m.cap.all_errors();
	EXPECT_EQ(r[0].ctl, v3hs(l.port, kLocalPriority, 0));
	EXPECT_EQ(r[0].rec, confirmation_rec(kLocalHost, 3));
	std::string params = frame(REPMGR_HANDSHAKE, v3hs(site_port, 9, 0),
	    host_rec(kLocalHost));
	ASSERT_EQ(write(fd, params.data(), params.size()),
	    (ssize_t)params.size());
	ASSERT_TRUE(l.until([&] {
		REPMGR_SITE *s = l.m.site(eid);
		return s->state == SITE_CONNECTED && s->ref.conn != nullptr &&
		    s->ref.conn->state == CONN_READY;
	})) << l.m.cap.all_errors();
	// Its pending retry went with the handshake.
	EXPECT_TRUE(l.until([&] { return TAILQ_EMPTY(&l.m.dbm->retries); }));
	EXPECT_TRUE(l.until([&] { return nodelay(l.m.site(eid)->ref.conn->fd); }));
	EXPECT_EQ(l.m.site(eid)->priority, 9u);
	(void)close(fd);
}

TEST(RepmgrSelectLoop, ConnectsOutToAListeningSiteAndProposes)
{
	// The test listens as the remote site.
	int lfd = socket(AF_INET, SOCK_STREAM, 0);
	struct sockaddr_in sa = {};
	sa.sin_family = AF_INET;
	sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
	ASSERT_EQ(bind(lfd, (struct sockaddr *)&sa, sizeof(sa)), 0);
	ASSERT_EQ(listen(lfd, 5), 0);
	socklen_t len = sizeof(sa);
	ASSERT_EQ(getsockname(lfd, (struct sockaddr *)&sa, &len), 0);
	uint16_t remote = ntohs(sa.sin_port);

	Loop l;
	int eid = l.m.add_site(kLocalHost, remote);
	l.start();
	int fd = accept(lfd, nullptr, nullptr);
	ASSERT_GE(fd, 0);
	auto r = read_frames(fd, 1, 5000);
	ASSERT_EQ(r.size(), 1u);
	EXPECT_EQ(r[0].type, REPMGR_HANDSHAKE);
	EXPECT_EQ(r[0].ctl, v1hs(l.port, kLocalPriority));
	EXPECT_EQ(r[0].rec, proposal_rec(kLocalHost, 1, 3));

	// Answer as a version-3 site; the manager replies with parameters.
	std::string ans = frame(REPMGR_HANDSHAKE, v3hs(remote, 3, 0),
	    confirmation_rec(kLocalHost, 3));
	ASSERT_EQ(write(fd, ans.data(), ans.size()), (ssize_t)ans.size());
	r = read_frames(fd, 1, 5000);
	ASSERT_EQ(r.size(), 1u);
	EXPECT_EQ(r[0].ctl, v3hs(l.port, kLocalPriority, 0));
	EXPECT_EQ(r[0].rec, host_rec(kLocalHost));
	ASSERT_TRUE(l.until([&] {
		REPMGR_SITE *s = l.m.site(eid);
		return s->state == SITE_CONNECTED &&
		    s->ref.conn->state == CONN_READY && s->priority == 3;
	}));
	EXPECT_TRUE(l.until([&] { return nodelay(l.m.site(eid)->ref.conn->fd); }));

	// The remote site goes away: dropped, retried after connection_retry.
	(void)close(fd);
	ASSERT_TRUE(l.until([&] {
		return l.m.site(eid)->state == SITE_IDLE &&
		    l.m.site(eid)->ref.retry != nullptr;
	}));
	(void)close(lfd);
}

} // namespace

namespace {

// A TCP peer that completes a version-3 handshake as site eid.
int
handshake_as(Loop &l, int eid, uint16_t site_port)
{
	int fd = dial(l.port);
	std::string bytes = frame(REPMGR_HANDSHAKE, v1hs(site_port, 9),
	    proposal_rec(kLocalHost, 1, 3)) + frame(REPMGR_HANDSHAKE,
	    v3hs(site_port, 9, 0), host_rec(kLocalHost));
	EXPECT_EQ(write(fd, bytes.data(), bytes.size()), (ssize_t)bytes.size());
	EXPECT_TRUE(l.until([&] {
		REPMGR_SITE *s = l.m.site(eid);
		return s->state == SITE_CONNECTED && s->ref.conn != nullptr &&
		    s->ref.conn->state == CONN_READY;
	})) << l.m.cap.all_errors();
	return fd;
}

TEST(RepmgrSelectLoop, FullInputQueuePausesReadingUntilThereIsRoom)
{
	Loop l;
	uint16_t site_port = l.other_port();
	int eid = l.m.add_site(kLocalHost, site_port);
	l.start();
	int fd = handshake_as(l, eid, site_port);

	ASSERT_TRUE(l.until([&] {
		l.m.dbm->input_count = REPMGR_INPUT_QUEUE_MAX_MSGS;
		return true;
	}));
	std::string msg = frame(REPMGR_REP_MESSAGE, std::string(36, '\2'), "r");
	ASSERT_EQ(write(fd, msg.data(), msg.size()), (ssize_t)msg.size());
	std::this_thread::sleep_for(std::chrono::milliseconds(100));
	EXPECT_TRUE(l.until([&] {
		bool untouched = TAILQ_EMPTY(&l.m.dbm->input_queue);
		// Room again: the message threads took everything.
		l.m.dbm->input_count = 0;
		return untouched;
	}));
	EXPECT_TRUE(l.until([&] { return l.m.dbm->input_count == 1; }));
	(void)close(fd);
}

} // namespace

namespace {

// Sites that finished their handshakes fill the wait set: one connection
// more is refused and the wait set never overflows.
TEST(RepmgrSelectLoop, ConnectionsBeyondTheWaitSetAreRefused)
{
	Loop l;
	const int kSites = REPMGR_MAX_CONNECTIONS + 1;
	// Sites on ports nobody listens on: their outgoing attempts fail.
	std::vector<uint16_t> ports;
	while ((int)ports.size() < kSites) {
		uint16_t p = free_port();
		if (p == l.port ||
		    std::find(ports.begin(), ports.end(), p) != ports.end())
			continue;
		ports.push_back(p);
		l.m.add_site(kLocalHost, p);
	}
	l.m.env->rep_handle->connection_retry = 60000000;
	l.start();
	ASSERT_TRUE(l.until([&] { return l.live() == 0 &&
	    !TAILQ_EMPTY(&l.m.dbm->retries); }, 20000));

	std::vector<int> fds;
	for (int i = 0; i < REPMGR_MAX_CONNECTIONS; ++i) {
		int fd = dial(l.port);
		std::string hs = frame(REPMGR_HANDSHAKE, v1hs(ports[i], 1),
		    host_rec(kLocalHost));
		ASSERT_EQ(write(fd, hs.data(), hs.size()), (ssize_t)hs.size());
		fds.push_back(fd);
		// One at a time, so that none counts as unidentified for long.
		ASSERT_TRUE(l.until([&] { return l.live() == i + 1 &&
		    l.m.site(i)->state == SITE_CONNECTED; }))
		    << i << l.m.cap.all_errors();
	}
	int extra = dial(l.port);
	EXPECT_TRUE(closed_by_server(extra, 5000));
	(void)close(extra);
	EXPECT_TRUE(l.until([&] {
		return l.live() == REPMGR_MAX_CONNECTIONS;
	}));
	for (int fd : fds)
		(void)close(fd);
}

} // namespace
