/*
 * crypto/rijndael/rijndael.h --
 *	The AES block cipher (128-bit blocks; 128-, 192- and 256-bit keys)
 *	with the small key/cipher-instance interface that the AES method
 *	(crypto/aes_method.cpp) calls.  The cipher itself is in
 *	crypto/rijndael/rijndael.cpp.
 *
 *	Every call returns a status: key and cipher set-up return 1 on
 *	success, the block operations the number of bytes processed; a
 *	negative value is one of the AES_* status codes below, which
 *	__aes_error_report turns into words.
 */
#ifndef KDB_CRYPTO_RIJNDAEL_H
#define KDB_CRYPTO_RIJNDAEL_H

#include <stddef.h>
#include <stdint.h>

#define AES_MAXNR		14	/* Rounds of a 256-bit key. */
#define AES_BLOCK_SIZE		16

/* Directions of a key schedule. */
#define AES_DIR_ENCRYPT		0
#define AES_DIR_DECRYPT		1

/* Modes of a cipher instance; only CBC and ECB are offered. */
#define AES_MODE_ECB		1
#define AES_MODE_CBC		2
#define AES_MODE_CFB1		3

/*
 * Status codes, each with the words __aes_error_report prints.  The list
 * is written once here; the enum and the message table come from it.
 */
#define AES_STATUS_LIST(X)						\
	X(AES_BAD_KEY_DIR,	   -1, "AES key direction is invalid")	\
	X(AES_BAD_KEY_MAT,	   -2, "AES key material not of correct length") \
	X(AES_BAD_KEY_INSTANCE,	   -3, "AES key passwd not valid")	\
	X(AES_BAD_CIPHER_MODE,	   -4, "AES cipher in wrong state (not initialized)") \
	X(AES_BAD_CIPHER_STATE,	   -5, "AES error unrecognized")	\
	X(AES_BAD_BLOCK_LENGTH,	   -6, "AES bad block length")		\
	X(AES_BAD_CIPHER_INSTANCE, -7, "AES cipher instance is invalid") \
	X(AES_BAD_DATA,		   -8, "AES data contents are invalid")	\
	X(AES_BAD_OTHER,	   -9, "AES unknown error")

enum {
#define AES_STATUS_ENUM(name, code, text) name = (code),
	AES_STATUS_LIST(AES_STATUS_ENUM)
#undef AES_STATUS_ENUM
	AES_STATUS_OK = 1
};

/* An expanded key schedule for one direction. */
typedef struct __aes_key_instance {
	int direction;			/* AES_DIR_ENCRYPT or AES_DIR_DECRYPT. */
	int key_bits;			/* 128, 192 or 256. */
	int nr;				/* Rounds: 10, 12 or 14. */
	uint32_t rk[4 * (AES_MAXNR + 1)];	/* Round keys, big-endian words. */
	uint8_t rkb[16 * (AES_MAXNR + 1)];	/* The same keys as bytes. */
} AES_KEY_INSTANCE;

/* A cipher instance: its mode and the chaining value of CBC. */
typedef struct __aes_cipher_instance {
	int mode;
	uint8_t iv[AES_BLOCK_SIZE];
} AES_CIPHER_INSTANCE;

#ifdef __cplusplus
extern "C" {
#endif

int __db_aes_key_setup(AES_KEY_INSTANCE *key, int direction, int key_bits,
    const uint8_t *material);
int __db_aes_cipher_setup(AES_CIPHER_INSTANCE *cipher, int mode,
    const uint8_t *iv);
int __db_aes_block_encrypt(AES_CIPHER_INSTANCE *cipher,
    const AES_KEY_INSTANCE *key, const uint8_t *in, size_t len, uint8_t *out);
int __db_aes_block_decrypt(AES_CIPHER_INSTANCE *cipher,
    const AES_KEY_INSTANCE *key, const uint8_t *in, size_t len, uint8_t *out);

/*
 * Use of the processor's AES and SHA instructions where it has them: on
 * by default; the portable code runs when they are switched off.  Returns
 * the previous setting.  Both paths give the same results, which the
 * tests and benchmarks compare.
 */
int __db_crypto_hw_set(int on);
int __db_crypto_hw_aes(void);
int __db_crypto_hw_sha(void);

/* One block in each direction with an expanded schedule. */
void __db_aes_encrypt_block(const AES_KEY_INSTANCE *key,
    const uint8_t in[16], uint8_t out[16]);
void __db_aes_decrypt_block(const AES_KEY_INSTANCE *key,
    const uint8_t in[16], uint8_t out[16]);

#ifdef __cplusplus
}
#endif

#endif /* !KDB_CRYPTO_RIJNDAEL_H */
