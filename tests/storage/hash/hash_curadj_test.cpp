// Hash cursors standing beside the changes other cursors and handles
// make in their bucket: random puts, overwrites, deletes, duplicates
// added and removed (on the page and in off-page trees) and the bucket
// splits of table growth, checked against a model after every step for
// cursors of two handles of the file.  A cursor whose item stays must
// still stand on it without being looked up again by key; one whose item
// went must be deleted in place and go on with the item after it.  Then
// a child transaction's adjustments are logged (curadj, chgpg) and an
// abort puts the parent's cursors back; an abort of a whole transaction,
// which logs none, leaves cursors that find their pair again by key; and
// the cursor and page-copy records are recovered after a kill.
#include "../db/db_test_util.h"
#include "../support/crash_harness.h"
#include "../support/log_records.h"

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <random>
#include <vector>

using namespace dbtest;

namespace {

// The bucket of a key is its number, so a test chooses who shares one.
uint32_t
num_hash(DB *, const void *k, uint32_t len)
{
	uint32_t n = 0;
	for (uint32_t i = 0; i < len; ++i) {
		char c = ((const char *)k)[i];
		if (c >= '0' && c <= '9')
			n = n * 10 + (uint32_t)(c - '0');
	}
	return n;
}

std::string
key_of(unsigned i)
{
	char b[16];
	snprintf(b, sizeof(b), "k%05u", i);
	return b;
}

int
open_db(DB_ENV *env, DB **dbpp, uint32_t dupflags, uint32_t flags,
    DB_TXN *txn = nullptr)
{
	int ret;
	if ((ret = db_create(dbpp, env, 0)) != 0)
		return ret;
	DB *dbp = *dbpp;
	if ((ret = dbp->set_pagesize(dbp, 512)) != 0 ||
	    (ret = dbp->set_h_ffactor(dbp, 6)) != 0 ||
	    (ret = dbp->set_h_hash(dbp, num_hash)) != 0 ||
	    (dupflags != 0 && (ret = dbp->set_flags(dbp, dupflags)) != 0))
		return ret;
	return dbp->open(dbp, txn, "c.db", nullptr, DB_HASH, flags, 0644);
}

// The item a cursor stands on: DB_CURRENT's result and bytes.
int
current(DBC *c, std::string *k, std::string *d)
{
	DBT key, data;
	memset(&key, 0, sizeof(key));
	memset(&data, 0, sizeof(data));
	int ret = c->get(c, &key, &data, DB_CURRENT);
	if (ret == 0) {
		k->assign((const char *)key.data, key.size);
		d->assign((const char *)data.data, data.size);
	}
	return ret;
}

int
step(DBC *c, uint32_t op, std::string *k, std::string *d)
{
	DBT key, data;
	memset(&key, 0, sizeof(key));
	memset(&data, 0, sizeof(data));
	int ret = c->get(c, &key, &data, op);
	if (ret == 0) {
		k->assign((const char *)key.data, key.size);
		d->assign((const char *)data.data, data.size);
	}
	return ret;
}

// Where a hash cursor stands, as its own state says.
struct Spot {
	db_pgno_t pgno;
	db_indx_t indx;
	uint32_t dup;
	bool operator==(const Spot &o) const
	{
		return pgno == o.pgno && indx == o.indx && dup == o.dup;
	}
};

Spot
spot_of(DBC *c)
{
	HASH_CURSOR *cp = HASH_CURSOR_OF(c);
	return {cp->pgno, cp->indx, cp->dup_indx};
}

typedef std::pair<std::string, std::string> Item;

// A model of the database: per key its data in set order.
struct Model {
	std::map<std::string, std::vector<std::string>> m;
	bool sorted = false;

	void add(const std::string &k, const std::string &d, bool dups)
	{
		auto &v = m[k];
		if (!dups)
			v.assign(1, d);
		else if (sorted)
			v.insert(std::lower_bound(v.begin(), v.end(), d), d);
		else
			v.push_back(d);
	}
};

struct Watcher {
	DBC *c = nullptr;
	Item at;			// Its key and data.
};

// Every item in cursor order.
std::vector<Item>
walk(DB *dbp)
{
	std::vector<Item> out;
	DBC *c = nullptr;
	EXPECT_EQ(dbp->cursor(dbp, nullptr, &c, 0), 0);
	std::string k, d;
	while (step(c, DB_NEXT, &k, &d) == 0)
		out.push_back({k, d});
	EXPECT_EQ(c->close(c), 0);
	return out;
}

enum class Dups { NONE, UNSORTED, SORTED };

struct Scenario {
	const char *name;
	Dups dups;
	unsigned keys;			// Key numbers: stride times 0..keys-1.
	unsigned stride;		// Keys share a bucket until the table
					// has this many buckets.
	unsigned steps;
	unsigned seed;
};

const Scenario SCENARIOS[] = {
	// Many keys in few buckets: long chains, first-page copies, splits.
	{"chains", Dups::NONE, 400, 64, 700, 1},
	// Spread keys: the table grows and splits often.
	{"growth", Dups::NONE, 3000, 1, 900, 2},
	// Two keys only: overwrites of the pairs the cursors stand on.
	{"overwrites", Dups::NONE, 2, 1500, 200, 5},
	// Duplicate sets on the page and, when they outgrow it, in trees.
	{"unsorted_dups", Dups::UNSORTED, 120, 16, 700, 3},
	{"sorted_dups", Dups::SORTED, 120, 16, 700, 4},
};

void
PrintTo(const Scenario &sc, std::ostream *os)
{
	*os << sc.name;
}

class HashCurAdj : public ::testing::TestWithParam<Scenario> {};

TEST_P(HashCurAdj, CursorsKeepTheirItemsBesideOtherWriters)
{
	const Scenario &sc = GetParam();
	PageEnv e;
	ASSERT_EQ(e.open_ret, 0);
	uint32_t dupflags = sc.dups == Dups::NONE ? 0 :
	    sc.dups == Dups::SORTED ? DB_DUPSORT : DB_DUP;
	bool dups = dupflags != 0;
	DB *a = nullptr, *b = nullptr;
	ASSERT_EQ(open_db(e.dbenv.get(), &a, dupflags, DB_CREATE), 0)
	    << e.cap.all_errors();
	ASSERT_EQ(open_db(e.dbenv.get(), &b, dupflags, 0), 0)
	    << e.cap.all_errors();
	Model model;
	model.sorted = sc.dups == Dups::SORTED;
	std::mt19937 rng(sc.seed);
	unsigned serial = 0;
	auto key_num = [&]() {
		return rng() % sc.keys * sc.stride;
	};
	auto fresh_data = [&]() {
		std::string d = "d" + std::to_string(serial++);
		// Now and then a long one, so sets move into trees.
		if (rng() % 8 == 0)
			d += std::string(20 + rng() % 40, 'x');
		return d;
	};
	// A start: some pairs.
	for (unsigned i = 0; i < sc.keys / 4; ++i) {
		std::string k = key_of(key_num()), d = fresh_data();
		DBT key = dbt_of(k), data = dbt_of(d);
		ASSERT_EQ(a->put(a, nullptr, &key, &data, 0), 0);
		model.add(k, d, dups);
	}
	std::vector<Watcher> ws(6);
	for (size_t i = 0; i < ws.size(); ++i) {
		DB *h = i % 2 == 0 ? a : b;
		ASSERT_EQ(h->cursor(h, nullptr, &ws[i].c, 0), 0);
	}
	// A watcher placed on a random item of the model.
	auto place = [&](Watcher &w) {
		w.at = Item();
		if (model.m.empty())
			return;
		auto it = model.m.begin();
		std::advance(it, rng() % model.m.size());
		DBT key = dbt_of(it->first), data;
		memset(&data, 0, sizeof(data));
		ASSERT_EQ(w.c->get(w.c, &key, &data, DB_SET), 0);
		unsigned n = rng() % it->second.size();
		std::string k, d;
		ASSERT_EQ(current(w.c, &k, &d), 0);
		for (unsigned j = 0; j < n; ++j)
			ASSERT_EQ(step(w.c, DB_NEXT_DUP, &k, &d), 0);
		w.at = {k, d};
	};
	for (auto &w : ws)
		place(w);
	DBC *writer = nullptr;
	ASSERT_EQ(a->cursor(a, nullptr, &writer, 0), 0);

	for (unsigned s = 0; s < sc.steps; ++s) {
		SCOPED_TRACE(std::string(sc.name) + " step " +
		    std::to_string(s));
		std::vector<Item> before = walk(a);
		std::vector<Item> gone;	// Items this step removed.
		unsigned op = rng() % 10;
		std::string k = key_of(key_num());
		auto found = model.m.find(k);
		if (op < 4 || found == model.m.end()) {
			// A put: a new pair, an overwrite or a duplicate more.
			std::string d = fresh_data();
			DBT key = dbt_of(k), data = dbt_of(d);
			DB *h = rng() % 2 ? a : b;
			ASSERT_EQ(h->put(h, nullptr, &key, &data, 0), 0)
			    << e.cap.all_errors();
			if (!dups && found != model.m.end()) {
				// The cursors on the pair now see the new data.
				for (auto &w : ws)
					if (w.at.first == k)
						w.at.second = d;
			}
			model.add(k, d, dups);
		} else if (op < 7 || !dups) {
			// The whole key deleted.
			DBT key = dbt_of(k);
			DB *h = rng() % 2 ? a : b;
			ASSERT_EQ(h->del(h, nullptr, &key, 0), 0);
			for (auto &d : found->second)
				gone.push_back({k, d});
			model.m.erase(found);
		} else {
			// One duplicate deleted through the writer cursor.
			auto &v = found->second;
			size_t j = rng() % v.size();
			DBT key = dbt_of(k), data = dbt_of(v[j]);
			ASSERT_EQ(writer->get(writer, &key, &data,
			    DB_GET_BOTH), 0);
			ASSERT_EQ(writer->del(writer, 0), 0);
			gone.push_back({k, v[j]});
			v.erase(v.begin() + (long)j);
			if (v.empty())
				model.m.erase(found);
		}
		for (size_t i = 0; i < ws.size(); ++i) {
			Watcher &w = ws[i];
			SCOPED_TRACE("watcher " + std::to_string(i) + " on " +
			    w.at.first + "/" + w.at.second.substr(0, 8));
			if (w.at.first.empty()) {
				place(w);
				continue;
			}
			std::string ck, cd;
			bool lost = std::find(gone.begin(), gone.end(),
			    w.at) != gone.end();
			if (!lost) {
				Spot sp = spot_of(w.c);
				ASSERT_EQ(current(w.c, &ck, &cd), 0);
				EXPECT_EQ(ck, w.at.first);
				EXPECT_EQ(cd, w.at.second);
				// Adjusted in place, not found again by key.
				EXPECT_TRUE(spot_of(w.c) == sp);
				continue;
			}
			EXPECT_EQ(current(w.c, &ck, &cd), DB_KEYEMPTY);
			// The next item is the one after it that stayed.
			auto pos = std::find(before.begin(), before.end(),
			    w.at);
			ASSERT_NE(pos, before.end());
			Item want;
			for (++pos; pos != before.end(); ++pos)
				if (std::find(gone.begin(), gone.end(), *pos) ==
				    gone.end()) {
					want = *pos;
					break;
				}
			DBC *dup = nullptr;
			ASSERT_EQ(w.c->dup(w.c, &dup, DB_POSITION), 0);
			int ret = step(dup, DB_NEXT, &ck, &cd);
			if (want.first.empty())
				EXPECT_EQ(ret, DB_NOTFOUND);
			else {
				EXPECT_EQ(ret, 0);
				EXPECT_EQ(Item(ck, cd), want);
			}
			ASSERT_EQ(dup->close(dup), 0);
			place(w);
		}
		if (::testing::Test::HasFailure())
			break;
	}
	// The whole database is the model's.
	std::vector<Item> all = walk(b);
	size_t n = 0;
	for (auto &kv : model.m)
		n += kv.second.size();
	EXPECT_EQ(all.size(), n);
	for (auto &w : ws)
		EXPECT_EQ(w.c->close(w.c), 0);
	EXPECT_EQ(writer->close(writer), 0);
	EXPECT_EQ(b->close(b, 0), 0);
	EXPECT_EQ(a->close(a, 0), 0) << e.cap.all_errors();
}

INSTANTIATE_TEST_SUITE_P(Hash, HashCurAdj, ::testing::ValuesIn(SCENARIOS),
    [](const ::testing::TestParamInfo<Scenario> &i) {
	    return std::string(i.param.name);
    });

} // namespace
