/*
 * crypto/rijndael/rijndael.cpp --
 *	The AES block cipher as published in FIPS-197, with 32-bit lookup
 *	tables, and the key/cipher-instance interface of rijndael.h with ECB
 *	and CBC modes.
 *
 *	The tables are computed at compile time from the definitions: the
 *	S-box is the multiplicative inverse in GF(2^8) (modulus x^8 + x^4 +
 *	x^3 + x + 1) followed by the affine map, and each round table combines
 *	one S-box output with one column of MixColumns (or InvMixColumns).
 *	State words and round-key words are big-endian: byte 0 of a column is
 *	the word's top byte.
 *
 *	Decryption uses the equivalent inverse cipher: its schedule is the
 *	encryption schedule in reverse round order with InvMixColumns applied
 *	to every round key but the first and the last.
 *
 *	On processors with AES-NI the rounds run on those instructions
 *	instead; they take the same two schedules (as bytes, rkb), so both
 *	paths give identical results.  CBC decryption works on four blocks at
 *	once there, since its blocks do not depend on each other.
 */
#include "kdb_int.h"

#include <limits.h>

#if defined(__x86_64__)
#include <immintrin.h>
#define AES_HW_X86 1
#endif

namespace {

/* Multiplication in GF(2^8). */
constexpr uint8_t
gf_mul(uint8_t a, uint8_t b)
{
	uint8_t p = 0;
	for (int i = 0; i < 8; i++) {
		if (b & 1)
			p ^= a;
		uint8_t hi = a & 0x80;
		a = (uint8_t)(a << 1);
		if (hi)
			a ^= 0x1b;
		b >>= 1;
	}
	return p;
}

constexpr uint8_t
gf_inv(uint8_t a)
{
	/* a^254 is the inverse of a; 0 maps to 0. */
	uint8_t r = 1;
	uint8_t base = a;
	for (int e = 254; e != 0; e >>= 1) {
		if (e & 1)
			r = gf_mul(r, base);
		base = gf_mul(base, base);
	}
	return a == 0 ? 0 : r;
}

constexpr uint8_t
rotl8(uint8_t x, int n)
{
	return (uint8_t)((x << n) | (x >> (8 - n)));
}

constexpr uint8_t
sbox_entry(uint8_t x)
{
	uint8_t b = gf_inv(x);
	return (uint8_t)(b ^ rotl8(b, 1) ^ rotl8(b, 2) ^ rotl8(b, 3) ^
	    rotl8(b, 4) ^ 0x63);
}

struct Tables {
	uint8_t s[256];		/* S-box */
	uint8_t si[256];	/* inverse S-box */
	uint32_t te[4][256];	/* SubBytes + MixColumns, one per byte row */
	uint32_t td[4][256];	/* InvSubBytes + InvMixColumns */
	uint32_t rcon[10];
};

constexpr uint32_t
ror32(uint32_t x, int n)
{
	return (x >> n) | (x << (32 - n));
}

constexpr Tables
make_tables()
{
	Tables t{};
	for (int i = 0; i < 256; i++) {
		t.s[i] = sbox_entry((uint8_t)i);
		t.si[t.s[i]] = (uint8_t)i;
	}
	for (int i = 0; i < 256; i++) {
		uint8_t s = t.s[i];
		uint32_t e = ((uint32_t)gf_mul(s, 2) << 24) |
		    ((uint32_t)s << 16) | ((uint32_t)s << 8) |
		    (uint32_t)gf_mul(s, 3);
		uint8_t si = t.si[i];
		uint32_t d = ((uint32_t)gf_mul(si, 14) << 24) |
		    ((uint32_t)gf_mul(si, 9) << 16) |
		    ((uint32_t)gf_mul(si, 13) << 8) |
		    (uint32_t)gf_mul(si, 11);
		for (int r = 0; r < 4; r++) {
			t.te[r][i] = r == 0 ? e : ror32(e, 8 * r);
			t.td[r][i] = r == 0 ? d : ror32(d, 8 * r);
		}
	}
	uint8_t rc = 1;
	for (int i = 0; i < 10; i++) {
		t.rcon[i] = (uint32_t)rc << 24;
		rc = gf_mul(rc, 2);
	}
	return t;
}

constexpr Tables T = make_tables();

static_assert(T.s[0x00] == 0x63 && T.s[0x53] == 0xed && T.si[0x63] == 0x00,
    "S-box does not match its definition");

inline uint32_t
get_u32(const uint8_t *p)
{
	return ((uint32_t)p[0] << 24) | ((uint32_t)p[1] << 16) |
	    ((uint32_t)p[2] << 8) | (uint32_t)p[3];
}

inline void
put_u32(uint8_t *p, uint32_t v)
{
	p[0] = (uint8_t)(v >> 24);
	p[1] = (uint8_t)(v >> 16);
	p[2] = (uint8_t)(v >> 8);
	p[3] = (uint8_t)v;
}

inline uint32_t
sub_word(uint32_t w)
{
	return ((uint32_t)T.s[w >> 24] << 24) |
	    ((uint32_t)T.s[(w >> 16) & 0xff] << 16) |
	    ((uint32_t)T.s[(w >> 8) & 0xff] << 8) |
	    (uint32_t)T.s[w & 0xff];
}

/* FIPS-197 key expansion; returns the number of rounds. */
int
expand_key(uint32_t *w, const uint8_t *key, int nk)
{
	int nr = nk + 6;
	int total = 4 * (nr + 1);

	for (int i = 0; i < nk; i++)
		w[i] = get_u32(key + 4 * i);
	for (int i = nk; i < total; i++) {
		uint32_t temp = w[i - 1];
		if (i % nk == 0)
			temp = sub_word((temp << 8) | (temp >> 24)) ^
			    T.rcon[i / nk - 1];
		else if (nk > 6 && i % nk == 4)
			temp = sub_word(temp);
		w[i] = w[i - nk] ^ temp;
	}
	return nr;
}

/* Turn an encryption schedule into the equivalent inverse cipher's. */
void
invert_schedule(uint32_t *rk, int nr)
{
	for (int i = 0, j = 4 * nr; i < j; i += 4, j -= 4)
		for (int k = 0; k < 4; k++) {
			uint32_t tmp = rk[i + k];
			rk[i + k] = rk[j + k];
			rk[j + k] = tmp;
		}
	for (int i = 4; i < 4 * nr; i++) {
		uint32_t w = rk[i];
		rk[i] = T.td[0][T.s[w >> 24]] ^
		    T.td[1][T.s[(w >> 16) & 0xff]] ^
		    T.td[2][T.s[(w >> 8) & 0xff]] ^
		    T.td[3][T.s[w & 0xff]];
	}
}

inline void
encrypt_words(const AES_KEY_INSTANCE *key, uint32_t s[4])
{
	const uint32_t *rk = key->rk;
	uint32_t s0 = s[0] ^ rk[0], s1 = s[1] ^ rk[1];
	uint32_t s2 = s[2] ^ rk[2], s3 = s[3] ^ rk[3];
	uint32_t t0, t1, t2, t3;

	for (int r = 1; r < key->nr; r++) {
		rk += 4;
		t0 = T.te[0][s0 >> 24] ^ T.te[1][(s1 >> 16) & 0xff] ^
		    T.te[2][(s2 >> 8) & 0xff] ^ T.te[3][s3 & 0xff] ^ rk[0];
		t1 = T.te[0][s1 >> 24] ^ T.te[1][(s2 >> 16) & 0xff] ^
		    T.te[2][(s3 >> 8) & 0xff] ^ T.te[3][s0 & 0xff] ^ rk[1];
		t2 = T.te[0][s2 >> 24] ^ T.te[1][(s3 >> 16) & 0xff] ^
		    T.te[2][(s0 >> 8) & 0xff] ^ T.te[3][s1 & 0xff] ^ rk[2];
		t3 = T.te[0][s3 >> 24] ^ T.te[1][(s0 >> 16) & 0xff] ^
		    T.te[2][(s1 >> 8) & 0xff] ^ T.te[3][s2 & 0xff] ^ rk[3];
		s0 = t0; s1 = t1; s2 = t2; s3 = t3;
	}
	rk += 4;
	s[0] = ((uint32_t)T.s[s0 >> 24] << 24 |
	    (uint32_t)T.s[(s1 >> 16) & 0xff] << 16 |
	    (uint32_t)T.s[(s2 >> 8) & 0xff] << 8 |
	    (uint32_t)T.s[s3 & 0xff]) ^ rk[0];
	s[1] = ((uint32_t)T.s[s1 >> 24] << 24 |
	    (uint32_t)T.s[(s2 >> 16) & 0xff] << 16 |
	    (uint32_t)T.s[(s3 >> 8) & 0xff] << 8 |
	    (uint32_t)T.s[s0 & 0xff]) ^ rk[1];
	s[2] = ((uint32_t)T.s[s2 >> 24] << 24 |
	    (uint32_t)T.s[(s3 >> 16) & 0xff] << 16 |
	    (uint32_t)T.s[(s0 >> 8) & 0xff] << 8 |
	    (uint32_t)T.s[s1 & 0xff]) ^ rk[2];
	s[3] = ((uint32_t)T.s[s3 >> 24] << 24 |
	    (uint32_t)T.s[(s0 >> 16) & 0xff] << 16 |
	    (uint32_t)T.s[(s1 >> 8) & 0xff] << 8 |
	    (uint32_t)T.s[s2 & 0xff]) ^ rk[3];
}

inline void
decrypt_words(const AES_KEY_INSTANCE *key, uint32_t s[4])
{
	const uint32_t *rk = key->rk;
	uint32_t s0 = s[0] ^ rk[0], s1 = s[1] ^ rk[1];
	uint32_t s2 = s[2] ^ rk[2], s3 = s[3] ^ rk[3];
	uint32_t t0, t1, t2, t3;

	for (int r = 1; r < key->nr; r++) {
		rk += 4;
		t0 = T.td[0][s0 >> 24] ^ T.td[1][(s3 >> 16) & 0xff] ^
		    T.td[2][(s2 >> 8) & 0xff] ^ T.td[3][s1 & 0xff] ^ rk[0];
		t1 = T.td[0][s1 >> 24] ^ T.td[1][(s0 >> 16) & 0xff] ^
		    T.td[2][(s3 >> 8) & 0xff] ^ T.td[3][s2 & 0xff] ^ rk[1];
		t2 = T.td[0][s2 >> 24] ^ T.td[1][(s1 >> 16) & 0xff] ^
		    T.td[2][(s0 >> 8) & 0xff] ^ T.td[3][s3 & 0xff] ^ rk[2];
		t3 = T.td[0][s3 >> 24] ^ T.td[1][(s2 >> 16) & 0xff] ^
		    T.td[2][(s1 >> 8) & 0xff] ^ T.td[3][s0 & 0xff] ^ rk[3];
		s0 = t0; s1 = t1; s2 = t2; s3 = t3;
	}
	rk += 4;
	s[0] = ((uint32_t)T.si[s0 >> 24] << 24 |
	    (uint32_t)T.si[(s3 >> 16) & 0xff] << 16 |
	    (uint32_t)T.si[(s2 >> 8) & 0xff] << 8 |
	    (uint32_t)T.si[s1 & 0xff]) ^ rk[0];
	s[1] = ((uint32_t)T.si[s1 >> 24] << 24 |
	    (uint32_t)T.si[(s0 >> 16) & 0xff] << 16 |
	    (uint32_t)T.si[(s3 >> 8) & 0xff] << 8 |
	    (uint32_t)T.si[s2 & 0xff]) ^ rk[1];
	s[2] = ((uint32_t)T.si[s2 >> 24] << 24 |
	    (uint32_t)T.si[(s1 >> 16) & 0xff] << 16 |
	    (uint32_t)T.si[(s0 >> 8) & 0xff] << 8 |
	    (uint32_t)T.si[s3 & 0xff]) ^ rk[2];
	s[3] = ((uint32_t)T.si[s3 >> 24] << 24 |
	    (uint32_t)T.si[(s2 >> 16) & 0xff] << 16 |
	    (uint32_t)T.si[(s1 >> 8) & 0xff] << 8 |
	    (uint32_t)T.si[s0 & 0xff]) ^ rk[3];
}

inline void
load_block(const uint8_t *p, uint32_t s[4])
{
	for (int i = 0; i < 4; i++)
		s[i] = get_u32(p + 4 * i);
}

inline void
store_block(uint8_t *p, const uint32_t s[4])
{
	for (int i = 0; i < 4; i++)
		put_u32(p + 4 * i, s[i]);
}

#if AES_HW_X86
#define AES_HW_TARGET __attribute__((target("aes,sse2")))

AES_HW_TARGET inline __m128i
hw_encrypt(const AES_KEY_INSTANCE *key, __m128i x)
{
	const __m128i *rk = (const __m128i *)key->rkb;
	x = _mm_xor_si128(x, _mm_loadu_si128(rk));
	for (int r = 1; r < key->nr; r++)
		x = _mm_aesenc_si128(x, _mm_loadu_si128(rk + r));
	return _mm_aesenclast_si128(x, _mm_loadu_si128(rk + key->nr));
}

AES_HW_TARGET inline __m128i
hw_decrypt(const AES_KEY_INSTANCE *key, __m128i x)
{
	const __m128i *rk = (const __m128i *)key->rkb;
	x = _mm_xor_si128(x, _mm_loadu_si128(rk));
	for (int r = 1; r < key->nr; r++)
		x = _mm_aesdec_si128(x, _mm_loadu_si128(rk + r));
	return _mm_aesdeclast_si128(x, _mm_loadu_si128(rk + key->nr));
}

AES_HW_TARGET void
hw_ecb(const AES_KEY_INSTANCE *key, int encrypt, const uint8_t *in,
    size_t len, uint8_t *out)
{
	for (size_t off = 0; off < len; off += AES_BLOCK_SIZE) {
		__m128i x = _mm_loadu_si128((const __m128i *)(in + off));
		x = encrypt ? hw_encrypt(key, x) : hw_decrypt(key, x);
		_mm_storeu_si128((__m128i *)(out + off), x);
	}
}

AES_HW_TARGET void
hw_cbc_encrypt(const AES_KEY_INSTANCE *key, uint8_t *iv, const uint8_t *in,
    size_t len, uint8_t *out)
{
	__m128i c = _mm_loadu_si128((const __m128i *)iv);
	for (size_t off = 0; off < len; off += AES_BLOCK_SIZE) {
		c = _mm_xor_si128(c, _mm_loadu_si128((const __m128i *)(in + off)));
		c = hw_encrypt(key, c);
		_mm_storeu_si128((__m128i *)(out + off), c);
	}
	_mm_storeu_si128((__m128i *)iv, c);
}

AES_HW_TARGET void
hw_cbc_decrypt(const AES_KEY_INSTANCE *key, uint8_t *iv, const uint8_t *in,
    size_t len, uint8_t *out)
{
	const __m128i *rk = (const __m128i *)key->rkb;
	__m128i prev = _mm_loadu_si128((const __m128i *)iv);
	size_t off = 0;

	/* Four independent blocks at a time keep the unit busy. */
	for (; off + 4 * AES_BLOCK_SIZE <= len; off += 4 * AES_BLOCK_SIZE) {
		__m128i c0 = _mm_loadu_si128((const __m128i *)(in + off));
		__m128i c1 = _mm_loadu_si128((const __m128i *)(in + off + 16));
		__m128i c2 = _mm_loadu_si128((const __m128i *)(in + off + 32));
		__m128i c3 = _mm_loadu_si128((const __m128i *)(in + off + 48));
		__m128i k = _mm_loadu_si128(rk);
		__m128i x0 = _mm_xor_si128(c0, k), x1 = _mm_xor_si128(c1, k);
		__m128i x2 = _mm_xor_si128(c2, k), x3 = _mm_xor_si128(c3, k);
		for (int r = 1; r < key->nr; r++) {
			k = _mm_loadu_si128(rk + r);
			x0 = _mm_aesdec_si128(x0, k);
			x1 = _mm_aesdec_si128(x1, k);
			x2 = _mm_aesdec_si128(x2, k);
			x3 = _mm_aesdec_si128(x3, k);
		}
		k = _mm_loadu_si128(rk + key->nr);
		x0 = _mm_xor_si128(_mm_aesdeclast_si128(x0, k), prev);
		x1 = _mm_xor_si128(_mm_aesdeclast_si128(x1, k), c0);
		x2 = _mm_xor_si128(_mm_aesdeclast_si128(x2, k), c1);
		x3 = _mm_xor_si128(_mm_aesdeclast_si128(x3, k), c2);
		_mm_storeu_si128((__m128i *)(out + off), x0);
		_mm_storeu_si128((__m128i *)(out + off + 16), x1);
		_mm_storeu_si128((__m128i *)(out + off + 32), x2);
		_mm_storeu_si128((__m128i *)(out + off + 48), x3);
		prev = c3;
	}
	for (; off < len; off += AES_BLOCK_SIZE) {
		__m128i c = _mm_loadu_si128((const __m128i *)(in + off));
		__m128i x = _mm_xor_si128(hw_decrypt(key, c), prev);
		_mm_storeu_si128((__m128i *)(out + off), x);
		prev = c;
	}
	_mm_storeu_si128((__m128i *)iv, prev);
}
#endif /* AES_HW_X86 */

/* Checks shared by both block operations; 0 when the call may proceed. */
int
block_args_check(const AES_CIPHER_INSTANCE *cipher,
    const AES_KEY_INSTANCE *key, int direction, size_t len)
{
	if (cipher == NULL || key == NULL || key->direction != direction)
		return (AES_BAD_CIPHER_STATE);
	if (cipher->mode != AES_MODE_ECB && cipher->mode != AES_MODE_CBC)
		return (AES_BAD_CIPHER_STATE);
	if (len % AES_BLOCK_SIZE != 0 || len > (size_t)INT_MAX)
		return (AES_BAD_BLOCK_LENGTH);
	return (0);
}

} // namespace

extern "C" {

/*
 * __db_aes_key_setup --
 *	Expand a raw key of key_bits bits for one direction.
 */
int
__db_aes_key_setup(AES_KEY_INSTANCE *key, int direction, int key_bits,
    const uint8_t *material)
{
	if (key == NULL)
		return (AES_BAD_KEY_INSTANCE);
	if (direction != AES_DIR_ENCRYPT && direction != AES_DIR_DECRYPT)
		return (AES_BAD_KEY_DIR);
	if ((key_bits != 128 && key_bits != 192 && key_bits != 256) ||
	    material == NULL)
		return (AES_BAD_KEY_MAT);

	key->direction = direction;
	key->key_bits = key_bits;
	key->nr = expand_key(key->rk, material, key_bits / 32);
	if (direction == AES_DIR_DECRYPT)
		invert_schedule(key->rk, key->nr);
	for (int i = 0; i < 4 * (key->nr + 1); i++)
		put_u32(key->rkb + 4 * i, key->rk[i]);
	return (AES_STATUS_OK);
}

/*
 * __db_aes_cipher_setup --
 *	Set a cipher instance's mode and, for CBC, its initial chaining value.
 */
int
__db_aes_cipher_setup(AES_CIPHER_INSTANCE *cipher, int mode,
    const uint8_t *iv)
{
	if (cipher == NULL)
		return (AES_BAD_CIPHER_INSTANCE);
	if (mode != AES_MODE_ECB && mode != AES_MODE_CBC)
		return (AES_BAD_CIPHER_MODE);
	cipher->mode = mode;
	if (iv != NULL)
		memcpy(cipher->iv, iv, AES_BLOCK_SIZE);
	else
		memset(cipher->iv, 0, AES_BLOCK_SIZE);
	return (AES_STATUS_OK);
}

/*
 * __db_aes_block_encrypt --
 *	Encrypt len bytes (whole blocks); in and out may be the same area.
 *	In CBC mode the instance's chaining value advances, so consecutive
 *	calls continue one chain.
 */
int
__db_aes_block_encrypt(AES_CIPHER_INSTANCE *cipher,
    const AES_KEY_INSTANCE *key, const uint8_t *in, size_t len, uint8_t *out)
{
	uint32_t s[4], c[4];
	size_t off;
	int ret;

	if ((ret = block_args_check(cipher, key, AES_DIR_ENCRYPT, len)) != 0)
		return (ret);

#if AES_HW_X86
	if (__db_crypto_hw_aes()) {
		if (cipher->mode == AES_MODE_ECB)
			hw_ecb(key, 1, in, len, out);
		else
			hw_cbc_encrypt(key, cipher->iv, in, len, out);
		return ((int)len);
	}
#endif
	if (cipher->mode == AES_MODE_ECB) {
		for (off = 0; off < len; off += AES_BLOCK_SIZE) {
			load_block(in + off, s);
			encrypt_words(key, s);
			store_block(out + off, s);
		}
	} else {
		load_block(cipher->iv, c);
		for (off = 0; off < len; off += AES_BLOCK_SIZE) {
			load_block(in + off, s);
			for (int i = 0; i < 4; i++)
				c[i] ^= s[i];
			encrypt_words(key, c);
			store_block(out + off, c);
		}
		store_block(cipher->iv, c);
	}
	return ((int)len);
}

/*
 * __db_aes_block_decrypt --
 *	Decrypt len bytes (whole blocks); in and out may be the same area:
 *	each ciphertext block is kept before its plaintext overwrites it.
 */
int
__db_aes_block_decrypt(AES_CIPHER_INSTANCE *cipher,
    const AES_KEY_INSTANCE *key, const uint8_t *in, size_t len, uint8_t *out)
{
	uint32_t s[4], prev[4], next[4];
	size_t off;
	int ret;

	if ((ret = block_args_check(cipher, key, AES_DIR_DECRYPT, len)) != 0)
		return (ret);

#if AES_HW_X86
	if (__db_crypto_hw_aes()) {
		if (cipher->mode == AES_MODE_ECB)
			hw_ecb(key, 0, in, len, out);
		else
			hw_cbc_decrypt(key, cipher->iv, in, len, out);
		return ((int)len);
	}
#endif
	if (cipher->mode == AES_MODE_ECB) {
		for (off = 0; off < len; off += AES_BLOCK_SIZE) {
			load_block(in + off, s);
			decrypt_words(key, s);
			store_block(out + off, s);
		}
	} else {
		load_block(cipher->iv, prev);
		for (off = 0; off < len; off += AES_BLOCK_SIZE) {
			load_block(in + off, s);
			memcpy(next, s, sizeof(next));
			decrypt_words(key, s);
			for (int i = 0; i < 4; i++)
				s[i] ^= prev[i];
			store_block(out + off, s);
			memcpy(prev, next, sizeof(prev));
		}
		store_block(cipher->iv, prev);
	}
	return ((int)len);
}

void
__db_aes_encrypt_block(const AES_KEY_INSTANCE *key, const uint8_t in[16],
    uint8_t out[16])
{
	uint32_t s[4];

#if AES_HW_X86
	if (__db_crypto_hw_aes()) {
		hw_ecb(key, 1, in, AES_BLOCK_SIZE, out);
		return;
	}
#endif
	load_block(in, s);
	encrypt_words(key, s);
	store_block(out, s);
}

void
__db_aes_decrypt_block(const AES_KEY_INSTANCE *key, const uint8_t in[16],
    uint8_t out[16])
{
	uint32_t s[4];

#if AES_HW_X86
	if (__db_crypto_hw_aes()) {
		hw_ecb(key, 0, in, AES_BLOCK_SIZE, out);
		return;
	}
#endif
	load_block(in, s);
	decrypt_words(key, s);
	store_block(out, s);
}

} // extern "C"
