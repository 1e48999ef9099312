// Through the shared library alone: an environment, a database and a
// cursor, and the exceptions the library throws caught by their classes
// in the application.
#include "kestrel48d_cxx.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <string>

namespace {

TEST(SharedLibrary, ClassesAndExceptions)
{
	// mkdtemp writes the final name over the X characters, so this must be a writable array.
	char tmpl[] = "/tmp/kvcxxsoXXXXXX";
	ASSERT_NE(mkdtemp(tmpl), nullptr);
	std::string home = tmpl;
	{
		// The inner block destroys db, then env, before their directory is removed.
		DbEnv env(0);
		env.open(home.c_str(), DB_CREATE | DB_INIT_MPOOL | DB_INIT_LOCK,
		    0);
		Db db(&env, 0);
		db.open(nullptr, "s.db", nullptr, DB_BTREE, DB_CREATE, 0);
		char k[] = "key", v[] = "value";
		Dbt key(k, 3), data(v, 5);
		EXPECT_EQ(db.put(nullptr, &key, &data, 0), 0);

		char small[2];
		// The caller's buffer offers 2 bytes and the stored value has 5, so the get must fail and
		// name this Dbt.
		Dbt out(small, 0);
		out.set_ulen(sizeof(small));
		out.set_flags(DB_DBT_USERMEM);
		try {
			db.get(nullptr, &key, &out, 0);
			ADD_FAILURE() << "nothing thrown";
		} catch (const DbMemoryException &e) {
			EXPECT_EQ(e.get_dbt(), &out);
			EXPECT_EQ(e.get_env(), &env);
		}

		uint32_t locker, other;
		// Two lockers are needed because a locker does not conflict with itself. DB_LOCK_NOWAIT
		// turns the conflict into an immediate refusal; waiting would hang this single thread.
		env.lock_id(&locker);
		env.lock_id(&other);
		DbLock held, refused;
		env.lock_get(locker, 0, &key, DB_LOCK_WRITE, &held);
		EXPECT_THROW(env.lock_get(other, DB_LOCK_NOWAIT, &key,
		    DB_LOCK_READ, &refused), DbLockNotGrantedException);
		env.lock_put(&held);

		Dbc *dbc;
		db.cursor(nullptr, &dbc, 0);
		Dbt ck, cd;
		EXPECT_EQ(dbc->get(&ck, &cd, DB_FIRST), 0);
		EXPECT_EQ(dbc->get(&ck, &cd, DB_NEXT), DB_NOTFOUND);
		dbc->close();
		EXPECT_THROW(env.set_lg_bsize(1), DbException);
	}
	std::error_code ec;
	// The error_code overload keeps a failed cleanup from throwing.
	std::filesystem::remove_all(home, ec);
}

} // namespace
