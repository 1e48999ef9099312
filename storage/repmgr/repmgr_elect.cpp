/*
 * repmgr/repmgr_elect.cpp --
 *	The replication manager's election thread: it decides when to hold
 *	an election and when to announce the site again as a client, until a
 *	master is known or an election had a result.
 *
 *	The thread is created on request (__repmgr_request_election_op, by
 *	repmgr_start, the first handshake without a known master, the
 *	message threads and the loss of the master's connection), ends by
 *	itself when its goal is met, and is joined and replaced at the next
 *	request.  It holds the process mutex only to read and write its
 *	operation and while it waits on check_election; base replication's
 *	election and rep_start are called without it.
 *
 * STATES of one pass: take the pending operation (ELECT_OP_ELECTION,
 *	ELECT_OP_FAILURE_ELECTION: hold an election; ELECT_OP_REPSTART:
 *	announce as client) -> do it -> unless it succeeded, wait up to
 *	election_retry for a new request -> done, or choose the next
 *	operation.  Invariants: (1) the thread marks its record finished
 *	under the mutex before it ends by itself, so a request that finds it
 *	finished joins it; (2) an election that base replication ends because
 *	the election generation moved on (DB_REP_EGEN_CHANGED) is an election
 *	without a result, tried again, never a thread failure.
 */
#include "kdb_int.h"
#include "repmgr/repmgr_msg.h"
#include "repmgr/repmgr_site.h"

static int __repmgr_elect_main(ENV *env);
static int __repmgr_elect_once(ENV *env, int failure, int *succeededp);
static int __repmgr_elect_pause(ENV *env);
static int __repmgr_start_election_thread(ENV *env);

void *
__repmgr_election_thread(void *arg)
{
	ENV *env;
	int ret;

	env = (ENV *)arg;
	__repmgr_verbose(env, "starting election thread");
	if ((ret = __repmgr_elect_main(env)) != 0) {
		__db_err(env, ret, "election thread failed");
		(void)__repmgr_thread_failure(env, ret);
	}
	__repmgr_verbose(env, "election thread is exiting");
	return (NULL);
}

/*
 * Take an operation: ELECT_OP_ELECTION and ELECT_OP_FAILURE_ELECTION
 * want an election (the latter after the master was lost);
 * ELECT_OP_REPSTART leaves the wish as it is.
 */
static void
__repmgr_take_op(int op, int *to_dop, int *wantedp, int *failurep)
{
	switch (op) {
	case ELECT_OP_ELECTION:
		*to_dop = ELECT_OP_ELECTION;
		*wantedp = 1;
		break;
	case ELECT_OP_FAILURE_ELECTION:
		*to_dop = ELECT_OP_ELECTION;
		*wantedp = 1;
		*failurep = 1;
		break;
	case ELECT_OP_REPSTART:
		*to_dop = ELECT_OP_REPSTART;
		break;
	default:
		*to_dop = ELECT_OP_NONE;
		break;
	}
}

static int
__repmgr_elect_main(ENV *env)
{
	DB_REPMGR *dbm;
	int done, failure, last_op, op, ret, succeeded, to_do, wanted;

	dbm = __repmgr_handle(env);
	wanted = failure = 0;
	to_do = ELECT_OP_NONE;

	DB_RET(__repmgr_lock(&dbm->mutex));
	if (dbm->finished) {
		dbm->elect_thread->finished = 1;
		return (__repmgr_unlock(&dbm->mutex));
	}
	op = dbm->operation_needed;
	dbm->operation_needed = ELECT_OP_NONE;
	__repmgr_take_op(op, &to_do, &wanted, &failure);
	DB_RET(__repmgr_unlock(&dbm->mutex));

	for (;;) {
		__repmgr_verbose(env, "elect thread to do: %d", to_do);
		succeeded = 0;
		switch (to_do) {
		case ELECT_OP_ELECTION:
			DB_RET(__repmgr_elect_once(env, failure, &succeeded));
			break;
		case ELECT_OP_REPSTART:
			if ((ret = __repmgr_restart(env, DB_REP_CLIENT)) != 0 &&
			    ret != DB_REP_UNAVAIL)
				return (ret);
			break;
		default:
			break;
		}
		last_op = to_do;
		failure = 0;

		DB_RET(__repmgr_lock(&dbm->mutex));
		ret = succeeded ? 0 : __repmgr_elect_pause(env);
		done = 0;
		if (ret != 0)
			done = 1;
		else if (dbm->operation_needed != ELECT_OP_NONE) {
			op = dbm->operation_needed;
			dbm->operation_needed = ELECT_OP_NONE;
			__repmgr_take_op(op, &to_do, &wanted, &failure);
		} else if (succeeded || dbm->finished ||
		    (!wanted && dbm->master_eid >= 0))
			done = 1;
		else if (last_op == ELECT_OP_ELECTION ||
		    (dbm->init_policy == DB_REP_CLIENT && !dbm->found_master))
			to_do = ELECT_OP_REPSTART;
		else
			to_do = ELECT_OP_ELECTION;
		if (done)
			dbm->elect_thread->finished = 1;
		DB_TRET(__repmgr_unlock(&dbm->mutex));
		if (done || ret != 0)
			return (ret);
	}
}

/*
 * __repmgr_elect_pause --
 *	Wait up to election_retry for a request or the end (mutex held,
 *	released while waiting).
 */
static int
__repmgr_elect_pause(ENV *env)
{
	DB_REPMGR *dbm;
	long ms;
	int ret;

	dbm = __repmgr_handle(env);
	DB_DEBUG_ASSERT(env, __repmgr_mutex_owned(&dbm->mutex));
	ms = (long)(env->rep_handle->election_retry / 1000);
	while (dbm->operation_needed == ELECT_OP_NONE && !dbm->finished) {
		__repmgr_verbose(env,
		    "repmgr elect: opcode %d, finished %d, master %d",
		    dbm->operation_needed, dbm->finished, dbm->master_eid);
		ret = __repmgr_event_wait(&dbm->check_election, &dbm->mutex,
		    ms);
		if (ret == REPMGR_WAIT_TIMEOUT)
			return (0);
		if (ret != 0)
			return (ret);
	}
	return (0);
}

/*
 * __repmgr_elect_once --
 *	Hold one election.  Votes needed: one in a group of two without
 *	strict two-site mode, else a majority.  After the master was lost it
 *	is not counted among the sites, as long as the votes still fit.  With
 *	leases base replication uses its own configured site count.
 */
static int
__repmgr_elect_once(ENV *env, int failure, int *succeededp)
{
	DB_REPMGR *dbm;
	REP *rep;
	uint32_t nsites, nvotes;
	int ret, takeover;

	dbm = __repmgr_handle(env);
	rep = env->rep_handle->region;
	*succeededp = 0;

	nsites = __repmgr_get_nsites(env);
	if (nsites == 2 &&
	    !FLD_ISSET(rep->config_flags, DB_REPMGR_CONF_2SITE_STRICT))
		nvotes = 1;
	else
		nvotes = nsites / 2 + 1;
	if (failure && nvotes < nsites)
		nsites--;
	if (FLD_ISSET(rep->config_flags, DB_REP_CONF_LEASE))
		nsites = 0;

	ret = __rep_elect_run(env, nsites, nvotes, 0);
	if (ret == DB_REP_UNAVAIL || ret == DB_REP_EGEN_CHANGED) {
		__repmgr_verbose(env, "election without a result (%d)", ret);
		return (0);
	}
	if (ret != 0) {
		__db_err(env, ret, "unexpected election failure");
		return (ret);
	}
	*succeededp = 1;

	DB_RET(__repmgr_lock(&dbm->mutex));
	takeover = dbm->takeover_pending;
	dbm->takeover_pending = 0;
	DB_RET(__repmgr_unlock(&dbm->mutex));
	if (takeover) {
		ret = __repmgr_take_mastership(env);
		/* Not master after all: the next pass tries again. */
		if (ret == DB_REP_UNAVAIL) {
			*succeededp = 0;
			ret = 0;
		}
	}
	return (ret);
}

/*
 * __repmgr_request_election_op --
 *	Ask the election thread for an operation, waking it, or replacing it
 *	when it has ended (mutex held).
 */
int
__repmgr_request_election_op(ENV *env, int op)
{
	DB_REPMGR *dbm;
	REPMGR_THREAD *th;
	int ret;

	dbm = __repmgr_handle(env);
	DB_DEBUG_ASSERT(env, __repmgr_mutex_owned(&dbm->mutex));
	if (dbm->finished) {
		__repmgr_verbose(env,
		    "ignoring elect thread request %d; repmgr is finished", op);
		return (0);
	}
	dbm->operation_needed = op;
	if ((th = dbm->elect_thread) != NULL) {
		if (!th->finished) {
			__repmgr_verbose(env, "reusing existing elect thread");
			if ((ret = __repmgr_signal(&dbm->check_election)) != 0)
				__db_err(env, ret,
				    "can't signal election thread");
			return (ret);
		}
		__repmgr_verbose(env, "join dead elect thread");
		if ((ret = __repmgr_thread_join(th)) != 0)
			return (ret);
		__os_free(env, th);
		dbm->elect_thread = NULL;
	}
	return (__repmgr_start_election_thread(env));
}

static int
__repmgr_start_election_thread(ENV *env)
{
	DB_REPMGR *dbm;
	REPMGR_THREAD *th;
	int ret;

	dbm = __repmgr_handle(env);
	DB_RET(__os_calloc(env, 1, sizeof(*th), &th));
	th->run = __repmgr_election_thread;
	/* The thread reads its record under the mutex, which we hold. */
	dbm->elect_thread = th;
	if ((ret = __repmgr_thread_start(env, th)) != 0) {
		dbm->elect_thread = NULL;
		__os_free(env, th);
	}
	return (ret);
}
