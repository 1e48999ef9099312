/*
 * File names and directories: rename, unlink (also of open files),
 * existence, directory creation and listing, the temporary-directory
 * search and the path tests.
 */
#include "os_test.h"

#include <algorithm>

using namespace ostest;

namespace {

class NameTest : public EnvTest {};

// Returns the names sorted, because a directory yields its entries in no fixed order and the tests
// compare whole vectors. A failed listing and an empty directory both give an empty vector; pass
// retp to tell them apart.
std::vector<std::string> list(ENV *env, const std::string &dir, int dirs,
    int *retp = nullptr)
{
	char **names;
	int cnt, ret;
	std::vector<std::string> v;

	ret = __os_dirlist(env, dir.c_str(), dirs, &names, &cnt);
	if (retp != nullptr)
		*retp = ret;
	// On failure names and cnt may never have been set, so they are neither read nor freed.
	if (ret != 0)
		return v;
	// An empty listing must hand back a null array, not a zero-length allocation.
	if (cnt == 0) {
		EXPECT_EQ(names, nullptr);
	}
	for (int i = 0; i < cnt; ++i)
		v.push_back(names[i]);
	__os_dirfree(env, names, cnt);
	std::sort(v.begin(), v.end());
	return v;
}

}  // namespace

TEST_F(NameTest, RenameReplacesAndReportsUnlessSilent)
{
	std::string a = dir_.file("a"), b = dir_.file("b");
	// The sizes differ so that the size of b afterwards shows which file survived: 3 means that a
	// replaced it, 7 that the old b is still there.
	make_file(a, 3);
	make_file(b, 7);
	ASSERT_EQ(__os_rename(&env_, a.c_str(), b.c_str(), 0), 0);
	EXPECT_EQ(file_size(a), -1);
	EXPECT_EQ(file_size(b), 3);

	// The silent call has to come first: collected errors accumulate within a test, so the list
	// can only be shown to be empty before the reporting call adds its line.
	EXPECT_EQ(__os_rename(&env_, a.c_str(), b.c_str(), 1), ENOENT);
	EXPECT_TRUE(errors().empty());
	EXPECT_EQ(__os_rename(&env_, a.c_str(), b.c_str(), 0), ENOENT);
	EXPECT_TRUE(has_line(errors(), "MoveFileEx " + a + " " + b + ": "));
}

/*
 * Unlink removes a file that a handle still holds open (the handle keeps
 * working); a missing file gives ENOENT without a message.
 */
TEST_F(NameTest, UnlinkOpenAndMissingFiles)
{
	std::string p = dir_.file("open");
	DB_FH *fhp;
	ASSERT_EQ(__os_open(&env_, p.c_str(), 0, DB_OS_CREATE, 0, &fhp), 0);
	size_t n;
	ASSERT_EQ(__os_io(&env_, DB_IO_WRITE, fhp, 0, 0, 0, 4,
	    (uint8_t *)"live", &n), 0);
	EXPECT_EQ(__os_unlink(&env_, p.c_str(), 0), 0);
	EXPECT_NE(__os_exists(&env_, p.c_str(), nullptr), 0);
	char buf[4];
	ASSERT_EQ(__os_io(&env_, DB_IO_READ, fhp, 0, 0, 0, 4, (uint8_t *)buf,
	    &n), 0);
	EXPECT_EQ(memcmp(buf, "live", 4), 0);
	EXPECT_EQ(__os_closehandle(&env_, fhp), 0);

	EXPECT_EQ(__os_unlink(&env_, p.c_str(), 0), ENOENT);
	EXPECT_TRUE(errors().empty());
	// Subdirectories are included here, so this also shows that unlinking the open file did not
	// leave it in the directory under another name.
	EXPECT_EQ(list(&env_, dir_.path(), 1), std::vector<std::string>{});

	// The file is created through stdio, so the injected fault is still pending when the unlink
	// runs, and the expected EPERM comes from it rather than from the file system.
	__os_fault_set(DB_OS_FAULT_UNLINK, 1, 1, EPERM);
	make_file(p, 1);
	EXPECT_EQ(__os_unlink(&env_, p.c_str(), 0), EPERM);
	EXPECT_TRUE(has_line(errors(), "DeleteFile: " + p + ": "));
}

TEST_F(NameTest, ExistsAndDirectories)
{
	std::string d = dir_.file("sub"), f = dir_.file("file");
	make_file(f, 1);
	int isdir = -1;
	EXPECT_EQ(__os_exists(&env_, f.c_str(), &isdir), 0);
	EXPECT_EQ(isdir, 0);
	EXPECT_EQ(__os_exists(&env_, d.c_str(), &isdir), ENOENT);

	// __db_mkpath takes no mode argument, so the mode expected of its directories is set in the
	// environment; the direct __os_mkdir calls pass theirs.
	env_.dir_mode = 0750;
	// The umask can only be read by replacing it, so the second call puts it back at once. With a
	// mask of 077, for example, the expected mode 0750 becomes 0700.
	mode_t mask = umask(0);
	umask(mask);
	ASSERT_EQ(__os_mkdir(&env_, d.c_str(), 0750), 0);
	EXPECT_EQ(__os_exists(&env_, d.c_str(), &isdir), 0);
	EXPECT_NE(isdir, 0);
	EXPECT_EQ(__os_mkdir(&env_, d.c_str(), 0750), EEXIST);
	struct stat sb;
	ASSERT_EQ(stat(d.c_str(), &sb), 0);
	EXPECT_EQ(sb.st_mode & 0777, 0750u & ~mask);

	/* mkpath makes the three missing directories but not the file. */
	std::string deep = dir_.file("x/y/z/file.db");
	ASSERT_EQ(__db_mkpath(&env_, deep.c_str()), 0);
	EXPECT_EQ(__os_exists(&env_, dir_.file("x/y/z").c_str(), &isdir), 0);
	EXPECT_NE(isdir, 0);
	EXPECT_EQ(__os_exists(&env_, deep.c_str(), nullptr), ENOENT);
	// x/y is an intermediate directory: the mode must apply to the parents as well as to the last
	// one made.
	ASSERT_EQ(stat(dir_.file("x/y").c_str(), &sb), 0);
	EXPECT_EQ(sb.st_mode & 0777, 0750u & ~mask);
}

TEST_F(NameTest, DirectoryListing)
{
	EXPECT_EQ(list(&env_, dir_.path(), 1), std::vector<std::string>{});
	make_file(dir_.file("__db.001"), 1);
	make_file(dir_.file("log.0000000001"), 1);
	ASSERT_EQ(mkdir(dir_.file("subdir").c_str(), 0700), 0);
	// The link points to a regular file, so it is expected even in the listing that leaves out
	// directories.
	ASSERT_EQ(symlink("__db.001", dir_.file("link").c_str()), 0);

	EXPECT_EQ(list(&env_, dir_.path(), 0), (std::vector<std::string>{
	    "__db.001", "link", "log.0000000001" }));
	EXPECT_EQ(list(&env_, dir_.path(), 1), (std::vector<std::string>{
	    "__db.001", "link", "log.0000000001", "subdir" }));

	/* More entries than one growth step of the list. */
	for (int i = 0; i < 250; ++i)
		make_file(dir_.file("subdir/f" + std::to_string(i)), 0);
	EXPECT_EQ(list(&env_, dir_.file("subdir"), 0).size(), 250u);

	int ret;
	list(&env_, dir_.file("missing"), 0, &ret);
	EXPECT_EQ(ret, ENOENT);
}

/*
 * The temporary directory: environment variables only with DB_USE_ENVIRON
 * (taken as they are, in the order TMPDIR, TEMP, TMP, TempFolder, empty
 * values skipped), then the system's directories.
 */
TEST_F(NameTest, TemporaryDirectorySearch)
{
	const char *sys = "";
	for (const char *d : { "/var/tmp", "/usr/tmp", "/tmp" }) {
		struct stat sb;
		if (stat(d, &sb) == 0 && S_ISDIR(sb.st_mode)) {
			sys = d;
			break;
		}
	}
	// The first row sets TMPDIR without a flag, so it must be ignored. With DB_USE_ENVIRON, a
	// directory that does not exist is still accepted. DB_USE_ENVIRON_ROOT honours the variable
	// only when the effective user is root, so that row's expectation depends on who runs the
	// test.
	struct {
		uint32_t flags;
		const char *tmpdir, *temp, *tmp, *folder;
		std::string expect;
	} cases[] = {
		{ 0, "/no/such/dir", nullptr, nullptr, nullptr, sys },
		{ DB_USE_ENVIRON, "/no/such/dir", "/t2", nullptr, nullptr,
		    "/no/such/dir" },
		{ DB_USE_ENVIRON, "", "/t2", "/t3", nullptr, "/t2" },
		{ DB_USE_ENVIRON, nullptr, nullptr, "/t3", "/t4", "/t3" },
		{ DB_USE_ENVIRON, nullptr, nullptr, nullptr, "/t4", "/t4" },
		{ DB_USE_ENVIRON, nullptr, nullptr, nullptr, nullptr, sys },
		{ DB_USE_ENVIRON_ROOT, "/root/only", nullptr, nullptr,
		    nullptr, geteuid() == 0 ? "/root/only" : sys },
	};
	// The order must match that of vals in the loop below, since both are indexed together.
	const char *vars[] = { "TMPDIR", "TEMP", "TMP", "TempFolder" };
	std::vector<std::string> saved;
	// The one-byte marker records that a variable was unset, which keeps it distinct from one set
	// to an empty value when the environment is restored.
	for (const char *v : vars)
		saved.push_back(getenv(v) == nullptr ? std::string("\x01") :
		    std::string(getenv(v)));

	for (const auto &c : cases) {
		SCOPED_TRACE(c.expect);
		const char *vals[] = { c.tmpdir, c.temp, c.tmp, c.folder };
		// Every variable is set or removed for each case, so nothing from the caller's environment
		// or the previous case can affect the result.
		for (int i = 0; i < 4; ++i)
			if (vals[i] == nullptr)
				unsetenv(vars[i]);
			else
				setenv(vars[i], vals[i], 1);
		ASSERT_EQ(__os_temp_dir_find(&env_, c.flags), 0);
		ASSERT_NE(dbenv_.tmp_dir, nullptr);
		EXPECT_EQ(std::string(dbenv_.tmp_dir), c.expect);
	}
	__os_free(&env_, dbenv_.tmp_dir);
	dbenv_.tmp_dir = nullptr;

	/* A value too long for the search's buffer is an error. */
	setenv("TMPDIR", std::string(2000, 'x').c_str(), 1);
	EXPECT_EQ(__os_temp_dir_find(&env_, DB_USE_ENVIRON), EINVAL);
	EXPECT_TRUE(has_line(errors(),
	    "TMPDIR: buffer too small to hold environment variable"));

	// The environment belongs to the whole process, so later tests would otherwise inherit the
	// 2000-character TMPDIR.
	for (int i = 0; i < 4; ++i)
		if (saved[i] == "\x01")
			unsetenv(vars[i]);
		else
			setenv(vars[i], saved[i].c_str(), 1);
}

TEST_F(NameTest, PathTests)
{
	// In "/abs/path" the separators are at 0 and 4, so 4 is expected; in "dir/" the trailing
	// separator counts, giving 3.
	struct {
		const char *path;
		int abs;
		int rpath;		/* index of the last separator, -1 */
	} cases[] = {
		{ "/abs/path", 1, 4 },
		{ "rel/path", 0, 3 },
		{ "plain", 0, -1 },
		{ "a\\b:c", 0, -1 },	/* ordinary characters here */
		{ "/", 1, 0 },
		{ "dir/", 0, 3 },
		{ "", 0, -1 },
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.path);
		// Both sides are reduced to true or false, so any nonzero result counts as absolute.
		EXPECT_EQ(__os_abspath(c.path) != 0, c.abs != 0);
		const char *r = __db_rpath(c.path);
		// The result points into the string passed in, so subtracting its start gives the index;
		// null, meaning no separator, maps to -1.
		EXPECT_EQ(r == nullptr ? -1 : (int)(r - c.path), c.rpath);
	}
	EXPECT_EQ(__os_isroot(), geteuid() == 0);
}
