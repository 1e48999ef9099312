/*
 * rep/rep_region.cpp --
 *	The replication region (REP, rep/rep_int.h): its creation in the
 *	primary region by the first process that opens the environment with
 *	replication, joining and detaching; the two generation files
 *	"__db.rep.gen" and "__db.rep.egen"; the gates through which the
 *	environment, database and multi-step operations enter a replicated
 *	environment; the lockouts replication takes to hold the application
 *	off; the end-of-election bookkeeping; and the delivery of events.
 *
 *	Gates and lockouts.  Every gated call raises a counter (handle_cnt
 *	for the handle gates, op_cnt for the operation gates) under
 *	region_mtx and lowers it when it leaves.  A lockout sets its flag
 *	and waits, without holding region_mtx while it sleeps, until the
 *	counter drains to its threshold; a gate that finds the flag set
 *	waits (or refuses) without raising the counter.  Because the flag is
 *	set before the drain begins and the gate tests it under the same
 *	mutex as it counts, once a lockout returns no new caller is inside.
 *	The flags are cleared by the code that set them.
 *
 *	Stale environment lockout.  DB_REGENV_REPLOCKED in the primary
 *	region header marks that internal initialisation serves requests;
 *	gates with the check flag refuse entry while it holds and clear it
 *	once its time stamp is more than 30 seconds old.
 */
#include "kdb_int.h"
#include "rep/rep_int.h"

#include <time.h>

/* The waits of the gates and lockouts, in seconds. */
#define	REP_GATE_API_SLEEP	1
#define	REP_GATE_OP_SLEEP	5
#define	REP_LOCKOUT_SLEEP	1

int
__rep_region_lock(ENV *env, REP *rep)
{
	return (MUTEX_LOCK(env, rep->region_mtx));
}

int
__rep_region_unlock(ENV *env, REP *rep)
{
	return (MUTEX_UNLOCK(env, rep->region_mtx));
}

/* Set the primary region's replication time stamp to now. */
void
__rep_set_timestamp(ENV *env)
{
	REGENV *renv;

	int64_t now;

	renv = (REGENV *)env->reginfo->primary;
	/*
	 * Strictly later than the last stamp: a handle that took the old
	 * stamp in the same second must still see that it changed.
	 */
	now = (int64_t)time(NULL);
	renv->rep_timestamp = now > renv->rep_timestamp ? now :
	    renv->rep_timestamp + 1;
}

/* Whether this handle's environment type may join the region's. */
static int
__rep_app_type_check(ENV *env, REP *rep)
{
	DB_REP *db_rep;

	db_rep = env->rep_handle;
	if ((F_ISSET(db_rep, DBREP_APP_REPMGR) &&
	    F_ISSET(rep, REP_F_APP_BASEAPI)) ||
	    (F_ISSET(db_rep, DBREP_APP_BASEAPI) &&
	    F_ISSET(rep, REP_F_APP_REPMGR))) {
		__db_errx(env,
	"Application type mismatch for a replication process joining the environment");
		return (EINVAL);
	}
	return (0);
}

/*
 * __rep_region_attach --
 *	Join the environment's replication region, creating it when this is
 *	the first process to open the environment with replication.
 */
int
__rep_region_attach(ENV *env)
{
	DB_REP *db_rep;
	REGENV *renv;
	REGINFO *infop;
	REP *rep;
	db_mutex_t mtx[4];
	int created, i, locked, ret;

	db_rep = env->rep_handle;
	infop = env->reginfo;
	renv = (REGENV *)infop->primary;
	rep = NULL;
	created = locked = 0;
	memset(mtx, 0, sizeof(mtx));

	/* The mutexes first: no mutex is allocated under mtx_regenv. */
	if (renv->rep_off == 0 &&
	    ((ret = __mutex_alloc(env, MUTEX_KIND_REP_REGION, 0,
	    &mtx[0])) != 0 ||
	    (ret = __mutex_alloc(env, MUTEX_KIND_REP_DATABASE, 0,
	    &mtx[1])) != 0 ||
	    (ret = __mutex_alloc(env, MUTEX_KIND_REP_CHKPT, 0,
	    &mtx[2])) != 0 ||
	    (ret = __mutex_alloc(env, MUTEX_KIND_REP_EVENT, 0,
	    &mtx[3])) != 0))
		goto err;

	DB_ERR(MUTEX_LOCK(env, renv->mtx_regenv));
	locked = 1;
	if (renv->rep_off != 0) {
		if (!__env_roff_valid(infop, renv->rep_off, sizeof(REP))) {
			__db_errx(env,
			    "replication region offset lies outside the region");
			ret = EINVAL;
			goto err;
		}
		rep = (REP *)R_ADDR(infop, renv->rep_off);
		DB_ERR(__rep_app_type_check(env, rep));
		goto done;
	}

	DB_ERR(__env_region_alloc(infop, sizeof(REP), &rep));
	memset(rep, 0, sizeof(*rep));
	rep->region_mtx = mtx[0];
	rep->bookkeeping_mtx = mtx[1];
	rep->checkpoint_mtx = mtx[2];
	rep->event_mtx = mtx[3];
	memset(mtx, 0, sizeof(mtx));
	rep->eid = db_rep->eid;
	rep->master_id = DB_EID_INVALID;
	rep->gen = 0;
	rep->version = DB_REPVERSION;
	rep->config_flags = db_rep->config_flags;
	rep->elect.winner = DB_EID_INVALID;
	if ((ret = __rep_gen_file_read(env, rep)) != 0 ||
	    (ret = __rep_egen_file_read(env, rep)) != 0)
		goto err;
	rep->limit_gbytes = db_rep->limit_gbytes;
	rep->limit_bytes = db_rep->limit_bytes;
	rep->request_min = db_rep->request_min;
	rep->request_max = db_rep->request_max;
	rep->config_nsites = (int)db_rep->config_nsites;
	rep->elect.nsites = db_rep->config_nsites;
	rep->election_timeout = db_rep->election_timeout;
	rep->full_election_timeout = db_rep->full_election_timeout;
	rep->lease_timeout = db_rep->lease_timeout;
	rep->skew_fast = db_rep->skew_fast;
	rep->skew_slow = db_rep->skew_slow;
	rep->checkpoint_delay = db_rep->checkpoint_delay;
	rep->priority = (int)db_rep->priority;
	rep->wait_ts = rep->request_min;
	rep->stat.master_id = DB_EID_INVALID;
	F_SET(rep, REP_F_NOARCHIVE);
	if (F_ISSET(db_rep, DBREP_APP_REPMGR))
		F_SET(rep, REP_F_APP_REPMGR);
	else if (F_ISSET(db_rep, DBREP_APP_BASEAPI))
		F_SET(rep, REP_F_APP_BASEAPI);
	renv->rep_off = R_OFFSET(infop, rep);
	created = 1;
	renv->rep_timestamp = (int64_t)time(NULL);
	renv->op_timestamp = 0;
	F_CLR(renv, DB_REGENV_REPLOCKED);

done:	db_rep->region = rep;
	/* A joining process marks the region with its application type. */
	if (F_ISSET(db_rep, DBREP_APP_REPMGR))
		F_SET(rep, REP_F_APP_REPMGR);
	else if (F_ISSET(db_rep, DBREP_APP_BASEAPI))
		F_SET(rep, REP_F_APP_BASEAPI);
err:	if (locked)
		DB_TRET(MUTEX_UNLOCK(env, renv->mtx_regenv));
	for (i = 0; i < 4; ++i)
		if (mtx[i] != MUTEX_INVALID)
			(void)__mutex_free(env, &mtx[i]);
	/* The replication manager's sites join the region's. */
	if (ret == 0 && !F_ISSET(rep, REP_F_APP_BASEAPI) &&
	    (ret = __repmgr_region_attach(env, rep, created)) != 0)
		db_rep->region = NULL;
	return (ret);
}

/*
 * __rep_region_detach --
 *	Leave the region; the last process clears the bits that describe a
 *	running group; a private environment frees the record.
 */
int
__rep_region_detach(ENV *env)
{
	DB_REP *db_rep;
	REGENV *renv;
	REP *rep;
	int ret;

	db_rep = env->rep_handle;
	ret = 0;
	if ((rep = db_rep->region) == NULL)
		return (0);
	ret = __repmgr_region_release(env);
	renv = (REGENV *)env->reginfo->primary;
	if (renv->refcnt == 1)
		F_CLR(rep, REP_F_GROUP_ESTD | REP_F_START_CALLED);
	if (F_ISSET(env, ENV_PRIVATE)) {
		DB_TRET(__mutex_free(env, &rep->region_mtx));
		DB_TRET(__mutex_free(env, &rep->bookkeeping_mtx));
		DB_TRET(__mutex_free(env, &rep->checkpoint_mtx));
		DB_TRET(__mutex_free(env, &rep->event_mtx));
		renv->rep_off = 0;
		__env_region_free(env->reginfo, rep);
	}
	db_rep->region = NULL;
	return (ret);
}

/*
 * __rep_close_bookkeeping --
 *	Close the bookkeeping database and send what the master's log bulk
 *	buffer holds; step one of closing replication's handles.
 */
int
__rep_close_bookkeeping(ENV *env)
{
	DB_REP *db_rep;
	LOG *lp;
	REP *rep;
	REP_BULK_BUFFER bulk;
	int ret;

	db_rep = env->rep_handle;
	rep = db_rep->region;
	ret = 0;
	DB_RET(MUTEX_LOCK(env, rep->bookkeeping_mtx));
	if (db_rep->bookkeeping_db != NULL) {
		ret = __db_handle_close(db_rep->bookkeeping_db, NULL,
		    DB_NOSYNC);
		db_rep->bookkeeping_db = NULL;
	}
	if (env->lg_handle != NULL && db_rep->send != NULL &&
	    (lp = LOG_PRIMARY(env->lg_handle))->bulk_off != 0 &&
	    lp->bulk_buf != 0) {
		memset(&bulk, 0, sizeof(bulk));
		bulk.addr = (uint8_t *)R_ADDR(&env->lg_handle->reginfo,
		    lp->bulk_buf);
		bulk.offp = &lp->bulk_off;
		bulk.len = lp->bulk_len;
		bulk.type = REP_BULK_LOG;
		bulk.eid = DB_EID_BROADCAST;
		bulk.flagsp = &lp->bulk_flags;
		(void)__rep_send_bulk(env, &bulk, 0);
	}
	DB_TRET(MUTEX_UNLOCK(env, rep->bookkeeping_mtx));
	return (ret);
}

int
__rep_close_handles(ENV *env)
{
	DB_REP *db_rep;
	int ret, t_ret;

	db_rep = env->rep_handle;
	ret = 0;
	if (db_rep == NULL || db_rep->region == NULL)
		return (0);
	ret = __rep_close_bookkeeping(env);
	/* This process's handles and memory of an initialisation. */
	if ((t_ret = __rep_region_lock(env, db_rep->region)) == 0) {
		t_ret = __rep_init_free(env, db_rep->region);
		DB_TRET(__rep_region_unlock(env, db_rep->region));
	}
	DB_TRET(t_ret);
	if (env->lg_handle != NULL) {
		if ((t_ret = __dbreg_close_all_files(env, 0)) == 0)
			F_CLR(db_rep, DBREP_OPENFILES);
		else
			DB_TRET(t_ret);
	}
	return (ret);
}

/* ---- Generation files. ---- */

static int
__rep_genfile_read(ENV *env, const char *name, uint32_t *valp,
    int *existedp, size_t *nreadp)
{
	DB_FH *fhp;
	char *path;
	int ret;

	*existedp = 0;
	*nreadp = 0;
	fhp = NULL;
	ret = 0;
	DB_RET(__env_path_resolve(env, FILE_KIND_NONE, name, NULL, &path));
	if (__os_exists(env, path, NULL) != 0)
		goto err;
	*existedp = 1;
	DB_ERR(__os_open(env, path, 0, DB_OS_RDONLY, DB_OS_MODE_DEFAULT,
	    &fhp));
	ret = __os_read(env, fhp, valp, sizeof(*valp), nreadp);
err:	if (fhp != NULL)
		DB_TRET(__os_closehandle(env, fhp));
	__os_free(env, path);
	return (ret);
}

static int
__rep_genfile_write(ENV *env, REP *rep, const char *name, uint32_t val)
{
	DB_FH *fhp;
	char *path;
	size_t cnt;
	int ret;

	if (FLD_ISSET(rep->config_flags, DB_REP_CONF_IN_MEMORY))
		return (0);
	fhp = NULL;
	DB_RET(__env_path_resolve(env, FILE_KIND_NONE, name, NULL, &path));
	if ((ret = __os_open(env, path, 0, DB_OS_CREATE | DB_OS_TRUNC,
	    DB_OS_MODE_DEFAULT, &fhp)) != 0)
		goto err;
	if ((ret = __os_write(env, fhp, &val, sizeof(val), &cnt)) != 0 ||
	    (ret = __os_fsync(env, fhp)) != 0)
		__db_err(env, ret, "%s", path);
err:	if (fhp != NULL)
		DB_TRET(__os_closehandle(env, fhp));
	__os_free(env, path);
	return (ret);
}

int
__rep_gen_file_read(ENV *env, REP *rep)
{
	uint32_t val;
	size_t n;
	int existed;

	val = 0;
	DB_RET(__rep_genfile_read(env, REP_GENNAME, &val, &existed, &n));
	if (!existed) {
		rep->gen = 0;
		return (__rep_gen_file_write(env, rep, 0));
	}
	rep->gen = n == sizeof(val) ? val : 0;
	if (n > 0 && __rep_verbose_on(env, DB_VERB_REP_MISC))
		__rep_verbose_msg(env, "Read in gen %lu",
		    (unsigned long)rep->gen);
	return (0);
}

int
__rep_egen_file_read(ENV *env, REP *rep)
{
	uint32_t val;
	size_t n;
	int existed;

	val = 0;
	DB_RET(__rep_genfile_read(env, REP_EGENNAME, &val, &existed, &n));
	if (!existed) {
		rep->egen = rep->gen + 1;
		return (__rep_egen_file_write(env, rep, rep->egen));
	}
	rep->egen = n == sizeof(val) ? val : 0;
	if (n == sizeof(val) && __rep_verbose_on(env, DB_VERB_REP_MISC))
		__rep_verbose_msg(env, "Read in egen %lu",
		    (unsigned long)rep->egen);
	return (0);
}

int
__rep_gen_file_write(ENV *env, REP *rep, uint32_t gen)
{
	return (__rep_genfile_write(env, rep, REP_GENNAME, gen));
}

int
__rep_egen_file_write(ENV *env, REP *rep, uint32_t egen)
{
	return (__rep_genfile_write(env, rep, REP_EGENNAME, egen));
}

/* ---- Gates. ---- */

/*
 * __rep_env_locked_out --
 *	The stale-lockout test: EINVAL while an environment lockout holds,
 *	after clearing one older than 30 seconds.
 */
int
__rep_env_locked_out(ENV *env)
{
	REGENV *renv;
	REP *rep;
	int64_t now;

	renv = (REGENV *)env->reginfo->primary;
	if (!F_ISSET(renv, DB_REGENV_REPLOCKED))
		return (0);
	now = (int64_t)time(NULL);
	if (renv->op_timestamp != 0 &&
	    now - renv->op_timestamp > REP_LOCKOUT_STALE_SEC) {
		rep = REP_REGION(env);
		if (rep != NULL)
			DB_RET(__rep_region_lock(env, rep));
		F_CLR(renv, DB_REGENV_REPLOCKED);
		renv->op_timestamp = 0;
		if (rep != NULL)
			DB_RET(__rep_region_unlock(env, rep));
	}
	return (F_ISSET(renv, DB_REGENV_REPLOCKED) ? EINVAL : 0);
}

int
__rep_api_enter_env(ENV *env, int checklock)
{
	REP *rep;
	int rounds;

	if (F_ISSET(env->dbenv, DB_ENV_NOLOCKING) ||
	    (rep = REP_REGION(env)) == NULL)
		return (0);
	if (checklock)
		DB_RET(__rep_env_locked_out(env));
	DB_RET(__rep_region_lock(env, rep));
	for (rounds = 0; F_ISSET(rep, REP_F_READY_API);) {
		DB_RET(__rep_region_unlock(env, rep));
		DB_RET(__env_panic_check(env));
		if (FLD_ISSET(rep->config_flags, DB_REP_CONF_NOWAIT)) {
			__db_errx(env,
    "Operation locked out.  Waiting for replication lockout to complete");
			return (DB_REP_LOCKOUT);
		}
		__os_yield(env, REP_GATE_API_SLEEP, 0);
		DB_RET(__rep_region_lock(env, rep));
		if (++rounds % 60 == 0)
			__db_errx(env,
    "DB_ENV handle waiting %d minutes for replication lockout to complete",
			    rounds / 60);
	}
	rep->handle_cnt++;
	return (__rep_region_unlock(env, rep));
}

/*
 * __rep_api_enter_env_nowait --
 *	The environment gate without its wait: DB_REP_LOCKOUT, silently,
 *	while a lockout is in force.
 */
int
__rep_api_enter_env_nowait(ENV *env)
{
	REP *rep;
	int locked;

	if (F_ISSET(env->dbenv, DB_ENV_NOLOCKING) ||
	    (rep = REP_REGION(env)) == NULL)
		return (0);
	DB_RET(__rep_region_lock(env, rep));
	if (!(locked = F_ISSET(rep, REP_F_READY_API) != 0))
		rep->handle_cnt++;
	DB_RET(__rep_region_unlock(env, rep));
	return (locked ? DB_REP_LOCKOUT : 0);
}

/*
 * __rep_api_enter_db --
 *	The gate of a database-handle call: it never waits in a loop; a
 *	handle opened before a roll-back is dead.
 */
int
__rep_api_enter_db(DB *dbp, int checkgen, int checklock, int return_now)
{
	ENV *env;
	REGENV *renv;
	REP *rep;

	env = dbp->env;
	if (F_ISSET(env->dbenv, DB_ENV_NOLOCKING) ||
	    (rep = REP_REGION(env)) == NULL)
		return (0);
	if (checklock)
		DB_RET(__rep_env_locked_out(env));
	renv = (REGENV *)env->reginfo->primary;
	DB_RET(__rep_region_lock(env, rep));
	if (F_ISSET(rep, REP_F_READY_OP)) {
		DB_RET(__rep_region_unlock(env, rep));
		if (!return_now)
			__os_yield(env, REP_GATE_OP_SLEEP, 0);
		return (DB_LOCK_DEADLOCK);
	}
	if (checkgen && dbp->timestamp != renv->rep_timestamp) {
		DB_RET(__rep_region_unlock(env, rep));
		__db_errx(env, "%s %s",
		    "replication recovery unrolled committed transactions;",
		    "open DB and DBcursor handles must be closed");
		return (DB_REP_HANDLE_DEAD);
	}
	rep->handle_cnt++;
	return (__rep_region_unlock(env, rep));
}

int
__rep_api_leave(ENV *env)
{
	REP *rep;

	if (F_ISSET(env->dbenv, DB_ENV_NOLOCKING) ||
	    (rep = REP_REGION(env)) == NULL)
		return (0);
	DB_RET(__rep_region_lock(env, rep));
	if (rep->handle_cnt > 0)
		rep->handle_cnt--;
	return (__rep_region_unlock(env, rep));
}

int
__op_rep_enter(ENV *env)
{
	REP *rep;
	int secs;

	if (F_ISSET(env->dbenv, DB_ENV_NOLOCKING) ||
	    (rep = REP_REGION(env)) == NULL)
		return (0);
	DB_RET(__rep_region_lock(env, rep));
	for (secs = 0; F_ISSET(rep, REP_F_READY_OP);) {
		DB_RET(__rep_region_unlock(env, rep));
		DB_RET(__env_panic_check(env));
		if (FLD_ISSET(rep->config_flags, DB_REP_CONF_NOWAIT)) {
			__db_errx(env,
    "Operation locked out.  Waiting for replication lockout to complete");
			return (DB_REP_LOCKOUT);
		}
		__os_yield(env, REP_GATE_OP_SLEEP, 0);
		secs += REP_GATE_OP_SLEEP;
		DB_RET(__rep_region_lock(env, rep));
		if (secs % 60 == 0)
			__db_errx(env,
		    "__op_rep_enter waiting %d minutes for lockout to complete",
			    secs / 60);
	}
	rep->op_cnt++;
	return (__rep_region_unlock(env, rep));
}

int
__op_rep_leave(ENV *env)
{
	REP *rep;

	if (F_ISSET(env->dbenv, DB_ENV_NOLOCKING) ||
	    (rep = REP_REGION(env)) == NULL)
		return (0);
	DB_RET(__rep_region_lock(env, rep));
	/* An unpaired leave is a caller's fault; the count stays sane. */
	DB_DEBUG_ASSERT(env, rep->op_cnt > 0);
	if (rep->op_cnt > 0)
		rep->op_cnt--;
	return (__rep_region_unlock(env, rep));
}

int
__rep_archive_blocked(ENV *env)
{
	REP *rep;

	if (env->reginfo != NULL)
		DB_RET(__rep_env_locked_out(env));
	if ((rep = REP_REGION(env)) == NULL)
		return (0);
	return (F_ISSET(rep, REP_F_NOARCHIVE) ? 1 : 0);
}

/*
 * ---- Lockouts. ----
 * region_mtx is held on entry and on a 0 return.  On an error return
 * (a panic seen while waiting, a mutex failure) it is NOT held: the wait
 * had released it, and a panicked environment may refuse to give it
 * back.  The caller then must not unlock it; to take back flags it set,
 * it uses __rep_lockout_abandon, which re-takes the mutex only if it can.
 */

static int
__rep_lockout_wait(ENV *env, REP *rep, uint32_t flag,
    const uint32_t *counterp, const char *name, uint32_t threshold)
{
	int sleeps;

	DB_DEBUG_ASSERT(env, MUTEX_IS_OWNED(env, rep->region_mtx));
	F_SET(rep, flag);
	for (sleeps = 0; *counterp > threshold;) {
		DB_RET(__rep_region_unlock(env, rep));
		if (__env_panic_isset(env))
			return (DB_RUNRECOVERY);
		__os_yield(env, REP_LOCKOUT_SLEEP, 0);
		++sleeps;
		if (sleeps == 6)
			__db_errx(env,
			    "Waiting for %s (%lu) to complete replication lockout",
			    name, (unsigned long)*counterp);
		else if (sleeps % 60 == 0)
			__db_errx(env,
	    "Waiting for %s (%lu) to complete replication lockout for %d minutes",
			    name, (unsigned long)*counterp, sleeps / 60);
		DB_RET(__rep_region_lock(env, rep));
	}
	return (0);
}

int
__rep_lock_out_api(ENV *env, REP *rep)
{
	DB_RET(__rep_lockout_wait(env, rep, REP_F_READY_OP, &rep->op_cnt,
	    "op_cnt", 0));
	return (__rep_lockout_wait(env, rep, REP_F_READY_API,
	    &rep->handle_cnt, "handle_cnt", 0));
}

int
__rep_lock_out_apply(ENV *env, REP *rep, uint32_t threshold)
{
	return (__rep_lockout_wait(env, rep, REP_F_READY_APPLY,
	    &rep->apply_th, "apply_th", threshold));
}

int
__rep_lock_out_messages(ENV *env, REP *rep, uint32_t threshold)
{
	return (__rep_lockout_wait(env, rep, REP_F_READY_MSG,
	    &rep->msg_th, "msg_th", threshold));
}

void
__rep_lockout_abandon(ENV *env, REP *rep, uint32_t flags)
{
	if (__rep_region_lock(env, rep) != 0)
		return;
	F_CLR(rep, flags);
	(void)__rep_region_unlock(env, rep);
}

/* ---- Elections ending, events. ---- */

void
__rep_election_finished(ENV *env, REP *rep, int found_master)
{
	db_timespec now;
	int running;

	running = F_ISSET(rep, REP_F_EPHASE1 | REP_F_EPHASE2) ? 1 : 0;
	F_CLR(rep, REP_F_EPHASE1 | REP_F_EPHASE2 | REP_F_TALLY);
	if (found_master)
		F_CLR(rep, REP_F_EGENUPDATE);
	rep->elect.sites_heard = 0;
	rep->elect.votes = 0;
	if (running && (rep->elect.election_start.tv_sec != 0 ||
	    rep->elect.election_start.tv_nsec != 0)) {
		__os_gettime(env, &now, 1);
		now.tv_sec -= rep->elect.election_start.tv_sec;
		now.tv_nsec -= rep->elect.election_start.tv_nsec;
		if (now.tv_nsec < 0) {
			now.tv_sec -= 1;
			now.tv_nsec += 1000000000L;
		}
		rep->stat.election_sec = (uint32_t)now.tv_sec;
		rep->stat.election_usec = (uint32_t)(now.tv_nsec / 1000);
		if (__rep_verbose_on(env, DB_VERB_REP_ELECT))
			__rep_verbose_msg(env,
			    "Election finished in %lu.%09lu sec",
			    (unsigned long)now.tv_sec,
			    (unsigned long)now.tv_nsec);
		memset(&rep->elect.election_start, 0,
		    sizeof(rep->elect.election_start));
	}
	if (running)
		rep->egen++;
	if (__rep_verbose_on(env, DB_VERB_REP_ELECT))
		__rep_verbose_msg(env, "Election done; egen %lu",
		    (unsigned long)rep->egen);
}

/*
 * __rep_event_notify --
 *	Hand an event to the replication manager's hook, which learns a new
 *	master or an election won from it, and then, unless the hook kept it,
 *	to the application's event callback.  Without a running manager the
 *	hook keeps nothing.
 */
void
__rep_event_notify(ENV *env, uint32_t event, void *info)
{
	DB_ENV *dbenv;

	dbenv = env->dbenv;
	if (__repmgr_note_event(env, event, info) != DB_EVENT_NOT_HANDLED)
		return;
	if (dbenv->event_notify != NULL)
		dbenv->event_notify(dbenv, event, info);
}

int
__rep_notify_new_master(ENV *env, uint32_t gen, int master)
{
	REP *rep;
	int eid, fire;

	rep = env->rep_handle->region;
	eid = master;
	DB_RET(MUTEX_LOCK(env, rep->event_mtx));
	fire = rep->newmaster_notified_gen < gen;
	if (fire)
		rep->newmaster_notified_gen = gen;
	DB_RET(MUTEX_UNLOCK(env, rep->event_mtx));
	if (fire)
		__rep_event_notify(env, DB_EVENT_REP_NEWMASTER, &eid);
	return (0);
}

int
__rep_notify_startup_done(ENV *env, uint32_t gen, int master)
{
	REP *rep;

	rep = env->rep_handle->region;
	DB_RET(__rep_notify_new_master(env, gen, master));
	if (rep->newmaster_notified_gen == gen)
		__rep_event_notify(env, DB_EVENT_REP_STARTUPDONE, NULL);
	return (0);
}
