// Hash databases with duplicates: random puts and deletes on 512-byte
// pages through many bucket splits against a model (a std::multimap kept
// in duplicate order for sorted sets, insertion order for unsorted ones),
// every cursor move over the sets, an aborted transaction that gives the
// sets back, the cursor put codes of unsorted sets, and sets that outgrow
// the page moving into off-page duplicate trees.
#include "../db/db_test_util.h"

#include <algorithm>
#include <map>
#include <random>
#include <vector>

using namespace dbtest;

namespace {

typedef std::map<std::string, std::vector<std::string>> Model;

struct DupDb {
	PageEnv e;
	DB *dbp = nullptr;
	bool sorted;

	explicit DupDb(bool sorted_, uint32_t extra = 0) : sorted(sorted_)
	{
		EXPECT_EQ(e.open_ret, 0);
		EXPECT_EQ(db_create(&dbp, e.dbenv.get(), 0), 0);
		EXPECT_EQ(dbp->set_pagesize(dbp, 512), 0);
		EXPECT_EQ(dbp->set_h_ffactor(dbp, 2), 0);
		EXPECT_EQ(dbp->set_flags(dbp, sorted ? DB_DUPSORT : DB_DUP), 0);
		EXPECT_EQ(dbp->open(dbp, nullptr, "d.db", nullptr, DB_HASH,
		    DB_CREATE | extra, 0644), 0) << e.cap.all_errors();
	}
	~DupDb()
	{
		if (dbp != nullptr) {
			EXPECT_EQ(dbp->close(dbp, 0), 0) << e.cap.all_errors();
		}
	}
	int put(DB_TXN *t, const std::string &k, const std::string &d)
	{
		DBT key = dbt_of(k), data = dbt_of(d);
		return dbp->put(dbp, t, &key, &data, 0);
	}
	// The whole table as a cursor walks it with op (DB_NEXT or DB_PREV);
	// the duplicates of a key must come together.
	Model scan(uint32_t op, DB_TXN *t = nullptr)
	{
		Model out;
		DBC *c = nullptr;
		EXPECT_EQ(dbp->cursor(dbp, t, &c, 0), 0);
		DBT k, d;
		memset(&k, 0, sizeof(k));
		memset(&d, 0, sizeof(d));
		std::string last;
		int ret;
		while ((ret = c->get(c, &k, &d, op)) == 0) {
			std::string ks((char *)k.data, k.size);
			if (ks != last) {
				EXPECT_EQ(out.count(ks), 0U)
				    << "the duplicates of " << ks << " split";
			}
			last = ks;
			out[ks].emplace_back((char *)d.data, d.size);
		}
		EXPECT_EQ(ret, DB_NOTFOUND);
		EXPECT_EQ(c->close(c), 0);
		if (op == DB_PREV)
			for (auto &kv : out)
				std::reverse(kv.second.begin(), kv.second.end());
		return out;
	}
	// Each key's set through DB_SET and DB_NEXT_DUP, its count, and
	// for sorted sets DB_GET_BOTH_RANGE onto every element.
	void check_sets(const Model &m)
	{
		DBC *c = nullptr;
		ASSERT_EQ(dbp->cursor(dbp, nullptr, &c, 0), 0);
		for (const auto &kv : m) {
			DBT k = dbt_of(kv.first), d;
			memset(&d, 0, sizeof(d));
			std::vector<std::string> got;
			int ret = c->get(c, &k, &d, DB_SET);
			while (ret == 0) {
				got.emplace_back((char *)d.data, d.size);
				if (got.size() == 1) {
					db_recno_t n = 0;
					ASSERT_EQ(c->count(c, &n, 0), 0);
					EXPECT_EQ(n, kv.second.size());
				}
				ret = c->get(c, &k, &d, DB_NEXT_DUP);
			}
			EXPECT_EQ(ret, DB_NOTFOUND);
			EXPECT_EQ(got, kv.second) << kv.first;
			if (!sorted)
				continue;
			for (const auto &v : kv.second) {
				// A probe just below v lands on v.
				std::string probe = v.substr(0, v.size() - 1);
				DBT pk = dbt_of(kv.first), pd = dbt_of(probe);
				ASSERT_EQ(c->get(c, &pk, &pd, DB_GET_BOTH_RANGE), 0);
				EXPECT_EQ(std::string((char *)pd.data, pd.size),
				    *std::lower_bound(kv.second.begin(),
				    kv.second.end(), probe));
			}
		}
		EXPECT_EQ(c->close(c), 0);
	}
	// Delete the one duplicate v of k through a cursor (in a transaction
	// of its own when t is none).
	int del_one(DB_TXN *t, const std::string &k, const std::string &v)
	{
		DB_TXN *own = t == nullptr ? e.begin() : nullptr;
		DBC *c = nullptr;
		EXPECT_EQ(dbp->cursor(dbp, own != nullptr ? own : t, &c, 0), 0);
		DBT key = dbt_of(k), data = dbt_of(v);
		int ret = c->get(c, &key, &data, DB_GET_BOTH);
		if (ret == 0)
			ret = c->del(c, 0);
		EXPECT_EQ(c->close(c), 0);
		if (own != nullptr) {
			EXPECT_EQ(own->commit(own, 0), 0);
		}
		return ret;
	}
};

// Random work on db and model: puts of new keys and new duplicates,
// deletes of single duplicates and of whole keys.  The first keys take
// larger sets of longer values, which outgrow a quarter page and move
// into off-page trees (and shrink again by deletes).
void random_work(DupDb &db, DB_TXN *t, Model *m, std::mt19937 &rng, int n)
{
	for (int i = 0; i < n; ++i) {
		uint32_t kn = rng() % 300;
		std::string k = "key" + std::to_string(kn);
		auto &set = (*m)[k];
		int what = (int)(rng() % 10);
		if (what < 7 && set.size() < (kn < 30 ? 14U : 6U)) {
			uint32_t x = rng() % 1000;
			std::string v = "v" + std::to_string(x) +
			    std::string(kn < 30 ? x % 29 : 0, 'p');
			if (db.sorted && std::find(set.begin(), set.end(), v) !=
			    set.end()) {
				EXPECT_EQ(db.put(t, k, v), DB_KEYEXIST);
				continue;
			}
			ASSERT_EQ(db.put(t, k, v), 0) << db.e.cap.all_errors();
			if (db.sorted)
				set.insert(std::lower_bound(set.begin(),
				    set.end(), v), v);
			else
				set.push_back(v);
		} else if (what < 9 && !set.empty()) {
			size_t j = rng() % set.size();
			ASSERT_EQ(db.del_one(t, k, set[j]), 0)
			    << db.e.cap.all_errors();
			// DB_GET_BOTH stands on the first equal duplicate.
			set.erase(std::find(set.begin(), set.end(), set[j]));
		} else if (!set.empty()) {
			DBT key = dbt_of(k);
			ASSERT_EQ(db.dbp->del(db.dbp, t, &key, 0), 0);
			set.clear();
		}
		if (set.empty())
			m->erase(k);
	}
}

// The pages of type type in the database file (synced first).
size_t pages_of_type(DupDb &db, uint8_t type)
{
	EXPECT_EQ(db.dbp->sync(db.dbp, 0), 0);
	FILE *fp = fopen(db.e.home.file("d.db").c_str(), "rb");
	EXPECT_NE(fp, nullptr);
	size_t n = 0;
	std::vector<uint8_t> pg(512);
	while (fp != nullptr && fread(pg.data(), 1, pg.size(), fp) == pg.size())
		n += pg[25] == type;
	if (fp != nullptr)
		fclose(fp);
	return n;
}

class HashDupModel : public ::testing::TestWithParam<bool> {};

TEST_P(HashDupModel, AgainstAModelThroughSplitsAndAnAbort)
{
	DupDb db(GetParam(), DB_AUTO_COMMIT);
	std::mt19937 rng(GetParam() ? 7 : 11);
	Model model;
	random_work(db, nullptr, &model, rng, 3000);
	EXPECT_GT(pages_of_type(db, GetParam() ? P_DUP_LEAF : P_RECNO_LEAF), 0U);
	EXPECT_TRUE(db.scan(DB_NEXT) == model);
	EXPECT_TRUE(db.scan(DB_PREV) == model);
	db.check_sets(model);

	// Work inside a transaction, seen by it, then aborted.
	DB_TXN *t = db.e.begin();
	Model scratch = model;
	random_work(db, t, &scratch, rng, 1500);
	EXPECT_TRUE(db.scan(DB_NEXT, t) == scratch);
	ASSERT_EQ(t->abort(t), 0) << db.e.cap.all_errors();
	EXPECT_TRUE(db.scan(DB_NEXT) == model);
	db.check_sets(model);

	// The same work committed stays.
	t = db.e.begin();
	random_work(db, t, &model, rng, 1500);
	ASSERT_EQ(t->commit(t, 0), 0) << db.e.cap.all_errors();
	EXPECT_TRUE(db.scan(DB_NEXT) == model);
	db.check_sets(model);
}

INSTANTIATE_TEST_SUITE_P(Hash, HashDupModel, ::testing::Values(true, false),
    [](const ::testing::TestParamInfo<bool> &i) {
	    return std::string(i.param ? "sorted" : "unsorted");
    });

std::string str(const DBT &d)
{
	return std::string((const char *)d.data, d.size);
}

// The cursor put codes of an unsorted set and the moves around a deleted
// duplicate.
TEST(HashDup, CursorPutCodesAndDeletedDuplicate)
{
	DupDb db(false);
	ASSERT_EQ(db.put(nullptr, "k", "b"), 0);
	ASSERT_EQ(db.put(nullptr, "other", "x"), 0);
	DBC *c = nullptr;
	ASSERT_EQ(db.dbp->cursor(db.dbp, nullptr, &c, 0), 0);
	DBT k = dbt_of("k"), d = dbt_of("a");
	ASSERT_EQ(c->put(c, &k, &d, DB_KEYFIRST), 0);	// a b
	d = dbt_of("c");
	ASSERT_EQ(c->put(c, &k, &d, DB_KEYLAST), 0);	// a b c
	memset(&d, 0, sizeof(d));
	ASSERT_EQ(c->get(c, &k, &d, DB_SET), 0);
	EXPECT_EQ(str(d), "a");
	d = dbt_of("a2");
	ASSERT_EQ(c->put(c, &k, &d, DB_AFTER), 0);	// a a2 b c
	d = dbt_of("c0");
	ASSERT_EQ(c->get(c, &k, &d, DB_NEXT_DUP), 0);	// on b
	EXPECT_EQ(str(d), "b");
	d = dbt_of("B");
	ASSERT_EQ(c->put(c, &k, &d, DB_CURRENT), 0);	// a a2 B c
	d = dbt_of("b0");
	ASSERT_EQ(c->put(c, &k, &d, DB_BEFORE), 0);	// a a2 b0 B c
	memset(&d, 0, sizeof(d));
	ASSERT_EQ(c->get(c, &k, &d, DB_CURRENT), 0);
	EXPECT_EQ(str(d), "b0");
	db_recno_t n = 0;
	ASSERT_EQ(c->count(c, &n, 0), 0);
	EXPECT_EQ(n, 5U);
	Model want{{"k", {"a", "a2", "b0", "B", "c"}}, {"other", {"x"}}};
	EXPECT_TRUE(db.scan(DB_NEXT) == want);

	// Delete b0: the cursor's current is gone, its neighbours remain.
	ASSERT_EQ(c->del(c, 0), 0);
	EXPECT_EQ(c->get(c, &k, &d, DB_CURRENT), DB_KEYEMPTY);
	EXPECT_EQ(c->del(c, 0), DB_KEYEMPTY);
	ASSERT_EQ(c->get(c, &k, &d, DB_NEXT_DUP), 0);
	EXPECT_EQ(str(d), "B");
	ASSERT_EQ(c->get(c, &k, &d, DB_PREV_DUP), 0);
	EXPECT_EQ(str(d), "a2");
	ASSERT_EQ(c->get(c, &k, &d, DB_PREV_DUP), 0);
	EXPECT_EQ(str(d), "a");
	EXPECT_EQ(c->get(c, &k, &d, DB_PREV_DUP), DB_NOTFOUND);
	// DB_NEXT_NODUP leaves the set; DB_GET_BOTH finds an element.
	ASSERT_EQ(c->get(c, &k, &d, DB_SET), 0);
	int r = c->get(c, &k, &d, DB_NEXT_NODUP);
	if (r == 0)
		EXPECT_NE(str(k), "k");
	else
		EXPECT_EQ(r, DB_NOTFOUND);
	d = dbt_of("c");
	k = dbt_of("k");
	ASSERT_EQ(c->get(c, &k, &d, DB_GET_BOTH), 0);
	ASSERT_EQ(c->count(c, &n, 0), 0);
	EXPECT_EQ(n, 4U);
	d = dbt_of("zz");
	EXPECT_EQ(c->get(c, &k, &d, DB_GET_BOTH), DB_NOTFOUND);
	EXPECT_EQ(c->close(c), 0);

	// DB->del takes the whole set; the file reopens with its flags.
	k = dbt_of("k");
	ASSERT_EQ(db.dbp->del(db.dbp, nullptr, &k, 0), 0);
	want.erase("k");
	EXPECT_TRUE(db.scan(DB_NEXT) == want);
}

// A cursor keeps its duplicate while another cursor adds and deletes
// duplicates of the same set before it, and sees it deleted by another.
TEST(HashDup, OtherCursorsKeepTheirDuplicate)
{
	DupDb db(false);
	for (const char *v : {"a", "b", "c"})
		ASSERT_EQ(db.put(nullptr, "k", v), 0);
	DBC *c1 = nullptr, *c2 = nullptr, *c3 = nullptr;
	ASSERT_EQ(db.dbp->cursor(db.dbp, nullptr, &c1, 0), 0);
	ASSERT_EQ(db.dbp->cursor(db.dbp, nullptr, &c2, 0), 0);
	ASSERT_EQ(db.dbp->cursor(db.dbp, nullptr, &c3, 0), 0);
	DBT k = dbt_of("k"), d = dbt_of("b");
	ASSERT_EQ(c1->get(c1, &k, &d, DB_GET_BOTH), 0);
	d = dbt_of("b");
	ASSERT_EQ(c3->get(c3, &k, &d, DB_GET_BOTH), 0);
	d = dbt_of("0");
	ASSERT_EQ(c2->put(c2, &k, &d, DB_KEYFIRST), 0);	// 0 a b c
	memset(&d, 0, sizeof(d));
	ASSERT_EQ(c1->get(c1, &k, &d, DB_CURRENT), 0);
	EXPECT_EQ(str(d), "b");
	ASSERT_EQ(c2->del(c2, 0), 0);			// a b c
	ASSERT_EQ(c1->get(c1, &k, &d, DB_CURRENT), 0);
	EXPECT_EQ(str(d), "b");
	ASSERT_EQ(c1->del(c1, 0), 0);			// a c
	EXPECT_EQ(c3->get(c3, &k, &d, DB_CURRENT), DB_KEYEMPTY);
	ASSERT_EQ(c3->get(c3, &k, &d, DB_NEXT), 0);
	EXPECT_EQ(str(d), "c");
	for (DBC *c : {c1, c2, c3})
		EXPECT_EQ(c->close(c), 0);
}

// Cursors on a just-deleted duplicate follow the set when puts move it
// into a tree, sorted or not: each goes on from the deleted place in its
// own direction (the first duplicate deleted too), and closing them
// takes nothing from the tree.
TEST(HashDup, DeletedPlaceFollowsTheSetIntoATree)
{
	struct Case {
		const char *del;	/* the duplicate deleted */
		uint32_t op;		/* the move after the set moved */
		int ret;
		const char *want;
	} cases[] = {
		{"b", DB_NEXT, 0, "c"},		{"b", DB_NEXT_DUP, 0, "c"},
		{"b", DB_PREV, 0, "a"},		{"b", DB_PREV_DUP, 0, "a"},
		{"b", DB_CURRENT, DB_KEYEMPTY, nullptr},
		{"a", DB_PREV_DUP, DB_NOTFOUND, nullptr},
		{"a", DB_NEXT_DUP, 0, "b"},
		{"c", DB_PREV_DUP, 0, "b"},	{"c", DB_NEXT, 0, "d"},
	};
	for (bool sorted : {false, true})
	for (const Case &t : cases) {
		SCOPED_TRACE(std::string(t.del) + " " + std::to_string(t.op) +
		    (sorted ? " sorted" : ""));
		DupDb db(sorted);
		uint8_t leaf = sorted ? P_DUP_LEAF : P_RECNO_LEAF;
		for (const char *v : {"a", "b", "c", "d"})
			ASSERT_EQ(db.put(nullptr, "k", v), 0);
		ASSERT_EQ(db.put(nullptr, "other", "x"), 0);
		DBC *c = nullptr;
		ASSERT_EQ(db.dbp->cursor(db.dbp, nullptr, &c, 0), 0);
		DBT k = dbt_of("k"), d = dbt_of(t.del);
		ASSERT_EQ(c->get(c, &k, &d, DB_GET_BOTH), 0);
		ASSERT_EQ(c->del(c, 0), 0);
		size_t before = pages_of_type(db, leaf);
		for (int i = 0; i < 30; ++i)
			ASSERT_EQ(db.put(nullptr, "k", std::string(20,
			    (char)('e' + i % 20)) + std::to_string(i)), 0);
		ASSERT_GT(pages_of_type(db, leaf), before);
		memset(&d, 0, sizeof(d));
		ASSERT_EQ(c->get(c, &k, &d, t.op), t.ret)
		    << db.e.cap.all_errors();
		if (t.want != nullptr) {
			EXPECT_EQ(str(d), t.want);
		}
		EXPECT_EQ(c->close(c), 0);
		db_recno_t n = 0;
		ASSERT_EQ(db.dbp->cursor(db.dbp, nullptr, &c, 0), 0);
		k = dbt_of("k");
		ASSERT_EQ(c->get(c, &k, &d, DB_SET), 0);
		ASSERT_EQ(c->count(c, &n, 0), 0);
		EXPECT_EQ(n, 33u);
		EXPECT_EQ(c->close(c), 0);
		ASSERT_EQ(db.dbp->close(db.dbp, 0), 0);
		ASSERT_EQ(db_create(&db.dbp, db.e.dbenv.get(), 0), 0);
		EXPECT_EQ(db.dbp->verify(db.dbp, db.e.home.file("d.db").c_str(),
		    nullptr, nullptr, 0), 0) << db.e.cap.all_errors();
		db.dbp = nullptr;	/* verify closed the handle */
	}
}

// What a cursor on a deleted duplicate sees of a duplicate another
// cursor or a put adds exactly at its place.  Unsorted sets on the page:
// the new duplicate comes before the cursor, whichever code put it; a
// put that moves the set into a record-number tree is made there, by
// that tree's rules (only DB_AFTER passes the deleted place).  Sorted
// sets: the new duplicate goes on the side its order against the deleted
// one gives, and an equal one gives the cursor its duplicate back, on
// the page, when the put moves the set into a tree (the new value is
// long), and when the set moved before the put (padding sorted first).
TEST(HashDup, AddedAtADeletedPlace)
{
	enum { PAGE = 1, MOVE = 2, TREE = 4, ALL = 7 };
	struct Case {
		int where;
		bool sorted;
		const char *del;	/* the cursor's deleted duplicate */
		uint32_t op;		/* put code, DB_KEYLAST through DB->put */
		const char *ref;	/* DB_AFTER/DB_BEFORE: at this one */
		const char *add;
		const char *cur, *next, *prev;	/* "": DB_NOTFOUND/KEYEMPTY */
	} cases[] = {
		{PAGE | MOVE, false, "c", DB_AFTER, "b", "n", "", "d", "n"},
		{PAGE, false, "c", DB_BEFORE, "d", "n", "", "d", "n"},
		{PAGE, false, "a", DB_KEYFIRST, nullptr, "n", "", "b", "n"},
		{PAGE, false, "d", DB_KEYLAST, nullptr, "n", "", "", "n"},
		{MOVE, false, "c", DB_BEFORE, "d", "n", "", "n", "b"},
		{MOVE, false, "a", DB_KEYFIRST, nullptr, "n", "", "n", ""},
		{MOVE, false, "d", DB_KEYLAST, nullptr, "n", "", "n", "c"},
		{ALL, true, "d", DB_KEYLAST, nullptr, "c", "", "f", "c"},
		{ALL, true, "d", DB_KEYLAST, nullptr, "e", "", "e", "b"},
		{PAGE | TREE, true, "d", DB_KEYFIRST, nullptr, "d", "d", "f",
		    "b"},
		{ALL, true, "h", DB_KEYLAST, nullptr, "i", "", "i", "f"},
		{ALL, true, "h", DB_KEYLAST, nullptr, "g", "", "", "g"},
		{ALL, true, "b", DB_KEYLAST, nullptr, "a", "", "d", "a"},
		{ALL, true, "b", DB_KEYLAST, nullptr, "c", "", "c", ""},
	};
	for (int where : {PAGE, MOVE, TREE})
	for (const Case &t : cases) {
		if (!(t.where & where))
			continue;
		std::string add = t.add;
		if (where == MOVE)
			add += std::string(120, 'x');
		SCOPED_TRACE(std::string(t.sorted ? "sorted" : "unsorted") +
		    " del " + t.del + " op " + std::to_string(t.op) + " add " +
		    t.add + " where " + std::to_string(where));
		DupDb db(t.sorted);
		uint8_t leaf = t.sorted ? P_DUP_LEAF : P_RECNO_LEAF;
		for (const char *v : t.sorted ? std::vector<const char *>{
		    "b", "d", "f", "h"} : std::vector<const char *>{
		    "a", "b", "c", "d"})
			ASSERT_EQ(db.put(nullptr, "k", v), 0);
		ASSERT_EQ(db.put(nullptr, "other", "x"), 0);
		DBC *x = nullptr, *c = nullptr;
		ASSERT_EQ(db.dbp->cursor(db.dbp, nullptr, &x, 0), 0);
		DBT k = dbt_of("k"), d = dbt_of(t.del);
		ASSERT_EQ(x->get(x, &k, &d, DB_GET_BOTH), 0);
		ASSERT_EQ(x->del(x, 0), 0);
		std::string low;	/* the last padding duplicate */
		for (int i = 0; where == TREE && i < 8; ++i) {
			low = "0" + std::string(30, 'p') + std::to_string(i);
			ASSERT_EQ(db.put(nullptr, "k", low), 0);
		}
		size_t trees = pages_of_type(db, leaf);
		EXPECT_EQ(trees != 0, where == TREE);
		DBT a = dbt_of(add);
		if (t.ref != nullptr) {
			ASSERT_EQ(db.dbp->cursor(db.dbp, nullptr, &c, 0), 0);
			d = dbt_of(t.ref);
			ASSERT_EQ(c->get(c, &k, &d, DB_GET_BOTH), 0);
			ASSERT_EQ(c->put(c, &k, &a, t.op), 0)
			    << db.e.cap.all_errors();
			ASSERT_EQ(c->close(c), 0);
		} else if (t.op == DB_KEYFIRST) {
			ASSERT_EQ(db.dbp->cursor(db.dbp, nullptr, &c, 0), 0);
			ASSERT_EQ(c->put(c, &k, &a, DB_KEYFIRST), 0)
			    << db.e.cap.all_errors();
			ASSERT_EQ(c->close(c), 0);
		} else
			ASSERT_EQ(db.dbp->put(db.dbp, nullptr, &k, &a, 0), 0)
			    << db.e.cap.all_errors();
		EXPECT_EQ(pages_of_type(db, leaf) != 0, where != PAGE);
		// Each move from a copy of the deleted cursor.
		struct {
			uint32_t op;
			const char *want;
		} moves[] = {{DB_CURRENT, t.cur}, {DB_NEXT_DUP, t.next},
		    {DB_PREV_DUP, t.prev}};
		for (const auto &mv : moves) {
			std::string want = mv.want;
			if (want == t.add)
				want = add;
			if (where == TREE && want.empty() &&
			    mv.op == DB_PREV_DUP)
				want = low;
			ASSERT_EQ(x->dup(x, &c, DB_POSITION), 0);
			memset(&d, 0, sizeof(d));
			int ret = c->get(c, &k, &d, mv.op);
			if (want.empty())
				EXPECT_EQ(ret, mv.op == DB_CURRENT ?
				    DB_KEYEMPTY : DB_NOTFOUND) << mv.op;
			else if (ret != 0)
				ADD_FAILURE() << mv.op << ": " << ret;
			else
				EXPECT_EQ(str(d), want) << mv.op;
			ASSERT_EQ(c->close(c), 0);
		}
		ASSERT_EQ(x->close(x), 0);
		db_recno_t n = 0;
		ASSERT_EQ(db.dbp->cursor(db.dbp, nullptr, &c, 0), 0);
		memset(&d, 0, sizeof(d));
		ASSERT_EQ(c->get(c, &k, &d, DB_SET), 0);
		ASSERT_EQ(c->count(c, &n, 0), 0);
		EXPECT_EQ(n, where == TREE ? 12u : 4u);
		ASSERT_EQ(c->close(c), 0);
	}
}

// Two cursors deleted at one place of a sorted set, each keeping its
// own duplicate's place while puts land between and around them, and
// after the set moves into a tree.
TEST(HashDup, DeletedPlacesKeepTheirOrder)
{
	DupDb db(true);
	for (const char *v : {"b", "d", "f", "h"})
		ASSERT_EQ(db.put(nullptr, "k", v), 0);
	DBC *x = nullptr, *y = nullptr, *c = nullptr;
	ASSERT_EQ(db.dbp->cursor(db.dbp, nullptr, &x, 0), 0);
	ASSERT_EQ(db.dbp->cursor(db.dbp, nullptr, &y, 0), 0);
	DBT k = dbt_of("k"), d = dbt_of("d");
	ASSERT_EQ(x->get(x, &k, &d, DB_GET_BOTH), 0);
	ASSERT_EQ(x->del(x, 0), 0);			// b [d] f h
	d = dbt_of("f");
	ASSERT_EQ(y->get(y, &k, &d, DB_GET_BOTH), 0);
	ASSERT_EQ(y->del(y, 0), 0);			// b [d] [f] h
	for (const char *v : {"e", "ee", "c", "g"})
		ASSERT_EQ(db.put(nullptr, "k", v), 0);	// b c [d] e ee [f] g h
	auto from = [&](DBC *at, uint32_t op) {
		EXPECT_EQ(at->dup(at, &c, DB_POSITION), 0);
		memset(&d, 0, sizeof(d));
		int ret = c->get(c, &k, &d, op);
		std::string s = ret == 0 ? str(d) : std::to_string(ret);
		EXPECT_EQ(c->close(c), 0);
		return s;
	};
	EXPECT_EQ(pages_of_type(db, P_DUP_LEAF), 0u);
	for (int tree = 0; tree < 2; ++tree) {
		SCOPED_TRACE(tree ? "tree" : "page");
		EXPECT_EQ(from(x, DB_PREV_DUP), "c");
		EXPECT_EQ(from(x, DB_NEXT_DUP), "e");
		EXPECT_EQ(from(y, DB_PREV_DUP), "ee");
		EXPECT_EQ(from(y, DB_NEXT_DUP), "g");
		// Long duplicates sorting first move the set into a tree.
		for (int i = 0; !tree && i < 8; ++i)
			ASSERT_EQ(db.put(nullptr, "k", "0" +
			    std::string(30, 'p') + std::to_string(i)), 0);
		EXPECT_NE(pages_of_type(db, P_DUP_LEAF), 0u);
	}
	// In the tree: "d" again restores x, "f0" goes after y's "f".
	ASSERT_EQ(db.put(nullptr, "k", "d"), 0);
	ASSERT_EQ(db.put(nullptr, "k", "f0"), 0);
	EXPECT_EQ(from(x, DB_CURRENT), "d");
	EXPECT_EQ(from(y, DB_NEXT_DUP), "f0");
	EXPECT_EQ(from(y, DB_PREV_DUP), "ee");
	ASSERT_EQ(x->close(x), 0);
	ASSERT_EQ(y->close(y), 0);
	Model m = db.scan(DB_NEXT);
	std::vector<std::string> want;
	for (int i = 0; i < 8; ++i)
		want.push_back("0" + std::string(30, 'p') + std::to_string(i));
	for (const char *v : {"b", "c", "d", "e", "ee", "f0", "g", "h"})
		want.push_back(v);
	EXPECT_EQ(m["k"], want);
}

// DBcursor->cmp of hash cursors: the duplicate of a set and its deleted
// state count, and a position moved by other writers (here pairs put
// before it on its page) is the same position.
TEST(HashDup, CursorsCompareByPairAndDuplicate)
{
	DupDb db(false);
	for (const char *v : {"a", "b", "c"})
		ASSERT_EQ(db.put(nullptr, "k", v), 0);
	DBC *c1 = nullptr, *c2 = nullptr;
	ASSERT_EQ(db.dbp->cursor(db.dbp, nullptr, &c1, 0), 0);
	ASSERT_EQ(db.dbp->cursor(db.dbp, nullptr, &c2, 0), 0);
	DBT k = dbt_of("k"), d;
	memset(&d, 0, sizeof(d));
	ASSERT_EQ(c1->get(c1, &k, &d, DB_SET), 0);
	ASSERT_EQ(c2->get(c2, &k, &d, DB_SET), 0);
	auto cmp = [](DBC *a, DBC *b) {
		int r = -1;
		EXPECT_EQ(a->cmp(a, b, &r, 0), 0);
		return r;
	};
	EXPECT_EQ(cmp(c1, c2), 0);
	ASSERT_EQ(c2->get(c2, &k, &d, DB_NEXT_DUP), 0);	// on b
	EXPECT_NE(cmp(c1, c2), 0);
	EXPECT_NE(cmp(c2, c1), 0);
	ASSERT_EQ(c1->get(c1, &k, &d, DB_NEXT_DUP), 0);	// on b
	EXPECT_EQ(cmp(c1, c2), 0);
	ASSERT_EQ(c1->del(c1, 0), 0);		// both deleted at b's place
	EXPECT_EQ(cmp(c1, c2), 0);
	ASSERT_EQ(c2->get(c2, &k, &d, DB_NEXT_DUP), 0);	// on c, there
	EXPECT_EQ(str(d), "c");
	EXPECT_NE(cmp(c1, c2), 0);
	EXPECT_EQ(c1->close(c1), 0);
	EXPECT_EQ(c2->close(c2), 0);

	// One bucket for every key: keys put after c1 stood on "m" and
	// sorting before it shift its pair on the page.
	PageEnv e;
	ASSERT_EQ(e.open_ret, 0);
	DB *h = nullptr;
	ASSERT_EQ(db_create(&h, e.dbenv.get(), 0), 0);
	ASSERT_EQ(h->set_h_hash(h, [](DB *, const void *, uint32_t) {
		return 7u;
	}), 0);
	ASSERT_EQ(h->open(h, nullptr, "one.db", nullptr, DB_HASH, DB_CREATE,
	    0644), 0);
	k = dbt_of("m");
	d = dbt_of("x");
	ASSERT_EQ(h->put(h, nullptr, &k, &d, 0), 0);
	ASSERT_EQ(h->cursor(h, nullptr, &c1, 0), 0);
	ASSERT_EQ(c1->get(c1, &k, &d, DB_SET), 0);
	for (const char *key : {"a", "b", "c"}) {
		DBT kk = dbt_of(key);
		ASSERT_EQ(h->put(h, nullptr, &kk, &d, 0), 0);
	}
	ASSERT_EQ(h->cursor(h, nullptr, &c2, 0), 0);
	k = dbt_of("m");
	ASSERT_EQ(c2->get(c2, &k, &d, DB_SET), 0);
	EXPECT_EQ(cmp(c1, c2), 0);
	EXPECT_EQ(cmp(c2, c1), 0);
	k = dbt_of("a");
	ASSERT_EQ(c2->get(c2, &k, &d, DB_SET), 0);
	EXPECT_NE(cmp(c1, c2), 0);
	EXPECT_EQ(c1->close(c1), 0);
	EXPECT_EQ(c2->close(c2), 0);
	EXPECT_EQ(h->close(h, 0), 0);
}

// Sorted sets refuse an equal duplicate unless DB_OVERWRITE_DUP, and a
// replacement that sorts elsewhere.
TEST(HashDup, SortedSetRefusals)
{
	DupDb db(true);
	for (const char *v : {"m", "c", "x"})
		ASSERT_EQ(db.put(nullptr, "k", v), 0);
	EXPECT_EQ(db.put(nullptr, "k", "c"), DB_KEYEXIST);
	DBT k = dbt_of("k"), d = dbt_of("c");
	EXPECT_EQ(db.dbp->put(db.dbp, nullptr, &k, &d, DB_NODUPDATA),
	    DB_KEYEXIST);
	EXPECT_EQ(db.dbp->put(db.dbp, nullptr, &k, &d, DB_OVERWRITE_DUP), 0);
	Model want{{"k", {"c", "m", "x"}}};
	EXPECT_TRUE(db.scan(DB_NEXT) == want);

	DBC *c = nullptr;
	ASSERT_EQ(db.dbp->cursor(db.dbp, nullptr, &c, 0), 0);
	d = dbt_of("m");
	ASSERT_EQ(c->get(c, &k, &d, DB_GET_BOTH), 0);
	d = dbt_of("a");
	EXPECT_EQ(c->put(c, &k, &d, DB_CURRENT), EINVAL);
	EXPECT_TRUE(db.e.cap.has_error(
	    "Existing data sorts differently from put data"));
	EXPECT_EQ(c->put(c, &k, &d, DB_AFTER), EINVAL);
	EXPECT_EQ(c->close(c), 0);
	EXPECT_TRUE(db.scan(DB_NEXT) == want);
}

// A set that would outgrow a quarter page is refused whole: the set and
// the rest of the table stay as they were.
class HashOffDup : public ::testing::TestWithParam<bool> {};

// A set grown past a quarter page moves into a tree: an aborted move gives
// the on-page set back, the committed one answers every read, cursor puts
// at a duplicate cross into the tree, and deleting the last duplicate of
// the tree, or the key, takes the pair and the tree away.
TEST_P(HashOffDup, SetsMoveIntoATreeAndOut)
{
	bool sorted = GetParam();
	DupDb db(sorted, DB_AUTO_COMMIT);
	uint8_t leaf = sorted ? P_DUP_LEAF : P_RECNO_LEAF;
	Model m;
	for (int i = 0; i < 4; ++i) {
		std::string v = "small" + std::to_string(i);
		ASSERT_EQ(db.put(nullptr, "k", v), 0);
		m["k"].push_back(v);
	}
	ASSERT_EQ(db.put(nullptr, "other", "x"), 0);
	m["other"].push_back("x");

	DB_TXN *t = db.e.begin();
	for (int i = 0; i < 30; ++i)
		ASSERT_EQ(db.put(t, "k", std::string(20, (char)('a' + i))), 0)
		    << db.e.cap.all_errors();
	EXPECT_GE(pages_of_type(db, leaf), 1U);
	ASSERT_EQ(t->abort(t), 0) << db.e.cap.all_errors();
	EXPECT_TRUE(db.scan(DB_NEXT) == m);

	// Enough for a tree of more than one leaf; a big duplicate among them.
	for (int i = 0; i < 60; ++i) {
		std::string v = std::string(20, (char)('a' + i % 26)) +
		    std::to_string(i);
		ASSERT_EQ(db.put(nullptr, "k", v), 0) << db.e.cap.all_errors();
		m["k"].push_back(v);
	}
	std::string big(700, 'B');
	ASSERT_EQ(db.put(nullptr, "k", big), 0);
	m["k"].push_back(big);
	if (sorted)
		std::sort(m["k"].begin(), m["k"].end());
	EXPECT_GE(pages_of_type(db, leaf), 2U);
	EXPECT_TRUE(db.scan(DB_NEXT) == m);
	EXPECT_TRUE(db.scan(DB_PREV) == m);
	db.check_sets(m);

	if (!sorted) {
		// DB_AFTER and DB_CURRENT at the fifth duplicate, in the tree.
		DBC *c = nullptr;
		DB_TXN *ct = db.e.begin();
		ASSERT_EQ(db.dbp->cursor(db.dbp, ct, &c, 0), 0);
		DBT k = dbt_of("k"), d;
		memset(&d, 0, sizeof(d));
		ASSERT_EQ(c->get(c, &k, &d, DB_SET), 0);
		for (int i = 0; i < 4; ++i)
			ASSERT_EQ(c->get(c, &k, &d, DB_NEXT_DUP), 0);
		DBT a = dbt_of("after"), cur = dbt_of("current");
		ASSERT_EQ(c->put(c, &k, &a, DB_AFTER), 0) << db.e.cap.all_errors();
		ASSERT_EQ(c->put(c, &k, &cur, DB_CURRENT), 0);
		ASSERT_EQ(c->close(c), 0);
		ASSERT_EQ(ct->commit(ct, 0), 0);
		m["k"].insert(m["k"].begin() + 5, "current");
		EXPECT_TRUE(db.scan(DB_NEXT) == m);
	}

	// A set on the page pushed over by a put at its cursor: DB_AFTER
	// and DB_CURRENT move it and go on in the tree.
	if (!sorted) {
		for (int i = 0; i < 5; ++i) {
			std::string v = "near" + std::to_string(i) +
			    std::string(12, 'n');
			ASSERT_EQ(db.put(nullptr, "k3", v), 0);
			m["k3"].push_back(v);
		}
		for (uint32_t op : {(uint32_t)DB_AFTER, (uint32_t)DB_CURRENT}) {
			DB_TXN *ct = db.e.begin();
			DBC *c = nullptr;
			ASSERT_EQ(db.dbp->cursor(db.dbp, ct, &c, 0), 0);
			DBT k = dbt_of("k3"), d;
			memset(&d, 0, sizeof(d));
			ASSERT_EQ(c->get(c, &k, &d, DB_SET), 0);
			ASSERT_EQ(c->get(c, &k, &d, DB_NEXT_DUP), 0);
			std::string v(60, op == DB_AFTER ? 'A' : 'C');
			DBT nd = dbt_of(v);
			ASSERT_EQ(c->put(c, &k, &nd, op), 0)
			    << db.e.cap.all_errors();
			if (op == DB_AFTER)
				m["k3"].insert(m["k3"].begin() + 2, v);
			else
				m["k3"][1] = v;
			ASSERT_EQ(c->close(c), 0);
			ASSERT_EQ(ct->commit(ct, 0), 0);
			EXPECT_TRUE(db.scan(DB_NEXT) == m) << op;
		}
		db.check_sets(m);
		DBT k3 = dbt_of("k3");
		ASSERT_EQ(db.dbp->del(db.dbp, nullptr, &k3, 0), 0);
		m.erase("k3");
	}

	// A cursor standing in a set that another put moves into a tree keeps
	// its duplicate and walks on through the tree.
	{
		DB_TXN *ct = db.e.begin();
		for (int i = 0; i < 4; ++i) {
			std::string v = "w" + std::to_string(i);
			ASSERT_EQ(db.put(ct, "k4", v), 0);
			m["k4"].push_back(v);
		}
		DBC *c = nullptr;
		ASSERT_EQ(db.dbp->cursor(db.dbp, ct, &c, 0), 0);
		DBT k = dbt_of("k4"), d = dbt_of("w2");
		ASSERT_EQ(c->get(c, &k, &d, DB_GET_BOTH), 0);
		for (int i = 0; i < 10; ++i) {
			std::string v = "x" + std::to_string(i) +
			    std::string(20, 'x');
			ASSERT_EQ(db.put(ct, "k4", v), 0);
			m["k4"].push_back(v);
		}
		memset(&d, 0, sizeof(d));
		ASSERT_EQ(c->get(c, &k, &d, DB_CURRENT), 0);
		EXPECT_EQ(str(d), "w2");
		std::vector<std::string> rest;
		while (c->get(c, &k, &d, DB_NEXT_DUP) == 0)
			rest.push_back(str(d));
		EXPECT_EQ(rest, std::vector<std::string>(m["k4"].begin() + 3,
		    m["k4"].end()));
		ASSERT_EQ(c->close(c), 0);
		ASSERT_EQ(ct->commit(ct, 0), 0);
		EXPECT_TRUE(db.scan(DB_NEXT) == m);
		DBT k4 = dbt_of("k4");
		ASSERT_EQ(db.dbp->del(db.dbp, nullptr, &k4, 0), 0);
		m.erase("k4");
	}

	// Every duplicate deleted one by one: the pair and its pages go.
	std::vector<std::string> all = m["k"];
	for (const auto &v : all)
		ASSERT_EQ(db.del_one(nullptr, "k", v), 0)
		    << db.e.cap.all_errors();
	m.erase("k");
	EXPECT_TRUE(db.scan(DB_NEXT) == m);
	EXPECT_EQ(pages_of_type(db, leaf), 0U);

	// A whole key with a tree deleted by DB->del.
	for (int i = 0; i < 40; ++i)
		ASSERT_EQ(db.put(nullptr, "k2", std::string(20,
		    (char)('a' + i % 26)) + std::to_string(i)), 0);
	EXPECT_GE(pages_of_type(db, leaf), 1U);
	DBT k2 = dbt_of("k2");
	ASSERT_EQ(db.dbp->del(db.dbp, nullptr, &k2, 0), 0);
	EXPECT_TRUE(db.scan(DB_NEXT) == m);
	EXPECT_EQ(pages_of_type(db, leaf), 0U);
	ASSERT_EQ(db.dbp->close(db.dbp, 0), 0);
	ASSERT_EQ(db_create(&db.dbp, db.e.dbenv.get(), 0), 0);
	EXPECT_EQ(db.dbp->verify(db.dbp, db.e.home.file("d.db").c_str(),
	    nullptr, nullptr, 0), 0) << db.e.cap.all_errors();
	db.dbp = nullptr;	/* verify closed the handle */
}

INSTANTIATE_TEST_SUITE_P(Hash, HashOffDup, ::testing::Values(true, false),
    [](const ::testing::TestParamInfo<bool> &i) {
	    return std::string(i.param ? "sorted" : "unsorted");
    });

// Bulk gets of a table whose sets are on the page and in trees: resumed
// DB_MULTIPLE_KEY scans through buffers of several sizes return every
// duplicate once, in set order; DB_MULTIPLE on a key returns its set
// (resumed by DB_NEXT_DUP | DB_MULTIPLE), DB->get of a set larger than
// the buffer asks for more, and DB_NEXT_NODUP gives each key's first.
class HashDupBulk : public ::testing::TestWithParam<bool> {};

TEST_P(HashDupBulk, SetsOnAndOffThePage)
{
	DupDb db(GetParam(), DB_AUTO_COMMIT);
	Model m;
	std::mt19937 rng(7);
	random_work(db, nullptr, &m, rng, 2500);
	for (int i = 0; i < 80; ++i) {
		std::string v = "t" + std::to_string(100 + i) +
		    std::string(18, 'q');
		ASSERT_EQ(db.put(nullptr, "tree", v), 0);
		m["tree"].push_back(v);
	}
	ASSERT_GE(pages_of_type(db, GetParam() ? P_DUP_LEAF : P_RECNO_LEAF), 2U);
	auto bulk = [&](DBC *c, DBT *k, uint32_t op, std::vector<char> &mem,
	    bool keys, Model *out) {
		DBT d;
		memset(&d, 0, sizeof(d));
		d.data = mem.data();
		d.ulen = (uint32_t)mem.size();
		d.flags = DB_DBT_USERMEM;
		int ret = c->get(c, k, &d, op |
		    (keys ? DB_MULTIPLE_KEY : DB_MULTIPLE));
		if (ret != 0)
			return ret;
		void *p;
		uint8_t *rk, *rd;
		uint32_t kl, dl;
		DB_MULTIPLE_INIT(p, &d);
		for (;;) {
			if (keys)
				DB_MULTIPLE_KEY_NEXT(p, &d, rk, kl, rd, dl);
			else {
				DB_MULTIPLE_NEXT(p, &d, rd, dl);
				rk = (uint8_t *)k->data;
				kl = k->size;
			}
			if (p == NULL)
				break;
			(*out)[std::string((char *)rk, kl)].emplace_back(
			    (char *)rd, dl);
		}
		return 0;
	};
	for (uint32_t size : {1024U, 4096U, 65536U}) {
		SCOPED_TRACE(size);
		std::vector<char> mem(size);
		DBC *c = nullptr;
		ASSERT_EQ(db.dbp->cursor(db.dbp, nullptr, &c, 0), 0);
		Model got;
		DBT k;
		memset(&k, 0, sizeof(k));
		int ret;
		while ((ret = bulk(c, &k, DB_NEXT, mem, true, &got)) == 0)
			;
		EXPECT_EQ(ret, DB_NOTFOUND) << db.e.cap.all_errors();
		EXPECT_TRUE(got == m);

		// Each key's set by DB_MULTIPLE, resumed by DB_NEXT_DUP.
		got.clear();
		for (const auto &kv : m) {
			DBT key = dbt_of(kv.first);
			ret = bulk(c, &key, DB_SET, mem, false, &got);
			while (ret == 0)
				ret = bulk(c, &key, DB_NEXT_DUP, mem, false,
				    &got);
			EXPECT_EQ(ret, DB_NOTFOUND);
		}
		EXPECT_TRUE(got == m);
		EXPECT_EQ(c->close(c), 0);

		// DB->get: the whole set or a request for more room.
		got.clear();
		DBT key = dbt_of("tree"), d;
		memset(&d, 0, sizeof(d));
		d.data = mem.data();
		d.ulen = size;
		d.flags = DB_DBT_USERMEM;
		ret = db.dbp->get(db.dbp, nullptr, &key, &d, DB_MULTIPLE);
		if (size < 4096) {
			EXPECT_EQ(ret, DB_BUFFER_SMALL);
			EXPECT_EQ(d.size % 1024, 0u);
			EXPECT_GT(d.size, size);
		} else
			EXPECT_EQ(ret, 0);
	}
	// The first duplicate of each key.
	std::vector<char> mem(2048);
	DBC *c = nullptr;
	ASSERT_EQ(db.dbp->cursor(db.dbp, nullptr, &c, 0), 0);
	Model got, firsts;
	for (const auto &kv : m)
		firsts[kv.first].push_back(kv.second.front());
	DBT k;
	memset(&k, 0, sizeof(k));
	int ret;
	while ((ret = bulk(c, &k, DB_NEXT_NODUP, mem, true, &got)) == 0)
		;
	EXPECT_EQ(ret, DB_NOTFOUND);
	EXPECT_TRUE(got == firsts);
	EXPECT_EQ(c->close(c), 0);
}

INSTANTIATE_TEST_SUITE_P(Hash, HashDupBulk, ::testing::Values(true, false),
    [](const ::testing::TestParamInfo<bool> &i) {
	    return std::string(i.param ? "sorted" : "unsorted");
    });

} // namespace
