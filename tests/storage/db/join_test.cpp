// DB->join over secondary indexes through the public calls: the primary
// keys returned against the intersection the test computes, with sorted
// and unsorted duplicates, with DB_JOIN_NOSORT and DB_JOIN_ITEM; a join of
// one cursor; the retry of a candidate a user buffer could not take; a
// secondary entry without its primary record; and the refusals.
#include "db_test_util.h"

#include <map>
#include <set>

using namespace dbtest;

namespace {

// Primary records "<color><size>-<n>": the color secondary indexes the
// first byte, the size secondary the second.
int
color_of(DB *, const DBT *, const DBT *data, DBT *skey)
{
	memset(skey, 0, sizeof(*skey));
	skey->data = data->data;
	skey->size = 1;
	return 0;
}

int
size_of(DB *, const DBT *, const DBT *data, DBT *skey)
{
	memset(skey, 0, sizeof(*skey));
	skey->data = (uint8_t *)data->data + 1;
	skey->size = 1;
	return 0;
}

DB *
open_db(PageEnv &e, const char *file, uint32_t dbflags)
{
	DB *dbp = nullptr;
	EXPECT_EQ(db_create(&dbp, e.dbenv.get(), 0), 0);
	if (dbflags != 0) {
		EXPECT_EQ(dbp->set_flags(dbp, dbflags), 0);
	}
	EXPECT_EQ(dbp->open(dbp, nullptr, file, nullptr, DB_BTREE,
	    DB_CREATE | DB_AUTO_COMMIT, 0644), 0) << e.cap.all_errors();
	return dbp;
}

struct JoinFixture {
	PageEnv e;
	DB *primary, *color, *size;
	std::map<std::string, std::string> records;

	explicit JoinFixture(uint32_t dupflags)
	{
		primary = open_db(e, "primary.db", 0);
		color = open_db(e, "color.db", dupflags);
		size = open_db(e, "size.db", dupflags);
		EXPECT_EQ(primary->associate(primary, nullptr, color,
		    color_of, DB_AUTO_COMMIT), 0);
		EXPECT_EQ(primary->associate(primary, nullptr, size, size_of,
		    DB_AUTO_COMMIT), 0);
		// 97 records over 3 colors and 4 sizes; keys not in
		// insertion order, so the duplicate order differs from it.
		const char colors[] = "rgb", sizes[] = "SMLX";
		for (int i = 0; i < 97; ++i) {
			int n = (i * 37) % 97;
			std::string k = "key" + std::to_string(n);
			std::string v = std::string(1, colors[n % 3]) +
			    sizes[(n / 3) % 4] + "-" + std::to_string(n);
			DBT key = dbt_of(k), data = dbt_of(v);
			EXPECT_EQ(primary->put(primary, nullptr, &key, &data,
			    0), 0);
			records[k] = v;
		}
	}
	~JoinFixture()
	{
		EXPECT_EQ(color->close(color, 0), 0);
		EXPECT_EQ(size->close(size, 0), 0);
		EXPECT_EQ(primary->close(primary, 0), 0);
	}
	// A cursor on sdbp positioned on secondary key k.
	DBC *on(DB *sdbp, const char *k)
	{
		DBC *dbc = nullptr;
		EXPECT_EQ(sdbp->cursor(sdbp, nullptr, &dbc, 0), 0);
		DBT key = dbt_of(k), data;
		memset(&data, 0, sizeof(data));
		EXPECT_EQ(dbc->get(dbc, &key, &data, DB_SET), 0);
		return dbc;
	}
	// The primary keys whose records have the color and size given
	// (0 matches any).
	std::set<std::string> model(char c, char s) const
	{
		std::set<std::string> out;
		for (const auto &r : records)
			if ((c == 0 || r.second[0] == c) &&
			    (s == 0 || r.second[1] == s))
				out.insert(r.first);
		return out;
	}
};

// Every key of the join, checking each record (or its absence with
// DB_JOIN_ITEM); no key twice.
std::multiset<std::string>
drain(JoinFixture &f, DBC *jc, uint32_t getflags)
{
	std::multiset<std::string> got;
	DBT key, data;
	memset(&key, 0, sizeof(key));
	memset(&data, 0, sizeof(data));
	int ret;
	while ((ret = jc->get(jc, &key, &data, getflags)) == 0) {
		std::string k((const char *)key.data, key.size);
		got.insert(k);
		if (getflags == DB_JOIN_ITEM)
			EXPECT_EQ(data.data, nullptr);
		else
			EXPECT_EQ(std::string((const char *)data.data,
			    data.size), f.records[k]);
	}
	EXPECT_EQ(ret, DB_NOTFOUND) << f.e.cap.all_errors();
	return got;
}

int
dup_compare(DB *, const DBT *a, const DBT *b)
{
	int c = memcmp(a->data, b->data, std::min(a->size, b->size));
	return c != 0 ? c : (int)a->size - (int)b->size;
}

} // namespace

// Two secondaries: the join returns exactly the intersection, for sorted
// and unsorted duplicates, either cursor order, with and without the
// record.
TEST(DbJoin, TwoSecondariesMatchTheModel)
{
	const struct {
		uint32_t dupflags;
		uint32_t joinflags;
		uint32_t getflags;
	} cases[] = {
		{ DB_DUP | DB_DUPSORT, 0, 0 },
		{ DB_DUP | DB_DUPSORT, DB_JOIN_NOSORT, 0 },
		{ DB_DUP | DB_DUPSORT, 0, DB_JOIN_ITEM },
		{ DB_DUP, 0, 0 },
		{ DB_DUP, DB_JOIN_NOSORT, DB_JOIN_ITEM },
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(testing::Message() << "dupflags " << c.dupflags
		    << " join " << c.joinflags << " get " << c.getflags);
		JoinFixture f(c.dupflags);
		for (const char *pair : { "rM", "gX", "bS" }) {
			DBC *cs[3] = { f.on(f.size, pair + 1),
			    f.on(f.color, std::string(1, pair[0]).c_str()),
			    nullptr };
			DBC *jc = nullptr;
			ASSERT_EQ(f.primary->join(f.primary, cs, &jc,
			    c.joinflags), 0) << f.e.cap.all_errors();
			auto got = drain(f, jc, c.getflags);
			auto want = f.model(pair[0], pair[1]);
			EXPECT_EQ(std::set<std::string>(got.begin(),
			    got.end()), want);
			EXPECT_EQ(got.size(), want.size());
			EXPECT_FALSE(want.empty());
			EXPECT_EQ(jc->close(jc), 0);
			// The caller's cursors stay open where they were.
			DBT key, data;
			memset(&key, 0, sizeof(key));
			memset(&data, 0, sizeof(data));
			EXPECT_EQ(cs[1]->get(cs[1], &key, &data, DB_CURRENT),
			    0);
			EXPECT_EQ(std::string((const char *)key.data,
			    key.size), std::string(1, pair[0]));
			EXPECT_EQ(cs[0]->close(cs[0]), 0);
			EXPECT_EQ(cs[1]->close(cs[1]), 0);
		}
	}
}

// A join of one cursor returns every duplicate of its key.
TEST(DbJoin, OneCursorReturnsEveryDuplicate)
{
	JoinFixture f(DB_DUP | DB_DUPSORT);
	DBC *cs[2] = { f.on(f.color, "g"), nullptr };
	DBC *jc = nullptr;
	ASSERT_EQ(f.primary->join(f.primary, cs, &jc, 0), 0);
	auto got = drain(f, jc, 0);
	auto want = f.model('g', 0);
	EXPECT_EQ(std::set<std::string>(got.begin(), got.end()), want);
	EXPECT_EQ(got.size(), want.size());
	EXPECT_EQ(jc->close(jc), 0);
	EXPECT_EQ(cs[0]->close(cs[0]), 0);
}

// A user buffer too small for the candidate fails the get; the next get
// with a larger buffer returns the same candidate.  With a duplicate
// comparison on the secondaries the result is unchanged.
TEST(DbJoin, CandidateRetriedAfterSmallUserBuffer)
{
	JoinFixture f(DB_DUP | DB_DUPSORT);
	DBC *cs[3] = { f.on(f.color, "r"), f.on(f.size, "L"), nullptr };
	DBC *jc = nullptr;
	ASSERT_EQ(f.primary->join(f.primary, cs, &jc, 0), 0);
	char buf[64];
	DBT key, data;
	memset(&key, 0, sizeof(key));
	memset(&data, 0, sizeof(data));
	key.flags = DB_DBT_USERMEM;
	key.data = buf;
	key.ulen = 2;
	ASSERT_EQ(jc->get(jc, &key, &data, 0), DB_BUFFER_SMALL);
	key.ulen = sizeof(buf);
	std::set<std::string> got;
	int ret;
	while ((ret = jc->get(jc, &key, &data, 0)) == 0)
		got.insert(std::string(buf, key.size));
	EXPECT_EQ(ret, DB_NOTFOUND);
	EXPECT_EQ(got, f.model('r', 'L'));
	EXPECT_EQ(jc->close(jc), 0);
	EXPECT_EQ(cs[0]->close(cs[0]), 0);
	EXPECT_EQ(cs[1]->close(cs[1]), 0);
}

// A duplicate comparison function on the secondaries (sorted duplicates
// through the application's order) gives the same intersection.
TEST(DbJoin, ApplicationDuplicateOrder)
{
	PageEnv e;
	DB *primary = open_db(e, "p.db", 0);
	DB *sec[2];
	for (int i = 0; i < 2; ++i) {
		ASSERT_EQ(db_create(&sec[i], e.dbenv.get(), 0), 0);
		ASSERT_EQ(sec[i]->set_flags(sec[i], DB_DUP | DB_DUPSORT), 0);
		ASSERT_EQ(sec[i]->set_dup_compare(sec[i], dup_compare), 0);
		ASSERT_EQ(sec[i]->open(sec[i], nullptr,
		    i == 0 ? "a.db" : "b.db", nullptr, DB_BTREE,
		    DB_CREATE | DB_AUTO_COMMIT, 0644), 0);
		ASSERT_EQ(primary->associate(primary, nullptr, sec[i],
		    i == 0 ? color_of : size_of, DB_AUTO_COMMIT), 0);
	}
	std::set<std::string> want;
	for (int n = 0; n < 40; ++n) {
		std::string k = "p" + std::to_string(n);
		std::string v = std::string(1, "xy"[n % 2]) + "uvw"[n % 3];
		ASSERT_EQ(kvtest::put(primary, nullptr, k, v), 0);
		if (v == "yw")
			want.insert(k);
	}
	DBC *cs[3] = { nullptr, nullptr, nullptr };
	const char *keys[2] = { "y", "w" };
	for (int i = 0; i < 2; ++i) {
		ASSERT_EQ(sec[i]->cursor(sec[i], nullptr, &cs[i], 0), 0);
		DBT key = dbt_of(keys[i]), data;
		memset(&data, 0, sizeof(data));
		ASSERT_EQ(cs[i]->get(cs[i], &key, &data, DB_SET), 0);
	}
	DBC *jc = nullptr;
	ASSERT_EQ(primary->join(primary, cs, &jc, 0), 0);
	std::set<std::string> got;
	DBT key, data;
	memset(&key, 0, sizeof(key));
	memset(&data, 0, sizeof(data));
	while (jc->get(jc, &key, &data, DB_JOIN_ITEM) == 0)
		got.insert(std::string((const char *)key.data, key.size));
	EXPECT_EQ(got, want);
	EXPECT_EQ(jc->close(jc), 0);
	for (int i = 0; i < 2; ++i) {
		EXPECT_EQ(cs[i]->close(cs[i]), 0);
		EXPECT_EQ(sec[i]->close(sec[i], 0), 0);
	}
	EXPECT_EQ(primary->close(primary, 0), 0);
}

// An index entry whose primary record does not exist is reported as an
// inconsistent secondary; DB_JOIN_ITEM never reads the primary; reading
// uncommitted data the candidate is taken for one whose insert went away
// and is skipped.
TEST(DbJoin, MissingPrimaryRecord)
{
	PageEnv e;
	DB *primary = open_db(e, "p.db", 0);
	DB *index = nullptr;
	ASSERT_EQ(db_create(&index, e.dbenv.get(), 0), 0);
	ASSERT_EQ(index->set_flags(index, DB_DUP | DB_DUPSORT), 0);
	ASSERT_EQ(index->open(index, nullptr, "i.db", nullptr, DB_BTREE,
	    DB_CREATE | DB_AUTO_COMMIT | DB_READ_UNCOMMITTED, 0644), 0);
	DBT k = dbt_of("x"), v = dbt_of("nosuchkey");
	ASSERT_EQ(index->put(index, nullptr, &k, &v, DB_AUTO_COMMIT), 0);
	DBC *ic = nullptr;
	ASSERT_EQ(index->cursor(index, nullptr, &ic, 0), 0);
	DBT key = dbt_of("x"), data;
	memset(&data, 0, sizeof(data));
	ASSERT_EQ(ic->get(ic, &key, &data, DB_SET), 0);
	DBC *cs[2] = { ic, nullptr };

	const struct {
		uint32_t getflags;
		int ret;
	} cases[] = { { 0, DB_SECONDARY_BAD }, { DB_JOIN_ITEM, 0 },
	    { DB_READ_UNCOMMITTED, DB_NOTFOUND } };
	for (const auto &c : cases) {
		DBC *jc = nullptr;
		ASSERT_EQ(primary->join(primary, cs, &jc, 0), 0);
		memset(&key, 0, sizeof(key));
		memset(&data, 0, sizeof(data));
		EXPECT_EQ(jc->get(jc, &key, &data, c.getflags), c.ret);
		EXPECT_EQ(jc->close(jc), 0);
	}
	EXPECT_TRUE(e.cap.has_error("p.db"));
	EXPECT_TRUE(e.cap.has_error("Secondary index inconsistent"));
	EXPECT_EQ(ic->close(ic), 0);
	EXPECT_EQ(index->close(index, 0), 0);
	EXPECT_EQ(primary->close(primary, 0), 0);
}

// The refusals of DB->join and of the join cursor.
TEST(DbJoin, Refusals)
{
	JoinFixture f(DB_DUP | DB_DUPSORT);
	DBC *none[1] = { nullptr };
	DBC *jc = nullptr;
	EXPECT_EQ(f.primary->join(f.primary, none, &jc, 0), EINVAL);
	EXPECT_TRUE(f.e.cap.has_error(
	    "At least one secondary cursor must be specified to DB->join"));
	DBC *cs[3] = { f.on(f.color, "r"), nullptr, nullptr };
	DB_TXN *txn = f.e.begin();
	ASSERT_EQ(f.size->cursor(f.size, txn, &cs[1], 0), 0);
	EXPECT_EQ(f.primary->join(f.primary, cs, &jc, 0), EINVAL);
	EXPECT_TRUE(f.e.cap.has_error(
	    "All secondary cursors must share the same transaction"));
	EXPECT_EQ(cs[1]->close(cs[1]), 0);
	EXPECT_EQ(txn->commit(txn, 0), 0);
	cs[1] = nullptr;
	EXPECT_EQ(f.primary->join(f.primary, cs, &jc, 0x2), EINVAL);

	ASSERT_EQ(f.primary->join(f.primary, cs, &jc, 0), 0);
	DBT key, data;
	memset(&key, 0, sizeof(key));
	memset(&data, 0, sizeof(data));
	EXPECT_EQ(jc->put(jc, &key, &data, DB_KEYLAST), EINVAL);
	EXPECT_EQ(jc->del(jc, 0), EINVAL);
	EXPECT_EQ(jc->get(jc, &key, &data, DB_NEXT), EINVAL);
	EXPECT_TRUE(f.e.cap.has_error("illegal flag specified to DBC->get"));
	key.flags = DB_DBT_PARTIAL;
	EXPECT_EQ(jc->get(jc, &key, &data, 0), EINVAL);
	EXPECT_TRUE(f.e.cap.has_error(
	    "DB_DBT_PARTIAL may not be set on key during join_get"));
	EXPECT_EQ(jc->close(jc), 0);
	EXPECT_EQ(cs[0]->close(cs[0]), 0);
}
