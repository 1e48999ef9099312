// The handle's methods and the argument checks of DB_ENV->open.
#include "env_test_util.h"

using namespace envtest;

namespace {

// Creation accepts no flags or DB_RPCCLIENT; 2 stands for any other bit and is refused.
TEST(EnvCreate, Flags)
{
	struct { uint32_t flags; int ret; } cases[] = {
		{ 0, 0 }, { DB_RPCCLIENT, 0 }, { 2, EINVAL },
	};
	for (auto &c : cases) {
		DB_ENV *dbenv = nullptr;
		EXPECT_EQ(db_env_create(&dbenv, c.flags), c.ret) << c.flags;
		// Only a handle that was really created is closed.
		if (dbenv != nullptr && c.ret == 0) {
			EXPECT_EQ(dbenv->close(dbenv, 0), 0);
		}
	}
}

// Pins the values a handle has before anything is configured. Changing a default in the library
// means changing it here, and in the EmptyFile row of the DB_CONFIG tests for tx_max.
TEST(EnvCreate, Defaults)
{
	Captured cap;
	Env dbenv(&cap);
	long key;
	uint32_t flags, v;
	const char *home;

	ASSERT_EQ(dbenv->get_shm_key(dbenv.get(), &key), 0);
	EXPECT_EQ(key, -1);
	ASSERT_EQ(dbenv->get_flags(dbenv.get(), &flags), 0);
	EXPECT_EQ(flags, 0u);
	EXPECT_EQ(dbenv->get_tx_max(dbenv.get(), &v), 0);
	EXPECT_EQ(v, 100u);
	EXPECT_EQ(dbenv->lk_max_locks, 1000u);
	EXPECT_EQ(dbenv->lg_regionmax, 130000u);
	EXPECT_EQ(dbenv->cache_bytes, 267032u);
	EXPECT_TRUE(F_ISSET(dbenv.env(), ENV_NO_OUTPUT_SET) == 0);
	// The home and the open flags exist only once open has run, so their getters refuse, unlike
	// the getters of plain settings above.
	EXPECT_EQ(dbenv->get_home(dbenv.get(), &home), EINVAL);
	EXPECT_TRUE(cap.has_error("DB_ENV->get_home: method not permitted "
	    "before handle's open method"));
	EXPECT_EQ(dbenv->get_open_flags(dbenv.get(), &flags), EINVAL);
	EXPECT_TRUE(cap.has_error("DB_ENV->get_open_flags: method not "
	    "permitted before handle's open method"));
}

// Every row of the flag map: the public bit stores its internal bit and
// reads back as itself.
TEST(EnvSetFlags, MapRows)
{
	// The internal bits are written as numbers, so the test fails if a constant is renumbered, not
	// only if a mapping is lost.
	struct { uint32_t pub, internal; } rows[] = {
		{ DB_AUTO_COMMIT, 0x1 }, { DB_CDB_ALLDB, 0x2 },
		{ DB_DIRECT_DB, 0x8 }, { DB_DSYNC_DB, 0x10 },
		{ DB_MULTIVERSION, 0x20 }, { DB_NOLOCKING, 0x40 },
		{ DB_NOMMAP, 0x80 }, { DB_NOPANIC, 0x100 },
		{ DB_OVERWRITE, 0x200 }, { DB_REGION_INIT, 0x400 },
		{ DB_TIME_NOTGRANTED, 0x2000 }, { DB_TXN_NOSYNC, 0x4000 },
		{ DB_TXN_NOWAIT, 0x8000 }, { DB_TXN_SNAPSHOT, 0x10000 },
		{ DB_TXN_WRITE_NOSYNC, 0x20000 }, { DB_YIELDCPU, 0x40000 },
	};
	for (auto &r : rows) {
		// A new handle for each row lets the checks below compare the whole flag word: the one bit
		// is set and no other comes with it.
		Captured cap;
		Env dbenv(&cap);
		uint32_t flags;

		ASSERT_EQ(dbenv->set_flags(dbenv.get(), r.pub, 1), 0) << r.pub;
		EXPECT_EQ(dbenv->flags, r.internal) << r.pub;
		ASSERT_EQ(dbenv->get_flags(dbenv.get(), &flags), 0);
		EXPECT_EQ(flags, r.pub);
		ASSERT_EQ(dbenv->set_flags(dbenv.get(), r.pub, 0), 0);
		EXPECT_EQ(dbenv->flags, 0u);
	}
}

// The first row joins two flags that MapRows accepts one at a time. The second passes 0x20000,
// which MapRows expects as the internal bit of DB_TXN_WRITE_NOSYNC; as a public argument it is
// refused, so the two sets of bits can't be swapped. The third flag works only after open, as
// PanicFlagAfterOpen shows.
TEST(EnvSetFlags, Refusals)
{
	struct {
		uint32_t flags;
		int on;
		const char *error;
	} cases[] = {
		{ DB_TXN_NOSYNC | DB_TXN_WRITE_NOSYNC, 1,
		  "illegal flag combination specified to DB_ENV->set_flags" },
		{ 0x20000, 1, "illegal flag specified to DB_ENV->set_flags" },
		{ DB_PANIC_ENVIRONMENT, 1, "DB_ENV->set_flags: "
		  "DB_PANIC_ENVIRONMENT: method not permitted before handle's "
		  "open method" },
	};
	for (auto &c : cases) {
		Captured cap;
		Env dbenv(&cap);
		EXPECT_EQ(dbenv->set_flags(dbenv.get(), c.flags, c.on), EINVAL);
		EXPECT_TRUE(cap.has_error(c.error)) << cap.all_errors();
	}
}

TEST(EnvSetFlags, NoSyncOffStillClearsInMemoryLog)
{
	Captured cap;
	Env dbenv(&cap);

	ASSERT_EQ(dbenv->log_set_config(dbenv.get(), DB_LOG_IN_MEMORY, 1), 0);
	// DB_TXN_NOSYNC was never on, yet turning it off still has the side effect of clearing the log
	// option set above.
	ASSERT_EQ(dbenv->set_flags(dbenv.get(), DB_TXN_NOSYNC, 0), 0);
	EXPECT_EQ(dbenv->lg_flags & DB_LOG_IN_MEMORY, 0u);
	// The two no-sync flags replace each other.
	ASSERT_EQ(dbenv->set_flags(dbenv.get(), DB_TXN_NOSYNC, 1), 0);
	ASSERT_EQ(dbenv->set_flags(dbenv.get(), DB_TXN_WRITE_NOSYNC, 1), 0);
	// Comparing the whole word shows that the earlier DB_TXN_NOSYNC bit is gone, not merely joined
	// by the new one.
	EXPECT_EQ(dbenv->flags, (uint32_t)DB_ENV_TXN_WRITE_NOSYNC);
}

TEST(EnvDirs, DataAndCreateDirs)
{
	Captured cap;
	Env dbenv(&cap);
	const char *dir;

	ASSERT_EQ(dbenv->set_data_dir(dbenv.get(), "a"), 0);
	ASSERT_EQ(dbenv->set_data_dir(dbenv.get(), "b"), 0);
	// With no create directory chosen, the first data directory serves as one.
	ASSERT_EQ(dbenv->get_create_dir(dbenv.get(), &dir), 0);
	EXPECT_STREQ(dir, "a");
	// A create directory must already be among the data directories; after the refusal, the listed
	// "b" is still accepted.
	EXPECT_EQ(dbenv->set_create_dir(dbenv.get(), "c"), EINVAL);
	EXPECT_TRUE(cap.has_error("Directory c not in environment list."));
	ASSERT_EQ(dbenv->set_create_dir(dbenv.get(), "b"), 0);
	ASSERT_EQ(dbenv->get_create_dir(dbenv.get(), &dir), 0);
	EXPECT_STREQ(dir, "b");
}

TEST(EnvDirs, DataDirArrayGrowsAndStaysTerminated)
{
	Captured cap;
	Env dbenv(&cap);
	const char **dirs;

	for (int i = 0; i < 19; ++i) {
		// The string is a temporary that dies at the end of this statement, so the names read back
		// below are right only if the handle keeps its own copy.
		ASSERT_EQ(dbenv->add_data_dir(dbenv.get(),
		    ("d" + std::to_string(i)).c_str()), 0);
		// Up to 18 entries the capacity is 20; the 19th (i = 18) doubles it to 40.
		EXPECT_EQ(dbenv->data_dir_cap, i < 18 ? 20 : 40) << i;
	}
	ASSERT_EQ(dbenv->get_data_dirs(dbenv.get(), &dirs), 0);
	for (int i = 0; i < 19; ++i)
		EXPECT_EQ(dirs[i], "d" + std::to_string(i));
	// The slot after the last entry is null, so a caller can walk the array without a count.
	EXPECT_EQ(dirs[19], nullptr);
}

// The text must have exactly nine characters, each either a dash or the letter that belongs in its
// place. The refused rows are one character short, one too long, in the wrong order, or have a
// wrong last letter; "--x------" is well formed but refused as well.
TEST(EnvDirs, IntermediateDirMode)
{
	struct { const char *text; int ret; int mode; } cases[] = {
		{ "rwx------", 0, 0600 }, { "rwxrwxrwx", 0, 0600 },
		{ "r--------", 0, 0400 }, { "-w-r--r--", 0, 0200 },
		{ "--x------", EINVAL, 0 }, { "rwx-----", EINVAL, 0 },
		{ "rwx-------", EINVAL, 0 }, { "wrx------", EINVAL, 0 },
		{ "rwxrwxrwz", EINVAL, 0 },
	};
	for (auto &c : cases) {
		Captured cap;
		Env dbenv(&cap);
		const char *text = nullptr;

		EXPECT_EQ(dbenv->set_intermediate_dir_mode(dbenv.get(), c.text),
		    c.ret) << c.text;
		if (c.ret == 0) {
			EXPECT_EQ(dbenv.env()->dir_mode, c.mode) << c.text;
			// The getter must return the text exactly as given. It can't be rebuilt from the mode,
			// since the first two rows store the same one.
			dbenv->get_intermediate_dir_mode(dbenv.get(), &text);
			EXPECT_STREQ(text, c.text);
		} else
			EXPECT_TRUE(cap.has_error(std::string(
			    "DB_ENV->set_intermediate_dir_mode: illegal mode \"") +
			    c.text + "\"")) << cap.all_errors();
	}
}

TEST(EnvMethods, Verbose)
{
	Captured cap;
	Env dbenv(&cap);
	// Starts at -1, a value neither getter call may leave, so both answers must have been written.
	int on = -1;

	// 0x3 has two bits set and 0x8000 has one; both are refused.
	EXPECT_EQ(dbenv->set_verbose(dbenv.get(), 0x3, 1), EINVAL);
	EXPECT_EQ(dbenv->set_verbose(dbenv.get(), 0x8000, 1), EINVAL);
	ASSERT_EQ(dbenv->set_verbose(dbenv.get(), DB_VERB_WAITSFOR, 1), 0);
	ASSERT_EQ(dbenv->get_verbose(dbenv.get(), DB_VERB_WAITSFOR, &on), 0);
	EXPECT_EQ(on, 1);
	// Asking about an option that is off is no error: the call succeeds and reports 0.
	ASSERT_EQ(dbenv->get_verbose(dbenv.get(), DB_VERB_REGISTER, &on), 0);
	EXPECT_EQ(on, 0);
}

TEST(EnvMethods, Encrypt)
{
	struct {
		const char *passwd;
		uint32_t flags;
		int ret;
		const char *error;
		uint32_t got;
	} cases[] = {
		{ "", 0, EINVAL, "Empty password specified to set_encrypt", 0 },
		{ nullptr, 0, EINVAL, "Empty password specified to set_encrypt",
		  0 },
		{ "secret", 2, EINVAL,
		  "illegal flag specified to DB_ENV->set_encrypt", 0 },
		{ "secret", DB_ENCRYPT_AES, 0, nullptr, DB_ENCRYPT_AES },
		{ "secret", 0, 0, nullptr, 0 },
	};
	for (auto &c : cases) {
		Captured cap;
		Env dbenv(&cap);
		// 99 is in no row, so even an expected 0 must come from the getter.
		uint32_t got = 99;

		EXPECT_EQ(dbenv->set_encrypt(dbenv.get(), c.passwd, c.flags),
		    c.ret);
		if (c.error != nullptr) {
			EXPECT_TRUE(cap.has_error(c.error)) << cap.all_errors();
		}
		// The getter works after a refused call too and shows that nothing was stored: the row
		// with flag 2 reads back 0.
		ASSERT_EQ(dbenv->get_encrypt_flags(dbenv.get(), &got), 0);
		EXPECT_EQ(got, c.got);
		if (c.ret == 0) {
			EXPECT_STREQ(dbenv->passwd, c.passwd);
			// The length counts the closing null, so six letters give 7.
			EXPECT_EQ(dbenv->passwd_len, strlen(c.passwd) + 1);
		}
	}
}

TEST(EnvMethods, TimeoutsAndMisc)
{
	Captured cap;
	Env dbenv(&cap);
	db_timeout_t t = 0;

	ASSERT_EQ(dbenv->set_timeout(dbenv.get(), 5, DB_SET_REG_TIMEOUT), 0);
	ASSERT_EQ(dbenv->get_timeout(dbenv.get(), &t, DB_SET_REG_TIMEOUT), 0);
	EXPECT_EQ(t, 5u);
	ASSERT_EQ(dbenv->set_timeout(dbenv.get(), 7, DB_SET_LOCK_TIMEOUT), 0);
	EXPECT_EQ(dbenv->lk_timeout, 7u);
	// 3 names neither of the timeouts used above and is refused.
	EXPECT_EQ(dbenv->set_timeout(dbenv.get(), 7, 3), EINVAL);

	// The method exists but always refuses here, although db_env_create accepts DB_RPCCLIENT.
	EXPECT_EQ(dbenv->set_rpc_server(dbenv.get(), nullptr, "h", 0, 0, 0),
	    EINVAL);
	EXPECT_TRUE(cap.has_error(
	    "Marrowfen DB was not configured for RPC support"));
}

// The argument checks of DB_ENV->open, each on a fresh handle.
TEST(EnvOpen, ArgumentChecks)
{
	// Every row fails with EINVAL, so only the message tells which check refused. Where a row
	// breaks two rules, the order of the checks matters: FailchkNoIsAlive lacks the thread count
	// as well, yet the message is about is_alive, so that check has to come first.
	struct {
		const char *name;
		uint32_t flags;
		bool isalive;
		uint32_t threads;
		const char *error;
	} cases[] = {
		{ "BadBit", 0x20000, false, 0,
		  "illegal flag specified to DB_ENV->open" },
		{ "CdbWithTxn", DB_CREATE | DB_INIT_CDB | DB_INIT_TXN, false, 0,
		  "illegal flag combination specified to DB_ENV->open" },
		{ "RecoverNoCreate", DB_RECOVER | DB_INIT_TXN, false, 0,
		  "recovery requires the create flag" },
		{ "RecoverNoTxn", DB_RECOVER | DB_CREATE, false, 0,
		  "recovery requires transaction support" },
		{ "BothRecovers", DB_RECOVER | DB_RECOVER_FATAL | DB_CREATE |
		  DB_INIT_TXN, false, 0,
		  "illegal flag combination specified to DB_ENV->open" },
		{ "FailchkNoIsAlive", DB_FAILCHK | DB_CREATE, false, 0,
		  "DB_FAILCHK requires DB_ENV->is_alive be configured" },
		{ "FailchkNoThreads", DB_FAILCHK | DB_CREATE, true, 0,
		  "DB_FAILCHK requires DB_ENV->set_thread_count be configured" },
		{ "RegisterNoTxn", DB_REGISTER | DB_CREATE, false, 0,
		  "registration requires transaction support" },
		{ "RegisterPrivate", DB_REGISTER | DB_PRIVATE | DB_INIT_TXN,
		  false, 0,
		  "illegal flag combination specified to DB_ENV->open" },
		{ "RepNoLock", DB_INIT_REP | DB_INIT_TXN, false, 0,
		  "replication requires locking support" },
		{ "RepNoTxn", DB_INIT_REP | DB_INIT_LOCK, false, 0,
		  "replication requires transaction support" },
	};
	for (auto &c : cases) {
		TempDir home;
		Captured cap;
		Env dbenv(&cap);

		if (c.isalive)
			dbenv->is_alive = [](DB_ENV *, db_pid_t, db_threadid_t,
			    uint32_t) { return 1; };
		// Set directly in the handle; 0 means no thread count was configured.
		dbenv->thread_count = c.threads;
		EXPECT_EQ(dbenv->open(dbenv.get(), home.path().c_str(),
		    c.flags, 0), EINVAL) << c.name;
		EXPECT_TRUE(cap.has_error(c.error)) << c.name << ": "
		    << cap.all_errors();
		// The checks come before any region is made, so a refused open leaves no region file in
		// the home.
		EXPECT_FALSE(exists(home.file("__db.001"))) << c.name;
	}
}

TEST(EnvOpen, CdbImpliesLocking)
{
	TempDir home;
	Captured cap;
	Env dbenv(&cap);
	uint32_t flags;

	ASSERT_EQ(dbenv->open(dbenv.get(), home.path().c_str(),
	    DB_CREATE | DB_INIT_CDB | DB_INIT_MPOOL, 0), 0) << cap.all_errors();
	ASSERT_EQ(dbenv->get_open_flags(dbenv.get(), &flags), 0);
	// The caller never passed DB_INIT_LOCK; open added it, and the getter reports the flags as
	// completed.
	EXPECT_TRUE(flags & DB_INIT_LOCK);
	EXPECT_TRUE(F_ISSET(dbenv.env(), ENV_CDB));
}

// A second open of an open handle is refused instead of attaching the
// regions a second time.
TEST(EnvOpen, SecondOpenRefused)
{
	TempDir home;
	Captured cap;
	Env dbenv(&cap);

	ASSERT_EQ(dbenv->open(dbenv.get(), home.path().c_str(),
	    DB_CREATE | DB_INIT_MPOOL, 0), 0) << cap.all_errors();
	REGENV *renv = ENV_REGENV(dbenv.env());
	ASSERT_NE(renv, nullptr);
	// One attached handle, one reference. Attaching again would make it 2, and the single close at
	// the end would leave one behind.
	EXPECT_EQ(renv->refcnt, 1u);
	EXPECT_EQ(dbenv->open(dbenv.get(), home.path().c_str(),
	    DB_CREATE | DB_INIT_MPOOL, 0), EINVAL);
	EXPECT_TRUE(cap.has_error("DB_ENV->open: method not permitted after "
	    "handle's open method"));
	// Reading through the old pointer also relies on the refused open not having detached the
	// region.
	EXPECT_EQ(renv->refcnt, 1u);
	EXPECT_EQ(dbenv.close(), 0);
}

// After a failed open the handle can only be closed: a retry would apply
// DB_CONFIG a second time.
TEST(EnvOpen, OpenAfterFailedOpenRefused)
{
	TempDir home;
	Captured cap;
	Env dbenv(&cap);

	// The first line is good and the second bad, so this open fails after it has already changed
	// the handle.
	write_file(home.file("DB_CONFIG"), "add_data_dir d\nset_tx_max x\n");
	EXPECT_EQ(dbenv->open(dbenv.get(), home.path().c_str(),
	    DB_CREATE | DB_INIT_MPOOL, 0), EINVAL);
	EXPECT_EQ(dbenv->data_dir_count, 1);
	// The file is valid now, so the second refusal can only come from the state of the handle.
	write_file(home.file("DB_CONFIG"), "add_data_dir d\n");
	EXPECT_EQ(dbenv->open(dbenv.get(), home.path().c_str(),
	    DB_CREATE | DB_INIT_MPOOL, 0), EINVAL);
	EXPECT_TRUE(cap.has_error("DB_ENV->open: method not permitted after "
	    "handle's open method"));
	// Applying the file again would have made this 2.
	EXPECT_EQ(dbenv->data_dir_count, 1);
	// Argument errors change nothing and leave the handle usable.
	Env fresh(&cap);
	// A bad flag is refused before DB_CONFIG is read, so the same handle may still open below.
	EXPECT_EQ(fresh->open(fresh.get(), home.path().c_str(), 0x20000, 0),
	    EINVAL);
	EXPECT_EQ(fresh->open(fresh.get(), home.path().c_str(),
	    DB_CREATE | DB_INIT_MPOOL, 0), 0) << cap.all_errors();
}

TEST(EnvOpen, HomeFromEnvironmentVariable)
{
	TempDir home;
	Captured cap;
	Env dbenv(&cap);
	const char *got;

	setenv("DB_HOME", home.path().c_str(), 1);
	// With a null home, DB_USE_ENVIRON lets open take the directory from DB_HOME.
	ASSERT_EQ(dbenv->open(dbenv.get(), nullptr,
	    DB_CREATE | DB_INIT_MPOOL | DB_USE_ENVIRON, 0), 0)
	    << cap.all_errors();
	// The variable belongs to the whole process, so it is removed before other tests run; the home
	// is asked for afterwards and must still be there.
	unsetenv("DB_HOME");
	ASSERT_EQ(dbenv->get_home(dbenv.get(), &got), 0);
	EXPECT_EQ(std::string(got), home.path());
	EXPECT_TRUE(exists(home.file("__db.001")));
}

TEST(EnvOpen, PanicFlagAfterOpen)
{
	TempDir home;
	Captured cap;
	Env dbenv(&cap);
	uint32_t flags;

	ASSERT_EQ(dbenv->open(dbenv.get(), home.path().c_str(),
	    DB_CREATE | DB_INIT_MPOOL, 0), 0) << cap.all_errors();
	ASSERT_EQ(dbenv->set_flags(dbenv.get(), DB_PANIC_ENVIRONMENT, 1), 0);
	EXPECT_TRUE(cap.has_error("Environment panic set"));
	ASSERT_EQ(dbenv->get_flags(dbenv.get(), &flags), 0);
	EXPECT_TRUE(flags & DB_PANIC_ENVIRONMENT);
	// While the panic is set, an ordinary method fails with DB_RUNRECOVERY, but set_flags still
	// works, which is what allows the panic to be cleared on the next line.
	EXPECT_EQ(dbenv->stat_print(dbenv.get(), 0), DB_RUNRECOVERY);
	ASSERT_EQ(dbenv->set_flags(dbenv.get(), DB_PANIC_ENVIRONMENT, 0), 0);
	ASSERT_EQ(dbenv->get_flags(dbenv.get(), &flags), 0);
	EXPECT_FALSE(flags & DB_PANIC_ENVIRONMENT);
	// With the panic cleared, close succeeds as usual.
	EXPECT_EQ(dbenv.close(), 0);
}

TEST(EnvOpen, IsAliveWithoutThreadTable)
{
	TempDir home;
	Captured cap;
	Env dbenv(&cap);

	// No thread count is set, so no thread table is made. Unlike the rows of ArgumentChecks, this
	// is found only after the regions exist, hence DB_RUNRECOVERY instead of EINVAL.
	ASSERT_EQ(dbenv->set_isalive(dbenv.get(), [](DB_ENV *, db_pid_t,
	    db_threadid_t, uint32_t) { return 1; }), 0);
	// The environment this open created is panicked and destroyed.
	EXPECT_EQ(dbenv->open(dbenv.get(), home.path().c_str(),
	    DB_CREATE | DB_INIT_MPOOL, 0), DB_RUNRECOVERY);
	EXPECT_TRUE(cap.has_error(
	    "is_alive method specified but no thread region allocated"));
	// The region file was created and must be gone again, or the next open would find the panicked
	// environment.
	EXPECT_FALSE(exists(home.file("__db.001")));
}

} // namespace
