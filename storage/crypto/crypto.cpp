/*
 * crypto/crypto.cpp --
 *	An environment's encryption as a whole: choosing the cipher, the
 *	agreement between the processes that share an encrypted environment
 *	(the REGION_CIPHER record in the primary region), the checks of an
 *	encrypted database's metadata page, and the release of keys and
 *	records at close.
 *
 *	Life of the cipher: DB_ENV->set_encrypt creates the DB_CIPHER, keeps a
 *	copy of the password and derives the MAC key; __crypto_env_setup at
 *	open records or checks the environment's encryption, derives the AES
 *	keys and wipes the password copy; __crypto_env_teardown at close
 *	wipes whatever is left and frees the cipher.  From open on, the keys
 *	exist only in the cipher state and the MAC key.
 */
#include "kdb_int.h"
#include "crypto/crypto_int.h"

namespace {

/* Generic metadata-page fields (host byte order). */
#define META_MAGIC_OFF		12
#define META_VERSION_OFF	16
#define META_ENCRYPT_ALG_OFF	24
#define META_CRYPTO_MAGIC_OFF	460
#define META_IV_OFF		476
#define META_ENCRYPT_OFF	64	/* Where encrypted data begins. */
#define META_ENCRYPT_END	512	/* Only this much takes part. */

#define HASH_META_MAGIC		0x061561
#define HASH_META_NOCRYPT_VER	5	/* Hash versions up to this one. */

inline uint32_t
get_u32(const uint8_t *p)
{
	uint32_t v;

	memcpy(&v, p, sizeof(v));
	return (v);
}

/* Overwrite the handle's password copy, then free it. */
void
passwd_wipe(ENV *env)
{
	DB_ENV *dbenv = env->dbenv;
	volatile char *vp;

	if (dbenv->passwd == NULL)
		return;
	vp = dbenv->passwd;
	for (size_t i = 0; i + 1 < dbenv->passwd_len; i++)
		vp[i] = (char)0xff;
	__os_free(env, dbenv->passwd);
	dbenv->passwd = NULL;
	dbenv->passwd_len = 0;
}

/* The verifier of a MAC key: its SHA-1 digest. */
void
verifier_compute(const uint8_t *mac_key, uint8_t out[DB_SHA1_DIGEST])
{
	SHA1_STATE ctx;

	__db_sha1_init(&ctx);
	__db_sha1_update(&ctx, mac_key, DB_MAC_KEY);
	__db_sha1_final(out, &ctx);
}

/* Compare without an early exit. */
int
digest_equal(const uint8_t *a, const uint8_t *b, size_t len)
{
	uint8_t diff = 0;

	for (size_t i = 0; i < len; i++)
		diff |= a[i] ^ b[i];
	return (diff == 0);
}

/* The creator records the environment's encryption in the region. */
int
region_cipher_create(ENV *env, DB_CIPHER *db_cipher)
{
	REGINFO *infop = env->reginfo;
	REGENV *renv = (REGENV *)infop->primary;
	REGION_CIPHER *cipher;
	int ret;

	if (MUTEX_LOCK(env, infop->mtx_alloc) != 0) {
		ret = DB_RUNRECOVERY;
		goto err;
	}
	cipher = NULL;
	ret = __env_region_alloc(infop, sizeof(REGION_CIPHER), &cipher);
	if (MUTEX_UNLOCK(env, infop->mtx_alloc) != 0)
		ret = DB_RUNRECOVERY;
	if (ret != 0)
		goto err;

	memset(cipher, 0, sizeof(*cipher));
	cipher->algorithm = db_cipher->algorithm;
	verifier_compute(db_cipher->mac_key, cipher->verifier);
	renv->cipher_off = R_OFFSET(infop, cipher);

err:	return (ret);
}

/* A joining process checks its password and algorithm. */
int
region_cipher_join(ENV *env, DB_CIPHER *db_cipher)
{
	REGINFO *infop = env->reginfo;
	REGENV *renv = (REGENV *)infop->primary;
	REGION_CIPHER *cipher;
	uint8_t verifier[DB_SHA1_DIGEST];
	int ret;

	ret = 0;
	if (db_cipher == NULL) {
		__db_errx(env,
		    "Encrypted environment: no encryption key supplied");
		ret = EINVAL;
		goto err;
	}
	cipher = (REGION_CIPHER *)R_ADDR(infop, renv->cipher_off);
	verifier_compute(db_cipher->mac_key, verifier);
	if (!digest_equal(verifier, cipher->verifier, DB_SHA1_DIGEST)) {
		__db_errx(env, "Invalid password");
		ret = EPERM;
		goto err;
	}
	if (!F_ISSET(db_cipher, CIPHER_ALG_PENDING)) {
		if (db_cipher->algorithm != cipher->algorithm) {
			__db_errx(env,
		    "Environment encrypted using a different algorithm");
			ret = EINVAL;
		}
	} else
		ret = __crypto_cipher_select(env, db_cipher,
		    cipher->algorithm, 0);

err:	return (ret);
}

} // namespace

extern "C" {

/*
 * __crypto_env_setup --
 *	At environment open, once the primary region is attached: record the
 *	encryption (creator) or check it (joiner), derive the AES keys and
 *	wipe the password copy.  On a refusal the password stays in place;
 *	__crypto_env_teardown wipes it.
 */
int
__crypto_env_setup(ENV *env)
{
	DB_CIPHER *db_cipher = env->crypto_handle;
	REGINFO *infop = env->reginfo;
	REGENV *renv = (REGENV *)infop->primary;
	int ret;

	ret = 0;
	if (renv->cipher_off == 0) {
		if (db_cipher == NULL)
			goto err;
		if (!F_ISSET(infop, REGION_CREATE)) {
			__db_errx(env,
		    "Joining non-encrypted environment with encryption key");
			ret = EINVAL;
			goto err;
		}
		if (F_ISSET(db_cipher, CIPHER_ALG_PENDING)) {
			__db_errx(env, "Encryption algorithm not supplied");
			ret = EINVAL;
			goto err;
		}
		if ((ret = region_cipher_create(env, db_cipher)) != 0)
			goto err;
	} else if ((ret = region_cipher_join(env, db_cipher)) != 0)
		goto err;

	ret = db_cipher->init(env, db_cipher);
	passwd_wipe(env);

err:	return (ret);
}

/*
 * __crypto_env_teardown --
 *	At handle close: wipe a password still held, close and free the
 *	cipher.
 */
int
__crypto_env_teardown(ENV *env)
{
	DB_CIPHER *db_cipher = env->crypto_handle;
	int ret;

	passwd_wipe(env);

	ret = 0;
	if (db_cipher != NULL) {
		if (!F_ISSET(db_cipher, CIPHER_ALG_PENDING) &&
		    db_cipher->close != NULL)
			ret = db_cipher->close(env, db_cipher->cipher_state);
		memset(db_cipher->mac_key, 0, sizeof(db_cipher->mac_key));
		__os_free(env, db_cipher);
		env->crypto_handle = NULL;
	}
	return (ret);
}

/*
 * __crypto_region_release --
 *	In a private environment, return the REGION_CIPHER to the region.
 */
int
__crypto_region_release(ENV *env)
{
	REGINFO *infop = env->reginfo;
	REGENV *renv;
	int ret;

	ret = 0;
	if (!F_ISSET(env, ENV_PRIVATE) || (renv = ENV_REGENV(env)) == NULL ||
	    renv->cipher_off == 0)
		goto err;

	if (MUTEX_LOCK(env, infop->mtx_alloc) != 0) {
		ret = DB_RUNRECOVERY;
		goto err;
	}
	__env_region_free(infop, R_ADDR(infop, renv->cipher_off));
	renv->cipher_off = 0;
	if (MUTEX_UNLOCK(env, infop->mtx_alloc) != 0)
		ret = DB_RUNRECOVERY;

err:	return (ret);
}

/*
 * __crypto_cipher_select --
 *	Choose the cipher's algorithm and, when asked, derive its keys.  An
 *	unknown algorithm id means a damaged region or page: the environment
 *	is panicked.
 */
int
__crypto_cipher_select(ENV *env, DB_CIPHER *db_cipher, uint32_t alg,
    int do_init)
{
	int ret;

	if (db_cipher == NULL) {
		__db_errx(env, "No cipher structure given");
		ret = EINVAL;
		goto err;
	}
	F_CLR(db_cipher, CIPHER_ALG_PENDING);

	switch (alg) {
	case CIPHER_ALG_AES:
		db_cipher->algorithm = CIPHER_ALG_AES;
		ret = __aes_cipher_setup(env, db_cipher);
		break;
	default:
		ret = __env_panic(env, EINVAL);
		goto err;
	}

	if (ret == 0 && do_init)
		ret = db_cipher->init(env, db_cipher);

err:	return (ret);
}

/*
 * __crypto_meta_check_flags --
 *	Check a metadata page read from disk against the environment's
 *	encryption, and decrypt it when asked.  am_flagsp is the database
 *	handle's flag word (DB_AM_ENCRYPT and DB_AM_CHKSUM may be set on it);
 *	when NULL, a zeroed word stands in and what is set on it is dropped.
 */
int
__crypto_meta_check_flags(ENV *env, uint32_t *am_flagsp, uint8_t *meta,
    int do_decrypt)
{
	DB_CIPHER *db_cipher = env->crypto_handle;
	uint32_t flags, magic;
	uint8_t alg;
	int ret;

	flags = am_flagsp != NULL ? *am_flagsp : 0;
	magic = get_u32(meta + META_MAGIC_OFF);
	alg = meta[META_ENCRYPT_ALG_OFF];
	ret = 0;

	if (magic == HASH_META_MAGIC &&
	    get_u32(meta + META_VERSION_OFF) <= HASH_META_NOCRYPT_VER)
		goto done;

	if (alg != 0) {
		if (!FLD_ISSET(flags, DB_AM_ENCRYPT)) {
			if (db_cipher == NULL) {
				__db_errx(env,
			    "Encrypted database: no encryption flag specified");
				ret = EINVAL;
				goto done;
			}
			FLD_SET(flags, DB_AM_ENCRYPT | DB_AM_CHKSUM);
		}
		if (db_cipher == NULL) {
			__db_errx(env,
			    "Encrypted database: no encryption flag specified");
			ret = EINVAL;
			goto done;
		}
		if (!F_ISSET(db_cipher, CIPHER_ALG_PENDING) &&
		    db_cipher->algorithm != alg) {
			__db_errx(env,
			    "Database encrypted using a different algorithm");
			ret = EINVAL;
			goto done;
		}
		if (F_ISSET(db_cipher, CIPHER_ALG_PENDING) &&
		    (ret = __crypto_cipher_select(env, db_cipher, alg, 1)) != 0)
			goto done;
		if (do_decrypt && (ret = db_cipher->decrypt(env,
		    db_cipher->cipher_state, meta + META_IV_OFF,
		    meta + META_ENCRYPT_OFF,
		    META_ENCRYPT_END - META_ENCRYPT_OFF)) != 0)
			goto done;
		if (get_u32(meta + META_CRYPTO_MAGIC_OFF) != magic) {
			__db_errx(env, "Invalid password");
			ret = EINVAL;
			goto done;
		}
	} else if (FLD_ISSET(flags, DB_AM_ENCRYPT)) {
		__db_errx(env,
		    "Unencrypted database with a supplied encryption key");
		ret = EINVAL;
	}

done:	if (am_flagsp != NULL)
		*am_flagsp = flags;
	return (ret);
}

} // extern "C"
