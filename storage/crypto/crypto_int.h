/*
 * crypto/crypto_int.h --
 *	What only the encryption files share.
 */
#ifndef KDB_CRYPTO_CRYPTO_INT_H
#define KDB_CRYPTO_CRYPTO_INT_H

#ifdef __cplusplus
extern "C" {
#endif

/* SHA-1 (crypto/sha1.cpp). */
void __db_sha1_init(SHA1_STATE *ctx);
void __db_sha1_update(SHA1_STATE *ctx, const void *data, size_t len);
/* The digest comes first here, the context last. __db_hmac_sha1 calls __db_sha1_init again before
   it reuses a finished context. */
void __db_sha1_final(uint8_t digest[DB_SHA1_DIGEST], SHA1_STATE *ctx);
void __db_sha1_transform(uint32_t state[5], const uint8_t block[64]);

/* HMAC-SHA1, MAC key and checksums (crypto/hmac.cpp). */
void __db_hmac_sha1(const uint8_t key[DB_MAC_KEY], const void *data,
    size_t len, uint8_t out[DB_HMAC_CHKSUM]);

/* The AES method (crypto/aes_method.cpp). */
int __aes_cipher_setup(ENV *env, DB_CIPHER *db_cipher);
/* Returns the bytes to add, not the rounded length: 20 gives 12, 32 gives 0. */
unsigned int __aes_pad_length(size_t len);
int __aes_cipher_close(ENV *env, void *cipher_state);
int __aes_cipher_decrypt(ENV *env, void *cipher_state, void *iv,
    uint8_t *data, size_t len);
/* Here iv is output, stored only after the data is encrypted, so a failure leaves it untouched. */
int __aes_cipher_encrypt(ENV *env, void *cipher_state, void *iv,
    uint8_t *data, size_t len);
/* Reads the password held by the DB_ENV and returns EINVAL without one, so __crypto_env_setup
   calls it before wiping that copy. */
int __aes_cipher_init(ENV *env, DB_CIPHER *db_cipher);
int __aes_key_derive(ENV *env, AES_CIPHER_STATE *state, const char *passwd,
    size_t plen);
/* A status missing from the table still prints a generic message. */
void __aes_error_report(const ENV *env, int status);

/* Initialisation vectors (crypto/mersenne/mt19937db.cpp). */
int __db_iv_generate(ENV *env, uint32_t iv[DB_IV_BYTES / 4]);
uint32_t __db_mt_next(ENV *env);
void __db_mt_seed(uint32_t seed, uint32_t *mt, int *mtip);
uint32_t __db_mt_genrand(uint32_t *mt, int *mtip);
int __db_mt_os_seed(uint32_t *seedp);

#ifdef __cplusplus
}
#endif

#endif /* !KDB_CRYPTO_CRYPTO_INT_H */
