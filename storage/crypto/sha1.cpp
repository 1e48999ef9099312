/*
 * crypto/sha1.cpp --
 *	SHA-1 as published in FIPS 180-1: incremental over any number of
 *	updates, no allocation, the state on the caller's stack.  Blocks are
 *	read as big-endian words on every host; the digest is written in the
 *	standard big-endian byte order.  HMAC-SHA1, the MAC key, the AES key
 *	and the region's password verifier are all built on it.
 *
 *	On processors with the SHA extensions whole blocks are compressed by
 *	those instructions; the portable compression below gives the same
 *	chaining words.
 */
#include "kdb_int.h"
#include "crypto/crypto_int.h"

#include <utility>

#if defined(__x86_64__)
#include <immintrin.h>
#define SHA1_HW_X86 1
#endif

namespace {

inline uint32_t
rol(uint32_t x, int n)
{
	return (x << n) | (x >> (32 - n));
}

inline uint32_t
get_be32(const uint8_t *p)
{
	return ((uint32_t)p[0] << 24) | ((uint32_t)p[1] << 16) |
	    ((uint32_t)p[2] << 8) | (uint32_t)p[3];
}


#if SHA1_HW_X86
#define SHA1_HW_TARGET __attribute__((target("sha,ssse3,sse4.1")))

/*
 * Four rounds, group G of 20, on the SHA instructions.  Message words are
 * kept four to a register, W[4G..4G+3] in msg[G % 4]; while group G runs,
 * the schedule advances the registers that groups G+1, G+2 and G+3 need:
 * W[k] = rol1(W[k-3] ^ W[k-8] ^ W[k-14] ^ W[k-16]) is sha1msg1 (the -16
 * and -14 terms), an XOR (-8) and sha1msg2 (-3 and the rotation).
 */
template <int G>
SHA1_HW_TARGET inline __attribute__((always_inline)) void
hw_group(__m128i &abcd, __m128i &e0, __m128i &e1, __m128i *msg)
{
	const __m128i m = msg[G % 4];

	if constexpr (G == 0) {
		e0 = _mm_add_epi32(e0, m);
		e1 = abcd;
		abcd = _mm_sha1rnds4_epu32(abcd, e0, 0);
	} else if constexpr (G % 2 == 1) {
		e1 = _mm_sha1nexte_epu32(e1, m);
		e0 = abcd;
		abcd = _mm_sha1rnds4_epu32(abcd, e1, G / 5);
	} else {
		e0 = _mm_sha1nexte_epu32(e0, m);
		e1 = abcd;
		abcd = _mm_sha1rnds4_epu32(abcd, e0, G / 5);
	}
	if constexpr (G >= 3 && G <= 18)
		msg[(G + 1) % 4] = _mm_sha1msg2_epu32(msg[(G + 1) % 4], m);
	if constexpr (G >= 1 && G <= 16)
		msg[(G + 3) % 4] = _mm_sha1msg1_epu32(msg[(G + 3) % 4], m);
	if constexpr (G >= 2 && G <= 17)
		msg[(G + 2) % 4] = _mm_xor_si128(msg[(G + 2) % 4], m);
}

template <int... G>
SHA1_HW_TARGET inline __attribute__((always_inline)) void
hw_groups(__m128i &abcd, __m128i &e0, __m128i &e1, __m128i *msg,
    std::integer_sequence<int, G...>)
{
	(hw_group<G>(abcd, e0, e1, msg), ...);
}

SHA1_HW_TARGET void
hw_blocks(uint32_t state[5], const uint8_t *p, size_t nblocks)
{
	/* Byte reversal of a whole register: big-endian words, W[0] on top. */
	const __m128i mask = _mm_set_epi64x(0x0001020304050607ULL,
	    0x08090a0b0c0d0e0fULL);
	__m128i abcd = _mm_shuffle_epi32(
	    _mm_loadu_si128((const __m128i *)state), 0x1b);
	__m128i e0 = _mm_set_epi32((int)state[4], 0, 0, 0);
	__m128i e1, msg[4];

	for (; nblocks > 0; nblocks--, p += 64) {
		const __m128i abcd_save = abcd, e0_save = e0;
		for (int i = 0; i < 4; i++)
			msg[i] = _mm_shuffle_epi8(_mm_loadu_si128(
			    (const __m128i *)(p + 16 * i)), mask);
		hw_groups(abcd, e0, e1, msg,
		    std::make_integer_sequence<int, 20>());
		e0 = _mm_sha1nexte_epu32(e0, e0_save);
		abcd = _mm_add_epi32(abcd, abcd_save);
	}
	_mm_storeu_si128((__m128i *)state, _mm_shuffle_epi32(abcd, 0x1b));
	state[4] = (uint32_t)_mm_extract_epi32(e0, 3);
}
#endif /* SHA1_HW_X86 */

/* Compress whole blocks. */
void
sha1_blocks(uint32_t state[5], const uint8_t *p, size_t nblocks)
{
#if SHA1_HW_X86
	if (__db_crypto_hw_sha()) {
		hw_blocks(state, p, nblocks);
		return;
	}
#endif
	for (; nblocks > 0; nblocks--, p += 64)
		__db_sha1_transform(state, p);
}

} // namespace

/*
 * One step: e gets the rotated a, f(b, c, d), the constant and the
 * schedule word; b is rotated by 30.  Instead of moving the five words
 * after every step, the callers rotate their roles; five steps bring the
 * roles back to where they started.
 */
#define SHA1_STEP(a, b, c, d, e, f, k, w) do {				\
	(e) += rol(a, 5) + f(b, c, d) + (k) + (w);			\
	(b) = rol(b, 30);						\
} while (0)

#define F0(b, c, d)	((d) ^ ((b) & ((c) ^ (d))))
#define F1(b, c, d)	((b) ^ (c) ^ (d))
#define F2(b, c, d)	(((b) & (c)) | ((d) & ((b) | (c))))

#define K0	0x5A827999u
#define K1	0x6ED9EBA1u
#define K2	0x8F1BBCDCu
#define K3	0xCA62C1D6u

/*
 * Schedule word t: the block's words for t < 16, then the rotated XOR of
 * words t-3, t-8, t-14 and t-16, kept in a 16-word ring.
 */
#define WT(w, t) ((t) < 16 ? (w)[t] : ((w)[(t) & 15] =			\
	rol((w)[((t) + 13) & 15] ^ (w)[((t) + 8) & 15] ^		\
	    (w)[((t) + 2) & 15] ^ (w)[(t) & 15], 1)))

#define SHA1_ROUND(f, k, from, to) do {					\
	for (int t = (from); t < (to); t += 5) {			\
		SHA1_STEP(a, b, c, d, e, f, k, WT(w, t));		\
		SHA1_STEP(e, a, b, c, d, f, k, WT(w, t + 1));		\
		SHA1_STEP(d, e, a, b, c, f, k, WT(w, t + 2));		\
		SHA1_STEP(c, d, e, a, b, f, k, WT(w, t + 3));		\
		SHA1_STEP(b, c, d, e, a, f, k, WT(w, t + 4));		\
	}								\
} while (0)

extern "C" {

/*
 * __db_sha1_transform --
 *	Compress one 64-byte block into the chaining words.
 */
void
__db_sha1_transform(uint32_t state[5], const uint8_t block[64])
{
	uint32_t w[16];
	uint32_t a = state[0], b = state[1], c = state[2], d = state[3],
	    e = state[4];

	for (int t = 0; t < 16; t++)
		w[t] = get_be32(block + 4 * t);

	SHA1_ROUND(F0, K0, 0, 20);
	SHA1_ROUND(F1, K1, 20, 40);
	SHA1_ROUND(F2, K2, 40, 60);
	SHA1_ROUND(F1, K3, 60, 80);

	state[0] += a;
	state[1] += b;
	state[2] += c;
	state[3] += d;
	state[4] += e;
}

void
__db_sha1_init(SHA1_STATE *ctx)
{
	ctx->state[0] = 0x67452301u;
	ctx->state[1] = 0xEFCDAB89u;
	ctx->state[2] = 0x98BADCFEu;
	ctx->state[3] = 0x10325476u;
	ctx->state[4] = 0xC3D2E1F0u;
	ctx->count[0] = ctx->count[1] = 0;
}

void
__db_sha1_update(SHA1_STATE *ctx, const void *data, size_t len)
{
	const uint8_t *p = (const uint8_t *)data;
	size_t used = (ctx->count[0] >> 3) & 63;
	uint64_t bits = ((uint64_t)ctx->count[1] << 32 | ctx->count[0]) +
	    ((uint64_t)len << 3);

	ctx->count[0] = (uint32_t)bits;
	ctx->count[1] = (uint32_t)(bits >> 32);

	if (used != 0) {
		size_t take = 64 - used;
		if (take > len)
			take = len;
		memcpy(ctx->buffer + used, p, take);
		used += take;
		p += take;
		len -= take;
		if (used < 64)
			return;
		sha1_blocks(ctx->state, ctx->buffer, 1);
	}
	if (len >= 64) {
		sha1_blocks(ctx->state, p, len / 64);
		p += len & ~(size_t)63;
		len &= 63;
	}
	if (len != 0)
		memcpy(ctx->buffer, p, len);
}

/*
 * __db_sha1_final --
 *	Pad, write the digest and wipe the state.
 */
void
__db_sha1_final(uint8_t digest[DB_SHA1_DIGEST], SHA1_STATE *ctx)
{
	uint8_t lenbytes[8];
	size_t used;
	int i;

	for (i = 0; i < 8; i++)
		lenbytes[i] = (uint8_t)(ctx->count[i < 4 ? 1 : 0] >>
		    ((3 - (i & 3)) * 8));
	used = (ctx->count[0] >> 3) & 63;
	ctx->buffer[used++] = 0x80;
	if (used > 56) {
		memset(ctx->buffer + used, 0, 64 - used);
		sha1_blocks(ctx->state, ctx->buffer, 1);
		used = 0;
	}
	memset(ctx->buffer + used, 0, 56 - used);
	memcpy(ctx->buffer + 56, lenbytes, 8);
	sha1_blocks(ctx->state, ctx->buffer, 1);

	for (i = 0; i < DB_SHA1_DIGEST; i++)
		digest[i] = (uint8_t)(ctx->state[i >> 2] >>
		    ((3 - (i & 3)) * 8));

	/* Nothing of the input may stay behind on the stack. */
	volatile uint8_t *vp = (volatile uint8_t *)ctx;
	for (size_t n = 0; n < sizeof(*ctx); n++)
		vp[n] = 0;
}

} // extern "C"
