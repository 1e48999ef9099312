/*
 * common/db_shash.cpp --
 *	Sizing and initialising the hash tables kept in shared regions: the
 *	ceiling base-2 logarithm, the prime bucket counts and the list heads
 *	of an empty table; and __ham_func5, the hash of those tables' keys
 *	(lock objects, cache files, the layout signature), which is also the
 *	default hash of hash databases.
 */
#include "kdb_int.h"

namespace {

/*
 * Bucket counts: the first row whose bound is at least the wanted count
 * gives a prime near that bound.  Bounds are powers of two up to 262144,
 * then every power of two and 1.5 times a power of two.
 */
const struct {
	uint32_t bound;
	uint32_t prime;
} prime_list[] = {
	{ 32, 37 },		{ 64, 67 },		{ 128, 131 },
	{ 256, 257 },		{ 512, 521 },		{ 1024, 1031 },
	{ 2048, 2053 },		{ 4096, 4099 },		{ 8192, 8191 },
	{ 16384, 16381 },	{ 32768, 32771 },	{ 65536, 65537 },
	{ 131072, 131071 },	{ 262144, 262147 },	{ 393216, 393209 },
	{ 524288, 524287 },	{ 786432, 786431 },	{ 1048576, 1048573 },
	{ 1572864, 1572869 },	{ 2097152, 2097169 },	{ 3145728, 3145721 },
	{ 4194304, 4194301 },	{ 6291456, 6291449 },	{ 8388608, 8388617 },
	{ 12582912, 12582917 },	{ 16777216, 16777213 },	{ 25165824, 25165813 },
	{ 33554432, 33554393 },	{ 50331648, 50331653 },	{ 67108864, 67108859 },
	{ 100663296, 100663291 }, { 134217728, 134217757 },
	{ 201326592, 201326611 }, { 268435456, 268435459 },
	{ 402653184, 402653189 }, { 536870912, 536870909 },
	{ 805306368, 805306357 },
};

const uint32_t prime_above_all = 1073741827;

} // namespace

extern "C" {

/*
 * __db_ceil_log2 --
 *	The smallest i with 2^i >= n; 0 for 0 and 1.  n is at most 2^31.
 */
uint32_t
__db_ceil_log2(uint32_t n)
{
	uint32_t i, limit;

	for (i = 0, limit = 1; limit < n; limit <<= 1)
		i++;
	return (i);
}

uint32_t
__db_prime_table_size(uint32_t n_buckets)
{
	for (const auto &row : prime_list)
		if (n_buckets <= row.bound)
			return (row.prime);
	return (prime_above_all);
}

void
__db_shash_buckets_init(DB_SHLIST_HEAD *heads, uint32_t n)
{
	for (uint32_t i = 0; i < n; i++) {
		heads[i].stqh_first = -1;
		heads[i].stqh_last = 0;
	}
}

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

} // extern "C"
