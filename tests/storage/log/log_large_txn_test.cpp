// One transaction whose log runs over many megabytes and several log
// files (the writer asks the system to write the log out as it goes):
// puts of random and of ascending keys into a B-tree, in one
// transaction, committed or aborted.  After a commit every pair is
// there, every record of the log reads back with its checksum, and the
// tree rebuilt from the log alone, with the database file removed, is
// the same; after an abort the tree is as it was.  A second environment
// handle opened on the same log, which starts writing in the middle of a
// file, goes on the same way.
#include "log_test_util.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <random>

namespace {

using logtest::TempDir;
using Model = std::map<std::string, std::string>;

const uint32_t ENV_FLAGS = DB_CREATE | DB_INIT_LOCK | DB_INIT_LOG |
    DB_INIT_MPOOL | DB_INIT_TXN;
// Small enough files that one load crosses several of them, large enough
// that each holds a few writing-out steps.
const uint32_t LG_MAX = 4 * 1024 * 1024;

struct Store {
	DB_ENV *dbenv = nullptr;
	DB *dbp = nullptr;

	int open(const std::string &home, uint32_t extra)
	{
		int ret;
		if ((ret = db_env_create(&dbenv, 0)) != 0)
			return ret;
		(void)dbenv->set_cachesize(dbenv, 0, 64 * 1024 * 1024, 1);
		(void)dbenv->set_lg_max(dbenv, LG_MAX);
		(void)dbenv->set_lk_max_locks(dbenv, 20000);
		(void)dbenv->set_lk_max_objects(dbenv, 20000);
		if ((ret = dbenv->open(dbenv, home.c_str(), ENV_FLAGS | extra,
		    0)) != 0)
			return ret;
		if ((ret = db_create(&dbp, dbenv, 0)) != 0)
			return ret;
		return dbp->open(dbp, nullptr, "b.db", nullptr, DB_BTREE,
		    DB_CREATE | DB_AUTO_COMMIT, 0644);
	}

	void close()
	{
		if (dbp != nullptr) {
			EXPECT_EQ(dbp->close(dbp, 0), 0);
		}
		if (dbenv != nullptr) {
			EXPECT_EQ(dbenv->close(dbenv, 0), 0);
		}
		dbp = nullptr;
		dbenv = nullptr;
	}

	~Store() { close(); }

	// n pairs with keys from seed, in random or ascending order, in one
	// transaction; the pairs are added to *model.
	int load(unsigned n, unsigned seed, bool sorted, bool commit,
	    Model *model)
	{
		std::mt19937 rng(seed);
		std::vector<std::string> keys;
		for (unsigned i = 0; i < n; ++i) {
			std::string k(16, '\0');
			for (char &c : k)
				c = (char)(rng() & 0xff);
			keys.push_back(k);
		}
		if (sorted)
			std::sort(keys.begin(), keys.end());
		DB_TXN *t = nullptr;
		int ret;
		if ((ret = dbenv->txn_begin(dbenv, nullptr, &t, 0)) != 0)
			return ret;
		Model added;
		for (const std::string &k : keys) {
			std::string v = k + std::string(84, (char)('a' +
			    seed % 26));
			if ((ret = kvtest::put(dbp, t, k, v)) != 0) {
				(void)t->abort(t);
				return ret;
			}
			added[k] = v;
		}
		if (!commit)
			return t->abort(t);
		if ((ret = t->commit(t, 0)) != 0)
			return ret;
		for (auto &e : added)
			(*model)[e.first] = e.second;
		return 0;
	}

	Model scan()
	{
		Model m;
		kvtest::walk_pairs(dbp, DB_NEXT,
		    [&](DBC *, const DBT &k, const DBT &d) {
			m[kvtest::str(k)] = kvtest::str(d);
			return true;
		    });
		return m;
	}

	// Every record from the first on, and the log files they span.
	void walk_log(uint64_t *records, uint32_t *last_file)
	{
		DB_LOGC *lc = nullptr;
		ASSERT_EQ(dbenv->log_cursor(dbenv, &lc, 0), 0);
		DB_LSN lsn;
		DBT rec;
		memset(&rec, 0, sizeof(rec));
		int ret;
		*records = 0;
		for (ret = lc->get(lc, &lsn, &rec, DB_FIRST); ret == 0;
		    ret = lc->get(lc, &lsn, &rec, DB_NEXT)) {
			++*records;
			*last_file = lsn.file;
		}
		EXPECT_EQ(ret, DB_NOTFOUND);
		EXPECT_EQ(lc->close(lc, 0), 0);
	}
};

// Rebuild the tree from the log alone and compare it with the model.
void
rebuilt_from_the_log(const std::string &home, const Model &model)
{
	for (auto &p : std::filesystem::directory_iterator(home)) {
		std::string n = p.path().filename().string();
		if (n == "b.db" || n.rfind("__db.", 0) == 0)
			std::filesystem::remove(p.path());
	}
	Store s;
	ASSERT_EQ(s.open(home, DB_RECOVER_FATAL), 0);
	Model got = s.scan();
	EXPECT_EQ(got.size(), model.size());
	EXPECT_TRUE(got == model) << "the tree rebuilt from the log";
}

struct Case {
	const char *name;
	bool sorted;
};

class LargeTransaction : public ::testing::TestWithParam<Case> {};

TEST_P(LargeTransaction, CommittedLoadIsInTheTreeAndTheLog)
{
	TempDir home;
	Model model;
	{
		Store s;
		ASSERT_EQ(s.open(home.path(), 0), 0);
		ASSERT_EQ(s.load(40000, 7, GetParam().sorted, true, &model), 0);
		EXPECT_TRUE(s.scan() == model);
		uint64_t records = 0;
		uint32_t last_file = 0;
		s.walk_log(&records, &last_file);
		EXPECT_GE(records, 80000u) << "a key and a data record a put";
		EXPECT_GE(last_file, 3u) << "the load spans several log files";
	}
	rebuilt_from_the_log(home.path(), model);
}

TEST_P(LargeTransaction, AbortedLoadLeavesTheTreeAsItWas)
{
	TempDir home;
	Model model;
	Store s;
	ASSERT_EQ(s.open(home.path(), 0), 0);
	ASSERT_EQ(s.load(2000, 3, GetParam().sorted, true, &model), 0);
	ASSERT_EQ(s.load(40000, 9, GetParam().sorted, false, &model), 0);
	EXPECT_TRUE(s.scan() == model);
	s.close();
	rebuilt_from_the_log(home.path(), model);
}

// The second handle starts writing where the first left off, in the
// middle of a log file.
TEST_P(LargeTransaction, ReopenedEnvironmentGoesOnInTheSameFile)
{
	TempDir home;
	Model model;
	{
		Store s;
		ASSERT_EQ(s.open(home.path(), 0), 0);
		ASSERT_EQ(s.load(15000, 11, GetParam().sorted, true, &model),
		    0);
	}
	{
		Store s;
		ASSERT_EQ(s.open(home.path(), 0), 0);
		ASSERT_EQ(s.load(15000, 12, GetParam().sorted, true, &model),
		    0);
		EXPECT_TRUE(s.scan() == model);
	}
	rebuilt_from_the_log(home.path(), model);
}

INSTANTIATE_TEST_SUITE_P(Orders, LargeTransaction,
    ::testing::Values(Case{"Random", false}, Case{"Sorted", true}),
    [](const ::testing::TestParamInfo<Case> &i) { return i.param.name; });

} // namespace
