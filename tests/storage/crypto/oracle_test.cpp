/*
 * Differential tests against OpenSSL on random inputs: AES-128-CBC in
 * both directions, SHA-1 and HMAC-SHA1 must agree byte for byte.
 */
#include <gtest/gtest.h>

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/sha.h>

#include <random>
#include <vector>

#include "../common/test_env.h"
#include "hex.h"
#include "crypto/crypto_int.h"

namespace {

std::vector<uint8_t>
random_bytes(std::mt19937_64 &rng, size_t len)
{
	// Each byte uses up one 64-bit draw and keeps its low 8 bits. The order of calls therefore
	// fixes the data, and a constant seed reproduces it.
	std::vector<uint8_t> v(len);
	for (auto &b : v)
		b = (uint8_t)rng();
	return v;
}

std::vector<uint8_t>
openssl_cbc(bool enc, const uint8_t *key, const uint8_t *iv,
    const std::vector<uint8_t> &in)
{
	// EVP_CipherUpdate may need room for one block beyond its input; the resize at the end cuts
	// off what was not used.
	std::vector<uint8_t> out(in.size() + 16);
	int n = 0, m = 0;
	EVP_CIPHER_CTX *ctx = EVP_CIPHER_CTX_new();
	EXPECT_EQ(EVP_CipherInit_ex(ctx, EVP_aes_128_cbc(), nullptr, key, iv,
	    enc ? 1 : 0), 1);
	// With padding on, OpenSSL would append a block when encrypting, and the result could not
	// match the engine's, which keeps the length. Input must then be a multiple of 16, or the
	// final call fails.
	EVP_CIPHER_CTX_set_padding(ctx, 0);
	EXPECT_EQ(EVP_CipherUpdate(ctx, out.data(), &n, in.data(),
	    (int)in.size()), 1);
	EXPECT_EQ(EVP_CipherFinal_ex(ctx, out.data() + n, &m), 1);
	EVP_CIPHER_CTX_free(ctx);
	out.resize((size_t)(n + m));
	return out;
}

/* Runs a test body with the processor's instructions and without. */
struct BothPaths : testing::TestWithParam<int> {
	// The switch applies to the whole process, so the setting found at the start is kept and put
	// back for the tests that follow.
	int saved = 1;
	void SetUp() override { saved = __db_crypto_hw_set(GetParam()); }
	void TearDown() override { __db_crypto_hw_set(saved); }
};

INSTANTIATE_TEST_SUITE_P(Hw, BothPaths, testing::Values(1, 0),
    [](const testing::TestParamInfo<int> &i) {
	    return std::string(i.param ? "Instructions" : "Portable");
    });

TEST_P(BothPaths, Aes128Cbc)
{
	std::mt19937_64 rng(20261226);
	for (int round = 0; round < 300; round++) {
		std::vector<uint8_t> key = random_bytes(rng, 16);
		std::vector<uint8_t> iv = random_bytes(rng, 16);
		// Lengths run from 0 to 299 blocks, that is up to 4784 bytes, with the empty input
		// included.
		size_t len = 16 * (rng() % 300);
		std::vector<uint8_t> plain = random_bytes(rng, len);

		AES_KEY_INSTANCE enc, dec;
		AES_CIPHER_INSTANCE c;
		// These routines return 1 for success, unlike the engine's hooks, which return 0; the
		// block calls return the number of bytes done.
		ASSERT_EQ(__db_aes_key_setup(&enc, AES_DIR_ENCRYPT, 128,
		    key.data()), 1);
		ASSERT_EQ(__db_aes_key_setup(&dec, AES_DIR_DECRYPT, 128,
		    key.data()), 1);

		std::vector<uint8_t> ours = plain;
		ASSERT_EQ(__db_aes_cipher_setup(&c, AES_MODE_CBC, iv.data()), 1);
		// Input and output are the same buffer, so the in-place use is what gets compared with
		// OpenSSL.
		ASSERT_EQ(__db_aes_block_encrypt(&c, &enc, ours.data(), len,
		    ours.data()), (int)len);
		ASSERT_EQ(hex(ours), hex(openssl_cbc(true, key.data(),
		    iv.data(), plain))) << round;

		/* Decrypt OpenSSL's ciphertext of other random data. */
		std::vector<uint8_t> other = random_bytes(rng, len);
		std::vector<uint8_t> theirs = openssl_cbc(true, key.data(),
		    iv.data(), other);
		// The cipher instance is set up again so that chaining starts from the original vector and
		// not from where the encryption left it.
		ASSERT_EQ(__db_aes_cipher_setup(&c, AES_MODE_CBC, iv.data()), 1);
		ASSERT_EQ(__db_aes_block_decrypt(&c, &dec, theirs.data(), len,
		    theirs.data()), (int)len);
		ASSERT_EQ(theirs, other) << round;
	}
}

/*
 * The engine's own hook, decrypted by OpenSSL with the IV the hook
 * returned, under the key the hook derived (SHA-1 based, recomputed here
 * from the schedule's first round key).
 */
TEST_P(BothPaths, EncryptHookIsPlainCbc)
{
	TestEnv t;
	DB_CIPHER *cipher = nullptr;
	ASSERT_EQ(__os_calloc(&t.env, 1, sizeof(DB_CIPHER), &cipher), 0);
	ASSERT_EQ(__os_strdup(&t.env, "oracle", &t.dbenv.passwd), 0);
	// Six letters and the NUL.
	t.dbenv.passwd_len = 7;
	t.env.crypto_handle = cipher;
	ASSERT_EQ(__crypto_cipher_select(&t.env, cipher, CIPHER_ALG_AES, 1), 0);

	/* AES-128's first four round-key words are the key itself. */
	AES_CIPHER_STATE *st = (AES_CIPHER_STATE *)cipher->cipher_state;
	uint8_t key[16];
	for (int i = 0; i < 16; i++)
		key[i] = (uint8_t)(st->encrypt_ki.rk[i / 4] >> (24 - 8 * (i % 4)));

	std::mt19937_64 rng(7);
	for (int round = 0; round < 50; round++) {
		size_t len = 16 * (1 + rng() % 64);
		std::vector<uint8_t> plain = random_bytes(rng, len), buf = plain;
		uint8_t iv[DB_IV_BYTES];
		ASSERT_EQ(cipher->encrypt(&t.env, cipher->cipher_state, iv,
		    buf.data(), len), 0);
		ASSERT_EQ(openssl_cbc(false, key, iv, buf), plain);
	}
	EXPECT_EQ(__crypto_env_teardown(&t.env), 0);
	__os_free(&t.env, t.env.mt_state);
}

TEST_P(BothPaths, Sha1AndHmacSha1)
{
	std::mt19937_64 rng(42);
	for (int round = 0; round < 500; round++) {
		// The first 200 rounds take each length from 0 to 199, which crosses SHA-1's 64-byte block
		// and the 56-byte limit for its padding several times; later rounds go up to 19999.
		size_t len = round < 200 ? (size_t)round : rng() % 20000;
		std::vector<uint8_t> data = random_bytes(rng, len);
		std::vector<uint8_t> key = random_bytes(rng, DB_MAC_KEY);

		uint8_t ours[20], theirs[20];
		SHA1_STATE ctx;
		__db_sha1_init(&ctx);
		__db_sha1_update(&ctx, data.data(), len);
		__db_sha1_final(ours, &ctx);
		SHA1(data.data(), len, theirs);
		ASSERT_EQ(hex(ours, 20), hex(theirs, 20)) << len;

		unsigned int mlen = 0;
		// No key length is passed, since the key is taken to be DB_MAC_KEY bytes long; OpenSSL has
		// to be told.
		__db_hmac_sha1(key.data(), data.data(), len, ours);
		HMAC(EVP_sha1(), key.data(), DB_MAC_KEY, data.data(), len,
		    theirs, &mlen);
		ASSERT_EQ(mlen, 20u);
		ASSERT_EQ(hex(ours, 20), hex(theirs, 20)) << len;
	}
}

/* Every key size, both directions, ECB and CBC: the two paths agree. */
TEST(HwPaths, AgreeOnRandomInput)
{
	std::mt19937_64 rng(99);
	int saved = __db_crypto_hw_set(1);
	for (int round = 0; round < 200; round++) {
		// Rounds cycle through 128, 192 and 256 bits while the mode alternates, so any six rounds
		// in a row cover all combinations.
		int bits = 128 + 64 * (round % 3);
		int mode = round % 2 ? AES_MODE_CBC : AES_MODE_ECB;
		std::vector<uint8_t> key = random_bytes(rng, 32);
		std::vector<uint8_t> iv = random_bytes(rng, 16);
		size_t len = 16 * (rng() % 40);
		std::vector<uint8_t> in = random_bytes(rng, len);
		// The arrays are indexed by the hardware setting: 1 for the processor's instructions, 0
		// for the portable code.
		std::vector<uint8_t> out[2];
		std::vector<uint8_t> back[2];
		std::string digest[2];
		for (int hw : { 1, 0 }) {
			// The path is switched before the keys are set up, so that schedule and cipher run
			// under the same setting.
			__db_crypto_hw_set(hw);
			AES_KEY_INSTANCE enc, dec;
			AES_CIPHER_INSTANCE c;
			__db_aes_key_setup(&enc, AES_DIR_ENCRYPT, bits, key.data());
			__db_aes_key_setup(&dec, AES_DIR_DECRYPT, bits, key.data());
			out[hw] = in;
			__db_aes_cipher_setup(&c, mode, iv.data());
			__db_aes_block_encrypt(&c, &enc, out[hw].data(), len,
			    out[hw].data());
			back[hw] = out[hw];
			__db_aes_cipher_setup(&c, mode, iv.data());
			__db_aes_block_decrypt(&c, &dec, back[hw].data(), len,
			    back[hw].data());

			uint8_t d[20];
			SHA1_STATE ctx;
			__db_sha1_init(&ctx);
			// Hashing in two parts makes the first leave an incomplete block to carry over: 160
			// bytes are split into 53 and 107.
			__db_sha1_update(&ctx, in.data(), len / 3);
			__db_sha1_update(&ctx, in.data() + len / 3,
			    len - len / 3);
			__db_sha1_final(d, &ctx);
			digest[hw] = hex(d, 20);
		}
		ASSERT_EQ(out[0], out[1]) << round;
		// Agreement between the paths would not reveal an error they share, so each result is also
		// checked against the input.
		ASSERT_EQ(back[0], in) << round;
		ASSERT_EQ(back[1], in) << round;
		ASSERT_EQ(digest[0], digest[1]) << round;
	}
	__db_crypto_hw_set(saved);
}

} // namespace
