/*
 * Throughput of the engine's AES-128-CBC, SHA-1 and HMAC-SHA1 against
 * OpenSSL on page-sized buffers.  Each OpenSSL baseline runs first; the
 * engine's run reports "x_openssl", its time per buffer divided by the
 * baseline's (1.0 is parity, above 1 is slower).  The engine's runs take a
 * second argument: 1 with the processor's AES/SHA instructions, 0 with
 * the portable code.
 */
#include <benchmark/benchmark.h>

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/sha.h>

#include <chrono>
#include <map>
#include <string>
#include <vector>

#include "kdb_int.h"
#include "crypto/crypto_int.h"

#include <stdlib.h>

namespace {

enum Op { AES_CBC_ENC, AES_CBC_DEC, SHA1_OP, HMAC_SHA1_OP, CHKSUM4_OP };

std::map<std::pair<int, int64_t>, double> baseline_ns;

std::vector<uint8_t>
filled(size_t len)
{
	std::vector<uint8_t> v(len);
	for (size_t i = 0; i < len; i++)
		v[i] = (uint8_t)(i * 131 + 7);
	return v;
}

const uint8_t key16[16] = { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14,
    15, 16 };
const uint8_t iv16[16] = { 9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 1, 2, 3, 4, 5, 6 };
const uint8_t key20[20] = { 3, 1, 4, 1, 5, 9, 2, 6, 5, 3, 5, 8, 9, 7, 9,
    3, 2, 3, 8, 4 };

/* Time the loop body per iteration, and record or compare. */
template <typename F>
void
run(benchmark::State &state, Op op, bool baseline, F body)
{
	const int64_t len = state.range(0);
	int saved = __db_crypto_hw_set(baseline ? 1 : (int)state.range(1));
	auto t0 = std::chrono::steady_clock::now();
	for (auto _ : state)
		body();
	auto t1 = std::chrono::steady_clock::now();
	double ns = std::chrono::duration<double, std::nano>(t1 - t0).count() /
	    (double)state.iterations();
	state.SetBytesProcessed(state.iterations() * len);
	auto k = std::make_pair((int)op, len);
	if (baseline)
		baseline_ns[k] = ns;
	else if (baseline_ns.count(k) != 0)
		state.counters["x_openssl"] = ns / baseline_ns[k];
	__db_crypto_hw_set(saved);
}

void
BM_AesCbcEncrypt_OpenSSL(benchmark::State &state)
{
	std::vector<uint8_t> buf = filled((size_t)state.range(0));
	EVP_CIPHER_CTX *ctx = EVP_CIPHER_CTX_new();
	int n;
	/* The key schedule is built once, as the engine's is; each buffer
	 * only restarts the chain with its IV. */
	EVP_EncryptInit_ex(ctx, EVP_aes_128_cbc(), nullptr, key16, iv16);
	EVP_CIPHER_CTX_set_padding(ctx, 0);
	run(state, AES_CBC_ENC, true, [&] {
		EVP_EncryptInit_ex(ctx, nullptr, nullptr, nullptr, iv16);
		EVP_EncryptUpdate(ctx, buf.data(), &n, buf.data(),
		    (int)buf.size());
		benchmark::DoNotOptimize(buf.data());
	});
	EVP_CIPHER_CTX_free(ctx);
}

void
BM_AesCbcEncrypt(benchmark::State &state)
{
	std::vector<uint8_t> buf = filled((size_t)state.range(0));
	AES_KEY_INSTANCE ki;
	AES_CIPHER_INSTANCE c;
	__db_aes_key_setup(&ki, AES_DIR_ENCRYPT, 128, key16);
	run(state, AES_CBC_ENC, false, [&] {
		__db_aes_cipher_setup(&c, AES_MODE_CBC, iv16);
		__db_aes_block_encrypt(&c, &ki, buf.data(), buf.size(),
		    buf.data());
		benchmark::DoNotOptimize(buf.data());
	});
}

void
BM_AesCbcDecrypt_OpenSSL(benchmark::State &state)
{
	std::vector<uint8_t> buf = filled((size_t)state.range(0));
	EVP_CIPHER_CTX *ctx = EVP_CIPHER_CTX_new();
	int n;
	/* The key schedule is built once, as the engine's is; each buffer
	 * only restarts the chain with its IV. */
	EVP_DecryptInit_ex(ctx, EVP_aes_128_cbc(), nullptr, key16, iv16);
	EVP_CIPHER_CTX_set_padding(ctx, 0);
	run(state, AES_CBC_DEC, true, [&] {
		EVP_DecryptInit_ex(ctx, nullptr, nullptr, nullptr, iv16);
		EVP_DecryptUpdate(ctx, buf.data(), &n, buf.data(),
		    (int)buf.size());
		benchmark::DoNotOptimize(buf.data());
	});
	EVP_CIPHER_CTX_free(ctx);
}

void
BM_AesCbcDecrypt(benchmark::State &state)
{
	std::vector<uint8_t> buf = filled((size_t)state.range(0));
	AES_KEY_INSTANCE ki;
	AES_CIPHER_INSTANCE c;
	__db_aes_key_setup(&ki, AES_DIR_DECRYPT, 128, key16);
	run(state, AES_CBC_DEC, false, [&] {
		__db_aes_cipher_setup(&c, AES_MODE_CBC, iv16);
		__db_aes_block_decrypt(&c, &ki, buf.data(), buf.size(),
		    buf.data());
		benchmark::DoNotOptimize(buf.data());
	});
}

void
BM_Sha1_OpenSSL(benchmark::State &state)
{
	std::vector<uint8_t> buf = filled((size_t)state.range(0));
	uint8_t d[20];
	run(state, SHA1_OP, true, [&] {
		SHA1(buf.data(), buf.size(), d);
		benchmark::DoNotOptimize(d);
	});
}

void
BM_Sha1(benchmark::State &state)
{
	std::vector<uint8_t> buf = filled((size_t)state.range(0));
	uint8_t d[20];
	run(state, SHA1_OP, false, [&] {
		SHA1_STATE ctx;
		__db_sha1_init(&ctx);
		__db_sha1_update(&ctx, buf.data(), buf.size());
		__db_sha1_final(d, &ctx);
		benchmark::DoNotOptimize(d);
	});
}

void
BM_HmacSha1_OpenSSL(benchmark::State &state)
{
	std::vector<uint8_t> buf = filled((size_t)state.range(0));
	uint8_t d[20];
	unsigned int n;
	run(state, HMAC_SHA1_OP, true, [&] {
		HMAC(EVP_sha1(), key20, 20, buf.data(), buf.size(), d, &n);
		benchmark::DoNotOptimize(d);
	});
}

void
BM_HmacSha1(benchmark::State &state)
{
	std::vector<uint8_t> buf = filled((size_t)state.range(0));
	uint8_t d[20];
	run(state, HMAC_SHA1_OP, false, [&] {
		__db_hmac_sha1(key20, buf.data(), buf.size(), d);
		benchmark::DoNotOptimize(d);
	});
}

/*
 * The encrypt hook as page-out calls it: a fresh IV from the
 * environment's generator (under its mutex), then CBC.
 */
void
BM_EncryptHook(benchmark::State &state)
{
	static DB_ENV *dbenv;
	static std::string home;
	if (dbenv == nullptr) {
		char tmpl[] = "/tmp/kv_bench_XXXXXX";
		home = mkdtemp(tmpl);
		atexit([] {
			(void)dbenv->close(dbenv, 0);
			(void)system(("rm -rf " + home).c_str());
		});
		if (db_env_create(&dbenv, 0) != 0 ||
		    dbenv->set_encrypt(dbenv, "bench", DB_ENCRYPT_AES) != 0 ||
		    dbenv->open(dbenv, home.c_str(),
		    DB_CREATE | DB_PRIVATE | DB_INIT_MPOOL, 0600) != 0) {
			state.SkipWithError("environment open failed");
			return;
		}
	}
	ENV *env = dbenv->env;
	DB_CIPHER *c = env->crypto_handle;
	std::vector<uint8_t> buf = filled((size_t)state.range(0));
	uint8_t iv[DB_IV_BYTES];
	run(state, AES_CBC_ENC, false, [&] {
		c->encrypt(env, c->cipher_state, iv, buf.data(), buf.size());
		benchmark::DoNotOptimize(buf.data());
	});
}

/* The plain 4-byte page checksum, for scale (no baseline). */
void
BM_Checksum4(benchmark::State &state)
{
	std::vector<uint8_t> buf = filled((size_t)state.range(0));
	uint8_t sum[4];
	run(state, CHKSUM4_OP, false, [&] {
		__db_checksum_compute(nullptr, buf.data(), buf.size(), nullptr,
		    sum);
		benchmark::DoNotOptimize(sum);
	});
}

#define SIZES ->Arg(512)->Arg(4096)->Arg(65536)
#define OURS ->ArgNames({ "len", "hw" })->ArgsProduct({ { 512, 4096, 65536 }, { 1, 0 } })

BENCHMARK(BM_AesCbcEncrypt_OpenSSL) SIZES;
BENCHMARK(BM_AesCbcEncrypt) OURS;
BENCHMARK(BM_EncryptHook) OURS;
BENCHMARK(BM_AesCbcDecrypt_OpenSSL) SIZES;
BENCHMARK(BM_AesCbcDecrypt) OURS;
BENCHMARK(BM_Sha1_OpenSSL) SIZES;
BENCHMARK(BM_Sha1) OURS;
BENCHMARK(BM_HmacSha1_OpenSSL) SIZES;
BENCHMARK(BM_HmacSha1) OURS;
BENCHMARK(BM_Checksum4)->ArgNames({ "len", "hw" })->ArgsProduct({ { 512, 4096, 65536 }, { 0 } });

} // namespace

BENCHMARK_MAIN();
