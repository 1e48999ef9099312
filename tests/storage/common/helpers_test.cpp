/*
 * Numeric arguments, the id-gap finder, logarithms, hash-table sizes,
 * shared list heads and user-copy items.
 */
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "test_env.h"

namespace {

/* The handle's err/errx methods, recording what they were given. */
std::vector<std::string> handle_reports;

// Adds the error number in brackets after the formatted text, so a recorded string shows whether a
// report came through err or errx. That is why only the 99999999999 case below expects a bracketed
// ERANGE: the minimum and maximum messages must arrive through errx.
void
record_err(const DB_ENV *, int error, const char *fmt, ...)
{
	char buf[512];
	va_list ap;
	va_start(ap, fmt);
	vsnprintf(buf, sizeof(buf), fmt, ap);
	va_end(ap);
	handle_reports.push_back(std::string(buf) + " [" +
	    std::to_string(error) + "]");
}

void
record_errx(const DB_ENV *, const char *fmt, ...)
{
	char buf[512];
	va_list ap;
	va_start(ap, fmt);
	vsnprintf(buf, sizeof(buf), fmt, ap);
	va_end(ap);
	handle_reports.push_back(buf);
}

TEST(DbGetlong, Signed)
{
	const struct {
		const char *text;
		int ret;
		long value;
		std::string handle_msg;		/* Through err/errx. */
		std::string stderr_msg;		/* Without a handle. */
	} cases[] = {
		{ "42\n", 0, 42, "", "" },
		{ "0", 0, 0, "", "" },
		{ "100", 0, 100, "", "" },
		{ "42x", EINVAL, 0, "42x: Invalid numeric argument",
		    "prog: 42x: Invalid numeric argument\n" },
		{ "", EINVAL, 0, ": Invalid numeric argument",
		    "prog: : Invalid numeric argument\n" },
		{ "101", ERANGE, 0, "101: Greater than maximum value (100)",
		    "prog: 101: Greater than maximum value (100)\n" },
		{ "-1", ERANGE, 0, "-1: Less than minimum value (0)",
		    "prog: -1: Less than minimum value (0)\n" },
		{ "99999999999", ERANGE, 0,
		    "99999999999 [" + std::to_string(ERANGE) + "]",
		    std::string("prog: 99999999999: ") + strerror(ERANGE) +
		    "\n" },
	};
	for (const auto &c : cases) {
		// A fresh handle for each case, with both reporting methods replaced, so nothing from the
		// previous case can satisfy the checks.
		TestEnv t;
		t.dbenv.err = record_err;
		t.dbenv.errx = record_errx;
		handle_reports.clear();
		// -7 lies outside the accepted range 0 to 100, so finding it afterwards proves that a
		// refused argument leaves the caller's variable alone.
		long v = -7;
		EXPECT_EQ(__db_getlong(&t.dbenv, "prog", c.text, 0, 100, &v),
		    c.ret) << c.text;
		EXPECT_EQ(v, c.ret == 0 ? c.value : -7) << c.text;
		// Success must be silent. On failure the whole vector is compared, so a second report for
		// the same argument would fail the test as well.
		if (c.handle_msg.empty())
			EXPECT_TRUE(handle_reports.empty()) << c.text;
		else
			EXPECT_EQ(handle_reports,
			    std::vector<std::string>{ c.handle_msg });

		// The same argument again without a handle: the message now goes to stderr, with the
		// program name in front and a newline at the end.
		testing::internal::CaptureStderr();
		v = -7;
		EXPECT_EQ(__db_getlong(nullptr, "prog", c.text, 0, 100, &v),
		    c.ret) << c.text;
		EXPECT_EQ(testing::internal::GetCapturedStderr(), c.stderr_msg);
	}
}

TEST(DbGetlong, Unsigned)
{
	// A max of 0 means no caller limit, as the first two rows show, yet 4294967296 is still
	// ERANGE: results are held to 32 bits even where unsigned long is wider. One trailing newline
	// is accepted and a trailing space is not.
	const struct {
		const char *text;
		unsigned long min, max;
		int ret;
		unsigned long value;
	} cases[] = {
		{ "2147483648", 0, 0, 0, 2147483648ul },
		{ "4294967295", 0, 0, 0, 4294967295ul },
		{ "4294967296", 0, 0, ERANGE, 0 },
		{ "7", 8, 0, ERANGE, 0 },
		{ "9", 0, 8, ERANGE, 0 },
		{ "8\n", 0, 8, 0, 8 },
		{ "8 ", 0, 8, EINVAL, 0 },
	};
	for (const auto &c : cases) {
		testing::internal::CaptureStderr();
		unsigned long v = 3;
		EXPECT_EQ(__db_getulong(nullptr, "prog", c.text, c.min, c.max,
		    &v), c.ret) << c.text;
		EXPECT_EQ(v, c.ret == 0 ? c.value : 3ul) << c.text;
		(void)testing::internal::GetCapturedStderr();
	}
	// Both calls share one capture, so the expected text also fixes the order of the two messages
	// and shows the limit each one names.
	testing::internal::CaptureStderr();
	unsigned long v;
	__db_getulong(nullptr, "p", "9", 0, 8, &v);
	__db_getulong(nullptr, "p", "7", 8, 0, &v);
	EXPECT_EQ(testing::internal::GetCapturedStderr(),
	    "p: 9: Greater than maximum value (8)\n"
	    "p: 7: Less than minimum value (8)\n");
}

// On return min is the id in use just below the widest gap and max is the last free id in it. With
// 10, 60 and 90 in 1..100 the widest gap is 11..59, giving 10 and 59. With 10, 20 and 50 it runs
// from 51 to 100 and on through 1..9, giving 50 and 9, so a min above max means the range wraps.
// Unsorted input must give the same answer.
TEST(DbIdGapFind, Cases)
{
	const struct {
		std::vector<uint32_t> inuse;
		uint32_t min, max;
		uint32_t new_min, new_max;
	} cases[] = {
		{ { 5 }, 1, 100, 5, 4 },
		{ { 100 }, 1, 100, 1, 99 },
		{ { 10, 20, 50 }, 1, 100, 50, 9 },
		{ { 50, 10, 20 }, 1, 100, 50, 9 },
		{ { 10, 60, 90 }, 1, 100, 10, 59 },
		{ { 90, 10, 60 }, 1, 100, 10, 59 },
		/* A tie between the inner and the wrap gap: the inner wins. */
		{ { 1, 51 }, 1, 101, 1, 50 },
		/* The first of two equal inner gaps wins. */
		{ { 10, 40, 70, 95 }, 1, 100, 10, 39 },
		/* The highest id in use is the maximum: the minimum stays. */
		{ { 2, 3, 100 }, 1, 100, 3, 99 },
		{ { 30, 100 }, 1, 100, 30, 99 },
		{ { 1, 2, 100 }, 1, 100, 2, 99 },
		/* The full 32-bit space, as the lock manager uses it. */
		{ { 0x80000000u, 0x80000005u }, 1, 0xffffffffu,
		    0x80000005u, 0x7fffffffu },
	};
	for (const auto &c : cases) {
		std::vector<uint32_t> ids = c.inuse;
		uint32_t min = c.min, max = c.max;
		__db_id_gap_find(ids.data(), (uint32_t)ids.size(), &min, &max);
		EXPECT_EQ(min, c.new_min) << ids[0];
		EXPECT_EQ(max, c.new_max) << ids[0];
		// Whichever gap was chosen, its upper end must be a free id.
		for (uint32_t id : c.inuse)
			EXPECT_NE(id, max);
	}
}

TEST(DbCeilLog2, Cases)
{
	// The logarithm rounds up: 1024 gives 10 and 1025 gives 11. Zero is accepted and gives 0.
	const struct {
		uint32_t n, log;
	} cases[] = {
		{ 0, 0 }, { 1, 0 }, { 2, 1 }, { 3, 2 }, { 4, 2 }, { 5, 3 },
		{ 1024, 10 }, { 1025, 11 }, { 0x80000000u, 31 },
	};
	for (const auto &c : cases)
		EXPECT_EQ(__db_ceil_log2(c.n), c.log) << c.n;
}

bool
is_prime(uint32_t n)
{
	if (n < 2)
		return false;
	// The divisor is 64 bits wide so that d * d cannot wrap for any 32-bit n. For the largest
	// table size, 1073741827, the loop stops after about 32768 steps.
	for (uint64_t d = 2; d * d <= n; d++)
		if (n % d == 0)
			return false;
	return true;
}

TEST(DbPrimeTableSize, BoundsAndSizes)
{
	// The steps lie at round counts, not at the primes: 8192 still gets 8191, slightly fewer
	// buckets than wanted, and 8193 moves on to 16381. Past the last step the size stays at
	// 1073741827, even for 0xffffffff.
	const struct {
		uint32_t want, size;
	} cases[] = {
		{ 0, 37 }, { 1, 37 }, { 32, 37 }, { 33, 67 }, { 8191, 8191 },
		{ 8192, 8191 }, { 8193, 16381 }, { 262144, 262147 },
		{ 262145, 393209 }, { 393217, 524287 },
		{ 805306368, 805306357 }, { 805306369, 1073741827 },
		{ 0xffffffffu, 1073741827 },
	};
	for (const auto &c : cases)
		EXPECT_EQ(__db_prime_table_size(c.want), c.size) << c.want;

	/* Every size is prime, and sizes grow with the wanted count. */
	uint32_t prev = 0;
	// Tries each power of two up to 2^30 and the point halfway to the next. Small counts share a
	// size (1 to 32 all give 37), so the order check allows equal neighbours.
	for (uint64_t want = 1; want <= 0x40000000u; want *= 2) {
		for (uint64_t w : { want, want + want / 2 }) {
			uint32_t s = __db_prime_table_size((uint32_t)w);
			EXPECT_TRUE(is_prime(s)) << s;
			EXPECT_GE(s, prev);
			prev = s;
		}
	}
}

TEST(DbShashBuckets, EmptyHeads)
{
	// One head more than is initialized: the fifth keeps its 0x5a filler, which shows that the
	// loop stops at the given count.
	DB_SHLIST_HEAD heads[5];
	memset(heads, 0x5a, sizeof(heads));
	__db_shash_buckets_init(heads, 4);
	for (int i = 0; i < 4; i++) {
		EXPECT_EQ(heads[i].stqh_first, -1);
		EXPECT_EQ(heads[i].stqh_last, 0);
	}
	EXPECT_EQ(heads[4].stqh_first, 0x5a5a5a5a5a5a5a5a);
}

/* The application's copy callback: fills with a pattern or fails. */
int usercopy_calls;
// Nonzero makes the callback return this value before it touches the buffer.
int usercopy_fail;

int
usercopy(DBT *dbt, uint32_t off, void *buf, uint32_t len, uint32_t dir)
{
	// Counted before the failure check, so a failing call still shows up as one call.
	usercopy_calls++;
	EXPECT_EQ(off, 0u);
	EXPECT_EQ(len, dbt->size);
	EXPECT_EQ(dir, 1u);
	if (usercopy_fail != 0)
		return usercopy_fail;
	memset(buf, 'u', len);
	return 0;
}

TEST(DbtUsercopy, CopiesAndFrees)
{
	// The callback runs only for an item that has the flag, a nonzero size and no data yet; the
	// other rows succeed with zero calls. A callback error is passed back and must leave data
	// null.
	const struct {
		uint32_t flags, size;
		bool has_data;
		int fail;
		int ret;
		int calls;
		bool copied;
	} cases[] = {
		{ DB_DBT_USERCOPY, 8, false, 0, 0, 1, true },
		{ DB_DBT_USERCOPY, 8, false, EIO, EIO, 1, false },
		{ DB_DBT_USERCOPY, 8, true, 0, 0, 0, false },
		{ DB_DBT_USERCOPY, 0, false, 0, 0, 0, false },
		{ 0, 8, false, 0, 0, 0, false },
	};
	for (const auto &c : cases) {
		TestEnv t;
		t.env.dbt_usercopy = usercopy;
		usercopy_calls = 0;
		usercopy_fail = c.fail;
		char own[8] = "mine";
		DBT dbt{};
		dbt.flags = c.flags;
		dbt.size = c.size;
		dbt.data = c.has_data ? own : nullptr;

		EXPECT_EQ(__dbt_usercopy(&t.env, &dbt), c.ret);
		EXPECT_EQ(usercopy_calls, c.calls);
		if (c.copied) {
			ASSERT_NE(dbt.data, nullptr);
			EXPECT_EQ(memcmp(dbt.data, "uuuuuuuu", 8), 0);
		} else {
			EXPECT_EQ(dbt.data, c.has_data ? own : nullptr);
		}
		// Only memory that __dbt_usercopy attached is given back here; in the has_data row data
		// points at the local array own.
		if (c.copied) {
			__dbt_userfree(&t.env, &dbt, nullptr, nullptr);
			EXPECT_EQ(dbt.data, nullptr);
		}
	}
	// A null item is accepted, even without an environment, and counts as success.
	EXPECT_EQ(__dbt_usercopy(nullptr, nullptr), 0);
}

} // namespace
