/*
 * crypto/aes_method.cpp --
 *	The AES cipher method behind an environment's DB_CIPHER hooks:
 *	AES-128 in CBC mode with a fresh initialisation vector per encrypted
 *	area, no padding (callers pass whole blocks, sized with adj_size),
 *	and the derivation of the AES key from the environment's password.
 *	The block cipher is crypto/rijndael/rijndael.cpp; the vectors come
 *	from crypto/mersenne/mt19937db.cpp.
 */
#include "kdb_int.h"
#include "crypto/crypto_int.h"

namespace {

/*
 * Text mixed into the AES key derivation, and only into it.  Databases
 * and logs are readable only by builds that use the same text: never
 * change it.
 */
const char aes_key_text[] = "kestrel48d-aes-128-cbc-key-derivation-v01";
static_assert(sizeof(aes_key_text) - 1 == 41, "AES-key text is 41 bytes");

/* Messages of the AES layer's status codes. */
const struct {
	int status;
	const char *text;
} aes_status_texts[] = {
#define AES_STATUS_TEXT(name, code, text) { name, text },
	AES_STATUS_LIST(AES_STATUS_TEXT)
#undef AES_STATUS_TEXT
};

void
wipe(void *p, size_t len)
{
	volatile uint8_t *vp = (volatile uint8_t *)p;

	while (len-- > 0)
		*vp++ = 0;
}

} // namespace

extern "C" {

/*
 * __aes_cipher_setup --
 *	Install the AES hooks and allocate the key-schedule state.
 */
int
__aes_cipher_setup(ENV *env, DB_CIPHER *db_cipher)
{
	AES_CIPHER_STATE *state;
	int ret;

	db_cipher->adj_size = __aes_pad_length;
	db_cipher->close = __aes_cipher_close;
	db_cipher->decrypt = __aes_cipher_decrypt;
	db_cipher->encrypt = __aes_cipher_encrypt;
	db_cipher->init = __aes_cipher_init;

	/* Choosing the algorithm again keeps the state already there. */
	ret = 0;
	if (db_cipher->cipher_state == NULL) {
		state = NULL;
		if ((ret = __os_calloc(env, 1, sizeof(AES_CIPHER_STATE),
		    &state)) == 0)
			db_cipher->cipher_state = state;
	}
	return (ret);
}

unsigned int
__aes_pad_length(size_t len)
{
	return (len % DB_AES_CHUNK == 0 ?
	    0 : (unsigned int)(DB_AES_CHUNK - len % DB_AES_CHUNK));
}

int
__aes_cipher_close(ENV *env, void *cipher_state)
{
	if (cipher_state != NULL) {
		wipe(cipher_state, sizeof(AES_CIPHER_STATE));
		__os_free(env, cipher_state);
	}
	return (0);
}

/*
 * __aes_cipher_decrypt --
 *	Decrypt len bytes (a multiple of 16) in place with the IV they were
 *	encrypted with.  The IV may lie inside the area: it is copied first.
 */
int
__aes_cipher_decrypt(ENV *env, void *cipher_state, void *iv, uint8_t *data,
    size_t len)
{
	AES_CIPHER_STATE *state = (AES_CIPHER_STATE *)cipher_state;
	AES_CIPHER_INSTANCE c;
	int ret, status;

	if (state == NULL || iv == NULL || data == NULL ||
	    len % DB_AES_CHUNK != 0) {
		ret = EINVAL;
		goto err;
	}
	if ((status = __db_aes_cipher_setup(&c, AES_MODE_CBC,
	    (const uint8_t *)iv)) < 0 ||
	    (status = __db_aes_block_decrypt(&c, &state->decrypt_ki,
	    data, len, data)) < 0) {
		__aes_error_report(env, status);
		ret = EAGAIN;
		goto err;
	}
	ret = 0;

err:	return (ret);
}

/*
 * __aes_cipher_encrypt --
 *	Encrypt len bytes (a multiple of 16) in place under a fresh IV, and
 *	store that IV in the caller's 16-byte area.
 */
int
__aes_cipher_encrypt(ENV *env, void *cipher_state, void *iv, uint8_t *data,
    size_t len)
{
	AES_CIPHER_STATE *state = (AES_CIPHER_STATE *)cipher_state;
	AES_CIPHER_INSTANCE c;
	uint32_t tmp_iv[DB_IV_BYTES / 4];
	int ret, status;

	if (state == NULL || iv == NULL || data == NULL ||
	    len % DB_AES_CHUNK != 0) {
		ret = EINVAL;
		goto err;
	}
	if ((ret = __db_iv_generate(env, tmp_iv)) != 0)
		goto err;
	if ((status = __db_aes_cipher_setup(&c, AES_MODE_CBC,
	    (const uint8_t *)tmp_iv)) < 0 ||
	    (status = __db_aes_block_encrypt(&c, &state->encrypt_ki,
	    data, len, data)) < 0) {
		__aes_error_report(env, status);
		ret = EAGAIN;
		goto err;
	}
	memcpy(iv, tmp_iv, DB_IV_BYTES);
	ret = 0;

err:	return (ret);
}

/*
 * __aes_cipher_init --
 *	Build the key schedules from the environment's password.
 */
int
__aes_cipher_init(ENV *env, DB_CIPHER *db_cipher)
{
	DB_ENV *dbenv = env->dbenv;

	if (dbenv->passwd == NULL)
		return (EINVAL);
	return (__aes_key_derive(env, (AES_CIPHER_STATE *)db_cipher->cipher_state,
	    dbenv->passwd, dbenv->passwd_len));
}

/*
 * __aes_key_derive --
 *	The AES key is the first 16 bytes of SHA-1 over the password (plen
 *	counts its NUL, which is hashed too), the AES-key text and the
 *	password again.
 */
int
__aes_key_derive(ENV *env, AES_CIPHER_STATE *state, const char *passwd,
    size_t plen)
{
	SHA1_STATE ctx;
	uint8_t digest[DB_SHA1_DIGEST];
	int ret, status;

	if (state == NULL) {
		ret = EINVAL;
		goto err;
	}
	__db_sha1_init(&ctx);
	__db_sha1_update(&ctx, passwd, plen);
	__db_sha1_update(&ctx, aes_key_text, sizeof(aes_key_text) - 1);
	__db_sha1_update(&ctx, passwd, plen);
	__db_sha1_final(digest, &ctx);

	if ((status = __db_aes_key_setup(&state->encrypt_ki, AES_DIR_ENCRYPT,
	    DB_AES_KEYLEN, digest)) != AES_STATUS_OK ||
	    (status = __db_aes_key_setup(&state->decrypt_ki, AES_DIR_DECRYPT,
	    DB_AES_KEYLEN, digest)) != AES_STATUS_OK) {
		__aes_error_report(env, status);
		ret = EAGAIN;
		goto err;
	}
	ret = 0;

err:	wipe(digest, sizeof(digest));
	return (ret);
}

void
__aes_error_report(const ENV *env, int status)
{
	const char *text = "AES error unrecognized";

	for (const auto &row : aes_status_texts)
		if (row.status == status)
			text = row.text;
	__db_errx(env, "%s", text);
}

} // extern "C"
