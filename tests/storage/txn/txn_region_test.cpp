// The transaction region: the id space (wrap, reclaim around active ids,
// __txn_id_set), the failure check of dead threads' transaction families,
// the snapshot services of records, the record codecs and the
// commit-as-abort rewrite.
#include "txn_test_util.h"
#include "txn/txn_int.h"

#include <atomic>
#include <chrono>
#include <set>
#include <thread>

using namespace txntest;

namespace {

TEST(TxnIds, IdSetRefusesIdsBelowTheMinimum)
{
	TxnEnv t;
	ASSERT_EQ(t.open_ret, 0);
	struct {
		uint32_t cur, max;
		int ret;
		const char *text;
	} cases[] = {
		{ 5, TXN_MAXIMUM, EINVAL, "Current ID value 5 below minimum" },
		{ TXN_MINIMUM, 7, EINVAL, "Maximum ID value 7 below minimum" },
		{ 0x90000000U, 0xA0000000U, 0, nullptr },
	};
	for (auto &c : cases) {
		uint32_t last = t.region()->last_txnid;
		uint32_t top = t.region()->cur_max_id;
		t.cap.errors.clear();
		EXPECT_EQ(__txn_id_set(t.env(), c.cur, c.max), c.ret);
		if (c.ret != 0) {
			EXPECT_TRUE(t.cap.has_error(c.text)) << t.cap.all_errors();
			// Refused values are not stored.
			EXPECT_EQ(t.region()->last_txnid, last);
			EXPECT_EQ(t.region()->cur_max_id, top);
		} else {
			EXPECT_EQ(t.region()->last_txnid, c.cur);
			EXPECT_EQ(t.region()->cur_max_id, c.max);
		}
	}
	DB_TXN *a = t.begin();
	EXPECT_EQ(a->id(a), 0x90000001U);
	ASSERT_EQ(a->commit(a, 0), 0);
}

TEST(TxnIds, WrapAndReclaimAroundAnActiveId)
{
	TxnEnv t;
	ASSERT_EQ(t.open_ret, 0);
	DB_TXN *x = t.begin();
	const uint32_t X = x->id(x);
	ASSERT_EQ(X, 0x80000001U);

	// Used up: the free range restarts after X and wraps to X - 1.
	ASSERT_EQ(__txn_id_set(t.env(), TXN_MAXIMUM, TXN_MAXIMUM), 0);
	DB_TXN *a = t.begin();
	EXPECT_EQ(a->id(a), X + 1);
	EXPECT_EQ(t.region()->cur_max_id, X - 1);
	auto rec = records_of_type(t.dbenv, DB___txn_recycle);
	ASSERT_FALSE(rec.empty());
	auto recycle = rec.back().read(__txn_recycle_read);
	EXPECT_EQ(recycle->min, X + 1);
	EXPECT_EQ(recycle->max, X - 1);

	// At the top of the id space the ids wrap to the minimum.
	ASSERT_EQ(__txn_id_set(t.env(), TXN_MAXIMUM, X - 1), 0);
	DB_TXN *b = t.begin();
	EXPECT_EQ(b->id(b), TXN_MINIMUM);
	for (DB_TXN *d : {x, a, b})
		ASSERT_EQ(d->commit(d, 0), 0);
}

// A dead thread's family, three generations deep: the failure check
// aborts every descendant (deepest work first) and reports the top-level
// transaction once; live and prepared transactions are left alone.
const db_pid_t DEAD_PID = 0x7ffffff0;

int
alive(DB_ENV *, db_pid_t pid, db_threadid_t, uint32_t)
{
	return pid != DEAD_PID;
}

TEST(TxnFailchk, AbortsEveryDescendantOfADeadThread)
{
	TxnEnv t;
	ASSERT_EQ(t.open_ret, 0);
	t.dbenv->is_alive = alive;

	DB_TXN *top = t.begin();
	ASSERT_EQ(probe(t.env(), top, 1), 0);
	DB_TXN *kid = t.begin(top);
	ASSERT_EQ(probe(t.env(), kid, 2), 0);
	DB_TXN *grandkid = t.begin(kid);
	ASSERT_EQ(probe(t.env(), grandkid, 3), 0);
	DB_TXN *live = t.begin();
	ASSERT_EQ(probe(t.env(), live, 9), 0);
	DB_TXN *prep = t.begin();
	uint8_t gid[DB_GID_SIZE] = {1};
	ASSERT_EQ(prep->prepare(prep, gid), 0);

	// The dead thread's handles are gone: only the region knows them.
	const uint32_t top_id = top->txnid;
	DB_TXNMGR *mgr = t.env()->tx_handle;
	for (DB_TXN *d : {grandkid, kid, top}) {
		d->record->pid = (uint32_t)DEAD_PID;
		TXN_HANDLE_LIST &l = mgr->lists[d->list_stripe];
		if (d->link_prev) d->link_prev->link_next = d->link_next;
		else l.first = d->link_next;
		if (d->link_next) d->link_next->link_prev = d->link_prev;
		else l.last = d->link_prev;
		__os_free(t.env(), d);
	}
	prep->record->pid = (uint32_t)DEAD_PID;

	ASSERT_EQ(__txn_failchk_abort_dead(t.env()), 0) << t.cap.all_errors();
	EXPECT_EQ(undone(), (std::vector<uint32_t>{3, 2, 1}));
	int reported = 0;
	char want[64];
	snprintf(want, sizeof(want), "Aborting txn %#lx: ",
	    (unsigned long)top_id);
	for (auto &m : t.cap.messages)
		reported += m.rfind(want, 0) == 0;
	EXPECT_EQ(reported, 1);
	EXPECT_EQ(t.active(), 2U);	// live and prepared
	ASSERT_EQ(live->commit(live, 0), 0);
	ASSERT_EQ(prep->commit(prep, 0), 0);
}

TEST(TxnFailchk, InMemoryRecordsOfADeadThreadNeedRecovery)
{
	TxnEnv t;
	ASSERT_EQ(t.open_ret, 0);
	t.dbenv->is_alive = alive;
	DB_TXN *a = t.begin();
	ASSERT_EQ(probe(t.env(), a, 1, LOG_PUT_NOT_DURABLE), 0);
	a->record->pid = (uint32_t)DEAD_PID;
	EXPECT_EQ(__txn_failchk_abort_dead(t.env()), DB_RUNRECOVERY);
	EXPECT_TRUE(t.cap.has_error("Transaction has in memory logs"));
	a->record->pid = (uint32_t)getpid();
	ASSERT_EQ(a->abort(a), 0);
}

// Failure checks of several processes (and a joiner's at open) may run at
// once.  The first check's undo of a dead thread's transaction waits long
// enough for a second check to find the same transaction if nothing kept
// it out; the transaction is aborted once, and both checks return 0.
std::atomic<int> slow_undos{0};
std::atomic<bool> undo_started{false};

int
slow_probe_recover(ENV *env, DBT *rec, DB_LSN *lsnp, db_recops op, void *info)
{
	if (op == DB_TXN_ABORT && slow_undos++ == 0) {
		undo_started = true;
		std::this_thread::sleep_for(std::chrono::milliseconds(300));
	}
	return probe_recover(env, rec, lsnp, op, info);
}

TEST(TxnFailchk, ChecksSideBySideAbortADeadTransactionOnce)
{
	TempDir home;
	Captured cap;
	Env dbenv(&cap);
	ASSERT_EQ(dbenv->set_thread_count(dbenv.get(), 20), 0);
	ASSERT_EQ(dbenv->set_isalive(dbenv.get(), alive), 0);
	ASSERT_EQ(dbenv->open(dbenv.get(), home.path().c_str(), TXN_OPEN, 0),
	    0) << cap.all_errors();
	ENV *env = dbenv.env();
	ASSERT_EQ(__db_add_recovery_int(env, &env->recover_table[0],
	    slow_probe_recover, PROBE_TYPE), 0);
	undone().clear();
	slow_undos = 0;
	undo_started = false;

	DB_TXN *dead = nullptr;
	ASSERT_EQ(dbenv->txn_begin(dbenv.get(), nullptr, &dead, 0), 0);
	DB_THREAD_INFO *ip = nullptr;
	ASSERT_EQ(__env_enter(env, &ip), 0);
	int probed = probe(env, dead, 7);
	ENV_LEAVE(env, ip);
	ASSERT_EQ(probed, 0);
	dead->record->pid = (uint32_t)DEAD_PID;
	DB_TXNMGR *mgr = env->tx_handle;
	TXN_HANDLE_LIST &l = mgr->lists[dead->list_stripe];
	if (dead->link_prev) dead->link_prev->link_next = dead->link_next;
	else l.first = dead->link_next;
	if (dead->link_next) dead->link_next->link_prev = dead->link_prev;
	else l.last = dead->link_prev;
	__os_free(env, dead);

	int first = -1, second = -1;
	std::thread a([&] { first = dbenv->failchk(dbenv.get(), 0); });
	while (!undo_started)
		std::this_thread::yield();
	std::thread b([&] { second = dbenv->failchk(dbenv.get(), 0); });
	a.join();
	b.join();
	EXPECT_EQ(first, 0) << cap.all_errors();
	EXPECT_EQ(second, 0) << cap.all_errors();
	EXPECT_EQ(slow_undos.load(), 1);
	EXPECT_EQ(undone(), (std::vector<uint32_t>{7}));
	EXPECT_EQ(__txn_active_count(mgr->region), 0U);
}

// A panic refuses a stripe's lock to __txn_region_lock, which releases the
// stripes it took, each once, and returns DB_RUNRECOVERY (a failure check
// meets this when a joiner's recovery panics the environment).
TEST(TxnRegion, LockRefusedByAPanicReleasesTheStripesTaken)
{
	TxnEnv t;
	ASSERT_EQ(t.open_ret, 0);
	ENV *env = t.env();
	TXN_STRIPE *stripes = t.region()->stripes;
	for (uint32_t held : { 1u, 2u, 5u }) {
		SCOPED_TRACE(held);
		std::atomic<int> state{0};
		std::thread holder([&] {
			EXPECT_EQ(MUTEX_LOCK(env, stripes[held].mutex), 0);
			state = 1;
			while (state != 2)
				std::this_thread::yield();
			EXPECT_EQ(MUTEX_UNLOCK(env, stripes[held].mutex), 0);
		});
		while (state != 1)
			std::this_thread::yield();
		ENV_REGENV(env)->panic = 1;
		EXPECT_EQ(__txn_region_lock(env), DB_RUNRECOVERY);
		for (uint32_t i = 0; i < held; i++)
			EXPECT_FALSE(__mutex_is_owned(env, stripes[i].mutex))
			    << i;
		ENV_REGENV(env)->panic = 0;
		state = 2;
		holder.join();
	}
}

TEST(TxnRegion, SnapshotLsnAndBufferReferences)
{
	TxnEnv t;
	ASSERT_EQ(t.open_ret, 0);
	DB_LSN end, oldest;
	ASSERT_EQ(__log_current_lsn(t.env(), &end, nullptr, nullptr), 0);
	ASSERT_EQ(__txn_oldest_snapshot_lsn(t.env(), &oldest), 0);
	EXPECT_EQ(log_compare(&oldest, &end), 0);

	DB_TXN *a = t.begin(nullptr, DB_TXN_SNAPSHOT);
	a->record->read_lsn.file = 1;
	a->record->read_lsn.offset = 28;
	ASSERT_EQ(__txn_oldest_snapshot_lsn(t.env(), &oldest), 0);
	EXPECT_TRUE(oldest.file == 1 && oldest.offset == 28);

	// A committed record that buffers still reference waits for the
	// last reference.
	ASSERT_EQ(__mutex_alloc(t.env(), MUTEX_KIND_TXN_MVCC, 0,
	    &a->record->mvcc_mutex), 0);
	TXN_RECORD *td = a->record;
	ASSERT_EQ(__txn_hold_buffer_ref(t.env(), td), 0);
	ASSERT_EQ(__txn_hold_buffer_ref(t.env(), td), 0);
	ASSERT_EQ(a->commit(a, 0), 0);
	EXPECT_EQ(t.region()->stat.snapshots, 1U);
	EXPECT_TRUE(F_ISSET(td, TXN_RECORD_MVCC_PENDING));
	EXPECT_FALSE(IS_MAX_LSN(td->visible_lsn));
	ASSERT_EQ(__txn_drop_buffer_ref(t.env(), td, MUTEX_INVALID), 0);
	EXPECT_EQ(t.region()->stat.snapshots, 1U);
	ASSERT_EQ(__txn_drop_buffer_ref(t.env(), td, MUTEX_INVALID), 0);
	EXPECT_EQ(t.region()->stat.snapshots, 0U);
	EXPECT_EQ(t.region()->snapshot_list.first, 0);
}

// Records of ended transactions (committed, aborted, named) are kept for
// the next begins, which get them back as fresh records.
TEST(TxnRegion, EndedRecordsAreReused)
{
	TxnEnv t;
	ASSERT_EQ(t.open_ret, 0);
	DB_TXN *txns[3];
	std::set<TXN_RECORD *> ended;
	for (auto &x : txns) {
		x = t.begin();
		ended.insert(x->record);
	}
	ASSERT_EQ(txns[1]->set_name(txns[1], "a named one"), 0);
	ASSERT_EQ(txns[0]->commit(txns[0], 0), 0);
	ASSERT_EQ(txns[1]->commit(txns[1], 0), 0);
	ASSERT_EQ(txns[2]->abort(txns[2]), 0);
	EXPECT_EQ(t.free_records(), 3u);
	EXPECT_EQ(t.active(), 0u);

	for (auto &x : txns) {
		x = t.begin();
		TXN_RECORD *td = x->record;
		EXPECT_EQ(ended.count(td), 1u);
		EXPECT_EQ(td->txnid, x->id(x));
		EXPECT_EQ(td->status, TXN_RUNNING);
		EXPECT_EQ(td->name, 0u);
		EXPECT_EQ(td->fname_count, 0u);
		EXPECT_EQ(td->parent, 0u);
	}
	EXPECT_EQ(t.free_records(), 0u);
	EXPECT_EQ(t.active(), 3u);
	for (auto &x : txns)
		ASSERT_EQ(x->commit(x, 0), 0);
	EXPECT_EQ(t.commits(), 5u);
	EXPECT_EQ(t.aborts(), 1u);
}

TEST(TxnRegion, ConfigurationAndReopen)
{
	TempDir home;
	Captured cap;
	{
		Env dbenv(&cap);
		uint32_t max = 0;
		ASSERT_EQ(dbenv->get_tx_max(dbenv.get(), &max), 0);
		EXPECT_EQ(max, 100U);
		ASSERT_EQ(dbenv->set_tx_max(dbenv.get(), 0), 0);
		ASSERT_EQ(dbenv->set_tx_max(dbenv.get(), 20), 0);
		ASSERT_EQ(dbenv->open(dbenv.get(), home.path().c_str(),
		    TXN_OPEN, 0), 0) << cap.all_errors();
		EXPECT_EQ(dbenv->set_tx_max(dbenv.get(), 30), EINVAL);
		ASSERT_EQ(dbenv->get_tx_max(dbenv.get(), &max), 0);
		EXPECT_EQ(max, 20U);
		DB_TXNREGION *r = dbenv.env()->tx_handle->region;
		EXPECT_TRUE(IS_ZERO_LSN(r->last_ckp));
		EXPECT_NE(r->time_ckp, 0);
		EXPECT_EQ(r->last_txnid, TXN_MINIMUM);
	}
	{
		// A second environment with a log joins; its restart logs the
		// whole id range as free.
		Env dbenv(&cap);
		ASSERT_EQ(dbenv->open(dbenv.get(), home.path().c_str(),
		    TXN_OPEN, 0), 0) << cap.all_errors();
		auto rec = records_of_type(dbenv, DB___txn_recycle);
		ASSERT_FALSE(rec.empty());
		auto recycle = rec.back().read(__txn_recycle_read);
		EXPECT_EQ(recycle->min, TXN_MINIMUM);
		EXPECT_EQ(recycle->max, TXN_MAXIMUM);
	}
}

TEST(TxnRecords, BodiesAndReaders)
{
	TxnEnv t;
	ASSERT_EQ(t.open_ret, 0);
	DB_LSN ckp = {3, 44}, last = {2, 28}, lsn;
	ASSERT_EQ(__txn_ckp_write(t.env(), nullptr, &lsn, 0, &ckp, &last,
	    1234, 7, 0), 0);
	DB_TXN *a = t.begin();
	ASSERT_EQ(probe(t.env(), a, 1), 0);
	DB_TXN *c = t.begin(a);
	ASSERT_EQ(probe(t.env(), c, 2), 0);
	ASSERT_EQ(c->commit(c, 0), 0);
	ASSERT_EQ(a->commit(a, 0), 0);

	auto ckps = records_of_type(t.dbenv, DB___txn_ckp);
	ASSERT_EQ(ckps.size(), 1U);
	EXPECT_EQ(ckps[0].body.size(), 44U);
	EXPECT_EQ(ckps[0].txnid(), 0U);
	TXN_CKP_ARGS *ck = nullptr;
	ASSERT_EQ(__txn_ckp_read(t.env(), ckps[0].body.data(),
	    (uint32_t)ckps[0].body.size(), &ck), 0);
	EXPECT_TRUE(ck->ckp_lsn.file == 3 && ck->ckp_lsn.offset == 44);
	EXPECT_EQ(ck->timestamp, 1234);
	EXPECT_EQ(ck->envid, 7U);
	__os_free(t.env(), ck);
	// The last checkpoint is found by scanning back.
	DB_LSN found;
	ASSERT_EQ(__txn_last_checkpoint_scan(t.env(), &found, nullptr), 0);
	EXPECT_EQ(log_compare(&found, &ckps[0].lsn), 0);

	auto kids = records_of_type(t.dbenv, DB___txn_child);
	ASSERT_EQ(kids.size(), 1U);
	EXPECT_EQ(kids[0].body.size(), 28U);
	TXN_CHILD_ARGS *ch = nullptr;
	ASSERT_EQ(__txn_child_read(t.env(), kids[0].body.data(),
	    (uint32_t)kids[0].body.size(), &ch), 0);
	EXPECT_EQ(ch->hdr.txnp->txnid, 0x80000001U);
	EXPECT_EQ(ch->child, 0x80000002U);
	__os_free(t.env(), ch);

	auto regop = records_of_type(t.dbenv, DB___txn_regop);
	ASSERT_EQ(regop.size(), 1U);
	TXN_REGOP_ARGS *rg = nullptr;
	ASSERT_EQ(__txn_regop_read(t.env(), regop[0].body.data(),
	    (uint32_t)regop[0].body.size(), &rg), 0);
	EXPECT_EQ(rg->opcode, (uint32_t)TXN_COMMIT);
	EXPECT_EQ(rg->locks.size, 0U);
	// The commit's previous LSN is the child record.
	EXPECT_EQ(log_compare(&rg->hdr.prev_lsn, &kids[0].lsn), 0);
	__os_free(t.env(), rg);
	// A damaged body is refused, not read past.
	EXPECT_EQ(__txn_regop_read(t.env(), regop[0].body.data(), 30, &rg),
	    EINVAL);

	// The older commit form: no environment id.
	std::string old(28, '\0');
	old[0] = 10;
	old[16] = TXN_COMMIT;
	old[20] = 5;
	TXN_REGOP_42_ARGS *o = nullptr;
	ASSERT_EQ(__txn_regop_42_read(t.env(), old.data(), 28, &o), 0);
	EXPECT_EQ(o->opcode, (uint32_t)TXN_COMMIT);
	EXPECT_EQ(o->timestamp, 5);
	EXPECT_EQ(o->locks.size, 0U);
	__os_free(t.env(), o);
}

// A commit record whose flush failed becomes an abort with a valid
// checksum.
TEST(TxnRecords, RewriteCommitAsAbort)
{
	TxnEnv t;
	ASSERT_EQ(t.open_ret, 0);
	std::string body = kvtest::commit_body(0x80000001U);
	HDR hdr;
	memset(&hdr, 0, sizeof(hdr));
	hdr.size = HDR_NORMAL_SZ;
	hdr.prev = 28;
	hdr.len = HDR_NORMAL_SZ + (uint32_t)body.size();
	__db_checksum_compute(&hdr, (uint8_t *)&body[0], (uint32_t)body.size(),
	    nullptr, nullptr);
	std::vector<uint8_t> rec(HDR_NORMAL_SZ + body.size());
	__log_hdr_encode(&hdr, rec.data());
	memcpy(rec.data() + HDR_NORMAL_SZ, body.data(), body.size());

	ASSERT_EQ(__txn_rewrite_commit_as_abort(t.env(), rec.data()), 0);
	kvtest::LogRec after_rec{{0, 0}, std::string((const char *)rec.data() +
	    HDR_NORMAL_SZ, body.size())};
	EXPECT_EQ(after_rec.opcode(), (uint32_t)TXN_ABORT);
	HDR after;
	__log_hdr_decode(rec.data(), HDR_NORMAL_SZ, &after);
	EXPECT_EQ(__db_checksum_verify(t.env(), &after, nullptr, after.chksum,
	    rec.data() + HDR_NORMAL_SZ, (uint32_t)body.size(), 0), 0);
	EXPECT_NE(memcmp(after.chksum, hdr.chksum, 4), 0);
}

} // namespace
