// Crash torture: a child process runs several writer threads, each
// committing and aborting transactions (some with nested children) that
// update pages of its own in a cache file, while another thread takes
// checkpoints, over small log files; the child is killed at a random
// point and the environment is recovered.  After each kill:
//   - every commit reported before the kill is present,
//   - nothing aborted or unfinished is applied (a commit in flight at the
//     kill is present whole or not at all),
//   - a second recovery changes nothing.
// The run is short by default; KV_TORTURE_CYCLES sets the number of kills
// and KV_TORTURE_SEED the seed (printed with every failure).
#include <gtest/gtest.h>

#include <fcntl.h>

#include <atomic>
#include <map>
#include <random>
#include <thread>

#include "kdb_int.h"
#include "rec_test_util.h"

using namespace rectest;

namespace {

const uint32_t THREADS = 4;		// writer threads of the child
const uint32_t PAGES = 6;		// pages each writer owns
const uint32_t PAGE_SIZE = 1024;
const char STORE[] = "store";

// The update record: page, the page's LSN before the change, the value
// before and after.
const uint32_t UPDATE_TYPE = 10001;
struct UpdateArgs {
	LOGREC_HEAD hdr;
	uint32_t pgno;
	DB_LSN prev;
	uint32_t old_value;
	uint32_t new_value;
};
const LOGREC_FIELD update_fields[] = {
	{ LOGREC_U32, "pgno", offsetof(UpdateArgs, pgno) },
	{ LOGREC_LSN, "prev", offsetof(UpdateArgs, prev) },
	{ LOGREC_U32, "old", offsetof(UpdateArgs, old_value) },
	{ LOGREC_U32, "new", offsetof(UpdateArgs, new_value) },
};
const LOGREC_DESC update_desc = { UPDATE_TYPE, "update", sizeof(UpdateArgs),
	update_fields, 4 };

// A page of the store: its LSN, then its value.
struct Page {
	DB_LSN lsn;
	uint32_t value;
};

// Each thread's handle on the store (a cache file handle serves one
// thread at a time), opened on first use.
thread_local DB_MPOOLFILE *t_store;

int
store_open(DB_ENV *dbenv)
{
	if (t_store != nullptr)
		return 0;
	DB_MPOOLFILE *mpf = nullptr;
	int ret;
	if ((ret = dbenv->memp_fcreate(dbenv, &mpf, 0)) != 0)
		return ret;
	// Pages carry LSNs: none is written before the log holds its change.
	if ((ret = mpf->set_lsn_offset(mpf, 0)) != 0 ||
	    (ret = mpf->open(mpf, STORE, DB_CREATE, 0, PAGE_SIZE)) != 0) {
		(void)mpf->close(mpf, 0);
		return ret;
	}
	t_store = mpf;
	return 0;
}

void
store_close()
{
	if (t_store != nullptr)
		(void)t_store->close(t_store, 0);
	t_store = nullptr;
}

// Run fn on page pgno (the store file is made at its full size), got for
// writing when dirty.
template <class F>
int
with_page(DB_ENV *dbenv, uint32_t pgno, bool dirty, F fn)
{
	int ret;
	if ((ret = store_open(dbenv)) != 0)
		return ret;
	db_pgno_t pg = pgno;
	void *p = nullptr;
	if ((ret = t_store->get(t_store, &pg, nullptr,
	    dirty ? DB_MPOOL_DIRTY : 0, &p)) != 0)
		return ret;
	fn((Page *)p);
	return t_store->put(t_store, p, DB_PRIORITY_UNCHANGED, 0);
}

// Redo a change on a page that does not have it yet; undo one that the
// page holds.
int
update_dispatch(DB_ENV *dbenv, DBT *rec, DB_LSN *lsnp, db_recops op)
{
	UpdateArgs *a = nullptr;
	int ret = __logrec_read(dbenv->env, &update_desc, rec->data, rec->size,
	    &a);
	if (ret != 0)
		return ret;
	bool redo = op == DB_TXN_FORWARD || op == DB_TXN_APPLY;
	bool undo = op == DB_TXN_BACKWARD || op == DB_TXN_ABORT;
	if (redo || undo)
		ret = with_page(dbenv, a->pgno, true, [&](Page *p) {
			if (redo && log_compare(&p->lsn, &a->prev) == 0) {
				p->value = a->new_value;
				p->lsn = *lsnp;
			} else if (undo && log_compare(&p->lsn, lsnp) == 0) {
				p->value = a->old_value;
				p->lsn = a->prev;
			}
		});
	if (ret == 0)
		*lsnp = a->hdr.prev_lsn;
	__os_free(dbenv->env, a);
	return ret;
}

// Log the change of page pgno to value in txn, then make it.
int
update(DB_ENV *dbenv, DB_TXN *txn, uint32_t pgno, uint32_t value)
{
	int ret, lret = 0;
	ret = with_page(dbenv, pgno, true, [&](Page *p) {
		UpdateArgs a;
		LOGREC_TXN lt;
		DB_LSN lsn;
		memset(&a, 0, sizeof(a));
		a.pgno = pgno;
		a.prev = p->lsn;
		a.old_value = p->value;
		a.new_value = value;
		__txn_logrec_txn(txn, &lt);
		if ((lret = __logrec_write(dbenv->env, &lt, &lsn, 0,
		    &update_desc, &a)) == 0) {
			p->lsn = lsn;
			p->value = value;
		}
	});
	return ret != 0 ? ret : lret;
}

// What a writer reports: a top-level transaction about to commit, with
// the values it leaves on its pages, and then that its commit returned.
struct Report {
	uint32_t thread;
	uint32_t txn;
	uint32_t committed;	// 0: intent, 1: commit returned
	uint32_t n;
	uint32_t writes[16][2];	// (page, value)
};

void
send(int fd, const Report &r)
{
	// Reports are smaller than PIPE_BUF: one write is atomic.
	if (write(fd, &r, sizeof(r)) != (ssize_t)sizeof(r))
		_exit(10);
}

const uint32_t OPEN_FLAGS = TXN_OPEN | DB_THREAD;

DB_ENV *
configured_env()
{
	DB_ENV *dbenv = nullptr;
	if (db_env_create(&dbenv, 0) != 0)
		return nullptr;
	(void)dbenv->set_app_dispatch(dbenv, update_dispatch);
	(void)dbenv->set_lg_bsize(dbenv, 16 * 1024);
	(void)dbenv->set_lg_max(dbenv, 64 * 1024);
	return dbenv;
}

// The child: writers and a checkpointer until it is killed.
[[noreturn]] void
torture_child(const std::string &home, int fd, uint32_t seed, uint32_t cycle)
{
	DB_ENV *dbenv = configured_env();
	if (dbenv == nullptr ||
	    dbenv->open(dbenv, home.c_str(), OPEN_FLAGS, 0) != 0)
		_exit(3);
	std::vector<std::thread> ts;
	for (uint32_t t = 0; t < THREADS; ++t)
		ts.emplace_back([=] {
			std::mt19937 rng(seed * 131 + cycle * 7 + t);
			uint32_t seq = 0;
			auto next_value = [&] {
				return (t + 1) << 28 | (cycle & 0xff) << 20 |
				    (++seq & 0xfffff);
			};
			auto page = [&] { return t * PAGES + rng() % PAGES; };
			for (uint32_t k = 1;; ++k) {
				Report r;
				memset(&r, 0, sizeof(r));
				r.thread = t;
				r.txn = k;
				auto write_in = [&](DB_TXN *txn, Report *into) {
					uint32_t pg = page(), v = next_value();
					if (update(dbenv, txn, pg, v) != 0)
						_exit(5);
					if (into != nullptr && into->n < 16) {
						into->writes[into->n][0] = pg;
						into->writes[into->n++][1] = v;
					}
				};
				DB_TXN *txn = nullptr;
				if (dbenv->txn_begin(dbenv, nullptr, &txn, 0) != 0)
					_exit(4);
				for (uint32_t i = 1 + rng() % 3; i > 0; --i)
					write_in(txn, &r);
				if (rng() % 2 == 0) {
					// A nested transaction; its writes count
					// only when it commits.
					DB_TXN *kid = nullptr;
					Report kr = r;
					if (dbenv->txn_begin(dbenv, txn, &kid,
					    0) != 0)
						_exit(4);
					for (uint32_t i = 1 + rng() % 3; i > 0;
					    --i)
						write_in(kid, &kr);
					if (rng() % 3 == 0) {
						if (kid->abort(kid) != 0)
							_exit(6);
					} else {
						if (kid->commit(kid, 0) != 0)
							_exit(6);
						r = kr;
					}
					write_in(txn, &r);
				}
				if (rng() % 4 == 0) {
					if (txn->abort(txn) != 0)
						_exit(6);
					continue;
				}
				send(fd, r);
				if (txn->commit(txn, 0) != 0)
					_exit(7);
				r.committed = 1;
				send(fd, r);
			}
		});
	// Checkpoints now and then: frequent ones would flush the log so
	// often that a lost commit could hardly be seen.
	std::thread([=] {
		std::mt19937 rng(seed + cycle);
		for (;;) {
			usleep(10000 + rng() % 30000);
			if (dbenv->txn_checkpoint(dbenv, 0, 0, 0) != 0)
				_exit(8);
		}
	}).detach();
	for (auto &x : ts)
		x.join();
	_exit(9);
}

uint32_t
env_number(const char *name, uint32_t dflt)
{
	const char *v = getenv(name);
	return v == nullptr || *v == '\0' ? dflt :
	    (uint32_t)strtoul(v, nullptr, 0);
}

// Recover home and read every page's value.
bool
recover_and_read(const std::string &home, std::vector<uint32_t> *values,
    std::string *errors)
{
	DB_ENV *dbenv = configured_env();
	Captured cap;
	dbenv->app_private = &cap;
	dbenv->set_errcall(dbenv, envtest::capture_err);
	bool ok = dbenv->open(dbenv, home.c_str(),
	    OPEN_FLAGS | DB_RECOVER, 0) == 0;
	values->assign(THREADS * PAGES, 0);
	for (uint32_t pg = 0; ok && pg < THREADS * PAGES; ++pg)
		ok = with_page(dbenv, pg, false, [&](Page *p) {
			(*values)[pg] = p->value;
		}) == 0;
	store_close();
	if (dbenv->close(dbenv, 0) != 0)
		ok = false;
	*errors = cap.all_errors();
	return ok;
}

TEST(Recovery, CrashTorture)
{
	const uint32_t cycles = env_number("KV_TORTURE_CYCLES", 40);
	const uint32_t seed = env_number("KV_TORTURE_SEED",
	    std::random_device()());
	SCOPED_TRACE(::testing::Message() << "KV_TORTURE_SEED=" << seed);
	::testing::Test::RecordProperty("seed", (int)seed);
	std::mt19937 rng(seed);
	TempDir home;
	std::string h = home.path();
	std::vector<uint32_t> state(THREADS * PAGES, 0);
	envtest::write_file(home.file(STORE),
	    std::string(THREADS * PAGES * PAGE_SIZE, '\0'));
	uint32_t reported = 0, in_flight_kept = 0, in_flight_lost = 0;

	for (uint32_t cycle = 0; cycle < cycles; ++cycle) {
		SCOPED_TRACE(::testing::Message() << "cycle " << cycle);
		int fds[2];
		ASSERT_EQ(pipe(fds), 0);
		fflush(nullptr);
		pid_t pid = fork();
		if (pid == 0) {
			close(fds[0]);
			torture_child(h, fds[1], seed, cycle);
		}
		close(fds[1]);
		usleep(20000 + rng() % 60000);
		int status = kill_and_reap(pid);
		ASSERT_TRUE(WIFSIGNALED(status))
		    << "the child stopped by itself: " << status;

		// Per thread: the committed transactions in order, and the
		// one whose commit may or may not have happened.
		std::vector<std::vector<Report>> committed(THREADS);
		std::vector<Report> pending(THREADS);
		std::vector<bool> has_pending(THREADS, false);
		Report r;
		while (read(fds[0], &r, sizeof(r)) == (ssize_t)sizeof(r)) {
			ASSERT_LT(r.thread, THREADS);
			if (r.committed) {
				committed[r.thread].push_back(r);
				has_pending[r.thread] = false;
				++reported;
			} else {
				pending[r.thread] = r;
				has_pending[r.thread] = true;
			}
		}
		close(fds[0]);

		std::vector<uint32_t> got, again;
		std::string errors;
		ASSERT_TRUE(recover_and_read(h, &got, &errors)) << errors;
		for (uint32_t t = 0; t < THREADS; ++t) {
			auto apply = [&](std::vector<uint32_t> &s,
			    const Report &x) {
				for (uint32_t i = 0; i < x.n; ++i)
					s[x.writes[i][0]] = x.writes[i][1];
			};
			std::vector<uint32_t> without = state;
			for (const Report &x : committed[t])
				apply(without, x);
			std::vector<uint32_t> with = without;
			if (has_pending[t])
				apply(with, pending[t]);
			auto mine = [t](const std::vector<uint32_t> &s) {
				return std::vector<uint32_t>(s.begin() + t * PAGES,
				    s.begin() + (t + 1) * PAGES);
			};
			bool same_without = mine(got) == mine(without);
			bool same_with = mine(got) == mine(with);
			EXPECT_TRUE(same_without || same_with)
			    << "thread " << t << ": " << std::hex
			    << ::testing::PrintToString(mine(got)) << " expected "
			    << ::testing::PrintToString(mine(without)) << " or "
			    << ::testing::PrintToString(mine(with));
			if (has_pending[t] && without != with)
				++(same_with ? in_flight_kept : in_flight_lost);
		}
		ASSERT_TRUE(recover_and_read(h, &again, &errors)) << errors;
		EXPECT_EQ(again, got) << "a second recovery changed the store";
		if (::testing::Test::HasFailure())
			break;
		state = got;
	}
	// The kills found commits to keep, and fell inside commits too.
	EXPECT_GT(reported, 0u);
	::testing::Test::RecordProperty("reported", (int)reported);
	::testing::Test::RecordProperty("in_flight_kept", (int)in_flight_kept);
	::testing::Test::RecordProperty("in_flight_lost", (int)in_flight_lost);
}

} // namespace
