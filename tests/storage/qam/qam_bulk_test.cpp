// Bulk gets of queue cursors: DB_MULTIPLE_KEY scans resumed across calls,
// pages and the wrap from UINT32_MAX to 1 (each record once, in order),
// DB_MULTIPLE from a key with (0, 0) entries for empty slots, a fill
// that stops before a record another transaction holds, and the
// refusals.
#include "qam_test_util.h"

#include <map>

using namespace dbtest;
using namespace qamtest;
using qamtest::QueueDb;

namespace {

typedef std::vector<std::pair<db_recno_t, std::string>> Records;

Records
parse_recno(DBT *d)
{
	Records out;
	void *p;
	db_recno_t r = 0;
	uint8_t *v;
	uint32_t vl = 0;
	DB_MULTIPLE_INIT(p, d);
	for (;;) {
		DB_MULTIPLE_RECNO_NEXT(p, d, r, v, vl);
		if (p == nullptr)
			break;
		out.emplace_back(r, std::string((char *)v, vl));
	}
	return out;
}

// Every record through DB_NEXT | DB_MULTIPLE_KEY calls with buffers of
// ulen bytes; *calls the number of buffers filled.
Records
scan_all(DB *dbp, DB_TXN *txn, uint32_t ulen, int *calls)
{
	Records got;
	DBC *c = nullptr;
	EXPECT_EQ(dbp->cursor(dbp, txn, &c, 0), 0);
	UserBuf b(ulen);
	db_recno_t kr = 0;
	DBT key = recno_out(&kr);
	int ret;
	*calls = 0;
	while ((ret = c->get(c, &key, &b.dbt, DB_NEXT | DB_MULTIPLE_KEY)) ==
	    0) {
		++*calls;
		Records part = parse_recno(&b.dbt);
		EXPECT_FALSE(part.empty());
		got.insert(got.end(), part.begin(), part.end());
	}
	EXPECT_EQ(ret, DB_NOTFOUND);
	EXPECT_EQ(c->close(c), 0);
	return got;
}

std::string
rec_of(db_recno_t r)
{
	char b[21];
	snprintf(b, sizeof(b), "r%-19u", (unsigned)r);
	return std::string(b, 20);
}

TEST(QueueBulk, KeyScansResumeAcrossPagesAndTheWrap)
{
	struct Case {
		db_recno_t first;	// The head before the appends.
		uint32_t ulen;
	};
	// 20-byte records, 20 a 512-byte page.
	const Case cases[] = {
		{1, 1024}, {1, 65536}, {UINT32_MAX - 45, 1024},
		{UINT32_MAX - 45, 8192},
	};
	for (const Case &cs : cases) {
		SCOPED_TRACE(testing::Message() << cs.first << "/" << cs.ulen);
		QueueDb q(20);
		ASSERT_EQ(q.open_ret, 0) << q.e.cap.all_errors();
		if (cs.first != 1)
			q.set_window(cs.first, cs.first);
		Records want;
		std::vector<db_recno_t> all;
		for (int i = 0; i < 150; ++i) {
			db_recno_t r;
			ASSERT_EQ(q.append(rec_of((db_recno_t)i), &r), 0);
			all.push_back(r);
		}
		for (size_t i = 0; i < all.size(); ++i)
			if (i % 7 == 3)
				ASSERT_EQ(q.del(all[i]), 0);
			else
				want.emplace_back(all[i], rec_of((db_recno_t)i));
		int calls = 0;
		Records got = scan_all(q.dbp, nullptr, cs.ulen, &calls);
		EXPECT_EQ(got, want);
		if (cs.ulen == 1024)
			EXPECT_GT(calls, 5);
		else
			EXPECT_LE(calls, 2);
	}
}

TEST(QueueBulk, DataOnlyFromAKeyMarksEmptySlots)
{
	QueueDb q(20);
	ASSERT_EQ(q.open_ret, 0) << q.e.cap.all_errors();
	for (db_recno_t i = 1; i <= 30; ++i) {
		db_recno_t r;
		ASSERT_EQ(q.append(rec_of(i), &r), 0);
	}
	for (db_recno_t r : {5U, 6U, 21U})
		ASSERT_EQ(q.del(r), 0);

	UserBuf b(2048);
	db_recno_t from = 3;
	DBT key = dbt_of(&from, sizeof(from));
	ASSERT_EQ(q.dbp->get(q.dbp, nullptr, &key, &b.dbt, DB_MULTIPLE), 0)
	    << q.e.cap.all_errors();
	std::vector<uint32_t> offs;
	std::vector<std::string> got = multiple_data(&b.dbt, &offs);
	// Records 3-30: two pages, an entry for every slot.
	ASSERT_EQ(got.size(), 28U);
	for (db_recno_t r = 3; r <= 30; ++r) {
		SCOPED_TRACE(r);
		const size_t i = r - 3;
		if (r == 5 || r == 6 || r == 21) {
			EXPECT_EQ(got[i], "");
			EXPECT_EQ(offs[i], 0U);
		} else
			EXPECT_EQ(got[i], rec_of(r));
	}
	// A deleted record inside the queue is no starting point.
	from = 5;
	EXPECT_EQ(q.dbp->get(q.dbp, nullptr, &key, &b.dbt, DB_MULTIPLE),
	    DB_KEYEMPTY);
}

// A fill stops before a record another transaction holds, and the next
// one returns it once that transaction has committed.
TEST(QueueBulk, FillStopsBeforeAHeldRecord)
{
	QueueDb q(20, 512, DB_AUTO_COMMIT);
	ASSERT_EQ(q.open_ret, 0) << q.e.cap.all_errors();
	for (db_recno_t i = 1; i <= 5; ++i) {
		db_recno_t r;
		ASSERT_EQ(q.append(rec_of(i), &r), 0);
	}
	DB_TXN *t = q.e.begin();
	db_recno_t r6;
	ASSERT_EQ(append_to(q.dbp, t, rec_of(6), &r6), 0);
	ASSERT_EQ(r6, 6U);

	DBC *c = nullptr;
	ASSERT_EQ(q.dbp->cursor(q.dbp, nullptr, &c, 0), 0);
	UserBuf b(4096);
	db_recno_t kr = 0;
	DBT key = recno_out(&kr);
	ASSERT_EQ(c->get(c, &key, &b.dbt, DB_FIRST | DB_MULTIPLE_KEY), 0);
	Records got = parse_recno(&b.dbt);
	ASSERT_EQ(got.size(), 5U);
	EXPECT_EQ(got.back().first, 5U);
	ASSERT_EQ(t->commit(t, 0), 0);
	ASSERT_EQ(c->get(c, &key, &b.dbt, DB_NEXT | DB_MULTIPLE_KEY), 0);
	EXPECT_EQ(parse_recno(&b.dbt), (Records{{6, rec_of(6)}}));
	EXPECT_EQ(c->get(c, &key, &b.dbt, DB_NEXT | DB_MULTIPLE_KEY),
	    DB_NOTFOUND);
	EXPECT_EQ(c->close(c), 0);
}

TEST(QueueBulk, ConsumeIntoABulkBufferIsRefused)
{
	QueueDb q(20);
	ASSERT_EQ(q.open_ret, 0) << q.e.cap.all_errors();
	db_recno_t r;
	ASSERT_EQ(q.append(rec_of(1), &r), 0);
	UserBuf b(1024);
	db_recno_t kr = 0;
	DBT key = recno_out(&kr);
	DBC *c = nullptr;
	ASSERT_EQ(q.dbp->cursor(q.dbp, nullptr, &c, 0), 0);
	for (uint32_t flag : {DB_MULTIPLE, DB_MULTIPLE_KEY}) {
		SCOPED_TRACE(flag);
		EXPECT_EQ(c->get(c, &key, &b.dbt, DB_CONSUME | flag), EINVAL);
	}
	EXPECT_EQ(c->close(c), 0);
	EXPECT_EQ(q.dbp->get(q.dbp, nullptr, &key, &b.dbt,
	    DB_CONSUME | DB_MULTIPLE), EINVAL);
	// The record is still there.
	std::string d;
	EXPECT_EQ(q.get(1, &d), 0);
}

} // namespace
