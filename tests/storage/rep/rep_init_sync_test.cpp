// Verification and internal initialisation through DB_ENV->rep_start and
// DB_ENV->rep_process_message, over the in-memory test transport: a
// client whose log diverged from the master's rolls back to the last
// record they share, and a database handle it opened before the roll-back
// is dead; a client joining a master whose log starts at file 3 copies
// the master's databases and then follows its log.
#include "kdb_int.h"
#include "rep/rep_int.h"

#include "support/rep_transport.h"

#include <filesystem>
#include <map>
#include <string>

namespace {

using kvrep::Network;
using kvrep::Site;

void
put_records(DB_ENV *dbenv, const char *name, int from, int n,
    const std::string &tag, DBTYPE type = DB_BTREE)
{
	DB *dbp = nullptr;
	ASSERT_EQ(db_create(&dbp, dbenv, 0), 0);
	ASSERT_EQ(dbp->set_pagesize(dbp, 4096), 0);
	ASSERT_EQ(dbp->open(dbp, nullptr, name, nullptr, type,
	    DB_CREATE | DB_AUTO_COMMIT | DB_THREAD, 0), 0);
	std::string big(300, 'x');
	for (int i = from; i < from + n; ++i) {
		std::string k = "k" + std::to_string(100000 + i);
		std::string d = tag + std::to_string(i) + big;
		DBT key = {}, data = {};
		key.data = (void *)k.data();
		key.size = (uint32_t)k.size();
		data.data = (void *)d.data();
		data.size = (uint32_t)d.size();
		ASSERT_EQ(dbp->put(dbp, nullptr, &key, &data, DB_AUTO_COMMIT),
		    0);
	}
	ASSERT_EQ(dbp->close(dbp, 0), 0);
}

std::map<std::string, std::string>
contents(DB_ENV *dbenv, const char *name)
{
	std::map<std::string, std::string> out;
	DB *dbp = nullptr;
	if (db_create(&dbp, dbenv, 0) != 0)
		return out;
	if (dbp->open(dbp, nullptr, name, nullptr, DB_UNKNOWN,
	    DB_RDONLY | DB_THREAD, 0) != 0) {
		(void)dbp->close(dbp, 0);
		return out;
	}
	DBC *dbc = nullptr;
	if (dbp->cursor(dbp, nullptr, &dbc, 0) == 0) {
		DBT k = {}, d = {};
		while (dbc->get(dbc, &k, &d, DB_NEXT) == 0)
			out[std::string((char *)k.data, k.size)] =
			    std::string((char *)d.data, d.size);
		(void)dbc->close(dbc);
	}
	(void)dbp->close(dbp, 0);
	return out;
}

uint32_t
first_log_file(const std::string &dir)
{
	uint32_t first = 0;
	for (auto &e : std::filesystem::directory_iterator(dir)) {
		std::string n = e.path().filename().string();
		if (n.rfind("log.", 0) == 0) {
			uint32_t f = (uint32_t)std::stoul(n.substr(4));
			if (first == 0 || f < first)
				first = f;
		}
	}
	return first;
}

REP *
region(Site *s)
{
	return s->env->env->rep_handle->region;
}

TEST(RepInitSync, ClientCopiesMasterWhoseLogStartsAtFile3)
{
	Network net(57);
	Site *m = net.add_site([](DB_ENV *e) {
		ASSERT_EQ(e->set_lg_max(e, 32768), 0);
	});
	// Its databases are built in small log files, checkpointed, and the
	// old files archived away, before any client joins.
	ASSERT_EQ(m->env->rep_start(m->env, nullptr, DB_REP_MASTER), 0)
	    << m->all_errors();
	for (int round = 0; round < 12 &&
	    first_log_file(m->home->path()) < 3; ++round) {
		put_records(m->env, "a.db", round * 60, 60, "m");
		ASSERT_EQ(m->env->txn_checkpoint(m->env, 0, 0, DB_FORCE), 0);
		ASSERT_EQ(m->env->log_archive(m->env, nullptr,
		    DB_ARCHIVE_REMOVE), 0);
	}
	put_records(m->env, "b.db", 0, 20, "b", DB_HASH);
	ASSERT_GE(first_log_file(m->home->path()), 3u) << m->all_errors();
	net.queue().clear();

	Site *c = net.add_site();
	ASSERT_EQ(c->env->rep_start(c->env, nullptr, DB_REP_CLIENT), 0)
	    << c->all_errors();
	net.settle();
	EXPECT_FALSE(region(c)->flags & (REP_F_RECOVER_VERIFY |
	    REP_F_RECOVER_UPDATE | REP_F_RECOVER_PAGE | REP_F_RECOVER_LOG))
	    << std::hex << region(c)->flags << "\n" << c->all_errors();
	EXPECT_GT(region(c)->stat.page_records, 0u);
	EXPECT_EQ(contents(c->env, "a.db"), contents(m->env, "a.db"))
	    << c->all_errors();
	EXPECT_EQ(contents(c->env, "b.db"), contents(m->env, "b.db"));
	EXPECT_FALSE(std::filesystem::exists(c->home->path() + "/" +
	    REP_INITNAME));

	// Later commits reach the initialised client through the log.
	put_records(m->env, "a.db", 5000, 5, "late");
	net.settle();
	EXPECT_EQ(contents(c->env, "a.db"), contents(m->env, "a.db"));
}

TEST(RepInitSync, DivergedClientRollsBackAndOldHandlesDie)
{
	Network net(58);
	Site *a = net.add_site();
	Site *b = net.add_site();
	ASSERT_EQ(a->env->rep_start(a->env, nullptr, DB_REP_MASTER), 0);
	ASSERT_EQ(b->env->rep_start(b->env, nullptr, DB_REP_CLIENT), 0);
	net.settle();
	put_records(a->env, "a.db", 0, 10, "shared");
	net.settle();
	ASSERT_EQ(contents(b->env, "a.db"), contents(a->env, "a.db"))
	    << b->all_errors();

	// Cut apart: a commits alone; b becomes master and commits alone.
	put_records(a->env, "a.db", 100, 3, "a-only");
	net.queue().clear();
	ASSERT_EQ(b->env->rep_start(b->env, nullptr, DB_REP_MASTER), 0);
	net.queue().clear();
	put_records(b->env, "a.db", 200, 3, "b-only");
	net.queue().clear();

	// A handle b opens now, before it rejoins.
	DB *old = nullptr;
	ASSERT_EQ(db_create(&old, b->env, 0), 0);
	ASSERT_EQ(old->open(old, nullptr, "a.db", nullptr, DB_BTREE,
	    DB_THREAD, 0), 0);

	REGENV *renv = (REGENV *)b->env->env->reginfo->primary;
	int64_t stamp = renv->rep_timestamp;

	// b rejoins as a client of a, which announces a newer generation.
	ASSERT_EQ(b->env->rep_start(b->env, nullptr, DB_REP_CLIENT), 0);
	ASSERT_EQ(a->env->rep_start(a->env, nullptr, DB_REP_CLIENT), 0);
	net.queue().clear();
	ASSERT_EQ(a->env->rep_start(a->env, nullptr, DB_REP_MASTER), 0);
	net.settle();

	EXPECT_EQ(contents(b->env, "a.db"), contents(a->env, "a.db"))
	    << b->all_errors();
	auto got = contents(b->env, "a.db");
	EXPECT_EQ(got.count("k100200"), 0u);	// b's own commit undone
	EXPECT_EQ(got.count("k100100"), 1u);	// a's arrived
	EXPECT_EQ(region(b)->stat.page_records, 0u);	// no copy was needed

	std::string k = "k100000";
	DBT key = {}, data = {};
	key.data = (void *)k.data();
	key.size = (uint32_t)k.size();
	data.flags = DB_DBT_MALLOC;
	// Undoing b's commit moved the replication time stamp, and the
	// handle opened before it is dead.
	EXPECT_GT(renv->rep_timestamp, stamp);
	EXPECT_EQ(old->get(old, nullptr, &key, &data, 0), DB_REP_HANDLE_DEAD);
	EXPECT_TRUE(b->has_error("replication recovery unrolled committed "
	    "transactions;")) << b->all_errors();
	(void)old->close(old, 0);
	// A handle opened after the roll-back works.
	DB *fresh = nullptr;
	ASSERT_EQ(db_create(&fresh, b->env, 0), 0);
	ASSERT_EQ(fresh->open(fresh, nullptr, "a.db", nullptr, DB_BTREE,
	    DB_THREAD, 0), 0);
	EXPECT_EQ(fresh->get(fresh, nullptr, &key, &data, 0), 0);
	free(data.data);
	(void)fresh->close(fresh, 0);
}

} // namespace
