// Partitioned databases through the public calls: where keys go (ranges
// and callbacks), the partition files and directories, the open checks,
// the partitioned cursor's moves across partitions, truncate over every
// partition, and a random model against std::map.
#include "db_test_util.h"
#include "db/ops/partition.h"

#include <sys/stat.h>

#include <map>
#include <random>

using namespace dbtest;

namespace {

using kvtest::str;

bool
exists(const std::string &path)
{
	struct stat sb;
	return stat(path.c_str(), &sb) == 0;
}

uint32_t cb_value;
uint32_t
fixed_callback(DB *, DBT *)
{
	return cb_value;
}

// The first byte of the key.
uint32_t
first_byte(DB *, DBT *key)
{
	return key->size == 0 ? 0 : ((const uint8_t *)key->data)[0];
}

struct Master {
	DB *dbp = nullptr;
	int ret = 0;
	Master(DB_ENV *dbenv, const char *file, uint32_t nparts, DBT *keys,
	    uint32_t (*cb)(DB *, DBT *), uint32_t oflags = DB_CREATE,
	    DBTYPE type = DB_BTREE, const char **dirs = nullptr)
	{
		EXPECT_EQ(db_create(&dbp, dbenv, 0), 0);
		if (dirs != nullptr) {
			EXPECT_EQ(dbp->set_partition_dirs(dbp, dirs), 0);
		}
		if (nparts != 0) {
			EXPECT_EQ(dbp->set_partition(dbp, nparts, keys, cb), 0);
		}
		ret = dbp->open(dbp, nullptr, file, nullptr, type, oflags,
		    0644);
	}
	~Master()
	{
		if (dbp != nullptr) {
			EXPECT_EQ(dbp->close(dbp, 0), 0);
		}
	}
	void put(const std::string &k, const std::string &v)
	{
		ASSERT_EQ(kvtest::put(dbp, nullptr, k, v), 0);
	}
};

// A B-tree of 512-byte pages in three partitions split at keys, each
// name put with the data value.
void
open_three(DB_ENV *dbenv, const char *file, DBT *keys, uint32_t oflags,
    const std::vector<std::string> &names, const std::string &value,
    DB **dbpp)
{
	ASSERT_EQ(db_create(dbpp, dbenv, 0), 0);
	DB *dbp = *dbpp;
	ASSERT_EQ(dbp->set_pagesize(dbp, 512), 0);
	ASSERT_EQ(dbp->set_partition(dbp, 3, keys, nullptr), 0);
	ASSERT_EQ(dbp->open(dbp, nullptr, file, nullptr, DB_BTREE, oflags,
	    0644), 0);
	for (const auto &k : names) {
		ASSERT_EQ(kvtest::put(dbp, nullptr, k, value), 0);
	}
}

// The records of one partition file, opened as a plain database.
std::map<std::string, std::string>
partition_records(DB_ENV *dbenv, const std::string &file)
{
	std::map<std::string, std::string> m;
	DB *dbp = nullptr;
	EXPECT_EQ(db_create(&dbp, dbenv, 0), 0);
	if (dbp->open(dbp, nullptr, file.c_str(), nullptr, DB_UNKNOWN, 0,
	    0) == 0) {
		DBC *dbc = nullptr;
		EXPECT_EQ(dbp->cursor(dbp, nullptr, &dbc, 0), 0);
		DBT key, data;
		memset(&key, 0, sizeof(key));
		memset(&data, 0, sizeof(data));
		while (dbc->get(dbc, &key, &data, DB_NEXT) == 0)
			m[str(key)] = str(data);
		EXPECT_EQ(dbc->close(dbc), 0);
	} else
		m["<no file>"] = file;
	EXPECT_EQ(dbp->close(dbp, 0), 0);
	return m;
}

} // namespace

// Range boundaries b and d: "" and a go to 0, b and c to 1, d and z to 2;
// the records land in "__dbp.r.db.000" .. "002".
TEST(Partition, RangeRoutingAndFiles)
{
	PageEnv e;
	ASSERT_EQ(e.open_ret, 0);
	DBT keys[2] = {dbt_of("b"), dbt_of("d")};
	{
		Master m(e.dbenv.get(), "r.db", 3, keys, nullptr);
		ASSERT_EQ(m.ret, 0) << e.cap.all_errors();
		for (const char *k : {"", "a", "b", "c", "d", "z"})
			m.put(k, std::string("v") + k);
	}
	const std::map<std::string, std::string> want[3] = {
	    {{"", "v"}, {"a", "va"}},
	    {{"b", "vb"}, {"c", "vc"}},
	    {{"d", "vd"}, {"z", "vz"}},
	};
	for (int i = 0; i < 3; ++i)
		EXPECT_EQ(partition_records(e.dbenv.get(),
		    "__dbp.r.db.00" + std::to_string(i)), want[i]) << i;

	// Reopened without DB->set_partition, with the same boundaries in
	// another order, and with a different one.
	{
		Master m(e.dbenv.get(), "r.db", 0, nullptr, nullptr, 0);
		ASSERT_EQ(m.ret, 0) << e.cap.all_errors();
		uint32_t n = 0;
		DBT *k = nullptr;
		ASSERT_EQ(m.dbp->get_partition_keys(m.dbp, &n, &k), 0);
		ASSERT_EQ(n, 3u);
		EXPECT_EQ(str(k[0]), "b");
		EXPECT_EQ(str(k[1]), "d");
		DBT key = dbt_of("c"), data;
		memset(&data, 0, sizeof(data));
		ASSERT_EQ(m.dbp->get(m.dbp, nullptr, &key, &data, 0), 0);
		EXPECT_EQ(str(data), "vc");
	}
	{
		DBT swapped[2] = {dbt_of("d"), dbt_of("b")};
		Master m(e.dbenv.get(), "r.db", 3, swapped, nullptr, 0);
		EXPECT_EQ(m.ret, 0) << e.cap.all_errors();
	}
	{
		DBT other[2] = {dbt_of("a"), dbt_of("d")};
		e.cap.errors.clear();
		Master m(e.dbenv.get(), "r.db", 3, other, nullptr, 0);
		EXPECT_EQ(m.ret, EINVAL);
		EXPECT_TRUE(e.cap.has_error("Partition key 1 does not match"));
	}
}

// A callback's number modulo the count picks the partition: 7 of 3 is 1,
// the largest 32-bit value is 0.
TEST(Partition, CallbackRouting)
{
	const struct {
		uint32_t value, part;
	} cases[] = {{7, 1}, {0xffffffffu, 0}, {2, 2}};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.value);
		PageEnv e;
		ASSERT_EQ(e.open_ret, 0);
		cb_value = c.value;
		{
			Master m(e.dbenv.get(), "c.db", 3, nullptr,
			    fixed_callback);
			ASSERT_EQ(m.ret, 0) << e.cap.all_errors();
			m.put("key", "value");
		}
		for (uint32_t i = 0; i < 3; ++i)
			EXPECT_EQ(partition_records(e.dbenv.get(),
			    "__dbp.c.db.00" + std::to_string(i)).size(),
			    i == c.part ? 1u : 0u) << i;
	}
}

// The open's refusals, table-driven: each names its message.
TEST(Partition, OpenChecks)
{
	PageEnv e;
	ASSERT_EQ(e.open_ret, 0);
	cb_value = 1;
	{
		Master m(e.dbenv.get(), "cb.db", 3, nullptr, fixed_callback);
		ASSERT_EQ(m.ret, 0);
	}
	{
		DBT keys[1] = {dbt_of("m")};
		Master m(e.dbenv.get(), "rk.db", 2, keys, nullptr);
		ASSERT_EQ(m.ret, 0);
	}
	DBT keys[2] = {dbt_of("b"), dbt_of("d")};
	const struct {
		const char *file;
		uint32_t nparts;
		DBT *keys;
		uint32_t (*cb)(DB *, DBT *);
		uint32_t oflags;
		DBTYPE type;
		int ret;
		const char *message;
	} cases[] = {
	    {"cb.db", 0, nullptr, nullptr, 0, DB_UNKNOWN, EINVAL,
		"Partition callback not specified."},
	    {"cb.db", 3, keys, nullptr, 0, DB_UNKNOWN, EINVAL,
		"Cannot specify callback and range keys."},
	    {"cb.db", 4, nullptr, fixed_callback, 0, DB_UNKNOWN, EINVAL,
		"Number of partitions does not match."},
	    {"rk.db", 2, nullptr, fixed_callback, 0, DB_UNKNOWN, EINVAL,
		"Cannot specify callback and range keys."},
	    {"h.db", 3, keys, nullptr, DB_CREATE, DB_HASH, EINVAL,
		"Hash database must specify a partition callback."},
	    {"n.db", 3, keys, nullptr, DB_CREATE, DB_RECNO, EINVAL,
		"Partitioning may only specified on BTREE and HASH "
		"databases."},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.message);
		e.cap.errors.clear();
		Master m(e.dbenv.get(), c.file, c.nparts, c.keys, c.cb,
		    c.oflags, c.type);
		EXPECT_EQ(m.ret, c.ret);
		EXPECT_TRUE(e.cap.has_error(c.message)) << e.cap.all_errors();
	}

	// The configuration methods' own refusals.
	DB *dbp = nullptr;
	ASSERT_EQ(db_create(&dbp, e.dbenv.get(), 0), 0);
	EXPECT_EQ(dbp->set_partition(dbp, 1, keys, nullptr), EINVAL);
	EXPECT_TRUE(e.cap.has_error("Must specify at least 2 partitions."));
	EXPECT_EQ(dbp->set_partition(dbp, 3, nullptr, nullptr), EINVAL);
	EXPECT_EQ(dbp->set_partition(dbp, 3, keys, fixed_callback), EINVAL);
	// Range positions are 16-bit: more partitions are refused, not
	// routed modulo 65536.
	EXPECT_EQ(dbp->set_partition(dbp, 65536, keys, nullptr), EINVAL);
	const char *bad[] = {"nowhere", nullptr};
	EXPECT_EQ(dbp->set_partition_dirs(dbp, bad), EINVAL);
	EXPECT_TRUE(e.cap.has_error("Directory not in environment list"));
	EXPECT_EQ(dbp->close(dbp, 0), 0);
}

// Partition names carry the master's directory part and at least three
// digits; partition 1000 needs four, and its buffer is sized for them.
TEST(Partition, NamesAndManyPartitions)
{
	// A thousand partition files need more than the default cache (and
	// more file names than a default log region holds: no log here).
	TempDir home;
	Captured cap;
	Env dbenv(&cap);
	ASSERT_EQ(dbenv->set_cachesize(dbenv.get(), 0, 64U << 20, 1), 0);
	ASSERT_EQ(dbenv->open(dbenv.get(), home.path().c_str(),
	    DB_CREATE | DB_INIT_MPOOL, 0), 0) << cap.all_errors();
	const struct {
		const char *master;
		uint32_t i;
		const char *want;
	} names[] = {
	    {"orders.db", 0, "__dbp.orders.db.000"},
	    {"d1/orders.db", 7, "d1/__dbp.orders.db.007"},
	    {"orders.db", 1000, "__dbp.orders.db.1000"},
	    {"orders.db", 4294967295u, "__dbp.orders.db.4294967295"},
	};
	for (const auto &n : names) {
		char *p = nullptr;
		ASSERT_EQ(__part_name(dbenv.env(), n.master, n.i, &p), 0);
		EXPECT_STREQ(p, n.want);
		__os_free(dbenv.env(), p);
	}

	const uint32_t nparts = 1001;
	const std::string high(1, (char)232);
	{
		Master m(dbenv.get(), "orders.db", nparts, nullptr,
		    first_byte);
		ASSERT_EQ(m.ret, 0) << cap.all_errors();
		m.put(high, "last-but-one");
	}
	EXPECT_TRUE(exists(home.file("__dbp.orders.db.1000")));
	Master m(dbenv.get(), "orders.db", nparts, nullptr, first_byte, 0);
	ASSERT_EQ(m.ret, 0) << cap.all_errors();
	DBT key = dbt_of(high), data;
	memset(&data, 0, sizeof(data));
	ASSERT_EQ(m.dbp->get(m.dbp, nullptr, &key, &data, 0), 0);
	EXPECT_EQ(str(data), "last-but-one");
}

// Directories A and B over 6 partitions: A B A A B A.  The description
// DB->set_partition_dirs makes first still records the kind.
TEST(Partition, Directories)
{
	TempDir home;
	ASSERT_EQ(mkdir(home.file("A").c_str(), 0755), 0);
	ASSERT_EQ(mkdir(home.file("B").c_str(), 0755), 0);
	Captured cap;
	Env dbenv(&cap);
	ASSERT_EQ(dbenv->add_data_dir(dbenv.get(), "A"), 0);
	ASSERT_EQ(dbenv->add_data_dir(dbenv.get(), "B"), 0);
	ASSERT_EQ(dbenv->open(dbenv.get(), home.path().c_str(), OPEN_FLAGS,
	    0), 0) << cap.all_errors();
	const char *dirs[] = {"A", "B", nullptr};
	DBT keys[5] = {dbt_of("1"), dbt_of("2"), dbt_of("3"), dbt_of("4"), dbt_of("5")};
	{
		Master m(dbenv.get(), "p.db", 6, keys, nullptr, DB_CREATE,
		    DB_BTREE, dirs);
		ASSERT_EQ(m.ret, 0) << cap.all_errors();
		for (int i = 0; i < 6; ++i)
			m.put(std::to_string(i), "x");
	}
	const char *want = "ABAABA";
	for (int i = 0; i < 6; ++i) {
		std::string f = "__dbp.p.db.00" + std::to_string(i);
		EXPECT_TRUE(exists(home.file(std::string(1, want[i]) + "/" +
		    f))) << f;
	}
	{
		Master m(dbenv.get(), "p.db", 0, nullptr, nullptr, 0,
		    DB_BTREE, dirs);
		ASSERT_EQ(m.ret, 0) << cap.all_errors();
		DBT key = dbt_of("4"), data;
		memset(&data, 0, sizeof(data));
		EXPECT_EQ(m.dbp->get(m.dbp, nullptr, &key, &data, 0), 0);
	}
	// Opened without the list, the handle reports where it found each
	// partition.
	Master m(dbenv.get(), "p.db", 0, nullptr, nullptr, 0);
	ASSERT_EQ(m.ret, 0) << cap.all_errors();
	const char **found = nullptr;
	ASSERT_EQ(m.dbp->get_partition_dirs(m.dbp, &found), 0);
	ASSERT_NE(found, nullptr);
	for (int i = 0; i < 6; ++i)
		EXPECT_STREQ(found[i] == nullptr ? "" : found[i],
		    std::string(1, want[i]).c_str()) << i;
	EXPECT_EQ(found[6], nullptr);
}

// The partitioned cursor skips empty partitions in both directions,
// stays on its record at the end, and refuses operations it has not.
TEST(Partition, CursorMovesAcrossPartitions)
{
	PageEnv e;
	ASSERT_EQ(e.open_ret, 0);
	// Five partitions: [,b) [b,d) [d,f) [f,h) [h,); 0, 1 and 4 empty.
	DBT keys[4] = {dbt_of("b"), dbt_of("d"), dbt_of("f"), dbt_of("h")};
	Master m(e.dbenv.get(), "cur.db", 5, keys, nullptr);
	ASSERT_EQ(m.ret, 0) << e.cap.all_errors();
	for (const char *k : {"d1", "e1", "f1", "g1"})
		m.put(k, std::string("v") + k);

	DBC *dbc = nullptr;
	ASSERT_EQ(m.dbp->cursor(m.dbp, nullptr, &dbc, 0), 0);
	DBT key, data;
	memset(&key, 0, sizeof(key));
	memset(&data, 0, sizeof(data));
	ASSERT_EQ(dbc->get(dbc, &key, &data, DB_FIRST), 0);
	EXPECT_EQ(str(key), "d1");
	ASSERT_EQ(dbc->get(dbc, &key, &data, DB_LAST), 0);
	EXPECT_EQ(str(key), "g1");
	std::vector<std::string> seen;
	for (int r = dbc->get(dbc, &key, &data, DB_FIRST); r == 0;
	    r = dbc->get(dbc, &key, &data, DB_NEXT))
		seen.push_back(str(key));
	EXPECT_EQ(seen, (std::vector<std::string>{"d1", "e1", "f1", "g1"}));
	// At the end: not found, and the cursor stays on the last record.
	EXPECT_EQ(dbc->get(dbc, &key, &data, DB_NEXT), DB_NOTFOUND);
	ASSERT_EQ(dbc->get(dbc, &key, &data, DB_CURRENT), 0);
	EXPECT_EQ(str(key), "g1");
	seen.clear();
	for (int r = dbc->get(dbc, &key, &data, DB_LAST); r == 0;
	    r = dbc->get(dbc, &key, &data, DB_PREV))
		seen.push_back(str(key));
	EXPECT_EQ(seen, (std::vector<std::string>{"g1", "f1", "e1", "d1"}));

	// DB_SET_RANGE past a partition's records continues in the next.
	DBT probe = dbt_of("e5");
	ASSERT_EQ(dbc->get(dbc, &probe, &data, DB_SET_RANGE), 0);
	EXPECT_EQ(str(probe), "f1");
	// DB_SET of an absent key looks in its partition only.
	probe = dbt_of("a");
	EXPECT_EQ(dbc->get(dbc, &probe, &data, DB_SET), DB_NOTFOUND);
	e.cap.errors.clear();
	EXPECT_EQ(dbc->get(dbc, &key, &data, DB_GET_RECNO), EINVAL);
	EXPECT_TRUE(e.cap.has_error("illegal flag specified to DBcursor->get"))
	    << e.cap.all_errors();

	// Delete through the cursor, put through it, then truncate with no
	// cursor positioned: the count is summed over the partitions.
	probe = dbt_of("e1");
	ASSERT_EQ(dbc->get(dbc, &probe, &data, DB_SET), 0);
	ASSERT_EQ(dbc->del(dbc, 0), 0);
	DBT nk = dbt_of("a1"), nd = dbt_of("va1");
	ASSERT_EQ(dbc->put(dbc, &nk, &nd, DB_KEYFIRST), 0);
	ASSERT_EQ(dbc->close(dbc), 0);
	uint32_t n = 0;
	ASSERT_EQ(m.dbp->truncate(m.dbp, nullptr, &n, 0), 0)
	    << e.cap.all_errors();
	EXPECT_EQ(n, 4u);
	ASSERT_EQ(m.dbp->cursor(m.dbp, nullptr, &dbc, 0), 0);
	EXPECT_EQ(dbc->get(dbc, &key, &data, DB_FIRST), DB_NOTFOUND);
	ASSERT_EQ(dbc->close(dbc), 0);
}

// Random puts and deletes on a range-partitioned database and a
// std::map: a full scan in both directions gives the model.
TEST(Partition, ModelAgainstMap)
{
	PageEnv e;
	ASSERT_EQ(e.open_ret, 0);
	DBT keys[7] = {dbt_of("k1"), dbt_of("k2"), dbt_of("k3"), dbt_of("k4"),
	    dbt_of("k5"), dbt_of("k6"), dbt_of("k7")};
	Master m(e.dbenv.get(), "model.db", 8, keys, nullptr);
	ASSERT_EQ(m.ret, 0) << e.cap.all_errors();
	std::map<std::string, std::string> model;
	std::mt19937 rng(7);
	for (int i = 0; i < 3000; ++i) {
		std::string k = "k" + std::to_string(rng() % 900);
		DBT key = dbt_of(k);
		if (rng() % 4 == 0) {
			int r = m.dbp->del(m.dbp, nullptr, &key, 0);
			EXPECT_EQ(r, model.erase(k) ? 0 : DB_NOTFOUND) << k;
		} else {
			std::string v = std::to_string(i);
			m.put(k, v);
			model[k] = v;
		}
	}
	DBC *dbc = nullptr;
	ASSERT_EQ(m.dbp->cursor(m.dbp, nullptr, &dbc, 0), 0);
	DBT key, data;
	memset(&key, 0, sizeof(key));
	memset(&data, 0, sizeof(data));
	std::map<std::string, std::string> got;
	std::string prev;
	for (int r = dbc->get(dbc, &key, &data, DB_FIRST); r == 0;
	    r = dbc->get(dbc, &key, &data, DB_NEXT)) {
		EXPECT_LT(prev, str(key));
		prev = str(key);
		got[str(key)] = str(data);
	}
	EXPECT_EQ(got, model);
	size_t back = 0;
	for (int r = dbc->get(dbc, &key, &data, DB_LAST); r == 0;
	    r = dbc->get(dbc, &key, &data, DB_PREV))
		++back;
	EXPECT_EQ(back, model.size());
	ASSERT_EQ(dbc->close(dbc), 0);
}

// Remove and rename take every partition file with the master: outside
// a transaction at once; inside one, found under the master's own name,
// gone at commit and all back at abort.
TEST(Partition, RemoveAndRename)
{
	const struct {
		const char *what;
		bool rename, txn, commit;
		uint32_t flags;
	} cases[] = {
	    {"remove", false, false, true, 0},
	    {"rename", true, false, true, 0},
	    {"remove, auto-commit", false, false, true, DB_AUTO_COMMIT},
	    {"rename, auto-commit", true, false, true, DB_AUTO_COMMIT},
	    {"remove, committed", false, true, true, 0},
	    {"remove, aborted", false, true, false, 0},
	    {"rename, committed", true, true, true, 0},
	    {"rename, aborted", true, true, false, 0},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.what);
		PageEnv e;
		ASSERT_EQ(e.open_ret, 0);
		DBT keys[2] = {dbt_of("b"), dbt_of("d")};
		{
			Master m(e.dbenv.get(), "a.db", 3, keys, nullptr,
			    DB_CREATE | DB_AUTO_COMMIT);
			ASSERT_EQ(m.ret, 0) << e.cap.all_errors();
			for (const char *k : {"a", "c", "e"})
				m.put(k, "v");
		}
		DB_TXN *t = c.txn ? e.begin() : nullptr;
		uint32_t fl = c.flags;
		int ret = c.rename ?
		    e.dbenv->dbrename(e.dbenv.get(), t, "a.db", nullptr,
		    "b.db", fl) :
		    e.dbenv->dbremove(e.dbenv.get(), t, "a.db", nullptr, fl);
		ASSERT_EQ(ret, 0) << e.cap.all_errors();
		if (t != nullptr) {
			ASSERT_EQ(c.commit ? t->commit(t, 0) : t->abort(t), 0)
			    << e.cap.all_errors();
		}
		bool old_there = !c.commit;
		bool new_there = c.rename && c.commit;
		for (int i = 0; i < 3; ++i) {
			std::string n = ".db.00" + std::to_string(i);
			EXPECT_EQ(exists(e.home.file("__dbp.a" + n)), old_there)
			    << i;
			EXPECT_EQ(exists(e.home.file("__dbp.b" + n)), new_there)
			    << i;
		}
		EXPECT_EQ(exists(e.home.file("a.db")), old_there);
		if (old_there || new_there) {
			Master m(e.dbenv.get(), old_there ? "a.db" : "b.db", 0,
			    nullptr, nullptr, DB_AUTO_COMMIT);
			ASSERT_EQ(m.ret, 0) << e.cap.all_errors();
			DBT key = dbt_of("e"), data;
			memset(&data, 0, sizeof(data));
			EXPECT_EQ(m.dbp->get(m.dbp, nullptr, &key, &data, 0), 0);
		}
	}
}

// A partitioned database whose partition files are not all there (a
// create that never finished) is still removed whole.
TEST(Partition, RemoveWithAMissingPartition)
{
	for (int txnal = 0; txnal < 2; ++txnal) {
		SCOPED_TRACE(txnal ? "in a transaction" : "no transaction");
		PageEnv e;
		ASSERT_EQ(e.open_ret, 0);
		cb_value = 0;
		{
			Master m(e.dbenv.get(), "m.db", 3, nullptr,
			    fixed_callback);
			ASSERT_EQ(m.ret, 0) << e.cap.all_errors();
			m.put("k", "v");
		}
		ASSERT_EQ(unlink(e.home.file("__dbp.m.db.001").c_str()), 0);
		DB_TXN *t = txnal ? e.begin() : nullptr;
		ASSERT_EQ(e.dbenv->dbremove(e.dbenv.get(), t, "m.db", nullptr,
		    0), 0) << e.cap.all_errors();
		if (t != nullptr) {
			ASSERT_EQ(t->commit(t, 0), 0);
		}
		for (const char *f : {"m.db", "__dbp.m.db.000",
		    "__dbp.m.db.002"})
			EXPECT_FALSE(exists(e.home.file(f))) << f;
	}
}

// A duplicated partitioned cursor stands where the original stands and
// moves on its own; cmp and count read the sub-cursors.
TEST(Partition, CursorDupCmpCount)
{
	PageEnv e;
	ASSERT_EQ(e.open_ret, 0);
	DBT keys[1] = {dbt_of("m")};
	Master m(e.dbenv.get(), "dup.db", 2, keys, nullptr);
	ASSERT_EQ(m.ret, 0) << e.cap.all_errors();
	for (const char *k : {"a", "b", "x", "y"})
		m.put(k, "v");
	DBC *c1 = nullptr, *c2 = nullptr;
	ASSERT_EQ(m.dbp->cursor(m.dbp, nullptr, &c1, 0), 0);
	DBT key, data;
	memset(&key, 0, sizeof(key));
	memset(&data, 0, sizeof(data));
	ASSERT_EQ(c1->get(c1, &key, &data, DB_NEXT), 0);
	ASSERT_EQ(c1->get(c1, &key, &data, DB_NEXT), 0);
	EXPECT_EQ(str(key), "b");
	ASSERT_EQ(c1->dup(c1, &c2, DB_POSITION), 0);
	int cmp = -1;
	ASSERT_EQ(c1->cmp(c1, c2, &cmp, 0), 0);
	EXPECT_EQ(cmp, 0);
	db_recno_t n = 0;
	ASSERT_EQ(c2->count(c2, &n, 0), 0);
	EXPECT_EQ(n, 1u);
	// The duplicate crosses into the next partition; the original stays.
	ASSERT_EQ(c2->get(c2, &key, &data, DB_NEXT), 0);
	EXPECT_EQ(str(key), "x");
	ASSERT_EQ(c1->cmp(c1, c2, &cmp, 0), 0);
	EXPECT_EQ(cmp, 1);
	ASSERT_EQ(c1->get(c1, &key, &data, DB_CURRENT), 0);
	EXPECT_EQ(str(key), "b");
	EXPECT_EQ(c2->close(c2), 0);
	EXPECT_EQ(c1->close(c1), 0);
}

// DB->compact of a partitioned database compacts each partition: after
// most records are deleted, pages come free and the rest reads back.
TEST(Partition, CompactEveryPartition)
{
	PageEnv e;
	ASSERT_EQ(e.open_ret, 0);
	DBT keys[2] = {dbt_of("k3"), dbt_of("k6")};
	const std::string value(60, 'v');
	std::vector<std::string> names;
	for (int i = 0; i < 900; ++i)
		names.push_back("k" + std::to_string(i));
	DB *dbp = nullptr;
	ASSERT_NO_FATAL_FAILURE(open_three(e.dbenv.get(), "cp.db", keys,
	    DB_CREATE | DB_AUTO_COMMIT, names, value, &dbp))
	    << e.cap.all_errors();
	size_t kept = 0;
	for (size_t i = 0; i < names.size(); ++i) {
		DBT key = dbt_of(names[i]);
		if (i % 10 == 0)
			++kept;
		else
			ASSERT_EQ(dbp->del(dbp, nullptr, &key, 0), 0);
	}
	DB_COMPACT c;
	memset(&c, 0, sizeof(c));
	DB_TXN *t = e.begin();
	ASSERT_EQ(dbp->compact(dbp, t, nullptr, nullptr, &c, 0, nullptr), 0)
	    << e.cap.all_errors();
	ASSERT_EQ(t->commit(t, 0), 0);
	EXPECT_GT(c.pages_examined, 0u);
	EXPECT_GT(c.pages_freed, 0u);
	EXPECT_EQ((size_t)count_records(dbp), kept);
	ASSERT_EQ(dbp->close(dbp, 0), 0);
}

namespace {

// The file id in a database file's metadata page (bytes 52-71).
std::string
file_uid(const std::string &path)
{
	std::string id(20, '\0');
	FILE *f = fopen(path.c_str(), "rb");
	if (f == nullptr)
		return "";
	if (fseek(f, 52, SEEK_SET) != 0 || fread(&id[0], 1, 20, f) != 20)
		id.clear();
	fclose(f);
	return id;
}

} // namespace

// fileid_reset gives the master and every partition file a new id;
// lsn_reset reaches every partition too, and the database still opens.
TEST(Partition, FileidAndLsnReset)
{
	PageEnv e;
	ASSERT_EQ(e.open_ret, 0);
	DBT keys[1] = {dbt_of("m")};
	{
		Master m(e.dbenv.get(), "id.db", 2, keys, nullptr,
		    DB_CREATE | DB_AUTO_COMMIT);
		ASSERT_EQ(m.ret, 0) << e.cap.all_errors();
		m.put("a", "1");
		m.put("z", "2");
	}
	std::vector<std::string> files = {"id.db", "__dbp.id.db.000",
	    "__dbp.id.db.001"};
	std::vector<std::string> before;
	for (const auto &f : files)
		before.push_back(file_uid(e.home.file(f)));
	ASSERT_EQ(e.dbenv->fileid_reset(e.dbenv.get(), "id.db", 0), 0)
	    << e.cap.all_errors();
	for (size_t i = 0; i < files.size(); ++i) {
		std::string now = file_uid(e.home.file(files[i]));
		EXPECT_EQ(now.size(), 20u) << files[i];
		EXPECT_NE(now, before[i]) << files[i];
	}
	ASSERT_EQ(e.dbenv->lsn_reset(e.dbenv.get(), "id.db", 0), 0)
	    << e.cap.all_errors();
	Master m(e.dbenv.get(), "id.db", 0, nullptr, nullptr, DB_AUTO_COMMIT);
	ASSERT_EQ(m.ret, 0) << e.cap.all_errors();
	DBT key = dbt_of("z"), data;
	memset(&data, 0, sizeof(data));
	ASSERT_EQ(m.dbp->get(m.dbp, nullptr, &key, &data, 0), 0);
	EXPECT_EQ(str(data), "2");
}

// The statistics of a partitioned B-tree sum the partitions' counts and
// take the deepest partition's depth; the key-range estimate weighs the
// key's partition against the others.
TEST(Partition, StatisticsAndKeyRange)
{
	PageEnv e;
	ASSERT_EQ(e.open_ret, 0);
	DBT keys[2] = {dbt_of("k1"), dbt_of("k5")};
	// Partition 0 holds 2 records, 1 a deep tree of 400, 2 holds 5.
	std::vector<std::string> names = {"a", "b"};
	for (int i = 0; i < 400; ++i)
		names.push_back("k2" + std::to_string(1000 + i));
	for (int i = 0; i < 5; ++i)
		names.push_back("z" + std::to_string(i));
	DB *dbp = nullptr;
	ASSERT_NO_FATAL_FAILURE(open_three(e.dbenv.get(), "st.db", keys,
	    DB_CREATE, names, std::string(40, 'v'), &dbp))
	    << e.cap.all_errors();
	DBC *dbc = nullptr;
	ASSERT_EQ(dbp->cursor(dbp, nullptr, &dbc, 0), 0);
	BT_STATISTICS *sp = nullptr;
	ASSERT_EQ(__bam_stat_collect(dbc, &sp, 0), 0) << e.cap.all_errors();
	ASSERT_NE(sp, nullptr);
	EXPECT_EQ(sp->st_key_count, (uint32_t)names.size());
	EXPECT_EQ(sp->st_data_count, (uint32_t)names.size());
	EXPECT_GT(sp->st_levels, 1u);
	EXPECT_GE(sp->st_leaf_pages, 3u);
	__os_ufree(e.env(), sp);
	ASSERT_EQ(dbc->close(dbc), 0);

	struct __key_range kr;
	const std::string mid = "k21200";
	DBT key = dbt_of(mid);
	ASSERT_EQ(dbp->key_range(dbp, nullptr, &key, &kr, 0), 0)
	    << e.cap.all_errors();
	EXPECT_NEAR(kr.less + kr.equal + kr.greater, 1.0, 0.01);
	EXPECT_GT(kr.less, 0.2);
	EXPECT_GT(kr.greater, 0.2);
	key = dbt_of("a");
	ASSERT_EQ(dbp->key_range(dbp, nullptr, &key, &kr, 0), 0);
	EXPECT_LT(kr.less, 0.1);
	EXPECT_GT(kr.greater, 0.8);
	ASSERT_EQ(dbp->close(dbp, 0), 0);
}

// A master of two partitions split at "m", holding (lo, "1") and
// (hi, "2"), closed again.
void
make_split_master(PageEnv &e, const char *file, const char *lo,
    const char *hi)
{
	DBT keys[1] = {dbt_of("m")};
	Master m(e.dbenv.get(), file, 2, keys, nullptr);
	ASSERT_EQ(m.ret, 0) << e.cap.all_errors();
	m.put(lo, "1");
	m.put(hi, "2");
}

// DB->verify of a file of e's home (the handle is used up by it).
int
verify_file(PageEnv &e, const char *file, FILE *out = nullptr,
    uint32_t flags = 0)
{
	DB *dbp = nullptr;
	EXPECT_EQ(db_create(&dbp, e.dbenv.get(), 0), 0);
	return dbp->verify(dbp, e.home.file(file).c_str(), nullptr, out,
	    flags);
}

// DB->verify of a partitioned master and of each partition file.
TEST(Partition, Verify)
{
	PageEnv e;
	ASSERT_EQ(e.open_ret, 0);
	ASSERT_NO_FATAL_FAILURE(make_split_master(e, "v.db", "a", "z"));
	for (const char *f : {"v.db", "__dbp.v.db.000", "__dbp.v.db.001"}) {
		SCOPED_TRACE(f);
		EXPECT_EQ(verify_file(e, f), 0) << e.cap.all_errors();
	}
	// A damaged partition makes the master's verification fail.
	FILE *fp = fopen(e.home.file("__dbp.v.db.001").c_str(), "r+b");
	ASSERT_NE(fp, nullptr);
	uint32_t pgsize = 0;
	ASSERT_EQ(fseek(fp, 20, SEEK_SET), 0);
	ASSERT_EQ(fread(&pgsize, 4, 1, fp), 1u);
	ASSERT_EQ(fseek(fp, (long)pgsize + 25, SEEK_SET), 0);	/* page 1's type */
	fputc(0x7f, fp);
	fclose(fp);
	e.cap.errors.clear();
	EXPECT_EQ(verify_file(e, "v.db"), DB_VERIFY_BAD);
	EXPECT_TRUE(e.cap.has_error("__dbp.v.db.001")) << e.cap.all_errors();
}

size_t
count_of(const std::string &s, const std::string &what)
{
	size_t n = 0;
	for (size_t at = s.find(what); at != std::string::npos;
	    at = s.find(what, at + 1))
		++n;
	return n;
}

// Salvage of a range-partitioned master writes one header and one footer
// and the records of every partition, never the boundary key the master's
// own tree holds.
TEST(Partition, SalvageWritesThePartitionsUnderOneHeader)
{
	PageEnv e;
	ASSERT_EQ(e.open_ret, 0);
	ASSERT_NO_FATAL_FAILURE(make_split_master(e, "s.db", "a", "z"));
	char *buf = nullptr;
	size_t len = 0;
	FILE *out = open_memstream(&buf, &len);
	ASSERT_NE(out, nullptr);
	EXPECT_EQ(verify_file(e, "s.db", out, DB_SALVAGE), 0)
	    << e.cap.all_errors();
	fclose(out);
	std::string dump(buf, len);
	free(buf);
	EXPECT_EQ(count_of(dump, "VERSION=3\n"), 1u) << dump;
	EXPECT_EQ(count_of(dump, "DATA=END\n"), 1u) << dump;
	EXPECT_EQ(count_of(dump, "HEADER=END\n"), 1u) << dump;
	EXPECT_NE(dump.find(" 61\n 31\n"), std::string::npos) << dump;
	EXPECT_NE(dump.find(" 7a\n 32\n"), std::string::npos) << dump;
	EXPECT_EQ(dump.find(" 6d\n"), std::string::npos) << dump;
	EXPECT_LT(dump.find("HEADER=END"), dump.find(" 61\n"));
}

// A key stored in the wrong partition file (each file sound on its own)
// makes the master's verification fail, whichever end of the partition
// it sits at.
TEST(Partition, VerifyFindsKeysOutsideTheirRange)
{
	const struct {
		const char *file, *key;
		int want;
	} cases[] = {
	    {"__dbp.r.db.000", "c", 0},
	    {"__dbp.r.db.000", "x", DB_VERIFY_BAD},	/* above "m" */
	    {"__dbp.r.db.001", "b", DB_VERIFY_BAD},	/* below "m" */
	    {"__dbp.r.db.001", "m", 0},		/* the bound itself */
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(std::string(c.file) + " " + c.key);
		PageEnv e;
		ASSERT_EQ(e.open_ret, 0);
		ASSERT_NO_FATAL_FAILURE(make_split_master(e, "r.db", "d", "p"));
		{
			DB *pdbp = nullptr;
			ASSERT_EQ(db_create(&pdbp, e.dbenv.get(), 0), 0);
			ASSERT_EQ(pdbp->open(pdbp, nullptr, c.file, nullptr,
			    DB_BTREE, 0, 0), 0);
			DBT key = dbt_of(c.key), data = dbt_of("x");
			ASSERT_EQ(pdbp->put(pdbp, nullptr, &key, &data, 0), 0);
			ASSERT_EQ(pdbp->close(pdbp, 0), 0);
		}
		e.cap.errors.clear();
		EXPECT_EQ(verify_file(e, "r.db"), c.want) << e.cap.all_errors();
		if (c.want != 0) {
			EXPECT_TRUE(e.cap.has_error(c.file))
			    << e.cap.all_errors();
		}
	}
}

// A partitioned create that fails on one partition (a foreign file holds
// its name) takes back the master and the partitions it made, and leaves
// the foreign file alone.
TEST(Partition, FailedCreateLeavesNothingOfItsOwn)
{
	PageEnv e;
	ASSERT_EQ(e.open_ret, 0);
	FILE *f = fopen(e.home.file("__dbp.f.db.001").c_str(), "wb");
	ASSERT_NE(f, nullptr);
	fputs("not a database", f);
	fclose(f);
	DBT keys[2] = {dbt_of("b"), dbt_of("d")};
	DB *dbp = nullptr;
	ASSERT_EQ(db_create(&dbp, e.dbenv.get(), 0), 0);
	ASSERT_EQ(dbp->set_partition(dbp, 3, keys, nullptr), 0);
	EXPECT_NE(dbp->open(dbp, nullptr, "f.db", nullptr, DB_BTREE,
	    DB_CREATE, 0644), 0);
	EXPECT_EQ(dbp->close(dbp, 0), 0);
	EXPECT_FALSE(exists(e.home.file("f.db")));
	EXPECT_FALSE(exists(e.home.file("__dbp.f.db.000")));
	EXPECT_TRUE(exists(e.home.file("__dbp.f.db.001")));
	EXPECT_FALSE(exists(e.home.file("__dbp.f.db.002")));
}

// A hash master's fill factor goes to every partition's meta page.
TEST(Partition, HashPartitionsTakeTheMastersSettings)
{
	PageEnv e;
	ASSERT_EQ(e.open_ret, 0);
	DB *dbp = nullptr;
	ASSERT_EQ(db_create(&dbp, e.dbenv.get(), 0), 0);
	ASSERT_EQ(dbp->set_h_ffactor(dbp, 20), 0);
	ASSERT_EQ(dbp->set_h_nelem(dbp, 1000), 0);
	ASSERT_EQ(dbp->set_partition(dbp, 3, nullptr, first_byte), 0);
	ASSERT_EQ(dbp->open(dbp, nullptr, "h.db", nullptr, DB_HASH,
	    DB_CREATE, 0644), 0) << e.cap.all_errors();
	ASSERT_EQ(dbp->close(dbp, 0), 0);
	for (uint32_t i = 0; i < 3; ++i) {
		SCOPED_TRACE(i);
		FILE *fp = fopen(e.home.file("__dbp.h.db.00" +
		    std::to_string(i)).c_str(), "rb");
		ASSERT_NE(fp, nullptr);
		/* ffactor at 84, nelem at 88. */
		uint32_t meta[5] = {0, 0, 0, 0, 0};
		ASSERT_EQ(fseek(fp, 72, SEEK_SET), 0);
		ASSERT_EQ(fread(meta, 4, 5, fp), 5u);
		fclose(fp);
		EXPECT_EQ(meta[3], 20u);
		/* A third of 1000 elements at 20 a bucket. */
		EXPECT_EQ(meta[4], (1000u / 3 - 1) / 20 + 1);
	}
}
