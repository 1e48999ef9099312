/*
 * crypto/crypto.h --
 *	Encryption and checksums of an environment's pages and log records.
 *
 *	Files:
 *	crypto/crypto.cpp		agreement on encryption at environment
 *					open, metadata-page checks, teardown
 *	crypto/aes_method.cpp		the AES-128-CBC cipher method and its
 *					key derivation
 *	crypto/rijndael/rijndael.cpp	the AES block cipher, and its
 *	crypto/rijndael/rijndael.h	interface
 *	crypto/mersenne/mt19937db.cpp	the initialisation-vector generator
 *	crypto/sha1.cpp			SHA-1
 *	crypto/hmac.cpp			HMAC-SHA1, the MAC key, page and log
 *					checksums
 *	crypto/crypto_hw.cpp		whether the processor's AES and SHA
 *					instructions are used
 *	crypto/crypto_int.h		what only these files share
 */
#ifndef KDB_CRYPTO_CRYPTO_H
#define KDB_CRYPTO_CRYPTO_H

#include <stddef.h>
#include <stdint.h>

#include "crypto/rijndael/rijndael.h"

#define DB_IV_BYTES		16	/* Initialisation vector. */
#define DB_MAC_KEY		20	/* HMAC-SHA1 key. */
#define DB_SHA1_DIGEST		20	/* SHA-1 digest. */
#define DB_HMAC_CHKSUM		20	/* Checksum with a MAC key. */
#define DB_PLAIN_CHKSUM		4	/* Checksum without one. */
#define DB_AES_KEYLEN		128	/* AES key, in bits. */
#define DB_AES_CHUNK		16	/* AES block, in bytes. */

/* Algorithm ids, as stored in regions and metadata pages. */
#define CIPHER_ALG_AES		1

/* DB_CIPHER flags. */
#define CIPHER_ALG_PENDING	0x1	/* No algorithm chosen yet. */

/* Generator state words; an index of MT_UNSEEDED marks a fresh state. */
#define DB_MT_N			624
#define DB_MT_UNSEEDED		(DB_MT_N + 1)

typedef struct __db_cipher DB_CIPHER;

/*
 * DB_CIPHER --
 *	An environment's cipher, owned by its ENV (crypto_handle).  Created
 *	by DB_ENV->set_encrypt before open; the hooks and the key material
 *	are set before open completes and are read-only afterwards, so any
 *	number of threads may encrypt and decrypt at once.
 */
struct __db_cipher {
	/* Bytes that round a length up to a whole number of blocks. */
	unsigned int (*adj_size)(size_t len);
	int (*close)(ENV *env, void *cipher_state);
	int (*decrypt)(ENV *env, void *cipher_state, void *iv,
	    uint8_t *data, size_t len);
	int (*encrypt)(ENV *env, void *cipher_state, void *iv,
	    uint8_t *data, size_t len);
	int (*init)(ENV *env, DB_CIPHER *db_cipher);

	uint8_t mac_key[DB_MAC_KEY];	/* Key of the HMAC checksums. */
	void *cipher_state;		/* The algorithm's private state. */
	uint8_t algorithm;		/* CIPHER_ALG_AES once chosen. */
	uint32_t flags;			/* CIPHER_ALG_PENDING */
};

/*
 * AES_CIPHER_STATE --
 *	The AES method's key schedules, both built from one key at open.
 */
typedef struct __aes_cipher_state {
	AES_KEY_INSTANCE decrypt_ki;
	AES_KEY_INSTANCE encrypt_ki;
} AES_CIPHER_STATE;

/*
 * REGION_CIPHER --
 *	The environment's encryption as recorded in the primary region by the
 *	process that created it.  Written once before any other process can
 *	join; read-only afterwards.  The password itself never reaches a
 *	region: the verifier is the SHA-1 digest of the creator's MAC key.
 */
typedef struct __region_cipher {
	uint32_t algorithm;
	uint8_t verifier[DB_SHA1_DIGEST];
} REGION_CIPHER;

/*
 * SHA1_STATE --
 *	An incremental SHA-1 computation; lives on the caller's stack.
 */
typedef struct __sha1_state {
	uint32_t state[5];		/* Chaining words. */
	uint32_t count[2];		/* Bits hashed: low half, high half. */
	uint8_t buffer[64];		/* Pending input. */
} SHA1_STATE;

#ifdef __cplusplus
extern "C" {
#endif


/* HMAC-SHA1, MAC key and checksums (crypto/hmac.cpp). */
void __db_mac_key_derive(const char *passwd, size_t plen,
    uint8_t mac_key[DB_MAC_KEY]);
void __db_checksum_compute(void *hdr, const void *data, size_t len,
    const uint8_t *mac_key, uint8_t *store);
int __db_checksum_verify(ENV *env, void *hdr, const DB_CIPHER *db_cipher,
    uint8_t *chksum, const void *data, size_t len, int is_hmac);

/* Environment agreement and metadata checks (crypto/crypto.cpp). */
int __crypto_env_setup(ENV *env);
int __crypto_env_teardown(ENV *env);
int __crypto_region_release(ENV *env);
int __crypto_cipher_select(ENV *env, DB_CIPHER *db_cipher, uint32_t alg,
    int do_init);
int __crypto_meta_check_flags(ENV *env, uint32_t *am_flagsp, uint8_t *meta,
    int do_decrypt);

#ifdef __cplusplus
}
#endif

#endif /* !KDB_CRYPTO_CRYPTO_H */
