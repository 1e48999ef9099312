// Connection records: which list a connection is on through disable,
// drop and clean-up; a drop of a site's main connection schedules one
// retry, of another connection none; a connection a thread is blocked on
// is closed but kept until the thread has left; every connection is
// visited once, even when the visitor unlinks it; queued output is freed
// with its shared copies.
#include "repmgr_sel_harness.h"

#include <set>
#include <thread>

namespace {

using namespace repmgrtest;

REPMGR_CONNECTION *
new_conn(MgrState &m, int state)
{
	REPMGR_CONNECTION *c = nullptr;
	int sv[2];
	EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
	(void)close(sv[1]);
	EXPECT_EQ(__repmgr_new_connection(m.env, &c, sv[0], state), 0);
	return c;
}

TEST(RepmgrConn, NewConnectionIsReadyToReadAHeader)
{
	MgrState m;
	REPMGR_CONNECTION *c = new_conn(m, CONN_NEGOTIATE);
	EXPECT_EQ(c->eid, -1);
	EXPECT_EQ(c->state, CONN_NEGOTIATE);
	EXPECT_EQ(c->reading_phase, READ_SIZES);
	EXPECT_EQ(c->iovecs.count, 3);
	EXPECT_EQ(c->iovecs.total_bytes, 9u);
	EXPECT_EQ(c->blockers, 0);
	EXPECT_TRUE(STAILQ_EMPTY(&c->outbound_queue));
	TAILQ_INSERT_TAIL(&m.dbm->connections, c, entries);
}

TEST(RepmgrConn, DropByKindOfConnection)
{
	MgrState m;
	int eid = m.add_site("10.0.0.2", 6001);
	int other = m.add_site("10.0.0.3", 6002);
	m.lock();

	// Unidentified: stays on `connections`, nothing scheduled.
	REPMGR_CONNECTION *anon = new_conn(m, CONN_NEGOTIATE);
	anon->flags = CONN_INCOMING;
	TAILQ_INSERT_TAIL(&m.dbm->connections, anon, entries);
	ASSERT_EQ(__repmgr_drop_connection(m.env, anon), 0);
	EXPECT_EQ(anon->state, CONN_DEFUNCT);
	EXPECT_EQ(TAILQ_FIRST(&m.dbm->connections), anon);
	EXPECT_EQ(TAILQ_NEXT(anon, entries), nullptr);
	EXPECT_TRUE(TAILQ_EMPTY(&m.dbm->retries));

	// Dropping it again changes nothing.
	ASSERT_EQ(__repmgr_drop_connection(m.env, anon), 0);
	EXPECT_EQ(TAILQ_NEXT(anon, entries), nullptr);

	// A subordinate's: leaves sub_conns, nothing scheduled.
	REPMGR_CONNECTION *sub = new_conn(m, CONN_READY);
	sub->eid = other;
	TAILQ_INSERT_TAIL(&m.site(other)->sub_conns, sub, entries);
	m.site(other)->state = SITE_CONNECTED;
	ASSERT_EQ(__repmgr_drop_connection(m.env, sub), 0);
	EXPECT_TRUE(TAILQ_EMPTY(&m.site(other)->sub_conns));
	EXPECT_TRUE(TAILQ_EMPTY(&m.dbm->retries));
	EXPECT_EQ(sub->eid, -1);

	// A site's main connection: one retry, the site idle.
	REPMGR_CONNECTION *main_conn = new_conn(m, CONN_READY);
	main_conn->eid = eid;
	m.site(eid)->ref.conn = main_conn;
	m.site(eid)->state = SITE_CONNECTED;
	ASSERT_EQ(__repmgr_drop_connection(m.env, main_conn), 0);
	EXPECT_EQ(m.site(eid)->state, (uint32_t)SITE_IDLE);
	ASSERT_NE(m.site(eid)->ref.retry, nullptr);
	EXPECT_EQ(m.site(eid)->ref.retry->eid, eid);
	EXPECT_EQ(TAILQ_NEXT(TAILQ_FIRST(&m.dbm->retries), entries), nullptr);

	// All three are defunct on `connections` and cleaned up.
	std::set<REPMGR_CONNECTION *> seen;
	REPMGR_CONNECTION *c;
	TAILQ_FOREACH(c, &m.dbm->connections, entries)
		seen.insert(c);
	EXPECT_EQ(seen, (std::set<REPMGR_CONNECTION *>{anon, sub, main_conn}));
	for (auto *d : seen)
		ASSERT_EQ(__repmgr_cleanup_defunct(m.env, d), 0);
	EXPECT_TRUE(TAILQ_EMPTY(&m.dbm->connections));
}

TEST(RepmgrConn, BlockedConnectionIsClosedButFreedOnlyAfterTheWaiterLeft)
{
	MgrState m;
	int eid = m.add_site("10.0.0.2", 6001);
	m.lock();
	REPMGR_CONNECTION *c = new_conn(m, CONN_READY);
	c->eid = eid;
	m.site(eid)->ref.conn = c;
	m.site(eid)->state = SITE_CONNECTED;
	c->blockers = 1;

	// A message thread waits for the queue to drain.
	bool woke = false;
	std::thread waiter([&] {
		ASSERT_EQ(__repmgr_lock(&m.dbm->mutex), 0);
		(void)__repmgr_event_wait(&c->drained, &m.dbm->mutex, 5000);
		woke = c->state == CONN_DEFUNCT;
		c->blockers--;
		ASSERT_EQ(__repmgr_unlock(&m.dbm->mutex), 0);
	});
	ASSERT_EQ(__repmgr_drop_connection(m.env, c), 0);
	// Clean-up closes the socket, wakes the waiter, keeps the record.
	ASSERT_EQ(__repmgr_cleanup_defunct(m.env, c), 0);
	EXPECT_EQ(c->fd, REPMGR_INVALID_SOCKET);
	EXPECT_EQ(TAILQ_FIRST(&m.dbm->connections), c);
	m.unlock();
	waiter.join();
	m.lock();
	EXPECT_TRUE(woke);
	EXPECT_EQ(c->blockers, 0);
	ASSERT_EQ(__repmgr_cleanup_defunct(m.env, c), 0);
	EXPECT_TRUE(TAILQ_EMPTY(&m.dbm->connections));
}

int
unlink_and_count(ENV *env, REPMGR_CONNECTION *conn, void *arg)
{
	auto *seen = static_cast<std::vector<REPMGR_CONNECTION *> *>(arg);
	seen->push_back(conn);
	// The visitor may take the element off its list.
	__repmgr_unlink_connection(env, conn);
	return (0);
}

TEST(RepmgrConn, EachConnectionVisitsEveryListOnceInOrder)
{
	MgrState m;
	int a = m.add_site("10.0.0.2", 6001);
	int b = m.add_site("10.0.0.3", 6002);
	REPMGR_CONNECTION *anon1 = new_conn(m, CONN_NEGOTIATE);
	REPMGR_CONNECTION *anon2 = new_conn(m, CONN_NEGOTIATE);
	TAILQ_INSERT_TAIL(&m.dbm->connections, anon1, entries);
	TAILQ_INSERT_TAIL(&m.dbm->connections, anon2, entries);
	REPMGR_CONNECTION *ma = new_conn(m, CONN_READY);
	ma->eid = a;
	m.site(a)->ref.conn = ma;
	m.site(a)->state = SITE_CONNECTED;
	REPMGR_CONNECTION *sa = new_conn(m, CONN_READY);
	sa->eid = a;
	TAILQ_INSERT_TAIL(&m.site(a)->sub_conns, sa, entries);
	REPMGR_CONNECTION *sb = new_conn(m, CONN_READY);
	sb->eid = b;
	TAILQ_INSERT_TAIL(&m.site(b)->sub_conns, sb, entries);
	// Site b is idle: only its subordinate's connection counts.

	std::vector<REPMGR_CONNECTION *> seen;
	ASSERT_EQ(__repmgr_each_connection(m.env, unlink_and_count, &seen, 1),
	    0);
	EXPECT_EQ(seen, (std::vector<REPMGR_CONNECTION *>{anon1, anon2, ma,
	    sa, sb}));
	EXPECT_TRUE(TAILQ_EMPTY(&m.dbm->connections));
	EXPECT_TRUE(TAILQ_EMPTY(&m.site(a)->sub_conns));
	EXPECT_TRUE(TAILQ_EMPTY(&m.site(b)->sub_conns));
	// The main connection is on no list and stays the site's.
	EXPECT_EQ(m.site(a)->ref.conn, ma);
	for (auto *c : {anon1, anon2, sa, sb}) {
		(void)__repmgr_close_connection(m.env, c);
		__repmgr_destroy_connection(m.env, c);
	}
}

TEST(RepmgrConn, DestroyFreesQueuedOutputAndSharedCopiesOnce)
{
	MgrState m;
	REPMGR_CONNECTION *c1 = new_conn(m, CONN_READY);
	REPMGR_CONNECTION *c2 = new_conn(m, CONN_READY);
	// One flat copy queued on two connections, one on c1 alone.
	REPMGR_FLAT_MSG *shared, *own;
	ASSERT_EQ(__os_malloc(m.env, sizeof(REPMGR_FLAT_MSG) + 16, &shared), 0);
	ASSERT_EQ(__os_malloc(m.env, sizeof(REPMGR_FLAT_MSG) + 16, &own), 0);
	shared->ref_count = 0;
	own->ref_count = 0;
	auto queue = [&](REPMGR_CONNECTION *c, REPMGR_FLAT_MSG *msg) {
		REPMGR_QUEUED_OUTPUT *q;
		ASSERT_EQ(__os_calloc(m.env, 1, sizeof(*q), &q), 0);
		q->msg = msg;
		msg->ref_count++;
		STAILQ_INSERT_TAIL(&c->outbound_queue, q, entries);
		c->out_queue_length++;
	};
	queue(c1, shared);
	queue(c1, own);
	queue(c2, shared);
	__repmgr_destroy_connection(m.env, c1);
	// The shared copy lives on for c2 (ASan reports a use after free).
	EXPECT_EQ(shared->ref_count, 1);
	__repmgr_destroy_connection(m.env, c2);
}

} // namespace
