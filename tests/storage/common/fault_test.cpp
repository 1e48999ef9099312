/*
 * Allocation failures of the message buffer and of user-copy items: each leaves its
 * object as it was and returns the allocator's error, and the next call
 * works.
 */
#include <gtest/gtest.h>

#include "test_env.h"

namespace {

struct FaultGuard {
	~FaultGuard() { __os_fault_clear(); }
};

void
fail_next_alloc()
{
	__os_fault_set(DB_OS_FAULT_ALLOC, 1, 1, ENOMEM);
}

TEST(AllocFaults, MessageBufferKeepsItsText)
{
	FaultGuard g;
	TestEnv t;
	t.set_errcall();
	t.set_msgcall();
	DB_MSG_BUFFER mb;
	DB_MSGBUF_INIT(&mb);
	__db_msgbuf_append(&t.env, &mb, "ab");
	size_t cap = mb.capacity;

	fail_next_alloc();
	__db_msgbuf_append(&t.env, &mb, "%s", std::string(400, 'x').c_str());
	EXPECT_STREQ(mb.start, "ab");
	EXPECT_EQ(mb.end - mb.start, 2);
	EXPECT_EQ(mb.capacity, cap);

	__db_msgbuf_append(&t.env, &mb, "%s", "cd");
	EXPECT_STREQ(mb.start, "abcd");
	DB_MSGBUF_FLUSH(&t.env, &mb);
	EXPECT_EQ(t.rec.msgcalls.back(), "abcd");
}

int copies;

int
count_copy(DBT *, uint32_t, void *, uint32_t, uint32_t)
{
	copies++;
	return 0;
}

TEST(AllocFaults, UserCopyItem)
{
	FaultGuard g;
	TestEnv t;
	t.set_errcall();
	t.env.dbt_usercopy = count_copy;
	DBT dbt{};
	dbt.flags = DB_DBT_USERCOPY;
	dbt.size = 32;

	fail_next_alloc();
	EXPECT_EQ(__dbt_usercopy(&t.env, &dbt), ENOMEM);
	EXPECT_EQ(dbt.data, nullptr);
	EXPECT_EQ(copies, 0);
	EXPECT_EQ(__dbt_usercopy(&t.env, &dbt), 0);
	EXPECT_NE(dbt.data, nullptr);
	__dbt_userfree(&t.env, nullptr, nullptr, &dbt);
	EXPECT_EQ(dbt.data, nullptr);
}

} // namespace
