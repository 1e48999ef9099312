// Hostile peers on raw sockets against a running master of a two-site
// group: huge and truncated lengths, unknown frame types, versions the
// site does not speak, handshakes never finished and a flood of
// connections.  Each is refused or its connection dropped, and the master
// stays up and keeps replicating to its client under QUORUM.
#include "support/repmgr_group.h"

#include "../support/storage_support.h"

#include <arpa/inet.h>
#include <errno.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using kvgroup::Group;
using kvgroup::SiteConfig;
using Bytes = std::vector<uint8_t>;

int
raw_connect(int port)
{
	int fd = socket(AF_INET, SOCK_STREAM, 0);
	if (fd < 0)
		return (-1);
	sockaddr_in a;
	memset(&a, 0, sizeof(a));
	a.sin_family = AF_INET;
	a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
	a.sin_port = htons((uint16_t)port);
	if (connect(fd, (sockaddr *)&a, sizeof(a)) != 0) {
		(void)close(fd);
		return (-1);
	}
	return (fd);
}

// A connection attempt that gives up after ms (a full listen backlog
// makes the kernel hold a blocking connect for seconds).
int
raw_connect_quick(int port, int ms)
{
	int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
	if (fd < 0)
		return (-1);
	sockaddr_in a;
	memset(&a, 0, sizeof(a));
	a.sin_family = AF_INET;
	a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
	a.sin_port = htons((uint16_t)port);
	if (connect(fd, (sockaddr *)&a, sizeof(a)) != 0) {
		struct pollfd p = {fd, POLLOUT, 0};
		int err = 0;
		socklen_t len = sizeof(err);
		if (errno != EINPROGRESS || poll(&p, 1, ms) != 1 ||
		    getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0 ||
		    err != 0) {
			(void)close(fd);
			return (-1);
		}
	}
	return (fd);
}

void
put32be(Bytes *b, uint32_t v)
{
	for (int s = 24; s >= 0; s -= 8)
		b->push_back((uint8_t)(v >> s));
}

// A frame header: type, control length, record length.
Bytes
header(uint8_t type, uint32_t clen, uint32_t rlen)
{
	Bytes b{type};
	put32be(&b, clen);
	put32be(&b, rlen);
	return (b);
}

// The first frame of a connection: a version-1 control part, the host
// and, when given, a version proposal (min, max) and its pad byte.
Bytes
handshake(uint32_t v1_version, bool propose, uint32_t min, uint32_t max)
{
	Bytes ctl(12, 0);
	uint16_t port = 1;	// nobody listens there
	memcpy(&ctl[0], &v1_version, 4);	// native order
	memcpy(&ctl[4], &port, 2);
	ctl[8] = ctl[9] = ctl[10] = 0;
	ctl[11] = 0;		// priority 0: never electable
	Bytes rec{'r', 'a', 'w', 0};
	if (propose) {
		put32be(&rec, min);
		put32be(&rec, max);
		rec.push_back(0);
	}
	Bytes f = header(2, (uint32_t)ctl.size(), (uint32_t)rec.size());
	f.insert(f.end(), ctl.begin(), ctl.end());
	f.insert(f.end(), rec.begin(), rec.end());
	return (f);
}

Bytes
concat(Bytes a, const Bytes &b)
{
	a.insert(a.end(), b.begin(), b.end());
	return (a);
}

bool
send_all(int fd, const Bytes &b)
{
	size_t off = 0;
	while (off < b.size()) {
		ssize_t n = send(fd, b.data() + off, b.size() - off,
		    MSG_NOSIGNAL);
		if (n <= 0)
			return (false);
		off += (size_t)n;
	}
	return (true);
}

// Whether the site closes the connection within ms, reading (and
// discarding) what it sends first.
bool
closed_by_peer(int fd, int ms)
{
	long end = kvgroup::now_ms() + ms;
	for (;;) {
		long left = end - kvgroup::now_ms();
		if (left <= 0)
			return (false);
		struct pollfd p = {fd, POLLIN, 0};
		if (poll(&p, 1, (int)left) <= 0)
			return (false);
		char buf[1024];
		ssize_t n = recv(fd, buf, sizeof(buf), 0);
		if (n == 0 || (n < 0 && errno == ECONNRESET))
			return (true);
		if (n < 0 && errno != EINTR && errno != EAGAIN)
			return (true);
	}
}

class RepmgrHostile : public ::testing::Test {
protected:
	void SetUp() override
	{
		group_ = std::make_unique<Group>(root_.path(), 2,
		    [](int i, SiteConfig &c) {
			c.start_flags = i == 0 ? DB_REP_MASTER : DB_REP_CLIENT;
			c.priority = i == 0 ? 100 : 50;
		});
		// The master first, so that the client finds it at once and
		// does not keep announcing itself to nobody.
		group_->start(0);
		ASSERT_TRUE(group_->wait([&] { return group_->master() == 0; },
		    15000));
		group_->start(1);
		ASSERT_TRUE(group_->wait([&] {
			return group_->site(1).role == 1;
		}, 15000));
		port_ = group_->site(0).cfg.port;
		// The client's start-up (internal initialisation) comes first.
		ASSERT_TRUE(replicates(30000));
	}
	void TearDown() override
	{
		if (group_ != nullptr) {
			EXPECT_TRUE(group_->violations.empty());
			for (int i = 0; i < group_->size(); ++i)
				group_->kill_site(i, 0);
		}
	}
	// The master commits and its client acknowledges a few more.
	bool replicates(int ms = 10000)
	{
		Group &g = *group_;
		if (!g.site(0).alive || g.master() != 0)
			return (false);
		size_t before = g.acked.size();
		g.say(0, "W 1");
		bool ok = g.wait([&] { return g.acked.size() >= before + 10; },
		    ms);
		g.say(0, "W 0");
		return (ok);
	}

	kvtest::TempDir root_;
	std::unique_ptr<Group> group_;
	int port_ = 0;
};

TEST_F(RepmgrHostile, MalformedFramesDropTheirConnection)
{
	struct Case {
		const char *what;
		Bytes bytes;
	} cases[] = {
		{"huge lengths in the first frame",
		    header(2, 0x7fffffff, 0x7fffffff)},
		{"a base-replication frame before any handshake",
		    concat(header(3, 36, 0), Bytes(36, 0))},
		{"an unknown frame type", header(9, 0, 0)},
		{"frame type 0", header(0, 4, 4)},
		{"a version-1 handshake of version 7", handshake(7, false, 0, 0)},
		{"a proposal of versions the site does not speak",
		    handshake(1, true, 4, 5)},
		{"a proposal of version 0 only", handshake(1, true, 0, 0)},
		{"a handshake whose control part is one byte",
		    concat(header(2, 1, 4), Bytes{1, 'r', 'a', 'w', 0})},
		{"a handshake without a record part",
		    concat(header(2, 12, 0), Bytes(12, 0))},
		{"huge lengths after a version-1 handshake",
		    concat(handshake(1, false, 0, 0),
		    header(3, 0xfffffff0, 0xfffffff0))},
		{"a base-replication frame with no control part",
		    concat(handshake(1, false, 0, 0), header(3, 0, 8))},
		{"heartbeat-sized unknown type after a handshake",
		    concat(handshake(1, false, 0, 0), header(77, 0, 0))},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.what);
		int fd = raw_connect(port_);
		ASSERT_GE(fd, 0);
		(void)send_all(fd, c.bytes);
		EXPECT_TRUE(closed_by_peer(fd, 5000));
		(void)close(fd);
	}
	EXPECT_TRUE(replicates());
}

TEST_F(RepmgrHostile, TruncatedFramesAndUnfinishedHandshakesDoNotStopTheSite)
{
	// Peers that stop mid-frame, or never send anything, and hold their
	// connections open while the group works; then go away.
	std::vector<int> held;
	const Bytes partial[] = {
		Bytes{2, 0, 0},				// half a header
		header(2, 12, 40),			// header, no body
		concat(header(2, 12, 4), Bytes{1, 0, 0}),	// 3 of 16
		Bytes{},				// nothing at all
	};
	for (int round = 0; round < 3; ++round)
		for (const auto &b : partial) {
			int fd = raw_connect(port_);
			ASSERT_GE(fd, 0);
			(void)send_all(fd, b);
			held.push_back(fd);
		}
	EXPECT_TRUE(replicates());
	// A peer that closes in the middle of a frame.
	for (const auto &b : partial) {
		int fd = raw_connect(port_);
		ASSERT_GE(fd, 0);
		(void)send_all(fd, b);
		(void)close(fd);
	}
	for (int fd : held)
		(void)close(fd);
	EXPECT_TRUE(replicates());
}

TEST_F(RepmgrHostile, AFloodOfConnectionsIsRefusedBeyondTheSitesCapacity)
{
	// Far more connections than the wait set holds: the site refuses or
	// drops the ones it has no room for and keeps serving its client.
	std::vector<int> fds;
	for (int i = 0; i < 200; ++i) {
		int fd = raw_connect_quick(port_, 50);
		if (fd >= 0)
			fds.push_back(fd);
	}
	EXPECT_FALSE(fds.empty());
	EXPECT_TRUE(replicates());
	// Of the connections the kernel accepted for it, the site closed
	// some (or the backlog refused them outright).
	int closed = 0;
	for (int fd : fds)
		if (closed_by_peer(fd, 20))
			++closed;
	EXPECT_TRUE(closed > 0 || fds.size() < 200u);
	for (int fd : fds)
		(void)close(fd);
	EXPECT_TRUE(replicates());
	// A well-formed peer may still begin a handshake and is answered.
	int fd = raw_connect(port_);
	ASSERT_GE(fd, 0);
	ASSERT_TRUE(send_all(fd, handshake(1, true, 1, 3)));
	struct pollfd p = {fd, POLLIN, 0};
	EXPECT_EQ(poll(&p, 1, 5000), 1);
	uint8_t hdr[9];
	EXPECT_EQ(recv(fd, hdr, sizeof(hdr), MSG_WAITALL), 9);
	EXPECT_EQ(hdr[0], 2);
	(void)close(fd);
}

}  // namespace
