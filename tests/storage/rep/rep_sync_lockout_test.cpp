// A client's synchronisation and log application against the
// application's threads, over the in-memory test transport.  The
// roll-back holds the application out while recovery rewrites the log
// and the databases: a database opened or closed by another thread at
// that moment waits for the roll-back to end instead of running beside
// it; an environment that panics while the roll-back still waits for an
// operation to leave gives its replication mutex back once, not twice;
// and a transaction the client replays waits for the locks of a reader
// positioned on the pages it changes, as it would on the master.
//
// The roll-back is slowed, or the panic raised, from inside the client's
// synchronisation: this program links the recovery entry point wrapped
// (extra.cmake), and a test arms the wrapper for one environment.
#include "kdb_int.h"
#include "rep/rep_int.h"

#include "support/rep_transport.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// The wrapped recovery entry point: runs the armed hook first when the
// recovery is a roll-back of the armed environment.
namespace kvrep_hook {
ENV *armed_env = nullptr;
std::function<void()> before_rollback;
}  // namespace kvrep_hook

extern "C" int __real___env_recovery_run(ENV *env, DB_THREAD_INFO *ip,
    DB_LSN *max_lsnp, DB_LSN *trunclsnp, int undo_commit, uint32_t flags);

extern "C" int
__wrap___env_recovery_run(ENV *env, DB_THREAD_INFO *ip, DB_LSN *max_lsnp,
    DB_LSN *trunclsnp, int undo_commit, uint32_t flags)
{
	if (env == kvrep_hook::armed_env && max_lsnp != nullptr &&
	    kvrep_hook::before_rollback) {
		std::function<void()> hook;
		hook.swap(kvrep_hook::before_rollback);
		hook();
	}
	return (__real___env_recovery_run(env, ip, max_lsnp, trunclsnp,
	    undo_commit, flags));
}

namespace {

using kvrep::Network;
using kvrep::Site;

// Error lines of environments used from two threads at once.
std::mutex errors_mtx;

void
locked_err(const DB_ENV *dbenv, const char *, const char *msg)
{
	std::lock_guard<std::mutex> g(errors_mtx);
	static_cast<kvtest::Captured *>(dbenv->app_private)->errors.push_back(
	    msg);
}

bool
has_error(Site *s, const std::string &text)
{
	std::lock_guard<std::mutex> g(errors_mtx);
	return (s->has_error(text));
}

std::string
all_errors(Site *s)
{
	std::lock_guard<std::mutex> g(errors_mtx);
	return (s->all_errors());
}

// n records into "a.db", each committed alone, or all in one
// transaction when one_txn.
void
put_records(DB_ENV *dbenv, int from, int n, const std::string &tag,
    bool one_txn = false)
{
	DB *dbp = nullptr;
	ASSERT_EQ(db_create(&dbp, dbenv, 0), 0);
	ASSERT_EQ(dbp->open(dbp, nullptr, "a.db", nullptr, DB_BTREE,
	    DB_CREATE | DB_AUTO_COMMIT | DB_THREAD, 0), 0);
	DB_TXN *txn = nullptr;
	if (one_txn) {
		ASSERT_EQ(dbenv->txn_begin(dbenv, nullptr, &txn, 0), 0);
	}
	std::string pad(one_txn ? 200 : 0, 'x');
	for (int i = from; i < from + n; ++i) {
		std::string k = "k" + std::to_string(100000 + i);
		std::string d = tag + std::to_string(i) + pad;
		DBT key = {}, data = {};
		key.data = (void *)k.data();
		key.size = (uint32_t)k.size();
		data.data = (void *)d.data();
		data.size = (uint32_t)d.size();
		ASSERT_EQ(dbp->put(dbp, txn, &key, &data,
		    txn == nullptr ? DB_AUTO_COMMIT : 0), 0);
	}
	if (txn != nullptr) {
		ASSERT_EQ(txn->commit(txn, 0), 0);
	}
	ASSERT_EQ(dbp->close(dbp, 0), 0);
}

// Every key of "a.db", in order.
std::vector<std::string>
keys_of(DB_ENV *dbenv)
{
	std::vector<std::string> out;
	DB *dbp = nullptr;
	if (db_create(&dbp, dbenv, 0) != 0)
		return (out);
	if (dbp->open(dbp, nullptr, "a.db", nullptr, DB_BTREE,
	    DB_RDONLY | DB_THREAD, 0) == 0) {
		DBC *c = nullptr;
		if (dbp->cursor(dbp, nullptr, &c, 0) == 0) {
			DBT k = {}, d = {};
			k.flags = d.flags = DB_DBT_MALLOC;
			while (c->get(c, &k, &d, DB_NEXT) == 0) {
				out.emplace_back((const char *)k.data, k.size);
				free(k.data);
				free(d.data);
			}
			(void)c->close(c);
		}
	}
	(void)dbp->close(dbp, 0);
	return (out);
}

// Open "a.db" read-only in a transaction of the open's own, and close.
int
open_once(DB_ENV *dbenv)
{
	DB *dbp = nullptr;
	int ret = db_create(&dbp, dbenv, 0);
	if (ret != 0)
		return (ret);
	ret = dbp->open(dbp, nullptr, "a.db", nullptr, DB_BTREE,
	    DB_AUTO_COMMIT | DB_RDONLY | DB_THREAD, 0);
	int t_ret = dbp->close(dbp, 0);
	return (ret != 0 ? ret : t_ret);
}

// Two sites that shared a.db and then diverged: b committed alone as
// master, then a becomes master of a newer generation and b its client,
// whose log must roll back over its own commits.  Returns with the
// announcements of a's mastership queued, none delivered yet.
void
diverge(Network &net, Site **ap, Site **bp)
{
	Site *a = net.add_site();
	Site *b = net.add_site();
	*ap = a;
	*bp = b;
	for (Site *s : {a, b})
		s->env->set_errcall(s->env, locked_err);
	ASSERT_EQ(a->env->rep_start(a->env, nullptr, DB_REP_MASTER), 0);
	ASSERT_EQ(b->env->rep_start(b->env, nullptr, DB_REP_CLIENT), 0);
	net.settle();
	put_records(a->env, 0, 10, "shared");
	net.settle();

	put_records(a->env, 100, 3, "a-only");
	net.queue().clear();
	ASSERT_EQ(b->env->rep_start(b->env, nullptr, DB_REP_MASTER), 0);
	net.queue().clear();
	put_records(b->env, 200, 3, "b-only");
	net.queue().clear();

	ASSERT_EQ(b->env->rep_start(b->env, nullptr, DB_REP_CLIENT), 0);
	ASSERT_EQ(a->env->rep_start(a->env, nullptr, DB_REP_CLIENT), 0);
	net.queue().clear();
	ASSERT_EQ(a->env->rep_start(a->env, nullptr, DB_REP_MASTER), 0);
}

REP *
region(Site *s)
{
	return (s->env->env->rep_handle->region);
}

struct Disarm {
	~Disarm()
	{
		kvrep_hook::armed_env = nullptr;
		kvrep_hook::before_rollback = nullptr;
	}
};

// What another thread of the client does with a database handle just
// before recovery undoes the client's commits.
struct HandleCase {
	const char *name;
	bool open_before;	// the handle is opened before the roll-back
	int (*act)(DB_ENV *, DB *);
};

int
act_open(DB_ENV *dbenv, DB *)
{
	return (open_once(dbenv));
}

int
act_close(DB_ENV *, DB *dbp)
{
	return (dbp->close(dbp, 0));
}

const HandleCase kHandleCases[] = {
	// An open, with a transaction of its own.
	{"Open", false, act_open},
	// The close of a handle opened earlier, which flushes and gives
	// back its file's registration.
	{"Close", true, act_close},
};

class RepSyncLockoutHandle : public ::testing::TestWithParam<HandleCase> {};

TEST_P(RepSyncLockoutHandle, WaitsWhileTheClientRollsBack)
{
	const HandleCase &hc = GetParam();
	Network net(571);
	Site *a, *b;
	ASSERT_NO_FATAL_FAILURE(diverge(net, &a, &b));
	Disarm disarm;

	DB *dbp = nullptr;
	if (hc.open_before) {
		ASSERT_EQ(db_create(&dbp, b->env, 0), 0);
		ASSERT_EQ(dbp->open(dbp, nullptr, "a.db", nullptr, DB_BTREE,
		    DB_THREAD, 0), 0) << all_errors(b);
	}

	// Just before recovery undoes b's commits, another thread of b
	// acts; the roll-back then takes its time.
	std::atomic<bool> done{false};
	std::atomic<int> result{-1};
	bool done_in_rollback = true, locked_out = false;
	std::thread other;
	kvrep_hook::armed_env = b->env->env;
	kvrep_hook::before_rollback = [&] {
		locked_out = (region(b)->flags & REP_F_READY_API) != 0;
		other = std::thread([&] {
			result = hc.act(b->env, dbp);
			done = true;
		});
		std::this_thread::sleep_for(std::chrono::milliseconds(300));
		done_in_rollback = done.load();
	};
	net.settle();
	ASSERT_TRUE(other.joinable()) << "no roll-back ran: " <<
	    all_errors(b);
	other.join();

	EXPECT_TRUE(locked_out);
	EXPECT_FALSE(done_in_rollback) << hc.name <<
	    " ran while the roll-back held the application out";
	// Refused with the gate's answer, or run once the roll-back ended.
	EXPECT_TRUE(result == 0 || result == DB_LOCK_DEADLOCK) << result <<
	    "\n" << all_errors(b);
	EXPECT_FALSE(has_error(b, "operation not permitted during recovery"))
	    << all_errors(b);
	EXPECT_FALSE(has_error(b, "PANIC")) << all_errors(b);

	// b came out of the roll-back in step with a, and opens work again.
	net.settle();
	EXPECT_FALSE(region(b)->flags & REP_F_SYNC_MASK) << std::hex <<
	    region(b)->flags;
	EXPECT_EQ(open_once(b->env), 0) << all_errors(b);
}

INSTANTIATE_TEST_SUITE_P(Handles, RepSyncLockoutHandle,
    ::testing::ValuesIn(kHandleCases),
    [](const ::testing::TestParamInfo<HandleCase> &i) {
	    return std::string(i.param.name);
    });

TEST(RepSyncLockout, PanicWhileTheRollBackWaitsReleasesTheRegionMutexOnce)
{
	Network net(572);
	Site *a, *b;
	ASSERT_NO_FATAL_FAILURE(diverge(net, &a, &b));

	// An application transaction of b keeps the roll-back's lockout
	// waiting; meanwhile the environment panics.
	DB_TXN *txn = nullptr;
	ASSERT_EQ(b->env->txn_begin(b->env, nullptr, &txn, 0), 0);
	std::atomic<bool> waiting{false};
	std::thread panicker([&] {
		for (int i = 0; i < 500 && !waiting; ++i) {
			waiting = (region(b)->flags & REP_F_READY_OP) != 0;
			std::this_thread::sleep_for(
			    std::chrono::milliseconds(10));
		}
		(void)b->env->set_flags(b->env, DB_PANIC_ENVIRONMENT, 1);
	});
	net.deliver();
	panicker.join();

	EXPECT_TRUE(waiting) << "the roll-back never waited for the "
	    "transaction: " << all_errors(b);
	bool refused = false;
	for (int r : b->results)
		refused |= r == DB_RUNRECOVERY;
	EXPECT_TRUE(refused) << all_errors(b);
	EXPECT_FALSE(has_error(b, "unlock failed")) << all_errors(b);
	// The lockout the roll-back took is given back.
	EXPECT_FALSE(region(b)->flags & (REP_F_READY_API | REP_F_READY_OP |
	    REP_F_READY_MSG)) << std::hex << region(b)->flags;

	// With the panic cleared the handle closes as usual.
	ASSERT_EQ(b->env->set_flags(b->env, DB_PANIC_ENVIRONMENT, 0), 0);
	EXPECT_EQ(txn->abort(txn), 0);
	EXPECT_EQ(b->env->close(b->env, 0), 0) << all_errors(b);
	b->env = nullptr;
	EXPECT_FALSE(has_error(b, "unlock failed")) << all_errors(b);
}

TEST(RepApplyReaders, ReplayedTransactionWaitsForAReaderOnItsPages)
{
	Network net(573);
	Site *a = net.add_site();
	Site *b = net.add_site();
	for (Site *s : {a, b})
		s->env->set_errcall(s->env, locked_err);
	ASSERT_EQ(a->env->rep_start(a->env, nullptr, DB_REP_MASTER), 0);
	ASSERT_EQ(b->env->rep_start(b->env, nullptr, DB_REP_CLIENT), 0);
	net.settle();
	// A tree of one leaf, the root.
	put_records(a->env, 0, 3, "small");
	net.settle();

	// A reader of b stands on the root leaf.
	DB *dbp = nullptr;
	ASSERT_EQ(db_create(&dbp, b->env, 0), 0);
	ASSERT_EQ(dbp->open(dbp, nullptr, "a.db", nullptr, DB_BTREE,
	    DB_THREAD, 0), 0) << all_errors(b);
	DBC *c = nullptr;
	ASSERT_EQ(dbp->cursor(dbp, nullptr, &c, 0), 0);
	DBT k = {}, d = {};
	k.flags = d.flags = DB_DBT_MALLOC;
	ASSERT_EQ(c->get(c, &k, &d, DB_FIRST), 0);
	free(k.data);
	free(d.data);

	// One transaction of the master splits that leaf; b replays it on
	// another thread.
	put_records(a->env, 10, 100, "big", true);
	std::atomic<bool> applied{false};
	std::thread applier([&] {
		net.deliver();
		applied = true;
	});
	std::this_thread::sleep_for(std::chrono::milliseconds(500));
	EXPECT_FALSE(applied.load()) <<
	    "the replay changed pages a reader holds locks on";

	// The reader steps on over the page it stood on, then lets go.
	int ret = c->get(c, &k, &d, DB_NEXT);
	EXPECT_EQ(ret, 0) << all_errors(b);
	if (ret == 0) {
		free(k.data);
		free(d.data);
	}
	EXPECT_EQ(c->close(c), 0);
	applier.join();
	EXPECT_EQ(dbp->close(dbp, 0), 0);
	EXPECT_FALSE(has_error(b, "illegal page type")) << all_errors(b);
	EXPECT_FALSE(has_error(b, "PANIC")) << all_errors(b);

	net.settle();
	EXPECT_EQ(keys_of(b->env), keys_of(a->env)) << all_errors(b);
	EXPECT_EQ(keys_of(b->env).size(), 103u);
}

}  // namespace
