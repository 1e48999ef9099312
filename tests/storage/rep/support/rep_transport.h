// An in-memory transport between replicated environments of one process,
// for the replication tests.  Each site is an environment in its own
// scratch home; its send function queues the two byte strings of every
// message on the network, and deliver() hands queued messages to the
// receivers' DB_ENV->rep_process_message, one at a time, in the calling
// thread.  Faults are drawn from a seeded generator, so a run repeats:
// a message may be dropped, duplicated, delivered out of order, or held
// back for a few deliveries.  Header only.
#ifndef TESTS_STORAGE_REP_SUPPORT_REP_TRANSPORT_H
#define TESTS_STORAGE_REP_SUPPORT_REP_TRANSPORT_H

#include "../../support/storage_support.h"

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace kvrep {

class Network;

// One message on the wire.
struct Message {
	int from;
	int to;
	std::string control;
	std::string rec;
	uint32_t flags;		// The transport flags it was sent with.
	int hold;		// Deliveries to wait before it may go.
};

// A site: an environment, its id, what it reported and what it answered.
struct Site : kvtest::Captured {
	Network *net = nullptr;
	int eid = 0;
	DB_ENV *env = nullptr;
	std::unique_ptr<kvtest::TempDir> home;
	std::vector<uint32_t> events;
	std::vector<int> results;	// Every rep_process_message result.
	DB_LSN last_perm = {0, 0};	// Highest LSN answered DB_REP_ISPERM.
	size_t isperm = 0, notperm = 0, errors_returned = 0;
	std::vector<Message> sent;	// When keep_sent is on.
	bool keep_sent = false;

	~Site()
	{
		if (env != nullptr)
			(void)env->close(env, 0);
	}
};

// Fault rates in percent; all 0 by default.
struct Faults {
	int drop = 0;
	int duplicate = 0;
	int reorder = 0;
	int delay = 0;
};

class Network {
public:
	explicit Network(uint32_t seed) : rng_(seed) {}
	Network(const Network &) = delete;
	Network &operator=(const Network &) = delete;

	Faults faults;
	// Messages of these types from the given site are dropped (0: none).
	std::vector<std::pair<int, uint32_t>> drop_types;

	// A new site with id sites().size(), opened with replication; the
	// configure hook runs before the environment is opened.
	Site *add_site(const std::function<void(DB_ENV *)> &configure = {})
	{
		auto s = std::make_unique<Site>();
		s->net = this;
		s->eid = (int)sites_.size();
		s->home = std::make_unique<kvtest::TempDir>();
		EXPECT_EQ(db_env_create(&s->env, 0), 0);
		kvtest::capture_into(s->env, s.get(), false);
		s->env->set_event_notify(s->env, event_cb);
		EXPECT_EQ(s->env->rep_set_transport(s->env, s->eid, send_cb), 0);
		EXPECT_EQ(s->env->set_cachesize(s->env, 0, 4 * 1024 * 1024, 1),
		    0);
		if (configure)
			configure(s->env);
		int ret = s->env->open(s->env, s->home->path().c_str(),
		    DB_CREATE | DB_INIT_LOCK | DB_INIT_LOG | DB_INIT_MPOOL |
		    DB_INIT_TXN | DB_INIT_REP | DB_THREAD, 0);
		EXPECT_EQ(ret, 0) << s->all_errors();
		sites_.push_back(std::move(s));
		return sites_.back().get();
	}

	// Close a site's environment and open it again in the same home,
	// as a process that restarts does; nothing addressed to it while it
	// was closed is kept.
	void restart(Site *s, const std::function<void(DB_ENV *)> &configure = {})
	{
		EXPECT_EQ(s->env->close(s->env, 0), 0);
		s->env = nullptr;
		for (auto it = queue_.begin(); it != queue_.end();)
			it = it->to == s->eid ? queue_.erase(it) : it + 1;
		EXPECT_EQ(db_env_create(&s->env, 0), 0);
		kvtest::capture_into(s->env, s, false);
		s->env->set_event_notify(s->env, event_cb);
		EXPECT_EQ(s->env->rep_set_transport(s->env, s->eid, send_cb), 0);
		EXPECT_EQ(s->env->set_cachesize(s->env, 0, 4 * 1024 * 1024, 1),
		    0);
		if (configure)
			configure(s->env);
		int ret = s->env->open(s->env, s->home->path().c_str(),
		    DB_CREATE | DB_INIT_LOCK | DB_INIT_LOG | DB_INIT_MPOOL |
		    DB_INIT_TXN | DB_INIT_REP | DB_THREAD | DB_RECOVER, 0);
		EXPECT_EQ(ret, 0) << s->all_errors();
	}

	std::vector<std::unique_ptr<Site>> &sites() { return sites_; }
	std::deque<Message> &queue() { return queue_; }

	// Put a message on the wire by hand (hostile input tests).
	void inject(int from, int to, const std::string &control,
	    const std::string &rec)
	{
		queue_.push_back(Message{from, to, control, rec, 0, 0});
	}

	// Deliver queued messages until none is left or max were handed
	// over; returns how many were.
	size_t deliver(size_t max = 100000)
	{
		size_t n = 0;
		while (!queue_.empty() && n < max) {
			size_t i = 0;
			if (faults.reorder > 0 && queue_.size() > 1 &&
			    pct(faults.reorder))
				i = rng_() % queue_.size();
			if (queue_[i].hold > 0) {
				// Held back: it goes behind the others and
				// waits one delivery less.
				Message h = queue_[i];
				h.hold--;
				queue_.erase(queue_.begin() + (long)i);
				queue_.push_back(h);
				continue;
			}
			Message m = queue_[i];
			queue_.erase(queue_.begin() + (long)i);
			++n;
			process(m);
		}
		return n;
	}

	// Deliver rounds of messages until the network is quiet, sleeping
	// between rounds so that paced re-requests come due.
	void settle(int rounds = 60, int sleep_ms = 50)
	{
		for (int r = 0; r < rounds; ++r) {
			deliver();
			// A re-request is due after request_min; ask each
			// client to repeat what it is waiting for.
			bool waiting = false;
			for (auto &s : sites_)
				waiting |= client_waiting(s.get());
			if (!waiting && queue_.empty())
				return;
			std::this_thread::sleep_for(
			    std::chrono::milliseconds(sleep_ms));
			for (auto &s : sites_)
				if (client_waiting(s.get()))
					nudge(s.get());
		}
	}

	// Whether a client still waits for records or a master.
	static bool client_waiting(Site *s)
	{
		DB_REP_STAT *st = nullptr;
		if (s->env->rep_stat(s->env, &st, 0) != 0 || st == nullptr)
			return false;
		bool w = st->role == 1 && (st->waiting_lsn.file != 0 ||
		    st->master_id == DB_EID_INVALID || !st->startup_complete);
		free(st);
		return w;
	}

	// Ask the master for everything after what the client has: a
	// REP_LOG_REQ-free nudge through the client's own re-request path
	// (DB_ENV->rep_sync asks for a master when none is known; a master
	// re-announcing itself brings the gap request when it is due).
	void nudge(Site *s)
	{
		(void)s->env->rep_sync(s->env, 0);
		for (auto &m : sites_) {
			DB_REP_STAT *st = nullptr;
			if (m->env->rep_stat(m->env, &st, 0) == 0 &&
			    st != nullptr && st->role == 2)
				(void)m->env->rep_start(m->env, nullptr,
				    DB_REP_MASTER);
			free(st);
		}
	}

private:
	bool pct(int p) { return p > 0 && (int)(rng_() % 100) < p; }

	void process(const Message &m)
	{
		if (m.to < 0 || m.to >= (int)sites_.size())
			return;
		Site *s = sites_[m.to].get();
		DBT control, rec;
		memset(&control, 0, sizeof(control));
		memset(&rec, 0, sizeof(rec));
		std::string c = m.control, r = m.rec;
		control.data = c.empty() ? nullptr : &c[0];
		control.size = (uint32_t)c.size();
		rec.data = r.empty() ? nullptr : &r[0];
		rec.size = (uint32_t)r.size();
		DB_LSN lsn = {0, 0};
		int ret = s->env->rep_process_message(s->env, &control, &rec,
		    m.from, &lsn);
		s->results.push_back(ret);
		if (ret == DB_REP_ISPERM) {
			++s->isperm;
			if (log_compare(&lsn, &s->last_perm) > 0)
				s->last_perm = lsn;
		} else if (ret == DB_REP_NOTPERM)
			++s->notperm;
		else if (ret != 0 && ret != DB_REP_NEWSITE &&
		    ret != DB_REP_IGNORE && ret != DB_REP_HOLDELECTION &&
		    ret != DB_REP_DUPMASTER)
			++s->errors_returned;
	}

	void enqueue(Message m)
	{
		if (pct(faults.drop))
			return;
		if (pct(faults.delay))
			m.hold = 1 + (int)(rng_() % 4);
		queue_.push_back(m);
		if (pct(faults.duplicate))
			queue_.push_back(m);
	}

	static int send_cb(DB_ENV *dbenv, const DBT *control, const DBT *rec,
	    const DB_LSN *, int eid, uint32_t flags)
	{
		Site *from = static_cast<Site *>(
		    static_cast<kvtest::Captured *>(dbenv->app_private));
		Network *net = from->net;
		Message m;
		m.from = from->eid;
		m.control.assign((const char *)control->data, control->size);
		if (rec != nullptr && rec->size != 0)
			m.rec.assign((const char *)rec->data, rec->size);
		m.flags = flags;
		m.hold = 0;
		if (from->keep_sent) {
			m.to = eid;
			from->sent.push_back(m);
		}
		uint32_t type = control->size >= 20 ?
		    ((uint32_t)((const uint8_t *)control->data)[16] << 24 |
		    (uint32_t)((const uint8_t *)control->data)[17] << 16 |
		    (uint32_t)((const uint8_t *)control->data)[18] << 8 |
		    (uint32_t)((const uint8_t *)control->data)[19]) : 0;
		for (auto &d : net->drop_types)
			if (d.first == from->eid && d.second == type)
				return 0;
		for (auto &s : net->sites_) {
			if (s->eid == from->eid)
				continue;
			if (eid != DB_EID_BROADCAST && eid != s->eid)
				continue;
			m.to = s->eid;
			net->enqueue(m);
		}
		return 0;
	}

	static void event_cb(DB_ENV *dbenv, uint32_t event, void *)
	{
		Site *s = static_cast<Site *>(
		    static_cast<kvtest::Captured *>(dbenv->app_private));
		s->events.push_back(event);
	}

	std::mt19937 rng_;
	std::vector<std::unique_ptr<Site>> sites_;
	std::deque<Message> queue_;
};

}  // namespace kvrep

#endif
