/*
 * Encryption agreement between the handles that open one environment:
 * the creator records it, joiners must bring the same password, and no
 * handle keeps its password copy once the environment is open.
 */
#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "kdb_int.h"
#include "crypto/crypto_int.h"
#include "../support/storage_support.h"

namespace {

std::vector<std::string> env_errors;

void
record_error(const DB_ENV *, const char *, const char *msg)
{
	env_errors.emplace_back(msg);
}

using Home = kvtest::TempDir;

struct Handle {
	DB_ENV *dbenv = nullptr;

	/* passwd nullptr: no encryption asked for. */
	Handle(const char *passwd, uint32_t enc_flags)
	{
		EXPECT_EQ(db_env_create(&dbenv, 0), 0);
		dbenv->set_errcall(dbenv, record_error);
		if (passwd != nullptr) {
			EXPECT_EQ(dbenv->set_encrypt(dbenv, passwd, enc_flags), 0);
		}
	}
	~Handle() { (void)dbenv->close(dbenv, 0); }
	int open(const Home &h, uint32_t flags)
	{
		env_errors.clear();
		return dbenv->open(dbenv, h.path().c_str(),
		    flags | DB_INIT_MPOOL, 0600);
	}
};

TEST(EnvEncryption, CreatorAndJoiners)
{
	Home home;
	Handle creator("right", DB_ENCRYPT_AES);
	ASSERT_EQ(creator.open(home, DB_CREATE), 0);
	EXPECT_EQ(creator.dbenv->passwd, nullptr);
	EXPECT_EQ(creator.dbenv->passwd_len, 0u);

	const struct {
		const char *passwd;
		uint32_t enc_flags;
		int ret;
		const char *msg;	/* nullptr: opens */
	} joiners[] = {
		{ "wrong", DB_ENCRYPT_AES, EPERM, "Invalid password" },
		{ "righ", DB_ENCRYPT_AES, EPERM, "Invalid password" },
		{ nullptr, 0, EINVAL,
		    "Encrypted environment: no encryption key supplied" },
		{ "right", DB_ENCRYPT_AES, 0, nullptr },
		/* No algorithm given: the environment's is taken. */
		{ "right", 0, 0, nullptr },
	};
	for (const auto &j : joiners) {
		Handle h(j.passwd, j.enc_flags);
		EXPECT_EQ(h.open(home, 0), j.ret) << (j.passwd ? j.passwd : "-");
		if (j.msg != nullptr) {
			ASSERT_FALSE(env_errors.empty());
			EXPECT_EQ(env_errors.back(), j.msg);
			continue;
		}
		uint32_t flags = 0;
		EXPECT_EQ(h.dbenv->get_encrypt_flags(h.dbenv, &flags), 0);
		EXPECT_EQ(flags, (uint32_t)DB_ENCRYPT_AES);
		EXPECT_EQ(h.dbenv->env->crypto_handle->algorithm,
		    CIPHER_ALG_AES);
		EXPECT_EQ(h.dbenv->passwd, nullptr);
		EXPECT_EQ(h.dbenv->passwd_len, 0u);
	}
}

TEST(EnvEncryption, CreationAndPlainEnvironments)
{
	{
		Home home;
		/*
		 * The refusal (EINVAL) fails a creating open, which panics
		 * the half-made environment and returns DB_RUNRECOVERY.
		 */
		Handle h("pw", 0);
		EXPECT_EQ(h.open(home, DB_CREATE), DB_RUNRECOVERY);
		ASSERT_FALSE(env_errors.empty());
		EXPECT_EQ(env_errors.front(), "Encryption algorithm not supplied");
	}
	{
		Home home;
		Handle plain(nullptr, 0);
		ASSERT_EQ(plain.open(home, DB_CREATE), 0);
		Handle h("pw", DB_ENCRYPT_AES);
		EXPECT_EQ(h.open(home, 0), EINVAL);
		ASSERT_FALSE(env_errors.empty());
		EXPECT_EQ(env_errors.back(),
		    "Joining non-encrypted environment with encryption key");
		Handle other(nullptr, 0);
		EXPECT_EQ(other.open(home, 0), 0);
	}
}

/* In a private environment the region's cipher record goes back at close. */
TEST(EnvEncryption, PrivateEnvironment)
{
	Home home;
	Handle h("pw", DB_ENCRYPT_AES);
	ASSERT_EQ(h.open(home, DB_CREATE | DB_PRIVATE), 0);
	uint8_t page[64] = { 1, 2, 3 }, iv[DB_IV_BYTES];
	DB_CIPHER *c = h.dbenv->env->crypto_handle;
	ASSERT_EQ(c->encrypt(h.dbenv->env, c->cipher_state, iv, page,
	    sizeof(page)), 0);
	ASSERT_EQ(c->decrypt(h.dbenv->env, c->cipher_state, iv, page,
	    sizeof(page)), 0);
	EXPECT_EQ(page[2], 3);
}

/* Threads share the handle's generator under its mutex. */
TEST(EnvEncryption, ConcurrentVectorsAreDistinct)
{
	Home home;
	Handle h("pw", DB_ENCRYPT_AES);
	ASSERT_EQ(h.open(home, DB_CREATE | DB_THREAD), 0);
	ENV *env = h.dbenv->env;
	ASSERT_NE(env->mtx_mt, 0u);

	std::mutex m;
	std::set<std::string> seen;
	std::vector<std::thread> threads;
	const int nthreads = 8, per_thread = 2000;
	for (int t = 0; t < nthreads; t++)
		threads.emplace_back([&] {
			std::vector<std::string> mine;
			for (int i = 0; i < per_thread; i++) {
				uint32_t iv[4];
				ASSERT_EQ(__db_iv_generate(env, iv), 0);
				for (uint32_t w : iv)
					ASSERT_NE(w, 0u);
				mine.emplace_back((const char *)iv, sizeof(iv));
			}
			std::lock_guard<std::mutex> g(m);
			seen.insert(mine.begin(), mine.end());
		});
	for (auto &t : threads)
		t.join();
	EXPECT_EQ(seen.size(), (size_t)nthreads * per_thread);
}

} // namespace
