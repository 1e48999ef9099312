// Base replication over the in-memory transport: a master's commits come
// back DB_REP_ISPERM on its clients and the databases end equal, for every
// access method; records lost, duplicated, reordered and delayed are
// requested again and applied in order.
#include "support/rep_transport.h"

#include <deque>
#include <map>

namespace {

using kvrep::Network;
using kvrep::Site;

// Every pair of a database, in the cursor's order, as text.
std::vector<std::pair<std::string, std::string>>
dump(DB_ENV *env, const char *name)
{
	std::vector<std::pair<std::string, std::string>> out;
	DB *dbp = nullptr;
	EXPECT_EQ(db_create(&dbp, env, 0), 0);
	int ret = dbp->open(dbp, nullptr, name, nullptr, DB_UNKNOWN,
	    DB_RDONLY, 0);
	if (ret != 0) {
		ADD_FAILURE() << "open " << name << ": " << db_strerror(ret);
		(void)dbp->close(dbp, 0);
		return out;
	}
	kvtest::walk_pairs(dbp, DB_NEXT,
	    [&](DBC *, const DBT &k, const DBT &d) {
		out.emplace_back(kvtest::item_bytes(k), kvtest::item_bytes(d));
		return true;
	    });
	EXPECT_EQ(dbp->close(dbp, 0), 0);
	return out;
}

// A master and n clients, started and joined.
struct Group {
	Network net;
	std::vector<Site *> s;

	Group(int n, uint32_t seed,
	    const std::function<void(DB_ENV *)> &configure = {})
	    : net(seed)
	{
		for (int i = 0; i <= n; ++i)
			s.push_back(net.add_site([&](DB_ENV *env) {
				(void)env->rep_set_request(env, 2000, 64000);
				if (configure)
					configure(env);
			}));
		EXPECT_EQ(s[0]->env->rep_start(s[0]->env, nullptr,
		    DB_REP_MASTER), 0) << s[0]->all_errors();
		for (int i = 1; i <= n; ++i)
			EXPECT_EQ(s[i]->env->rep_start(s[i]->env, nullptr,
			    DB_REP_CLIENT), 0) << s[i]->all_errors();
		net.settle();
	}
	Site *master() { return s[0]; }
};

// Commit count records into a new database of the given type.
void
load(Site *m, const char *name, DBTYPE type, int first, int count)
{
	DB_ENV *env = m->env;
	DB *dbp = nullptr;
	ASSERT_EQ(db_create(&dbp, env, 0), 0);
	if (type == DB_QUEUE) {
		ASSERT_EQ(dbp->set_re_len(dbp, 32), 0);
	}
	ASSERT_EQ(dbp->open(dbp, nullptr, name, nullptr, type,
	    DB_CREATE | DB_AUTO_COMMIT, 0), 0) << m->all_errors();
	for (int i = first; i < first + count; ++i) {
		DB_TXN *txn = nullptr;
		ASSERT_EQ(env->txn_begin(env, nullptr, &txn, 0), 0);
		DBT k, d;
		memset(&k, 0, sizeof(k));
		memset(&d, 0, sizeof(d));
		std::string val = "value-" + std::to_string(i);
		db_recno_t recno = (db_recno_t)i;
		std::string key = "key-" + std::to_string(1000 + i);
		if (type == DB_QUEUE || type == DB_RECNO) {
			k.data = &recno;
			k.size = sizeof(recno);
		} else {
			k.data = &key[0];
			k.size = (uint32_t)key.size();
		}
		d.data = &val[0];
		d.size = (uint32_t)val.size();
		ASSERT_EQ(dbp->put(dbp, txn, &k, &d, 0), 0) << m->all_errors();
		ASSERT_EQ(txn->commit(txn, 0), 0);
	}
	ASSERT_EQ(dbp->close(dbp, 0), 0);
}

// The next LSN of a site: to be used (master) or expected (client).
DB_LSN
next_lsn(Site *s)
{
	DB_REP_STAT *st = nullptr;
	EXPECT_EQ(s->env->rep_stat(s->env, &st, 0), 0);
	DB_LSN l = st == nullptr ? DB_LSN{0, 0} : st->next_lsn;
	free(st);
	return l;
}

TEST(RepBase, CommitsComeBackPermanentAndDatabasesEndEqual)
{
	struct Case {
		const char *name;
		DBTYPE type;
	} cases[] = {
		{ "bt.db", DB_BTREE }, { "h.db", DB_HASH },
		{ "q.db", DB_QUEUE }, { "r.db", DB_RECNO },
	};
	Group g(2, 7);
	for (auto &c : cases) {
		SCOPED_TRACE(c.name);
		load(g.master(), c.name, c.type, 1, 20);
		g.net.settle();
		auto want = dump(g.master()->env, c.name);
		ASSERT_EQ(want.size(), 20u);
		for (int i = 1; i <= 2; ++i) {
			Site *cl = g.s[i];
			EXPECT_GT(cl->isperm, 0u) << cl->all_errors();
			EXPECT_EQ(cl->errors_returned, 0u) << cl->all_errors();
			EXPECT_EQ(dump(cl->env, c.name), want);
		}
	}
	// Each client holds the master's whole log.
	DB_LSN mend = next_lsn(g.master());
	for (int i = 1; i <= 2; ++i) {
		DB_LSN cend = next_lsn(g.s[i]);
		EXPECT_EQ(log_compare(&cend, &mend), 0);
		EXPECT_NE(g.s[i]->last_perm.file, 0u);
	}
}

// The counters a client kept while it caught up.
struct ClientStats {
	uint64_t duplicates, queued_total, requested;
};

ClientStats
client_stats(Site *c)
{
	DB_REP_STAT *st = nullptr;
	EXPECT_EQ(c->env->rep_stat(c->env, &st, 0), 0);
	ClientStats cs = { st->log_duplicates, st->queued_total,
	    st->log_requested };
	free(st);
	return cs;
}

TEST(RepBase, LostDuplicatedAndReorderedRecordsAreRequestedAndApplied)
{
	struct Case {
		const char *what;
		kvrep::Faults f;
		uint32_t seed;
	} cases[] = {
		{ "lost", { 25, 0, 0, 0 }, 1 },
		{ "duplicated", { 0, 40, 0, 0 }, 2 },
		{ "reordered", { 0, 0, 60, 0 }, 3 },
		{ "delayed", { 0, 0, 0, 40 }, 4 },
		{ "all at once", { 15, 15, 30, 15 }, 5 },
	};
	for (auto &c : cases) {
		SCOPED_TRACE(c.what);
		Group g(1, c.seed);
		g.net.faults = c.f;
		load(g.master(), "f.db", DB_BTREE, 1, 40);
		g.net.settle(200, 20);
		g.net.faults = kvrep::Faults();
		g.net.settle(200, 20);
		Site *cl = g.s[1];
		EXPECT_EQ(dump(cl->env, "f.db"), dump(g.master()->env, "f.db"))
		    << cl->all_errors();
		EXPECT_EQ(cl->errors_returned, 0u) << cl->all_errors();
		DB_LSN mend = next_lsn(g.master()), cend = next_lsn(cl);
		EXPECT_EQ(log_compare(&cend, &mend), 0);
		ClientStats st = client_stats(cl);
		if (c.f.duplicate != 0) {
			EXPECT_GT(st.duplicates, 0u);
		}
		// Records that came early were queued; a lost one had to be
		// asked for again (a late one may arrive before it is due).
		if (c.f.drop != 0 || c.f.reorder != 0 || c.f.delay != 0) {
			EXPECT_GT(st.queued_total, 0u);
		}
		if (c.f.drop != 0) {
			EXPECT_GT(st.requested, 0u);
		}
	}
}

// A permanent record queued behind a gap answers DB_REP_NOTPERM with its
// own LSN; the record that fills the gap brings DB_REP_ISPERM.
TEST(RepBase, PermanentRecordBehindAGapIsNotPermUntilTheGapFills)
{
	Group g(1, 9);
	load(g.master(), "p.db", DB_BTREE, 1, 1);
	g.net.settle();
	Site *cl = g.s[1];
	// Hold the next commit's records and hand them over last first.
	load(g.master(), "p.db", DB_BTREE, 2, 1);
	std::deque<kvrep::Message> held;
	for (auto &m : g.net.queue())
		if (m.to == cl->eid)
			held.push_back(m);
	g.net.queue().clear();
	size_t commit = held.size();
	for (size_t i = 0; i < held.size(); ++i)
		if (held[i].flags & DB_REP_PERMANENT)
			commit = i;
	ASSERT_LT(commit, held.size());
	ASSERT_GT(commit, 0u);
	size_t perm_before = cl->isperm, notperm_before = cl->notperm;
	g.net.queue().push_back(held[commit]);	// The commit, alone.
	g.net.deliver(1);
	EXPECT_EQ(cl->notperm, notperm_before + 1);
	EXPECT_EQ(cl->isperm, perm_before);
	for (size_t i = 0; i < held.size(); ++i)
		if (i != commit)
			g.net.queue().push_back(held[i]);
	g.net.deliver();
	EXPECT_GT(cl->isperm, perm_before);
	EXPECT_EQ(dump(cl->env, "p.db"), dump(g.master()->env, "p.db"));
}

// The master's log moves to new files; each client follows it through
// NEWFILE, and a client that lost records gets them again across the
// file boundary, in bulk buffers when bulk transfer is on.
TEST(RepBase, ClientsFollowTheMasterIntoNewLogFiles)
{
	for (int bulk = 0; bulk <= 1; ++bulk) {
		SCOPED_TRACE(bulk ? "bulk" : "single records");
		Group g(1, 21 + (uint32_t)bulk, [&](DB_ENV *env) {
			ASSERT_EQ(env->set_lg_bsize(env, 16 * 1024), 0);
			ASSERT_EQ(env->set_lg_max(env, 64 * 1024), 0);
			if (bulk) {
				ASSERT_EQ(env->rep_set_config(env,
				    DB_REP_CONF_BULK, 1), 0);
			}
		});
		g.net.faults.drop = 10;
		load(g.master(), "n.db", DB_BTREE, 1, 600);
		g.net.settle(200, 20);
		g.net.faults = kvrep::Faults();
		g.net.settle(200, 20);
		Site *cl = g.s[1];
		DB_LSN mend = next_lsn(g.master()), cend = next_lsn(cl);
		EXPECT_GT(mend.file, 1u);
		EXPECT_EQ(log_compare(&cend, &mend), 0) << cl->all_errors();
		EXPECT_EQ(dump(cl->env, "n.db"), dump(g.master()->env, "n.db"));
		EXPECT_EQ(cl->errors_returned, 0u) << cl->all_errors();
		DB_REP_STAT *st = nullptr;
		ASSERT_EQ(g.master()->env->rep_stat(g.master()->env, &st, 0), 0);
		if (bulk)
			EXPECT_GT(st->bulk_sends, 0u);
		else
			EXPECT_EQ(st->bulk_sends, 0u);
		free(st);
	}
}

// A client that restarts catches up with what the master committed while
// it was down; a master that restarts takes a new generation and its
// client follows it.
TEST(RepBase, RestartedSitesCatchUp)
{
	Group g(1, 31, [](DB_ENV *env) {
		ASSERT_EQ(env->rep_set_request(env, 2000, 16000), 0);
	});
	Site *m = g.master(), *c = g.s[1];
	load(m, "r.db", DB_BTREE, 1, 10);
	g.net.settle();
	g.net.restart(c, [](DB_ENV *env) {
		ASSERT_EQ(env->rep_set_request(env, 2000, 16000), 0);
	});
	load(m, "r.db", DB_BTREE, 11, 10);
	ASSERT_EQ(c->env->rep_start(c->env, nullptr, DB_REP_CLIENT), 0);
	g.net.settle(200, 20);
	load(m, "r.db", DB_BTREE, 21, 5);
	g.net.settle(200, 20);
	EXPECT_EQ(dump(c->env, "r.db"), dump(m->env, "r.db"))
	    << c->all_errors();

	DB_REP_STAT *st = nullptr;
	ASSERT_EQ(m->env->rep_stat(m->env, &st, 0), 0);
	uint32_t gen = st->gen;
	free(st);
	g.net.restart(m);
	ASSERT_EQ(m->env->rep_start(m->env, nullptr, DB_REP_MASTER), 0);
	g.net.settle(200, 20);
	load(m, "r.db", DB_BTREE, 26, 5);
	g.net.settle(200, 20);
	ASSERT_EQ(c->env->rep_stat(c->env, &st, 0), 0);
	EXPECT_GT(st->gen, gen);
	EXPECT_EQ(st->master_id, m->eid);
	free(st);
	EXPECT_EQ(dump(c->env, "r.db"), dump(m->env, "r.db"))
	    << c->all_errors();
}

// A transaction prepared on the master and not resolved is prepared
// again on the client that becomes master, with its changes, and can be
// committed there.
TEST(RepBase, NewMasterRestoresPreparedTransactions)
{
	Group g(1, 41);
	Site *m = g.master(), *c = g.s[1];
	load(m, "x.db", DB_BTREE, 1, 3);
	DB *dbp = nullptr;
	ASSERT_EQ(db_create(&dbp, m->env, 0), 0);
	ASSERT_EQ(dbp->open(dbp, nullptr, "x.db", nullptr, DB_BTREE,
	    DB_AUTO_COMMIT, 0), 0);
	DB_TXN *txn = nullptr;
	ASSERT_EQ(m->env->txn_begin(m->env, nullptr, &txn, 0), 0);
	std::string key = "prepared", val = "pending";
	DBT k, d;
	memset(&k, 0, sizeof(k));
	memset(&d, 0, sizeof(d));
	k.data = &key[0];
	k.size = (uint32_t)key.size();
	d.data = &val[0];
	d.size = (uint32_t)val.size();
	ASSERT_EQ(dbp->put(dbp, txn, &k, &d, 0), 0);
	uint8_t gid[DB_GID_SIZE];
	memset(gid, 0, sizeof(gid));
	memcpy(gid, "global-1", 8);
	ASSERT_EQ(txn->prepare(txn, gid), 0);
	g.net.settle();
	// The old master is gone; its client takes over.
	ASSERT_EQ(c->env->rep_start(c->env, nullptr, DB_REP_MASTER), 0)
	    << c->all_errors();
	DB_PREPLIST list[4];
	uint32_t n = 0;
	ASSERT_EQ(c->env->txn_recover(c->env, list, 4, &n, DB_FIRST), 0)
	    << c->all_errors();
	ASSERT_EQ(n, 1u);
	EXPECT_EQ(memcmp(list[0].gid, gid, sizeof(gid)), 0);
	ASSERT_EQ(list[0].txn->commit(list[0].txn, 0), 0) << c->all_errors();
	auto pairs = dump(c->env, "x.db");
	EXPECT_EQ(pairs.size(), 4u);
	bool found = false;
	for (auto &p : pairs)
		found |= p.first == key && p.second == val;
	EXPECT_TRUE(found);
	(void)txn->discard(txn, 0);
	(void)dbp->close(dbp, 0);
}

}  // namespace
