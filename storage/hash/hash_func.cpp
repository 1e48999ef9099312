/*
 * hash/hash_func.cpp --
 *	The default hash function of hash databases, also used for lock
 *	objects, cache-file lookup and the environment's structure-layout
 *	signature.
 */
#include "kdb_int.h"

/*
 * __ham_func5 --
 *	Fowler/Noll/Vo hash in its FNV-0 form: offset basis 0, multiply by the
 *	32-bit FNV prime, then XOR the byte.
 */
uint32_t
__ham_func5(DB *dbp, const void *key, uint32_t len)
{
	const uint8_t *k, *e;
	uint32_t h;

	(void)dbp;
	for (h = 0, k = (const uint8_t *)key, e = k + len; k < e; ++k) {
		h *= 16777619;
		h ^= *k;
	}
	return (h);
}
