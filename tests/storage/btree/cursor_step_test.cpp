// Cursor steps inside and across leaf pages: a DB_NEXT or DB_PREV whose
// items do not fit the caller's buffers reports DB_BUFFER_SMALL and
// leaves the cursor where it was, and steps pass over the items that
// this cursor or another one deleted.
#include "bt_core_support.h"

using namespace btcore;

namespace {

using kvtest::key_of;

// Key i's data: longer than the small buffer for every third key.
std::string
value_of(int i)
{
	return i % 3 == 0 ? std::string(40, (char)('a' + i % 26)) :
	    std::to_string(i);
}

const int NKEYS = 200;

// NKEYS keys on 512-byte pages (a few dozen leaves).
struct Keys {
	PageEnv e;
	Tree t{e, "step.db", DB_BTREE,
	    [](DB *dbp) { EXPECT_EQ(dbp->set_pagesize(dbp, 512), 0); }};

	Keys()
	{
		EXPECT_EQ(t.open_ret, 0) << e.cap.all_errors();
		for (int i = 0; i < NKEYS; ++i)
			EXPECT_EQ(t.put(key_of(i), value_of(i)), 0);
	}
};

// A get into user buffers of klen and dlen bytes; "key=data" on success.
int
get_into(DBC *c, uint32_t op, uint32_t klen, uint32_t dlen, std::string *out)
{
	dbtest::UserBuf k(klen), d(dlen);
	int ret = c->get(c, &k.dbt, &d.dbt, op);
	if (ret == 0)
		*out = str(k.dbt) + "=" + str(d.dbt);
	return ret;
}

TEST(CursorStep, ItemsTooBigForTheBuffersKeepThePosition)
{
	struct {
		const char *name;
		uint32_t first, op;
		int start, dir;
		uint32_t klen, dlen;
	} cases[] = {
	    {"next, data too big", DB_FIRST, DB_NEXT, 0, 1, 64, 8},
	    {"prev, data too big", DB_LAST, DB_PREV, NKEYS - 1, -1, 64, 8},
	    {"next, key too big", DB_FIRST, DB_NEXT, 0, 1, 4, 64},
	};
	for (const auto &tc : cases) {
		SCOPED_TRACE(tc.name);
		Keys keys;
		DBC *c = keys.t.cursor();
		std::string out;
		ASSERT_EQ(get_into(c, tc.first, 64, 64, &out), 0);
		int at = tc.start;
		for (int n = 1; n < NKEYS; ++n) {
			int next = at + tc.dir;
			SCOPED_TRACE(next);
			bool fits = key_of(next).size() <= tc.klen &&
			    value_of(next).size() <= tc.dlen;
			int ret = get_into(c, tc.op, tc.klen, tc.dlen, &out);
			if (!fits) {
				ASSERT_EQ(ret, DB_BUFFER_SMALL);
				ASSERT_EQ(get_into(c, DB_CURRENT, 64, 64, &out),
				    0);
				ASSERT_EQ(out, key_of(at) + "=" + value_of(at));
				ASSERT_EQ(get_into(c, tc.op, 64, 64, &out), 0);
			} else {
				ASSERT_EQ(ret, 0);
			}
			ASSERT_EQ(out, key_of(next) + "=" + value_of(next));
			at = next;
		}
		EXPECT_EQ(get_into(c, tc.op, 64, 64, &out), DB_NOTFOUND);
		ASSERT_EQ(c->close(c), 0);
	}
}

TEST(CursorStep, StepsPassDeletedItems)
{
	Keys keys;
	DBC *a = keys.t.cursor(), *b = keys.t.cursor();
	std::string out;
	std::string k10 = key_of(10), k20 = key_of(20);
	ASSERT_EQ(cget(a, DB_SET, &out, &k10), 0);
	// Another cursor deletes the next two; this one its own item.
	ASSERT_EQ(keys.t.del(key_of(11)), 0);
	ASSERT_EQ(cget(b, DB_SET, &out, &k20), 0);
	ASSERT_EQ(b->del(b, 0), 0);
	ASSERT_EQ(keys.t.del(key_of(12)), 0);
	ASSERT_EQ(a->del(a, 0), 0);
	ASSERT_EQ(cget(a, DB_NEXT, &out), 0);
	EXPECT_EQ(out, key_of(13) + "=" + value_of(13));
	ASSERT_EQ(cget(a, DB_PREV, &out), 0);
	EXPECT_EQ(out, key_of(9) + "=" + value_of(9));
	// The cursor on a deleted item steps on from it both ways.
	ASSERT_EQ(cget(b, DB_PREV, &out), 0);
	EXPECT_EQ(out, key_of(19) + "=" + value_of(19));
	ASSERT_EQ(cget(b, DB_NEXT, &out), 0);
	EXPECT_EQ(out, key_of(21) + "=" + value_of(21));
	ASSERT_EQ(a->close(a), 0);
	ASSERT_EQ(b->close(b), 0);
	auto all = keys.t.scan();
	EXPECT_EQ(all.size(), (size_t)NKEYS - 4);
	for (const auto &p : all)
		EXPECT_TRUE(p.first != key_of(10) && p.first != key_of(11) &&
		    p.first != key_of(12) && p.first != key_of(20));
}

} // namespace
