// File names relative to the environment and temporary-file names.
#include "env_test_util.h"

using namespace envtest;

namespace {

class Names : public ::testing::Test {
protected:
	void SetUp() override
	{
		dbenv_ = new Env(&cap_);
	}
	void TearDown() override { delete dbenv_; }
	void home(const std::string &h)
	{
		ASSERT_EQ(__os_strdup(env(), h.c_str(), &env()->db_home), 0);
	}
	ENV *env() { return dbenv_->env(); }
	DB_ENV *dbenv() { return dbenv_->get(); }
	std::string resolve(FILE_KIND kind, const char *file,
	    const char **dirp = nullptr, int *retp = nullptr)
	{
		char *path = nullptr;
		int ret = __env_path_resolve(env(), kind, file, dirp, &path);
		if (retp != nullptr)
			*retp = ret;
		std::string s = path == nullptr ? "" : path;
		__os_free(env(), path);
		return s;
	}

	TempDir tmp_;
	Captured cap_;
	Env *dbenv_;
};

TEST_F(Names, PlainNamesJoinTheHome)
{
	struct { const char *home, *file, *want; } cases[] = {
		{ "env", "__db.001", "env/__db.001" },
		{ "env/", "__db.001", "env/__db.001" },
		{ "/abs/env", "DB_CONFIG", "/abs/env/DB_CONFIG" },
		{ "env", "/abs/file", "/abs/file" },	/* absolute stands alone */
	};
	for (auto &c : cases) {
		__os_free(env(), env()->db_home);
		env()->db_home = nullptr;
		home(c.home);
		EXPECT_EQ(resolve(FILE_KIND_NONE, c.file), c.want) << c.file;
	}
}

TEST_F(Names, NoHomeIsRelativeToCurrentDirectory)
{
	EXPECT_EQ(resolve(FILE_KIND_NONE, "__db.001"), "__db.001");
}

TEST_F(Names, AbsoluteFileNameForEveryKind)
{
	home(tmp_.path());
	for (FILE_KIND k : { FILE_KIND_NONE, FILE_KIND_DATA, FILE_KIND_LOG,
	    FILE_KIND_TMP, FILE_KIND_RECOVER })
		EXPECT_EQ(resolve(k, "/x/y.db"), "/x/y.db") << k;
}

// Data files: an existing copy wins wherever it is; a new one goes to the
// create directory.
TEST_F(Names, DataDirectorySearch)
{
	const std::string h = tmp_.path();
	home(h);
	mkdir((h + "/d1").c_str(), 0700);
	mkdir((h + "/d2").c_str(), 0700);
	ASSERT_EQ(dbenv()->add_data_dir(dbenv(), "d1"), 0);
	ASSERT_EQ(dbenv()->add_data_dir(dbenv(), "d2"), 0);

	write_file(h + "/d2/a.db", "x");
	const char *dir = nullptr;
	EXPECT_EQ(resolve(FILE_KIND_DATA, "a.db", &dir), h + "/d2/a.db");
	EXPECT_STREQ(dir, "d2");

	// No copy anywhere, create directory d1.
	ASSERT_EQ(dbenv()->set_create_dir(dbenv(), "d1"), 0);
	dir = nullptr;
	EXPECT_EQ(resolve(FILE_KIND_DATA, "b.db", &dir), h + "/d1/b.db");
	EXPECT_STREQ(dir, "d1");

	// A copy in the home itself is found there.
	write_file(h + "/c.db", "x");
	dir = "d2";
	EXPECT_EQ(resolve(FILE_KIND_DATA, "c.db", &dir), h + "/c.db");
	EXPECT_EQ(dir, nullptr);

	// A preferred directory for a new file.
	dir = "d2";
	EXPECT_EQ(resolve(FILE_KIND_DATA, "e.db", &dir), h + "/d2/e.db");

	// An absolute data directory ignores the home.
	ASSERT_EQ(dbenv()->add_data_dir(dbenv(), (h + "/d1").c_str()), 0);
	write_file(h + "/d1/f.db", "x");
	EXPECT_EQ(resolve(FILE_KIND_DATA, "f.db"), h + "/d1/f.db");
}

TEST_F(Names, LogAndTemporaryDirectories)
{
	const std::string h = tmp_.path();
	int ret;

	home(h);
	ASSERT_EQ(dbenv()->set_lg_dir(dbenv(), "logs"), 0);
	EXPECT_EQ(resolve(FILE_KIND_LOG, "log.0000000001"),
	    h + "/logs/log.0000000001");
	ASSERT_EQ(dbenv()->set_tmp_dir(dbenv(), "missing"), 0);
	EXPECT_EQ(resolve(FILE_KIND_TMP, "TKVXXXXX", nullptr, &ret), "");
	EXPECT_EQ(ret, ENOENT);
	mkdir((h + "/missing").c_str(), 0700);
	EXPECT_EQ(resolve(FILE_KIND_TMP, "TKVXXXXX"), h + "/missing/TKVXXXXX");
}

// Temporary names for process id 1234: TKV01234, then TKVa1234 ...
// TKVz1234, then TKVaa234.
TEST_F(Names, TemporaryFileNames)
{
	const std::string h = tmp_.path();
	DB_FH *fhp = nullptr;

	ASSERT_EQ(dbenv()->set_tmp_dir(dbenv(), h.c_str()), 0);
	env()->pid_cache = 1234;

	ASSERT_EQ(__env_temp_file_open(env(), 0, &fhp), 0);
	ASSERT_NE(fhp, nullptr);
	EXPECT_EQ(std::string(fhp->name), h + "/TKV01234");
	ASSERT_EQ(__os_closehandle(env(), fhp), 0);

	// Occupy the names the pattern tries first.
	write_file(h + "/TKV01234", "");
	for (char c = 'a'; c <= 'z'; ++c)
		write_file(h + "/TKV" + std::string(1, c) + "1234", "");
	ASSERT_EQ(__env_temp_file_open(env(), 0, &fhp), 0);
	EXPECT_EQ(std::string(fhp->name), h + "/TKVaa234");
	ASSERT_EQ(__os_closehandle(env(), fhp), 0);
	// The file is gone once closed; the names it skipped are untouched.
	EXPECT_FALSE(exists(h + "/TKVaa234"));
	EXPECT_TRUE(exists(h + "/TKVz1234"));
}

TEST_F(Names, TemporaryDirectoryMissing)
{
	DB_FH *fhp = nullptr;

	ASSERT_EQ(dbenv()->set_tmp_dir(dbenv(),
	    (tmp_.path() + "/none").c_str()), 0);
	EXPECT_EQ(__env_temp_file_open(env(), 0, &fhp), ENOENT);
	EXPECT_EQ(fhp, nullptr);
}

} // namespace
