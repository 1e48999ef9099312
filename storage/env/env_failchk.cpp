/*
 * env/env_failchk.cpp --
 *	Thread tracking and failure checking.
 *
 *	Every thread of every process that enters the library has a status
 *	block (DB_THREAD_INFO) in the primary region, found through a hash
 *	table of its (process id, thread id).  The block says whether the
 *	thread is inside the library, outside, or waiting for a lock, and
 *	which pages it has pinned.  DB_ENV->failchk uses the blocks and the
 *	application's is_alive hook to find threads that died inside the
 *	library and to release what they held.
 *
 *	Thread states and who moves a block between them:
 *	  SLOT_FREE --(first entry of a thread, __env_thread_info_set)--> ACTIVE
 *	  OUT <--(__env_leave, close)-- ACTIVE --(lock wait)--> WAITING
 *	  WAITING --(failchk, holder dead)--> WAITING_DEAD --(failchk)--> FREE
 *	  OUT --(failchk, owner dead, table full)--> SLOT_FREE
 *	  ACTIVE --(DB_ENV->failchk, registry)--> FAILCHK
 *
 *	Invariants:
 *	 1. A block is never moved, unlinked or freed while the environment
 *	    exists (private environments free all at close).
 *	 2. Blocks are linked only at the head of their bucket, under the
 *	    primary region's mtx_regenv, after they are filled in; lookups
 *	    walk the chains without the mutex.
 *	 3. Only the owning thread writes its state, except the failure check,
 *	    which writes the states of dead threads; one failure check runs
 *	    at a time, under the primary region's mtx_failchk.
 */
#include "kdb_int.h"
#include "env/env_int.h"

#include <inttypes.h>

#define	CHAIN_NONE	(-1)

static ALLOC_SH_HEAD *
__env_thread_bucket(ENV *env, db_pid_t pid, db_threadid_t tid)
{
	uint32_t h;

	h = (uint32_t)((uint64_t)(int64_t)pid ^ (uint64_t)tid);
	return (&env->thr_hashtab[h % env->thr_nbucket]);
}

static DB_THREAD_INFO *
__env_chain_first(ALLOC_SH_HEAD *head)
{
	int64_t off;

	off = __atomic_load_n(&head->first, __ATOMIC_ACQUIRE);
	return (off == CHAIN_NONE ? NULL :
	    (DB_THREAD_INFO *)((uintptr_t)head + (uintptr_t)off));
}

static DB_THREAD_INFO *
__env_chain_next(DB_THREAD_INFO *ip)
{
	int64_t off;

	off = ip->dbth_chain.next;
	return (off == CHAIN_NONE ? NULL :
	    (DB_THREAD_INFO *)((uintptr_t)ip + (uintptr_t)off));
}

/* Link a filled-in block at the head of its bucket (mtx_regenv held). */
static void
__env_chain_insert_head(ENV *env, ALLOC_SH_HEAD *head, DB_THREAD_INFO *ip)
{
	int64_t first;

	DB_DEBUG_ASSERT(env, MUTEX_IS_OWNED(env, ENV_REGENV(env)->mtx_regenv));
	first = head->first;
	ip->dbth_chain.next = first == CHAIN_NONE ? CHAIN_NONE :
	    (int64_t)(((uint8_t *)head + first) - (uint8_t *)ip);
	ip->dbth_chain.prev = (int64_t)((uint8_t *)head - (uint8_t *)ip);
	__atomic_store_n(&head->first,
	    (int64_t)((uint8_t *)ip - (uint8_t *)head), __ATOMIC_RELEASE);
}

static DB_THREAD_TABLE *
__env_thread_table(ENV *env)
{
	REGENV *renv;

	renv = ENV_REGENV(env);
	if (renv == NULL || renv->thread_off == 0)
		return (NULL);
	return ((DB_THREAD_TABLE *)R_ADDR(env->reginfo, renv->thread_off));
}

/*
 * __env_thread_chains_bad --
 *	A joiner's check of the thread table another process built: every
 *	block its chains lead to, and each block's pin records, lie inside
 *	the region, and no chain holds more blocks than the region has room
 *	for.  Blocks are only ever put at the head of a chain, with a release
 *	store, so the walk needs no lock.
 */
static int
__env_thread_chains_bad(ENV *env, REGINFO *infop)
{
	DB_THREAD_INFO *ip;
	uint64_t max, n;
	uint32_t i;

	max = infop->mapped.size / sizeof(DB_THREAD_INFO) + 1;
	for (i = 0; i < env->thr_nbucket; ++i)
		for (n = 0, ip = __env_chain_first(&env->thr_hashtab[i]);
		    ip != NULL; ip = __env_chain_next(ip)) {
			if (++n > max || ((uintptr_t)ip & 7) != 0 ||
			    !__env_roff_valid(infop, R_OFFSET(infop, ip),
			    sizeof(*ip)) ||
			    !__env_roff_valid(infop, ip->dbth_pinoff,
			    (uint64_t)ip->dbth_pinslots * sizeof(PIN_RECORD)))
				return (1);
		}
	return (0);
}

/*
 * __env_thread_table_init --
 *	Take the environment's thread table, or create it when this process
 *	created the primary region and a thread count was set.
 */
int
__env_thread_table_init(ENV *env, int creating)
{
	DB_ENV *dbenv;
	DB_THREAD_TABLE *tab;
	ALLOC_SH_HEAD *heads;
	REGINFO *infop;
	REGENV *renv;
	uint32_t i, nb;
	int ret;

	dbenv = env->dbenv;
	infop = env->reginfo;
	renv = (REGENV *)infop->primary;

	if (renv->thread_off == 0) {
		if (dbenv->thread_count == 0) {
			env->thr_hashtab = NULL;
			if (dbenv->is_alive != NULL) {
				__db_errx(env,
		    "is_alive method specified but no thread region allocated");
				return (EINVAL);
			}
			return (0);
		}
		if (!creating) {
			__db_errx(env,
	    "thread table must be allocated when the database environment is created");
			return (EINVAL);
		}
		if ((ret = __env_region_alloc(infop, sizeof(DB_THREAD_TABLE),
		    &tab)) != 0) {
			__db_err(env, ret,
			    "unable to allocate a thread status block");
			return (ret);
		}
		memset(tab, 0, sizeof(*tab));
		renv->thread_off = R_OFFSET(infop, tab);

		nb = __db_prime_table_size(dbenv->thread_count / 8);
		if ((ret = __env_region_alloc(infop,
		    nb * sizeof(ALLOC_SH_HEAD), &heads)) != 0)
			return (ret);
		for (i = 0; i < nb; ++i) {
			heads[i].first = CHAIN_NONE;
			heads[i].last = 0;
		}
		tab->tt_hashoff = R_OFFSET(infop, heads);
		tab->tt_nbuckets = nb;
		tab->tt_max = dbenv->thread_count;
	}

	/* The table and its buckets were allocated 8-byte aligned. */
	if ((renv->thread_off & 7) != 0 ||
	    !__env_roff_valid(infop, renv->thread_off, sizeof(*tab)))
		goto bad;
	tab = (DB_THREAD_TABLE *)R_ADDR(infop, renv->thread_off);
	if (tab->tt_nbuckets == 0 || (tab->tt_hashoff & 7) != 0 ||
	    !__env_roff_valid(infop, tab->tt_hashoff,
	    (uint64_t)tab->tt_nbuckets * sizeof(ALLOC_SH_HEAD)))
		goto bad;
	env->thr_hashtab = (ALLOC_SH_HEAD *)R_ADDR(infop, tab->tt_hashoff);
	env->thr_nbucket = tab->tt_nbuckets;
	if (!creating && !F_ISSET(env, ENV_PRIVATE) &&
	    __env_thread_chains_bad(env, infop)) {
		env->thr_hashtab = NULL;
		env->thr_nbucket = 0;
		goto bad;
	}
	dbenv->thread_count = tab->tt_max;
	return (0);

bad:	__db_errx(env, "%s: thread table is corrupt", infop->name);
	return (EINVAL);
}

/*
 * __env_thread_table_free --
 *	Free every block, the buckets and the table of a private environment.
 */
void
__env_thread_table_free(ENV *env)
{
	DB_THREAD_TABLE *tab;
	DB_THREAD_INFO *ip, *next;
	REGINFO *infop;
	REGENV *renv;
	uint32_t i;

	if ((tab = __env_thread_table(env)) == NULL)
		return;
	infop = env->reginfo;
	renv = (REGENV *)infop->primary;
	for (i = 0; i < env->thr_nbucket; ++i)
		for (ip = __env_chain_first(&env->thr_hashtab[i]);
		    ip != NULL; ip = next) {
			next = __env_chain_next(ip);
			__env_region_free(infop, ip);
		}
	__env_region_free(infop, env->thr_hashtab);
	__env_region_free(infop, tab);
	renv->thread_off = 0;
	env->thr_hashtab = NULL;
	env->thr_nbucket = 0;
}

/*
 * __env_thread_info_set --
 *	Find or create the calling thread's block and set its state; with
 *	THREAD_LOOKUP only find it (EINVAL when the thread is not inside:
 *	no block, or one left THREAD_OUT, which *ipp is then).
 */
int
__env_thread_info_set(ENV *env, DB_THREAD_INFO **ipp, DB_THREAD_STATE state)
{
	DB_ENV *dbenv;
	DB_THREAD_TABLE *tab;
	DB_THREAD_INFO *ip;
	ALLOC_SH_HEAD *head;
	REGINFO *infop;
	REGENV *renv;
	db_pid_t pid;
	db_threadid_t tid;
	int ret;

	dbenv = env->dbenv;
	if (ipp != NULL)
		*ipp = NULL;
	if (F_ISSET(dbenv, DB_ENV_NOLOCKING) || env->thr_hashtab == NULL)
		return (0);

	dbenv->thread_id(dbenv, &pid, &tid);
	head = __env_thread_bucket(env, pid, tid);
	for (ip = __env_chain_first(head); ip != NULL; ip = __env_chain_next(ip))
		if (ip->dbth_procid == pid && ip->dbth_threadid == tid)
			break;

	/*
	 * A thread that never entered, or has left, has no block to find:
	 * an error for the caller, since a damaged table or a call that
	 * could not enter a panicked environment leads here too.
	 */
	if (state == THREAD_LOOKUP) {
		if (ipp != NULL)
			*ipp = ip;
		return (ip == NULL || ip->dbth_state == THREAD_OUT ?
		    EINVAL : 0);
	}
	if (ip != NULL) {
		ip->dbth_state = state;
		if (ipp != NULL)
			*ipp = ip;
		return (0);
	}

	infop = env->reginfo;
	renv = (REGENV *)infop->primary;
	tab = __env_thread_table(env);
	if (MUTEX_LOCK(env, renv->mtx_regenv) != 0)
		return (DB_RUNRECOVERY);
	ret = 0;

	/* Once the table is full, take over a free or dead-outside block. */
	if (tab->tt_count >= tab->tt_max)
		for (ip = __env_chain_first(head); ip != NULL;
		    ip = __env_chain_next(ip))
			if (ip->dbth_state == THREAD_SLOT_FREE ||
			    (ip->dbth_state == THREAD_OUT &&
			    dbenv->is_alive != NULL &&
			    !dbenv->is_alive(dbenv, ip->dbth_procid,
			    ip->dbth_threadid, 0)))
				break;
	/* A block outside the API holds no pins, unless it is damaged. */
	if (ip != NULL && ip->dbth_pincount != 0) {
		__db_errx(env,
		    "%s: thread table is corrupt: a free block holds %lu pins",
		    infop->name, (unsigned long)ip->dbth_pincount);
		ip = NULL;
		ret = EINVAL;
	} else if (ip != NULL) {
		ip->dbth_procid = pid;
		ip->dbth_threadid = tid;
		ip->dbth_state = state;
	} else if ((ret = __env_region_alloc(infop,
	    sizeof(DB_THREAD_INFO), &ip)) != 0) {
		__db_err(env, ret, "Unable to allocate thread control block");
		ip = NULL;
	} else {
		++tab->tt_count;
		memset(ip, 0, sizeof(*ip));
		ip->dbth_procid = pid;
		ip->dbth_threadid = tid;
		ip->dbth_state = state;
		ip->dbth_pincount = 0;
		ip->dbth_pinslots = PINMAX;
		ip->dbth_pinoff = R_OFFSET(infop, ip->dbth_pininit);
		__env_chain_insert_head(env, head, ip);
	}

	if (MUTEX_UNLOCK(env, renv->mtx_regenv) != 0)
		return (DB_RUNRECOVERY);
	if (ipp != NULL)
		*ipp = ip;
	return (ret);
}

/*
 * __env_thread_id_text --
 *	The default text of a thread id: "pid/tid" in unsigned decimal, the
 *	process id sign-extended to 64 bits.
 */
char *
__env_thread_id_text(DB_ENV *dbenv, db_pid_t pid, db_threadid_t tid, char *buf)
{
	(void)dbenv;
	(void)snprintf(buf, 128, "%" PRIu64 "/%" PRIu64,
	    (uint64_t)(int64_t)pid, (uint64_t)tid);
	return (buf);
}

/*
 * __env_failchk_dead_threads --
 *	Find blocks of dead threads.  A dead thread that was outside the
 *	library frees its block; one that was waiting for a lock is marked
 *	and its pins released; one that was inside means recovery.
 */
static int
__env_failchk_dead_threads(ENV *env)
{
	DB_THREAD_TABLE *tab;
	DB_THREAD_INFO *ip;
	uint32_t i;
	int ret, waiting_dead;

	if (env->thr_hashtab == NULL || (tab = __env_thread_table(env)) == NULL)
		return (EINVAL);

	waiting_dead = 0;
	for (i = 0; i < env->thr_nbucket; ++i)
		for (ip = __env_chain_first(&env->thr_hashtab[i]); ip != NULL;
		    ip = __env_chain_next(ip)) {
			if (ip->dbth_state == THREAD_SLOT_FREE ||
			    (ip->dbth_state == THREAD_OUT &&
			    tab->tt_count < tab->tt_max) ||
			    __env_failchk_alive(env,
			    ip->dbth_procid, ip->dbth_threadid, 0))
				continue;
			if (ip->dbth_state == THREAD_WAITING) {
				ip->dbth_state = THREAD_WAITING_DEAD;
				waiting_dead = 1;
				continue;
			}
			if (ip->dbth_state == THREAD_OUT) {
				ip->dbth_state = THREAD_SLOT_FREE;
				continue;
			}
			return (__db_thread_failed_error(env,
			    "Thread died in Marrowfen DB library",
			    ip->dbth_procid, ip->dbth_threadid));
		}

	if (!waiting_dead)
		return (0);
	for (i = 0; i < env->thr_nbucket; ++i)
		for (ip = __env_chain_first(&env->thr_hashtab[i]); ip != NULL;
		    ip = __env_chain_next(ip))
			if (ip->dbth_state == THREAD_WAITING_DEAD &&
			    (ret = __memp_unpin_buffers(env, ip)) != 0)
				return (ret);
	return (0);
}

static void
__env_clear_dead_blocked(ENV *env)
{
	DB_THREAD_INFO *ip;
	uint32_t i;

	for (i = 0; i < env->thr_nbucket; ++i)
		for (ip = __env_chain_first(&env->thr_hashtab[i]); ip != NULL;
		    ip = __env_chain_next(ip))
			if (ip->dbth_state == THREAD_WAITING_DEAD)
				ip->dbth_state = THREAD_SLOT_FREE;
}

/*
 * The view of one failure check: each process the check asks about, and
 * whether it lived when the check first asked.  A process that dies while
 * a check runs must not be taken for dead by the check's later steps
 * only: its threads were looked at while it lived, so one of them may
 * have been inside the library, in the middle of a commit whose record
 * is logged, when it died.  Aborting that transaction would take back a
 * change the log calls committed, and the next writer of the page would
 * build on the page without it.  The process is left to the next check,
 * whose thread scan sees it dead from the start.
 */
struct __env_failchk_view {
	db_pid_t *pids;
	uint8_t *alive;
	uint32_t n, max;
};

/* The process-only question of the is_alive hook. */
#define	FAILCHK_PROCESS_ONLY	DB_MUTEX_PROCESS_PRIVATE

/* The slot of pid in the view, added with the hook's answer if new. */
static int
__env_failchk_view_slot(ENV *env, struct __env_failchk_view *v,
    db_pid_t pid, uint32_t *slotp)
{
	DB_ENV *dbenv;
	uint32_t i, max;
	int ret;

	dbenv = env->dbenv;
	for (i = 0; i < v->n; ++i)
		if (v->pids[i] == pid) {
			*slotp = i;
			return (0);
		}
	if (v->n == v->max) {
		max = v->max == 0 ? 16 : v->max * 2;
		if ((ret = __os_realloc(env,
		    max * sizeof(db_pid_t), &v->pids)) != 0 ||
		    (ret = __os_realloc(env,
		    max * sizeof(uint8_t), &v->alive)) != 0)
			return (ret);
		v->max = max;
	}
	v->pids[v->n] = pid;
	v->alive[v->n] = dbenv->is_alive(dbenv,
	    pid, 0, FAILCHK_PROCESS_ONLY) != 0;
	*slotp = v->n++;
	return (0);
}

/*
 * __env_failchk_alive --
 *	The is_alive hook as the steps of a failure check ask it: a process
 *	alive when the check first asked about it stays alive for the rest
 *	of the check; a thread the hook calls dead in such a process is dead
 *	only while its process still lives (the thread itself ended).  A
 *	dead process stays dead.  Outside a check the hook answers.
 */
int
__env_failchk_alive(ENV *env, db_pid_t pid, db_threadid_t tid,
    uint32_t flags)
{
	DB_ENV *dbenv;
	struct __env_failchk_view *v;
	uint32_t slot;

	dbenv = env->dbenv;
	if ((v = env->failchk_view) == NULL)
		return (dbenv->is_alive(dbenv, pid, tid, flags));
	/* Without room to remember, the answer is that it lives. */
	if (__env_failchk_view_slot(env, v, pid, &slot) != 0)
		return (1);
	if (!v->alive[slot])
		return (0);
	if ((flags & FAILCHK_PROCESS_ONLY) ||
	    dbenv->is_alive(dbenv, pid, tid, flags))
		return (1);
	return (dbenv->is_alive(dbenv, pid, 0, FAILCHK_PROCESS_ONLY) == 0);
}

/*
 * __env_failchk_view_begin --
 *	Ask about every process with a thread block once, before the check's
 *	first step reads any block, mutex, locker or transaction.
 */
static int
__env_failchk_view_begin(ENV *env, struct __env_failchk_view *v)
{
	DB_THREAD_INFO *ip;
	uint32_t i, slot;
	int ret;

	memset(v, 0, sizeof(*v));
	if (env->thr_hashtab == NULL)
		return (0);
	for (i = 0; i < env->thr_nbucket; ++i)
		for (ip = __env_chain_first(&env->thr_hashtab[i]); ip != NULL;
		    ip = __env_chain_next(ip))
			if (ip->dbth_state != THREAD_SLOT_FREE &&
			    (ret = __env_failchk_view_slot(env,
			    v, ip->dbth_procid, &slot)) != 0)
				return (ret);
	return (0);
}

static void
__env_failchk_view_end(ENV *env, struct __env_failchk_view *v)
{
	if (v->pids != NULL)
		__os_free(env, v->pids);
	if (v->alive != NULL)
		__os_free(env, v->alive);
	memset(v, 0, sizeof(*v));
}

/*
 * __env_failchk_run --
 *	The failure check, in order, stopping at the first error.
 *
 *	One check runs at a time in the environment, under the primary
 *	region's mtx_failchk: each step finds a dead process's transaction or
 *	locker under a region mutex and releases that mutex before it aborts
 *	or frees what it found, so two checks side by side (every process of
 *	a group may run one, and a joiner runs one at open) would both abort
 *	one transaction and both free its locker and mutexes.  A check that
 *	finds mtx_failchk held by a dead process gets DB_RUNRECOVERY: that
 *	check died halfway.
 *
 *	The last step frees the mutexes of the processes that were dead
 *	before the first: the earlier steps have aborted their transactions
 *	and closed their log file names, which hold ids of those mutexes.
 */
int
__env_failchk_run(ENV *env)
{
	DB_ENV *dbenv;
	REGENV *renv;
	db_mutex_t mtx;
	struct __env_failchk_view view;
	int32_t *dead;
	uint32_t ndead;
	int ret;

	dbenv = env->dbenv;
	renv = (REGENV *)env->reginfo->primary;
	mtx = renv->mtx_failchk;
	dead = NULL;
	memset(&view, 0, sizeof(view));
	F_SET(dbenv, DB_ENV_IN_FAILCHK);
	if (MUTEX_LOCK(env, mtx) != 0) {
		F_CLR(dbenv, DB_ENV_IN_FAILCHK);
		return (DB_RUNRECOVERY);
	}

	if ((ret = __env_failchk_view_begin(env, &view)) != 0)
		goto err;
	env->failchk_view = &view;

	/* The processes whose mutexes this check frees at its end. */
	if ((ret = __mutex_failchk_dead_owners(env, &dead, &ndead)) != 0)
		goto err;
	if ((ret = __env_failchk_dead_threads(env)) != 0)
		goto err;
	if (env->lk_handle != NULL &&
	    (ret = __lock_failchk_release(env)) != 0)
		goto err;
	if (env->tx_handle != NULL &&
	    ((ret = __txn_failchk_abort_dead(env)) != 0 ||
	    (ret = __dbreg_close_recovery_handles(env)) != 0 ||
	    (ret = __dbreg_failchk_dead(env)) != 0))
		goto err;
	if (__rep_is_replicated(env) &&
	    (ret = __repmgr_check_listener(env)) != 0)
		goto err;
	__env_clear_dead_blocked(env);
	ret = __mutex_failchk_release(env, dead, ndead);

err:	env->failchk_view = NULL;
	__env_failchk_view_end(env, &view);
	if (dead != NULL)
		__os_free(env, dead);
	if (MUTEX_UNLOCK(env, mtx) != 0 && ret == 0)
		ret = DB_RUNRECOVERY;
	F_CLR(dbenv, DB_ENV_IN_FAILCHK);
	return (ret);
}

/*
 * __env_failchk_entry --
 *	DB_ENV->failchk.
 */
int
__env_failchk_entry(DB_ENV *dbenv, uint32_t flags)
{
	DB_THREAD_INFO *ip;
	ENV *env;
	int ret;

	env = dbenv->env;
	DB_RET(__env_illegal_before_open(env, "DB_ENV->failchk"));
	if (dbenv->is_alive == NULL) {
		__db_errx(env,
		    "DB_ENV->failchk requires DB_ENV->is_alive be configured");
		return (EINVAL);
	}
	if (flags != 0)
		return (__db_flags_error(env, "DB_ENV->failchk", 0));

	DB_RET(__env_enter(env, &ip));
	if (ip != NULL)
		ip->dbth_state = THREAD_FAILCHK;
	ret = __env_failchk_run(env);
	ENV_LEAVE(env, ip);
	return (ret);
}
