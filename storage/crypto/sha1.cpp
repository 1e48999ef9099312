/*
 * crypto/sha1.cpp --
 *	SHA-1 as published in FIPS 180-1: incremental over any number of
 *	updates, no allocation, the state on the caller's stack.  Blocks are
 *	read as big-endian words on every host; the digest is written in the
 *	standard big-endian byte order.  HMAC-SHA1, the MAC key, the AES key
 *	and the region's password verifier are all built on it.
 */
#include "kdb_int.h"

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
		__db_sha1_transform(ctx->state, ctx->buffer);
	}
	for (; len >= 64; p += 64, len -= 64)
		__db_sha1_transform(ctx->state, p);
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
		__db_sha1_transform(ctx->state, ctx->buffer);
		used = 0;
	}
	memset(ctx->buffer + used, 0, 56 - used);
	memcpy(ctx->buffer + 56, lenbytes, 8);
	__db_sha1_transform(ctx->state, ctx->buffer);

	for (i = 0; i < DB_SHA1_DIGEST; i++)
		digest[i] = (uint8_t)(ctx->state[i >> 2] >>
		    ((3 - (i & 3)) * 8));

	/* Nothing of the input may stay behind on the stack. */
	volatile uint8_t *vp = (volatile uint8_t *)ctx;
	for (size_t n = 0; n < sizeof(*ctx); n++)
		vp[n] = 0;
}

} // extern "C"
