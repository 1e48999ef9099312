/*
 * lock/lock_stat.cpp --
 *	Lock statistics: the snapshot DB_ENV->lock_stat hands out (with an
 *	optional reset), and the printer behind DB_ENV->lock_stat_print and
 *	the environment-wide print: the summary lines, the region parameters,
 *	the conflict matrix, the locks by locker and by object.  The printer
 *	of one lock also serves the lock vector's dump request.
 *
 *	Per-partition and per-bucket counters are read without their own
 *	mutexes, so sums may be slightly inconsistent with each other.
 */
#include "kdb_int.h"
#include "dbreg/dbreg.h"
#include "lock/lock_int.h"

#define	LOCK_STAT_SEPARATOR "=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-="

// Built from LOCK_MODE_LIST, so a mode's number must equal its position in that list: moving an
// entry there changes which text a stored mode prints. A number past the end gives "UNKNOWN", so a
// damaged lock record can still be printed.
const char *
__lock_mode_short_name(uint32_t mode)
{
	static const char *const names[] = {
#define	LOCK_MODE_NAME(name, text, write)	text,
		LOCK_MODE_LIST(LOCK_MODE_NAME)
#undef	LOCK_MODE_NAME
	};

	return (mode < sizeof(names) / sizeof(names[0]) ?
	    names[mode] : "UNKNOWN");
}

// Unlike the mode table, each case takes its value from LOCK_STATUS_LIST, so the numbers may have
// gaps and the list may be in another order. Two entries with the same value would not compile.
const char *
__lock_status_name(uint32_t status)
{
	switch (status) {
#define	LOCK_STATUS_CASE(name, value, text)	case value: return (text);
	LOCK_STATUS_LIST(LOCK_STATUS_CASE)
#undef	LOCK_STATUS_CASE
	default:
		return ("UNKNOWN");
	}
}

/*
 * __lock_fileid_names --
 *	The file and database names the file registry holds for a file id;
 *	both none when the environment does not log or the id is not
 *	registered.
 */
int
__lock_fileid_names(ENV *env, const uint8_t *fileid, const char **fnamep,
    const char **dnamep)
{
	char *fname, *dname;
	int ret;

	*fnamep = *dnamep = NULL;
	if (env->lg_handle == NULL)
		return (DB_NOTFOUND);
	// The lookup writes to locals, so a failure leaves both outputs NULL. __lock_print_lock relies
	// on that: it ignores the return value and looks at the two pointers alone.
	if ((ret = __dbreg_names_by_uid(env, fileid, &fname, &dname)) != 0)
		return (ret);
	*fnamep = fname;
	*dnamep = dname;
	return (0);
}

/*
 * __lock_stat_collect --
 *	Fill a statistics block for the application and, with DB_STAT_RESET,
 *	restart the totals.
 */
int
__lock_stat_collect(ENV *env, DB_LOCK_STAT **statp, uint32_t flags)
{
	DB_LOCKTAB *lt;
	DB_LOCK_STAT *sp, keep;
	LOCK_REGION *region;
	LOCK_BUCKET_STAT *bs;
	LOCK_OBJ_BUCKET *hb;
	LOCK_PARTITION *part;
	uint64_t waits, nowaits;
	uint32_t i;
	int ret;

	*statp = NULL;
	lt = env->lk_handle;
	region = LOCK_REGION_OF(lt);
	// Allocated before region_mutex is taken, so this failure has nothing to unlock. The block
	// goes to the caller, who releases it with __os_ufree, as __lock_print_summary does.
	if ((ret = __os_umalloc(env, sizeof(*sp), &sp)) != 0)
		return (ret);
	if ((ret = MUTEX_LOCK(env, region->region_mutex)) != 0) {
		__os_ufree(env, sp);
		return (ret);
	}

	*sp = region->stat;
	// The structure copy supplies what the region keeps itself, such as the configured limits and
	// the deadlock count. The assignments from here on replace fields whose current value is held
	// elsewhere or is worked out below.
	sp->last_id = region->last_id;
	sp->max_unused_id = region->cur_max_id;
	sp->lockers = __lock_locker_count(region);
	sp->modes = (int32_t)region->nmodes;
	sp->lock_timeout = region->lock_timeout;
	sp->txn_timeout = region->txn_timeout;
	// The copy also filled these fields from region->stat. They are built up below by adding or by
	// taking a maximum, so they must start from 0 or the copied values would be mixed into the
	// results.
	sp->locks = sp->locks_peak = sp->objects = sp->objects_peak = 0;
	sp->bucket_locks_peak = sp->bucket_objects_peak = sp->hash_len = 0;
	sp->lock_steals = sp->lock_steals_peak = 0;
	sp->object_steals = sp->object_steals_peak = 0;
	sp->requests = sp->releases = sp->upgrades = sp->downgrades = 0;
	sp->conflict_waits = sp->lock_timeouts = sp->txn_timeouts = 0;
	sp->part_waits = sp->part_nowaits = 0;
	sp->part_max_waits = sp->part_max_nowaits = 0;

	// The two arrays run in parallel: entry i of bucket_stats and entry i of object_table describe
	// the same hash bucket.
	for (i = 0; i < region->object_table_size; ++i) {
		bs = &lt->bucket_stats[i];
		hb = &lt->object_table[i];
		sp->requests += hb->requests;
		sp->releases += hb->releases;
		sp->upgrades += bs->upgrades;
		sp->downgrades += bs->downgrades;
		sp->conflict_waits += bs->conflict_waits;
		sp->conflict_nowaits += bs->conflict_nowaits;
		sp->lock_timeouts += bs->lock_timeouts;
		sp->txn_timeouts += bs->txn_timeouts;
		// Per-bucket peaks are compared, not added: buckets with peaks 3 and 7 report 7, the
		// fullest that a single bucket has been.
		if (hb->locks_peak > sp->bucket_locks_peak)
			sp->bucket_locks_peak = hb->locks_peak;
		if (hb->objects_peak > sp->bucket_objects_peak)
			sp->bucket_objects_peak = hb->objects_peak;
		if (hb->hash_len > sp->hash_len)
			sp->hash_len = hb->hash_len;
		// The bucket is cleared only after its numbers have gone into sp, so the caller gets the
		// totals up to this reset and the next snapshot starts from here.
		if (LF_ISSET(DB_STAT_RESET)) {
			memset(bs, 0, sizeof(*bs));
			hb->requests = hb->releases = 0;
			hb->hash_len = 0;
			// A peak restarts at the present count, not at 0, because the locks are still there: a
			// bucket that once had 9 locks and now has 4 restarts with a peak of 4.
			hb->locks_peak = hb->locks;
			hb->objects_peak = hb->objects;
		}
	}

	for (i = 0; i < region->partitions; ++i) {
		part = &lt->partition_array[i];
		sp->locks += part->locks;
		// Partition peaks are added although they may have been reached at different moments, so
		// the sum is an upper bound: peaks of 5 and 4 give 9 even if the two partitions were never
		// that full together.
		sp->locks_peak += part->locks_peak;
		sp->objects += part->objects;
		sp->objects_peak += part->objects_peak;
		sp->lock_steals += part->lock_steals;
		sp->object_steals += part->object_steals;
		if (part->lock_steals > sp->lock_steals_peak)
			sp->lock_steals_peak = part->lock_steals;
		if (part->object_steals > sp->object_steals_peak)
			sp->object_steals_peak = part->object_steals;
		(void)__mutex_set_wait_info(env, part->mutex, &waits, &nowaits);
		sp->part_waits += waits;
		sp->part_nowaits += nowaits;
		// The two maxima stay a pair from one partition, the one with the most waits. With
		// waits/no-waits of 5/10 and 8/2 the result is 8/2, not 8/10, so the ratio printed later
		// belongs to a real mutex. On a tie the earlier partition is kept, and if none ever waited
		// both stay 0.
		if (waits > sp->part_max_waits) {
			sp->part_max_waits = waits;
			sp->part_max_nowaits = nowaits;
		}
		if (LF_ISSET(DB_STAT_RESET)) {
			part->lock_steals = part->object_steals = 0;
			part->locks_peak = part->locks;
			part->objects_peak = part->objects;
		}
	}

	(void)__mutex_set_wait_info(env, region->region_mutex,
	    &sp->region_waits, &sp->region_nowaits);
	(void)__mutex_set_wait_info(env, region->waiting_objects_mutex,
	    &sp->objs_waits, &sp->objs_nowaits);
	(void)__mutex_set_wait_info(env, region->lockers_mutex,
	    &sp->lockers_waits, &sp->lockers_nowaits);
	// Without a region descriptor the size reported is the allocation limit in reginfo.
	sp->region_size = lt->reginfo.rp != NULL ? lt->reginfo.rp->size :
	    lt->reginfo.max_alloc;

	if (LF_ISSET(DB_STAT_RESET)) {
		/* No locker comes or goes while the shares are reset. */
		if ((ret = LOCK_LOCKERS_LOCK(lt, region)) != 0 ||
		    (ret = MUTEX_LOCK(env, region->peak_mutex)) != 0) {
			if (ret == 0)
				(void)LOCK_LOCKERS_UNLOCK(lt, region);
			(void)MUTEX_UNLOCK(env, region->region_mutex);
			__os_ufree(env, sp);
			return (DB_RUNRECOVERY);
		}
		// Clearing the whole structure would also wipe the configured limits, which are settings
		// and not counters, so they are saved first and put back. A new setting added to
		// region->stat has to be restored here too, or a reset loses it.
		keep = region->stat;
		memset(&region->stat, 0, sizeof(region->stat));
		region->stat.max_locks = keep.max_locks;
		region->stat.max_lockers = keep.max_lockers;
		region->stat.max_objects = keep.max_objects;
		region->stat.partitions = keep.partitions;
		region->stat.locks_peak = sp->locks;
		region->stat.objects_peak = sp->objects;
		// With DB_STAT_SUBSYSTEMS the mutexes' own wait counts are left running, so the next
		// snapshot still includes the waits reported in this one.
		if (!LF_ISSET(DB_STAT_SUBSYSTEMS)) {
			__mutex_stats_reset(env, region->region_mutex);
			__mutex_stats_reset(env, region->waiting_objects_mutex);
			__mutex_stats_reset(env, region->lockers_mutex);
			for (i = 0; i < region->partitions; ++i)
				__mutex_stats_reset(env,
				    lt->partition_array[i].mutex);
		}
		__lock_locker_peak_reset(lt, region);
		// The mutexes are released in the reverse of the order they were taken. DB_TRET runs each
		// unlock even after an earlier one failed and keeps the first error.
		DB_TRET(MUTEX_UNLOCK(env, region->peak_mutex));
		DB_TRET(LOCK_LOCKERS_UNLOCK(lt, region));
	}

	DB_TRET(MUTEX_UNLOCK(env, region->region_mutex));
	// A failed unlock makes the whole call fail: the finished block is freed and *statp is still
	// NULL, so the caller has nothing to release.
	if (ret != 0) {
		__os_ufree(env, sp);
		return (ret);
	}
	*statp = sp;
	return (0);
}

/* waits * 100 / (waits + no-waits), 0 when both are 0. */
#define	LR(kind, m, label)	DB_STAT_ROW_OF(kind, DB_LOCK_STAT, m, label)
// The order of the members matters: m is the waits, m2 the no-waits. Counts of 25 and 75 give 25;
// swapped they would give 75.
#define	LW(m, m2, label)						\
	DB_STAT_ROW2_OF(WAITS, DB_LOCK_STAT, m, m2, label)

/* The summary lines, in order. */
static const DB_STAT_ROW __lock_summary_rows[] = {
	LR(DL, last_id, "Last allocated locker ID"),
	LR(HEX, max_unused_id, "Current maximum unused locker ID"),
	LR(DL, modes, "Number of lock modes"),
	LR(DL, max_locks, "Maximum number of locks possible"),
	LR(DL, max_lockers, "Maximum number of lockers possible"),
	LR(DL, max_objects, "Maximum number of lock objects possible"),
	LR(DL, partitions, "Number of lock object partitions"),
	LR(DL, locks, "Number of current locks"),
	LR(DL, locks_peak, "Maximum number of locks at any one time"),
	LR(DL, bucket_locks_peak,
	    "Maximum number of locks in any one bucket"),
	LR(DL, lock_steals,
	    "Maximum number of locks stolen by for an empty partition"),
	LR(DL, lock_steals_peak,
	    "Maximum number of locks stolen for any one partition"),
	LR(DL, lockers, "Number of current lockers"),
	LR(DL, lockers_peak, "Maximum number of lockers at any one time"),
	LR(DL, objects, "Number of current lock objects"),
	LR(DL, objects_peak,
	    "Maximum number of lock objects at any one time"),
	LR(DL, bucket_objects_peak,
	    "Maximum number of lock objects in any one bucket"),
	LR(DL, object_steals,
	    "Maximum number of objects stolen by for an empty partition"),
	LR(DL, object_steals_peak,
	    "Maximum number of objects stolen for any one partition"),
	LR(DL, requests, "Total number of locks requested"),
	LR(DL, releases, "Total number of locks released"),
	LR(DL, upgrades, "Total number of locks upgraded"),
	LR(DL, downgrades, "Total number of locks downgraded"),
	LR(DL, conflict_waits,
	    "Lock requests not available due to conflicts, for which we waited"),
	LR(DL, conflict_nowaits,
    "Lock requests not available due to conflicts, for which we did not wait"),
	LR(DL, deadlocks, "Number of deadlocks"),
	LR(DL, lock_timeout, "Lock timeout value"),
	LR(DL, lock_timeouts, "Number of locks that have timed out"),
	LR(DL, txn_timeout, "Transaction timeout value"),
	LR(DL, txn_timeouts, "Number of transactions that have timed out"),
	LR(SIZE, region_size, "The size of the lock region"),
	LW(part_waits, part_nowaits,
	    "The number of partition locks that required waiting"),
	LW(part_max_waits, part_max_nowaits,
	    "The maximum number of times any partition lock was waited for"),
	LW(objs_waits, objs_nowaits,
	    "The number of object queue operations that required waiting"),
	LW(lockers_waits, lockers_nowaits,
	    "The number of locker allocations that required waiting"),
	LW(region_waits, region_nowaits,
	    "The number of region locks that required waiting"),
	LR(DL, hash_len, "Maximum hash bucket length"),
};

// Printing takes its own snapshot, so DB_STAT_RESET in flags restarts the totals as a side effect;
// the lines show the values from before the reset.
static int
__lock_print_summary(ENV *env, uint32_t flags)
{
	DB_LOCK_STAT *sp;
	int ret;

	if ((ret = __lock_stat_collect(env, &sp, flags)) != 0)
		return (ret);
	if (LF_ISSET(DB_STAT_EVERYTHING))
		__db_msg(env, "Default locking region information:");
	__db_stat_print_rows(env, sp, __lock_summary_rows,
	    DB_STAT_NROWS(__lock_summary_rows));
	__os_ufree(env, sp);
	return (0);
}

/* A time as "%m-%d-%H:%M:%S.nanoseconds", or seconds when that fails. */
static void
__lock_append_time(ENV *env, DB_MSG_BUFFER *mbp, const char *label,
    const db_timespec *tp)
{
	struct tm tm;
	time_t secs;
	char buf[64];

	secs = (time_t)tp->tv_sec;
	// localtime_r fills a caller's structure, so threads printing at once do not overwrite each
	// other's result. strftime returns 0 when the text does not fit, and buf then has no defined
	// contents, hence the fallback. The nanoseconds are padded to nine digits: 5000000 prints as
	// .005000000.
	if (localtime_r(&secs, &tm) != NULL &&
	    strftime(buf, sizeof(buf), "%m-%d-%H:%M:%S", &tm) != 0)
		__db_msgbuf_append(env, mbp, "%s%s.%09lu", label, buf,
		    (unsigned long)tp->tv_nsec);
	else
		__db_msgbuf_append(env, mbp, "%s%lu.%09lu", label,
		    (unsigned long)tp->tv_sec, (unsigned long)tp->tv_nsec);
}

// The columns must match the row format in __lock_print_lock. "Count" is five letters in a
// four-wide field and so fills the place of the space and the four digits in a row: the status
// starts after 8+1+10+5+1 = 25 characters here and 8+1+10+1+4+1 = 25 there.
static void
__lock_print_header(ENV *env)
{
	__db_msg(env, "%-8s %-10s%-4s %-7s %s", "Locker", "Mode", "Count",
	    "Status", "----------------- Object ---------------");
}

/*
 * __lock_print_lock --
 *	One lock: holder, mode, references, status, then the object: a page,
 *	record or handle object by its file and page, any other by its
 *	offset and bytes.  The caller holds the system lock and the
 *	object's partition mutex.
 */
void
__lock_print_lock(DB_LOCKTAB *lt, DB_MSG_BUFFER *mbp, LOCK_RECORD *lp,
    int page_form)
{
	DB_LOCK_ILOCK ilock;
	DB_MSG_BUFFER mb;
	ENV *env;
	LOCK_OBJECT *obj;
	const char *fname, *dname, *type;
	char namebuf[26];
	uint32_t w[5];
	int standalone;

	env = lt->env;
	DB_DEBUG_ASSERT(env, LOCK_SYSTEM_HELD(lt, LOCK_REGION_OF(lt)) &&
	    LOCK_PART_HELD(lt, LOCK_REGION_OF(lt), lp->bucket));
	// With a NULL mbp the line is built in a local buffer and flushed at the end. Otherwise the
	// text is only appended, and the caller must flush it before the next line.
	standalone = mbp == NULL;
	if (standalone) {
		DB_MSGBUF_INIT(&mb);
		mbp = &mb;
	}
	obj = LOCK_RECORD_OBJ(lp);
	__db_msgbuf_append(env, mbp, "%8lx %-10s %4lu %-7s ",
	    (unsigned long)LOCKER_ADDR(lt, lp->holder)->id,
	    __lock_mode_short_name(lp->mode), (unsigned long)lp->ref_count,
	    __lock_status_name(lp->status));

	// The key's length alone decides the form: an object as long as a DB_LOCK_ILOCK is read as one
	// whatever its bytes mean. The copy gives the structure proper alignment wherever the key
	// lies.
	if (page_form && obj->key_size == sizeof(DB_LOCK_ILOCK)) {
		memcpy(&ilock, LOCK_OBJ_KEY(obj), sizeof(ilock));
		fname = dname = NULL;
		(void)__lock_fileid_names(env, ilock.fileid, &fname, &dname);
		// namebuf holds 14 + 1 + 10 = 25 characters and the terminator. "a.db" and "main" fill it
		// as ten spaces, "a.db:main" and six spaces; longer names are cut by snprintf, so the line
		// loses text but the buffer is not overrun.
		if (fname != NULL && dname != NULL) {
			(void)snprintf(namebuf, sizeof(namebuf),
			    "%14s:%-10s", fname, dname);
			__db_msgbuf_append(env, mbp, "%-25s ", namebuf);
		} else if (fname != NULL || dname != NULL) {
			(void)snprintf(namebuf, sizeof(namebuf), "%s",
			    fname != NULL ? fname : dname);
			__db_msgbuf_append(env, mbp, "%-25s ", namebuf);
		} else {
			// Without a name the first 20 bytes of the file id are shown as five 32-bit words in
			// the host's byte order, so the same id reads differently on machines of different
			// endianness.
			memcpy(w, ilock.fileid, sizeof(w));
			__db_msgbuf_append(env, mbp, "(%lx %lx %lx %lx %lx) ",
			    (unsigned long)w[0], (unsigned long)w[1],
			    (unsigned long)w[2], (unsigned long)w[3],
			    (unsigned long)w[4]);
		}
		// Any type other than page or record is shown as "handle", an unexpected value included.
		type = ilock.type == DB_PAGE_LOCK ? "page" :
		    ilock.type == DB_RECORD_LOCK ? "record" : "handle";
		__db_msgbuf_append(env, mbp, "%-7s %7lu",
		    type, (unsigned long)ilock.pgno);
	} else {
		// Such a key need not be text or end in a zero byte, so it is printed by its stored
		// length. The offset tells apart objects whose bytes look alike.
		__db_msgbuf_append(env, mbp, "0x%lx ", (unsigned long)(uint32_t)
		    R_OFFSET(&lt->reginfo, obj));
		__db_print_bytes(env, mbp, LOCK_OBJ_KEY(obj), obj->key_size);
	}
	if (standalone)
		DB_MSGBUF_FLUSH(env, mbp);
}

static int
__lock_print_locker(ENV *env, DB_MSG_BUFFER *mbp, DB_LOCKTAB *lt,
    DB_LOCKER *lk)
{
	DB_ENV *dbenv;
	char buf[DB_THREADID_STRLEN];

	dbenv = env->dbenv;
	// The index goes through int32_t so that an unsigned 0xffffffff prints as -1 and not as
	// 4294967295.
	__db_msgbuf_append(env, mbp,
	    "%8lx dd=%2ld locks held %-4d write locks %-4d pid/thread %s",
	    (unsigned long)lk->id, (long)(int32_t)lk->dd_index,
	    (int)lk->nlocks, (int)lk->nwritelocks,
	    dbenv->thread_id_string(dbenv, lk->pid, lk->tid, buf));
	if (LOCK_TIME_ISSET(&lk->txn_expiry))
		__lock_append_time(env, mbp, "expires ", &lk->txn_expiry);
	if (F_ISSET(lk, LOCKER_OWN_TIMEOUT))
		__db_msgbuf_append(env, mbp, " lk timeout %lu",
		    (unsigned long)lk->lock_timeout);
	if (LOCK_TIME_ISSET(&lk->lock_expiry))
		__lock_append_time(env, mbp, " lk expires ", &lk->lock_expiry);
	// The locker's line must go out first: __lock_print_held appends to the same buffer, and its
	// first lock would otherwise end up on this line.
	DB_MSGBUF_FLUSH(env, mbp);

	return (__lock_print_held(lt, mbp, lk));
}

/* Every partition mutex, in order; on a failure none is held. */
static int
__lock_parts_lock_all(DB_LOCKTAB *lt, LOCK_REGION *region)
{
	uint32_t i;

	// With one partition nothing is locked here. __lock_parts_unlock_all makes the same test, and
	// the two must stay alike, or a mutex would be released that was never taken.
	if (region->partitions == 1)
		return (0);
	for (i = 0; i < region->partitions; ++i)
		if (MUTEX_LOCK(lt->env, lt->partition_array[i].mutex) != 0) {
			// Mutex i is the one that failed and is not held, so the release starts one below it:
			// a failure at 2 releases 1 and then 0.
			while (i > 0)
				(void)MUTEX_UNLOCK(lt->env,
				    lt->partition_array[--i].mutex);
			return (DB_RUNRECOVERY);
		}
	return (0);
}

static int
__lock_parts_unlock_all(DB_LOCKTAB *lt, LOCK_REGION *region)
{
	uint32_t i;
	int ret;

	ret = 0;
	if (region->partitions == 1)
		return (0);
	// i is unsigned and runs one above the index, since a test for i >= 0 would never end: three
	// partitions release 2, 1, 0. A failed unlock does not stop the loop, so the remaining mutexes
	// are still released.
	for (i = region->partitions; i > 0; --i)
		if (MUTEX_UNLOCK(lt->env,
		    lt->partition_array[i - 1].mutex) != 0)
			ret = DB_RUNRECOVERY;
	return (ret);
}

/*
 * __lock_print_held --
 *	Print every lock on lk's held_locks, one line each.  The caller holds
 *	the system lock.  A locker's list changes under the partition mutex
 *	of the record added or removed, and a record's state under its
 *	object's, so the walk holds every partition mutex: no other thread
 *	then holds one, as each takes them one at a time.
 */
int
__lock_print_held(DB_LOCKTAB *lt, DB_MSG_BUFFER *mbp, DB_LOCKER *lk)
{
	LOCK_REGION *region;
	LK_LINK *l;
	int ret;

	region = LOCK_REGION_OF(lt);
	DB_DEBUG_ASSERT(lt->env, LOCK_SYSTEM_HELD(lt, region));
	if ((ret = __lock_parts_lock_all(lt, region)) != 0)
		return (ret);
	// A locker's list is chained through locker_links, while an object's lists use links. LK_ELEM
	// computes the record's address from the member named, so the wrong one would yield a wrong
	// pointer.
	for (l = __lk_first(&lk->held_locks); l != NULL; l = __lk_next(l)) {
		__lock_print_lock(lt, mbp,
		    LK_ELEM(l, LOCK_RECORD, locker_links), 1);
		DB_MSGBUF_FLUSH(lt->env, mbp);
	}
	return (__lock_parts_unlock_all(lt, region));
}

// Holders come before waiters, and the status column tells them apart. The caller must hold the
// mutex of the object's partition, which keeps both lists still during the walk. An object with
// neither prints nothing here.
static void
__lock_print_object(DB_LOCKTAB *lt, DB_MSG_BUFFER *mbp, LOCK_OBJECT *obj)
{
	LK_LINK *l;

	for (l = __lk_first(&obj->holders); l != NULL; l = __lk_next(l)) {
		__lock_print_lock(lt, mbp, LK_ELEM(l, LOCK_RECORD, links), 1);
		DB_MSGBUF_FLUSH(lt->env, mbp);
	}
	for (l = __lk_first(&obj->waiters); l != NULL; l = __lk_next(l)) {
		__lock_print_lock(lt, mbp, LK_ELEM(l, LOCK_RECORD, links), 1);
		DB_MSGBUF_FLUSH(lt->env, mbp);
	}
}

// Runs in two stages: the parameters and the matrix are printed under region_mutex, which is then
// released before the locker and object walks take the system lock. The sections are therefore not
// one consistent picture; locks may change between them.
static int
__lock_print_all(ENV *env, uint32_t flags)
{
	DB_LOCKTAB *lt;
	DB_MSG_BUFFER mb;
	LOCK_REGION *region;
	LK_LINK *l;
	uint32_t i, j;
	int ret;

	lt = env->lk_handle;
	region = LOCK_REGION_OF(lt);
	DB_MSGBUF_INIT(&mb);

	if ((ret = MUTEX_LOCK(env, region->region_mutex)) != 0)
		return (ret);
	__env_reginfo_print(env, &lt->reginfo, "Lock", flags);
	if (LF_ISSET(DB_STAT_EVERYTHING | DB_STATS_LOCK_PARAMETERS)) {
		__db_msg(env, "%s", LOCK_STAT_SEPARATOR);
		__db_msg(env, "Lock region parameters:");
		__mutex_print_one(env,
		    "Lock region region mutex", region->region_mutex, flags);
		__db_msg(env, "%lu\t%s",
		    (unsigned long)region->locker_table_size,
		    "locker table size");
		__db_msg(env, "%lu\t%s",
		    (unsigned long)region->object_table_size,
		    "object table size");
		__db_msg(env, "%lu\t%s", (unsigned long)region->obj_off, "obj_off");
		__db_msg(env, "%lu\t%s",
		    (unsigned long)region->locker_off, "locker_off");
		__db_msg(env, "%lu\t%s", (unsigned long)region->need_dd, "need_dd");
		if (LOCK_TIME_ISSET(&region->next_timeout)) {
			__lock_append_time(env, &mb,
			    "next_timeout: ", &region->next_timeout);
			DB_MSGBUF_FLUSH(env, &mb);
		}
	}
	if (LF_ISSET(DB_STAT_EVERYTHING | DB_STATS_LOCK_MATRIX)) {
		__db_msg(env, "%s", LOCK_STAT_SEPARATOR);
		__db_msg(env, "Lock conflict matrix:");
		// The matrix is stored row after row in one array of nmodes * nmodes entries: with 9
		// modes, row 2, column 3 is entry 2 * 9 + 3 = 21. The buffer is flushed after a row, which
		// makes one output line.
		for (i = 0; i < region->nmodes; ++i) {
			for (j = 0; j < region->nmodes; ++j)
				__db_msgbuf_append(env, &mb, "%lu\t",
				    (unsigned long)
				    lt->conflicts[i * region->nmodes + j]);
			DB_MSGBUF_FLUSH(env, &mb);
		}
	}
	if ((ret = MUTEX_UNLOCK(env, region->region_mutex)) != 0)
		return (ret);

	if (LF_ISSET(DB_STAT_EVERYTHING | DB_STATS_LOCK_LOCKERS)) {
		__db_msg(env, "%s", LOCK_STAT_SEPARATOR);
		__db_msg(env, "Locks grouped by lockers:");
		__lock_print_header(env);
		if ((ret = LOCK_SYSTEM_LOCK(lt, region)) != 0)
			return (ret);
		// The order is the system lock, then the lockers mutex, then the partition mutexes inside
		// __lock_print_held. A failure here has to give back the system lock before returning.
		if ((ret = LOCK_LOCKERS_LOCK(lt, region)) != 0) {
			(void)LOCK_SYSTEM_UNLOCK(lt, region);
			return (ret);
		}
		// Both loops test ret, so the first locker that fails to print ends the walk, and control
		// still reaches the two unlocks below.
		for (i = 0; i < region->locker_table_size && ret == 0; ++i)
			for (l = __lk_first(&lt->locker_table[i]);
			    l != NULL && ret == 0; l = __lk_next(l))
				ret = __lock_print_locker(env, &mb, lt,
				    LK_ELEM(l, DB_LOCKER, links));
		DB_TRET(LOCK_LOCKERS_UNLOCK(lt, region));
		DB_TRET(LOCK_SYSTEM_UNLOCK(lt, region));
		if (ret != 0)
			return (ret);
	}
	if (LF_ISSET(DB_STAT_EVERYTHING | DB_STATS_LOCK_OBJECTS)) {
		__db_msg(env, "%s", LOCK_STAT_SEPARATOR);
		__db_msg(env, "Locks grouped by object:");
		__lock_print_header(env);
		if ((ret = LOCK_SYSTEM_LOCK(lt, region)) != 0)
			return (ret);
		for (i = 0; i < region->object_table_size && ret == 0; ++i) {
			// Here one partition is locked at a time, for a single bucket, unlike the walk by
			// locker: an object's holders and waiters belong to the object's own bucket. On
			// failure the mutex is not held, so the break skips the unlock.
			if ((ret = LOCK_PART_LOCK(lt, region, i)) != 0)
				break;
			for (l = __lk_first(LOCK_OBJ_HEAD(lt, i));
			    l != NULL; l = __lk_next(l)) {
				__lock_print_object(lt,
				    &mb, LK_ELEM(l, LOCK_OBJECT, links));
				// An empty line closes the group of locks of one object.
				__db_msg(env, "%s", "");
			}
			// ret is 0 at this point, so plain assignment loses no error; a failed unlock ends the
			// outer loop through its condition.
			ret = LOCK_PART_UNLOCK(lt, region, i);
		}
		DB_TRET(LOCK_SYSTEM_UNLOCK(lt, region));
		if (ret != 0)
			return (ret);
	}
	return (0);
}

/*
 * __lock_print_stats --
 *	The summary when no detail was asked for (or everything was), then
 *	the detail sections asked for.
 */
int
__lock_print_stats(ENV *env, uint32_t flags)
{
	return (__env_stat_print_parts(env, env->lk_handle, flags,
	    __lock_print_summary, __lock_print_all));
}
