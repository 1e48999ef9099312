// Master leases among three sites: the clients grant leases for the
// master's lease-covered permanent records, the master's check passes
// while a majority holds unexpired grants, and once the clients are cut
// off the grants run out and the check refuses (after refreshing five
// times when asked to).  A client in an election grants nothing, the
// client's wait before an election follows its last grant, and a lease
// message reaching a site without leases is refused without harm.
#include "rep_elect_harness.h"

namespace {

using namespace kvelect;
using Clock = std::chrono::steady_clock;

// The LSN of the last record of a site's log.
DB_LSN
last_lsn(Site *s)
{
	DB_LOGC *logc;
	DB_LSN lsn = { 0, 0 };
	DBT rec;
	memset(&rec, 0, sizeof(rec));
	EXPECT_EQ(__log_cursor_create(s->env(), &logc), 0);
	EXPECT_EQ(__logc_get_record(logc, &lsn, &rec, DB_LAST), 0);
	EXPECT_EQ(__logc_destroy(logc), 0);
	return lsn;
}

// What applying the master's log up to lsn leaves in a site's log region.
void
set_max_perm(Site *s, DB_LSN lsn)
{
	LOG *lp = LOG_PRIMARY(s->env()->lg_handle);
	ASSERT_EQ(MUTEX_LOCK(s->env(), lp->region_mutex), 0);
	lp->max_perm_lsn = lsn;
	ASSERT_EQ(MUTEX_UNLOCK(s->env(), lp->region_mutex), 0);
}

struct LeaseGroup {
	std::unique_ptr<Group> g = make_group({ 10, 10, 10 }, true);
	Site *m = g->sites[0].get();
	Site *c1 = g->sites[1].get();
	Site *c2 = g->sites[2].get();

	LeaseGroup()
	{
		become_master(m);
		EXPECT_TRUE(wait_for([&] {
			return c1->rep()->master_id == 1 &&
			    c2->rep()->master_id == 1;
		}));
		// A permanent record on the master that the clients hold.
		EXPECT_EQ(m->dbenv->txn_checkpoint(m->dbenv, 0, 0, DB_FORCE),
		    0);
		DB_LSN perm = last_lsn(m);
		for (auto &s : g->sites)
			set_max_perm(s.get(), perm);
	}
	template <class F> static bool wait_for(F f)
	{
		for (int i = 0; i < 300; ++i) {
			if (f())
				return true;
			std::this_thread::sleep_for(
			    std::chrono::milliseconds(10));
		}
		return false;
	}
};

TEST(LeaseCheck, GrantsExpireOnceClientsAreCutOff)
{
	LeaseGroup lg;
	Site *m = lg.m;

	// Asked to refresh, the master gets its grants.
	EXPECT_EQ(__rep_lease_check(m->env(), 1), 0);
	EXPECT_EQ(__rep_lease_check(m->env(), 0), 0);
	EXPECT_TRUE(LeaseGroup::wait_for([&] {
		return __rep_islease_granted(lg.c1->env()) &&
		    __rep_islease_granted(lg.c2->env());
	}));
	uint32_t wait = __rep_lease_wait_time(lg.c1->env());
	EXPECT_GT(wait, 0u);
	EXPECT_LE(wait, kLeaseTimeout + 1);

	// Both clients cut off: once the grants run out the check fails,
	// at once without refresh, after five refreshes with.
	lg.c1->up = false;
	lg.c2->up = false;
	std::this_thread::sleep_for(std::chrono::microseconds(kLeaseTimeout +
	    100000));
	EXPECT_EQ(__rep_lease_check(m->env(), 0), DB_REP_LEASE_EXPIRED);
	int logs = m->sent_of(REP_LOG);
	auto t0 = Clock::now();
	EXPECT_EQ(__rep_lease_check(m->env(), 1), DB_REP_LEASE_EXPIRED);
	double secs = std::chrono::duration<double>(Clock::now() - t0).count();
	EXPECT_EQ(m->sent_of(REP_LOG) - logs, 5);
	EXPECT_GE(secs, 2.9);
	EXPECT_LT(secs, 10.0);
	// The clients' own grants ran out too.
	EXPECT_FALSE(__rep_islease_granted(lg.c1->env()));
	EXPECT_EQ(__rep_lease_wait_time(lg.c1->env()), 0u);

	// One client back is a majority of three with the master.
	lg.c1->up = true;
	EXPECT_EQ(__rep_lease_check(m->env(), 1), 0);

	// A master whose permanent records moved past every grant fails.
	DB_LSN later = last_lsn(m);
	later.offset += 1000;
	set_max_perm(m, later);
	EXPECT_EQ(__rep_lease_check(m->env(), 0), DB_REP_LEASE_EXPIRED);
}

TEST(LeaseCheck, ClientInAnElectionGrantsNothing)
{
	LeaseGroup lg;
	Site *c = lg.c1;
	REP *rep = c->rep();
	// Nothing more from the master: what the client had is applied.
	lg.m->up = false;
	EXPECT_TRUE(LeaseGroup::wait_for([&] {
		std::lock_guard<std::mutex> l(c->mu);
		return c->inbox.empty();
	}));
	std::this_thread::sleep_for(std::chrono::milliseconds(20));
	ASSERT_EQ(__rep_region_lock(c->env(), rep), 0);
	rep->flags |= REP_F_EPHASE1;
	ASSERT_EQ(__rep_region_unlock(c->env(), rep), 0);
	db_timespec stamp;
	__os_gettime(c->env(), &stamp, 1);
	int grants = c->sent_of(REP_LEASE_GRANT);
	db_timespec before = rep->elect.grant_expiry;
	EXPECT_EQ(__rep_lease_grant_send(c->env(), &stamp), 0);
	EXPECT_EQ(c->sent_of(REP_LEASE_GRANT), grants);
	EXPECT_EQ(rep->elect.grant_expiry.tv_sec, before.tv_sec);
	EXPECT_EQ(rep->elect.grant_expiry.tv_nsec, before.tv_nsec);
	ASSERT_EQ(__rep_region_lock(c->env(), rep), 0);
	rep->flags &= ~(uint32_t)REP_F_EPHASE1;
	ASSERT_EQ(__rep_region_unlock(c->env(), rep), 0);
	EXPECT_EQ(__rep_lease_grant_send(c->env(), &stamp), 0);
	EXPECT_EQ(c->sent_of(REP_LEASE_GRANT), grants + 1);
	EXPECT_TRUE(__rep_islease_granted(c->env()));
	EXPECT_GT(rep->elect.grant_expiry.tv_sec * 1000000000L +
	    rep->elect.grant_expiry.tv_nsec,
	    before.tv_sec * 1000000000L + before.tv_nsec);
}

TEST(LeaseCheck, WaitBeforeAFirstElection)
{
	auto g = make_group({ 10 }, true);
	Site *s = g->sites[0].get();
	REP *rep = s->rep();
	// Never granted: a whole lease timeout, unless already waited.
	EXPECT_EQ(__rep_lease_wait_time(s->env()), kLeaseTimeout);
	rep->flags |= REP_F_LEASE_EXPIRED;
	EXPECT_EQ(__rep_lease_wait_time(s->env()), 0u);
	// A grant ending in 1.5 s.
	db_timespec now;
	__os_gettime(s->env(), &now, 1);
	rep->elect.grant_expiry = now;
	rep->elect.grant_expiry.tv_sec += 1;
	rep->elect.grant_expiry.tv_nsec += 500000000;
	if (rep->elect.grant_expiry.tv_nsec >= 1000000000) {
		rep->elect.grant_expiry.tv_sec += 1;
		rep->elect.grant_expiry.tv_nsec -= 1000000000;
	}
	uint32_t w = __rep_lease_wait_time(s->env());
	EXPECT_LE(w, 1500001u);
	EXPECT_GT(w, 1400000u);
	EXPECT_TRUE(__rep_islease_granted(s->env()));
}

TEST(LeaseMessages, RefusedAtASiteWithoutLeases)
{
	auto g = make_group({ 10, 10 });
	Site *s = g->sites[0].get();
	Site *peer = g->sites[1].get();
	__rep_control_args c;
	memset(&c, 0, sizeof(c));
	c.rep_version = DB_REPVERSION;
	c.log_version = DB_LOGVERSION;
	struct Case {
		uint32_t type, ctlflags;
		int ret;
	} cases[] = {
		{ REP_LOG, REPCTL_PERM | REPCTL_LEASE, EINVAL },
		{ REP_LEASE_GRANT, 0, EINVAL },
		{ REP_LOG, REPCTL_PERM, 0 },
		{ REP_VOTE1, REPCTL_ELECTABLE, 0 },
	};
	for (const Case &k : cases) {
		c.rectype = k.type;
		c.ctlflags = k.ctlflags;
		EXPECT_EQ(__rep_lease_msg_check(s->env(), &c), k.ret);
	}
	ASSERT_FALSE(s->errors.empty());
	EXPECT_EQ(s->errors.back(), "Inconsistent lease configuration");
	EXPECT_EQ(__env_panic_check(s->env()), 0);

	// Through the transport: a grant sent to a site without leases is
	// refused there, and the site goes on taking messages.
	__rep_grant_info_args gi = { 5, 6 };
	uint8_t buf[__REP_GRANT_INFO_SIZE];
	size_t len;
	ASSERT_EQ(__rep_grant_info_encode(peer->env(), &gi, buf, sizeof(buf),
	    &len), 0);
	DBT rec;
	memset(&rec, 0, sizeof(rec));
	rec.data = buf;
	rec.size = (uint32_t)len;
	DB_LSN lsn = { 1, 0 };
	ASSERT_EQ(__rep_send_message(peer->env(), s->eid, REP_LEASE_GRANT,
	    &lsn, &rec, 0, 0), 0);
	EXPECT_TRUE(LeaseGroup::wait_for([&] { return s->refused == 1; }));
	EXPECT_EQ(__env_panic_check(s->env()), 0);
	become_master(peer);
	EXPECT_TRUE(LeaseGroup::wait_for([&] {
		return s->rep()->master_id == peer->eid;
	}));
}

// Put one record in its own transaction; the commit is sent to the
// clients as a lease-covered permanent record.
int
put_one(DB_ENV *env, DB *dbp, int i)
{
	DB_TXN *txn = nullptr;
	int ret = env->txn_begin(env, nullptr, &txn, 0);
	if (ret != 0)
		return ret;
	std::string key = "key-" + std::to_string(i), val = "v";
	DBT k, d;
	memset(&k, 0, sizeof(k));
	memset(&d, 0, sizeof(d));
	k.data = &key[0];
	k.size = (uint32_t)key.size();
	d.data = &val[0];
	d.size = (uint32_t)val.size();
	if ((ret = dbp->put(dbp, txn, &k, &d, 0)) != 0) {
		(void)txn->abort(txn);
		return ret;
	}
	return txn->commit(txn, 0);
}

// Waits up to 30 s for f: what a loaded machine may take to deliver an
// election's result and a new master's first records.
template <class F> bool
wait_long(F f)
{
	auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
	while (!f()) {
		if (std::chrono::steady_clock::now() > end)
			return false;
		std::this_thread::sleep_for(std::chrono::milliseconds(10));
	}
	return true;
}

// Leases through the library: the sites elect a master, which becomes
// master with rep_start; the clients grant for its commits; cut off, the
// grants run out and the master refuses reads and commits.
TEST(LeaseCheck, OverTheLibraryEntries)
{
	auto g = make_group({ 10, 100, 50 }, true, true);
	std::vector<std::thread> threads;
	std::vector<int> results(3, -1);
	for (size_t i = 0; i < 3; ++i)
		threads.emplace_back([&, i] {
			Site *s = g->sites[i].get();
			results[i] = s->dbenv->rep_elect(s->dbenv, 0, 0, 0);
			if (results[i] == 0 && s->elected_events > 0)
				results[i] = s->dbenv->rep_start(s->dbenv,
				    nullptr, DB_REP_MASTER);
		});
	for (auto &t : threads)
		t.join();
	Site *m = g->sites[1].get();
	ASSERT_TRUE(m->rep()->flags & REP_F_MASTER);
	ASSERT_NE(m->rep()->elect.lease_table, 0);
	// The winner's election succeeds; on a loaded machine a client may
	// time out of its own before the result reaches it, and then learns
	// the master from its announcement.
	EXPECT_EQ(results[1], 0);
	for (size_t i : { 0, 2 }) {
		EXPECT_TRUE(results[i] == 0 || results[i] == DB_REP_UNAVAIL)
		    << results[i];
		EXPECT_TRUE(wait_long([&] {
			return g->sites[i]->rep()->master_id == m->eid;
		}));
	}

	// The open commits, and a commit needs the clients' grants: until
	// they have caught up with the new master it is refused as expired.
	DB *dbp = nullptr;
	int open_ret = DB_REP_LEASE_EXPIRED;
	EXPECT_TRUE(wait_long([&] {
		if (dbp != nullptr)
			(void)dbp->close(dbp, 0);
		dbp = nullptr;
		if (db_create(&dbp, m->dbenv, 0) != 0)
			return (false);
		open_ret = dbp->open(dbp, nullptr, "lease.db", nullptr,
		    DB_BTREE, DB_CREATE | DB_AUTO_COMMIT, 0);
		return (open_ret != DB_REP_LEASE_EXPIRED);
	}));
	ASSERT_EQ(open_ret, 0);
	// Once the clients have caught up and granted, commits and reads
	// on the master go through.
	EXPECT_TRUE(LeaseGroup::wait_for([&] {
		return __rep_lease_check(m->env(), 1) == 0;
	}));
	for (int i = 0; i < 3; ++i)
		EXPECT_EQ(put_one(m->dbenv, dbp, i), 0);
	std::string key = "key-1";
	DBT k, d;
	memset(&k, 0, sizeof(k));
	memset(&d, 0, sizeof(d));
	k.data = &key[0];
	k.size = (uint32_t)key.size();
	EXPECT_EQ(dbp->get(dbp, nullptr, &k, &d, 0), 0);
	DBC *dbc = nullptr;
	ASSERT_EQ(dbp->cursor(dbp, nullptr, &dbc, 0), 0);
	EXPECT_EQ(dbc->get(dbc, &k, &d, DB_NEXT), 0);
	EXPECT_EQ(dbc->close(dbc), 0);
	ASSERT_EQ(dbp->cursor(dbp, nullptr, &dbc, 0), 0);
	// A client's check passes: it is no master.
	EXPECT_EQ(__rep_lease_check_op(g->sites[0]->env()), 0);

	// Cut off, the grants run out: reads and commits are refused.
	for (int e : { 0, 2 })
		g->sites[e]->up = false;
	std::this_thread::sleep_for(std::chrono::microseconds(kLeaseTimeout +
	    100000));
	EXPECT_EQ(__rep_lease_check(m->env(), 0), DB_REP_LEASE_EXPIRED);
	EXPECT_EQ(dbp->get(dbp, nullptr, &k, &d, 0), DB_REP_LEASE_EXPIRED);
	EXPECT_EQ(dbc->get(dbc, &k, &d, DB_NEXT), DB_REP_LEASE_EXPIRED);
	EXPECT_EQ(dbc->close(dbc), 0);
	EXPECT_EQ(put_one(m->dbenv, dbp, 10), DB_REP_LEASE_EXPIRED);
	// Unless the caller does not ask.
	EXPECT_EQ(dbp->get(dbp, nullptr, &k, &d, DB_IGNORE_LEASE), 0);
	for (int e : { 0, 2 })
		g->sites[e]->up = true;
	EXPECT_EQ(dbp->close(dbp, 0), 0);
}

} // namespace
