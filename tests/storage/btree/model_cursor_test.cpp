// The B-tree against a model: a tree with sorted duplicates, and one
// with record numbers, on 512-byte pages (so that splits, reverse splits,
// off-page duplicate trees and overflow chains all happen) takes a long
// random run of puts and deletes through two handles and through cursors
// of both, and after every step each cursor must still stand on its own
// item (or report it deleted), move to the neighbours the model says, and
// know its record number; now and then the whole tree is compared and
// its structure checked.  Then a child transaction that splits and frees
// pages under a parent's cursors is aborted: the tree, the free list and
// the parent's cursors are as they were.
#include "model_tree_check.h"

#include <map>
#include <random>

using namespace btproof;
using namespace dbtest;

namespace {

// An item's place in the model: its key, then (sorted duplicates) its
// data, so that the model's order is the tree's.
typedef std::pair<std::string, std::string> Place;
typedef std::map<Place, std::string> Model;

std::string
num_key(int n)
{
	char b[16];
	snprintf(b, sizeof(b), "%08d", n);
	return b;
}

// A cursor and where the model says it is.
struct MCursor {
	DBC *dbc = nullptr;
	bool set = false;
	bool deleted = false;
	Place at;
};

class ModelRun {
public:
	ModelRun(DB *a, DB *b, uint32_t seed, bool dups)
	    : rng_(seed), dups_(dups)
	{
		dbs_[0] = a;
		dbs_[1] = b;
		for (int i = 0; i < 6; ++i) {
			MCursor c;
			EXPECT_EQ(dbs_[i % 2]->cursor(dbs_[i % 2], NULL,
			    &c.dbc, 0), 0);
			cursors_.push_back(c);
		}
	}
	~ModelRun()
	{
		for (MCursor &c : cursors_)
			EXPECT_EQ(c.dbc->close(c.dbc), 0);
	}

	// One random step, checked; false after the first mismatch.
	bool step(int n)
	{
		unsigned what = rng_() % 100;
		MCursor &c = cursors_[rng_() % cursors_.size()];
		if (what < 30)
			handle_put();
		else if (what < 42)
			cursor_put(c, rng_() % 2 ? DB_KEYFIRST : DB_KEYLAST);
		else if (what < 50)
			handle_del();
		else if (what < 62)
			cursor_del(c);
		else
			move(c, what);
		if (::testing::Test::HasFailure())
			return false;
		check_cursors();
		if (n % 250 == 0)
			check_all();
		return !::testing::Test::HasFailure();
	}
	void check_all()
	{
		std::vector<std::pair<std::string, std::string>> got, want;
		DBC *c = nullptr;
		EXPECT_EQ(dbs_[1]->cursor(dbs_[1], NULL, &c, 0), 0);
		DBT k, d;
		memset(&k, 0, sizeof(k));
		memset(&d, 0, sizeof(d));
		while (c->get(c, &k, &d, DB_NEXT) == 0)
			got.emplace_back(kvtest::str(k), kvtest::str(d));
		EXPECT_EQ(c->close(c), 0);
		for (const auto &e : model_)
			want.emplace_back(e.first.first, e.second);
		EXPECT_EQ(got.size(), want.size());
		EXPECT_TRUE(got == want);
		EXPECT_EQ(tree_fault(dbs_[0]), "");
	}
	size_t size() const { return model_.size(); }

private:
	std::mt19937 rng_;
	bool dups_;
	DB *dbs_[2];
	std::vector<MCursor> cursors_;
	Model model_;
	int64_t seq_ = 0;

	std::string key()
	{
		// Few keys take many duplicates: off-page duplicate trees.
		unsigned k = rng_() % 10 == 0 ? rng_() % 4 : rng_() % 400;
		char b[16];
		snprintf(b, sizeof(b), "key%04u", k);
		return b;
	}
	std::string value(int64_t s)
	{
		size_t len = rng_() % 12 == 0 ? 200 + rng_() % 900 :
		    6 + rng_() % 40;
		std::string v = "v" + std::to_string(s) + ":";
		v.resize(std::max(len, v.size()), (char)('a' + s % 26));
		return v;
	}
	void handle_put()
	{
		std::string k = key(), v = value(++seq_);
		DBT key = dbt_of(k), data = dbt_of(v);
		DB *dbp = dbs_[rng_() % 2];
		ASSERT_EQ(dbp->put(dbp, NULL, &key, &data, 0), 0);
		model_[place_of_put(k, v)] = v;
	}
	// Without duplicates a put of a key there replaces its data, and
	// a put of a deleted key that a cursor still stands on fills the
	// item again: the cursor stands on the new data.
	Place place_of_put(const std::string &k, const std::string &v)
	{
		Place p(k, dups_ ? v : "");
		for (MCursor &c : cursors_)
			if (!dups_ && c.set && c.at == p)
				c.deleted = false;
		return p;
	}
	void cursor_put(MCursor &c, uint32_t flag)
	{
		std::string k = key(), v = value(++seq_);
		DBT key = dbt_of(k), data = dbt_of(v);
		ASSERT_EQ(c.dbc->put(c.dbc, &key, &data, flag), 0);
		Place p = place_of_put(k, v);
		model_[p] = v;
		c.set = true;
		c.deleted = false;
		c.at = p;
	}
	void erased(const Place &p)
	{
		for (MCursor &c : cursors_)
			if (c.set && c.at == p)
				c.deleted = true;
		model_.erase(p);
	}
	void handle_del()
	{
		std::string k = key();
		DBT key = dbt_of(k);
		DB *dbp = dbs_[rng_() % 2];
		auto lo = model_.lower_bound(Place(k, ""));
		int ret = dbp->del(dbp, NULL, &key, 0);
		if (lo == model_.end() || lo->first.first != k) {
			ASSERT_EQ(ret, DB_NOTFOUND) << k;
			return;
		}
		ASSERT_EQ(ret, 0) << k;
		while (lo != model_.end() && lo->first.first == k) {
			Place p = lo->first;
			++lo;
			erased(p);
		}
	}
	void cursor_del(MCursor &c)
	{
		if (!c.set)
			return;
		int ret = c.dbc->del(c.dbc, 0);
		if (c.deleted) {
			ASSERT_EQ(ret, DB_KEYEMPTY);
			return;
		}
		ASSERT_EQ(ret, 0);
		erased(c.at);
	}
	// The cursor's get with op; the model's answer is want (end: none).
	void expect_get(MCursor &c, uint32_t op, DBT *key, Model::iterator want,
	    const char *what)
	{
		DBT k, d;
		memset(&d, 0, sizeof(d));
		if (key != nullptr)
			k = *key;
		else
			memset(&k, 0, sizeof(k));
		int ret = c.dbc->get(c.dbc, &k, &d, op);
		if (want == model_.end()) {
			ASSERT_EQ(ret, DB_NOTFOUND) << what;
			// A failed move leaves the cursor where it was.
			return;
		}
		ASSERT_EQ(ret, 0) << what;
		ASSERT_EQ(kvtest::str(k), want->first.first) << what;
		ASSERT_EQ(kvtest::str(d), want->second) << what;
		c.set = true;
		c.deleted = false;
		c.at = want->first;
	}
	void move(MCursor &c, unsigned what)
	{
		if (what < 74) {
			auto it = c.set ? model_.upper_bound(c.at) :
			    model_.begin();
			expect_get(c, DB_NEXT, nullptr, it, "next");
		} else if (what < 84) {
			auto it = c.set ? model_.lower_bound(c.at) :
			    model_.end();
			if (!c.set)
				it = model_.empty() ? model_.end() :
				    std::prev(model_.end());
			else if (it == model_.begin())
				it = model_.end();
			else
				--it;
			expect_get(c, DB_PREV, nullptr, it, "prev");
		} else if (what < 92) {
			std::string k = key();
			DBT key = dbt_of(k);
			auto it = model_.lower_bound(Place(k, ""));
			if (it != model_.end() && it->first.first != k)
				it = model_.end();
			expect_get(c, DB_SET, &key, it, "set");
		} else if (!dups_ && !model_.empty()) {
			db_recno_t r = 1 + (db_recno_t)(rng_() % model_.size());
			DBT key;
			memset(&key, 0, sizeof(key));
			key.data = &r;
			key.size = sizeof(r);
			expect_get(c, DB_SET_RECNO, &key,
			    std::next(model_.begin(), r - 1), "set_recno");
		}
	}
	void check_cursors()
	{
		for (size_t i = 0; i < cursors_.size(); ++i) {
			MCursor &c = cursors_[i];
			if (!c.set)
				continue;
			DBT k, d;
			memset(&k, 0, sizeof(k));
			memset(&d, 0, sizeof(d));
			int ret = c.dbc->get(c.dbc, &k, &d, DB_CURRENT);
			if (c.deleted) {
				ASSERT_EQ(ret, DB_KEYEMPTY) << "cursor " << i;
				continue;
			}
			ASSERT_EQ(ret, 0) << "cursor " << i;
			auto it = model_.find(c.at);
			ASSERT_TRUE(it != model_.end());
			ASSERT_EQ(kvtest::str(k), c.at.first) << "cursor " << i;
			ASSERT_EQ(kvtest::str(d), it->second) << "cursor " << i;
			if (dups_)
				continue;
			ASSERT_EQ(c.dbc->get(c.dbc, &k, &d, DB_GET_RECNO), 0);
			ASSERT_EQ(d.size, sizeof(db_recno_t));
			ASSERT_EQ(*(db_recno_t *)d.data,
			    (db_recno_t)(1 + std::distance(model_.begin(), it)))
			    << "cursor " << i;
		}
	}
};

struct ModelTree {
	TempDir home;
	Captured cap;
	Env dbenv{&cap};
	DB *a = nullptr, *b = nullptr;

	uint32_t db_flags;

	ModelTree(uint32_t env_flags, uint32_t dbflags) : db_flags(dbflags)
	{
		EXPECT_EQ(dbenv->open(dbenv.get(), home.path().c_str(),
		    env_flags, 0), 0);
		uint32_t oflags = DB_CREATE |
		    ((env_flags & DB_INIT_TXN) ? DB_AUTO_COMMIT : 0);
		a = open(oflags);
		b = open(oflags);
	}
	DB *open(uint32_t oflags)
	{
		DB *dbp = nullptr;
		EXPECT_EQ(db_create(&dbp, dbenv.get(), 0), 0);
		EXPECT_EQ(dbp->set_pagesize(dbp, 512), 0);
		EXPECT_EQ(dbp->set_flags(dbp, db_flags), 0);
		EXPECT_EQ(dbp->open(dbp, NULL, "m.db", NULL, DB_BTREE,
		    oflags, 0644), 0) << cap.all_errors();
		return dbp;
	}
	~ModelTree()
	{
		EXPECT_EQ(b->close(b, 0), 0);
		EXPECT_EQ(a->close(a, 0), 0) << cap.all_errors();
	}
};

} // namespace

// Duplicates and record numbers do not go together: each is run on its
// own.  Without locking, so that the cursors of both handles can stay
// open while either handle writes.
TEST(BtreeModelRun, CursorsOfTwoHandlesStayOnTheirItems)
{
	for (uint32_t seed : {1u, 2u, 3u, 4u}) {
		uint32_t flags = seed % 2 ? DB_DUPSORT : DB_RECNUM;
		SCOPED_TRACE(flags == DB_DUPSORT ? "duplicates" : "record numbers");
		SCOPED_TRACE(seed);
		ModelTree t(DB_CREATE | DB_INIT_MPOOL, flags);
		{
			ModelRun run(t.a, t.b, seed, flags == DB_DUPSORT);
			for (int n = 1; n <= 6000 && run.step(n); ++n)
				;
			run.check_all();
		}
		EXPECT_EQ(t.cap.all_errors(), "");
	}
}

// A child transaction grows the tree (splits, overflow pages, an
// off-page duplicate tree) and deletes most of it (reverse splits, freed
// pages); its abort brings back the tree, the free list and the parent's
// cursors.
class BtreeModelAbort : public ::testing::TestWithParam<uint32_t> {};

INSTANTIATE_TEST_SUITE_P(Flags, BtreeModelAbort,
    ::testing::Values(DB_DUPSORT, DB_RECNUM));

TEST_P(BtreeModelAbort, SplitsAndFreesAreUndoneUnderTheParentsCursors)
{
	ModelTree t(DB_CREATE | DB_INIT_LOCK | DB_INIT_LOG | DB_INIT_MPOOL |
	    DB_INIT_TXN, GetParam());
	DB *dbp = t.a;
	DB_ENV *env = t.dbenv.get();
	auto put = [&](DB_TXN *txn, const std::string &k,
	    const std::string &v) {
		ASSERT_EQ(kvtest::put(dbp, txn, k, v), 0);
	};
	// A committed tree with holes in its free list.
	for (int i = 0; i < 400; ++i)
		put(nullptr, num_key(i), std::string(20 + i % 90, 'x'));
	for (int i = 100; i < 200; ++i) {
		std::string k = num_key(i);
		DBT key = dbt_of(k);
		ASSERT_EQ(dbp->del(dbp, NULL, &key, 0), 0);
	}
	DB_TXN *parent = nullptr, *child = nullptr;
	ASSERT_EQ(env->txn_begin(env, NULL, &parent, 0), 0);
	std::vector<DBC *> cs;
	std::vector<std::string> at;
	for (int i : {0, 50, 99, 200, 201, 399}) {
		DBC *c = nullptr;
		ASSERT_EQ(dbp->cursor(dbp, parent, &c, 0), 0);
		std::string k = num_key(i);
		DBT key = dbt_of(k), d;
		memset(&d, 0, sizeof(d));
		ASSERT_EQ(c->get(c, &key, &d, DB_SET), 0) << i;
		cs.push_back(c);
		at.push_back(num_key(i));
	}
	auto snapshot = [&]() {
		std::vector<std::pair<std::string, std::string>> out;
		DBC *c = nullptr;
		EXPECT_EQ(dbp->cursor(dbp, parent, &c, 0), 0);
		DBT k, d;
		memset(&k, 0, sizeof(k));
		memset(&d, 0, sizeof(d));
		while (c->get(c, &k, &d, DB_NEXT) == 0)
			out.emplace_back(kvtest::str(k), kvtest::str(d));
		EXPECT_EQ(c->close(c), 0);
		return out;
	};
	auto before = snapshot();
	auto free_before = free_list(dbp);
	ASSERT_GT(free_before.size(), 1u);

	ASSERT_EQ(env->txn_begin(env, parent, &child, 0), 0);
	for (int i = 400; i < 900; ++i)
		put(child, num_key(i), std::string(i % 7 == 0 ? 700 : 30, 'y'));
	for (int i = 0; i < 60; ++i)
		put(child, num_key(50), "dup" + std::to_string(i));
	for (int i = 0; i < 900; ++i) {
		if (i == 0 || i == 399)
			continue;
		std::string k = num_key(i);
		DBT key = dbt_of(k);
		int ret = dbp->del(dbp, child, &key, 0);
		ASSERT_TRUE(ret == 0 || ret == DB_NOTFOUND) << i;
	}
	EXPECT_NE(free_list(dbp), free_before);
	ASSERT_EQ(child->abort(child), 0) << t.cap.all_errors();

	EXPECT_TRUE(snapshot() == before);
	EXPECT_EQ(free_list(dbp), free_before);
	EXPECT_EQ(tree_fault(dbp), "");
	for (size_t i = 0; i < cs.size(); ++i) {
		DBT k, d;
		memset(&k, 0, sizeof(k));
		memset(&d, 0, sizeof(d));
		ASSERT_EQ(cs[i]->get(cs[i], &k, &d, DB_CURRENT), 0) << at[i];
		EXPECT_EQ(kvtest::str(k), at[i]);
		ASSERT_EQ(cs[i]->get(cs[i], &k, &d, DB_NEXT), i + 1 ==
		    cs.size() ? DB_NOTFOUND : 0) << at[i];
	}
	for (DBC *c : cs)
		ASSERT_EQ(c->close(c), 0);
	ASSERT_EQ(parent->commit(parent, 0), 0);
}
