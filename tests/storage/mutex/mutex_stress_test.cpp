/*
 * Several processes with several threads each increment one counter in a
 * shared mapping under one mutex: the total must be exact, with the
 * default spin count and with one spin, where nearly every wait sleeps.
 */
#include "mutex_fixture.h"

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <tuple>
#include <vector>

namespace {

struct Shared {
	long counter;		/* guarded by the mutex under test */
	int inside;		/* threads inside the critical section */
	int violations;		/* times a thread found another inside */
};

/* One process's share: threads × rounds increments. */
int
hammer(TestMutexEnv &t, db_mutex_t id, Shared *sh, int threads, int rounds,
    bool shared_latch)
{
	std::vector<std::thread> ts;
	int errors = 0;
	for (int i = 0; i < threads; ++i)
		ts.emplace_back([&] {
			for (int n = 0; n < rounds; ++n) {
				if (MUTEX_LOCK(&t.env, id) != 0) {
					__atomic_add_fetch(&errors, 1,
					    __ATOMIC_RELAXED);
					return;
				}
				if (++sh->inside != 1)
					++sh->violations;
				long v = sh->counter;
				if ((n & 255) == 0)
					std::this_thread::yield();
				sh->counter = v + 1;
				--sh->inside;
				if (MUTEX_UNLOCK(&t.env, id) != 0)
					__atomic_add_fetch(&errors, 1,
					    __ATOMIC_RELAXED);
				/* Readers now and then, on a latch. */
				if (shared_latch && (n & 7) == 0) {
					if (MUTEX_READLOCK(&t.env, id) != 0 ||
					    sh->inside != 0 ||
					    MUTEX_UNLOCK(&t.env, id) != 0)
						__atomic_add_fetch(&errors, 1,
						    __ATOMIC_RELAXED);
				}
			}
		});
	for (auto &th : ts)
		th.join();
	return errors;
}

/*
 * (a latch, the spin count: 0 for the default, wide: 8 processes of 8
 * threads, many more threads than processors, else 4 of 4)
 */
class MutexStress
    : public ::testing::TestWithParam<std::tuple<bool, uint32_t, bool>> {};

TEST_P(MutexStress, ProcessesAndThreadsCountExactly)
{
	const bool latch = std::get<0>(GetParam());
	const bool wide = std::get<2>(GetParam());
	const int procs = wide ? 8 : 4, threads = wide ? 8 : 4;
	const int rounds = wide ? 2500 : 10000;

	TestMutexEnv t;
	MutexRegionConfig cfg;
	cfg.spins = std::get<1>(GetParam());
	ASSERT_EQ(0, t.open(cfg));
	db_mutex_t id = MUTEX_INVALID;
	ASSERT_EQ(0, __mutex_allocate(&t.env, MUTEX_KIND_APPLICATION,
	    latch ? DB_MUTEX_SHARED : 0, &id));

	Shared *sh = static_cast<Shared *>(mmap(nullptr, sizeof(Shared),
	    PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0));
	ASSERT_NE(MAP_FAILED, (void *)sh);
	memset(sh, 0, sizeof(*sh));

	std::vector<pid_t> kids;
	for (int p = 0; p < procs; ++p) {
		pid_t pid = fork();
		ASSERT_GE(pid, 0);
		if (pid == 0) {
			t.become_child();
			_exit(hammer(t, id, sh, threads, rounds, latch) ? 1 : 0);
		}
		kids.push_back(pid);
	}
	for (pid_t pid : kids) {
		int status = 0;
		ASSERT_EQ(pid, waitpid(pid, &status, 0));
		EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
	}

	EXPECT_EQ((long)procs * threads * rounds, sh->counter);
	EXPECT_EQ(0, sh->violations);
	EXPECT_FALSE(t.panicked());
	DB_MUTEX *m = t.slot(id);
	EXPECT_EQ(0, m->nwaiters);
	EXPECT_EQ(0, latch ? m->sharecount : m->tas);
	EXPECT_FALSE(m->flags & DB_MUTEX_LOCKED);
	/* Every acquisition was counted one way or the other. */
	EXPECT_EQ((uint64_t)procs * threads * rounds,
	    (uint64_t)m->wait_count + m->nowait_count);
	munmap(sh, sizeof(*sh));
}

INSTANTIATE_TEST_SUITE_P(Forms, MutexStress,
    ::testing::Combine(::testing::Bool(), ::testing::Values(0u, 1u),
	::testing::Bool()),
    [](const ::testing::TestParamInfo<std::tuple<bool, uint32_t, bool>> &i) {
	    return std::string(std::get<0>(i.param) ? "Latch" : "Exclusive") +
		(std::get<1>(i.param) == 1 ? "OneSpin" : "") +
		(std::get<2>(i.param) ? "Wide" : "");
    });

} // namespace
