/*
 * Files and file handles: open flags and modes, the read and write loops
 * with short transfers and injected failures, positioned I/O, seek, flush,
 * truncate, sizes, file ids, the environment's handle list and the
 * "fileops:" tracing lines.
 */
#include "os_test.h"

#include <fcntl.h>
#include <sys/wait.h>

#include <thread>

using namespace ostest;

namespace {

class FileTest : public EnvTest {
protected:
	DB_FH *open_rw(const std::string &path, uint32_t flags = DB_OS_CREATE)
	{
		DB_FH *fhp = nullptr;
		EXPECT_EQ(__os_open(&env_, path.c_str(), 0, flags, 0600, &fhp),
		    0);
		return fhp;
	}
	std::vector<uint8_t> pattern(size_t n)
	{
		std::vector<uint8_t> v(n);
		for (size_t i = 0; i < n; ++i)
			v[i] = (uint8_t)(i * 7 + 3);
		return v;
	}
};

uint32_t write_events;
void count_event(DB_ENV *, uint32_t event, void *info)
{
	if (event == 10 && info == nullptr)
		++write_events;
}

}  // namespace

/* How each combination of creation flags meets an existing or missing file. */
TEST_F(FileTest, OpenFlagsAgainstExistingAndMissingFiles)
{
	struct {
		uint32_t flags;
		bool exists;
		int ret;
		off_t size_after;	/* -1: no file */
	} cases[] = {
		{ 0, false, ENOENT, -1 },
		{ 0, true, 0, 10 },
		{ DB_OS_CREATE, false, 0, 0 },
		{ DB_OS_CREATE, true, 0, 10 },
		{ DB_OS_CREATE | DB_OS_EXCL, true, EEXIST, 10 },
		{ DB_OS_CREATE | DB_OS_EXCL, false, 0, 0 },
		{ DB_OS_TRUNC, false, ENOENT, -1 },
		{ DB_OS_TRUNC, true, 0, 0 },
		{ DB_OS_CREATE | DB_OS_TRUNC, true, 0, 0 },
		{ DB_OS_CREATE | DB_OS_TRUNC, false, 0, 0 },
		{ DB_OS_RDONLY, true, 0, 10 },
		{ DB_OS_DSYNC | DB_OS_SEQ | DB_OS_DIRECT, true, 0, 10 },
	};
	int n = 0;
	for (const auto &c : cases) {
		SCOPED_TRACE(testing::Message() << "flags " << c.flags
		    << " exists " << c.exists);
		std::string path = dir_.file("f" + std::to_string(n++));
		if (c.exists)
			make_file(path, 10);
		DB_FH *fhp = (DB_FH *)1;
		EXPECT_EQ(__os_open(&env_, path.c_str(), 4096, c.flags, 0600,
		    &fhp), c.ret);
		EXPECT_EQ(file_size(path), c.size_after);
		if (c.ret != 0) {
			EXPECT_EQ(fhp, nullptr);
			continue;
		}
		ASSERT_NE(fhp, nullptr);
		EXPECT_TRUE(F_ISSET(fhp, DB_FH_OPENED));
		EXPECT_EQ(F_ISSET(fhp, DB_FH_NOSYNC) != 0,
		    (c.flags & DB_OS_DSYNC) != 0);
		EXPECT_STREQ(fhp->name, path.c_str());
		EXPECT_EQ(__os_closehandle(&env_, fhp), 0);
	}
	/* Nothing is left on the environment's list. */
	EXPECT_EQ(env_.fdlist.first, nullptr);
}

TEST_F(FileTest, UndefinedFlagRefused)
{
	DB_FH *fhp;
	std::string path = dir_.file("x");
	EXPECT_EQ(__os_open(&env_, path.c_str(), 0, DB_OS_CREATE | 0x400, 0,
	    &fhp), EINVAL);
	EXPECT_TRUE(has_line(errors(), "illegal flag specified to __os_open"));
	EXPECT_EQ(file_size(path), -1);
}

/* New files get the caller's mode (owner-only when 0), less the umask. */
TEST_F(FileTest, CreatedFilesGetTheCallersMode)
{
	struct {
		int mode, mask, expect;
	} cases[] = { { 0, 0, 0600 }, { 0600, 0, 0600 }, { 0640, 0, 0640 },
	    { 0666, 022, 0644 }, { 0400, 0, 0400 } };
	int n = 0;
	for (const auto &c : cases) {
		SCOPED_TRACE(c.mode);
		std::string path = dir_.file("m" + std::to_string(n++));
		mode_t old = umask((mode_t)c.mask);
		DB_FH *fhp;
		ASSERT_EQ(__os_open(&env_, path.c_str(), 0, DB_OS_CREATE,
		    c.mode, &fhp), 0);
		umask(old);
		struct stat sb;
		ASSERT_EQ(stat(path.c_str(), &sb), 0);
		EXPECT_EQ(sb.st_mode & 0777, (mode_t)c.expect);
		EXPECT_EQ(__os_closehandle(&env_, fhp), 0);
	}
}

/* A temporary file has no name once open and is gone after close. */
TEST_F(FileTest, TemporaryFileLeavesNothingBehind)
{
	std::string path = dir_.file("tmp");
	DB_FH *fhp = open_rw(path, DB_OS_CREATE | DB_OS_EXCL | DB_OS_TEMP);
	ASSERT_NE(fhp, nullptr);
	EXPECT_EQ(file_size(path), -1);
	size_t n;
	char buf[5];
	ASSERT_EQ(__os_io(&env_, DB_IO_WRITE, fhp, 0, 0, 0, 5,
	    (uint8_t *)"temp!", &n), 0);
	ASSERT_EQ(__os_io(&env_, DB_IO_READ, fhp, 0, 0, 0, 5,
	    (uint8_t *)buf, &n), 0);
	EXPECT_EQ(memcmp(buf, "temp!", 5), 0);
	EXPECT_EQ(__os_closehandle(&env_, fhp), 0);
	EXPECT_EQ(file_size(path), -1);
}

/*
 * The loops finish whole transfers however short each system call is, and
 * a read stops at the end of the file with the count it got.
 */
TEST_F(FileTest, LoopsCompleteShortTransfers)
{
	std::vector<uint8_t> data = pattern(10000);
	for (size_t limit : { (size_t)0, (size_t)1, (size_t)7, (size_t)4096 }) {
		SCOPED_TRACE(limit);
		std::string path = dir_.file("loop" + std::to_string(limit));
		DB_FH *fhp = open_rw(path);
		ASSERT_NE(fhp, nullptr);
		__os_fault_set_io_limit(limit);

		size_t n = 0;
		ASSERT_EQ(__os_physwrite(&env_, fhp, data.data(),
		    data.size(), &n), 0);
		EXPECT_EQ(n, data.size());
		EXPECT_EQ(file_size(path), 10000);

		std::vector<uint8_t> back(12000, 0);
		ASSERT_EQ(__os_seek(&env_, fhp, 0, 0, 0), 0);
		ASSERT_EQ(__os_read(&env_, fhp, back.data(), 12000, &n), 0);
		EXPECT_EQ(n, 10000u);		/* across the end */
		EXPECT_EQ(memcmp(back.data(), data.data(), 10000), 0);
		ASSERT_EQ(__os_read(&env_, fhp, back.data(), 10, &n), 0);
		EXPECT_EQ(n, 0u);		/* at the end */

		ASSERT_EQ(__os_io(&env_, DB_IO_READ, fhp, 2, 4096, 0, 4096,
		    back.data(), &n), 0);
		EXPECT_EQ(n, 10000u - 8192);
		EXPECT_EQ(memcmp(back.data(), data.data() + 8192, n), 0);

		__os_fault_set_io_limit(0);
		EXPECT_EQ(__os_closehandle(&env_, fhp), 0);
	}
}

/*
 * After a failed physical write the count says what reached the file, the
 * failure is reported and the application hears of it.
 */
TEST_F(FileTest, FailedWriteCountsWhatWasWritten)
{
	std::vector<uint8_t> data = pattern(1000);
	struct {
		const char *name;
		bool positional;
	} cases[] = { { "physwrite", false }, { "io", true } };

	dbenv_.event_notify = count_event;
	for (const auto &c : cases) {
		SCOPED_TRACE(c.name);
		std::string path = dir_.file(c.name);
		DB_FH *fhp = open_rw(path);
		ASSERT_NE(fhp, nullptr);
		errors().clear();
		write_events = 0;

		__os_fault_set_io_limit(100);
		__os_fault_set(DB_OS_FAULT_WRITE, 3, 1, ENOSPC);
		size_t n = 12345;
		int ret = c.positional ?
		    __os_io(&env_, DB_IO_WRITE, fhp, 0, 0, 0, 1000,
			data.data(), &n) :
		    __os_physwrite(&env_, fhp, data.data(), 1000, &n);
		EXPECT_EQ(ret, ENOSPC);
		EXPECT_EQ(n, 200u);
		EXPECT_EQ(file_size(path), 200);
		EXPECT_EQ(write_events, 1u);
		ASSERT_EQ(errors().size(), 1u);
		EXPECT_NE(errors()[0].find(", 800: "), std::string::npos)
		    << errors()[0];
		EXPECT_EQ(errors()[0].compare(0, 9, "write: 0x"), 0)
		    << errors()[0];
		__os_fault_clear();
		EXPECT_EQ(__os_closehandle(&env_, fhp), 0);
	}
}

/*
 * The retry rule: busy, interrupted and I/O errors are repeated up to 100
 * attempts in all; other errors are not.  A flush that fails with EIO is
 * never repeated.
 */
TEST_F(FileTest, RetryRule)
{
	struct {
		db_os_fault_t kind;
		uint32_t times;
		int error;
		int ret;
		uint32_t calls;
	} cases[] = {
		{ DB_OS_FAULT_WRITE, 5, EIO, 0, 6 },
		{ DB_OS_FAULT_WRITE, 99, EINTR, 0, 100 },
		{ DB_OS_FAULT_WRITE, 0, EAGAIN, EAGAIN, 100 },
		{ DB_OS_FAULT_WRITE, 0, EBUSY, EBUSY, 100 },
		{ DB_OS_FAULT_WRITE, 0, EFBIG, EFBIG, 1 },
		{ DB_OS_FAULT_READ, 3, EIO, 0, 4 },
		{ DB_OS_FAULT_FSYNC, 1, EIO, EIO, 1 },
		{ DB_OS_FAULT_FSYNC, 2, EINTR, 0, 3 },
		{ DB_OS_FAULT_TRUNCATE, 2, EBUSY, 0, 3 },
	};
	std::string path = dir_.file("retry");
	DB_FH *fhp = open_rw(path);
	ASSERT_NE(fhp, nullptr);
	for (const auto &c : cases) {
		SCOPED_TRACE(testing::Message() << "kind " << c.kind
		    << " error " << c.error << " times " << c.times);
		__os_fault_set(c.kind, 1, c.times, c.error);
		size_t n;
		char buf[4] = "abc";
		int ret = 0;
		switch (c.kind) {
		case DB_OS_FAULT_WRITE:
			ret = __os_io(&env_, DB_IO_WRITE, fhp, 0, 0, 0, 3,
			    (uint8_t *)buf, &n);
			break;
		case DB_OS_FAULT_READ:
			ret = __os_io(&env_, DB_IO_READ, fhp, 0, 0, 0, 3,
			    (uint8_t *)buf, &n);
			break;
		case DB_OS_FAULT_FSYNC:
			ret = __os_fsync(&env_, fhp);
			break;
		default:
			ret = __os_truncate(&env_, fhp, 1, 2);
			break;
		}
		EXPECT_EQ(ret, c.ret);
		EXPECT_EQ(__os_fault_calls(c.kind), c.calls);
		__os_fault_clear();
	}
	EXPECT_EQ(__os_closehandle(&env_, fhp), 0);
}

/* A flush of a written-through handle does nothing. */
TEST_F(FileTest, WriteThroughHandleNeedsNoFlush)
{
	DB_FH *fhp = open_rw(dir_.file("dsync"), DB_OS_CREATE | DB_OS_DSYNC);
	ASSERT_NE(fhp, nullptr);
	__os_fault_set(DB_OS_FAULT_FSYNC, 1, 0, EIO);
	EXPECT_EQ(__os_fsync(&env_, fhp), 0);
	EXPECT_EQ(__os_fault_calls(DB_OS_FAULT_FSYNC), 0u);
	__os_fault_clear();
	EXPECT_EQ(__os_closehandle(&env_, fhp), 0);
}

/*
 * The record of syncs notes file and directory syncs in order, with the
 * directory that holds the file (the current one for a bare name); the
 * fsync fault fails a directory sync too, and a failed sync is reported.
 */
TEST_F(FileTest, SyncsAreRecordedInOrder)
{
	DB_FH *fhp = open_rw(dir_.file("f"), DB_OS_CREATE);
	ASSERT_NE(fhp, nullptr);
	__os_fault_sync_record(1);
	EXPECT_EQ(__os_fsync(&env_, fhp), 0);
	EXPECT_EQ(__os_dir_sync(&env_, fhp->name), 0);
	EXPECT_EQ(__os_dir_sync(&env_, "bare-name"), 0);
	EXPECT_EQ(__os_dir_sync(&env_, (dir_.path() + "/nosuch/f").c_str()),
	    ENOENT);
	__os_fault_set(DB_OS_FAULT_FSYNC, 1, 1, EIO);
	EXPECT_EQ(__os_dir_sync(&env_, fhp->name), EIO);
	__os_fault_sync_record(0);
	EXPECT_TRUE(has_line(errors(), "flush directory " + dir_.path()));

	struct { std::string path; int is_dir; } want[] = {
		{ dir_.file("f"), 0 }, { dir_.path(), 1 }, { ".", 1 },
		{ dir_.path(), 1 },
	};
	ASSERT_EQ(__os_fault_sync_count(), 4u);
	for (uint32_t i = 0; i < 4; ++i) {
		char buf[1024];
		int is_dir = -1;
		ASSERT_EQ(__os_fault_sync_entry(i, buf, sizeof(buf), &is_dir),
		    0);
		EXPECT_EQ(buf, want[i].path) << i;
		EXPECT_EQ(is_dir, want[i].is_dir) << i;
	}
	char buf[8];
	int is_dir;
	EXPECT_EQ(__os_fault_sync_entry(4, buf, sizeof(buf), &is_dir), ENOENT);
	EXPECT_EQ(__os_closehandle(&env_, fhp), 0);
}

/*
 * Seek records the position's parts only on success; positioned I/O
 * leaves the file position alone; truncate and ioinfo agree on sizes.
 */
TEST_F(FileTest, PositionsAndSizes)
{
	std::string path = dir_.file("pos");
	DB_FH *fhp = open_rw(path);
	ASSERT_NE(fhp, nullptr);

	ASSERT_EQ(__os_seek(&env_, fhp, 3, 4096, 100), 0);
	EXPECT_EQ(lseek(fhp->fd, 0, SEEK_CUR), 12388);
	EXPECT_EQ(fhp->pgno, 3u);
	EXPECT_EQ(fhp->pgsize, 4096u);
	EXPECT_EQ(fhp->offset, 100u);

	__os_fault_set(DB_OS_FAULT_SEEK, 1, 1, EBADF);
	EXPECT_EQ(__os_seek(&env_, fhp, 9, 512, 1), EBADF);
	EXPECT_EQ(fhp->pgno, 3u);
	EXPECT_TRUE(has_line(errors(), "seek: 4609: (9 * 512) + 1"));
	__os_fault_clear();

	size_t n;
	ASSERT_EQ(__os_io(&env_, DB_IO_WRITE, fhp, 1, 512, 0, 4,
	    (uint8_t *)"page", &n), 0);
	EXPECT_EQ(lseek(fhp->fd, 0, SEEK_CUR), 12388);
	EXPECT_EQ(file_size(path), 516);

	/* Large offsets use 64-bit arithmetic. */
	ASSERT_EQ(__os_seek(&env_, fhp, 0x100000, 0x10000, 7), 0);
	EXPECT_EQ(lseek(fhp->fd, 0, SEEK_CUR), (off_t)0x1000000007LL);

	uint32_t mb, bytes, iosize;
	ASSERT_EQ(ftruncate(fhp->fd, 5 * 1048576 + 3), 0);
	ASSERT_EQ(__os_ioinfo(&env_, nullptr, fhp, &mb, &bytes, &iosize), 0);
	EXPECT_EQ(mb, 5u);
	EXPECT_EQ(bytes, 3u);
	EXPECT_EQ(iosize, 8192u);
	EXPECT_EQ(__os_ioinfo(&env_, nullptr, fhp, nullptr, nullptr, nullptr),
	    0);

	ASSERT_EQ(__os_truncate(&env_, fhp, 2, 512), 0);
	EXPECT_EQ(file_size(path), 1024);
	ASSERT_EQ(__os_truncate(&env_, fhp, 4, 512), 0);	/* grows */
	EXPECT_EQ(file_size(path), 2048);

	EXPECT_EQ(fhp->seek_count, 3u);
	EXPECT_EQ(fhp->write_count, 1u);
	EXPECT_EQ(__os_closehandle(&env_, fhp), 0);

	/* Read-only handles cannot be written or truncated. */
	DB_FH *ro = open_rw(path, DB_OS_RDONLY);
	ASSERT_NE(ro, nullptr);
	EXPECT_NE(__os_io(&env_, DB_IO_WRITE, ro, 0, 0, 0, 4,
	    (uint8_t *)"nope", &n), 0);
	EXPECT_NE(__os_truncate(&env_, ro, 0, 0), 0);
	EXPECT_EQ(file_size(path), 2048);
	EXPECT_EQ(__os_closehandle(&env_, ro), 0);
}

/*
 * File ids: stable across opens and renames of one file, different between
 * files, with zeros in the last eight bytes.
 */
TEST_F(FileTest, FileIds)
{
	std::string a = dir_.file("a"), b = dir_.file("b"), c = dir_.file("c");
	make_file(a, 1);
	make_file(b, 1);
	uint8_t ida[20], ida2[20], idb[20], idc[20], idu[20];
	static const uint8_t zeros[8] = {};

	ASSERT_EQ(__os_fileid(&env_, a.c_str(), 0, ida), 0);
	ASSERT_EQ(__os_fileid(&env_, a.c_str(), 0, ida2), 0);
	ASSERT_EQ(__os_fileid(&env_, b.c_str(), 0, idb), 0);
	EXPECT_EQ(memcmp(ida, ida2, 20), 0);
	EXPECT_NE(memcmp(ida, idb, 20), 0);
	EXPECT_EQ(memcmp(ida + 12, zeros, 8), 0);

	ASSERT_EQ(rename(a.c_str(), c.c_str()), 0);
	ASSERT_EQ(__os_fileid(&env_, c.c_str(), 0, idc), 0);
	EXPECT_EQ(memcmp(ida, idc, 20), 0);

	/* The unique form keeps the file's part and replaces the device. */
	ASSERT_EQ(__os_fileid(&env_, c.c_str(), 1, idu), 0);
	EXPECT_EQ(memcmp(ida, idu, 8), 0);
	EXPECT_EQ(memcmp(idu + 12, zeros, 8), 0);

	EXPECT_EQ(__os_fileid(&env_, a.c_str(), 0, ida), ENOENT);
}

/* Every open handle is on the environment's list until it is closed. */
TEST_F(FileTest, EnvironmentListsOpenHandles)
{
	DB_FH *h[3];
	for (int i = 0; i < 3; ++i) {
		h[i] = open_rw(dir_.file("l" + std::to_string(i)));
		ASSERT_NE(h[i], nullptr);
		EXPECT_TRUE(F_ISSET(h[i], DB_FH_ENVLIST));
	}
	DB_FH *byfd;
	ASSERT_EQ(__os_openhandle(&env_, dir_.file("l0").c_str(), O_RDONLY, 0,
	    &byfd), 0);

	auto listed = [&]() {
		std::vector<DB_FH *> v;
		for (DB_FH *p = env_.fdlist.first; p != nullptr; p = p->fh_next)
			v.push_back(p);
		return v;
	};
	EXPECT_EQ(listed(), (std::vector<DB_FH *>{ h[0], h[1], h[2], byfd }));
	EXPECT_EQ(__os_closehandle(&env_, h[1]), 0);
	EXPECT_EQ(listed(), (std::vector<DB_FH *>{ h[0], h[2], byfd }));
	EXPECT_EQ(__os_closehandle(&env_, byfd), 0);
	EXPECT_EQ(listed(), (std::vector<DB_FH *>{ h[0], h[2] }));
	DB_FH *h3 = open_rw(dir_.file("l3"));
	EXPECT_EQ(listed(), (std::vector<DB_FH *>{ h[0], h[2], h3 }));
	EXPECT_EQ(__os_closehandle(&env_, h[0]), 0);
	EXPECT_EQ(__os_closehandle(&env_, h3), 0);
	EXPECT_EQ(__os_closehandle(&env_, h[2]), 0);
	EXPECT_TRUE(listed().empty());

	/* Without an environment nothing is listed. */
	DB_FH *lone;
	ASSERT_EQ(__os_open(nullptr, dir_.file("lone").c_str(), 0,
	    DB_OS_CREATE, 0, &lone), 0);
	EXPECT_FALSE(F_ISSET(lone, DB_FH_ENVLIST));
	EXPECT_EQ(__os_closehandle(nullptr, lone), 0);

	EXPECT_EQ(__os_openhandle(&env_, dir_.file("missing").c_str(),
	    O_RDONLY, 0, &lone), ENOENT);
	EXPECT_TRUE(listed().empty());
}

/* A handle marked for removal takes its file with it. */
TEST_F(FileTest, UnlinkOnClose)
{
	std::string path = dir_.file("gone");
	DB_FH *fhp = open_rw(path);
	ASSERT_NE(fhp, nullptr);
	F_SET(fhp, DB_FH_UNLINK);
	EXPECT_EQ(__os_closehandle(&env_, fhp), 0);
	EXPECT_EQ(file_size(path), -1);
}

/* Which operations print which "fileops:" line at each verbosity. */
TEST_F(FileTest, TracingLines)
{
	std::string path = dir_.file("trace");
	struct {
		uint32_t verbose;
		std::vector<std::string> lines;
	} cases[] = {
		{ 0, {} },
		{ DB_VERB_FILEOPS, { "fileops: open " + path,
		    "fileops: truncate " + path + " to 0",
		    "fileops: " + path + ": close" } },
		{ DB_VERB_FILEOPS_ALL, { "fileops: open " + path,
		    "fileops: write " + path + ": 3 bytes",
		    "fileops: seek " + path + " to 4097",
		    "fileops: read " + path + ": 3 bytes",
		    "fileops: read " + path + ": 2 bytes at offset 8",
		    "fileops: flush " + path,
		    "fileops: flock " + path + " acquire offset 5",
		    "fileops: flock " + path + " release offset 5",
		    "fileops: truncate " + path + " to 0",
		    "fileops: " + path + ": close" } },
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.verbose);
		dbenv_.verbose = c.verbose;
		messages().clear();
		DB_FH *fhp = open_rw(path);
		ASSERT_NE(fhp, nullptr);
		size_t n;
		char buf[3];
		ASSERT_EQ(__os_physwrite(&env_, fhp, (void *)"abc", 3, &n), 0);
		ASSERT_EQ(__os_seek(&env_, fhp, 1, 4096, 1), 0);
		ASSERT_EQ(__os_read(&env_, fhp, buf, 3, &n), 0);
		ASSERT_EQ(__os_io(&env_, DB_IO_READ, fhp, 0, 0, 8, 2,
		    (uint8_t *)buf, &n), 0);
		ASSERT_EQ(__os_fsync(&env_, fhp), 0);
		ASSERT_EQ(__os_fdlock(&env_, fhp, 5, 1, 1), 0);
		ASSERT_EQ(__os_fdlock(&env_, fhp, 5, 0, 0), 0);
		ASSERT_EQ(__os_truncate(&env_, fhp, 0, 0), 0);
		ASSERT_EQ(__os_closehandle(&env_, fhp), 0);
		EXPECT_EQ(messages(), c.lines);
	}
}

/* A panicked environment refuses file I/O before any system call. */
TEST_F(FileTest, PanickedEnvironmentRefusesIO)
{
	REGENV renv;
	REGINFO ri;
	memset(&renv, 0, sizeof(renv));
	memset(&ri, 0, sizeof(ri));
	ri.env = &env_;
	ri.primary = &renv;
	ri.addr = &renv;

	DB_FH *fhp = open_rw(dir_.file("panic"));
	ASSERT_NE(fhp, nullptr);
	env_.reginfo = &ri;
	renv.panic = 1;
	size_t n = 99;
	char buf[4];
	EXPECT_EQ(__os_io(&env_, DB_IO_WRITE, fhp, 0, 0, 0, 4,
	    (uint8_t *)"data", &n), DB_RUNRECOVERY);
	EXPECT_EQ(n, 0u);
	EXPECT_EQ(__os_read(&env_, fhp, buf, 4, &n), DB_RUNRECOVERY);
	EXPECT_EQ(__os_truncate(&env_, fhp, 0, 0), DB_RUNRECOVERY);
	EXPECT_TRUE(has_line(errors(),
	    "PANIC: fatal region error detected; run recovery"));
	F_SET(&dbenv_, DB_ENV_NOPANIC);
	EXPECT_EQ(__os_io(&env_, DB_IO_WRITE, fhp, 0, 0, 0, 4,
	    (uint8_t *)"data", &n), 0);
	F_CLR(&dbenv_, DB_ENV_NOPANIC);
	renv.panic = 0;
	env_.reginfo = nullptr;
	EXPECT_EQ(__os_closehandle(&env_, fhp), 0);
}

/* A crash fault ends the process at the chosen write, before it happens. */
TEST_F(FileTest, CrashFaultStopsBeforeTheWrite)
{
	/* The child must see this test's scratch directory: fork only. */
	GTEST_FLAG_SET(death_test_style, "fast");
	std::string path = dir_.file("crash");
	EXPECT_EXIT({
		DB_FH *fhp;
		size_t n;
		if (__os_open(nullptr, path.c_str(), 0, DB_OS_CREATE, 0,
		    &fhp) != 0)
			exit(1);
		__os_fault_set(DB_OS_FAULT_WRITE, 2, 1, DB_OS_FAULT_CRASH);
		(void)__os_io(nullptr, DB_IO_WRITE, fhp, 0, 0, 0, 3,
		    (uint8_t *)"one", &n);
		(void)__os_io(nullptr, DB_IO_WRITE, fhp, 0, 0, 3, 3,
		    (uint8_t *)"two", &n);
		exit(2);
	}, testing::ExitedWithCode(DB_OS_FAULT_EXIT_STATUS), "");
	EXPECT_EQ(file_size(path), 3);
}

/*
 * Zero extension (for systems whose extended space does not read as
 * zeros): the gap from the end of the file to the last seek position is
 * written with zeros and the position is restored.
 */
TEST_F(FileTest, ZeroExtendFillsUpToTheSeekPosition)
{
	std::string path = dir_.file("extend");
	make_file(path, 1000);
	DB_FH *fhp = open_rw(path);
	ASSERT_NE(fhp, nullptr);

	ASSERT_EQ(__os_seek(&env_, fhp, 2, 100000, 5), 0);
	ASSERT_EQ(__db_file_zero_extend(&env_, fhp), 0);
	EXPECT_EQ(file_size(path), 200005);
	EXPECT_EQ(lseek(fhp->fd, 0, SEEK_CUR), 200005);
	std::vector<uint8_t> back(200005);
	size_t n;
	ASSERT_EQ(__os_io(&env_, DB_IO_READ, fhp, 0, 0, 0, 200005,
	    back.data(), &n), 0);
	ASSERT_EQ(n, back.size());
	for (size_t i = 0; i < back.size(); ++i)
		ASSERT_EQ(back[i], i < 1000 ? (uint8_t)(i % 251) : 0) << i;

	/* Nothing to do at or before the end. */
	ASSERT_EQ(__os_seek(&env_, fhp, 0, 0, 10), 0);
	ASSERT_EQ(__db_file_zero_extend(&env_, fhp), 0);
	EXPECT_EQ(file_size(path), 200005);
	EXPECT_EQ(__os_closehandle(&env_, fhp), 0);
}

/*
 * Threads sharing one handle write and read their own pages through
 * positioned I/O with no lock and never see each other's bytes.
 */
TEST_F(FileTest, SharedHandlePositionedIOFromThreads)
{
	std::string path = dir_.file("threads");
	DB_FH *fhp = open_rw(path);
	ASSERT_NE(fhp, nullptr);
	const int nthreads = 8, rounds = 200;
	std::vector<int> bad(nthreads, 0);
	std::vector<std::thread> ts;
	for (int t = 0; t < nthreads; ++t)
		ts.emplace_back([&, t] {
			std::vector<uint8_t> page(1024), back(1024);
			size_t n;
			for (int r = 0; r < rounds; ++r) {
				memset(page.data(), t * 31 + r, page.size());
				uint32_t pgno = (uint32_t)(t * 4 + r % 4);
				if (__os_io(nullptr, DB_IO_WRITE, fhp, pgno, 1024,
				    0, 1024, page.data(), &n) != 0 ||
				    __os_io(nullptr, DB_IO_READ, fhp, pgno, 1024,
				    0, 1024, back.data(), &n) != 0 ||
				    n != 1024 || back != page)
					++bad[t];
			}
		});
	for (auto &t : ts)
		t.join();
	for (int t = 0; t < nthreads; ++t)
		EXPECT_EQ(bad[t], 0) << t;
	EXPECT_EQ(file_size(path), nthreads * 4 * 1024);
	EXPECT_EQ(__os_closehandle(&env_, fhp), 0);
}
