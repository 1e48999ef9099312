/*
 * hash/hash_func.cpp --
 *	The hash functions of hash databases.  __ham_func5, the default of
 *	new databases, lives in common/db_shash.cpp, since lock objects,
 *	cache-file lookup and the environment's structure-layout signature
 *	hash with it too and sit below this module; __ham_func4 is that of
 *	version-4 files and the 4-byte checksum; the others are offered to
 *	applications.  Bytes enter unsigned in memory order, so results do
 *	not depend on the host; an empty key hashes to 0.
 */
#include "kdb_int.h"

/* Eight steps of h = STEP(h, c) per pass over the key, then the rest. */
#define	HASH_BY_EIGHT(STEP) do {					\
	for (; len >= 8; len -= 8, k += 8) {				\
		STEP(k[0]); STEP(k[1]); STEP(k[2]); STEP(k[3]);		\
		STEP(k[4]); STEP(k[5]); STEP(k[6]); STEP(k[7]);		\
	}								\
	for (; len > 0; --len, ++k)					\
		STEP(*k);						\
} while (0)

/*
 * __ham_func2 --
 *	A multiplicative hash: h = h * 0x63c63cd9 + 0x9c39c33d + c.
 */
uint32_t
__ham_func2(DB *dbp, const void *key, uint32_t len)
{
	const uint8_t *k;
	uint32_t h;

	(void)dbp;
	for (h = 0, k = (const uint8_t *)key; len > 0; --len, ++k)
		h = h * 0x63c63cd9U + 0x9c39c33dU + *k;
	return (h);
}

/*
 * __ham_func3 --
 *	The sdbm string hash: h = c + h * 65599.
 */
uint32_t
__ham_func3(DB *dbp, const void *key, uint32_t len)
{
	const uint8_t *k;
	uint32_t h;

	(void)dbp;
	h = 0;
	k = (const uint8_t *)key;
#define	STEP3(c)	(h = (c) + 65599U * h)
	HASH_BY_EIGHT(STEP3);
#undef STEP3
	return (h);
}

/*
 * __ham_func4 --
 *	h = h * 33 + c, starting from 0.
 */
uint32_t
__ham_func4(DB *dbp, const void *key, uint32_t len)
{
	const uint8_t *k;
	uint32_t h;

	(void)dbp;
	h = 0;
	k = (const uint8_t *)key;
#define	STEP4(c)	(h = (h << 5) + h + (c))
	HASH_BY_EIGHT(STEP4);
#undef STEP4
	return (h);
}

/*
 * __ham_test --
 *	The first byte, sign-extended; a key of length 0 hashes to 0.
 */
uint32_t
__ham_test(DB *dbp, const void *key, uint32_t len)
{
	(void)dbp;
	if (len == 0)
		return (0);
	return ((uint32_t)(int32_t)*(const int8_t *)key);
}

/*
 * __ham_charkey --
 *	The h_charkey value of hash function fn: HAM_CHARKEY_STR with its
 *	terminating zero byte.
 */
uint32_t
__ham_charkey(DB *dbp, ham_hash_fn fn)
{
	return (fn(dbp, HAM_CHARKEY_STR, (uint32_t)sizeof(HAM_CHARKEY_STR)));
}
