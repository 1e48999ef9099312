// The main road through the C++ classes and through the C handles gives the
// same results: an environment, a database, transactional puts, a cursor
// scan and a sequence, the same steps both ways.
#include "cxx_support.h"

#include <string>
#include <utility>
#include <vector>

namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

// What one road leaves behind, kept as plain values so that both runs compare with ==. The vectors
// compare element by element, so the order of the scan counts as well as its contents.
struct Outcome {
	Pairs scan;
	std::vector<int64_t> seq;
	int dup_put;
	int missing_get;
	bool operator==(const Outcome &o) const
	{
		return scan == o.scan && seq == o.seq && dup_put == o.dup_put &&
		    missing_get == o.missing_get;
	}
};

const uint32_t kOpen = DB_CREATE | DB_INIT_MPOOL | DB_INIT_LOCK |
    DB_INIT_LOG | DB_INIT_TXN;

// 37 and 200 share no factor, so i from 0 to 199 gives each of k0000 to k0199 exactly once, out of
// order: 1 gives k0037, 6 gives k0022 (222 % 200). The inserts are scattered while the cursor scan
// comes back sorted.
std::string
key_of(int i)
{
	char buf[16];
	snprintf(buf, sizeof(buf), "k%04d", (i * 37) % 200);
	return buf;
}

Outcome
through_c(const std::string &home)
{
	Outcome out;
	DB_ENV *dbenv;
	DB *db;
	DB_TXN *txn;
	DBC *dbc;
	DBT key, data;

	EXPECT_EQ(db_env_create(&dbenv, 0), 0);
	EXPECT_EQ(dbenv->open(dbenv, home.c_str(), kOpen, 0), 0);
	EXPECT_EQ(db_create(&db, dbenv, 0), 0);
	EXPECT_EQ(db->open(db, NULL, "road.db", NULL, DB_BTREE,
	    DB_CREATE | DB_AUTO_COMMIT, 0), 0);
	EXPECT_EQ(dbenv->txn_begin(dbenv, NULL, &txn, 0), 0);
	for (int i = 0; i < 200; i++) {
		std::string k = key_of(i), d = "v" + std::to_string(i);
		// The C structs start with indeterminate contents, and the library reads their flags and
		// other fields, so both are cleared before each use.
		memset(&key, 0, sizeof(key));
		memset(&data, 0, sizeof(data));
		key.data = &k[0];
		key.size = (uint32_t)k.size();
		data.data = &d[0];
		data.size = (uint32_t)d.size();
		EXPECT_EQ(db->put(db, txn, &key, &data, 0), 0);
	}
	// The calls below pass no transaction and so lock separately; they would wait on this
	// transaction's write locks were it still open.
	EXPECT_EQ(txn->commit(txn, 0), 0);
	// key_of(3) is k0111, stored by the loop with "v3", so DB_NOOVERWRITE must refuse this put.
	std::string k = key_of(3), d = "x";
	memset(&key, 0, sizeof(key));
	memset(&data, 0, sizeof(data));
	key.data = &k[0];
	key.size = (uint32_t)k.size();
	data.data = &d[0];
	data.size = 1;
	out.dup_put = db->put(db, NULL, &key, &data, DB_NOOVERWRITE);
	std::string missing = "zz";
	key.data = &missing[0];
	key.size = 2;
	memset(&data, 0, sizeof(data));
	out.missing_get = db->get(db, NULL, &key, &data, 0);

	EXPECT_EQ(db->cursor(db, NULL, &dbc, 0), 0);
	memset(&key, 0, sizeof(key));
	memset(&data, 0, sizeof(data));
	// The returned memory is good only until the next call on the cursor, hence the copies. Any
	// nonzero code ends the loop, so the caller's check for 200 pairs is what exposes an early
	// stop.
	while (dbc->get(dbc, &key, &data, DB_NEXT) == 0)
		out.scan.emplace_back(
		    std::string((char *)key.data, key.size),
		    std::string((char *)data.data, data.size));
	EXPECT_EQ(dbc->close(dbc), 0);

	DB_SEQUENCE *seq;
	std::string sk = "seq";
	EXPECT_EQ(db_sequence_create(&seq, db, 0), 0);
	EXPECT_EQ(seq->initial_value(seq, 100), 0);
	memset(&key, 0, sizeof(key));
	key.data = &sk[0];
	key.size = 3;
	EXPECT_EQ(seq->open(seq, NULL, &key, DB_CREATE), 0);
	for (int i = 0; i < 5; i++) {
		int64_t v;
		// Each get reserves 3 values and returns the first of them: 100, then 103, up to 112.
		EXPECT_EQ(seq->get(seq, NULL, 3, &v, 0), 0);
		out.seq.push_back(v);
	}
	EXPECT_EQ(seq->close(seq, 0), 0);
	EXPECT_EQ(db->close(db, 0), 0);
	EXPECT_EQ(dbenv->close(dbenv, 0), 0);
	return out;
}

Outcome
through_cxx(const std::string &home)
{
	Outcome out;
	DbEnv env(0);
	// Results go unchecked here because this environment throws on errors, and the caller's
	// ASSERT_NO_THROW catches that.
	env.open(home.c_str(), kOpen, 0);
	Db db(&env, 0);
	db.open(NULL, "road.db", NULL, DB_BTREE, DB_CREATE | DB_AUTO_COMMIT, 0);
	DbTxn *txn;
	env.txn_begin(NULL, &txn, 0);
	for (int i = 0; i < 200; i++) {
		std::string k = key_of(i), d = "v" + std::to_string(i);
		Dbt key(&k[0], (uint32_t)k.size()), data(&d[0],
		    (uint32_t)d.size());
		db.put(txn, &key, &data, 0);
	}
	txn->commit(0);
	std::string k = key_of(3), d = "x", missing = "zz";
	Dbt key(&k[0], (uint32_t)k.size()), data(&d[0], 1);
	// An existing key, like the missing one below, is an ordinary result: the code is returned
	// even under the throwing policy.
	out.dup_put = db.put(NULL, &key, &data, DB_NOOVERWRITE);
	Dbt mkey(&missing[0], 2), mdata;
	out.missing_get = db.get(NULL, &mkey, &mdata, 0);

	Dbc *dbc;
	db.cursor(NULL, &dbc, 0);
	Dbt ckey, cdata;
	while (dbc->get(&ckey, &cdata, DB_NEXT) == 0)
		out.scan.emplace_back(
		    std::string((char *)ckey.get_data(), ckey.get_size()),
		    std::string((char *)cdata.get_data(), cdata.get_size()));
	dbc->close();

	DbSequence seq(&db, 0);
	std::string sk = "seq";
	Dbt skey(&sk[0], 3);
	seq.initial_value(100);
	seq.open(NULL, &skey, DB_CREATE);
	EXPECT_EQ(seq.get_db(), &db);
	EXPECT_EQ(std::string((char *)seq.get_key()->get_data(),
	    seq.get_key()->get_size()), "seq");
	for (int i = 0; i < 5; i++) {
		int64_t v;
		seq.get(NULL, 3, &v, 0);
		out.seq.push_back(v);
	}
	seq.close(0);
	db.close(0);
	env.close(0);
	return out;
}

TEST(MainRoad, CAndCxxAgree)
{
	// Separate homes let each run create its own database and sequence; a shared one would start
	// the second run with the first one's records.
	kvtest::TempDir c_home, cxx_home;
	Outcome c = through_c(c_home.path());
	Outcome cxx;
	ASSERT_NO_THROW(cxx = through_cxx(cxx_home.path()));
	EXPECT_EQ(c.scan.size(), 200u);
	EXPECT_EQ(c.dup_put, DB_KEYEXIST);
	EXPECT_EQ(c.missing_get, DB_NOTFOUND);
	EXPECT_TRUE(c == cxx);
	// Agreement alone would also hold if both roads were wrong alike, so the values are pinned
	// too.
	EXPECT_EQ(cxx.seq, (std::vector<int64_t>{100, 103, 106, 109, 112}));
}

} // namespace
