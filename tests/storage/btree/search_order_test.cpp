// The latched search compares keys in the default byte order itself; a
// tree ordered by an application comparator of the same order goes
// through the general item comparison.  Both trees get the same puts
// (short keys, keys sharing long prefixes, bytes above 0x7f, the empty
// key, keys too big for a page) and deletes on small pages, and must
// answer every get, range search and scan as the model does.
#include "../db/db_test_util.h"

#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

using kvtest::dbt_of;

// The default order, as an application comparator.
int
bytes_then_length(DB *, const DBT *a, const DBT *b)
{
	size_t n = a->size < b->size ? a->size : b->size;
	int c = n == 0 ? 0 : memcmp(a->data, b->data, n);
	if (c != 0)
		return c;
	return a->size < b->size ? -1 : a->size > b->size ? 1 : 0;
}

// Keys over few byte values after a common stem of a length around the
// word and prefix sizes the comparison steps by, so that many share
// prefixes of each length and differ just past them.
std::string
random_key(std::mt19937 &rng)
{
	static const char bytes[] = {'\0', '\1', 'a', '\x7f', '\x80', '\xff'};
	static const size_t stems[] = {0, 3, 7, 8, 9, 15, 16, 31, 32, 33};
	uint32_t kind = rng() % 20;
	if (kind == 1)
		return "";
	std::string k(stems[rng() % 10], '\x80');
	size_t len = kind == 0 ? 300 + rng() % 100 :	// an overflow key
	    rng() % 4;
	for (size_t i = 0; i < len; ++i)
		k += bytes[rng() % sizeof(bytes)];
	return k;
}

struct Tree {
	DB *dbp = nullptr;
	std::string name;
};

void
open_tree(DB_ENV *env, Tree *t, const char *name, bool custom)
{
	t->name = name;
	ASSERT_EQ(db_create(&t->dbp, env, 0), 0);
	ASSERT_EQ(t->dbp->set_pagesize(t->dbp, 512), 0);
	if (custom) {
		ASSERT_EQ(t->dbp->set_bt_compare(t->dbp, bytes_then_length),
		    0);
	}
	ASSERT_EQ(t->dbp->open(t->dbp, NULL, name, NULL, DB_BTREE,
	    DB_CREATE, 0644), 0);
}

// The first pair at or after k, as a range search finds it.
std::pair<int, std::string>
range(DB *dbp, const std::string &k)
{
	DBC *c = nullptr;
	EXPECT_EQ(dbp->cursor(dbp, NULL, &c, 0), 0);
	DBT key = dbt_of(k), data;
	memset(&data, 0, sizeof(data));
	int ret = c->get(c, &key, &data, DB_SET_RANGE);
	std::string out = ret == 0 ? std::string((const char *)key.data,
	    key.size) + "=" + std::string((const char *)data.data, data.size) :
	    "";
	EXPECT_EQ(c->close(c), 0);
	return {ret, out};
}

std::vector<std::pair<std::string, std::string>>
scan(DB *dbp)
{
	std::vector<std::pair<std::string, std::string>> out;
	DBC *c = nullptr;
	EXPECT_EQ(dbp->cursor(dbp, NULL, &c, 0), 0);
	DBT key, data;
	memset(&key, 0, sizeof(key));
	memset(&data, 0, sizeof(data));
	while (c->get(c, &key, &data, DB_NEXT) == 0)
		out.emplace_back(std::string((const char *)key.data, key.size),
		    std::string((const char *)data.data, data.size));
	EXPECT_EQ(c->close(c), 0);
	return out;
}

} // namespace

TEST(BtreeSearchOrder, DefaultOrderAnswersAsTheGeneralComparison)
{
	kvtest::ScratchEnv scratch;
	kvtest::ScratchOptions o;
	o.flags = DB_CREATE | DB_INIT_MPOOL;
	ASSERT_EQ(scratch.open(o), 0) << scratch.cap.all_errors();
	DB_ENV *env = scratch.get();
	Tree trees[2];
	open_tree(env, &trees[0], "default.db", false);
	open_tree(env, &trees[1], "custom.db", true);

	std::map<std::string, std::string> model;
	std::mt19937 rng(20261229);
	for (int op = 0; op < 6000; ++op) {
		std::string k = random_key(rng);
		bool del = rng() % 4 == 0;
		std::string v = "v" + std::to_string(op);
		for (auto &t : trees) {
			DBT key = dbt_of(k), data = dbt_of(v);
			int ret = del ? t.dbp->del(t.dbp, NULL, &key, 0) :
			    t.dbp->put(t.dbp, NULL, &key, &data, 0);
			ASSERT_EQ(ret, del && !model.count(k) ? DB_NOTFOUND :
			    0) << t.name << " op " << op;
		}
		if (del)
			model.erase(k);
		else
			model[k] = v;
	}
	ASSERT_GT(model.size(), 1000u);

	std::vector<std::pair<std::string, std::string>> want(model.begin(),
	    model.end());
	for (auto &t : trees) {
		SCOPED_TRACE(t.name);
		EXPECT_TRUE(scan(t.dbp) == want);
		int wrong = 0;
		for (int n = 0; n < 3000; ++n) {
			std::string k = random_key(rng);
			auto it = model.lower_bound(k);
			std::pair<int, std::string> expect = it == model.end() ?
			    std::make_pair(DB_NOTFOUND, std::string()) :
			    std::make_pair(0, it->first + "=" + it->second);
			if (range(t.dbp, k) != expect)
				++wrong;
			DBT key = dbt_of(k), data;
			memset(&data, 0, sizeof(data));
			data.flags = DB_DBT_MALLOC;
			int ret = t.dbp->get(t.dbp, NULL, &key, &data, 0);
			auto m = model.find(k);
			if (m == model.end() ? ret != DB_NOTFOUND : ret != 0 ||
			    std::string((const char *)data.data, data.size) !=
			    m->second)
				++wrong;
			free(ret == 0 ? data.data : nullptr);
		}
		EXPECT_EQ(wrong, 0);
		ASSERT_EQ(t.dbp->close(t.dbp, 0), 0);
		DB *v = nullptr;
		ASSERT_EQ(db_create(&v, env, 0), 0);
		if (&t == &trees[1]) {
			ASSERT_EQ(v->set_bt_compare(v, bytes_then_length), 0);
		}
		EXPECT_EQ(v->verify(v, scratch.dir().file(t.name).c_str(),
		    nullptr, nullptr, 0), 0) << scratch.cap.all_errors();
	}
}
