/*
 * Allocation failures of the generator and cipher states: each leaves its
 * object as it was and returns the allocator's error, and the next call
 * works.
 */
#include <gtest/gtest.h>

#include "../common/test_env.h"
#include "crypto/crypto_int.h"

namespace {

struct FaultGuard {
	~FaultGuard() { __os_fault_clear(); }
};

void
fail_next_alloc()
{
	__os_fault_set(DB_OS_FAULT_ALLOC, 1, 1, ENOMEM);
}

TEST(AllocFaults, GeneratorStateAndCipherState)
{
	FaultGuard g;
	TestEnv t;
	t.set_errcall();
	uint32_t iv[4] = { 7, 7, 7, 7 };

	fail_next_alloc();
	EXPECT_EQ(__db_iv_generate(&t.env, iv), ENOMEM);
	EXPECT_EQ(t.env.mt_state, nullptr);
	EXPECT_EQ(__db_iv_generate(&t.env, iv), 0);
	EXPECT_NE(t.env.mt_state, nullptr);
	__os_free(&t.env, t.env.mt_state);
	t.env.mt_state = nullptr;

	DB_CIPHER cipher{};
	fail_next_alloc();
	EXPECT_EQ(__crypto_cipher_select(&t.env, &cipher, CIPHER_ALG_AES, 0),
	    ENOMEM);
	EXPECT_EQ(cipher.cipher_state, nullptr);
	EXPECT_EQ(__crypto_cipher_select(&t.env, &cipher, CIPHER_ALG_AES, 0), 0);
	EXPECT_NE(cipher.cipher_state, nullptr);
	EXPECT_EQ(cipher.close(&t.env, cipher.cipher_state), 0);
}

} // namespace
