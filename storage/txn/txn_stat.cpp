/*
 * txn/txn_stat.cpp --
 *	DB_ENV->txn_stat (a snapshot of the region's counters and one entry
 *	per active transaction) and DB_ENV->txn_stat_print, also used by the
 *	environment-wide statistics print.
 */
#include "kdb_int.h"
#include "txn/txn_int.h"

// Takes a private copy of the transaction region's counters and active list, then either hands it
// to the caller or formats it as text. __txn_stat_collect does the copying for both uses, so the
// summary print can sort and write its copy after the region lock is released. The detailed print
// reads the live handle and region instead and keeps the lock while it writes. The two entry
// points that take a DB_ENV check configuration and flags first, then bracket the work with
// __env_stat_enter and __env_stat_leave.
#define	TXN_SEPARATOR	"=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-="

/*
 * __txn_stat_collect --
 *	Copy the counters and the active records under the region lock; with
 *	DB_STATS_RESET restart the counters, keeping the active and snapshot
 *	counts (and making them the peaks).
 */
int
__txn_stat_collect(ENV *env, DB_TXN_STAT **statp, uint32_t flags)
{
	DB_TXNMGR *mgr;
	DB_TXNREGION *region;
	TXN_ACTIVE_ENTRY *ap;
	DB_TXN_STAT *sp;
	TXN_RECORD *td, *ptd;
	const char *name;
	uint32_t cap, n;
	int ret;

	*statp = NULL;
	mgr = env->tx_handle;
	region = mgr->region;
	// Sized before the region lock is taken, with a tenth plus ten entries to spare over the
	// configured maximum: max_txns of 100 gives 100 + 10 + 10 = 120 entries.
	cap = region->max_txns + region->max_txns / 10 + 10;
	// One block holds the structure and its entries, so a single __os_ufree releases both.
	if ((ret = __os_umalloc(env,
	    sizeof(DB_TXN_STAT) + cap * sizeof(TXN_ACTIVE_ENTRY), &sp)) != 0)
		return (ret);
	// Clears just the header; each entry is cleared when the walk below fills it.
	memset(sp, 0, sizeof(*sp));

	if ((ret = __txn_region_lock(env)) != 0) {
		__os_ufree(env, sp);
		return (ret);
	}
	sp->restored = region->stat.restored;
	sp->max_txns = region->stat.max_txns;
	__txn_stripe_counts(region, &sp->begins, &sp->commits, &sp->aborts);
	sp->active = __txn_active_count(region);
	sp->snapshots = region->stat.snapshots;
	sp->active_peak = region->stat.active_peak;
	sp->snapshots_peak = region->stat.snapshots_peak;
	sp->last_txnid = region->last_txnid;
	sp->last_ckp = region->last_ckp;
	sp->time_ckp = region->time_ckp;
	// The entries start directly behind the structure in the same block.
	sp->active_array = (TXN_ACTIVE_ENTRY *)(sp + 1);

	// The bound on n protects the allocation: active transactions beyond cap are left out without
	// an error.
	for (n = 0, td = __txn_active_first(env); td != NULL && n < cap;
	    td = __txn_active_next(env, td), ++n) {
		ap = &sp->active_array[n];
		memset(ap, 0, sizeof(*ap));
		ap->txnid = td->txnid;
		// A record stores its parent as a region offset, which means nothing to the caller, so it
		// is turned into the parent's transaction id. With no parent, parentid keeps the zero from
		// the memset.
		if (td->parent != 0) {
			ptd = __txn_record_addr(env, td->parent);
			ap->parentid = ptd->txnid;
		}
		ap->pid = td->pid;
		ap->tid = td->tid;
		ap->lsn = td->begin_lsn;
		ap->read_lsn = td->read_lsn;
		ap->mvcc_ref = td->mvcc_ref;
		ap->status = td->status;
		if (td->status == TXN_PREPARED)
			memcpy(ap->gid, td->gid, DB_GID_SIZE);
		if (td->name != 0) {
			name = (const char *)R_ADDR(&mgr->reginfo, td->name);
			(void)strncpy(ap->name, name, TXN_NAME_SHOWN);
			// strncpy writes no terminator when the name fills TXN_NAME_SHOWN characters, so it is
			// set here.
			ap->name[TXN_NAME_SHOWN] = '\0';
		}
	}
	// The number of entries really filled, which can differ from sp->active when the walk stopped
	// at cap.
	sp->nactive_entries = n;
	(void)__mutex_set_wait_info(env, region->region_mutex,
	    &sp->region_waits, &sp->region_nowaits);
	sp->region_size = mgr->reginfo.rp == NULL ? 0 : mgr->reginfo.rp->size;

	// Runs after the copy and under the same lock hold, so the caller receives the values from
	// before the reset.
	if (flags & DB_STATS_RESET) {
		// The region mutex's own wait counts are left alone when DB_STATS_SUBSYSTEMS is set.
		if (!(flags & DB_STATS_SUBSYSTEMS))
			__mutex_stats_reset(env, region->region_mutex);
		for (n = 0; n < TXN_STRIPES; ++n)
			region->stripes[n].begins = region->stripes[n].commits =
			    region->stripes[n].aborts = 0;
		// cap is no longer needed as a bound and carries the snapshot count across the memset.
		// With 3 snapshots and a peak of 9, the caller sees 3 and 9 while the region goes on with
		// 3 and 3.
		cap = region->stat.snapshots;
		memset(&region->stat, 0, sizeof(region->stat));
		region->stat.max_txns = region->max_txns;
		__txn_active_reset(env, region);
		region->stat.snapshots = region->stat.snapshots_peak = cap;
	}
	if ((ret = __txn_region_unlock(env)) != 0) {
		__os_ufree(env, sp);
		return (ret);
	}
	*statp = sp;
	return (0);
}

int
__txn_stat_pp(DB_ENV *dbenv, DB_TXN_STAT **statp, uint32_t flags)
{
	DB_THREAD_INFO *ip;
	ENV *env;
	int rep;

	env = dbenv->env;
	*statp = NULL;
	// Must come before the collection, which dereferences env->tx_handle without testing it.
	DB_RET(__env_requires_config(env, env->tx_handle,
	    "DB_ENV->txn_stat", DB_INIT_TXN));
	DB_RET(__env_stat_enter(env, "DB_ENV->txn_stat", flags,
	    DB_STATS_RESET, 0, &ip, &rep));
	return (__env_stat_leave(env, ip, rep,
	    __txn_stat_collect(env, statp, flags)));
}

static const char *
__txn_status_name(const TXN_ACTIVE_ENTRY *ap)
{
	switch (ap->status) {
	case TXN_ABORTED:
		return ("aborted");
	case TXN_COMMITTED:
		return ("committed");
	case TXN_PREPARED:
		return ("prepared");
	case TXN_RUNNING:
		return ("running");
	default:
		return ("unknown state");
	}
}

static int
__txn_active_compare(const void *a, const void *b)
{
	uint32_t x, y;

	x = ((const TXN_ACTIVE_ENTRY *)a)->txnid;
	y = ((const TXN_ACTIVE_ENTRY *)b)->txnid;
	// Compares rather than subtracts because ids are unsigned 32-bit values: for 0x80000001 and 1
	// the difference, 0x80000000, would turn negative as an int and sort the larger id first.
	return (x < y ? -1 : x > y);
}

/* The global id as 32 host-order words, four to a line. */
static void
__txn_print_gid(ENV *env, DB_MSG_BUFFER *mb, const TXN_ACTIVE_ENTRY *ap)
{
	uint32_t w;
	int i;

	__db_msgbuf_append(env, mb, "\n\tGID:");
	for (i = 0; i < DB_GID_SIZE / 4; ++i) {
		memcpy(&w, ap->gid + 4 * i, 4);
		__db_msgbuf_append(env, mb, "%#lx ", (unsigned long)w);
		// Breaks the line after words 3, 7 and so on up to 27. The last word, 31, is excepted, so
		// the final row stays in the buffer for the caller to flush.
		if (i % 4 == 3 && i != DB_GID_SIZE / 4 - 1) {
			__db_msgbuf_flush(env, mb);
			__db_msgbuf_append(env, mb, "\t\t");
		}
	}
}

// Fixes the structure type, so the rows read their members from a DB_TXN_STAT copy and not from
// the region.
#define	TR(kind, m, label)	DB_STAT_ROW_OF(kind, DB_TXN_STAT, m, label)

/* The summary lines after the checkpoint's, in order. */
static const DB_STAT_ROW __txn_summary_rows[] = {
	TR(HEX, last_txnid, "Last transaction ID allocated"),
	TR(DL, max_txns, "Maximum number of active transactions configured"),
	TR(DL, active, "Active transactions"),
	TR(DL, active_peak, "Maximum active transactions"),
	TR(DL, begins, "Number of transactions begun"),
	TR(DL, aborts, "Number of transactions aborted"),
	TR(DL, commits, "Number of transactions committed"),
	TR(DL, snapshots, "Snapshot transactions"),
	TR(DL, snapshots_peak, "Maximum snapshot transactions"),
	TR(DL, restored, "Number of transactions restored"),
	TR(SIZE, region_size, "Transaction region size"),
	DB_STAT_ROW2_OF(WAITS, DB_TXN_STAT, region_waits, region_nowaits,
	    "The number of region locks that required waiting"),
};

static int
__txn_print_summary(ENV *env, uint32_t flags)
{
	DB_ENV *dbenv;
	DB_MSG_BUFFER mb;
	TXN_ACTIVE_ENTRY *ap;
	DB_TXN_STAT *sp;
	time_t t;
	uint32_t i;
	char tbuf[64], ibuf[128];
	int ret;

	dbenv = env->dbenv;
	// The flags pass through, so a print with DB_STATS_RESET also restarts the counters. On
	// failure there is nothing to free.
	if ((ret = __txn_stat_collect(env, &sp, flags)) != 0)
		return (ret);
	if (flags & DB_STATS_EVERYTHING)
		__db_msg(env, "Default transaction region information:");
	__db_msg(env, "%lu/%lu\t%s", (unsigned long)sp->last_ckp.file,
	    (unsigned long)sp->last_ckp.offset, sp->last_ckp.file == 0 ?
	    "No checkpoint LSN" : "File/offset for last checkpoint LSN");
	// Zero stands for no checkpoint time and must not reach __os_ctime, which would show it as a
	// real date.
	if (sp->time_ckp == 0)
		__db_msg(env, "0\tNo checkpoint timestamp");
	else {
		t = (time_t)sp->time_ckp;
		// The precision of 24 cuts off the newline that ends a ctime string.
		__db_msg(env, "%.24s\tCheckpoint timestamp",
		    __os_ctime(&t, tbuf));
	}
	__db_stat_print_rows(env, sp, __txn_summary_rows,
	    DB_STAT_NROWS(__txn_summary_rows));

	// Orders the private copy by transaction id; the region's own list is untouched.
	qsort(sp->active_array, sp->nactive_entries, sizeof(TXN_ACTIVE_ENTRY),
	    __txn_active_compare);
	__db_msg(env, "Active transactions:");
	memset(&mb, 0, sizeof(mb));
	for (i = 0; i < sp->nactive_entries; ++i) {
		ap = &sp->active_array[i];
		// The application's thread_id_string callback is preferred when set; either formatter gets
		// ibuf to write into.
		__db_msgbuf_append(env, &mb,
		    "\t%lx: %s; pid/thread %s; begin LSN: file/offset %lu/%lu",
		    (unsigned long)ap->txnid, __txn_status_name(ap),
		    dbenv->thread_id_string != NULL ?
		    dbenv->thread_id_string(dbenv, (db_pid_t)ap->pid,
		    (db_threadid_t)ap->tid, ibuf) :
		    __env_thread_id_text(dbenv, (db_pid_t)ap->pid,
		    (db_threadid_t)ap->tid, ibuf),
		    (unsigned long)ap->lsn.file, (unsigned long)ap->lsn.offset);
		if (ap->parentid != 0)
			__db_msgbuf_append(env, &mb, "; parent: %lx",
			    (unsigned long)ap->parentid);
		// The maximum LSN marks a transaction without a read LSN, so nothing is shown for it.
		if (!IS_MAX_LSN(ap->read_lsn))
			__db_msgbuf_append(env, &mb, "; read LSN: %lu/%lu",
			    (unsigned long)ap->read_lsn.file,
			    (unsigned long)ap->read_lsn.offset);
		if (ap->mvcc_ref != 0)
			__db_msgbuf_append(env, &mb, "; mvcc refcount: %lu",
			    (unsigned long)ap->mvcc_ref);
		if (ap->name[0] != '\0')
			__db_msgbuf_append(env, &mb, "; \"%s\"", ap->name);
		if (ap->status == TXN_PREPARED)
			__txn_print_gid(env, &mb, ap);
		// Ends the transaction's line, including the last row of a global id.
		__db_msgbuf_flush(env, &mb);
	}
	__os_ufree(env, sp);
	return (0);
}

static int
__txn_print_all(ENV *env, uint32_t flags)
{
	DB_TXNMGR *mgr;
	DB_TXNREGION *region;
	time_t t;
	char tbuf[64];
	int ret;

	mgr = env->tx_handle;
	region = mgr->region;
	// Held until the end of the function so that the region fields printed below belong together;
	// the unlock result becomes the return value.
	if ((ret = __txn_region_lock(env)) != 0)
		return (ret);
	__env_reginfo_print(env, &mgr->reginfo, "Transaction", flags);
	__db_msg(env, "%s", TXN_SEPARATOR);
	__db_msg(env, "DB_TXNMGR handle information:");
	__mutex_print_one(env, "DB_TXNMGR mutex", mgr->mutex, flags);
	__db_dl(env, "Number of transactions discarded",
	    (unsigned long)mgr->n_discards);
	__db_msg(env, "%s", TXN_SEPARATOR);
	__db_msg(env, "DB_TXNREGION handle information:");
	__mutex_print_one(env, "DB_TXNREGION region mutex",
	    region->region_mutex, flags);
	__db_msg(env, "%lu\t%s", (unsigned long)region->max_txns,
	    "Maximum number of active txns");
	__db_msg(env, "%#lx\t%s", (unsigned long)region->last_txnid,
	    "Last transaction ID allocated");
	__db_msg(env, "%#lx\t%s", (unsigned long)region->cur_max_id,
	    "Current maximum unused ID");
	__mutex_print_one(env, "checkpoint mutex", region->ckp_mutex, flags);
	__db_msg(env, "%lu/%lu\t%s", (unsigned long)region->last_ckp.file,
	    (unsigned long)region->last_ckp.offset, "Last checkpoint LSN");
	t = (time_t)region->time_ckp;
	__db_msg(env, "%.24s\tLast checkpoint timestamp",
	    region->time_ckp == 0 ? "0" : __os_ctime(&t, tbuf));
	{
		static const FN fn[] = {
			{ TXN_IN_RECOVERY, "TXN_IN_RECOVERY" },
			{ 0, NULL }
		};
		__db_print_flags(env, NULL, region->flags, fn, NULL, "\tFlags");
	}
	return (__txn_region_unlock(env));
}

int
__txn_print_stats(ENV *env, uint32_t flags)
{
	// Passes both printers on; each relies on env->tx_handle being set.
	return (__env_stat_print_parts(env, env->tx_handle, flags,
	    __txn_print_summary, __txn_print_all));
}

int
__txn_stat_print_pp(DB_ENV *dbenv, uint32_t flags)
{
	DB_THREAD_INFO *ip;
	ENV *env;
	int rep;

	env = dbenv->env;
	DB_RET(__env_requires_config(env, env->tx_handle,
	    "DB_ENV->txn_stat_print", DB_INIT_TXN));
	// DB_STATS_EVERYTHING is accepted here in addition to the reset flag that txn_stat allows.
	DB_RET(__env_stat_enter(env, "DB_ENV->txn_stat_print", flags,
	    DB_STATS_RESET | DB_STATS_EVERYTHING, 0, &ip, &rep));
	return (__env_stat_leave(env, ip, rep,
	    __txn_print_stats(env, flags)));
}
