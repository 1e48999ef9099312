/*
 * Durable commits per second on a replication master whose two clients
 * acknowledge each commit before it returns, against the same commits
 * on one site without replication, measured in the same run (ratio
 * "vs_one_site").  The sites are environments of this process joined by
 * an in-memory transport: a commit's messages are handed to the clients
 * at once, and the commit counts only when both answered DB_REP_ISPERM
 * for its LSN.
 *
 * Log application on a client in records per second, against the
 * recovery of the same records: a master writes APPLY_TXNS transactions
 * while its messages are held; the client (which, as recovery, syncs
 * nothing per record) then applies them all, and a
 * fresh home holding only a copy of the master's log files runs a
 * catastrophic recovery over the same log (ratio "vs_recovery", the
 * client's rate over recovery's).
 */
#include "../StorageBenchSupport.hpp"

#include "kestrel48d.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace {

const int COMMITS = 500;

struct Msg {
	int from, to;
	std::string control, rec;
};

struct Sites;

struct Site {
	Sites *group;
	int eid;
	DB_ENV *env = nullptr;
	std::unique_ptr<storagebench::Home> home;
	DB_LSN perm = {0, 0};
};

struct Sites {
	std::vector<std::unique_ptr<Site>> s;
	std::deque<Msg> q;

	static int send(DB_ENV *dbenv, const DBT *c, const DBT *r,
	    const DB_LSN *, int eid, uint32_t)
	{
		Site *from = (Site *)dbenv->app_private;
		for (auto &t : from->group->s) {
			if (t->eid == from->eid ||
			    (eid != DB_EID_BROADCAST && eid != t->eid))
				continue;
			Msg m;
			m.from = from->eid;
			m.to = t->eid;
			m.control.assign((const char *)c->data, c->size);
			if (r != nullptr && r->size != 0)
				m.rec.assign((const char *)r->data, r->size);
			from->group->q.push_back(std::move(m));
		}
		return 0;
	}
	void pump()
	{
		while (!q.empty()) {
			Msg m = std::move(q.front());
			q.pop_front();
			Site *t = s[m.to].get();
			DBT c, r;
			memset(&c, 0, sizeof(c));
			memset(&r, 0, sizeof(r));
			c.data = &m.control[0];
			c.size = (uint32_t)m.control.size();
			r.data = m.rec.empty() ? nullptr : &m.rec[0];
			r.size = (uint32_t)m.rec.size();
			DB_LSN lsn = {0, 0};
			if (t->env->rep_process_message(t->env, &c, &r, m.from,
			    &lsn) == DB_REP_ISPERM && log_compare(&lsn,
			    &t->perm) > 0)
				t->perm = lsn;
		}
	}
	Site *add(bool replicated)
	{
		auto p = std::make_unique<Site>();
		p->group = this;
		p->eid = (int)s.size();
		p->home = std::make_unique<storagebench::Home>("rep");
		if (db_env_create(&p->env, 0) != 0)
			abort();
		p->env->app_private = p.get();
		uint32_t flags = DB_CREATE | DB_INIT_LOCK | DB_INIT_LOG |
		    DB_INIT_MPOOL | DB_INIT_TXN;
		if (replicated) {
			flags |= DB_INIT_REP;
			(void)p->env->rep_set_transport(p->env, p->eid, send);
		}
		if (p->env->open(p->env, p->home->path.c_str(), flags, 0) != 0)
			abort();
		s.push_back(std::move(p));
		return s.back().get();
	}
	~Sites()
	{
		for (auto &p : s)
			(void)p->env->close(p->env, 0);
	}
};

// One transaction putting "key-<i>" with a 64-byte value, committed
// with commit_flags.
void
commit_one(DB_ENV *env, DB *dbp, int i, uint32_t commit_flags)
{
	DB_TXN *txn = nullptr;
	std::string key = "key-" + std::to_string(i), val(64, 'v');
	DBT k, d;
	memset(&k, 0, sizeof(k));
	memset(&d, 0, sizeof(d));
	k.data = &key[0];
	k.size = (uint32_t)key.size();
	d.data = &val[0];
	d.size = (uint32_t)val.size();
	if (env->txn_begin(env, nullptr, &txn, 0) != 0 ||
	    dbp->put(dbp, txn, &k, &d, 0) != 0 ||
	    txn->commit(txn, commit_flags) != 0)
		abort();
}

// COMMITS durable one-record transactions; returns seconds.
double
run(Sites &g, bool replicated)
{
	Site *m = g.s[0].get();
	DB *dbp = nullptr;
	if (db_create(&dbp, m->env, 0) != 0 ||
	    dbp->open(dbp, nullptr, "b.db", nullptr, DB_BTREE,
	    DB_CREATE | DB_AUTO_COMMIT, 0) != 0)
		abort();
	g.pump();
	auto t0 = std::chrono::steady_clock::now();
	for (int i = 0; i < COMMITS; ++i) {
		commit_one(m->env, dbp, i, 0);
		if (replicated) {
			g.pump();
			for (size_t c = 1; c < g.s.size(); ++c)
				if (g.s[c]->perm.file == 0)
					abort();
		}
	}
	double secs = std::chrono::duration<double>(
	    std::chrono::steady_clock::now() - t0).count();
	(void)dbp->close(dbp, 0);
	return secs;
}

void
BM_DurableCommitsTwoClients(benchmark::State &state)
{
	double one = 0, rep = 0;
	for (auto _ : state) {
		{
			Sites g;
			g.add(false);
			one += run(g, false);
		}
		Sites g;
		Site *m = g.add(true);
		Site *c1 = g.add(true);
		Site *c2 = g.add(true);
		if (m->env->rep_start(m->env, nullptr, DB_REP_MASTER) != 0 ||
		    c1->env->rep_start(c1->env, nullptr, DB_REP_CLIENT) != 0 ||
		    c2->env->rep_start(c2->env, nullptr, DB_REP_CLIENT) != 0)
			abort();
		g.pump();
		rep += run(g, true);
	}
	double n = (double)COMMITS * (double)state.iterations();
	state.counters["commits_per_s"] = n / rep;
	state.counters["one_site_commits_per_s"] = n / one;
	state.counters["vs_one_site"] = one / rep;
}
BENCHMARK(BM_DurableCommitsTwoClients)->Unit(benchmark::kMillisecond)
    ->Iterations(3);

const int APPLY_TXNS = 5000;

// Log records in the environment's log.
uint64_t
log_records(DB_ENV *env)
{
	DB_LOGC *logc = nullptr;
	DBT rec;
	DB_LSN lsn;
	uint64_t n = 0;

	memset(&rec, 0, sizeof(rec));
	if (env->log_cursor(env, &logc, 0) != 0)
		abort();
	for (int ret = logc->get(logc, &lsn, &rec, DB_FIRST); ret == 0;
	    ret = logc->get(logc, &lsn, &rec, DB_NEXT))
		++n;
	(void)logc->close(logc, 0);
	return n;
}

void
BM_LogApplyAgainstRecovery(benchmark::State &state)
{
	double apply = 0, recover = 0;
	uint64_t records = 0;
	for (auto _ : state) {
		Sites g;
		Site *m = g.add(true);
		Site *c = g.add(true);
		// Recovery syncs nothing per record: the client neither.
		if (c->env->set_flags(c->env, DB_TXN_WRITE_NOSYNC, 1) != 0)
			abort();
		if (m->env->rep_start(m->env, nullptr, DB_REP_MASTER) != 0 ||
		    c->env->rep_start(c->env, nullptr, DB_REP_CLIENT) != 0)
			abort();
		g.pump();
		DB *dbp = nullptr;
		if (db_create(&dbp, m->env, 0) != 0 ||
		    dbp->open(dbp, nullptr, "a.db", nullptr, DB_BTREE,
		    DB_CREATE | DB_AUTO_COMMIT, 0) != 0)
			abort();
		g.pump();
		for (int i = 0; i < APPLY_TXNS; ++i) {
			commit_one(m->env, dbp, i, DB_TXN_WRITE_NOSYNC);
		}
		(void)dbp->close(dbp, 0);
		records = log_records(m->env);
		double t0 = storagebench::now();
		g.pump();
		apply += storagebench::now() - t0;

		storagebench::Home copy("repcopy");
		if (m->env->log_flush(m->env, nullptr) != 0)
			abort();
		for (const auto &e :
		    std::filesystem::directory_iterator(m->home->path))
			if (e.path().filename().string().rfind("log.", 0) == 0)
				std::filesystem::copy_file(e.path(),
				    copy.path + "/" +
				    e.path().filename().string());
		DB_ENV *r = nullptr;
		if (db_env_create(&r, 0) != 0)
			abort();
		t0 = storagebench::now();
		if (r->open(r, copy.path.c_str(), DB_CREATE | DB_INIT_LOCK |
		    DB_INIT_LOG | DB_INIT_MPOOL | DB_INIT_TXN |
		    DB_RECOVER_FATAL, 0) != 0)
			abort();
		recover += storagebench::now() - t0;
		(void)r->close(r, 0);
	}
	double n = (double)records * (double)state.iterations();
	state.counters["records"] = (double)records;
	state.counters["apply_records_per_s"] = n / apply;
	state.counters["recovery_records_per_s"] = n / recover;
	state.counters["vs_recovery"] = recover / apply;
}
BENCHMARK(BM_LogApplyAgainstRecovery)->Unit(benchmark::kMillisecond)
    ->Iterations(3);

} // namespace

BENCHMARK_MAIN();
