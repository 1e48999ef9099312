// A group of sites for the election and lease tests: each site is an
// environment of its own in its own directory, joined to the others by
// an in-memory transport.  Every site has a delivery thread that hands it
// the messages other sites sent, one at a time, to the election and lease
// handlers; a site marked down neither sends nor receives.  The delivery
// stands in for the message dispatcher where these tests need one: a
// new-master announcement ends the local election, a lease-covered
// permanent record is answered with a grant.
#ifndef KV_TEST_REP_ELECT_HARNESS_H
#define KV_TEST_REP_ELECT_HARNESS_H

#include "kdb_int.h"
#include "rep/rep_int.h"

#include "../support/storage_support.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kvelect {


using kvtest::TempDir;

// Election timeout, µs: long enough that a loaded machine (sanitizers,
// a parallel test run) does not time a live election out into another.
const uint32_t kTimeout = 1500000;
// Lease timeout, µs: longer than the second a failing lease check sleeps
// between its later looks, so that fresh grants are still valid then.
const uint32_t kLeaseTimeout = 1500000;

struct Msg {
	int from;
	std::vector<uint8_t> ctl, rec;
};

struct Group;

struct Site {
	Group *group = nullptr;
	int eid = 0;
	TempDir dir;
	DB_ENV *dbenv = nullptr;
	std::atomic<bool> up{ true };
	std::atomic<int> elected_events{ 0 };
	std::atomic<int> holdelection{ 0 };
	std::mutex mu;
	std::condition_variable cv;
	std::deque<Msg> inbox;
	std::thread pump;
	std::mutex text_mu;		// Errors and messages come from
	std::vector<std::string> errors;	// several threads.
	std::vector<std::string> messages;
	std::vector<std::string> refusals;	// Results, message types.

	bool said(const std::string &text)
	{
		std::lock_guard<std::mutex> g(text_mu);
		for (auto &m : messages)
			if (m.find(text) != std::string::npos)
				return true;
		return false;
	}
	std::mutex count_mu;
	std::map<uint32_t, int> sent;	// Messages sent, by type.
	std::atomic<int> refused{ 0 };	// Messages a handler refused.

	int sent_of(uint32_t type)
	{
		std::lock_guard<std::mutex> g(count_mu);
		return sent[type];
	}

	ENV *env() { return dbenv->env; }
	REP *rep() { return dbenv->env->rep_handle->region; }
};

struct Group {
	std::vector<std::unique_ptr<Site>> sites;
	std::atomic<bool> stop{ false };
	// Through the library's own entries (rep_start, rep_process_message,
	// rep_elect) rather than the handlers and the stand-ins.
	bool real = false;

	void post(int from, int to, const DBT *ctl, const DBT *rec)
	{
		for (auto &s : sites) {
			if (s->eid == from || !s->up)
				continue;
			if (to != DB_EID_BROADCAST && s->eid != to)
				continue;
			Msg m;
			m.from = from;
			const uint8_t *c = (const uint8_t *)ctl->data;
			m.ctl.assign(c, c + ctl->size);
			if (rec != nullptr && rec->size != 0) {
				const uint8_t *r = (const uint8_t *)rec->data;
				m.rec.assign(r, r + rec->size);
			}
			std::lock_guard<std::mutex> g(s->mu);
			s->inbox.push_back(std::move(m));
			s->cv.notify_one();
		}
	}
	~Group()
	{
		// A client still synchronising with a new master holds the
		// environment locked out until the master answers: let the
		// messages flow until it is done (bounded), then stop.
		for (int i = 0; real && i < 500; ++i) {
			bool busy = false;
			for (auto &s : sites)
				if (s->up && (s->dbenv->env->rep_handle->region->flags &
				    (REP_F_READY_API | REP_F_READY_OP |
				    REP_F_SYNC_MASK)))
					busy = true;
			if (!busy)
				break;
			std::this_thread::sleep_for(
			    std::chrono::milliseconds(10));
		}
		stop = true;
		for (auto &s : sites) {
			// Through the site's mutex: a pump between its check
			// of stop and its wait would miss a bare notify.
			{ std::lock_guard<std::mutex> l(s->mu); }
			s->cv.notify_all();
			if (s->pump.joinable())
				s->pump.join();
		}
		for (auto &s : sites)
			EXPECT_EQ(s->dbenv->close(s->dbenv, 0), 0)
			    << "site " << s->eid;
	}
};

inline int
send_fn(DB_ENV *dbenv, const DBT *ctl, const DBT *rec, const DB_LSN *,
    int eid, uint32_t)
{
	Site *s = static_cast<Site *>(dbenv->app_private);
	if (!s->up)
		return 0;
	__rep_control_args c;
	if (__rep_control_decode(s->env(), &c, (const uint8_t *)ctl->data,
	    ctl->size, nullptr) == 0) {
		std::lock_guard<std::mutex> g(s->count_mu);
		++s->sent[c.rectype];
	}
	s->group->post(s->eid, eid, ctl, rec);
	return 0;
}

// What the application does on the elected event: become master, which
// ends this site's election and tells every site.
inline void
become_master(Site *s)
{
	REP *rep = s->rep();
	ASSERT_EQ(__rep_region_lock(s->env(), rep), 0);
	rep->flags &= ~(uint32_t)(REP_F_MASTERELECT | REP_F_CLIENT);
	rep->flags |= REP_F_MASTER | REP_F_GROUP_ESTD;
	rep->master_id = rep->eid;
	__rep_election_finished(s->env(), rep, 0);
	if (rep->gen < rep->egen)
		rep->gen = rep->egen;
	bool leases = (rep->config_flags & DB_REP_CONF_LEASE) != 0;
	if (leases)
		__rep_lease_duration(rep->lease_timeout, rep->skew_fast,
		    rep->skew_slow, 1, &rep->elect.lease_duration);
	/* The table is replaced under the region mutex, as rep_start does. */
	int alloc_ret = leases ? __rep_lease_table_alloc(s->env(),
	    (uint32_t)s->group->sites.size()) : 0;
	ASSERT_EQ(__rep_region_unlock(s->env(), rep), 0);
	ASSERT_EQ(alloc_ret, 0);
	DB_LSN lsn = { 1, 0 };
	(void)__rep_send_message(s->env(), DB_EID_BROADCAST, REP_NEWMASTER,
	    &lsn, nullptr, 0, 0);
}

inline void
event_fn(DB_ENV *dbenv, uint32_t event, void *)
{
	Site *s = static_cast<Site *>(dbenv->app_private);
	if (event == DB_EVENT_REP_ELECTED) {
		++s->elected_events;
		if (!s->group->real)
			become_master(s);
	}
}

inline void
err_fn(const DB_ENV *dbenv, const char *, const char *msg)
{
	Site *s = static_cast<Site *>(dbenv->app_private);
	std::lock_guard<std::mutex> g(s->text_mu);
	s->errors.push_back(msg);
}

inline void
msg_fn(const DB_ENV *dbenv, const char *msg)
{
	Site *s = static_cast<Site *>(dbenv->app_private);
	std::lock_guard<std::mutex> g(s->text_mu);
	s->messages.push_back(msg);
}

// A client learning of a master: the election it may be in is over.
inline void
adopt_master(Site *s, int master, uint32_t gen)
{
	REP *rep = s->rep();
	ASSERT_EQ(__rep_region_lock(s->env(), rep), 0);
	rep->master_id = master;
	if (gen > rep->gen)
		rep->gen = gen;
	rep->flags |= REP_F_GROUP_ESTD | REP_F_CLIENT;
	if (rep->config_flags & DB_REP_CONF_LEASE)
		__rep_lease_duration(rep->lease_timeout, rep->skew_fast,
		    rep->skew_slow, 0, &rep->elect.lease_duration);
	__rep_election_finished(s->env(), rep, 1);
	if (rep->egen <= rep->gen)
		rep->egen = rep->gen + 1;
	ASSERT_EQ(__rep_region_unlock(s->env(), rep), 0);
}

inline void
deliver(Site *s, Msg &m)
{
	__rep_control_args cntrl;
	ASSERT_EQ(__rep_control_decode(s->env(), &cntrl, m.ctl.data(),
	    m.ctl.size(), nullptr), 0);
	DBT rec;
	memset(&rec, 0, sizeof(rec));
	rec.data = m.rec.data();
	rec.size = (uint32_t)m.rec.size();
	if (s->group->real) {
		DBT ctl;
		memset(&ctl, 0, sizeof(ctl));
		ctl.data = m.ctl.data();
		ctl.size = (uint32_t)m.ctl.size();
		DB_LSN lsn;
		int r = s->dbenv->rep_process_message(s->dbenv, &ctl, &rec,
		    m.from, &lsn);
		switch (r) {
		case 0:
		case DB_REP_HOLDELECTION:
		case DB_REP_NEWSITE:
		case DB_REP_ISPERM:
		case DB_REP_NOTPERM:
		case DB_REP_IGNORE:
			if (r == DB_REP_HOLDELECTION)
				++s->holdelection;
			break;
		default:
			++s->refused;
			{
				std::lock_guard<std::mutex> g(s->text_mu);
				s->refusals.push_back(std::to_string(r) +
				    " for type " + std::to_string(cntrl.rectype));
			}
			break;
		}
		return;
	}
	int ret = __rep_lease_msg_check(s->env(), &cntrl);
	if (ret != 0) {
		++s->refused;
		return;
	}
	switch (cntrl.rectype) {
	case REP_VOTE1:
		ret = __rep_vote1_receive(s->env(), &cntrl, &rec, m.from);
		break;
	case REP_VOTE2:
		ret = __rep_vote2_receive(s->env(), &cntrl, &rec, m.from);
		break;
	case REP_NEWMASTER:
		adopt_master(s, m.from, cntrl.gen);
		break;
	case REP_LEASE_GRANT:
		if (s->rep()->flags & REP_F_MASTER)
			ret = __rep_lease_grant(s->env(), &cntrl, &rec, m.from);
		break;
	case REP_LOG:
		// A client applied a permanent record: it grants when the
		// master's stamp is on it.
		if (!(s->rep()->flags & REP_F_MASTER) &&
		    (cntrl.ctlflags & REPCTL_PERM) &&
		    (cntrl.ctlflags & REPCTL_LEASE)) {
			db_timespec ts;
			ts.tv_sec = cntrl.msg_sec;
			ts.tv_nsec = cntrl.msg_nsec;
			ret = __rep_lease_grant_send(s->env(), &ts);
		}
		break;
	default:
		break;
	}
	if (ret == DB_REP_HOLDELECTION)
		++s->holdelection;
	else
		EXPECT_EQ(ret, 0) << "site " << s->eid << " type "
				  << cntrl.rectype;
}

inline void
pump(Group *g, Site *s)
{
	for (;;) {
		Msg m;
		{
			std::unique_lock<std::mutex> l(s->mu);
			s->cv.wait(l, [&] {
				return g->stop || !s->inbox.empty();
			});
			if (g->stop)
				return;
			m = std::move(s->inbox.front());
			s->inbox.pop_front();
		}
		if (s->up)
			deliver(s, m);
	}
}

// A group of n sites with the given priorities, eids 1..n.
inline std::unique_ptr<Group>
make_group(const std::vector<uint32_t> &priorities, bool leases = false,
    bool real = false)
{
	auto g = std::make_unique<Group>();
	g->real = real;
	for (size_t i = 0; i < priorities.size(); ++i) {
		auto s = std::make_unique<Site>();
		s->group = g.get();
		s->eid = (int)i + 1;
		EXPECT_EQ(db_env_create(&s->dbenv, 0), 0);
		s->dbenv->app_private = s.get();
		s->dbenv->set_errcall(s->dbenv, err_fn);
		s->dbenv->set_msgcall(s->dbenv, msg_fn);
		EXPECT_EQ(s->dbenv->set_event_notify(s->dbenv, event_fn), 0);
		EXPECT_EQ(s->dbenv->rep_set_transport(s->dbenv, s->eid,
		    send_fn), 0);
		EXPECT_EQ(s->dbenv->rep_set_priority(s->dbenv, priorities[i]),
		    0);
		EXPECT_EQ(s->dbenv->rep_set_nsites(s->dbenv,
		    (uint32_t)priorities.size()), 0);
		EXPECT_EQ(s->dbenv->rep_set_timeout(s->dbenv,
		    DB_REP_ELECTION_TIMEOUT, kTimeout), 0);
		if (leases) {
			EXPECT_EQ(s->dbenv->rep_set_config(s->dbenv,
			    DB_REP_CONF_LEASE, 1), 0);
			EXPECT_EQ(s->dbenv->rep_set_timeout(s->dbenv,
			    DB_REP_LEASE_TIMEOUT, kLeaseTimeout), 0);
		}
		EXPECT_EQ(s->dbenv->open(s->dbenv, s->dir.path().c_str(),
		    DB_CREATE | DB_INIT_LOG | DB_INIT_MPOOL | DB_INIT_LOCK |
		    DB_INIT_TXN | DB_INIT_REP | DB_THREAD, 0600), 0)
		    << s->dir.path();
		g->sites.push_back(std::move(s));
	}
	// Every site is a client before any message is delivered.
	if (real) {
		for (auto &s : g->sites) {
			EXPECT_EQ(s->dbenv->rep_start(s->dbenv, nullptr,
			    DB_REP_CLIENT), 0);
		}
	}
	for (auto &s : g->sites)
		s->pump = std::thread(pump, g.get(), s.get());
	return g;
}

} // namespace kvelect

#endif
