/*
 * crypto/hmac.cpp --
 *	HMAC-SHA1 (RFC 2104), the derivation of the MAC key from the
 *	environment's password, and the checksums that database pages and
 *	log records carry: a 20-byte HMAC-SHA1 under the MAC key in an
 *	encrypted environment, else a 4-byte multiplicative hash.  Built on
 *	crypto/sha1.cpp.
 *
 *	A log record header contributes its first two 32-bit fields (the
 *	previous record's offset and the record's length) to the checksum;
 *	its checksum area starts at byte 8.  Both fields and the 4-byte
 *	checksum are in host byte order.
 */
#include "kdb_int.h"
#include "crypto/crypto_int.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

namespace {

#define HMAC_BLOCK	64
#define HDR_PREV_OFF	0		/* Previous record's offset. */
#define HDR_LEN_OFF	4		/* Record length. */
#define HDR_CHKSUM_OFF	8		/* Checksum area. */

/*
 * Text mixed into the MAC-key derivation, and only into it.  Encrypted
 * databases and logs verify only under the same text: never change it.
 */
const char mac_key_text[] = "kestrel48d-mac-key-derivation1";
static_assert(sizeof(mac_key_text) - 1 == 30, "MAC-key text is 30 bytes");

inline uint32_t
get_host32(const void *p)
{
	uint32_t v;
	memcpy(&v, p, sizeof(v));
	return v;
}

inline void
put_host32(void *p, uint32_t v)
{
	memcpy(p, &v, sizeof(v));
}

#if defined(__x86_64__) && defined(__GNUC__)
#define	HASH4_WIDE	1
/*
 * The hash of the leading 32-byte blocks of p (len rounded down), with
 * AVX2: lane j of accumulator k collects the bytes at 8k + j of every
 * block, multiplied by 33^32 per block; at the end each lane is weighed
 * by 33^(31 - 8k - j) and the lanes summed, which is the recurrence's
 * value over the blocks (all modulo 2^32).  A log record's or a page's
 * checksum is most of the cost of writing it.
 */
constexpr uint32_t
pow33(int n)
{
	uint32_t v = 1;
	while (n-- > 0)
		v *= 33;
	return v;
}

/* Lane 8k + j weighs 33^(31 - 8k - j); a block moves everything by 33^32. */
struct Hash4Weights {
	uint32_t w[32];
	constexpr Hash4Weights() : w()
	{
		for (int i = 0; i < 32; ++i)
			w[i] = pow33(31 - i);
	}
};
constexpr Hash4Weights hash4_weights;
constexpr uint32_t hash4_step = pow33(32);

__attribute__((target("avx2"))) uint32_t
hash4_blocks_avx2(const uint8_t *p, size_t len)
{
	__m256i a0, a1, a2, a3, step;
	uint32_t lanes[8], sum;
	int j;

	step = _mm256_set1_epi32((int)hash4_step);
	a0 = a1 = a2 = a3 = _mm256_setzero_si256();
#define	HASH4_LANES(a, off)						\
	a = _mm256_add_epi32(_mm256_mullo_epi32(a, step),		\
	    _mm256_cvtepu8_epi32(_mm_loadl_epi64((const __m128i *)(p + (off)))))
	for (; len >= 32; p += 32, len -= 32) {
		HASH4_LANES(a0, 0);
		HASH4_LANES(a1, 8);
		HASH4_LANES(a2, 16);
		HASH4_LANES(a3, 24);
	}
#undef	HASH4_LANES
	a0 = _mm256_add_epi32(
	    _mm256_add_epi32(_mm256_mullo_epi32(a0, _mm256_loadu_si256(
	    (const __m256i *)&hash4_weights.w[0])),
	    _mm256_mullo_epi32(a1, _mm256_loadu_si256(
	    (const __m256i *)&hash4_weights.w[8]))),
	    _mm256_add_epi32(_mm256_mullo_epi32(a2, _mm256_loadu_si256(
	    (const __m256i *)&hash4_weights.w[16])),
	    _mm256_mullo_epi32(a3, _mm256_loadu_si256(
	    (const __m256i *)&hash4_weights.w[24]))));
	_mm256_storeu_si256((__m256i *)lanes, a0);
	for (sum = 0, j = 0; j < 8; ++j)
		sum += lanes[j];
	return (sum);
}

const bool hash4_has_avx2 = [] {
	__builtin_cpu_init();
	return __builtin_cpu_supports("avx2") != 0;
}();
#endif

/*
 * The 4-byte hash: h = h * 33 + byte for every byte, modulo 2^32.  Eight
 * bytes at a time the recurrence unrolls to h * 33^8 plus each byte times
 * its power of 33, which keeps the multiplications independent; where
 * the processor has AVX2, whole 32-byte blocks go eight lanes at a time.
 */
uint32_t
hash4(const uint8_t *p, size_t len)
{
	const uint32_t p1 = 33, p2 = p1 * 33, p3 = p2 * 33, p4 = p3 * 33,
	    p5 = p4 * 33, p6 = p5 * 33, p7 = p6 * 33, p8 = p7 * 33;
	uint32_t h = 0;

#ifdef HASH4_WIDE
	if (len >= 64 && hash4_has_avx2) {
		h = hash4_blocks_avx2(p, len);
		p += len & ~(size_t)31;
		len &= 31;
	}
#endif
	for (; len >= 8; p += 8, len -= 8)
		h = h * p8 + p[0] * p7 + p[1] * p6 + p[2] * p5 +
		    p[3] * p4 + p[4] * p3 + p[5] * p2 + p[6] * p1 + p[7];
	for (; len > 0; p++, len--)
		h = h * 33 + *p;
	return (h);
}

/*
 * Compute the checksum of data into out (20 bytes with a MAC key, 4
 * without), with the header's fields XORed in when a header is given.
 * Writes only to out.
 */
void
checksum_sum(const uint8_t *hdr, const void *data, size_t len,
    const uint8_t *mac_key, uint8_t *out)
{
	uint32_t h;

	if (mac_key != NULL) {
		__db_hmac_sha1(mac_key, data, len, out);
		if (hdr != NULL) {
			put_host32(out, get_host32(out) ^
			    get_host32(hdr + HDR_PREV_OFF));
			put_host32(out + 4, get_host32(out + 4) ^
			    get_host32(hdr + HDR_LEN_OFF));
		}
	} else {
		h = hash4((const uint8_t *)data, len);
		if (hdr != NULL) {
			h ^= get_host32(hdr + HDR_PREV_OFF);
			h ^= get_host32(hdr + HDR_LEN_OFF);
		}
		put_host32(out, h);
	}
}

} // namespace

extern "C" {

/*
 * __db_hmac_sha1 --
 *	HMAC-SHA1 of data under a 20-byte key.
 */
void
__db_hmac_sha1(const uint8_t key[DB_MAC_KEY], const void *data, size_t len,
    uint8_t out[DB_HMAC_CHKSUM])
{
	SHA1_STATE ctx;
	uint8_t ipad[HMAC_BLOCK], opad[HMAC_BLOCK], inner[DB_SHA1_DIGEST];
	int i;

	memset(ipad, 0x36, sizeof(ipad));
	memset(opad, 0x5c, sizeof(opad));
	for (i = 0; i < DB_MAC_KEY; i++) {
		ipad[i] ^= key[i];
		opad[i] ^= key[i];
	}

	__db_sha1_init(&ctx);
	__db_sha1_update(&ctx, ipad, sizeof(ipad));
	__db_sha1_update(&ctx, data, len);
	__db_sha1_final(inner, &ctx);

	__db_sha1_init(&ctx);
	__db_sha1_update(&ctx, opad, sizeof(opad));
	__db_sha1_update(&ctx, inner, sizeof(inner));
	__db_sha1_final(out, &ctx);

	/* The pads hold the key: leave no copy on the stack. */
	volatile uint8_t *vi = ipad, *vo = opad, *vn = inner;
	for (i = 0; i < HMAC_BLOCK; i++)
		vi[i] = vo[i] = 0;
	for (i = 0; i < DB_SHA1_DIGEST; i++)
		vn[i] = 0;
}

/*
 * __db_mac_key_derive --
 *	The MAC key: SHA-1 of the password (plen counts its NUL), the
 *	MAC-key text, and the password again.
 */
void
__db_mac_key_derive(const char *passwd, size_t plen,
    uint8_t mac_key[DB_MAC_KEY])
{
	SHA1_STATE ctx;

	__db_sha1_init(&ctx);
	__db_sha1_update(&ctx, passwd, plen);
	__db_sha1_update(&ctx, mac_key_text, sizeof(mac_key_text) - 1);
	__db_sha1_update(&ctx, passwd, plen);
	__db_sha1_final(mac_key, &ctx);
}

/*
 * __db_checksum_compute --
 *	Checksum data.  With a header the checksum goes to the header's
 *	checksum area and store is ignored; without one it goes to store,
 *	which is zeroed first because it may lie inside the data it covers.
 */
void
__db_checksum_compute(void *hdr, const void *data, size_t len,
    const uint8_t *mac_key, uint8_t *store)
{
	uint8_t sum[DB_HMAC_CHKSUM];
	size_t sum_len = mac_key != NULL ? DB_HMAC_CHKSUM : DB_PLAIN_CHKSUM;

	if (hdr != NULL)
		store = (uint8_t *)hdr + HDR_CHKSUM_OFF;
	else
		memset(store, 0, sum_len);
	checksum_sum((const uint8_t *)hdr, data, len, mac_key, sum);
	memcpy(store, sum, sum_len);
}

/*
 * __db_checksum_verify --
 *	Check a stored checksum: 0 when it matches, -1 when it does not,
 *	EINVAL when the checksum's form and the presence of a cipher
 *	disagree.  Without a header the stored checksum's place is left
 *	zeroed.  A log record whose checksum was computed without its
 *	header's fields is accepted too.
 */
int
__db_checksum_verify(ENV *env, void *hdr, const DB_CIPHER *db_cipher,
    uint8_t *chksum, const void *data, size_t len, int is_hmac)
{
	uint8_t old[DB_HMAC_CHKSUM], sum[DB_HMAC_CHKSUM];
	const uint8_t *mac_key;
	size_t sum_len;
	int ret;

	if (is_hmac) {
		if (db_cipher == NULL) {
			__db_errx(env,
		    "Encrypted checksum: no encryption key specified");
			ret = EINVAL;
			goto err;
		}
		mac_key = db_cipher->mac_key;
		sum_len = DB_HMAC_CHKSUM;
	} else {
		if (db_cipher != NULL) {
			__db_errx(env,
		    "Unencrypted checksum with a supplied encryption key");
			ret = EINVAL;
			goto err;
		}
		mac_key = NULL;
		sum_len = DB_PLAIN_CHKSUM;
	}

	memcpy(old, chksum, sum_len);
	if (hdr == NULL) {
		memset(chksum, 0, sum_len);
		checksum_sum(NULL, data, len, mac_key, sum);
		ret = memcmp(old, sum, sum_len) == 0 ? 0 : -1;
		goto err;
	}

	checksum_sum((const uint8_t *)hdr, data, len, mac_key, sum);
	if (memcmp(old, sum, sum_len) == 0) {
		ret = 0;
		goto err;
	}
	/* Second try: the record summed without its header's fields. */
	memset((uint8_t *)hdr + HDR_CHKSUM_OFF, 0, sum_len);
	checksum_sum(NULL, data, len, mac_key, sum);
	ret = memcmp(old, sum, sum_len) == 0 ? 0 : -1;

err:	return (ret);
}

} // extern "C"
