/*
 * Known-answer tests of the primitives: AES (FIPS-197, SP 800-38A CBC),
 * SHA-1 (FIPS 180-1), HMAC-SHA1 (RFC 2202), the 4-byte checksum, and the
 * MT19937 generator against the standard library's.
 */
#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "../common/test_env.h"
#include "hex.h"
#include "crypto/crypto_int.h"

namespace {

const char *const fips_plain = "00112233445566778899aabbccddeeff";

TEST(Aes, Fips197Blocks)
{
	const struct {
		int bits;
		const char *key, *plain, *cipher;
	} cases[] = {
		{ 128, "000102030405060708090a0b0c0d0e0f", fips_plain,
		    "69c4e0d86a7b0430d8cdb78070b4c55a" },
		{ 192, "000102030405060708090a0b0c0d0e0f1011121314151617",
		    fips_plain, "dda97ca4864cdfe06eaf70a0ec0d7191" },
		{ 256, "000102030405060708090a0b0c0d0e0f"
		    "101112131415161718191a1b1c1d1e1f", fips_plain,
		    "8ea2b7ca516745bfeafc49904b496089" },
		{ 128, "2b7e151628aed2a6abf7158809cf4f3c",
		    "3243f6a8885a308d313198a2e0370734",
		    "3925841d02dc09fbdc118597196a0b32" },
	};
	// Each direction needs its own key instance. The decryption input is the block just produced,
	// so the last check is a true round trip of the encryption result.
	for (const auto &c : cases) {
		AES_KEY_INSTANCE enc, dec;
		std::vector<uint8_t> key = unhex(c.key), in = unhex(c.plain);
		uint8_t out[16], back[16];
		ASSERT_EQ(__db_aes_key_setup(&enc, AES_DIR_ENCRYPT, c.bits,
		    key.data()), AES_STATUS_OK);
		ASSERT_EQ(__db_aes_key_setup(&dec, AES_DIR_DECRYPT, c.bits,
		    key.data()), AES_STATUS_OK);
		__db_aes_encrypt_block(&enc, in.data(), out);
		EXPECT_EQ(hex(out, 16), c.cipher) << c.bits;
		__db_aes_decrypt_block(&dec, out, back);
		EXPECT_EQ(hex(back, 16), c.plain) << c.bits;
	}
}

// Four blocks with the same buffer as input and output. CBC decryption XORs each block with the
// ciphertext block before it, so an in-place decrypt must keep that block before overwriting it.
TEST(Aes, Sp80038aCbc128InPlace)
{
	std::vector<uint8_t> key = unhex("2b7e151628aed2a6abf7158809cf4f3c");
	std::vector<uint8_t> iv = unhex("000102030405060708090a0b0c0d0e0f");
	const std::string plain =
	    "6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51"
	    "30c81c46a35ce411e5fbc1191a0a52eff69f2445df4f9b17ad2b417be66c3710";
	const std::string cipher =
	    "7649abac8119b246cee98e9b12e9197d5086cb9b507219ee95db113a917678b2"
	    "73bed6b8e3c1743b7116e69e222295163ff1caa1681fac09120eca307586e1a7";
	AES_KEY_INSTANCE enc, dec;
	AES_CIPHER_INSTANCE c;
	ASSERT_EQ(__db_aes_key_setup(&enc, AES_DIR_ENCRYPT, 128, key.data()), 1);
	ASSERT_EQ(__db_aes_key_setup(&dec, AES_DIR_DECRYPT, 128, key.data()), 1);

	std::vector<uint8_t> buf = unhex(plain);
	ASSERT_EQ(__db_aes_cipher_setup(&c, AES_MODE_CBC, iv.data()), 1);
	// The length goes in as bytes, and a successful call returns the number of bytes processed.
	EXPECT_EQ(__db_aes_block_encrypt(&c, &enc, buf.data(), buf.size(),
	    buf.data()), 64);
	EXPECT_EQ(hex(buf), cipher);

	// Decryption must start from the same vector as encryption did, so the cipher instance is set
	// up again first.
	ASSERT_EQ(__db_aes_cipher_setup(&c, AES_MODE_CBC, iv.data()), 1);
	EXPECT_EQ(__db_aes_block_decrypt(&c, &dec, buf.data(), buf.size(),
	    buf.data()), 64);
	EXPECT_EQ(hex(buf), plain);
}

TEST(Aes, LayerStatusCodes)
{
	AES_KEY_INSTANCE enc, dec;
	AES_CIPHER_INSTANCE c;
	uint8_t key[32] = {}, block[32] = {};

	EXPECT_EQ(__db_aes_key_setup(nullptr, AES_DIR_ENCRYPT, 128, key),
	    AES_BAD_KEY_INSTANCE);
	EXPECT_EQ(__db_aes_key_setup(&enc, 7, 128, key), AES_BAD_KEY_DIR);
	EXPECT_EQ(__db_aes_key_setup(&enc, AES_DIR_ENCRYPT, 64, key),
	    AES_BAD_KEY_MAT);
	EXPECT_EQ(__db_aes_cipher_setup(&c, AES_MODE_CFB1, nullptr),
	    AES_BAD_CIPHER_MODE);

	// The calls above were all refused, so both keys and the cipher are set up properly here; the
	// states refused below then come from the key argument alone.
	ASSERT_EQ(__db_aes_key_setup(&enc, AES_DIR_ENCRYPT, 128, key), 1);
	ASSERT_EQ(__db_aes_key_setup(&dec, AES_DIR_DECRYPT, 128, key), 1);
	ASSERT_EQ(__db_aes_cipher_setup(&c, AES_MODE_CBC, nullptr), 1);
	/* A key built for the other direction, or no key at all. */
	EXPECT_EQ(__db_aes_block_encrypt(&c, &dec, block, 16, block),
	    AES_BAD_CIPHER_STATE);
	EXPECT_EQ(__db_aes_block_decrypt(&c, &enc, block, 16, block),
	    AES_BAD_CIPHER_STATE);
	EXPECT_EQ(__db_aes_block_encrypt(&c, nullptr, block, 16, block),
	    AES_BAD_CIPHER_STATE);
	// An empty input is no error: zero bytes are processed and zero is returned.
	EXPECT_EQ(__db_aes_block_encrypt(&c, &enc, block, 0, block), 0);
}

// One-shot digest through the incremental calls, in the order init, update, final. Note that final
// takes the digest first and the state second.
std::string
sha1_hex(const void *p, size_t len)
{
	SHA1_STATE ctx;
	uint8_t d[DB_SHA1_DIGEST];
	__db_sha1_init(&ctx);
	__db_sha1_update(&ctx, p, len);
	__db_sha1_final(d, &ctx);
	return hex(d, sizeof(d));
}

TEST(Sha1, Fips1801Vectors)
{
	// The lengths matter: 56 bytes leave no room for the padding byte and 8-byte length in one
	// 64-byte block, so a second is needed, and a million bytes are exactly 15625 blocks, so the
	// padding fills a block of its own.
	const std::string million(1000000, 'a');
	const struct {
		std::string in;
		const char *digest;
	} cases[] = {
		{ "", "da39a3ee5e6b4b0d3255bfef95601890afd80709" },
		{ "abc", "a9993e364706816aba3e25717850c26c9cd0d89d" },
		{ "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
		    "84983e441c3bd26ebaae4aa1f95129e5e54670f1" },
		{ million, "34aa973cd4c4daa4f61eeb2bdbad27316534016f" },
	};
	for (const auto &c : cases)
		EXPECT_EQ(sha1_hex(c.in.data(), c.in.size()), c.digest)
		    << c.in.size();
}

/* Any split of the input into updates gives the one-shot digest. */
TEST(Sha1, IncrementalUpdates)
{
	std::string in;
	for (int i = 0; i < 200; i++)
		in += (char)(i * 7 + 3);
	const std::string whole = sha1_hex(in.data(), in.size());
	// Cuts the 200 bytes at a and b into three updates. Empty pieces occur too, for example both
	// leading ones at a = b = 0 and the last one at a = 26, b = 200, and the cuts fall before,
	// inside and after block boundaries.
	for (size_t a = 0; a <= in.size(); a += 13)
		for (size_t b = a; b <= in.size(); b += 29) {
			SHA1_STATE ctx;
			uint8_t d[DB_SHA1_DIGEST];
			__db_sha1_init(&ctx);
			__db_sha1_update(&ctx, in.data(), a);
			__db_sha1_update(&ctx, in.data() + a, b - a);
			__db_sha1_update(&ctx, in.data() + b, in.size() - b);
			__db_sha1_final(d, &ctx);
			ASSERT_EQ(hex(d, sizeof(d)), whole) << a << " " << b;
			/* The state is wiped once the digest is out. */
			const uint8_t *raw = (const uint8_t *)&ctx;
			for (size_t i = 0; i < sizeof(ctx); i++)
				ASSERT_EQ(raw[i], 0);
		}
}

TEST(HmacSha1, Rfc2202)
{
	/* The cases whose keys fit the 20-byte MAC key (zero-padded). */
	const struct {
		std::string key;
		std::string data;
		const char *mac;
	} cases[] = {
		{ std::string(20, '\x0b'), "Hi There",
		    "b617318655057264e28bc0b6fb378c8ef146be00" },
		{ "Jefe", "what do ya want for nothing?",
		    "effcdf6ae5eb2fa2d27416d5f184df9c259a7c79" },
		{ std::string(20, '\xaa'), std::string(50, '\xdd'),
		    "125d7342b9ac11cd91a39af48aa17b4f63f175d3" },
		{ std::string(20, '\x0c'), "Test With Truncation",
		    "4c1a03424b55e07fe7f27be1d58bb9324a9a5a04" },
	};
	for (const auto &c : cases) {
		uint8_t key[DB_MAC_KEY] = {}, mac[DB_HMAC_CHKSUM];
		// The key array starts as zeros, so "Jefe" is followed by 16 zero bytes. HMAC itself pads
		// short keys with zeros, so the published result still holds. A case with a key longer
		// than DB_MAC_KEY would overrun the array.
		memcpy(key, c.key.data(), c.key.size());
		__db_hmac_sha1(key, c.data.data(), c.data.size(), mac);
		EXPECT_EQ(hex(mac, sizeof(mac)), c.mac) << c.data;
	}
}

// Passing no MAC key selects the 4-byte sum. With a header the result is stored in the header at
// byte 8 and not in sum, so it is fetched from there before being read as an integer.
uint32_t
plain_checksum(const std::string &s, void *hdr = nullptr)
{
	uint8_t sum[4];
	uint32_t v;
	__db_checksum_compute(hdr, s.data(), s.size(), nullptr, sum);
	if (hdr != nullptr)
		memcpy(sum, (uint8_t *)hdr + 8, 4);
	memcpy(&v, sum, 4);
	return v;
}

TEST(Checksum, FourByteHash)
{
	// Each step multiplies by 33 and adds the next byte: for "abc", 97 * 33 + 98 = 3299, then 3299
	// * 33 + 99 = 108966.
	const struct {
		std::string in;
		uint32_t sum;
	} cases[] = {
		{ "", 0 },
		{ "a", 97 },
		{ "abc", 108966 },
		/* Past the eight-at-a-time loop, with a tail. */
		{ "abcdefghijk", 3190681570u },
	};
	for (const auto &c : cases)
		EXPECT_EQ(plain_checksum(c.in), c.sum) << c.in;

	/* A log header's previous offset and length are XORed in. */
	uint32_t hdr[7] = { 0x100, 3, 0, 0, 0, 0, 0 };
	EXPECT_EQ(plain_checksum("abc", hdr), 108966u ^ 0x100u ^ 3u);
}

/*
 * Long inputs take the block-at-a-time path where the processor has it:
 * every length around its block and page sizes, at every alignment, must
 * give the byte-at-a-time recurrence's value.
 */
TEST(Checksum, FourByteHashOfLongInputsIsTheRecurrence)
{
	// The fixed seed keeps the data, and so any failure, repeatable.
	std::mt19937 rng(7);
	// The 64 spare bytes cover the furthest read: offset 7 plus length 8211 ends at 8218, so
	// substr never returns a shortened string.
	std::string buf(8192 + 64, '\0');
	for (auto &c : buf)
		c = (char)rng();
	std::vector<size_t> lens;
	for (size_t n = 0; n <= 300; ++n)
		lens.push_back(n);
	// Gives the lengths 4076 to 4115 and 8172 to 8211, on both sides of each size.
	for (size_t n : {4096, 8192})
		for (size_t d = 0; d < 40; ++d)
			lens.push_back(n - 20 + d);
	for (size_t off = 0; off < 8; ++off)
		for (size_t n : lens) {
			std::string s = buf.substr(off, n);
			uint32_t h = 0;
			// Bytes are taken as unsigned, so 0x80 and above add 128 to 255 and never a negative
			// value; the sum wraps modulo 2^32.
			for (unsigned char c : s)
				h = h * 33 + c;
			ASSERT_EQ(plain_checksum(s), h) << n << " at " << off;
		}
}

/* The 1998 generator's stream equals the standard library's from the same state. */
TEST(Mt19937, MatchesTheStandardGenerator)
{
	for (uint32_t seed : { 1u, 4357u, 0xdeadbeefu }) {
		uint32_t mt[DB_MT_N];
		int mti;
		__db_mt_seed(seed, mt, &mti);
		// An index of DB_MT_N means that no seeded word is left to hand out, so the first draw has
		// to regenerate the array.
		EXPECT_EQ(mti, DB_MT_N);

		// The state is copied as text, the words followed by the position, and not seeded a second
		// time, so the test compares the generators' output and not their seeding.
		std::stringstream ss;
		for (int i = 0; i < DB_MT_N; i++)
			ss << mt[i] << ' ';
		ss << DB_MT_N;
		std::mt19937 ref;
		ss >> ref;
		ASSERT_FALSE(ss.fail());
		// 3000 draws use up the 624-word state several times, so regeneration is compared as well
		// as the output step.
		for (int i = 0; i < 3000; i++)
			ASSERT_EQ(__db_mt_genrand(mt, &mti), ref()) << i;
	}
}

TEST(Mt19937DeathTest, ZeroSeedIsRefused)
{
	// This style runs the death test in a freshly started process, which does not depend on
	// forking while other threads exist.
	testing::FLAGS_gtest_death_test_style = "threadsafe";
	uint32_t mt[DB_MT_N];
	int mti;
	// The pattern is the asserted expression as printed, so rewording that assertion in
	// __db_mt_seed breaks this test.
	EXPECT_DEATH(__db_mt_seed(0, mt, &mti), "\"seed != 0\"");
}

TEST(Mt19937, OsSeedsAreNonZeroAndDiffer)
{
	// Both start at zero, so a call that reports success without storing a seed is caught below.
	uint32_t a = 0, b = 0;
	ASSERT_EQ(__db_mt_os_seed(&a), 0);
	ASSERT_EQ(__db_mt_os_seed(&b), 0);
	EXPECT_NE(a, 0u);
	EXPECT_NE(b, 0u);
	/* Two seeds from the same instant: equal once in 2^32. */
	EXPECT_NE(a, b);
}

} // namespace
