/*
 * The cipher method and the checksums as the engine uses them: the AES
 * hooks, initialisation vectors, key derivation, checksum verification,
 * cipher selection and the metadata-page check.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "../common/test_env.h"
#include "hex.h"
#include "crypto/crypto_int.h"

namespace {

/* An environment whose handle holds a password and an AES cipher. */
struct CipherEnv : TestEnv {
	// The same pointer is stored in env.crypto_handle, and the destructor leaves its release to
	// __crypto_env_teardown, so it must not be used once that has run.
	DB_CIPHER *cipher = nullptr;

	// A null passwd leaves the environment without password or MAC key. With choose false the
	// algorithm stays pending, so that a test can make the selection itself or let the metadata
	// check do it.
	explicit CipherEnv(const char *passwd, bool choose = true)
	{
		set_errcall();
		if (passwd != nullptr) {
			EXPECT_EQ(__os_strdup(&env, passwd, &dbenv.passwd), 0);
			// The length counts the terminating NUL, so "pw" gives 3; key derivation covers that
			// byte too.
			dbenv.passwd_len = strlen(passwd) + 1;
		}
		EXPECT_EQ(__os_calloc(&env, 1, sizeof(DB_CIPHER), &cipher), 0);
		env.crypto_handle = cipher;
		// The MAC key is derived whether or not an algorithm is chosen, from the same bytes and
		// length as the environment holds.
		if (passwd != nullptr)
			__db_mac_key_derive(dbenv.passwd, dbenv.passwd_len,
			    cipher->mac_key);
		if (choose)
			EXPECT_EQ(__crypto_cipher_select(&env, cipher,
			    CIPHER_ALG_AES, 1), 0);
		else
			F_SET(cipher, CIPHER_ALG_PENDING);
	}
	~CipherEnv()
	{
		// Teardown has to succeed on an environment already torn down as well, because the
		// Refusals test calls it once before this destructor does.
		EXPECT_EQ(__crypto_env_teardown(&env), 0);
		EXPECT_EQ(env.crypto_handle, nullptr);
		// The state of the vector generator hangs off the environment, not the cipher, and is
		// freed separately.
		__os_free(&env, env.mt_state);
	}

	int encrypt(void *iv, uint8_t *data, size_t len)
	{
		return cipher->encrypt(&env, cipher->cipher_state, iv, data, len);
	}
	int decrypt(void *iv, uint8_t *data, size_t len)
	{
		return cipher->decrypt(&env, cipher->cipher_state, iv, data, len);
	}
};

// Byte i is seed + 31 * i modulo 256, so seed 3 gives 3, 34, 65 and so on. As 31 is odd, the bytes
// repeat only after 256, and neighbouring cipher blocks differ.
std::vector<uint8_t>
pattern(size_t len, uint8_t seed)
{
	std::vector<uint8_t> v(len);
	for (size_t i = 0; i < len; i++)
		v[i] = (uint8_t)(seed + i * 31);
	return v;
}

TEST(AesMethod, PadLength)
{
	// The pad is what brings a length up to the next multiple of 16: 36 needs 12 to reach 48. A
	// length that is already a multiple, zero included, needs none, not a whole block.
	const struct {
		size_t len;
		unsigned int pad;
	} cases[] = {
		{ 0, 0 }, { 1, 15 }, { 15, 1 }, { 16, 0 }, { 17, 15 }, { 36, 12 },
		{ 4096, 0 },
	};
	CipherEnv e("pw");
	for (const auto &c : cases)
		EXPECT_EQ(e.cipher->adj_size(c.len), c.pad) << c.len;
}

TEST(AesMethod, RoundTripsWithFreshVectors)
{
	CipherEnv e("secret");
	// The hooks take whole 16-byte blocks only. 448 is the size of the area that MetaPage
	// encrypts.
	for (size_t len : { 0, 16, 48, 448, 4096 }) {
		const std::vector<uint8_t> plain = pattern(len, (uint8_t)len);
		std::vector<uint8_t> a = plain, b = plain;
		uint8_t iva[DB_IV_BYTES], ivb[DB_IV_BYTES], none[1];
		// data() of an empty vector may be null, and the hooks refuse a null data pointer, so the
		// empty case points at a dummy byte instead.
		uint8_t *pa = len == 0 ? none : a.data();
		uint8_t *pb = len == 0 ? none : b.data();

		/* Even an empty area gets a fresh vector. */
		ASSERT_EQ(e.encrypt(iva, pa, len), 0) << len;
		ASSERT_EQ(e.encrypt(ivb, pb, len), 0) << len;
		EXPECT_NE(memcmp(iva, ivb, DB_IV_BYTES), 0) << len;
		if (len > 0) {
			EXPECT_NE(a, plain);
			// Text and key are the same for both copies, so only the differing vectors can make
			// the ciphertexts differ.
			EXPECT_NE(a, b);
		}
		// Each copy needs the vector that its own encryption returned.
		ASSERT_EQ(e.decrypt(iva, pa, len), 0);
		ASSERT_EQ(e.decrypt(ivb, pb, len), 0);
		EXPECT_EQ(a, plain);
		EXPECT_EQ(b, plain);
	}
}

TEST(AesMethod, BadArgumentsChangeNothing)
{
	CipherEnv e("secret");
	const std::vector<uint8_t> plain = pattern(32, 1);
	std::vector<uint8_t> buf = plain;
	uint8_t iv[DB_IV_BYTES] = {};
	// Each row spoils one argument and keeps the others valid: two lengths that are not multiples
	// of 16, then a null state, vector and data pointer.
	const struct {
		void *state;
		void *iv;
		uint8_t *data;
		size_t len;
	} cases[] = {
		{ e.cipher->cipher_state, iv, buf.data(), 17 },
		{ e.cipher->cipher_state, iv, buf.data(), 31 },
		{ nullptr, iv, buf.data(), 16 },
		{ e.cipher->cipher_state, nullptr, buf.data(), 16 },
		{ e.cipher->cipher_state, iv, nullptr, 16 },
	};
	for (const auto &c : cases) {
		EXPECT_EQ(e.cipher->encrypt(&e.env, c.state, c.iv, c.data,
		    c.len), EINVAL);
		EXPECT_EQ(e.cipher->decrypt(&e.env, c.state, c.iv, c.data,
		    c.len), EINVAL);
		// The compare follows both calls, so a refusal has to come before the first byte is
		// written, in either direction.
		EXPECT_EQ(buf, plain);
	}
	// These refusals are reported by the return value alone, with no message to the error
	// callback.
	EXPECT_TRUE(e.rec.errcalls.empty());
}

TEST(AesMethod, VectorsHaveNoZeroWord)
{
	CipherEnv e("secret");
	std::set<std::string> seen;
	for (int i = 0; i < 5000; i++) {
		// The vector is drawn as 32-bit words, and the rule holds for each word, not just for the
		// vector as a whole.
		uint32_t iv[DB_IV_BYTES / 4];
		ASSERT_EQ(__db_iv_generate(&e.env, iv), 0);
		for (uint32_t w : iv)
			ASSERT_NE(w, 0u);
		seen.insert(hex((uint8_t *)iv, sizeof(iv)));
	}
	// The set drops duplicates, so a full count means that no vector came up twice.
	EXPECT_EQ(seen.size(), 5000u);
}

/* Two environments started together draw different vectors. */
TEST(AesMethod, GeneratorsAreSeededApart)
{
	// Both environments are alive at once and share a password, so nothing but the seeding can set
	// their vectors apart.
	CipherEnv a("secret"), b("secret");
	uint32_t iva[4], ivb[4];
	ASSERT_EQ(__db_iv_generate(&a.env, iva), 0);
	ASSERT_EQ(__db_iv_generate(&b.env, ivb), 0);
	EXPECT_NE(memcmp(iva, ivb, sizeof(iva)), 0);
}

/*
 * The generator is seeded from the system's random source, once: a source
 * that fails makes the first vector fail with its error, and a generator
 * once seeded asks the source no more.
 */
TEST(AesMethod, GeneratorIsSeededFromTheSystemRandomSource)
{
	CipherEnv e("secret");
	uint32_t iv[4];
	// The fault hits the first call to the random source and no later one. It is set after the
	// environment is built, so that the first vector is what meets it.
	__os_fault_set(DB_OS_FAULT_RANDOM, 1, 1, EIO);
	EXPECT_EQ(__db_iv_generate(&e.env, iv), EIO);
	EXPECT_EQ(__os_fault_hits(DB_OS_FAULT_RANDOM), 1u);
	ASSERT_EQ(e.rec.errcalls.size(), 1u);
	EXPECT_NE(e.rec.errcalls[0].second.find(
	    "unable to seed the IV generator"), std::string::npos);
	// The failed seeding must not count as done: the next vector has to try again, and this time
	// it succeeds.
	for (int i = 0; i < 3; ++i)
		EXPECT_EQ(__db_iv_generate(&e.env, iv), 0);
	// One call failed and one seeded the generator; the second and third vectors after that added
	// none.
	EXPECT_EQ(__os_fault_calls(DB_OS_FAULT_RANDOM), 2u);
	// The fault table is not tied to an environment, so it would carry over into later tests if
	// left set.
	__os_fault_clear();
}

/*
 * The key depends on the whole password and on its terminating NUL: a
 * key derived without the NUL does not decrypt what was written.
 */
TEST(AesMethod, KeyDerivationCoversThePasswordAndItsNul)
{
	CipherEnv writer("secret");
	const std::vector<uint8_t> plain = pattern(64, 9);
	std::vector<uint8_t> buf = plain;
	uint8_t iv[DB_IV_BYTES];
	ASSERT_EQ(writer.encrypt(iv, buf.data(), buf.size()), 0);

	// The writer's key comes from "secret" with length 7. The other rows drop the NUL, change the
	// last letter at the same length, and add a letter.
	const struct {
		const char *passwd;
		size_t len;
		bool reads;
	} cases[] = {
		{ "secret", 7, true },
		{ "secret", 6, false },
		{ "secreT", 7, false },
		{ "secrets", 8, false },
	};
	for (const auto &c : cases) {
		// The key made from "x" is replaced at once by the direct derivation, which lets a row
		// pass a length the constructor would never use, such as 6 for "secret".
		CipherEnv reader("x");
		ASSERT_EQ(__aes_key_derive(&reader.env,
		    (AES_CIPHER_STATE *)reader.cipher->cipher_state,
		    c.passwd, c.len), 0);
		std::vector<uint8_t> copy = buf;
		// CBC without padding cannot tell a wrong key from the right one, so decryption returns 0
		// either way and only the compare shows the difference.
		ASSERT_EQ(reader.decrypt(iv, copy.data(), copy.size()), 0);
		EXPECT_EQ(copy == plain, c.reads) << c.passwd << " " << c.len;
	}
}

TEST(AesMethod, InitNeedsAPassword)
{
	// Selection is held back here because the constructor expects its own selection to succeed,
	// which it cannot without a password.
	CipherEnv e(nullptr, false);
	EXPECT_EQ(__crypto_cipher_select(&e.env, e.cipher, CIPHER_ALG_AES, 1),
	    EINVAL);
	// The pending flag is cleared even though the selection failed.
	EXPECT_FALSE(F_ISSET(e.cipher, CIPHER_ALG_PENDING));
}

TEST(AesMethod, ErrorReportWords)
{
	// Codes -1 to -9 have their own text, with -5 using the general one; codes outside that range,
	// such as -10 and the positive 3, fall back to the same text as -5.
	const struct {
		int status;
		const char *msg;
	} cases[] = {
		{ -1, "AES key direction is invalid" },
		{ -2, "AES key material not of correct length" },
		{ -3, "AES key passwd not valid" },
		{ -4, "AES cipher in wrong state (not initialized)" },
		{ -5, "AES error unrecognized" },
		{ -6, "AES bad block length" },
		{ -7, "AES cipher instance is invalid" },
		{ -8, "AES data contents are invalid" },
		{ -9, "AES unknown error" },
		{ -10, "AES error unrecognized" },
		{ 3, "AES error unrecognized" },
	};
	for (const auto &c : cases) {
		// A fresh environment for each row keeps the count of recorded messages at exactly one.
		TestEnv t;
		t.set_errcall();
		__aes_error_report(&t.env, c.status);
		ASSERT_EQ(t.rec.errcalls.size(), 1u);
		EXPECT_EQ(t.rec.errcalls[0].second, c.msg);
	}
}

TEST(CipherSelect, Cases)
{
	{
		TestEnv t;
		t.set_errcall();
		EXPECT_EQ(__crypto_cipher_select(&t.env, nullptr,
		    CIPHER_ALG_AES, 0), EINVAL);
		EXPECT_EQ(t.rec.errcalls.at(0).second,
		    "No cipher structure given");
	}
	{
		/* An unknown algorithm panics the environment. */
		CipherEnv e("pw", false);
		// The panic is recorded in the region, so it has to be attached before the selection that
		// causes it.
		e.attach_region();
		EXPECT_EQ(__crypto_cipher_select(&e.env, e.cipher, 2, 1),
		    DB_RUNRECOVERY);
		EXPECT_EQ(e.regenv.panic, 1u);
	}
}

TEST(MacKey, DependsOnEveryPasswordByte)
{
	uint8_t base[DB_MAC_KEY], other[DB_MAC_KEY];
	// Lengths include the NUL, hence 9 for eight letters. The variants change the last letter, the
	// first letter's case, leave out the NUL, or add a character.
	__db_mac_key_derive("password", 9, base);
	const struct {
		const char *passwd;
		size_t len;
	} variants[] = {
		{ "passwore", 9 }, { "Password", 9 }, { "password", 8 },
		{ "password1", 10 },
	};
	for (const auto &v : variants) {
		__db_mac_key_derive(v.passwd, v.len, other);
		EXPECT_NE(memcmp(base, other, DB_MAC_KEY), 0) << v.passwd;
	}
	// The buffer still holds the last variant's key, so equality here shows that derivation gives
	// the same key for the same password each time.
	__db_mac_key_derive("password", 9, other);
	EXPECT_EQ(memcmp(base, other, DB_MAC_KEY), 0);
}

/*
 * Page checksums, both forms: the checksum lies inside the page it
 * covers, at offset 20.
 */
TEST(ChecksumVerify, Pages)
{
	CipherEnv e("pw");
	for (int is_hmac : { 0, 1 }) {
		const uint8_t *key = is_hmac ? e.cipher->mac_key : nullptr;
		// Key and cipher go together with the form: the plain checksum must get a null cipher, as
		// verification refuses a mix with EINVAL.
		const DB_CIPHER *cipher = is_hmac ? e.cipher : nullptr;
		size_t sum_len = is_hmac ? DB_HMAC_CHKSUM : DB_PLAIN_CHKSUM;
		std::vector<uint8_t> page = pattern(512, 3);
		uint8_t *sum = page.data() + 20;

		// The checksum's place holds pattern bytes at this point, so a later match also shows that
		// those stale bytes do not enter the sum.
		__db_checksum_compute(nullptr, page.data(), page.size(), key,
		    sum);
		// The copy must be taken before verification, which zeroes the checksum inside the page
		// and would leave nothing to verify against in the damage cases.
		std::vector<uint8_t> good = page;
		EXPECT_EQ(__db_checksum_verify(&e.env, nullptr, cipher, sum,
		    page.data(), page.size(), is_hmac), 0);
		/* The checksum's place is left zeroed. */
		for (size_t i = 0; i < sum_len; i++)
			EXPECT_EQ(sum[i], 0);

		// One bit is flipped at the page's first and last bytes and at the bytes directly before
		// and after the checksum, where an error in the skipped range would show.
		for (size_t at : { (size_t)0, (size_t)19, (size_t)20 + sum_len,
		    (size_t)511 }) {
			page = good;
			page[at] ^= 0x40;
			EXPECT_EQ(__db_checksum_verify(&e.env, nullptr, cipher,
			    page.data() + 20, page.data(), page.size(),
			    is_hmac), -1) << at;
		}
	}
	EXPECT_TRUE(e.rec.errcalls.empty());
}

TEST(ChecksumVerify, FormAndCipherMustAgree)
{
	CipherEnv e("pw");
	// The zeroed checksum does not matter: a mismatch of form and cipher gives EINVAL, where a
	// wrong sum would give -1.
	uint8_t data[32] = {}, sum[DB_HMAC_CHKSUM] = {};
	const struct {
		const DB_CIPHER *cipher;
		int is_hmac;
		const char *msg;
	} cases[] = {
		{ nullptr, 1, "Encrypted checksum: no encryption key specified" },
		{ e.cipher, 0, "Unencrypted checksum with a supplied encryption key" },
	};
	for (const auto &c : cases) {
		e.rec.errcalls.clear();
		EXPECT_EQ(__db_checksum_verify(&e.env, nullptr, c.cipher, sum,
		    data, sizeof(data), c.is_hmac), EINVAL);
		ASSERT_EQ(e.rec.errcalls.size(), 1u);
		EXPECT_EQ(e.rec.errcalls[0].second, c.msg);
	}
}

/*
 * Log records: summed with the header's fields, or without them (the
 * second attempt); anything else fails.
 */
TEST(ChecksumVerify, LogRecords)
{
	CipherEnv e("pw");
	for (int is_hmac : { 0, 1 }) {
		const uint8_t *key = is_hmac ? e.cipher->mac_key : nullptr;
		const DB_CIPHER *cipher = is_hmac ? e.cipher : nullptr;
		const std::vector<uint8_t> rec = pattern(100, 5);
		const struct {
			bool with_header_fields;
			bool damage;
			int expect;
		} cases[] = {
			{ true, false, 0 },
			{ false, false, 0 },
			{ true, true, -1 },
			{ false, true, -1 },
		};
		for (const auto &c : cases) {
			/* prev offset, length, checksum area. */
			uint8_t hdr[8 + DB_HMAC_CHKSUM] = {};
			uint32_t prev = 0x1234, len = (uint32_t)rec.size();
			memcpy(hdr, &prev, 4);
			memcpy(hdr + 4, &len, 4);
			// With a header and no output pointer, the sum covers the header's fields and is
			// stored in the header itself. Without a header, the caller names the place, here
			// offset 8, behind the two 4-byte fields.
			if (c.with_header_fields)
				__db_checksum_compute(hdr, rec.data(),
				    rec.size(), key, nullptr);
			else
				__db_checksum_compute(nullptr, rec.data(),
				    rec.size(), key, hdr + 8);
			std::vector<uint8_t> data = rec;
			if (c.damage)
				data[50] ^= 1;
			// Verification gets the header in all four rows and is not told how the sum was made,
			// so the rows without header fields pass only through the second attempt.
			EXPECT_EQ(__db_checksum_verify(&e.env, hdr, cipher,
			    hdr + 8, data.data(), data.size(), is_hmac),
			    c.expect) << is_hmac << c.with_header_fields;
		}
	}
}

/* A 512-byte metadata page as the page-out path writes it. */
struct MetaPage {
	// The magic number stands twice, in clear at offset 12 and inside the encrypted area at 460.
	// The password is judged by whether the second copy decrypts to match the first.
	uint8_t b[512] = {};

	MetaPage(uint32_t magic, uint32_t version, uint8_t alg)
	{
		memcpy(b + 12, &magic, 4);
		memcpy(b + 16, &version, 4);
		b[24] = alg;
		memcpy(b + 460, &magic, 4);
		// The filler stops short of the magic at 460. Each byte holds its own offset modulo 256,
		// so offset 100 reads 100 once decrypted.
		for (int i = 64; i < 460; i++)
			b[i] = (uint8_t)i;
	}
	void encrypt(CipherEnv &e)
	{
		uint8_t iv[DB_IV_BYTES];
		ASSERT_EQ(e.encrypt(iv, b + 64, 448), 0);
		// The vector is stored last, as it must stay readable and 476 lies within the encrypted
		// range 64 to 511. CBC decrypts a block from itself and the one before, so overwriting
		// from 476 on does not disturb the magic in block 448 to 463.
		memcpy(b + 476, iv, DB_IV_BYTES);
	}
};

const uint32_t BTREE_MAGIC = 0x053162;
const uint32_t HASH_MAGIC = 0x061561;

TEST(MetaCheck, EncryptedDatabases)
{
	/* Right password: decrypted in place, flags set on the handle. */
	{
		CipherEnv e("pw");
		MetaPage m(BTREE_MAGIC, 9, CIPHER_ALG_AES);
		m.encrypt(e);
		uint32_t crypto_magic;
		memcpy(&crypto_magic, m.b + 460, 4);
		EXPECT_NE(crypto_magic, BTREE_MAGIC);
		uint32_t flags = 0;
		EXPECT_EQ(__crypto_meta_check_flags(&e.env, &flags, m.b, 1), 0);
		memcpy(&crypto_magic, m.b + 460, 4);
		EXPECT_EQ(crypto_magic, BTREE_MAGIC);
		EXPECT_EQ(m.b[100], 100);
		EXPECT_EQ(flags, (uint32_t)(DB_AM_ENCRYPT | DB_AM_CHKSUM));
	}
	/* Wrong password. */
	{
		// The passwords differ only in case, which is enough to turn the magic at 460 into other
		// bytes. The null flags pointer is accepted.
		CipherEnv writer("pw"), reader("pW");
		MetaPage m(BTREE_MAGIC, 9, CIPHER_ALG_AES);
		m.encrypt(writer);
		EXPECT_EQ(__crypto_meta_check_flags(&reader.env, nullptr, m.b,
		    1), EINVAL);
		EXPECT_EQ(reader.rec.errcalls.at(0).second, "Invalid password");
	}
	/* A pending algorithm is taken from the page and keys derived. */
	{
		// The reader knows the password but has no algorithm yet, so success depends on the
		// algorithm byte at offset 24 of the page.
		CipherEnv writer("pw"), reader("pw", false);
		MetaPage m(BTREE_MAGIC, 9, CIPHER_ALG_AES);
		m.encrypt(writer);
		EXPECT_EQ(__crypto_meta_check_flags(&reader.env, nullptr, m.b,
		    1), 0);
		EXPECT_EQ(reader.cipher->algorithm, CIPHER_ALG_AES);
		EXPECT_FALSE(F_ISSET(reader.cipher, CIPHER_ALG_PENDING));
	}
}

TEST(MetaCheck, Refusals)
{
	// These pages are never encrypted; the outcome rests on the header in clear, the handle's
	// flags and whether the environment has a cipher. Algorithm 1 without a cipher is refused for
	// a btree page but passes for a version 5 hash page.
	const struct {
		bool env_cipher;
		uint32_t flags;
		uint32_t magic, version;
		uint8_t alg;
		int expect;
		const char *msg;
	} cases[] = {
		{ false, 0, BTREE_MAGIC, 9, 1, EINVAL,
		    "Encrypted database: no encryption flag specified" },
		{ true, DB_AM_ENCRYPT, BTREE_MAGIC, 9, 0, EINVAL,
		    "Unencrypted database with a supplied encryption key" },
		{ true, 0, BTREE_MAGIC, 9, 7, EINVAL,
		    "Database encrypted using a different algorithm" },
		/* Old hash pages pass whatever their flags. */
		{ false, 0, HASH_MAGIC, 5, 1, 0, nullptr },
		{ true, DB_AM_ENCRYPT, HASH_MAGIC, 4, 0, 0, nullptr },
		{ false, 0, BTREE_MAGIC, 9, 0, 0, nullptr },
	};
	for (const auto &c : cases) {
		CipherEnv e("pw");
		// Teardown sets the crypto handle to null, which is how the check sees an environment
		// without encryption.
		if (!c.env_cipher) {
			EXPECT_EQ(__crypto_env_teardown(&e.env), 0);
		}
		MetaPage m(c.magic, c.version, c.alg);
		uint32_t flags = c.flags;
		EXPECT_EQ(__crypto_meta_check_flags(&e.env, &flags, m.b, 0),
		    c.expect) << c.msg;
		if (c.msg != nullptr)
			EXPECT_EQ(e.rec.errcalls.at(0).second, c.msg);
		else
			EXPECT_TRUE(e.rec.errcalls.empty());
	}
}

} // namespace
