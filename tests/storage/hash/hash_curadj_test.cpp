// Hash cursors standing beside the changes other cursors and handles
// make in their bucket: random puts, overwrites, deletes, duplicates
// added and removed (on the page and in off-page trees) and the bucket
// splits of table growth, checked against a model after every step for
// cursors of two handles of the file.  A cursor whose item stays must
// still stand on it without being looked up again by key; one whose item
// went must be deleted in place and go on with the item after it.  The
// delete orders of cursors deleted in turn at one slot; then a child
// transaction's adjustments are logged (curadj, chgpg) and an
// abort puts the parent's cursors back (also out of an off-page tree
// its duplicates pushed a set into); an abort of a whole transaction,
// which logs none, leaves cursors that find their pair again by key; and
// the cursor and page-copy records are recovered after a kill.
//
// KV_HASH_CURADJ_SEED shifts the scenarios' seeds for other runs;
// KV_HASH_CURADJ_CYCLES raises the number of kills.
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
	return kvtest::key_of((int)i, 5, "k");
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

using kvtest::step;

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
	HAM_CURSOR *cp = HASH_CURSOR_OF(c);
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
	std::mt19937 rng(sc.seed + (uint32_t)crashtest::cycles(
	    "KV_HASH_CURADJ_SEED", 0));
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
		ASSERT_EQ(kvtest::put(a, nullptr, k, d), 0);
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
		bool set_kept = false;	// A duplicate went, its set stayed:
		Item next_in_set;	// what comes after the duplicate.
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
			else {
				/*
				 * The set was rewritten, perhaps onto another
				 * page of the bucket: after its deleted element
				 * comes the one that followed it in the set, or
				 * what now follows the set.
				 */
				std::vector<Item> after = walk(a);
				auto last = std::find_if(after.rbegin(),
				    after.rend(), [&](const Item &it) {
					    return it.first == k; });
				size_t l = (size_t)(after.rend() - last);
				next_in_set = j < v.size() ? Item(k, v[j]) :
				    l < after.size() ? after[l] : Item();
				set_kept = true;
			}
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
			if (set_kept)
				want = next_in_set;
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

// Delete orders on one page: a delete marks every cursor on the pair
// deleted with order 1 (the deleting one too) and moves the cursors
// after it back by a pair; a second delete at the same slot, of the pair
// that slid into it, gives its cursors order 2 and leaves the first
// delete's at 1; every deleted cursor goes on with the pair after.
TEST(HashCurAdjOrder, DeletesAtOneSlotKeepTheirOrders)
{
	PageEnv e;
	ASSERT_EQ(e.open_ret, 0);
	DB *dbp = nullptr;
	ASSERT_EQ(open_db(e.dbenv.get(), &dbp, 0, DB_CREATE), 0);
	// One bucket, one page, in key order: slots 0, 2, .., 8.
	for (unsigned i = 1; i <= 5; ++i) {
		std::string k = key_of(i * 64);
		ASSERT_EQ(kvtest::put(dbp, nullptr, k, k), 0);
	}
	auto on = [&](unsigned i) {
		DBC *c = nullptr;
		EXPECT_EQ(dbp->cursor(dbp, nullptr, &c, 0), 0);
		std::string k = key_of(i * 64);
		DBT key = dbt_of(k), data;
		memset(&data, 0, sizeof(data));
		EXPECT_EQ(c->get(c, &key, &data, DB_SET), 0);
		return c;
	};
	struct Want {
		const char *what;
		DBC *c;
		db_indx_t indx;
		bool deleted;
		uint32_t order;
	};
	DBC *a = on(2), *b = on(2), *c = on(2), *w = on(2);
	DBC *d = on(3), *f = on(4);
	db_indx_t slot = spot_of(a).indx;
	ASSERT_EQ(spot_of(d).indx, slot + 2);
	ASSERT_EQ(w->del(w, 0), 0);
	ASSERT_EQ(d->del(d, 0), 0);
	const Want wants[] = {
		{"first delete's", a, slot, true, 1},
		{"first delete's", b, slot, true, 1},
		{"first delete's", c, slot, true, 1},
		{"first deleting", w, slot, true, 1},
		{"second deleting", d, slot, true, 2},
		{"after both", f, slot, false, 0},
	};
	for (const Want &x : wants) {
		SCOPED_TRACE(x.what);
		HAM_CURSOR *cp = HASH_CURSOR_OF(x.c);
		EXPECT_EQ(cp->indx, x.indx);
		EXPECT_EQ((cp->flags & H_DELETED) != 0, x.deleted);
		if (x.deleted) {
			EXPECT_EQ(cp->delete_order, x.order);
			std::string k, v;
			EXPECT_EQ(current(x.c, &k, &v), DB_KEYEMPTY);
			ASSERT_EQ(step(x.c, DB_NEXT, &k, &v), 0);
			EXPECT_EQ(k, key_of(4 * 64));
		}
	}
	for (DBC *x : {a, b, c, w, d, f})
		EXPECT_EQ(x->close(x), 0);
	EXPECT_EQ(dbp->close(dbp, 0), 0);
}

// Records of type of transaction txnid in the log.
size_t
records_of(DB_ENV *env, uint32_t type, uint32_t txnid)
{
	size_t n = 0;
	for (auto &r : kvtest::records_of_type(env, type))
		if (txnid == 0 || r.txnid() == txnid)
			++n;
	return n;
}

struct TxnDb {
	PageEnv e;
	DB *dbp = nullptr;

	TxnDb()
	{
		EXPECT_EQ(e.open_ret, 0);
		EXPECT_EQ(open_db(e.dbenv.get(), &dbp, 0,
		    DB_CREATE | DB_AUTO_COMMIT), 0) << e.cap.all_errors();
	}
	~TxnDb()
	{
		if (dbp != nullptr) {
			EXPECT_EQ(dbp->close(dbp, 0), 0) << e.cap.all_errors();
		}
	}
};

// A child transaction inserts before the parent's cursors, deletes the
// pair of one, rewrites the pair of another and grows the table past
// them (moving their pairs to new buckets); its records say so, and its
// abort puts each parent cursor back on its own slot, the deleted one
// no longer deleted.
TEST(HashCurAdjAbort, ChildAbortPutsTheParentsCursorsBack)
{
	TxnDb d;
	DB *dbp = d.dbp;
	DB_ENV *env = d.e.dbenv.get();
	// One bucket's keys (multiples of 64) on a chain of pages, until
	// the table has 64 buckets.
	for (unsigned i = 1; i <= 40; i += 2)
		ASSERT_EQ(put_committed(env, dbp, key_of(i * 64),
		    "v" + std::to_string(i)), 0);
	DB_TXN *parent = nullptr, *child = nullptr;
	ASSERT_EQ(env->txn_begin(env, nullptr, &parent, 0), 0);
	const unsigned on[] = {9, 15, 21, 37};	// Key numbers / 64.
	std::vector<DBC *> cs;
	std::vector<Spot> spots;
	for (unsigned n : on) {
		DBC *c = nullptr;
		ASSERT_EQ(dbp->cursor(dbp, parent, &c, 0), 0);
		std::string k = key_of(n * 64);
		DBT key = dbt_of(k), data;
		memset(&data, 0, sizeof(data));
		ASSERT_EQ(c->get(c, &key, &data, DB_SET), 0);
		cs.push_back(c);
		spots.push_back(spot_of(c));
	}
	ASSERT_EQ(env->txn_begin(env, parent, &child, 0), 0);
	// Before them, on their pages.
	for (unsigned i = 2; i <= 40; i += 4)
		ASSERT_EQ(put_in(dbp, child, key_of(i * 64), "c"), 0);
	std::string k15 = key_of(15 * 64);
	DBT key15 = dbt_of(k15);
	ASSERT_EQ(dbp->del(dbp, child, &key15, 0), 0);
	ASSERT_EQ(put_in(dbp, child, key_of(21 * 64), "rewritten"), 0);
	// Growth: keys of other buckets until the table passes 64 buckets
	// and the cursors' pairs (odd multiples of 64) split off.
	for (unsigned i = 0; i < 600; ++i)
		ASSERT_EQ(put_in(dbp, child, key_of(2 * i + 1), "g"), 0);
	std::string k, v;
	EXPECT_EQ(current(cs[1], &k, &v), DB_KEYEMPTY);
	ASSERT_EQ(current(cs[2], &k, &v), 0);
	EXPECT_EQ(v, "rewritten");
	ASSERT_EQ(current(cs[3], &k, &v), 0);
	EXPECT_EQ(k, key_of(37 * 64));
	uint32_t id = child->id(child);
	EXPECT_GT(records_of(env, DB___ham_curadj, id), 0u);
	EXPECT_GT(records_of(env, DB___ham_chgpg, id), 0u);
	bool moved = false;
	for (auto &r : kvtest::records_of_type(env, DB___ham_chgpg))
		moved |= r.txnid() == id &&
		    r.read(__ham_chgpg_read)->mode == DB_HAM_SPLITMOVE;
	EXPECT_TRUE(moved) << "no cursor went with a split";
	ASSERT_EQ(child->abort(child), 0);
	for (size_t i = 0; i < cs.size(); ++i) {
		SCOPED_TRACE("cursor on " + key_of(on[i] * 64));
		EXPECT_TRUE(spot_of(cs[i]) == spots[i]);
		ASSERT_EQ(current(cs[i], &k, &v), 0);
		EXPECT_EQ(k, key_of(on[i] * 64));
		EXPECT_EQ(v, "v" + std::to_string(on[i]));
		EXPECT_TRUE(spot_of(cs[i]) == spots[i]);
		EXPECT_EQ(cs[i]->close(cs[i]), 0);
	}
	ASSERT_EQ(parent->commit(parent, 0), 0);
	EXPECT_EQ(walk(dbp).size(), 20u);
}

// A child transaction's duplicates push a set into an off-page tree; the
// parent's cursors on the set follow it there (chgpg records of the
// move) and, when the child aborts, stand on their duplicates of the set
// on the page again.
TEST(HashCurAdjAbort, ChildAbortTakesCursorsBackOutOfATree)
{
	PageEnv e;
	ASSERT_EQ(e.open_ret, 0);
	DB *dbp = nullptr;
	DB_ENV *env = e.dbenv.get();
	ASSERT_EQ(open_db(env, &dbp, DB_DUP, DB_CREATE | DB_AUTO_COMMIT), 0)
	    << e.cap.all_errors();
	std::string k = key_of(64);
	for (const char *d : {"a", "b", "c", "d"})
		ASSERT_EQ(put_committed(env, dbp, k, d), 0);
	DB_TXN *parent = nullptr, *child = nullptr;
	ASSERT_EQ(env->txn_begin(env, nullptr, &parent, 0), 0);
	DBC *c = nullptr;
	ASSERT_EQ(dbp->cursor(dbp, parent, &c, 0), 0);
	std::string ck, cd;
	DBT key = dbt_of(k), data;
	memset(&data, 0, sizeof(data));
	ASSERT_EQ(c->get(c, &key, &data, DB_SET), 0);
	ASSERT_EQ(step(c, DB_NEXT_DUP, &ck, &cd), 0);
	ASSERT_EQ(cd, "b");
	ASSERT_EQ(env->txn_begin(env, parent, &child, 0), 0);
	for (int i = 0; i < 6; ++i)
		ASSERT_EQ(put_in(dbp, child, k, std::string(40, 'x') +
		    std::to_string(i)), 0);
	EXPECT_NE(HASH_CURSOR_OF(c)->opd, nullptr) << "the set stayed";
	ASSERT_EQ(current(c, &ck, &cd), 0);
	EXPECT_EQ(cd, "b");
	uint32_t id = child->id(child);
	bool logged = false;
	for (auto &r : kvtest::records_of_type(env, DB___ham_chgpg))
		logged |= r.txnid() == id &&
		    r.read(__ham_chgpg_read)->mode == DB_HAM_TOOFFDUP;
	EXPECT_TRUE(logged);
	ASSERT_EQ(child->abort(child), 0);
	EXPECT_EQ(HASH_CURSOR_OF(c)->opd, nullptr);
	ASSERT_EQ(current(c, &ck, &cd), 0);
	EXPECT_EQ(cd, "b");
	ASSERT_EQ(step(c, DB_NEXT_DUP, &ck, &cd), 0);
	EXPECT_EQ(cd, "c");
	EXPECT_EQ(c->close(c), 0);
	ASSERT_EQ(parent->commit(parent, 0), 0);
	EXPECT_EQ(walk(dbp).size(), 4u);
	EXPECT_EQ(dbp->close(dbp, 0), 0) << e.cap.all_errors();
}

// A whole transaction's abort logs no cursor records: a cursor outside
// it that its insert shifted finds its pair again by key.
TEST(HashCurAdjAbort, TopLevelAbortLeavesTheKeyToFindThePair)
{
	TxnDb d;
	DB *dbp = d.dbp;
	DB_ENV *env = d.e.dbenv.get();
	for (unsigned i = 1; i <= 9; i += 2)
		ASSERT_EQ(put_committed(env, dbp, key_of(i * 1024), "v"), 0);
	DBC *c = nullptr;
	ASSERT_EQ(dbp->cursor(dbp, nullptr, &c, 0), 0);
	std::string k = key_of(7 * 1024), v;
	DBT key = dbt_of(k), data;
	memset(&data, 0, sizeof(data));
	ASSERT_EQ(c->get(c, &key, &data, DB_SET), 0);
	Spot was = spot_of(c);
	DB_TXN *t = nullptr;
	ASSERT_EQ(env->txn_begin(env, nullptr, &t, 0), 0);
	ASSERT_EQ(put_in(dbp, t, key_of(2 * 1024), "t"), 0);
	EXPECT_EQ(spot_of(c).indx, was.indx + 2);
	uint32_t id = t->id(t);
	ASSERT_EQ(t->abort(t), 0);
	EXPECT_EQ(records_of(env, DB___ham_curadj, id), 0u);
	ASSERT_EQ(current(c, &k, &v), 0);
	EXPECT_EQ(k, key_of(7 * 1024));
	EXPECT_TRUE(spot_of(c) == was);
	EXPECT_EQ(c->close(c), 0);
}

// The cursor and page-copy records recovered after a kill: a child
// process commits transactions whose child transactions insert before,
// delete under and grow the table past the parent's cursors (curadj,
// chgpg) and empty the first pages of long chains (copypage), some
// children and some parents aborted; after each kill the recovered
// table holds exactly the reported commits, and the log held all three
// record types.
const uint32_t CRASH_ENV = DB_CREATE | DB_INIT_LOCK | DB_INIT_LOG |
    DB_INIT_MPOOL | DB_INIT_TXN;

typedef std::map<std::string, std::string> KvModel;

// Transaction n's operations, applied to the model when m is given and
// to the database through the child transaction otherwise.  Whether the
// child and the parent abort is in *child_aborts and *aborts.
template <class Put, class Del>
void
crash_ops(uint32_t n, Put put, Del del, bool *child_aborts, bool *aborts)
{
	std::mt19937 rng(n * 7919u);
	*child_aborts = n % 5 == 0;
	*aborts = n % 7 == 0;
	// Keys 64 apart share a bucket until the table has 64 of them.
	unsigned base = rng() % 4;
	for (unsigned i = 0; i < 12; ++i)
		put(key_of((base + 4 * (rng() % 60)) * 64),
		    "v" + std::to_string(n) + "." + std::to_string(i));
	for (unsigned i = 0; i < 10; ++i)
		del(key_of((base + 4 * (rng() % 60)) * 64));
	// Now and then the whole chain emptied, its first page before the
	// last one.
	if (n % 9 == 0)
		for (unsigned i = 0; i < 240; ++i)
			del(key_of(i * 64));
	for (unsigned i = 0; i < 3; ++i)
		put(key_of(rng() % 4000 * 64 + 1 + rng() % 63), "g");
}

void
crash_apply(KvModel &m, uint32_t n)
{
	bool ca, a;
	KvModel copy = m;
	crash_ops(n, [&](const std::string &k, const std::string &v) {
		copy[k] = v; }, [&](const std::string &k) { copy.erase(k); },
	    &ca, &a);
	if (!ca && !a)
		m = copy;
}

[[noreturn]] void
crash_child(const std::string &home, uint32_t first, int fd)
{
	DB_ENV *env = crashtest::child_env(home, CRASH_ENV);
	DB *dbp = nullptr;
	if (open_db(env, &dbp, 0, DB_CREATE | DB_AUTO_COMMIT) != 0)
		_exit(2);
	crashtest::run_txns(env, first, fd, 25, [&](DB_TXN *t, uint32_t n) {
		// The parent's cursors on the first pairs of the table.
		DBC *cs[3] = {nullptr, nullptr, nullptr};
		for (auto &c : cs) {
			std::string k, v;
			if (dbp->cursor(dbp, t, &c, 0) != 0)
				_exit(4);
			for (DBC *o : cs) {
				if (step(c, DB_NEXT, &k, &v) != 0 || o == c)
					break;
			}
		}
		DB_TXN *child = nullptr;
		if (env->txn_begin(env, t, &child, 0) != 0)
			_exit(4);
		bool ca, a;
		crash_ops(n, [&](const std::string &k, const std::string &v) {
			if (put_in(dbp, child, k, v) != 0)
				_exit(4);
		}, [&](const std::string &k) {
			DBT key = dbt_of(k);
			int ret = dbp->del(dbp, child, &key, 0);
			if (ret != 0 && ret != DB_NOTFOUND)
				_exit(4);
		}, &ca, &a);
		if ((ca ? child->abort(child) : child->commit(child, 0)) != 0)
			_exit(4);
		for (DBC *c : cs)
			if (c->close(c) != 0)
				_exit(4);
		return a;
	});
}

TEST(HashCurAdjCrash, CursorAndPageCopyRecordsRecoverAfterAKill)
{
	TempDir home;
	KvModel model;
	uint32_t next = 1;
	std::mt19937 rng(11);
	int cycles = crashtest::cycles("KV_HASH_CURADJ_CYCLES", 4);
	size_t seen[3] = {0, 0, 0};
	for (int cycle = 0; cycle < cycles; ++cycle) {
		SCOPED_TRACE("cycle " + std::to_string(cycle));
		uint32_t last = 0;
		ASSERT_NO_FATAL_FAILURE(crashtest::run_and_kill(
		    [&](int fd) { crash_child(home.path(), next, fd); },
		    20 + rng() % 30, &last));
		KvModel maybe;
		uint32_t after = crashtest::replay(model, &maybe, next, last,
		    crash_apply, [](uint32_t n) { return n % 7 == 0; });
		crashtest::RecoveredDb rec(home.path(), CRASH_ENV,
		    [](DB_ENV *e, DB **dbpp) {
			    return open_db(e, dbpp, 0, 0);
		    });
		ASSERT_NE(rec.dbp, nullptr);
		KvModel got;
		rec.scan([&](DBC *, const DBT &k, const DBT &v) {
			got[std::string((const char *)k.data, k.size)] =
			    std::string((const char *)v.data, v.size);
			return true;
		});
		if (got == maybe) {
			model = maybe;
			next = after + 1;
		} else {
			EXPECT_TRUE(got == model) << "recovered " << got.size()
			    << " pairs, committed " << model.size();
			next = last + 1;
		}
		seen[0] += kvtest::records_of_type(rec.dbenv,
		    DB___ham_curadj).size();
		seen[1] += kvtest::records_of_type(rec.dbenv,
		    DB___ham_chgpg).size();
		seen[2] += kvtest::records_of_type(rec.dbenv,
		    DB___ham_copypage).size();
		if (::testing::Test::HasFailure())
			break;
	}
	EXPECT_GT(seen[0], 0u);
	EXPECT_GT(seen[1], 0u);
	EXPECT_GT(seen[2], 0u);
}

} // namespace
