/*
 * Byte locks and shared regions: open-file-description locks between
 * handles and processes; file-backed regions and System V segments
 * created, joined and destroyed; read-only file mappings.
 */
#include "os_test.h"

#include <signal.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <sys/wait.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

using namespace ostest;

namespace {

class LockTest : public EnvTest {
protected:
	DB_FH *open_file(const std::string &path)
	{
		DB_FH *fhp = nullptr;
		EXPECT_EQ(__os_open(&env_, path.c_str(), 0, DB_OS_CREATE, 0600,
		    &fhp), 0);
		return fhp;
	}
};

}  // namespace

/*
 * Two handles of one process conflict on the same byte and not on
 * different bytes; closing a handle drops its locks; locks do not stop
 * I/O on the locked byte.
 */
TEST_F(LockTest, HandlesOfOneProcessConflict)
{
	std::string path = dir_.file("__db.register");
	DB_FH *a = open_file(path), *b = open_file(path);
	ASSERT_TRUE(a != nullptr && b != nullptr);

	struct {
		DB_FH *h;
		int64_t off;
		int acquire;
		int ret;
	} steps[] = {
		{ a, 1, 1, 0 },
		{ b, 1, 1, EAGAIN },
		{ b, 0, 1, 0 },		/* neighbours are separate */
		{ b, 2, 1, 0 },
		{ a, 25, 1, 0 },
		{ b, 25, 1, EAGAIN },
		{ a, 1, 1, 0 },		/* re-taking one's own lock */
		{ a, 1, 0, 0 },
		{ b, 1, 1, 0 },
		{ a, 1, 1, EAGAIN },
		{ a, 99, 0, 0 },	/* releasing what is not held */
		{ a, -1, 1, EINVAL },
	};
	int i = 0;
	for (const auto &s : steps) {
		SCOPED_TRACE(i++);
		EXPECT_EQ(__os_fdlock(&env_, s.h, s.off, s.acquire, 1), s.ret);
	}

	/* The lock is advisory: the locked byte can be written and read. */
	size_t n;
	char c;
	EXPECT_EQ(__os_io(&env_, DB_IO_WRITE, a, 0, 0, 1, 1,
	    (uint8_t *)"x", &n), 0);
	EXPECT_EQ(__os_io(&env_, DB_IO_READ, a, 0, 0, 1, 1, (uint8_t *)&c,
	    &n), 0);
	EXPECT_EQ(c, 'x');

	/* Closing b releases 0, 1 and 2; a's lock on 25 stays. */
	EXPECT_EQ(__os_closehandle(&env_, b), 0);
	b = open_file(path);
	EXPECT_EQ(__os_fdlock(&env_, b, 1, 1, 1), 0);
	EXPECT_EQ(__os_fdlock(&env_, b, 25, 1, 1), EAGAIN);
	EXPECT_EQ(__os_closehandle(&env_, a), 0);
	EXPECT_EQ(__os_closehandle(&env_, b), 0);
}

/* A waiting acquire blocks until the holder releases. */
TEST_F(LockTest, WaitingAcquireGetsLockOnRelease)
{
	std::string path = dir_.file("wait");
	DB_FH *a = open_file(path), *b = open_file(path);
	ASSERT_TRUE(a != nullptr && b != nullptr);
	ASSERT_EQ(__os_fdlock(&env_, a, 1, 1, 0), 0);

	std::atomic<int> got{ -1 };
	std::thread t([&] { got = __os_fdlock(nullptr, b, 1, 1, 0); });
	std::this_thread::sleep_for(std::chrono::milliseconds(100));
	EXPECT_EQ(got.load(), -1);
	ASSERT_EQ(__os_fdlock(&env_, a, 1, 0, 0), 0);
	t.join();
	EXPECT_EQ(got.load(), 0);
	EXPECT_EQ(__os_fdlock(&env_, a, 1, 1, 1), EAGAIN);
	EXPECT_EQ(__os_closehandle(&env_, a), 0);
	EXPECT_EQ(__os_closehandle(&env_, b), 0);
}

/*
 * A lock held by another process is seen as held, and disappears when that
 * process dies without releasing it.
 */
TEST_F(LockTest, DeadProcessLosesItsLocks)
{
	std::string path = dir_.file("proc");
	int ready[2];
	ASSERT_EQ(pipe(ready), 0);
	pid_t pid = fork();
	ASSERT_GE(pid, 0);
	if (pid == 0) {
		DB_FH *fhp;
		char ok = 1;
		if (__os_open(nullptr, path.c_str(), 0, DB_OS_CREATE, 0600,
		    &fhp) != 0 || __os_fdlock(nullptr, fhp, 50, 1, 1) != 0)
			ok = 0;
		(void)write(ready[1], &ok, 1);
		pause();
		_exit(0);
	}
	char ok = 0;
	ASSERT_EQ(read(ready[0], &ok, 1), 1);
	ASSERT_EQ(ok, 1);
	DB_FH *fhp = open_file(path);
	ASSERT_NE(fhp, nullptr);
	EXPECT_EQ(__os_fdlock(&env_, fhp, 50, 1, 1), EAGAIN);
	kill(pid, SIGKILL);
	waitpid(pid, nullptr, 0);
	EXPECT_EQ(__os_fdlock(&env_, fhp, 50, 1, 1), 0);
	EXPECT_EQ(__os_closehandle(&env_, fhp), 0);
	close(ready[0]);
	close(ready[1]);
}

namespace {

class RegionTest : public EnvTest {
protected:
	void SetUp() override
	{
		EnvTest::SetUp();
		memset(&rp_, 0, sizeof(rp_));
		rp_.id = 2;
		rp_.segid = -1;
		rp_.size = 3 * 8192;
	}
	REGINFO info(uint32_t flags)
	{
		REGINFO ri;
		memset(&ri, 0, sizeof(ri));
		ri.env = &env_;
		ri.id = 2;
		ri.rp = &rp_;
		ri.name = name_;
		ri.flags = flags;
		return ri;
	}
	REGION rp_;
	char name_[256];
};

/*
 * The flags the kernel shows for this process's mapping that starts at
 * addr (the VmFlags line of /proc/self/smaps), or "" when none starts
 * there.
 */
std::string
mapping_flags(const void *addr)
{
	std::ifstream smaps("/proc/self/smaps");
	std::string line;
	bool in = false;
	while (std::getline(smaps, line)) {
		unsigned long start, end;
		if (sscanf(line.c_str(), "%lx-%lx ", &start, &end) == 2 &&
		    line.find(':') > line.find(' ')) {
			in = start == (uintptr_t)addr;
			continue;
		}
		if (in && line.compare(0, 8, "VmFlags:") == 0)
			return line.substr(8) + " ";
	}
	return "";
}

/* Whether the kernel offers transparent huge pages at all. */
bool
huge_pages_offered()
{
	std::ifstream f("/sys/kernel/mm/transparent_hugepage/enabled");
	std::string modes;
	return std::getline(f, modes) && modes.find("[never]") ==
	    std::string::npos;
}

}  // namespace

/*
 * A file-backed region: created with the environment's mode and the
 * region's size, joined by a second mapping that sees the same bytes,
 * removed on destroy.
 */
TEST_F(RegionTest, FileRegionCreateJoinDestroy)
{
	std::string path = dir_.file("__db.002");
	snprintf(name_, sizeof(name_), "%s", path.c_str());
	env_.db_mode = 0640;

	REGINFO creator = info(REGION_CREATE_OK | REGION_CREATE);
	ASSERT_EQ(__os_region_map(&env_, &creator, &rp_), 0);
	ASSERT_NE(creator.addr, nullptr);
	EXPECT_EQ((uintptr_t)creator.addr % 8, 0u);
	EXPECT_EQ(file_size(path), 3 * 8192);
	struct stat sb;
	ASSERT_EQ(stat(path.c_str(), &sb), 0);
	mode_t mask = umask(0);
	umask(mask);
	EXPECT_EQ(sb.st_mode & 0777, 0640u & ~mask);
	EXPECT_EQ(rp_.segid, -1);

	memcpy((char *)creator.addr + 8191, "shared", 6);
	REGINFO joiner = info(0);
	ASSERT_EQ(__os_region_map(&env_, &joiner, &rp_), 0);
	EXPECT_NE(joiner.addr, creator.addr);
	EXPECT_EQ(memcmp((char *)joiner.addr + 8191, "shared", 6), 0);
	((char *)joiner.addr)[3 * 8192 - 1] = 'z';
	EXPECT_EQ(((char *)creator.addr)[3 * 8192 - 1], 'z');

	EXPECT_EQ(__os_region_unmap(&env_, &joiner, 0), 0);
	EXPECT_EQ(joiner.addr, nullptr);
	EXPECT_EQ(file_size(path), 3 * 8192);
	EXPECT_EQ(__os_region_unmap(&env_, &creator, 1), 0);
	EXPECT_EQ(file_size(path), -1);

	/* Joining a region whose file is gone, without create, fails. */
	REGINFO late = info(0);
	EXPECT_EQ(__os_region_map(&env_, &late, &rp_), ENOENT);
	EXPECT_TRUE(has_line(errors(), path));
}

/*
 * A joiner refuses a region file cut shorter than its size, which would
 * be read with zeros in place of its structures; an empty file, not yet
 * sized by its creator, it grows rather than faulting past its end.
 */
TEST_F(RegionTest, JoinRefusesShortFileAndGrowsEmptyOne)
{
	std::string path = dir_.file("__db.003");
	snprintf(name_, sizeof(name_), "%s", path.c_str());
	make_file(path, 100);
	REGINFO joiner = info(0);
	EXPECT_EQ(__os_region_map(&env_, &joiner, &rp_), EINVAL);
	EXPECT_EQ(joiner.addr, nullptr);
	EXPECT_EQ(file_size(path), 100);
	make_file(path, 0);
	joiner = info(0);
	ASSERT_EQ(__os_region_map(&env_, &joiner, &rp_), 0);
	EXPECT_EQ(file_size(path), 3 * 8192);
	EXPECT_EQ(((char *)joiner.addr)[3 * 8192 - 1], 0);
	EXPECT_EQ(__os_region_unmap(&env_, &joiner, 1), 0);
}

/*
 * Both the creator's and a joiner's mapping of a file region ask for huge
 * pages, so that a cache's random reads are not also translation misses
 * on every page.
 */
TEST_F(RegionTest, FileRegionMappingsAskForHugePages)
{
	if (!huge_pages_offered())
		GTEST_SKIP() << "no transparent huge pages";
	std::string path = dir_.file("__db.005");
	snprintf(name_, sizeof(name_), "%s", path.c_str());
	rp_.size = 4 << 20;
	REGINFO creator = info(REGION_CREATE_OK | REGION_CREATE);
	ASSERT_EQ(__os_region_map(&env_, &creator, &rp_), 0);
	REGINFO joiner = info(0);
	ASSERT_EQ(__os_region_map(&env_, &joiner, &rp_), 0);
	for (const REGINFO *ri : {&creator, &joiner}) {
		std::string flags = mapping_flags(ri->addr);
		ASSERT_NE(flags, "") << "no mapping at the region's address";
		EXPECT_NE(flags.find(" hg "), std::string::npos) << flags;
	}
	/* The advice changes nothing the mappings share. */
	memcpy((char *)creator.addr + (3 << 20), "shared", 6);
	EXPECT_EQ(memcmp((char *)joiner.addr + (3 << 20), "shared", 6), 0);
	EXPECT_EQ(__os_region_unmap(&env_, &joiner, 0), 0);
	EXPECT_EQ(__os_region_unmap(&env_, &creator, 1), 0);
}

/* A mapping failure panics the environment and names the failed step. */
TEST_F(RegionTest, MapFailurePanics)
{
	std::string path = dir_.file("__db.004");
	snprintf(name_, sizeof(name_), "%s", path.c_str());
	REGINFO ri = info(REGION_CREATE_OK | REGION_CREATE);
	__os_fault_set(DB_OS_FAULT_MAP, 1, 1, ENOMEM);
	EXPECT_EQ(__os_region_map(&env_, &ri, &rp_), DB_RUNRECOVERY);
	EXPECT_TRUE(has_line(errors(), "MapViewOfFile"));
	EXPECT_TRUE(has_line(errors(), "PANIC: "));
	EXPECT_EQ(ri.addr, nullptr);
}

/*
 * System memory: a segment is created (under shm_key + id - 1 when a key
 * is set), found again through the descriptor's segment id, and removed
 * on destroy.  No region file is involved.
 */
TEST_F(RegionTest, SystemMemorySegments)
{
	struct {
		long shm_key;
	} cases[] = { { -1 }, { 0x4b440000L + (getpid() & 0xffff) * 16 } };

	F_SET(&env_, ENV_SYSTEM_MEM);
	std::string path = dir_.file("__db.002");
	snprintf(name_, sizeof(name_), "%s", path.c_str());
	for (const auto &c : cases) {
		SCOPED_TRACE(c.shm_key);
		dbenv_.shm_key = c.shm_key;
		rp_.segid = -1;

		REGINFO creator = info(REGION_CREATE_OK | REGION_CREATE);
		ASSERT_EQ(__os_region_map(&env_, &creator, &rp_), 0);
		ASSERT_NE(rp_.segid, -1);
		struct shmid_ds ds;
		ASSERT_EQ(shmctl(rp_.segid, IPC_STAT, &ds), 0);
		EXPECT_EQ(ds.shm_perm.mode & 0777, 0600u);
		EXPECT_GE(ds.shm_segsz, 3u * 8192);
		if (c.shm_key != -1) {
			EXPECT_EQ(shmget((key_t)(c.shm_key + 1), 0, 0),
			    rp_.segid);
		}
		EXPECT_EQ(file_size(path), -1);

		memcpy(creator.addr, "segment", 7);
		REGINFO joiner = info(0);
		ASSERT_EQ(__os_region_map(&env_, &joiner, &rp_), 0);
		EXPECT_EQ(memcmp(joiner.addr, "segment", 7), 0);

		int segid = rp_.segid;
		EXPECT_EQ(__os_region_unmap(&env_, &joiner, 0), 0);
		EXPECT_EQ(shmctl(segid, IPC_STAT, &ds), 0);
		EXPECT_EQ(__os_region_unmap(&env_, &creator, 1), 0);
		EXPECT_EQ(shmctl(segid, IPC_STAT, &ds), -1);
	}

	/* Without a segment and without leave to create: nothing to join. */
	rp_.segid = -1;
	REGINFO ri = info(0);
	EXPECT_EQ(__os_region_map(&env_, &ri, &rp_), DB_RUNRECOVERY);
	EXPECT_TRUE(has_line(errors(), "OpenFileMapping"));
}

/* A database file mapped read-only shows its contents. */
TEST_F(RegionTest, ReadOnlyFileMapping)
{
	std::string path = dir_.file("ro.db");
	make_file(path, 9000);
	DB_FH *fhp;
	ASSERT_EQ(__os_open(&env_, path.c_str(), 0, DB_OS_RDONLY, 0, &fhp), 0);
	dbenv_.verbose = DB_VERB_FILEOPS;
	void *addr;
	ASSERT_EQ(__os_mapfile(&env_, path.c_str(), fhp, 9000, 1, &addr), 0);
	for (size_t i = 0; i < 9000; i += 997)
		ASSERT_EQ(((uint8_t *)addr)[i], (uint8_t)(i % 251));
	EXPECT_EQ(__os_unmapfile(&env_, addr, 9000), 0);
	EXPECT_TRUE(has_line(messages(), "fileops: mmap " + path));
	EXPECT_TRUE(has_line(messages(), "fileops: munmap"));
	EXPECT_EQ(__os_closehandle(&env_, fhp), 0);
}
