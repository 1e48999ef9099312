// DB->sort_multiple against std::sort: both bulk formats, keys alone and
// with data, a data table shorter than the key table, sorted, reversed,
// random and all-equal inputs large enough to move the range stack to the
// heap, a user key comparison, and the refused flag.
#include "db_test_util.h"
#include "db/ops/db_ops.h"

#include <algorithm>
#include <random>

using namespace dbtest;

namespace {

typedef std::pair<std::string, std::string> Pair;

// A bulk buffer: items from the front, the entry table from the back.
struct Bulk {
	std::vector<uint32_t> words;	// The whole buffer, word aligned.
	DBT dbt;
	size_t used = 0;		// Item bytes so far.
	size_t table = 0;		// Table words so far.

	explicit Bulk(size_t bytes) : words(bytes / 4, 0)
	{
		memset(&dbt, 0, sizeof(dbt));
		dbt.data = words.data();
		dbt.ulen = (uint32_t)(words.size() * 4);
		dbt.flags = DB_DBT_USERMEM;
	}
	uint32_t put_item(const std::string &s)
	{
		uint32_t off = (uint32_t)used;
		memcpy((uint8_t *)words.data() + used, s.data(), s.size());
		used += (s.size() + 3) & ~(size_t)3;
		return off;
	}
	void word(uint32_t w) { words[words.size() - 1 - table++] = w; }
	void add(const std::string &s)
	{
		uint32_t off = put_item(s);
		word(off);
		word((uint32_t)s.size());
		words[words.size() - 1 - table] = 0xffffffffU;
	}
	void add_pair(const std::string &k, const std::string &d)
	{
		uint32_t ko = put_item(k), dof = put_item(d);
		word(ko);
		word((uint32_t)k.size());
		word(dof);
		word((uint32_t)d.size());
		words[words.size() - 1 - table] = 0xffffffffU;
	}
	void terminate() { words[words.size() - 1 - table] = 0xffffffffU; }
	std::vector<std::string> items()
	{
		std::vector<std::string> v;
		void *p;
		DB_MULTIPLE_INIT(p, &dbt);
		for (;;) {
			void *d;
			uint32_t len;
			DB_MULTIPLE_NEXT(p, &dbt, d, len);
			if (p == nullptr)
				break;
			v.emplace_back((const char *)d, len);
		}
		return v;
	}
	std::vector<Pair> pairs()
	{
		std::vector<Pair> v;
		void *p;
		DB_MULTIPLE_INIT(p, &dbt);
		for (;;) {
			void *k, *d;
			uint32_t kl, dl;
			DB_MULTIPLE_KEY_NEXT(p, &dbt, k, kl, d, dl);
			if (p == nullptr)
				break;
			v.emplace_back(std::string((const char *)k, kl),
			    std::string((const char *)d, dl));
		}
		return v;
	}
};

int
reverse_compare(DB *, const DBT *a, const DBT *b)
{
	std::string x((const char *)a->data, a->size);
	std::string y((const char *)b->data, b->size);
	return y.compare(x);
}

struct Handle {
	DB *dbp = nullptr;
	Handle(PageEnv &e, uint32_t flags, bool reverse = false)
	{
		EXPECT_EQ(db_create(&dbp, e.dbenv.get(), 0), 0);
		if (flags != 0) {
			EXPECT_EQ(dbp->set_flags(dbp, flags), 0);
		}
		if (reverse) {
			EXPECT_EQ(dbp->set_bt_compare(dbp, reverse_compare), 0);
		}
		EXPECT_EQ(dbp->open(dbp, nullptr, "s.db", nullptr, DB_BTREE,
		    DB_CREATE | DB_AUTO_COMMIT, 0644), 0);
	}
	~Handle() { EXPECT_EQ(dbp->close(dbp, 0), 0); }
};

enum Shape { RANDOM, SORTED, REVERSED, EQUAL_KEYS };

std::vector<Pair>
input(Shape shape, size_t n)
{
	std::mt19937 rng(7);
	std::vector<Pair> v;
	for (size_t i = 0; i < n; ++i) {
		char k[16], d[16];
		snprintf(k, sizeof(k), "%08u",
		    shape == EQUAL_KEYS ? 42u : (unsigned)(rng() % 100000));
		snprintf(d, sizeof(d), "d%07u", (unsigned)(rng() % 1000));
		v.emplace_back(k, d);
	}
	if (shape == SORTED)
		std::sort(v.begin(), v.end());
	if (shape == REVERSED)
		std::sort(v.rbegin(), v.rend());
	return v;
}

} // namespace

// Both formats with sorted duplicates: the result is std::sort's order
// of the (key, data) pairs, for every input shape.
TEST(DbSortMultiple, AgainstStdSort)
{
	PageEnv e;
	ASSERT_EQ(e.open_ret, 0);
	Handle h(e, DB_DUPSORT);
	for (Shape shape : {RANDOM, SORTED, REVERSED, EQUAL_KEYS}) {
		for (size_t n : {(size_t)0, (size_t)1, (size_t)2, (size_t)3,
		    (size_t)17, (size_t)3000}) {
			SCOPED_TRACE(std::to_string(shape) + "/" +
			    std::to_string(n));
			std::vector<Pair> v = input(shape, n);
			std::vector<Pair> want = v;
			std::sort(want.begin(), want.end());

			Bulk pk(n * 64 + 64);
			pk.terminate();
			for (const auto &p : v)
				pk.add_pair(p.first, p.second);
			ASSERT_EQ(h.dbp->sort_multiple(h.dbp, &pk.dbt, nullptr,
			    DB_MULTIPLE_KEY), 0);
			EXPECT_EQ(pk.pairs(), want);

			Bulk k(n * 32 + 32), d(n * 32 + 32);
			k.terminate();
			d.terminate();
			for (const auto &p : v) {
				k.add(p.first);
				d.add(p.second);
			}
			ASSERT_EQ(h.dbp->sort_multiple(h.dbp, &k.dbt, &d.dbt,
			    DB_MULTIPLE), 0);
			std::vector<std::string> ks = k.items(), ds = d.items();
			ASSERT_EQ(ks.size(), n);
			std::vector<Pair> got;
			for (size_t i = 0; i < n; ++i)
				got.emplace_back(ks[i], ds[i]);
			EXPECT_EQ(got, want);
		}
	}
}

// Keys alone, and a user comparison deciding the order.
TEST(DbSortMultiple, KeysAloneAndUserCompare)
{
	for (bool reverse : {false, true}) {
		SCOPED_TRACE(reverse ? "reverse compare" : "bytes");
		PageEnv e;
		ASSERT_EQ(e.open_ret, 0);
		Handle h(e, 0, reverse);
		std::vector<Pair> v = input(RANDOM, 5000);
		Bulk k(5000 * 32);
		k.terminate();
		std::vector<std::string> want;
		for (const auto &p : v) {
			k.add(p.first);
			want.push_back(p.first);
		}
		std::sort(want.begin(), want.end());
		if (reverse)
			std::reverse(want.begin(), want.end());
		ASSERT_EQ(h.dbp->sort_multiple(h.dbp, &k.dbt, nullptr,
		    DB_MULTIPLE), 0);
		EXPECT_EQ(k.items(), want);
	}
}

// A data table shorter than the key table: only that many entries are
// sorted, each key with its data; the rest stay as they were.
TEST(DbSortMultiple, ShorterDataTable)
{
	PageEnv e;
	ASSERT_EQ(e.open_ret, 0);
	Handle h(e, DB_DUPSORT);
	const char *keys[] = {"e", "d", "c", "b", "a"};
	const char *data[] = {"5", "4", "3"};
	Bulk k(512), d(512);
	k.terminate();
	d.terminate();
	for (const char *s : keys)
		k.add(s);
	for (const char *s : data)
		d.add(s);
	ASSERT_EQ(h.dbp->sort_multiple(h.dbp, &k.dbt, &d.dbt, DB_MULTIPLE),
	    0);
	EXPECT_EQ(k.items(),
	    (std::vector<std::string>{"c", "d", "e", "b", "a"}));
	EXPECT_EQ(d.items(), (std::vector<std::string>{"3", "4", "5"}));
}

TEST(DbSortMultiple, IllegalFlag)
{
	PageEnv e;
	ASSERT_EQ(e.open_ret, 0);
	Handle h(e, 0);
	Bulk k(64);
	k.terminate();
	k.add("b");
	k.add("a");
	std::vector<uint32_t> before = k.words;
	EXPECT_EQ(h.dbp->sort_multiple(h.dbp, &k.dbt, nullptr, 0), EINVAL);
	EXPECT_TRUE(e.cap.has_error("illegal flag specified to "
	    "DB->sort_multiple"));
	EXPECT_EQ(k.words, before);
}
