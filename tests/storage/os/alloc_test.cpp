/*
 * Private memory: block layout, fills and guard, the allocation hooks and
 * the application allocators, failure paths.
 */
#include "os_test.h"

using namespace ostest;

namespace {

std::vector<size_t> hook_sizes;
int hook_frees;
void *hook_malloc(size_t n) { hook_sizes.push_back(n); return malloc(n); }
void *hook_realloc(void *p, size_t n)
{
	hook_sizes.push_back(n);
	return realloc(p, n);
}
void hook_free(void *p) { ++hook_frees; free(p); }

int app_mallocs;
void *app_malloc(size_t n) { ++app_mallocs; return malloc(n); }
void *null_malloc(size_t) { return nullptr; }
void *null_realloc(void *, size_t) { return nullptr; }

uint64_t stored_len(void *p)
{
	uint64_t len;
	memcpy(&len, (uint8_t *)p - 8, sizeof(len));
	return len;
}

class AllocTest : public EnvTest {
protected:
	void TearDown() override
	{
		db_env_set_func_malloc(nullptr);
		db_env_set_func_realloc(nullptr);
		db_env_set_func_free(nullptr);
		hook_sizes.clear();
		hook_frees = 0;
		app_mallocs = 0;
		EnvTest::TearDown();
	}
};

}  // namespace

/*
 * The hook is asked for the caller's size (0 counting as 1) plus 9, the
 * header stores that length, the caller's bytes read 0xdb and the guard
 * sits at the end; calloc gives zeros.
 */
TEST_F(AllocTest, LayoutFillAndHooks)
{
	struct {
		size_t size, total;
	} cases[] = { { 0, 10 }, { 1, 10 }, { 7, 16 }, { 100, 109 },
	    { 4096, 4105 } };

	db_env_set_func_malloc(hook_malloc);
	db_env_set_func_free(hook_free);
	for (const auto &c : cases) {
		SCOPED_TRACE(c.size);
		uint8_t *p;
		hook_sizes.clear();
		ASSERT_EQ(__os_malloc(&env_, c.size, &p), 0);
		ASSERT_EQ(hook_sizes.size(), 1u);
		EXPECT_EQ(hook_sizes[0], c.total);
		EXPECT_EQ(stored_len(p), c.total);
		size_t n = c.size == 0 ? 1 : c.size;
		for (size_t i = 0; i < n; ++i)
			ASSERT_EQ(p[i], 0xdb) << i;
		EXPECT_EQ(p[n], 0xdb);		/* the guard */
		__os_free(&env_, p);

		ASSERT_EQ(__os_calloc(&env_, 1, c.size, &p), 0);
		for (size_t i = 0; i < c.size; ++i)
			ASSERT_EQ(p[i], 0) << i;
		__os_free(&env_, p);
	}
	EXPECT_EQ(hook_frees, 2 * (int)(sizeof(cases) / sizeof(cases[0])));
	__os_free(&env_, nullptr);		/* does nothing */
	EXPECT_EQ(hook_frees, 2 * (int)(sizeof(cases) / sizeof(cases[0])));
}

TEST_F(AllocTest, ReallocKeepsContentsAndGuard)
{
	char *p = nullptr;

	db_env_set_func_realloc(hook_realloc);
	ASSERT_EQ(__os_realloc(&env_, 5, &p), 0);	/* NULL: a malloc */
	EXPECT_EQ(stored_len(p), 14u);
	memcpy(p, "abcde", 5);
	ASSERT_EQ(__os_realloc(&env_, 5000, &p), 0);
	ASSERT_EQ(hook_sizes.size(), 1u);
	EXPECT_EQ(hook_sizes[0], 5009u);
	EXPECT_EQ(memcmp(p, "abcde", 5), 0);
	EXPECT_EQ((uint8_t)p[5000], 0xdb);
	ASSERT_EQ(__os_realloc(&env_, 2, &p), 0);	/* shrink */
	EXPECT_EQ(memcmp(p, "ab", 2), 0);
	EXPECT_EQ((uint8_t)p[2], 0xdb);
	__os_free(&env_, p);

	char *s;
	ASSERT_EQ(__os_strdup(&env_, "hello", &s), 0);
	EXPECT_STREQ(s, "hello");
	EXPECT_EQ(stored_len(s), 15u);
	__os_free(&env_, s);
}

/*
 * A failed system allocation returns the error, reports the byte count
 * asked of the allocator, and leaves the caller's pointer: NULL for a
 * malloc, the old valid block for a realloc.
 */
TEST_F(AllocTest, FailuresReportAndKeepBlocks)
{
	void *p = (void *)1;

	__os_fault_set(DB_OS_FAULT_ALLOC, 1, 1, ENOMEM);
	EXPECT_EQ(__os_malloc(&env_, 100, &p), ENOMEM);
	EXPECT_EQ(p, nullptr);
	EXPECT_TRUE(has_line(errors(), "malloc: 109: ")) << errors().size();

	char *q;
	ASSERT_EQ(__os_malloc(&env_, 4, &q), 0);
	memcpy(q, "keep", 4);
	char *old = q;
	__os_fault_set(DB_OS_FAULT_ALLOC, 1, 1, ENOMEM);
	EXPECT_EQ(__os_realloc(&env_, 1000, &q), ENOMEM);
	EXPECT_EQ(q, old);
	EXPECT_EQ(memcmp(q, "keep", 4), 0);
	EXPECT_TRUE(has_line(errors(), "realloc: 1009: "));
	__os_free(&env_, q);

	/* A count * size that wraps is refused, not truncated. */
	EXPECT_EQ(__os_calloc(&env_, SIZE_MAX / 2, 4, &p), ENOMEM);
	EXPECT_EQ(p, nullptr);
	EXPECT_EQ(__os_malloc(&env_, SIZE_MAX - 3, &p), ENOMEM);
	EXPECT_EQ(p, nullptr);
}

/*
 * Application-owned memory: the environment's allocator first, then the
 * hook, then the C library; no header.
 */
TEST_F(AllocTest, ApplicationFamilyChoosesAllocator)
{
	void *p;

	db_env_set_func_malloc(hook_malloc);
	dbenv_.app_malloc = app_malloc;
	ASSERT_EQ(__os_umalloc(&env_, 0, &p), 0);
	EXPECT_EQ(app_mallocs, 1);
	EXPECT_TRUE(hook_sizes.empty());
	__os_ufree(&env_, p);

	dbenv_.app_malloc = nullptr;
	ASSERT_EQ(__os_umalloc(&env_, 30, &p), 0);
	ASSERT_EQ(hook_sizes.size(), 1u);
	EXPECT_EQ(hook_sizes[0], 30u);		/* no header added */
	__os_ufree(&env_, p);

	ASSERT_EQ(__os_umalloc(nullptr, 8, &p), 0);
	EXPECT_EQ(hook_sizes.size(), 2u);
	__os_ufree(nullptr, p);

	dbenv_.app_malloc = null_malloc;
	p = (void *)1;
	EXPECT_EQ(__os_umalloc(&env_, 8, &p), ENOMEM);
	EXPECT_EQ(p, nullptr);
	EXPECT_TRUE(has_line(errors(),
	    "user-specified malloc function returned NULL"));
}

/* A failed __os_urealloc leaves the caller its block, on every path. */
TEST_F(AllocTest, FailedUreallocKeepsCallersBlock)
{
	void *p;

	ASSERT_EQ(__os_umalloc(&env_, 16, &p), 0);
	memcpy(p, "0123456789abcdef", 16);
	void *old = p;

	dbenv_.app_realloc = null_realloc;
	EXPECT_EQ(__os_urealloc(&env_, 64, &p), ENOMEM);
	EXPECT_EQ(p, old);
	EXPECT_TRUE(has_line(errors(),
	    "User-specified realloc function returned NULL"));

	dbenv_.app_realloc = nullptr;
	__os_fault_set(DB_OS_FAULT_ALLOC, 1, 1, ENOMEM);
	EXPECT_EQ(__os_urealloc(&env_, 64, &p), ENOMEM);
	EXPECT_EQ(p, old);
	EXPECT_EQ(memcmp(p, "0123456789abcdef", 16), 0);

	ASSERT_EQ(__os_urealloc(&env_, 64, &p), 0);
	EXPECT_EQ(memcmp(p, "0123456789abcdef", 16), 0);
	__os_ufree(&env_, p);

	p = nullptr;				/* NULL: a umalloc */
	ASSERT_EQ(__os_urealloc(&env_, 4, &p), 0);
	EXPECT_NE(p, nullptr);
	__os_ufree(&env_, p);
}

TEST_F(AllocTest, CopyBytesIgnoresAlignment)
{
	char src[16] = "unaligned-copy!", dst[16] = {};
	EXPECT_EQ(__os_copy_bytes(dst + 1, src + 3, 9), dst + 1);
	EXPECT_EQ(memcmp(dst + 1, src + 3, 9), 0);
}

using AllocDeathTest = AllocTest;

/* A one-byte overrun is caught when the block is freed or resized. */
TEST_F(AllocDeathTest, OverrunAbortsOnFreeAndRealloc)
{
	GTEST_FLAG_SET(death_test_style, "threadsafe");
	dbenv_.errcall = nullptr;		/* report on stderr */
	F_SET(&env_, ENV_NO_OUTPUT_SET);
	EXPECT_DEATH({
		char *p;
		(void)__os_malloc(&env_, 8, &p);
		p[8] = 'x';
		__os_free(&env_, p);
	}, "Guard byte incorrect during free");
	EXPECT_DEATH({
		char *p;
		(void)__os_malloc(&env_, 3, &p);
		p[3] = 0;
		(void)__os_realloc(&env_, 100, &p);
	}, "Guard byte incorrect during free");
}
