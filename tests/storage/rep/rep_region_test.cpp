// The replication region and what starts a site: the generation files,
// the application-type rule at join, the gates and their lockouts, a
// rep_start that did nothing, the generations a new master takes, and
// the pacing of re-requests.
#include "kdb_int.h"
#include "rep/rep_int.h"

#include "support/rep_transport.h"

#include <fstream>
#include <time.h>

namespace {

using kvrep::Network;
using kvrep::Site;

REP *
region(Site *s)
{
	return s->env->env->rep_handle->region;
}

bool
file_exists(const std::string &p)
{
	std::ifstream f(p);
	return f.good();
}

uint32_t
file_u32(const std::string &p)
{
	std::ifstream f(p, std::ios::binary);
	uint32_t v = 0xdeadbeef;
	f.read((char *)&v, sizeof(v));
	return f.gcount() == sizeof(v) ? v : 0xdeadbeef;
}

TEST(RepRegion, GenerationFilesAreMadeReadBackAndSkippedInMemory)
{
	Network net(1);
	Site *s = net.add_site();
	std::string home = s->home->path();
	EXPECT_EQ(file_u32(home + "/__db.rep.gen"), 0u);
	EXPECT_EQ(file_u32(home + "/__db.rep.egen"), 1u);
	EXPECT_EQ(region(s)->gen, 0u);
	EXPECT_EQ(region(s)->egen, 1u);
	// A master's new generation is written, and read by the next open.
	ASSERT_EQ(s->env->rep_start(s->env, nullptr, DB_REP_MASTER), 0);
	EXPECT_EQ(region(s)->gen, 1u);
	EXPECT_EQ(file_u32(home + "/__db.rep.gen"), 1u);
	ASSERT_EQ(s->env->close(s->env, 0), 0);
	s->env = nullptr;
	{
		std::ofstream(home + "/__db.rep.egen", std::ios::binary |
		    std::ios::trunc).write("\x07\x00\x00\x00", 4);
	}
	// The environment's regions are gone with the close of its only
	// handle only for a private one; remove them to re-create.
	for (auto &e : std::filesystem::directory_iterator(home))
		if (e.path().filename().string().rfind("__db.0", 0) == 0)
			std::filesystem::remove(e.path());
	DB_ENV *env = nullptr;
	ASSERT_EQ(db_env_create(&env, 0), 0);
	ASSERT_EQ(env->open(env, home.c_str(), DB_CREATE | DB_INIT_LOCK |
	    DB_INIT_LOG | DB_INIT_MPOOL | DB_INIT_TXN | DB_INIT_REP, 0), 0);
	EXPECT_EQ(env->env->rep_handle->region->gen, 1u);
	EXPECT_EQ(env->env->rep_handle->region->egen, 7u);
	ASSERT_EQ(env->close(env, 0), 0);

	Network net2(2);
	Site *m = net2.add_site([](DB_ENV *e) {
		ASSERT_EQ(e->rep_set_config(e, DB_REP_CONF_IN_MEMORY, 1), 0);
	});
	ASSERT_EQ(m->env->rep_start(m->env, nullptr, DB_REP_MASTER), 0);
	EXPECT_FALSE(file_exists(m->home->path() + "/__db.rep.gen"));
	EXPECT_FALSE(file_exists(m->home->path() + "/__db.rep.egen"));
}

TEST(RepRegion, ManagerProcessCannotJoinABaseReplicationEnvironment)
{
	Network net(1);
	Site *s = net.add_site();
	DB_ENV *env = nullptr;
	kvtest::Captured cap;
	ASSERT_EQ(db_env_create(&env, 0), 0);
	kvtest::capture_into(env, &cap);
	ASSERT_EQ(env->rep_set_timeout(env, DB_REP_ACK_TIMEOUT, 1000), 0);
	EXPECT_EQ(env->open(env, s->home->path().c_str(), DB_INIT_LOCK |
	    DB_INIT_LOG | DB_INIT_MPOOL | DB_INIT_TXN | DB_INIT_REP, 0),
	    EINVAL);
	EXPECT_TRUE(cap.has_error(
	    "Application type mismatch for a replication process joining the environment"));
	(void)env->close(env, 0);
}

TEST(RepRegion, GatesCountCallsAndRefuseDuringLockouts)
{
	Network net(1);
	Site *s = net.add_site();
	ENV *env = s->env->env;
	REP *rep = region(s);
	REGENV *renv = (REGENV *)env->reginfo->primary;
	// Each enter is counted and each leave uncounts it.
	uint32_t h = rep->handle_cnt, o = rep->op_cnt;
	ASSERT_EQ(__rep_api_enter_env(env, 0), 0);
	ASSERT_EQ(__op_rep_enter(env), 0);
	EXPECT_EQ(rep->handle_cnt, h + 1);
	EXPECT_EQ(rep->op_cnt, o + 1);
	ASSERT_EQ(__op_rep_leave(env), 0);
	ASSERT_EQ(__rep_api_leave(env), 0);
	EXPECT_EQ(rep->handle_cnt, h);
	EXPECT_EQ(rep->op_cnt, o);
	// Without locking nothing is counted.
	ASSERT_EQ(s->env->set_flags(s->env, DB_NOLOCKING, 1), 0);
	ASSERT_EQ(__rep_api_enter_env(env, 0), 0);
	EXPECT_EQ(rep->handle_cnt, h);
	ASSERT_EQ(s->env->set_flags(s->env, DB_NOLOCKING, 0), 0);

	// An environment lockout 29 s old refuses; one 31 s old is cleared.
	renv->flags |= DB_REGENV_REPLOCKED;
	renv->op_timestamp = (int64_t)time(nullptr) - 29;
	EXPECT_EQ(__rep_api_enter_env(env, 1), EINVAL);
	EXPECT_EQ(__rep_archive_blocked(env), EINVAL);
	renv->op_timestamp = (int64_t)time(nullptr) - 31;
	ASSERT_EQ(__rep_api_enter_env(env, 1), 0);
	ASSERT_EQ(__rep_api_leave(env), 0);
	EXPECT_FALSE(renv->flags & DB_REGENV_REPLOCKED);
	// A fresh region blocks archiving until the site is master.
	EXPECT_EQ(__rep_archive_blocked(env), 1);

	// With NOWAIT, a lockout refuses at once.
	ASSERT_EQ(s->env->rep_set_config(s->env, DB_REP_CONF_NOWAIT, 1), 0);
	rep->flags |= REP_F_READY_API | REP_F_READY_OP;
	s->errors.clear();
	EXPECT_EQ(__rep_api_enter_env(env, 0), DB_REP_LOCKOUT);
	EXPECT_EQ(__op_rep_enter(env), DB_REP_LOCKOUT);
	EXPECT_TRUE(s->has_error("Operation locked out."));
	// A handle call with return-now gets a deadlock at once.
	DB *dbp = nullptr;
	ASSERT_EQ(db_create(&dbp, s->env, 0), 0);
	EXPECT_EQ(__rep_api_enter_db(dbp, 0, 0, 1), DB_LOCK_DEADLOCK);
	rep->flags &= ~(uint32_t)(REP_F_READY_API | REP_F_READY_OP);
	EXPECT_EQ(rep->handle_cnt, h);
	EXPECT_EQ(rep->op_cnt, o);
	// A handle older than the replication time stamp is dead.
	dbp->timestamp = renv->rep_timestamp;
	ASSERT_EQ(__rep_api_enter_db(dbp, 1, 0, 1), 0);
	ASSERT_EQ(__rep_api_leave(env), 0);
	__rep_set_timestamp(env);
	EXPECT_EQ(__rep_api_enter_db(dbp, 1, 0, 1), DB_REP_HANDLE_DEAD);
	(void)dbp->close(dbp, 0);
}

// Old log files are not removable while replication may need them: on a
// fresh site, until it is master.
TEST(RepRegion, ArchivingWaitsUntilReplicationLetsGo)
{
	Network net(1);
	Site *s = net.add_site([](DB_ENV *e) {
		ASSERT_EQ(e->set_lg_bsize(e, 16 * 1024), 0);
		ASSERT_EQ(e->set_lg_max(e, 64 * 1024), 0);
	});
	for (int i = 0; i < 200; ++i)
		ASSERT_EQ(s->env->log_printf(s->env, nullptr, "%0900d", i), 0);
	ASSERT_EQ(s->env->txn_checkpoint(s->env, 0, 0, DB_FORCE), 0);
	char **list = nullptr;
	ASSERT_EQ(s->env->log_archive(s->env, &list, 0), 0);
	EXPECT_EQ(list, nullptr);
	ASSERT_EQ(s->env->rep_start(s->env, nullptr, DB_REP_MASTER), 0);
	ASSERT_EQ(s->env->txn_checkpoint(s->env, 0, 0, DB_FORCE), 0);
	ASSERT_EQ(s->env->log_archive(s->env, &list, 0), 0);
	ASSERT_NE(list, nullptr);
	EXPECT_NE(list[0], nullptr);
	free(list);
}

TEST(RepRegion, StartThatDidNothingIsNotSuccess)
{
	Network net(1);
	Site *s = net.add_site();
	REP *rep = region(s);
	for (uint32_t flag : { (uint32_t)REP_F_INREPSTART,
	    (uint32_t)REP_F_READY_MSG }) {
		SCOPED_TRACE(flag);
		rep->flags |= flag;
		EXPECT_EQ(s->env->rep_start(s->env, nullptr, DB_REP_MASTER),
		    DB_REP_LOCKOUT);
		EXPECT_FALSE(rep->flags & REP_F_MASTER);
		EXPECT_FALSE(rep->flags & REP_F_START_CALLED);
		rep->flags &= ~flag;
	}
	EXPECT_EQ(rep->flags & REP_F_INREPSTART, 0u);
	ASSERT_EQ(s->env->rep_start(s->env, nullptr, DB_REP_MASTER), 0);
	EXPECT_TRUE(rep->flags & REP_F_START_CALLED);
	EXPECT_EQ(rep->flags & REP_F_INREPSTART, 0u);
}

TEST(RepRegion, NewMasterTakesAGenerationPastEveryElectionSeen)
{
	struct Case {
		uint32_t gen, egen, want_gen, want_egen;
	} cases[] = { { 3, 7, 7, 8 }, { 3, 2, 4, 5 } };
	for (auto &c : cases) {
		Network net(1);
		Site *s = net.add_site();
		REP *rep = region(s);
		rep->gen = c.gen;
		rep->egen = c.egen;
		ASSERT_EQ(s->env->rep_start(s->env, nullptr, DB_REP_CLIENT), 0);
		ASSERT_EQ(s->env->rep_start(s->env, nullptr, DB_REP_MASTER), 0);
		EXPECT_EQ(rep->gen, c.want_gen);
		EXPECT_EQ(rep->egen, c.want_egen);
		EXPECT_EQ(rep->master_id, s->eid);
		// Starting again as master announces itself, same generation.
		net.queue().clear();
		s->keep_sent = true;
		ASSERT_EQ(s->env->rep_start(s->env, nullptr, DB_REP_MASTER), 0);
		EXPECT_EQ(rep->gen, c.want_gen);
		ASSERT_FALSE(s->sent.empty());
		EXPECT_EQ((uint8_t)s->sent.back().control[19], REP_NEWMASTER);
		// Becoming client again forgets the master.
		ASSERT_EQ(s->env->rep_start(s->env, nullptr, DB_REP_CLIENT), 0);
		EXPECT_EQ(rep->master_id, DB_EID_INVALID);
		EXPECT_TRUE(rep->flags & REP_F_CLIENT);
		EXPECT_FALSE(rep->flags & REP_F_MASTER);
	}
}

TEST(RepRegion, RequestsArePacedFromMinimumToMaximum)
{
	Network net(1);
	Site *s = net.add_site([](DB_ENV *e) {
		ASSERT_EQ(e->rep_set_request(e, 40000, 1280000), 0);
	});
	ENV *env = s->env->env;
	REP *rep = region(s);
	rep->wait_ts = rep->request_min;
	const long want_ms[] = { 40, 80, 160, 320, 640, 1280, 1280 };
	for (long ms : want_ms) {
		SCOPED_TRACE(ms);
		long wait_ms = (long)rep->wait_ts.tv_sec * 1000 +
		    rep->wait_ts.tv_nsec / 1000000;
		EXPECT_EQ(wait_ms, ms);
		// Just before the wait has passed: not due.
		db_timespec now;
		__os_gettime(env, &now, 1);
		// The pacing is bookkeeping_mtx's, which its callers hold.
		ASSERT_EQ(MUTEX_LOCK(env, rep->bookkeeping_mtx), 0);
		rep->rcvd_ts = now;
		EXPECT_EQ(__rep_request_due(env, rep), 0);
		// Once it has: due, and the wait doubles up to the maximum.
		rep->rcvd_ts.tv_sec -= 2;
		EXPECT_EQ(__rep_request_due(env, rep), 1);
		ASSERT_EQ(MUTEX_UNLOCK(env, rep->bookkeeping_mtx), 0);
	}
}

}  // namespace
