// Environment open and close across processes, encryption agreement, the
// error routing of DB_ENV->err, and the file helpers.
#include "env_test_util.h"
#include "env/env_int.h"

#include <sys/wait.h>

using namespace envtest;

namespace {

const uint32_t BASIC = DB_CREATE | DB_INIT_MPOOL | DB_INIT_LOCK;

// Several processes open one new home at once: exactly one creates it,
// the others join, and all see one environment.
TEST(OpenRace, ConcurrentCreatorsAgree)
{
	TempDir home;
	const int N = 4;
	int go[2];
	ASSERT_EQ(pipe(go), 0);
	std::vector<pid_t> kids;

	fflush(nullptr);
	for (int i = 0; i < N; ++i) {
		pid_t pid = fork();
		if (pid == 0) {
			char c;
			close(go[1]);
			(void)!read(go[0], &c, 1);
			Captured cap;
			Env dbenv(&cap);
			if (dbenv->open(dbenv.get(), home.path().c_str(), BASIC,
			    0) != 0)
				_exit(1);
			int created = F_ISSET(dbenv.env()->reginfo,
			    REGION_CREATE) ? 1 : 0;
			usleep(200000);		/* stay open together */
			_exit(dbenv.close() == 0 ? 10 + created : 2);
		}
		kids.push_back(pid);
	}
	close(go[0]);
	close(go[1]);			/* everyone starts */
	int creators = 0;
	for (pid_t k : kids) {
		int st = -1;
		waitpid(k, &st, 0);
		ASSERT_TRUE(WIFEXITED(st));
		ASSERT_GE(WEXITSTATUS(st), 10) << WEXITSTATUS(st);
		creators += WEXITSTATUS(st) - 10;
	}
	EXPECT_EQ(creators, 1);

	Captured cap;
	Env check(&cap);
	ASSERT_EQ(check->open(check.get(), home.path().c_str(), BASIC, 0), 0);
	EXPECT_EQ(ENV_REGENV(check.env())->refcnt, 1u);
}

TEST(Encryption, JoinNeedsTheRightPassword)
{
	TempDir home;
	Captured cap;
	Env creator(&cap);

	ASSERT_EQ(creator->set_encrypt(creator.get(), "right", DB_ENCRYPT_AES),
	    0);
	ASSERT_EQ(creator->open(creator.get(), home.path().c_str(), BASIC, 0),
	    0) << cap.all_errors();

	struct {
		const char *passwd;
		int ret;
		const char *error;
	} cases[] = {
		{ "wrong", EPERM, "Invalid password" },
		{ nullptr, EINVAL,
		  "Encrypted environment: no encryption key supplied" },
		{ "right", 0, nullptr },
	};
	for (auto &c : cases) {
		Captured jc;
		Env joiner(&jc);
		if (c.passwd != nullptr) {
			ASSERT_EQ(joiner->set_encrypt(joiner.get(), c.passwd, 0),
			    0);
		}
		EXPECT_EQ(joiner->open(joiner.get(), home.path().c_str(),
		    DB_INIT_MPOOL, 0), c.ret) << jc.all_errors();
		if (c.error != nullptr) {
			EXPECT_TRUE(jc.has_error(c.error)) << jc.all_errors();
		}
	}
	EXPECT_EQ(creator.close(), 0);
}

// DB_ENV->err goes to the callback when one is set, and to the stream
// when one is set or no callback is.
TEST(ErrRouting, CallbackAndStream)
{
	struct { bool call, file; bool want_call, want_file; } cases[] = {
		{ true, false, true, false },
		{ false, true, false, true },
		{ true, true, true, true },
	};
	for (auto &c : cases) {
		Captured cap;
		DB_ENV *dbenv;
		ASSERT_EQ(db_env_create(&dbenv, 0), 0);
		dbenv->app_private = &cap;
		char *buf = nullptr;
		size_t len = 0;
		FILE *f = open_memstream(&buf, &len);
		if (c.call)
			dbenv->set_errcall(dbenv, capture_err);
		if (c.file)
			dbenv->set_errfile(dbenv, f);
		dbenv->set_errpfx(dbenv, "app");
		dbenv->err(dbenv, DB_NOTFOUND, "open %s", "x");
		dbenv->errx(dbenv, "plain %d", 7);
		fflush(f);
		std::string out(buf == nullptr ? "" : buf, len);
		EXPECT_EQ(cap.has_error("open x: DB_NOTFOUND: No matching "
		    "key/data pair found"), c.want_call);
		EXPECT_EQ(cap.has_error("plain 7"), c.want_call);
		EXPECT_EQ(out.find("app: open x: DB_NOTFOUND: No matching "
		    "key/data pair found\n") != std::string::npos, c.want_file)
		    << out;
		EXPECT_EQ(out.find("app: plain 7\n") != std::string::npos,
		    c.want_file) << out;
		fclose(f);
		free(buf);
		ASSERT_EQ(dbenv->close(dbenv, 0), 0);
	}
}

// A file of 1 MB and 10 bytes is filled with sixteen 64 KB writes and one
// of 10 bytes, then flushed; overwriting leaves 0xFF bytes.
TEST(FileHelpers, FillAndOverwrite)
{
	TempDir home;
	Captured cap;
	Env dbenv(&cap);
	const std::string path = home.file("victim");
	DB_FH *fhp;

	write_file(path, std::string(1048576 + 10, 'a'));
	ASSERT_EQ(__os_open(dbenv.env(), path.c_str(), 0, 0, 0600, &fhp), 0);
	// Armed far beyond reach, the fault layer only counts the calls.
	__os_fault_set(DB_OS_FAULT_WRITE, 1000000, 1, EIO);
	__os_fault_set(DB_OS_FAULT_FSYNC, 1000000, 1, EIO);
	ASSERT_EQ(__env_file_fill(dbenv.env(), fhp, 1, 10, 0x5a), 0);
	EXPECT_EQ(__os_fault_calls(DB_OS_FAULT_WRITE), 17u);
	EXPECT_EQ(__os_fault_calls(DB_OS_FAULT_FSYNC), 1u);
	__os_fault_clear();
	ASSERT_EQ(__os_closehandle(dbenv.env(), fhp), 0);
	EXPECT_EQ(read_file(path), std::string(1048576 + 10, 'Z'));

	ASSERT_EQ(__env_file_overwrite(dbenv.env(), path.c_str()), 0);
	EXPECT_EQ(read_file(path), std::string(1048576 + 10, '\xff'));
}

TEST(FileHelpers, GrowWritesTheLastBlock)
{
	TempDir home;
	Captured cap;
	Env dbenv(&cap);
	const std::string path = home.file("grown");
	DB_FH *fhp;

	ASSERT_EQ(__os_open(dbenv.env(), path.c_str(), 0, DB_OS_CREATE, 0600,
	    &fhp), 0);
	ASSERT_EQ(__env_file_grow(dbenv.env(), fhp, 3 * 1048576 + 4096), 0);
	ASSERT_EQ(__os_closehandle(dbenv.env(), fhp), 0);
	std::string b = read_file(path);
	EXPECT_EQ(b.size(), 3u * 1048576 + 4096);
	EXPECT_EQ(b.back(), '\0');
}

TEST(Version, Numbers)
{
	int a = 0, b = 0, c = 0;
	const char *banner = db_version(&a, &b, &c);
	EXPECT_EQ(a, 4);
	EXPECT_EQ(b, 8);
	EXPECT_EQ(c, 26);
	EXPECT_STREQ(db_version(nullptr, nullptr, nullptr), banner);
	EXPECT_NE(std::string(banner).find("4.8.26"), std::string::npos);
}

} // namespace
