// The thread, event and socket layer on Linux: auto- and manual-reset
// events, the atomic release-and-wait against a signal sent right after
// the release, time limits, the select thread's wake-up, threads, gather
// writes that never raise SIGPIPE, and readiness as network events.
#include "repmgr_sel_harness.h"

#include <netinet/in.h>
#include <signal.h>

#include <chrono>
#include <thread>

namespace {

using namespace repmgrtest;

// Each test drives the layer's calls directly and judges them by return code and visible effect,
// building and closing its own objects so that no test depends on another. The event tests share
// one order of calls: create the mutex and the event, lock, wait, then unlock, because a wait
// gives the mutex up while it blocks and returns holding it. The later tests set up a whole
// manager state, a socket pair or a loopback connection and check what the calls report back.
TEST(RepmgrPlatform, AutoResetEventIsClearedByTheWaitThatSeesIt)
{
	pthread_mutex_t mtx;
	ASSERT_EQ(__repmgr_mutex_create(&mtx), 0);
	REPMGR_EVENT ev;
	// The second argument picks the kind of event: 0 clears itself on a successful wait, 1 stays
	// set until it is reset.
	ASSERT_EQ(__repmgr_event_create(&ev, 0), 0);
	ASSERT_EQ(__repmgr_lock(&mtx), 0);
	// Signalled while nobody waits: the event must remember it, so that the wait with a limit of 0
	// succeeds.
	ASSERT_EQ(__repmgr_signal(&ev), 0);
	EXPECT_EQ(__repmgr_event_wait(&ev, &mtx, 0), 0);
	// Cleared: the next wait times out.
	EXPECT_EQ(__repmgr_event_wait(&ev, &mtx, 10), REPMGR_WAIT_TIMEOUT);
	// The mutex is held again after either result.
	EXPECT_EQ(pthread_mutex_trylock(&mtx), EBUSY);
	ASSERT_EQ(__repmgr_unlock(&mtx), 0);
	EXPECT_EQ(__repmgr_event_close(&ev), 0);
	EXPECT_EQ(__repmgr_mutex_close(&mtx), 0);
}

TEST(RepmgrPlatform, ManualResetEventStaysSignalledUntilReset)
{
	pthread_mutex_t mtx;
	ASSERT_EQ(__repmgr_mutex_create(&mtx), 0);
	REPMGR_EVENT ev;
	ASSERT_EQ(__repmgr_event_create(&ev, 1), 0);
	ASSERT_EQ(__repmgr_lock(&mtx), 0);
	ASSERT_EQ(__repmgr_signal(&ev), 0);
	EXPECT_EQ(__repmgr_event_wait(&ev, &mtx, 0), 0);
	EXPECT_EQ(__repmgr_event_wait(&ev, &mtx, 0), 0);
	ASSERT_EQ(__repmgr_event_reset(&ev), 0);
	EXPECT_EQ(__repmgr_event_wait(&ev, &mtx, 0), REPMGR_WAIT_TIMEOUT);
	ASSERT_EQ(__repmgr_unlock(&mtx), 0);
	(void)__repmgr_event_close(&ev);
	(void)__repmgr_mutex_close(&mtx);
}

TEST(RepmgrPlatform, ManualResetSignalReleasesEveryWaiter)
{
	pthread_mutex_t mtx;
	ASSERT_EQ(__repmgr_mutex_create(&mtx), 0);
	REPMGR_EVENT ev;
	ASSERT_EQ(__repmgr_event_create(&ev, 1), 0);
	// Both counters are plain ints guarded by mtx; woke is read without it only after the joins.
	int woke = 0, waiting = 0;
	std::vector<std::thread> ts;
	for (int i = 0; i < 4; ++i)
		ts.emplace_back([&] {
			ASSERT_EQ(__repmgr_lock(&mtx), 0);
			// Counted with the mutex held, which the thread gives up only inside the wait. Once
			// the main thread reads 4 under the lock, all four are already waiting.
			waiting++;
			// The 10-second limit turns a missed wake-up into a wrong count instead of a hang.
			if (__repmgr_event_wait(&ev, &mtx, 10000) == 0)
				woke++;
			ASSERT_EQ(__repmgr_unlock(&mtx), 0);
		});
	for (;;) {
		ASSERT_EQ(__repmgr_lock(&mtx), 0);
		int w = waiting;
		ASSERT_EQ(__repmgr_unlock(&mtx), 0);
		if (w == 4)
			break;
		std::this_thread::sleep_for(std::chrono::milliseconds(1));
	}
	ASSERT_EQ(__repmgr_signal(&ev), 0);
	for (auto &t : ts)
		t.join();
	EXPECT_EQ(woke, 4);
	(void)__repmgr_event_close(&ev);
	(void)__repmgr_mutex_close(&mtx);
}

// The waiter releases the process mutex inside the wait; a signaller that
// takes the mutex and signals at once must never be lost.
TEST(RepmgrPlatform, SignalRightAfterTheReleaseIsNeverLost)
{
	pthread_mutex_t mtx;
	ASSERT_EQ(__repmgr_mutex_create(&mtx), 0);
	REPMGR_EVENT ev;
	ASSERT_EQ(__repmgr_event_create(&ev, 0), 0);
	// All rounds use the one auto-reset event; each successful wait clears it, so the next round
	// starts unsignalled.
	for (int round = 0; round < 500; ++round) {
		// Taken before the thread exists, so the signaller blocks on its own lock until the wait
		// below releases the mutex.
		ASSERT_EQ(__repmgr_lock(&mtx), 0);
		std::thread signaller([&] {
			ASSERT_EQ(__repmgr_lock(&mtx), 0);
			ASSERT_EQ(__repmgr_signal(&ev), 0);
			ASSERT_EQ(__repmgr_unlock(&mtx), 0);
		});
		// Without atomicity this would wait out the whole limit.
		ASSERT_EQ(__repmgr_event_wait(&ev, &mtx, 20000), 0) << round;
		ASSERT_EQ(__repmgr_unlock(&mtx), 0);
		signaller.join();
	}
	(void)__repmgr_event_close(&ev);
	(void)__repmgr_mutex_close(&mtx);
}

TEST(RepmgrPlatform, WaitLimitIsHonouredOnTheMonotonicClock)
{
	pthread_mutex_t mtx;
	ASSERT_EQ(__repmgr_mutex_create(&mtx), 0);
	REPMGR_EVENT ev;
	ASSERT_EQ(__repmgr_event_create(&ev, 0), 0);
	ASSERT_EQ(__repmgr_lock(&mtx), 0);
	auto t0 = std::chrono::steady_clock::now();
	EXPECT_EQ(__repmgr_event_wait(&ev, &mtx, 50), REPMGR_WAIT_TIMEOUT);
	auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
	    std::chrono::steady_clock::now() - t0).count();
	// The cast drops fractions, so 49.9 ms counts as 49. There is no upper bound, as a busy
	// machine may wake the thread late.
	EXPECT_GE(ms, 49);
	ASSERT_EQ(__repmgr_unlock(&mtx), 0);
	(void)__repmgr_event_close(&ev);
	(void)__repmgr_mutex_close(&mtx);
}

// Thread entry that leaves a mark in found_master, which shows that it ran and was given the right
// environment.
void *
set_finished(void *arg)
{
	ENV *env = static_cast<ENV *>(arg);
	__repmgr_handle(env)->found_master = 1;
	return nullptr;
}

TEST(RepmgrPlatform, ThreadRunsItsEntryWithTheEnvironmentAndJoins)
{
	MgrState m;
	REPMGR_THREAD t = {};
	t.run = set_finished;
	ASSERT_EQ(__repmgr_thread_start(m.env, &t), 0);
	// The join comes before the flag is read, so the thread's write is complete and visible
	// without a lock.
	ASSERT_EQ(__repmgr_thread_join(&t), 0);
	EXPECT_EQ(m.dbm->found_master, 1);
	// Joining a thread that is not running is harmless.
	EXPECT_EQ(__repmgr_thread_join(&t), 0);
}

TEST(RepmgrPlatform, WakeMainSignalsTheSelectThreadsSlotUntilCleared)
{
	MgrState m;
	struct pollfd pfd = {m.dbm->signaler.fd, POLLIN, 0};
	EXPECT_EQ(poll(&pfd, 1, 0), 0);
	// Three wake-ups against a single clear: the clear must take back all of them, or the last
	// poll would still find the slot readable.
	for (int i = 0; i < 3; ++i)
		ASSERT_EQ(__repmgr_wake_main(m.env), 0);
	EXPECT_EQ(poll(&pfd, 1, 0), 1);
	ASSERT_EQ(__repmgr_waker_clear(&m.dbm->signaler), 0);
	EXPECT_EQ(poll(&pfd, 1, 0), 0);
}

TEST(RepmgrPlatform, WritevToAClosedPeerIsAnErrorNotASignal)
{
	// A SIGPIPE would end the test program.
	int sv[2];
	ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
	(void)close(sv[1]);
	char a[] = "abc", b[] = "defg";
	// Lengths 3 and 4 leave out the strings' terminating zeros.
	struct iovec iov[2] = {{a, 3}, {b, 4}};
	size_t n = 0;
	EXPECT_EQ(__repmgr_writev(sv[0], iov, 2, &n), EPIPE);
	(void)close(sv[0]);
}

TEST(RepmgrPlatform, GatherWriteAndScatterReadWouldBlockWhenFullOrEmpty)
{
	int sv[2];
	ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
	// Both ends must be non-blocking, or the read from the empty socket and the write to the full
	// one would hang the test.
	ASSERT_EQ(__repmgr_set_nonblocking(sv[0]), 0);
	ASSERT_EQ(__repmgr_set_nonblocking(sv[1]), 0);
	char buf[8];
	struct iovec in = {buf, sizeof(buf)};
	size_t n = 0;
	EXPECT_EQ(__repmgr_readv(sv[1], &in, 1, &n), EAGAIN);
	std::vector<char> big(1 << 16, 'x');
	struct iovec out = {big.data(), big.size()};
	int ret = 0;
	size_t total = 0;
	// Stops at the first non-zero result; the cap of 1000 writes of 65536 bytes ends the loop even
	// if the socket never fills.
	for (int i = 0; i < 1000 && ret == 0; ++i) {
		ret = __repmgr_writev(sv[0], &out, 1, &n);
		if (ret == 0)
			total += n;
	}
	EXPECT_EQ(ret, EAGAIN);
	EXPECT_GT(total, 0u);
	EXPECT_EQ(__repmgr_readv(sv[1], &in, 1, &n), 0);
	EXPECT_EQ(n, sizeof(buf));
	(void)close(sv[1]);
	// End of stream reads as 0 bytes on the other side.
	(void)close(sv[0]);
}

TEST(RepmgrPlatform, PollResultsBecomeTheSelectedNetworkEvents)
{
	struct Case {
		uint32_t selected;
		short revents;
		uint32_t occurred;
	} cases[] = {
	    {REPMGR_EV_ACCEPT, POLLIN, REPMGR_EV_ACCEPT},
	    {REPMGR_EV_CONNECT, POLLOUT, REPMGR_EV_CONNECT},
	    {REPMGR_EV_READ | REPMGR_EV_CLOSE, POLLIN, REPMGR_EV_READ},
	    // Data before a close is read first; the close shows as EOF.
	    {REPMGR_EV_READ | REPMGR_EV_CLOSE, POLLIN | POLLHUP,
		REPMGR_EV_READ},
	    {REPMGR_EV_READ | REPMGR_EV_CLOSE, POLLHUP, REPMGR_EV_CLOSE},
	    {REPMGR_EV_READ | REPMGR_EV_CLOSE | REPMGR_EV_WRITE,
		POLLIN | POLLOUT, REPMGR_EV_READ | REPMGR_EV_WRITE},
	    // Writable but not selected for writing: nothing.
	    {REPMGR_EV_READ | REPMGR_EV_CLOSE, POLLOUT, 0},
	};
	// The pair only supplies a valid descriptor: the poll results come from the table, not from a
	// real poll.
	int sv[2];
	ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
	for (const auto &c : cases) {
		REPMGR_NET_EVENTS nev;
		ASSERT_EQ(__repmgr_enum_events(sv[0], c.selected, c.revents,
		    &nev), 0);
		EXPECT_EQ(nev.occurred, c.occurred)
		    << c.selected << "/" << c.revents;
	}
	REPMGR_NET_EVENTS nev;
	// An invalid descriptor is reported through the return value, not as an event.
	EXPECT_EQ(__repmgr_enum_events(sv[0], REPMGR_EV_READ, POLLNVAL, &nev),
	    EBADF);
	(void)close(sv[0]);
	(void)close(sv[1]);
}

TEST(RepmgrPlatform, RefusedNonBlockingConnectReportsItsError)
{
	// A port nobody listens on: bind one and close it.
	int probe = socket(AF_INET, SOCK_STREAM, 0);
	struct sockaddr_in sa = {};
	sa.sin_family = AF_INET;
	sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
	// The port in sa is still 0, so the kernel picks a free one; getsockname then writes it into
	// sa, which the connect below reuses.
	ASSERT_EQ(bind(probe, (struct sockaddr *)&sa, sizeof(sa)), 0);
	socklen_t len = sizeof(sa);
	ASSERT_EQ(getsockname(probe, (struct sockaddr *)&sa, &len), 0);
	(void)close(probe);

	int fd = socket(AF_INET, SOCK_STREAM, 0);
	ASSERT_EQ(__repmgr_set_nonblocking(fd), 0);
	int r = connect(fd, (struct sockaddr *)&sa, sizeof(sa));
	// A loopback connect may be refused at once or later, so both outcomes are accepted; the else
	// branch checks the immediate one through errno.
	if (r != 0 && errno == EINPROGRESS) {
		struct pollfd pfd = {fd, POLLOUT, 0};
		ASSERT_EQ(poll(&pfd, 1, 5000), 1);
		REPMGR_NET_EVENTS nev;
		// The call itself returns 0 although the connection failed; the refusal is carried in
		// connect_error beside the connect event.
		ASSERT_EQ(__repmgr_enum_events(fd, REPMGR_EV_CONNECT,
		    pfd.revents, &nev), 0);
		EXPECT_EQ(nev.occurred, (uint32_t)REPMGR_EV_CONNECT);
		EXPECT_EQ(nev.connect_error, ECONNREFUSED);
	} else
		EXPECT_EQ(errno, ECONNREFUSED);
	(void)close(fd);
}

} // namespace
