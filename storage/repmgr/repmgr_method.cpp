/*
 * repmgr/repmgr_method.cpp --
 *	Starting, configuring and stopping the replication manager:
 *	DB_ENV->repmgr_start, the acknowledgement-policy methods, the
 *	automatic joining of another writing process, the thread shutdown
 *	at environment close, the failure check of the listener, the
 *	reaction to a failed manager thread, and the two role changes the
 *	manager makes through base replication's rep_start.
 *
 * LIFE CYCLE of the manager of one environment handle:
 *	configured (methods only) --repmgr_start / __repmgr_auto_join-->
 *	started (select thread; in the listener also message threads and
 *	the election thread on demand) --__repmgr_stop_threads (close, or a
 *	thread failure)--> finished --__repmgr_shutdown--> threads joined,
 *	network closed.  It is never started twice in one handle.
 *	Invariants: (1) one process of an environment is the listener
 *	(REPMGR_REGION.listener, under mtx_repmgr), the only one with a
 *	listen socket and message threads; (2) master_eid is
 *	REPMGR_EID_SELF only after rep_start made this site master;
 *	(3) no base-replication call is made with the process mutex held.
 */
#include "kdb_int.h"
#include "repmgr/repmgr_msg.h"
#include "repmgr/repmgr_site.h"

/* Waits for a role change another thread is making: 50 ms at most. */
#define	REPMGR_LOCKOUT_TRIES	50
#define	REPMGR_LOCKOUT_SLEEP_US	1000

/* The flag value DB_ENV->is_alive takes to ask about a whole process. */
#define	REPMGR_ALIVE_PROCESS_ONLY	0x8

static int
__repmgr_is_base_app(ENV *env)
{
	REP *rep;

	rep = env->rep_handle->region;
	return (F_ISSET(env->rep_handle, DBREP_APP_BASEAPI) ||
	    (rep != NULL && F_ISSET(rep, REP_F_APP_BASEAPI)));
}

/* Mark the process, and the region once it exists, a manager one. */
static int
__repmgr_mark_app(ENV *env)
{
	DB_REP *db_rep;
	DB_THREAD_INFO *ip;
	REP *rep;
	int ret;

	db_rep = env->rep_handle;
	if (!F_ISSET(db_rep, DBREP_APP_BASEAPI))
		F_SET(db_rep, DBREP_APP_REPMGR);
	if ((rep = db_rep->region) == NULL)
		return (0);
	DB_RET(__env_enter(env, &ip));
	if ((ret = __rep_region_lock(env, rep)) == 0) {
		if (!F_ISSET(rep, REP_F_APP_BASEAPI))
			F_SET(rep, REP_F_APP_REPMGR);
		ret = __rep_region_unlock(env, rep);
	}
	ENV_LEAVE(env, ip);
	return (ret);
}

/*
 * __repmgr_rep_start --
 *	rep_start with the site descriptor.  A role change another thread is
 *	making (DB_REP_LOCKOUT) is waited out for a short while; one that
 *	does not end gives DB_REP_UNAVAIL, which callers take as "not now".
 */
static int
__repmgr_rep_start(ENV *env, uint32_t flags)
{
	DBT cdata;
	REP *rep;
	int ret, tries;

	rep = env->rep_handle->region;
	DB_RET(__repmgr_site_cdata(env, &cdata));
	for (tries = 0;; tries++) {
		/*
		 * A role change or a message lockout under way is waited
		 * out here, quietly: rep_start would report each refusal.
		 */
		if (F_ISSET(rep, REP_F_INREPSTART | REP_F_READY_MSG))
			ret = DB_REP_LOCKOUT;
		else
			ret = __rep_start_int(env, &cdata, flags);
		if (ret != DB_REP_LOCKOUT || tries >= REPMGR_LOCKOUT_TRIES)
			break;
		__os_yield(env, 0, REPMGR_LOCKOUT_SLEEP_US);
	}
	__os_free(env, cdata.data);
	return (ret == DB_REP_LOCKOUT ? DB_REP_UNAVAIL : ret);
}

/*
 * __repmgr_take_mastership --
 *	Become master.  The manager records itself as master only when
 *	rep_start made the site one; DB_REP_UNAVAIL when it could not now.
 */
int
__repmgr_take_mastership(ENV *env)
{
	DB_REPMGR *dbm;
	REP *rep;
	int ret;

	dbm = __repmgr_handle(env);
	rep = env->rep_handle->region;
	if ((ret = __repmgr_rep_start(env, DB_REP_MASTER)) != 0) {
		if (ret != DB_REP_UNAVAIL)
			__db_err(env, ret, "rep_start");
		return (ret);
	}
	if (!F_ISSET(rep, REP_F_MASTER)) {
		__repmgr_verbose(env, "rep_start left the site a client");
		return (DB_REP_UNAVAIL);
	}
	DB_RET(__repmgr_lock(&dbm->mutex));
	dbm->master_eid = REPMGR_EID_SELF;
	dbm->found_master = 1;
	return (__repmgr_unlock(&dbm->mutex));
}

int
__repmgr_restart(ENV *env, uint32_t flags)
{
	int ret;

	if ((ret = __repmgr_rep_start(env, flags)) != 0 &&
	    ret != DB_REP_UNAVAIL)
		__db_err(env, ret, "rep_start");
	return (ret);
}

/*
 * __repmgr_install_transport --
 *	Make __repmgr_send the transport, with the manager's id for this
 *	site, in the handle and in the region: elections and rep_start
 *	compare ids with the region's, which may have been made before.
 */
static int
__repmgr_install_transport(ENV *env)
{
	DB_THREAD_INFO *ip;
	REP *rep;
	int ret;

	DB_RET(__rep_install_transport(env, REPMGR_EID_SELF, __repmgr_send));
	if ((rep = env->rep_handle->region) == NULL)
		return (0);
	DB_RET(__env_enter(env, &ip));
	if ((ret = __rep_region_lock(env, rep)) == 0) {
		rep->eid = REPMGR_EID_SELF;
		ret = __rep_region_unlock(env, rep);
	}
	ENV_LEAVE(env, ip);
	return (ret);
}

/* ---------------------------------------------------------------------
 * Threads.
 */

int
__repmgr_start_selector(ENV *env)
{
	DB_REPMGR *dbm;
	REPMGR_THREAD *th;
	int ret;

	dbm = __repmgr_handle(env);
	DB_RET(__os_calloc(env, 1, sizeof(*th), &th));
	th->run = __repmgr_select_thread;
	dbm->selector = th;
	if ((ret = __repmgr_thread_start(env, th)) != 0) {
		__db_err(env, ret, "can't start selector thread");
		__os_free(env, th);
		dbm->selector = NULL;
	}
	return (ret);
}

/* Wake one connection's blocked senders (an each-connection visitor). */
static int
__repmgr_drained_visit(ENV *env, REPMGR_CONNECTION *conn, void *arg)
{
	(void)arg;
	return (__repmgr_signal_drained(env, conn));
}

/*
 * __repmgr_stop_threads --
 *	Tell every manager thread of the process to stop and wake each one
 *	where it may wait: the election thread, the message threads on the
 *	input queue, senders blocked on a drain or on acknowledgements, and
 *	the select thread.
 */
int
__repmgr_stop_threads(ENV *env)
{
	DB_REPMGR *dbm;
	int ret;

	if ((dbm = __repmgr_handle(env)) == NULL)
		return (0);
	DB_RET(__repmgr_lock(&dbm->mutex));
	dbm->finished = 1;
	ret = 0;
	if (dbm->elect_thread != NULL)
		ret = __repmgr_signal(&dbm->check_election);
	if (ret == 0 && dbm->net_started)
		ret = __repmgr_signal(&dbm->queue_nonempty);
	if (ret == 0)
		ret = __repmgr_each_connection(env, __repmgr_drained_visit,
		    NULL, 1);
	if (ret == 0)
		ret = __repmgr_wake_all_waiters(env);
	DB_TRET(__repmgr_unlock(&dbm->mutex));
	if (dbm->net_started)
		DB_TRET(__repmgr_wake_main(env));
	return (ret);
}

static int
__repmgr_join_one(ENV *env, REPMGR_THREAD **thp)
{
	int ret;

	ret = 0;
	if (*thp != NULL) {
		ret = __repmgr_thread_join(*thp);
		__os_free(env, *thp);
		*thp = NULL;
	}
	return (ret);
}

/*
 * __repmgr_join_threads --
 *	Wait for the election thread, the message threads and the select
 *	thread to end (the mutex is not held: they take it to leave).
 */
int
__repmgr_join_threads(ENV *env)
{
	DB_REPMGR *dbm;
	int i, ret;

	dbm = __repmgr_handle(env);
	ret = __repmgr_join_one(env, &dbm->elect_thread);
	if (dbm->messengers != NULL) {
		for (i = 0; i < dbm->nthreads && dbm->messengers[i] != NULL;
		    i++)
			DB_TRET(__repmgr_join_one(env,
			    &dbm->messengers[i]));
		__os_free(env, dbm->messengers);
		dbm->messengers = NULL;
	}
	DB_TRET(__repmgr_join_one(env, &dbm->selector));
	return (ret);
}

/*
 * __repmgr_thread_failure --
 *	A manager thread failed: stop the others and panic the environment.
 */
int
__repmgr_thread_failure(ENV *env, int why)
{
	(void)__repmgr_stop_threads(env);
	return (__env_panic(env, why));
}

/* ---------------------------------------------------------------------
 * Start.
 */

/* Networking started, threads started: undo a start that failed. */
static int
__repmgr_start_undo(ENV *env, DB_REPMGR *dbm, int claimed)
{
	DB_THREAD_INFO *ip;
	REPMGR_REGION *region;
	int ret, t_ret;

	ret = 0;
	if (dbm->selector != NULL) {
		DB_TRET(__repmgr_stop_threads(env));
		DB_TRET(__repmgr_join_threads(env));
	}
	/* The shared region's mutexes are taken as a tracked thread. */
	DB_TRET(__env_thread_enter(env, &ip));
	if (dbm->net_started) {
		if ((t_ret = __repmgr_lock(&dbm->mutex)) == 0) {
			DB_TRET(__repmgr_net_close(env));
			DB_TRET(__repmgr_unlock(&dbm->mutex));
		} else
			DB_TRET(t_ret);
		DB_TRET(__repmgr_net_deinit(env, dbm));
	}
	/* A listener claim that led nowhere is given back. */
	if (claimed && (region = dbm->region) != NULL) {
		if ((t_ret = MUTEX_LOCK(env, region->mtx_repmgr)) == 0) {
			region->listener = 0;
			t_ret = MUTEX_UNLOCK(env, region->mtx_repmgr);
		}
		DB_TRET(t_ret);
	}
	ENV_LEAVE(env, ip);
	return (ret);
}

/*
 * __repmgr_claim_listener --
 *	Become the site's listener unless another process is; *listenerp
 *	says which.
 */
static int
__repmgr_claim_listener(ENV *env, DB_REPMGR *dbm, int *listenerp)
{
	DB_THREAD_INFO *ip;
	REPMGR_REGION *region;
	uint32_t tid;
	int pid, ret;

	*listenerp = 0;
	DB_RET(__env_enter(env, &ip));
	ret = 0;
	if ((region = dbm->region) == NULL)
		*listenerp = 1;
	else if ((ret = MUTEX_LOCK(env, region->mtx_repmgr)) == 0) {
		if (region->listener == 0) {
			__os_id(env->dbenv, &pid, &tid);
			region->listener = (pid_t)pid;
			*listenerp = 1;
		}
		ret = MUTEX_UNLOCK(env, region->mtx_repmgr);
	}
	ENV_LEAVE(env, ip);
	return (ret);
}

static int
__repmgr_start_pp(DB_ENV *dbenv, int nthreads, uint32_t flags)
{
	DB_REPMGR *dbm;
	ENV *env;
	REP *rep;
	int claimed, i, listener, need_repstart, ret;

	env = dbenv->env;
	if (flags != DB_REP_CLIENT && flags != DB_REP_MASTER &&
	    flags != DB_REP_START_ELECTION) {
		__db_errx(env,
		    "repmgr_start: unrecognized flags parameter value");
		return (EINVAL);
	}
	if (!__rep_configured(env))
		return (__env_subsystem_missing_error(env,
		    "DB_ENV->repmgr_start", DB_INIT_REP));
	if (!F_ISSET(env, ENV_THREAD)) {
		__db_errx(env,
		    "Replication Manager needs an environment with DB_THREAD");
		return (EINVAL);
	}
	if (__repmgr_is_base_app(env)) {
		__db_errx(env,
    "DB_ENV->repmgr_start: cannot call from base replication application");
		return (EINVAL);
	}
	DB_RET(__repmgr_handle_get(env, &dbm));
	if (dbm->my_addr.host == NULL) {
		__db_errx(env,
		    "repmgr_set_local_site must be called before repmgr_start");
		return (EINVAL);
	}
	if (dbm->selector != NULL || dbm->finished) {
		__db_errx(env,
		    "DB_ENV->repmgr_start may not be called more than once");
		return (EINVAL);
	}
	if (!dbm->mutex_valid) {
		DB_RET(__repmgr_mutex_create(&dbm->mutex));
		dbm->mutex_valid = 1;
	}
	rep = env->rep_handle->region;

	DB_RET(__repmgr_claim_listener(env, dbm, &listener));
	claimed = listener && dbm->region != NULL;
	if (!listener)
		nthreads = 0;
	else if (nthreads < 1) {
		__db_errx(env, "repmgr_start: nthreads parameter must be >= 1");
		ret = EINVAL;
		goto err;
	}
	DB_ERR(__repmgr_mark_app(env));

	need_repstart = 0;
	DB_ERR(__repmgr_net_init(env, dbm));
	if (listener)
		DB_ERR(__repmgr_listen(env));
	DB_ERR(__repmgr_install_transport(env));

	if (listener) {
		dbm->init_policy = flags;
		if (flags == DB_REP_MASTER) {
			if ((ret = __repmgr_take_mastership(env)) != 0)
				goto err;
		} else {
			if ((ret = __repmgr_restart(env, DB_REP_CLIENT)) != 0)
				goto err;
			if (rep->master_id == DB_EID_INVALID ||
			    rep->master_id == REPMGR_EID_SELF)
				need_repstart = 1;
			else
				dbm->master_eid = rep->master_id;
		}
	} else
		dbm->master_eid = rep->master_id;

	DB_ERR(__repmgr_start_selector(env));

	if (listener) {
		DB_ERR(__os_calloc(env, (size_t)nthreads,
		    sizeof(REPMGR_THREAD *), &dbm->messengers));
		dbm->nthreads = nthreads;
		for (i = 0; i < nthreads; i++) {
			DB_ERR(__os_calloc(env, 1, sizeof(REPMGR_THREAD),
			    &dbm->messengers[i]));
			dbm->messengers[i]->run = __repmgr_message_thread;
			if ((ret = __repmgr_thread_start(env,
			    dbm->messengers[i])) != 0) {
				__os_free(env, dbm->messengers[i]);
				dbm->messengers[i] = NULL;
				goto err;
			}
		}
	}

	if (need_repstart) {
		DB_ERR(__repmgr_lock(&dbm->mutex));
		ret = __repmgr_request_election_op(env, ELECT_OP_REPSTART);
		DB_TRET(__repmgr_unlock(&dbm->mutex));
		if (ret != 0)
			goto err;
	}
	return (listener ? 0 : DB_REP_IGNORE);

err:	DB_TRET(__repmgr_start_undo(env, dbm, claimed));
	return (ret);
}

/*
 * __repmgr_auto_join --
 *	A process without a transport writes to an environment whose
 *	manager runs: it sends through the manager, connecting to every
 *	site as a subordinate, with a select thread and no listen socket.
 */
int
__repmgr_auto_join(ENV *env)
{
	DB_REPMGR *dbm;
	int ret;

	if (env->rep_handle == NULL || env->rep_handle->region == NULL)
		return (EINVAL);
	DB_RET(__repmgr_handle_get(env, &dbm));
	if (!dbm->mutex_valid) {
		DB_RET(__repmgr_mutex_create(&dbm->mutex));
		dbm->mutex_valid = 1;
	}
	DB_RET(__repmgr_lock(&dbm->mutex));
	ret = 0;
	if (!dbm->net_started && (ret = __repmgr_net_init(env, dbm)) != 0)
		goto out;
	__repmgr_verbose(env, "Automatically joining existing repmgr env");
	if ((ret = __repmgr_install_transport(env)) != 0)
		goto out;
	if (dbm->selector == NULL && !dbm->finished)
		ret = __repmgr_start_selector(env);
out:	DB_TRET(__repmgr_unlock(&dbm->mutex));
	return (ret);
}

/*
 * __repmgr_auto_join_check --
 *	The log writer found this process writing as the master with no
 *	transport of its own.  Where the manager runs the environment (its
 *	region holds the local address), the handle is free-threaded and
 *	its manager not finished, the process joins it; otherwise nothing.
 */
int
__repmgr_auto_join_check(ENV *env)
{
	DB_REPMGR *dbm;

	if (!F_ISSET(env, ENV_THREAD) || (dbm = __repmgr_handle(env)) == NULL ||
	    dbm->region == NULL || dbm->region->my_host == INVALID_ROFF ||
	    dbm->finished)
		return (0);
	return (__repmgr_auto_join(env));
}

/*
 * __repmgr_shutdown --
 *	Environment close: stop and join the threads, close the network and
 *	stop networking.  Later steps run after an earlier one failed.
 */
int
__repmgr_shutdown(ENV *env)
{
	DB_REPMGR *dbm;
	int ret;

	if ((dbm = __repmgr_handle(env)) == NULL)
		return (0);
	ret = 0;
	if (dbm->selector != NULL) {
		__repmgr_verbose(env, "Stopping repmgr threads");
		DB_TRET(__repmgr_stop_threads(env));
		DB_TRET(__repmgr_join_threads(env));
		__repmgr_verbose(env, "Repmgr threads are finished");
	}
	if (dbm->net_started) {
		/* An application thread may still be sending. */
		if (dbm->mutex_valid && __repmgr_lock(&dbm->mutex) == 0) {
			DB_TRET(__repmgr_net_close(env));
			DB_TRET(__repmgr_unlock(&dbm->mutex));
		} else
			DB_TRET(__repmgr_net_close(env));
		DB_TRET(__repmgr_net_deinit(env, dbm));
	}
	__repmgr_queue_destroy(env);
	return (ret);
}

/*
 * __repmgr_check_listener --
 *	Failure check: a listener process that died gives its role up, so
 *	that the next repmgr_start of another process takes it.
 */
int
__repmgr_check_listener(ENV *env)
{
	DB_ENV *dbenv;
	DB_REPMGR *dbm;
	REPMGR_REGION *region;
	int ret;

	dbenv = env->dbenv;
	if ((dbm = __repmgr_handle(env)) == NULL ||
	    (region = dbm->region) == NULL || dbenv->is_alive == NULL)
		return (0);
	DB_RET(MUTEX_LOCK(env, region->mtx_repmgr));
	if (region->listener != 0 && !dbenv->is_alive(dbenv,
	    (db_pid_t)region->listener, 0, REPMGR_ALIVE_PROCESS_ONLY))
		region->listener = 0;
	ret = MUTEX_UNLOCK(env, region->mtx_repmgr);
	return (ret);
}

/* ---------------------------------------------------------------------
 * Acknowledgement policy.
 */

static int
__repmgr_set_ack_policy_pp(DB_ENV *dbenv, int policy)
{
	DB_REPMGR *dbm;
	ENV *env;
	int locked, ret;

	env = dbenv->env;
	if (ENV_OPENED(env) && !__rep_configured(env))
		return (__env_subsystem_missing_error(env,
		    "DB_ENV->repmgr_set_ack_policy", DB_INIT_REP));
	if (__repmgr_is_base_app(env)) {
		__db_errx(env, "%s %s", "DB_ENV->repmgr_set_ack_policy:",
		    "cannot call from base replication application");
		return (EINVAL);
	}
	if (policy < DB_REPMGR_ACKS_ALL || policy > DB_REPMGR_ACKS_QUORUM) {
		__db_errx(env,
		    "unknown ack_policy in DB_ENV->repmgr_set_ack_policy");
		return (EINVAL);
	}
	DB_RET(__repmgr_handle_get(env, &dbm));
	locked = dbm->selector != NULL && dbm->mutex_valid;
	if (locked)
		DB_RET(__repmgr_lock(&dbm->mutex));
	dbm->perm_policy = policy;
	ret = locked ? __repmgr_unlock(&dbm->mutex) : 0;
	DB_TRET(__repmgr_mark_app(env));
	return (ret);
}

static int
__repmgr_get_ack_policy_pp(DB_ENV *dbenv, int *policyp)
{
	DB_REPMGR *dbm;
	ENV *env;

	env = dbenv->env;
	if (ENV_OPENED(env) && !__rep_configured(env))
		return (__env_subsystem_missing_error(env,
		    "DB_ENV->repmgr_get_ack_policy", DB_INIT_REP));
	dbm = __repmgr_handle(env);
	*policyp = dbm != NULL ? dbm->perm_policy : DB_REPMGR_ACKS_QUORUM;
	return (0);
}

void
__repmgr_dbenv_methods(DB_ENV *dbenv)
{
	dbenv->repmgr_add_remote_site = __repmgr_add_remote_site_pp;
	dbenv->repmgr_get_ack_policy = __repmgr_get_ack_policy_pp;
	dbenv->repmgr_set_ack_policy = __repmgr_set_ack_policy_pp;
	dbenv->repmgr_set_local_site = __repmgr_set_local_site_pp;
	dbenv->repmgr_site_list = __repmgr_site_list_pp;
	dbenv->repmgr_start = __repmgr_start_pp;
	dbenv->repmgr_stat = __repmgr_stat_pp;
	dbenv->repmgr_stat_print = __repmgr_stat_print_pp;
}
