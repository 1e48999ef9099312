/*
 * crypto/mersenne/mt19937db.cpp --
 *	The generator of initialisation vectors: one MT19937 generator per
 *	environment handle (the 1998 reference definition: 624 words, twist,
 *	tempering, and its seeding routine), guarded by the ENV's mtx_mt.
 *
 *	The generator is seeded from the operating system's random source, so
 *	that processes starting at the same moment do not draw the same
 *	vectors.  MT19937 is not a cryptographic generator: its output is
 *	predictable from enough earlier output, which is why it only makes
 *	the vectors of CBC and never key material.
 */
#include "kdb_int.h"
#include "crypto/crypto_int.h"

#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

namespace {

const int MT_M = 397;
const uint32_t MATRIX_A = 0x9908b0dfu;
const uint32_t UPPER_MASK = 0x80000000u;
const uint32_t LOWER_MASK = 0x7fffffffu;

inline uint32_t
twist(uint32_t hi, uint32_t lo, uint32_t m)
{
	uint32_t y = (hi & UPPER_MASK) | (lo & LOWER_MASK);

	return (m ^ (y >> 1) ^ ((y & 1) ? MATRIX_A : 0));
}

/* Four random bytes from /dev/urandom, for kernels without getrandom. */
int
urandom_read(uint32_t *valp)
{
	ssize_t n;
	int fd, ret;

	if ((fd = open("/dev/urandom", O_RDONLY | O_CLOEXEC)) < 0)
		return (__os_get_syserr());
	do {
		n = read(fd, valp, sizeof(*valp));
	} while (n < 0 && errno == EINTR);
	ret = n == (ssize_t)sizeof(*valp) ? 0 : n < 0 ? __os_get_syserr() : EIO;
	(void)close(fd);
	return (ret);
}

} // namespace

extern "C" {

/*
 * __db_mt_os_seed --
 *	A non-zero seed from the operating system's random source.
 */
int
__db_mt_os_seed(uint32_t *seedp)
{
	uint32_t seed;
	ssize_t n;
	int ret;

	if ((ret = __os_fault_check(DB_OS_FAULT_RANDOM)) != 0)
		return (ret);
	seed = 0;
	while (ret == 0 && seed == 0) {
		n = getrandom(&seed, sizeof(seed), 0);
		if (n == (ssize_t)sizeof(seed))
			continue;
		if (n < 0 && errno == EINTR)
			continue;
		if (n < 0 && errno == ENOSYS)
			ret = urandom_read(&seed);
		else
			ret = n < 0 ? __os_get_syserr() : EIO;
	}
	if (ret == 0)
		*seedp = seed;
	return (ret);
}

/*
 * __db_mt_seed --
 *	The reference seeding routine: each word takes the high halves of two
 *	successive values of seed * 69069 + 1.  The index becomes 624, so the
 *	first draw regenerates the whole state.
 */
void
__db_mt_seed(uint32_t seed, uint32_t *mt, int *mtip)
{
	DB_ASSERT(NULL, seed != 0);

	for (int i = 0; i < DB_MT_N; i++) {
		mt[i] = seed & 0xffff0000u;
		seed = 69069 * seed + 1;
		mt[i] |= (seed & 0xffff0000u) >> 16;
		seed = 69069 * seed + 1;
	}
	*mtip = DB_MT_N;
}

/*
 * __db_mt_genrand --
 *	The next tempered word of a seeded state.
 */
uint32_t
__db_mt_genrand(uint32_t *mt, int *mtip)
{
	uint32_t y;
	int kk;

	DB_ASSERT(NULL, *mtip >= 0 && *mtip <= DB_MT_N);

	if (*mtip >= DB_MT_N) {
		for (kk = 0; kk < DB_MT_N - MT_M; kk++)
			mt[kk] = twist(mt[kk], mt[kk + 1], mt[kk + MT_M]);
		for (; kk < DB_MT_N - 1; kk++)
			mt[kk] = twist(mt[kk], mt[kk + 1],
			    mt[kk + (MT_M - DB_MT_N)]);
		mt[DB_MT_N - 1] = twist(mt[DB_MT_N - 1], mt[0], mt[MT_M - 1]);
		*mtip = 0;
	}

	y = mt[(*mtip)++];
	y ^= y >> 11;
	y ^= (y << 7) & 0x9d2c5680u;
	y ^= (y << 15) & 0xefc60000u;
	y ^= y >> 18;
	return (y);
}

/*
 * __db_mt_next --
 *	The environment generator's next value; the caller holds mtx_mt and
 *	the state exists.  An unseeded generator is seeded first.
 */
uint32_t
__db_mt_next(ENV *env)
{
	uint32_t seed;
	int ret;

	DB_DEBUG_ASSERT(env, MUTEX_IS_OWNED(env, env->mtx_mt));
	if (env->mt_index == DB_MT_UNSEEDED) {
		ret = __db_mt_os_seed(&seed);
		/* Only a system without any random source fails here. */
		DB_ASSERT(env, ret == 0);
		__db_mt_seed(seed, env->mt_state, &env->mt_index);
	}
	return (__db_mt_genrand(env->mt_state, &env->mt_index));
}

/*
 * __db_iv_generate --
 *	Fill a 16-byte IV with four non-zero words (host byte order) from the
 *	environment's generator.
 */
int
__db_iv_generate(ENV *env, uint32_t iv[DB_IV_BYTES / 4])
{
	uint32_t seed;
	int ret;

	if (MUTEX_LOCK(env, env->mtx_mt) != 0)
		return (DB_RUNRECOVERY);

	ret = 0;
	if (env->mt_state == NULL) {
		if ((ret = __os_calloc(env, DB_MT_N, sizeof(uint32_t),
		    &env->mt_state)) != 0)
			goto err;
		env->mt_index = DB_MT_UNSEEDED;
	}
	/* Seed here, where a failure of the random source can be returned. */
	if (env->mt_index == DB_MT_UNSEEDED) {
		if ((ret = __db_mt_os_seed(&seed)) != 0) {
			__db_err(env, ret, "unable to seed the IV generator");
			goto err;
		}
		__db_mt_seed(seed, env->mt_state, &env->mt_index);
	}
	for (int i = 0; i < DB_IV_BYTES / 4; i++)
		do {
			iv[i] = __db_mt_next(env);
		} while (iv[i] == 0);

err:	DB_TRET(MUTEX_UNLOCK(env, env->mtx_mt));
	return (ret);
}

} // extern "C"
