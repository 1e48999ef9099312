// Region files and the primary region: layout, create and join by two
// processes, join checks, descriptors, removal.
#include "env_test_util.h"
#include "env/env_int.h"

#include <sys/wait.h>

using namespace envtest;

namespace {

const uint32_t BASIC = DB_CREATE | DB_INIT_MPOOL | DB_INIT_LOCK;

uint32_t
u32_at(const std::string &bytes, size_t off)
{
	uint32_t v;
	memcpy(&v, bytes.data() + off, sizeof(v));
	return v;
}

void
patch_u32(const std::string &path, size_t off, uint32_t v)
{
	std::string b = read_file(path);
	memcpy(&b[off], &v, sizeof(v));
	write_file(path, b);
}

// Run fn in a child process; its return value is the child's exit status.
template <class F>
int
in_child(F fn)
{
	fflush(nullptr);
	pid_t pid = fork();
	if (pid == 0)
		_exit(fn());
	int status = -1;
	(void)waitpid(pid, &status, 0);
	return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

TEST(RegionFiles, PrimaryRegionLayoutAndMode)
{
	struct { int mode; unsigned want; } cases[] = {
		{ 0, 0600 }, { 0640, 0640 },
	};
	for (auto &c : cases) {
		TempDir home;
		Captured cap;
		Env dbenv(&cap);

		ASSERT_EQ(dbenv->open(dbenv.get(), home.path().c_str(), BASIC,
		    c.mode), 0) << cap.all_errors();
		std::string b = read_file(home.file("__db.001"));
		ASSERT_GT(b.size(), 16u);
		EXPECT_EQ(b.size() % 8192, 0u);
		EXPECT_EQ(u32_at(b, 0), 0x120897u);
		EXPECT_EQ(u32_at(b, 8), 4u);
		EXPECT_EQ(u32_at(b, 12), 8u);
		EXPECT_EQ(u32_at(b, 16), 26u);
		EXPECT_EQ(u32_at(b, 40), (uint32_t)(REGENV_INIT_LOCK |
		    REGENV_INIT_MPOOL));
		EXPECT_EQ(u32_at(b, 48), 1u);		/* refcnt */
		EXPECT_EQ(file_mode(home.file("__db.001")), c.want);
		EXPECT_EQ(file_mode(home.file("__db.002")), c.want);
		EXPECT_EQ(dbenv.close(), 0);
		// Closing leaves the environment for others.
		EXPECT_EQ(u32_at(read_file(home.file("__db.001")), 48), 0u);
	}
}

// A second process joins: it sees the creator's subsystems, and may not
// ask for one the environment was not created with.
TEST(RegionFiles, CreateAndJoinByTwoProcesses)
{
	TempDir home;
	Captured cap;
	Env creator(&cap);
	const std::string h = home.path();

	ASSERT_EQ(creator->open(creator.get(), h.c_str(), BASIC, 0), 0)
	    << cap.all_errors();

	int st = in_child([&] {
		Captured c;
		Env j(&c);
		uint32_t flags = 0;
		if (j->open(j.get(), h.c_str(), DB_INIT_MPOOL, 0) != 0)
			return 1;
		if (j->get_open_flags(j.get(), &flags) != 0)
			return 2;
		if ((flags & (DB_INIT_LOCK | DB_INIT_MPOOL)) !=
		    (DB_INIT_LOCK | DB_INIT_MPOOL))
			return 3;
		if (ENV_REGENV(j.env())->refcnt != 2)
			return 4;
		return j.close() == 0 ? 0 : 5;
	});
	EXPECT_EQ(st, 0);

	st = in_child([&] {
		Captured c;
		Env j(&c);
		if (j->open(j.get(), h.c_str(), DB_INIT_MPOOL | DB_INIT_TXN,
		    0) != EINVAL)
			return 1;
		return c.has_error("configured environment flags incompatible "
		    "with existing environment") ? 0 : 2;
	});
	EXPECT_EQ(st, 0);
	EXPECT_EQ(ENV_REGENV(creator.env())->refcnt, 1u);
	EXPECT_EQ(creator.close(), 0);
}

TEST(RegionFiles, JoinChecksVersionAndSignature)
{
	struct {
		size_t off;
		uint32_t value;
		int ret;
		const char *error;
	} cases[] = {
		{ 12, 7, DB_VERSION_MISMATCH,
		  "Program version 4.8 doesn't match environment version 4.7" },
		{ 8, 3, DB_VERSION_MISMATCH,
		  "Program version 4.8 doesn't match environment version 3.8" },
		{ 24, 0xdeadbeef, DB_VERSION_MISMATCH,
		  "Build signature doesn't match environment" },
	};
	for (auto &c : cases) {
		TempDir home;
		Captured cap;
		{
			Env dbenv(&cap);
			ASSERT_EQ(dbenv->open(dbenv.get(), home.path().c_str(),
			    BASIC, 0), 0) << cap.all_errors();
		}
		patch_u32(home.file("__db.001"), c.off, c.value);
		Env dbenv(&cap);
		EXPECT_EQ(dbenv->open(dbenv.get(), home.path().c_str(),
		    BASIC, 0), c.ret);
		EXPECT_TRUE(cap.has_error(c.error)) << cap.all_errors();
		// The refused environment is left as it was.
		EXPECT_EQ(u32_at(read_file(home.file("__db.001")), c.off),
		    c.value);
	}
}

// A region whose creator has not finished (no magic yet, or a header
// still zero) is waited for, not refused; without retries the join gives
// up with EAGAIN.
TEST(RegionFiles, UnfinishedRegionIsRetried)
{
	struct { size_t off; } cases[] = { { 0 }, { 8 } };
	for (auto &c : cases) {
		TempDir home;
		Captured cap;
		{
			Env dbenv(&cap);
			ASSERT_EQ(dbenv->open(dbenv.get(), home.path().c_str(),
			    BASIC, 0), 0);
		}
		patch_u32(home.file("__db.001"), 0, 0);		/* magic */
		if (c.off == 8) {
			patch_u32(home.file("__db.001"), 8, 0);
			patch_u32(home.file("__db.001"), 12, 0);
		}
		Env dbenv(&cap);
		ASSERT_EQ(__os_strdup(dbenv.env(), home.path().c_str(),
		    &dbenv.env()->db_home), 0);
		EXPECT_EQ(__env_primary_attach(dbenv.env(), nullptr, 0, 0),
		    EAGAIN);
		EXPECT_TRUE(cap.has_error("unable to join the environment"));
		EXPECT_EQ(dbenv.env()->reginfo, nullptr);
	}
}

// Offsets in a damaged primary region are refused before use.
TEST(RegionFiles, DamagedDescriptorOffsetRefused)
{
	struct { size_t off; uint32_t value; } cases[] = {
		{ 56, 0x7ffffff0 },	/* region_off beyond the mapping */
		{ 52, 0 },		/* no descriptors */
		{ 52, 0x10000000 },	/* more descriptors than fit */
	};
	for (auto &c : cases) {
		TempDir home;
		Captured cap;
		{
			Env dbenv(&cap);
			ASSERT_EQ(dbenv->open(dbenv.get(), home.path().c_str(),
			    BASIC, 0), 0);
		}
		patch_u32(home.file("__db.001"), c.off, c.value);
		Env dbenv(&cap);
		EXPECT_EQ(dbenv->open(dbenv.get(), home.path().c_str(),
		    BASIC, 0), EINVAL);
		EXPECT_TRUE(cap.has_error("unable to find environment"))
		    << cap.all_errors();
	}
}

// Bytes overwritten in a region file are found when a process joins: the
// offsets, sizes and mutex ids it reads from the region's header are
// checked against the region, and a bad one is an error naming the file,
// never a crash or a huge allocation.
TEST(RegionFiles, DamagedRegionRefusedAtJoin)
{
	const uint32_t ALL = BASIC | DB_INIT_LOG | DB_INIT_TXN;
	struct {
		const char *file;	/* in the order open makes them */
		const char *what;
	} regions[] = {
		{ "__db.002", "mutexes" },
		{ "__db.003", "cache" },
		{ "__db.004", "log" },
		{ "__db.005", "locks" },
		{ "__db.006", "transactions" },
	};
	for (auto &r : regions)
		for (int fill : { 1, 2, -1 }) {
			SCOPED_TRACE(::testing::Message() << r.what << " fill "
			    << fill);
			TempDir home;
			{
				Captured cap;
				Env dbenv(&cap);
				ASSERT_EQ(dbenv->open(dbenv.get(),
				    home.path().c_str(), ALL, 0), 0);
			}
			// Random bytes from a seed, or every byte 0xff.
			std::string b = read_file(home.file(r.file));
			ASSERT_FALSE(b.empty());
			uint32_t x = (uint32_t)fill * 2654435761u;
			for (auto &c : b) {
				x = x * 1103515245u + 12345u;
				c = fill < 0 ? (char)0xff : (char)(x >> 24);
			}
			write_file(home.file(r.file), b);

			int status = in_child([&] {
				Captured cap;
				Env dbenv(&cap);
				int ret = dbenv->open(dbenv.get(),
				    home.path().c_str(), ALL, 0);
				return ret == EINVAL && cap.has_error(
				    home.file(r.file) + ": region damaged") ?
				    0 : 1;
			});
			EXPECT_EQ(status, 0);
		}
}

TEST(RegionFiles, RemoveBusyThenForced)
{
	TempDir home;
	Captured cap;
	Env user(&cap);
	const std::string h = home.path();
	const char *kept[] = { "__db.register", "__db.rep.gen", "__dbp.part",
	    "__dbq.q.1" };

	ASSERT_EQ(user->open(user.get(), h.c_str(), BASIC, 0), 0)
	    << cap.all_errors();
	for (const char *k : kept)
		write_file(home.file(k), "keep");
	write_file(home.file("__db.005"), "stale region");

	{
		Env remover(&cap);
		EXPECT_EQ(remover->remove(remover.get(), h.c_str(), 0), EBUSY);
		remover.release();		/* remove freed the handle */
	}
	EXPECT_TRUE(exists(home.file("__db.001")));
	EXPECT_EQ(ENV_REGENV(user.env())->panic, 0u);

	{
		Env remover(&cap);
		EXPECT_EQ(remover->remove(remover.get(), h.c_str(), DB_FORCE),
		    0) << cap.all_errors();
		remover.release();
	}
	EXPECT_FALSE(exists(home.file("__db.001")));
	EXPECT_FALSE(exists(home.file("__db.002")));
	EXPECT_FALSE(exists(home.file("__db.005")));
	for (const char *k : kept)
		EXPECT_TRUE(exists(home.file(k))) << k;

	// The user sees the panic; with DB_NOPANIC it can still close.
	EXPECT_EQ(user->stat_print(user.get(), 0), DB_RUNRECOVERY);
	ASSERT_EQ(user->set_flags(user.get(), DB_NOPANIC, 1), 0);
	EXPECT_EQ(user.close(), 0) << cap.all_errors();
}

TEST(RegionFiles, RemoveUnusedEnvironment)
{
	TempDir home;
	Captured cap;
	{
		Env dbenv(&cap);
		ASSERT_EQ(dbenv->open(dbenv.get(), home.path().c_str(),
		    BASIC, 0), 0);
	}
	Env remover(&cap);
	EXPECT_EQ(remover->remove(remover.get(), home.path().c_str(), 0), 0);
	remover.release();
	EXPECT_FALSE(exists(home.file("__db.001")));
	EXPECT_FALSE(exists(home.file("__db.002")));
}

// New descriptors: sizes rounded to 8192, ids the highest + 1, and an
// error once every slot is taken.
TEST(RegionFiles, Descriptors)
{
	TempDir home;
	Captured cap;
	Env dbenv(&cap);
	std::vector<REGINFO> regs;

	ASSERT_EQ(dbenv->open(dbenv.get(), home.path().c_str(), BASIC, 0), 0);
	ENV *env = dbenv.env();
	REGENV *renv = ENV_REGENV(env);
	REGION *rp = (REGION *)R_ADDR(env->reginfo, renv->region_off);
	uint32_t slots = renv->region_cnt, used = 0, last_id = 0;
	for (uint32_t i = 0; i < slots; ++i)
		if (rp[i].id != 0) {
			++used;
			last_id = std::max(last_id, rp[i].id);
		}
	EXPECT_GE(used, 2u);		/* the environment and the mutexes */

	regs.resize(slots);
	uint32_t joined = 0, first_id = 0;
	int ret = 0;
	for (auto &r : regs) {
		memset(&r, 0, sizeof(r));
		r.type = REGION_TYPE_TXN;
		r.flags = REGION_CREATE_OK;
		if ((ret = __env_region_join(env, &r, 100000)) != 0)
			break;
		EXPECT_TRUE(F_ISSET(&r, REGION_CREATE));
		EXPECT_EQ(r.rp->size, 13u * 8192);
		EXPECT_EQ(r.id, last_id + 1);
		if (first_id == 0)
			first_id = r.id;
		last_id = r.id;
		char name[32];
		snprintf(name, sizeof(name), "__db.%03u", r.id);
		EXPECT_TRUE(exists(home.file(name))) << name;
		++joined;
	}
	EXPECT_EQ(ret, ENOENT);
	EXPECT_EQ(joined, slots - used);
	EXPECT_TRUE(cap.has_error("no room remaining for additional REGIONs"));

	// Joining by type finds the lowest id of that type.
	REGINFO any;
	memset(&any, 0, sizeof(any));
	any.type = REGION_TYPE_TXN;
	any.flags = REGION_JOIN_OK;
	ASSERT_EQ(__env_region_join(env, &any, 0), 0);
	EXPECT_EQ(any.id, first_id);
	EXPECT_FALSE(F_ISSET(&any, REGION_CREATE));
	EXPECT_EQ(__env_region_release(env, &any, 0), 0);

	for (uint32_t i = 0; i < joined; ++i)
		EXPECT_EQ(__env_region_release(env, &regs[i], 1), 0);
	char name[32];
	snprintf(name, sizeof(name), "__db.%03u", first_id);
	EXPECT_FALSE(exists(home.file(name)));
	EXPECT_EQ(dbenv.close(), 0);
}

TEST(RegionFiles, PrivateEnvironmentHasNoFiles)
{
	TempDir home;
	Captured cap;
	Env dbenv(&cap);

	ASSERT_EQ(dbenv->open(dbenv.get(), home.path().c_str(),
	    DB_PRIVATE | BASIC, 0), 0) << cap.all_errors();
	EXPECT_FALSE(exists(home.file("__db.001")));
	EXPECT_STREQ(dbenv.env()->reginfo->name, "process-private");
	EXPECT_EQ(dbenv.close(), 0);
}

TEST(RegionFiles, SystemMemory)
{
	TempDir home;
	Captured cap;
	Env creator(&cap);

	ASSERT_EQ(creator->open(creator.get(), home.path().c_str(),
	    DB_SYSTEM_MEM | BASIC, 0), 0) << cap.all_errors();
	EXPECT_EQ(read_file(home.file("__db.001")).size(), 16u);
	{
		// The 16-byte file sends a joiner to system memory.
		Env joiner(&cap);
		ASSERT_EQ(joiner->open(joiner.get(), home.path().c_str(),
		    DB_INIT_MPOOL, 0), 0) << cap.all_errors();
		EXPECT_TRUE(F_ISSET(joiner.env(), ENV_SYSTEM_MEM));
		EXPECT_EQ(ENV_REGENV(joiner.env())->refcnt, 2u);
	}
	EXPECT_EQ(creator.close(), 0);
	Env remover(&cap);
	EXPECT_EQ(remover->remove(remover.get(), home.path().c_str(), 0), 0);
	remover.release();
	EXPECT_FALSE(exists(home.file("__db.001")));
}

TEST(RegionFiles, JoinFileBackedAsSystemMemoryRefused)
{
	TempDir home;
	Captured cap;
	Env creator(&cap);

	ASSERT_EQ(creator->open(creator.get(), home.path().c_str(), BASIC, 0),
	    0);
	Env joiner(&cap);
	EXPECT_EQ(joiner->open(joiner.get(), home.path().c_str(),
	    DB_SYSTEM_MEM | DB_INIT_MPOOL, 0), EINVAL);
	EXPECT_TRUE(cap.has_error(
	    "existing environment not created in system memory"));
	EXPECT_EQ(creator.close(), 0);
}

// A new environment whose open fails part-way is panicked and destroyed.
TEST(RegionFiles, FailedCreationLeavesNothing)
{
	TempDir home;
	Captured cap;
	Env dbenv(&cap);

	__os_fault_set(DB_OS_FAULT_MAP, 2, 1, ENOMEM);	/* mutex region */
	int ret = dbenv->open(dbenv.get(), home.path().c_str(), BASIC, 0);
	__os_fault_clear();
	EXPECT_EQ(ret, DB_RUNRECOVERY);
	EXPECT_FALSE(exists(home.file("__db.001")));
	EXPECT_FALSE(exists(home.file("__db.002")));
}

TEST(RegionFiles, PanickedEnvironmentRefusesJoin)
{
	TempDir home;
	Captured cap;
	Env creator(&cap);

	ASSERT_EQ(creator->open(creator.get(), home.path().c_str(), BASIC, 0),
	    0);
	ASSERT_EQ(creator->set_flags(creator.get(), DB_PANIC_ENVIRONMENT, 1),
	    0);
	{
		Captured c2;
		Env joiner(&c2);
		EXPECT_EQ(joiner->open(joiner.get(), home.path().c_str(),
		    DB_INIT_MPOOL, 0), DB_RUNRECOVERY);
		EXPECT_TRUE(c2.has_error("PANIC: fatal region error detected; "
		    "run recovery")) << c2.all_errors();
	}
	ASSERT_EQ(creator->set_flags(creator.get(), DB_PANIC_ENVIRONMENT, 0),
	    0);
	EXPECT_EQ(creator.close(), 0);
}

} // namespace
