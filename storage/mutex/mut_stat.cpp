/*
 * mutex/mut_stat.cpp --
 *	Mutex statistics: the region's record (DB_ENV->mutex_stat), the text
 *	dump (DB_ENV->mutex_stat_print), and the one-mutex printer that every
 *	subsystem's statistics printer uses for its own mutexes.
 *
 *	The region record is copied under the region mutex.  The per-mutex
 *	counters are read and reset without a lock: they are written by the
 *	threads that acquire the mutex, so a reading may be slightly stale.
 */
#include "kdb_int.h"
#include "mutex/mut_int.h"

/* Counts from this value on print in millions. */
#define	MUTEX_STAT_MILLIONS	10000000UL

#define	MUTEX_STAT_SEPARATOR						\
	"=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-="

/* Slot flags as the region dump names them. */
static const FN __mutex_flag_names[] = {
	{ DB_MUTEX_ALLOCATED,		"alloc" },
	{ DB_MUTEX_LOCKED,		"locked" },
	{ DB_MUTEX_LOGICAL,		"logical" },
	{ DB_MUTEX_PROCESS_PRIVATE,	"process-private" },
	{ DB_MUTEX_SELF_BLOCK,		"self-block" },
	{ 0,				NULL }
};

const char *
__mutex_kind_label(uint32_t kind)
{
	switch (kind) {
#define	MUTEX_KIND_CASE(name, value, label)				\
	case value:							\
		return (label);
	MUTEX_KIND_LIST(MUTEX_KIND_CASE)
#undef	MUTEX_KIND_CASE
	default:
		return ("unknown mutex type");
	}
}

int
__mutex_set_wait_info(ENV *env, db_mutex_t id, uint64_t *waitp,
    uint64_t *nowaitp)
{
	DB_MUTEX *mutexp;

	if (id == MUTEX_INVALID || env->mutex_handle == NULL) {
		*waitp = *nowaitp = 0;
		return (0);
	}
	mutexp = MUTEXP_SET(env, id);
	*waitp = mutexp->wait_count;
	*nowaitp = mutexp->nowait_count;
	return (0);
}

void
__mutex_stats_reset(ENV *env, db_mutex_t id)
{
	DB_MUTEX *mutexp;

	if (id == MUTEX_INVALID || env->mutex_handle == NULL)
		return;
	mutexp = MUTEXP_SET(env, id);
	mutexp->wait_count = 0;
	mutexp->nowait_count = 0;
}

/* Integer percentage of waits among all acquisitions, 0 when none. */
static int
__mutex_pct(uint64_t wait, uint64_t nowait)
{
	return (wait + nowait == 0 ? 0 : (int)((wait * 100) / (wait + nowait)));
}

/* Append "wait/nowait pct% ", counts of ten million and more in millions. */
static void
__mutex_format_counts(ENV *env, DB_MSG_BUFFER *mbp, uint32_t wait,
    uint32_t nowait)
{
	if (wait < MUTEX_STAT_MILLIONS)
		__db_msgbuf_append(env, mbp, "%lu", (unsigned long)wait);
	else
		__db_msgbuf_append(env, mbp, "%luM",
		    (unsigned long)wait / 1000000);
	if (nowait < MUTEX_STAT_MILLIONS)
		__db_msgbuf_append(env, mbp, "/%lu", (unsigned long)nowait);
	else
		__db_msgbuf_append(env, mbp, "/%luM",
		    (unsigned long)nowait / 1000000);
	__db_msgbuf_append(env, mbp, " %d%% ", __mutex_pct(wait, nowait));
}

/*
 * __mutex_format_stats --
 *	Append the state of one mutex: "[wait/nowait pct% holder]", with the
 *	shared counts of a latch after " rd ", "!Own" when nobody holds it
 *	exclusively; "[!Set]" for no mutex.
 */
void
__mutex_format_stats(ENV *env, DB_MSG_BUFFER *mbp, db_mutex_t id,
    uint32_t flags)
{
	DB_MUTEX *mutexp;
	uint32_t mflags;
	char buf[MUTEX_THREADID_STRLEN];

	if (id == MUTEX_INVALID || env->mutex_handle == NULL) {
		__db_msgbuf_append(env, mbp, "[!Set]");
		return;
	}
	mutexp = MUTEXP_SET(env, id);
	mflags = MUTEX_FLAGS(mutexp);

	__db_msgbuf_append(env, mbp, "[");
	__mutex_format_counts(env, mbp,
	    mutexp->wait_count, mutexp->nowait_count);
	if (mflags & DB_MUTEX_SHARED) {
		__db_msgbuf_append(env, mbp, " rd ");
		__mutex_format_counts(env, mbp,
		    __atomic_load_n(&mutexp->rd_wait_count, __ATOMIC_RELAXED),
		    __atomic_load_n(&mutexp->rd_nowait_count, __ATOMIC_RELAXED));
	}
	if (mflags & DB_MUTEX_LOCKED)
		__db_msgbuf_append(env, mbp, "%s]", __mutex_thread_text(
		    env, mutexp->pid, mutexp->tid, buf));
	else
		__db_msgbuf_append(env, mbp, "!Own]");

	if (flags & DB_STAT_RESET)
		__mutex_stats_reset(env, id);
}

void
__mutex_print_one(ENV *env, const char *label, db_mutex_t id,
    uint32_t flags)
{
	DB_MSG_BUFFER mb;

	DB_MSGBUF_INIT(&mb);
	if (flags & DB_STAT_SUBSYSTEMS)
		flags &= ~DB_STAT_RESET;
	__db_msgbuf_append(env, &mb, "%lu\t%s ", (unsigned long)id, label);
	__mutex_format_stats(env, &mb, id, flags);
	DB_MSGBUF_FLUSH(env, &mb);
}

/*
 * __mutex_stat_collect --
 *	A copy of the region's record for the application, with the region
 *	size and the region mutex's counters filled in.
 */
static int
__mutex_stat_collect(ENV *env, DB_MUTEX_STAT **statp, uint32_t flags)
{
	DB_MUTEXREGION *mtxregion;
	DB_MUTEX_STAT *stats;
	REGINFO *infop;
	int ret;

	*statp = NULL;
	infop = &env->mutex_handle->reginfo;
	mtxregion = MUTEX_REGION(env);

	if ((ret = __os_umalloc(env, sizeof(*stats), &stats)) != 0)
		return (ret);
	if (MUTEX_LOCK(env, mtxregion->mtx_region) != 0) {
		ret = DB_RUNRECOVERY;
		goto err;
	}
	*stats = mtxregion->stat;
	stats->stat_tas_spins = __atomic_load_n(
	    &mtxregion->stat.stat_tas_spins, __ATOMIC_RELAXED);
	stats->stat_regsize = infop->rp != NULL ? infop->rp->size : 0;
	(void)__mutex_set_wait_info(env, mtxregion->mtx_region,
	    &stats->stat_region_wait, &stats->stat_region_nowait);
	if (flags & DB_STAT_RESET)
		__mutex_stats_reset(env, mtxregion->mtx_region);
	if (MUTEX_UNLOCK(env, mtxregion->mtx_region) != 0) {
		ret = DB_RUNRECOVERY;
		goto err;
	}
	*statp = stats;
	return (0);

err:	__os_ufree(env, stats);
	return (ret);
}

/* The methods need the region: it exists from environment open on. */
static int
__mutex_stat_check(ENV *env, const char *name)
{
	DB_RET(__env_illegal_before_open(env, name));
	return (env->mutex_handle == NULL ? EINVAL : 0);
}

int
__mutex_stat_pp(DB_ENV *dbenv, DB_MUTEX_STAT **statp, uint32_t flags)
{
	DB_THREAD_INFO *ip;
	ENV *env;
	int rep;

	env = dbenv->env;
	DB_RET(__mutex_stat_check(env, "DB_ENV->mutex_stat"));
	DB_RET(__env_stat_enter(env, "DB_ENV->mutex_stat", flags,
	    DB_STAT_RESET, 1, &ip, &rep));
	return (__env_stat_leave(env, ip, rep,
	    __mutex_stat_collect(env, statp, flags)));
}

int
__mutex_stat_print_pp(DB_ENV *dbenv, uint32_t flags)
{
	DB_THREAD_INFO *ip;
	ENV *env;
	int rep;

	env = dbenv->env;
	DB_RET(__mutex_stat_check(env, "DB_ENV->mutex_stat_print"));
	DB_RET(__env_stat_enter(env, "DB_ENV->mutex_stat_print", flags,
	    DB_STAT_RESET | DB_STAT_EVERYTHING, 1, &ip, &rep));
	return (__env_stat_leave(env, ip, rep,
	    __mutex_stat_print_dispatch(env, flags)));
}

/* The region record, as lines. */
#define	MR(kind, m, label)	DB_STAT_ROW_OF(kind, DB_MUTEX_STAT, m, label)

/* The summary lines, in order. */
static const DB_STAT_ROW __mutex_summary_rows[] = {
	MR(SIZE, stat_regsize, "Mutex region size"),
	DB_STAT_ROW2_OF(WAITS, DB_MUTEX_STAT, stat_region_wait,
	    stat_region_nowait,
	    "The number of region locks that required waiting"),
	MR(NUM, stat_align, "Mutex alignment"),
	MR(NUM, stat_tas_spins, "Mutex test-and-set spins"),
	MR(NUM, stat_count, "Mutex total count"),
	MR(NUM, stat_free, "Mutex free count"),
	MR(NUM, stat_inuse, "Mutex in-use count"),
	MR(NUM, stat_inuse_max, "Mutex maximum in-use count"),
};

static int
__mutex_print_defaults(ENV *env, uint32_t flags)
{
	DB_MUTEX_STAT *sp;
	int ret;

	if ((ret = __mutex_stat_collect(env, &sp, flags & DB_STAT_RESET)) != 0)
		return (ret);

	if (flags & DB_STAT_EVERYTHING)
		__db_msg(env, "Default mutex region information:");
	__db_stat_print_rows(env, sp, __mutex_summary_rows,
	    DB_STAT_NROWS(__mutex_summary_rows));

	__os_ufree(env, sp);
	return (0);
}

/* How many slots are free, and how many of each kind are allocated. */
static void
__mutex_print_counts(ENV *env)
{
	DB_MUTEX *mutexp;
	DB_MUTEXREGION *mtxregion;
	/* [0] unallocated, [1..MAX] by kind, [MAX + 1] any other kind. */
	unsigned long counts[MUTEX_KIND_MAX + 2];
	uint32_t i, kind;

	mtxregion = MUTEX_REGION(env);
	memset(counts, 0, sizeof(counts));
	for (i = 1; i <= mtxregion->stat.stat_count; ++i) {
		mutexp = MUTEXP_SET(env, i);
		kind = mutexp->alloc_id;
		if (!(MUTEX_FLAGS(mutexp) & DB_MUTEX_ALLOCATED))
			++counts[0];
		else if (kind >= 1 && kind <= MUTEX_KIND_MAX)
			++counts[kind];
		else
			++counts[MUTEX_KIND_MAX + 1];
	}

	__db_msg(env, "Mutex counts");
	__db_msg(env, "%d\tUnallocated", (int)counts[0]);
	for (kind = 1; kind <= MUTEX_KIND_MAX; ++kind)
		if (counts[kind] != 0)
			__db_msg(env, "%lu\t%s",
			    counts[kind], __mutex_kind_label(kind));
	if (counts[MUTEX_KIND_MAX + 1] != 0)
		__db_msg(env, "%lu\t%s",
		    counts[MUTEX_KIND_MAX + 1], "unknown mutex type");
}

/* The region structures and one line per allocated mutex. */
static void
__mutex_print_region(ENV *env, uint32_t flags)
{
	DB_MSG_BUFFER mb;
	DB_MUTEX *mutexp;
	DB_MUTEXREGION *mtxregion;
	uint32_t i;

	mtxregion = MUTEX_REGION(env);
	__env_reginfo_print(env, &env->mutex_handle->reginfo, "Mutex", flags);
	__db_msg(env, "%s", MUTEX_STAT_SEPARATOR);
	__db_msg(env, "DB_MUTEXREGION structure:");
	__mutex_print_one(env,
	    "DB_MUTEXREGION region mutex", mtxregion->mtx_region, flags);
	__db_msg(env, "%lu\t%s",
	    (unsigned long)mtxregion->mutex_size, "Size of the aligned mutex");
	__db_msg(env, "%lu\t%s",
	    (unsigned long)mtxregion->free_head, "Next free mutex");

	__db_msg(env, "%s", MUTEX_STAT_SEPARATOR);
	__db_msg(env, "mutex\twait/nowait, pct wait, holder, flags");
	DB_MSGBUF_INIT(&mb);
	for (i = 1; i <= mtxregion->stat.stat_count; ++i) {
		mutexp = MUTEXP_SET(env, i);
		if (!(MUTEX_FLAGS(mutexp) & DB_MUTEX_ALLOCATED))
			continue;
		__db_msgbuf_append(env, &mb, "%5lu\t", (unsigned long)i);
		__mutex_format_stats(env, &mb, i, flags);
		if (mutexp->alloc_id != 0)
			__db_msgbuf_append(env, &mb, ", %s",
			    __mutex_kind_label(mutexp->alloc_id));
		__db_print_flags(env, &mb,
		    MUTEX_FLAGS(mutexp), __mutex_flag_names, " (", ")");
		DB_MSGBUF_FLUSH(env, &mb);
	}
}

/*
 * __mutex_stat_print_dispatch --
 *	The body of DB_ENV->mutex_stat_print, also called by the environment's
 *	statistics printer: the defaults and counts for the plain flags, and
 *	with DB_STAT_EVERYTHING the region as well.
 */
int
__mutex_stat_print_dispatch(ENV *env, uint32_t flags)
{
	int ret;

	ret = 0;
	if (env->mutex_handle == NULL)
		goto err;
	if ((flags & ~(DB_STAT_RESET | DB_STAT_SUBSYSTEMS)) == 0 ||
	    (flags & DB_STAT_EVERYTHING)) {
		ret = __mutex_print_defaults(env, flags);
		__mutex_print_counts(env);
		if (!(flags & DB_STAT_EVERYTHING) || ret != 0)
			goto err;
	}
	if (flags & DB_STAT_EVERYTHING)
		__mutex_print_region(env, flags);

err:	return (ret);
}
