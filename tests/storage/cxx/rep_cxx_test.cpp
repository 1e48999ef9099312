// Replication through the C++ interface: a master and a client joined by
// a transport of the test's own (a queue of messages in memory), each a
// DbEnv whose send callback is a C++ function.  Commits on the master
// come back from rep_process_message as DB_REP_ISPERM on the client,
// the result codes are returned, never thrown, and the client reads what
// the master wrote.

#include "kestrel48d_cxx.h"

#include "../support/storage_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <string>

namespace {

struct Message {
	int from, to;
	std::string control, rec;
};

std::deque<Message> wire;
std::map<DbEnv *, int> site_ids;
constexpr int kSites = 2;

int send(DbEnv *env, const Dbt *control, const Dbt *rec, const DbLsn *,
    int eid, uint32_t)
{
	int from = site_ids[env];
	auto bytes = [](const Dbt *d) {
		return d == nullptr || d->get_size() == 0 ? std::string() :
		    std::string((const char *)d->get_data(), d->get_size());
	};
	for (int to = 0; to < kSites; ++to)
		if (to != from && (eid == DB_EID_BROADCAST || eid == to))
			wire.push_back({from, to, bytes(control), bytes(rec)});
	return 0;
}

struct Site {
	kvtest::TempDir home;
	std::unique_ptr<DbEnv> env;
	int isperm = 0;
	int errors = 0;

	explicit Site(int eid) : env(new DbEnv(DB_CXX_RETURN_CODES))
	{
		site_ids[env.get()] = eid;
		EXPECT_EQ(env->rep_set_transport(eid, send), 0);
		EXPECT_EQ(env->open(home.path().c_str(), DB_CREATE |
		    DB_INIT_LOCK | DB_INIT_LOG | DB_INIT_MPOOL | DB_INIT_TXN |
		    DB_INIT_REP | DB_THREAD, 0), 0);
	}
	~Site()
	{
		site_ids.erase(env.get());
		(void)env->close(0);
	}
};

void deliver(Site *sites[kSites])
{
	for (int n = 0; !wire.empty() && n < 100000; ++n) {
		Message m = wire.front();
		wire.pop_front();
		Dbt control(m.control.empty() ? nullptr : &m.control[0],
		    (uint32_t)m.control.size());
		Dbt rec(m.rec.empty() ? nullptr : &m.rec[0],
		    (uint32_t)m.rec.size());
		DbLsn lsn;
		int ret = sites[m.to]->env->rep_process_message(&control, &rec,
		    m.from, &lsn);
		if (ret == DB_REP_ISPERM)
			++sites[m.to]->isperm;
		else if (ret != 0 && ret != DB_REP_NEWSITE &&
		    ret != DB_REP_NOTPERM && ret != DB_REP_IGNORE)
			++sites[m.to]->errors;
	}
}

TEST(CxxReplication, CommitsOnTheMasterReachTheClient)
{
	wire.clear();
	Site master(0), client(1);
	Site *sites[kSites] = {&master, &client};
	ASSERT_EQ(master.env->rep_start(nullptr, DB_REP_MASTER), 0);
	ASSERT_EQ(client.env->rep_start(nullptr, DB_REP_CLIENT), 0);
	deliver(sites);

	Db db(master.env.get(), DB_CXX_RETURN_CODES);
	ASSERT_EQ(db.open(nullptr, "rep.db", nullptr, DB_BTREE,
	    DB_CREATE | DB_AUTO_COMMIT, 0600), 0);
	for (int i = 0; i < 20; ++i) {
		std::string k = "key" + std::to_string(i), v = "v" + k;
		Dbt key(&k[0], (uint32_t)k.size()), data(&v[0], (uint32_t)v.size());
		DbTxn *txn = nullptr;
		ASSERT_EQ(master.env->txn_begin(nullptr, &txn, 0), 0);
		ASSERT_EQ(db.put(txn, &key, &data, 0), 0);
		ASSERT_EQ(txn->commit(0), 0);
		deliver(sites);
	}
	EXPECT_GE(client.isperm, 20);
	EXPECT_EQ(client.errors, 0);
	ASSERT_EQ(db.close(0), 0);

	Db copy(client.env.get(), DB_CXX_RETURN_CODES);
	ASSERT_EQ(copy.open(nullptr, "rep.db", nullptr, DB_BTREE,
	    DB_AUTO_COMMIT | DB_RDONLY, 0), 0);
	for (int i = 0; i < 20; ++i) {
		std::string k = "key" + std::to_string(i);
		Dbt key(&k[0], (uint32_t)k.size()), data;
		ASSERT_EQ(copy.get(nullptr, &key, &data, 0), 0) << k;
		EXPECT_EQ(std::string((const char *)data.get_data(),
		    data.get_size()), "v" + k);
	}
	ASSERT_EQ(copy.close(0), 0);

	DB_REP_STAT *st = nullptr;
	ASSERT_EQ(client.env->rep_stat(&st, 0), 0);
	ASSERT_NE(st, nullptr);
	EXPECT_EQ(st->master_id, 0);
	free(st);
}

// A message that is no message comes back as an error code through the
// environment's policy (no exception with DB_CXX_RETURN_CODES), and the
// site goes on working.
TEST(CxxReplication, MalformedMessageIsAnErrorCode)
{
	wire.clear();
	Site client(1);
	ASSERT_EQ(client.env->rep_start(nullptr, DB_REP_CLIENT), 0);
	wire.clear();
	char junk[7] = {1, 2, 3, 4, 5, 6, 7};
	Dbt control(junk, sizeof(junk)), rec;
	DbLsn lsn;
	EXPECT_EQ(client.env->rep_process_message(&control, &rec, 0, &lsn),
	    EINVAL);
	DB_REP_STAT *st = nullptr;
	EXPECT_EQ(client.env->rep_stat(&st, 0), 0);
	free(st);
}

}  // namespace
