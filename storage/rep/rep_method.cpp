/*
 * rep/rep_method.cpp --
 *	The replication handle and the DB_ENV->rep_* methods: creation and
 *	destruction of the handle with its defaults, the configuration set
 *	and get methods, the application-type rule that keeps base-
 *	replication and replication-manager applications apart, and the
 *	transport; and, until the replication region is built, the do-
 *	nothing forms of the region calls and gates.
 *
 *	Configuration lives in the handle until the environment is opened
 *	with replication.  No environment has a replication region yet, so
 *	once the environment is open every configuration method reports
 *	that it was not configured for replication, and the operations that
 *	need the region (rep_start, rep_elect, rep_process_message,
 *	rep_flush, rep_sync) report it opened or not.
 *
 *	Application type.  A process is a base-replication application
 *	(DBREP_APP_BASEAPI: it installed a transport) or a replication-
 *	manager one (DBREP_APP_REPMGR: it set a manager option or timeout),
 *	never both: each mark is set only while the other is clear, and each
 *	kind of call is refused to the other kind of application.
 */
#include "kdb_int.h"
#include "rep/rep_int.h"
#include "log/log_int.h"

/* The default send limit (10 MB) and re-request waits (40 ms, 1.28 s). */
#define	REP_DEFAULT_LIMIT_BYTES		(10 * 1024 * 1024)
#define	REP_DEFAULT_REQUEST_MIN_NSEC	40000000
#define	REP_DEFAULT_REQUEST_MAX_SEC	1
#define	REP_DEFAULT_REQUEST_MAX_NSEC	280000000
#define	REP_GIGABYTE			1073741824U
#define	US_PER_SEC			1000000U
#define	NS_PER_US			1000U

int
__rep_handle_create(DB_ENV *dbenv)
{
	DB_REP *db_rep;
	ENV *env;

	env = dbenv->env;
	env->rep_handle = NULL;
	DB_RET(__os_calloc(env, 1, sizeof(DB_REP), &db_rep));

	db_rep->eid = DB_EID_INVALID;
	db_rep->limit_gbytes = 0;
	db_rep->limit_bytes = REP_DEFAULT_LIMIT_BYTES;
	db_rep->request_min.tv_sec = 0;
	db_rep->request_min.tv_nsec = REP_DEFAULT_REQUEST_MIN_NSEC;
	db_rep->request_max.tv_sec = REP_DEFAULT_REQUEST_MAX_SEC;
	db_rep->request_max.tv_nsec = REP_DEFAULT_REQUEST_MAX_NSEC;
	db_rep->skew_fast = db_rep->skew_slow = 1;
	db_rep->election_timeout = 2 * US_PER_SEC;
	db_rep->full_election_timeout = 0;
	db_rep->checkpoint_delay = 30 * US_PER_SEC;
	db_rep->priority = 100;
	db_rep->lease_timeout = 0;

	/* The replication manager's defaults. */
	db_rep->ack_timeout = 1 * US_PER_SEC;
	db_rep->election_retry = 10 * US_PER_SEC;
	db_rep->connection_retry = 30 * US_PER_SEC;
	db_rep->heartbeat_send = db_rep->heartbeat_monitor = 0;

	env->rep_handle = db_rep;
	return (0);
}

void
__rep_handle_destroy(DB_ENV *dbenv)
{
	ENV *env;

	env = dbenv->env;
	if (env->rep_handle != NULL) {
		__repmgr_env_destroy(env);
		__os_free(env, env->rep_handle);
		env->rep_handle = NULL;
	}
}

/* Environment open with recovery: the remains of an interrupted init. */
int
__rep_init_cleanup(ENV *env)
{
	return (__rep_init_cleanup_files(env));
}

int
__rep_stat_print(ENV *env, uint32_t flags)
{
	return (__rep_stat_print_int(env, flags));
}


int
__rep_is_client(ENV *env)
{
	REP *rep;

	rep = REP_REGION(env);
	return (rep != NULL && F_ISSET(rep, REP_F_CLIENT));
}

int
__rep_is_master(ENV *env)
{
	REP *rep;

	rep = REP_REGION(env);
	return (rep != NULL && F_ISSET(rep, REP_F_MASTER));
}

/* Replication is configured once a handle with a region exists. */
int
__rep_configured(ENV *env)
{
	return (env->rep_handle != NULL && env->rep_handle->region != NULL);
}

/* Only a replication client receives pages. */
int
__rep_client_page_recovery(ENV *env)
{
	REP *rep;

	rep = REP_REGION(env);
	return (rep != NULL && F_ISSET(rep, REP_F_CLIENT) &&
	    F_ISSET(rep, REP_F_RECOVER_PAGE));
}

/*
 * The configuration methods' first check: once the environment is open,
 * only an environment with a replication region has a configuration.
 */
static int
__rep_check_configured(ENV *env, const char *name)
{
	if (ENV_OPENED(env) && !__rep_configured(env))
		return (__env_subsystem_missing_error(env, name, DB_INIT_REP));
	return (0);
}

/* The operations that need the region make the check opened or not. */
static int
__rep_check_region(ENV *env, const char *name)
{
	if (!__rep_configured(env))
		return (__env_subsystem_missing_error(env, name, DB_INIT_REP));
	return (0);
}

/*
 * __rep_config_sync --
 *	Once the region exists its copies of the configuration are the ones
 *	used: a set method made after open writes them there too.
 */
static int
__rep_config_sync(ENV *env)
{
	DB_REP *db_rep;
	DB_THREAD_INFO *ip;
	REP *rep;
	int ret;

	db_rep = env->rep_handle;
	if ((rep = db_rep->region) == NULL)
		return (0);
	/* A set method after open is a call into the open environment. */
	DB_RET(__env_enter(env, &ip));
	if ((ret = __rep_region_lock(env, rep)) != 0) {
		ENV_LEAVE(env, ip);
		return (ret);
	}
	rep->config_flags = db_rep->config_flags;
	rep->limit_gbytes = db_rep->limit_gbytes;
	rep->limit_bytes = db_rep->limit_bytes;
	rep->request_min = db_rep->request_min;
	rep->request_max = db_rep->request_max;
	rep->config_nsites = (int)db_rep->config_nsites;
	rep->elect.nsites = db_rep->config_nsites;
	rep->priority = (int)db_rep->priority;
	rep->election_timeout = db_rep->election_timeout;
	rep->full_election_timeout = db_rep->full_election_timeout;
	rep->checkpoint_delay = db_rep->checkpoint_delay;
	rep->lease_timeout = db_rep->lease_timeout;
	rep->skew_fast = db_rep->skew_fast;
	rep->skew_slow = db_rep->skew_slow;
	ret = __rep_region_unlock(env, rep);
	ENV_LEAVE(env, ip);
	return (ret);
}

static int
__rep_is_base_app(const DB_REP *db_rep)
{
	return (F_ISSET(db_rep, DBREP_APP_BASEAPI) != 0);
}

static int
__rep_is_repmgr_app(const DB_REP *db_rep)
{
	return (F_ISSET(db_rep, DBREP_APP_REPMGR) != 0);
}

static void
__rep_mark_base_app(DB_REP *db_rep)
{
	if (!F_ISSET(db_rep, DBREP_APP_REPMGR))
		F_SET(db_rep, DBREP_APP_BASEAPI);
}

static void
__rep_mark_repmgr_app(DB_REP *db_rep)
{
	if (!F_ISSET(db_rep, DBREP_APP_BASEAPI))
		F_SET(db_rep, DBREP_APP_REPMGR);
}

/*
 * Timeout kinds: where each is stored and whether it belongs to the
 * replication manager (which a base-replication application may not
 * set, and which marks the process as a manager application).
 */
static const struct {
	int	which;
	size_t	offset;		/* Of its uint32_t in DB_REP. */
	int	repmgr;
} __rep_timeouts[] = {
	{ DB_REP_ACK_TIMEOUT, offsetof(DB_REP, ack_timeout), 1 },
	{ DB_REP_CHECKPOINT_DELAY, offsetof(DB_REP, checkpoint_delay), 0 },
	{ DB_REP_CONNECTION_RETRY, offsetof(DB_REP, connection_retry), 1 },
	{ DB_REP_ELECTION_RETRY, offsetof(DB_REP, election_retry), 1 },
	{ DB_REP_ELECTION_TIMEOUT, offsetof(DB_REP, election_timeout), 0 },
	{ DB_REP_FULL_ELECTION_TIMEOUT,
	  offsetof(DB_REP, full_election_timeout), 0 },
	{ DB_REP_HEARTBEAT_MONITOR, offsetof(DB_REP, heartbeat_monitor), 1 },
	{ DB_REP_HEARTBEAT_SEND, offsetof(DB_REP, heartbeat_send), 1 },
	{ DB_REP_LEASE_TIMEOUT, offsetof(DB_REP, lease_timeout), 0 },
};

/* The row of a timeout kind, -1 for a kind outside the table. */
static int
__rep_timeout_row(int which)
{
	size_t i;

	for (i = 0; i < sizeof(__rep_timeouts) / sizeof(__rep_timeouts[0]);
	    ++i)
		if (__rep_timeouts[i].which == which)
			return ((int)i);
	return (-1);
}

static uint32_t *
__rep_timeout_field(DB_REP *db_rep, int row)
{
	return ((uint32_t *)((uint8_t *)db_rep + __rep_timeouts[row].offset));
}

static int
__rep_set_config_pp(DB_ENV *dbenv, uint32_t which, int on)
{
	DB_REP *db_rep;
	ENV *env;

	env = dbenv->env;
	db_rep = env->rep_handle;
	DB_RET(__rep_check_configured(env, "DB_ENV->rep_set_config"));
	if (which & ~REP_CONFIG_BITS)
		return (__db_flags_error(env, "DB_ENV->rep_set_config", 0));
	if (__rep_is_base_app(db_rep) &&
	    (which & DB_REPMGR_CONF_2SITE_STRICT)) {
		__db_errx(env, "%s %s", "DB_ENV->rep_set_config:",
	"cannot configure 2SITE_STRICT from base replication application");
		return (EINVAL);
	}
	/* Once on, leases stay on, with or without a region. */
	if ((which & DB_REP_CONF_LEASE) && !on) {
		__db_errx(env,
		    "DB_ENV->rep_set_config: leases cannot be turned off");
		return (EINVAL);
	}

	if (on)
		FLD_SET(db_rep->config_flags, which);
	else
		FLD_CLR(db_rep->config_flags, which);
	if (which & DB_REPMGR_CONF_2SITE_STRICT)
		__rep_mark_repmgr_app(db_rep);
	DB_RET(__rep_config_sync(env));
	/* Turning bulk transfer off sends what the master's buffer holds. */
	if ((which & DB_REP_CONF_BULK) && !on && db_rep->region != NULL &&
	    env->lg_handle != NULL)
		return (__rep_log_bulk_flush(env));
	return (0);
}

static int
__rep_get_config_pp(DB_ENV *dbenv, uint32_t which, int *onp)
{
	ENV *env;

	env = dbenv->env;
	if (which & ~REP_CONFIG_BITS)
		return (__db_flags_error(env, "DB_ENV->rep_get_config", 0));
	DB_RET(__rep_check_configured(env, "DB_ENV->rep_get_config"));
	*onp = FLD_ISSET(env->rep_handle->config_flags, which) ? 1 : 0;
	return (0);
}

static int
__rep_set_limit_pp(DB_ENV *dbenv, uint32_t gbytes, uint32_t bytes)
{
	DB_REP *db_rep;
	ENV *env;

	env = dbenv->env;
	db_rep = env->rep_handle;
	DB_RET(__rep_check_configured(env, "DB_ENV->rep_set_limit"));
	/* Exactly a gigabyte stays in bytes. */
	if (bytes > REP_GIGABYTE) {
		gbytes += bytes / REP_GIGABYTE;
		bytes %= REP_GIGABYTE;
	}
	db_rep->limit_gbytes = gbytes;
	db_rep->limit_bytes = bytes;
	return (__rep_config_sync(env));
}

static int
__rep_get_limit_pp(DB_ENV *dbenv, uint32_t *gbytesp, uint32_t *bytesp)
{
	ENV *env;

	env = dbenv->env;
	DB_RET(__rep_check_configured(env, "DB_ENV->rep_get_limit"));
	if (gbytesp != NULL)
		*gbytesp = env->rep_handle->limit_gbytes;
	if (bytesp != NULL)
		*bytesp = env->rep_handle->limit_bytes;
	return (0);
}

static int
__rep_set_nsites_pp(DB_ENV *dbenv, uint32_t n)
{
	ENV *env;

	env = dbenv->env;
	DB_RET(__rep_check_configured(env, "DB_ENV->rep_set_nsites"));
	env->rep_handle->config_nsites = n;
	return (__rep_config_sync(env));
}

static int
__rep_get_nsites_pp(DB_ENV *dbenv, uint32_t *np)
{
	ENV *env;

	env = dbenv->env;
	DB_RET(__rep_check_configured(env, "DB_ENV->rep_get_nsites"));
	*np = env->rep_handle->config_nsites;
	return (0);
}

static int
__rep_set_priority_pp(DB_ENV *dbenv, uint32_t priority)
{
	ENV *env;

	env = dbenv->env;
	DB_RET(__rep_check_configured(env, "DB_ENV->rep_set_priority"));
	env->rep_handle->priority = priority;
	return (__rep_config_sync(env));
}

static int
__rep_get_priority_pp(DB_ENV *dbenv, uint32_t *priorityp)
{
	ENV *env;

	env = dbenv->env;
	DB_RET(__rep_check_configured(env, "DB_ENV->rep_get_priority"));
	*priorityp = env->rep_handle->priority;
	return (0);
}

static int
__rep_set_timeout_pp(DB_ENV *dbenv, int which, db_timeout_t timeout)
{
	DB_REP *db_rep;
	ENV *env;
	int row;

	env = dbenv->env;
	db_rep = env->rep_handle;
	DB_RET(__rep_check_configured(env, "DB_ENV->rep_set_timeout"));
	row = __rep_timeout_row(which);
	if (row >= 0 && __rep_timeouts[row].repmgr &&
	    __rep_is_base_app(db_rep)) {
		__db_errx(env, "%s %s", "DB_ENV->rep_set_timeout:",
    "cannot set Replication Manager timeout from base replication application");
		return (EINVAL);
	}
	if (row < 0) {
		__db_errx(env,
		    "Unknown timeout type argument to DB_ENV->rep_set_timeout");
		return (EINVAL);
	}
	*__rep_timeout_field(db_rep, row) = timeout;
	if (__rep_timeouts[row].repmgr)
		__rep_mark_repmgr_app(db_rep);
	return (__rep_config_sync(env));
}

static int
__rep_get_timeout_pp(DB_ENV *dbenv, int which, db_timeout_t *timeoutp)
{
	ENV *env;
	int row;

	env = dbenv->env;
	DB_RET(__rep_check_configured(env, "DB_ENV->rep_get_timeout"));
	if ((row = __rep_timeout_row(which)) < 0) {
		__db_errx(env,
		    "unknown timeout type argument to DB_ENV->rep_get_timeout");
		return (EINVAL);
	}
	*timeoutp = *__rep_timeout_field(env->rep_handle, row);
	return (0);
}

/* Microseconds as seconds and nanoseconds, and back. */
static void
__rep_us_to_ts(uint32_t us, db_timespec *tsp)
{
	tsp->tv_sec = us / US_PER_SEC;
	tsp->tv_nsec = (long)(us % US_PER_SEC) * NS_PER_US;
}

static uint32_t
__rep_ts_to_us(const db_timespec *tsp)
{
	return ((uint32_t)tsp->tv_sec * US_PER_SEC +
	    (uint32_t)(tsp->tv_nsec / NS_PER_US));
}

static int
__rep_set_request_pp(DB_ENV *dbenv, uint32_t min, uint32_t max)
{
	DB_REP *db_rep;
	ENV *env;

	env = dbenv->env;
	db_rep = env->rep_handle;
	DB_RET(__rep_check_configured(env, "DB_ENV->rep_set_request"));
	if (min == 0 || max < min) {
		__db_errx(env,
		    "DB_ENV->rep_set_request: Invalid min or max values");
		return (EINVAL);
	}
	__rep_us_to_ts(min, &db_rep->request_min);
	__rep_us_to_ts(max, &db_rep->request_max);
	return (__rep_config_sync(env));
}

static int
__rep_get_request_pp(DB_ENV *dbenv, uint32_t *minp, uint32_t *maxp)
{
	ENV *env;

	env = dbenv->env;
	DB_RET(__rep_check_configured(env, "DB_ENV->rep_get_request"));
	if (minp != NULL)
		*minp = __rep_ts_to_us(&env->rep_handle->request_min);
	if (maxp != NULL)
		*maxp = __rep_ts_to_us(&env->rep_handle->request_max);
	return (0);
}

static int
__rep_set_clockskew_pp(DB_ENV *dbenv, uint32_t fast, uint32_t slow)
{
	DB_REP *db_rep;
	ENV *env;

	env = dbenv->env;
	db_rep = env->rep_handle;
	DB_RET(__rep_check_configured(env, "DB_ENV->rep_set_clockskew"));
	if ((fast == 0) != (slow == 0)) {
		__db_errx(env, "DB_ENV->rep_set_clockskew: "
		    "Zero only valid for when used for both arguments");
		return (EINVAL);
	}
	if (fast < slow) {
		__db_errx(env, "DB_ENV->rep_set_clockskew: "
		    "slow_clock value is larger than fast_clock_value");
		return (EINVAL);
	}
	if (fast == 0)
		fast = slow = 1;
	db_rep->skew_fast = fast;
	db_rep->skew_slow = slow;
	return (__rep_config_sync(env));
}

static int
__rep_get_clockskew_pp(DB_ENV *dbenv, uint32_t *fastp, uint32_t *slowp)
{
	ENV *env;

	env = dbenv->env;
	DB_RET(__rep_check_configured(env, "DB_ENV->rep_get_clockskew"));
	if (fastp != NULL)
		*fastp = env->rep_handle->skew_fast;
	if (slowp != NULL)
		*slowp = env->rep_handle->skew_slow;
	return (0);
}

/*
 * __rep_lsn_key_compare --
 *	Order of the keys of the client bookkeeping database "__db.rep.db":
 *	control headers in host layout (__rep_control_args), whose LSN, file
 *	then offset, begins at byte 8; ascending LSN order.  A key too short
 *	to hold the LSN, which only a damaged file can give, sorts first.
 */
#define	REP_KEY_LSN_OFFSET	8

int
__rep_lsn_key_compare(DB *dbp, const DBT *a, const DBT *b)
{
	DB_LSN la, lb;

	(void)dbp;
	memset(&la, 0, sizeof(la));
	memset(&lb, 0, sizeof(lb));
	if (a->size >= REP_KEY_LSN_OFFSET + sizeof(DB_LSN))
		memcpy(&la, (const uint8_t *)a->data + REP_KEY_LSN_OFFSET,
		    sizeof(la));
	if (b->size >= REP_KEY_LSN_OFFSET + sizeof(DB_LSN))
		memcpy(&lb, (const uint8_t *)b->data + REP_KEY_LSN_OFFSET,
		    sizeof(lb));
	if (la.file != lb.file)
		return (la.file < lb.file ? -1 : 1);
	if (la.offset != lb.offset)
		return (la.offset < lb.offset ? -1 : 1);
	return (0);
}

/*
 * __rep_install_transport --
 *	Store the send function and this site's id; the replication manager
 *	installs its own transport through here too.
 */
int
__rep_install_transport(ENV *env, int eid, rep_send_fn f_send)
{
	DB_REP *db_rep;

	db_rep = env->rep_handle;
	db_rep->send = f_send;
	db_rep->eid = eid;
	return (0);
}

static int
__rep_set_transport_pp(DB_ENV *dbenv, int eid, int (*f_send)(DB_ENV *,
    const DBT *, const DBT *, const DB_LSN *, int, uint32_t))
{
	DB_REP *db_rep;
	ENV *env;

	env = dbenv->env;
	db_rep = env->rep_handle;
	DB_RET(__rep_check_configured(env, "DB_ENV->rep_set_transport"));
	if (__rep_is_repmgr_app(db_rep)) {
		__db_errx(env, "DB_ENV->rep_set_transport: "
		    "cannot call from Replication Manager application");
		return (EINVAL);
	}
	if (f_send == NULL) {
		__db_errx(env,
		    "DB_ENV->rep_set_transport: no send function specified");
		return (EINVAL);
	}
	if (eid < 0) {
		__db_errx(env, "DB_ENV->rep_set_transport: "
		    "eid must be greater than or equal to 0");
		return (EINVAL);
	}
	DB_RET(__rep_install_transport(env, eid, f_send));
	__rep_mark_base_app(db_rep);
	return (0);
}

/*
 * The operations of a replicated environment: without a replication
 * region each is refused before its arguments are looked at.
 */
static int
__rep_check_send(ENV *env, const char *name)
{
	if (env->rep_handle->send == NULL) {
		__db_errx(env, "%s: must be called after DB_ENV->rep_set_transport",
		    name);
		return (EINVAL);
	}
	return (0);
}

static int
__rep_elect_pp(DB_ENV *dbenv, uint32_t nsites, uint32_t nvotes, uint32_t flags)
{
	ENV *env;

	env = dbenv->env;
	DB_RET(__rep_check_region(env, "DB_ENV->rep_elect"));
	if (__rep_is_repmgr_app(env->rep_handle)) {
		__db_errx(env,
		    "DB_ENV->rep_elect: cannot call from Replication Manager application");
		return (EINVAL);
	}
	DB_RET(__rep_check_send(env, "DB_ENV->rep_elect"));
	if (FLD_ISSET(env->rep_handle->region->config_flags,
	    DB_REP_CONF_LEASE) && nsites != 0) {
		__db_errx(env,
		    "DB_ENV->rep_elect: nsites must be zero if leases configured");
		return (EINVAL);
	}
	return (__rep_elect_run(env, nsites, nvotes, flags));
}

static int
__rep_flush_pp(DB_ENV *dbenv)
{
	DB_LOGC *logc;
	DB_LSN lsn;
	DB_THREAD_INFO *ip;
	DBT rec;
	ENV *env;
	int ret;

	env = dbenv->env;
	DB_RET(__rep_check_region(env, "DB_ENV->rep_flush"));
	DB_RET(__rep_check_send(env, "DB_ENV->rep_flush"));
	DB_RET(__env_enter(env, &ip));
	if ((ret = __log_cursor_create(env, &logc)) == 0) {
		memset(&rec, 0, sizeof(rec));
		if ((ret = __logc_get_record(logc, &lsn, &rec, DB_LAST)) == 0)
			(void)__rep_send_message(env, DB_EID_BROADCAST,
			    REP_LOG, &lsn, &rec, 0, 0);
		DB_TRET(__logc_destroy(logc));
	}
	ENV_LEAVE(env, ip);
	return (ret);
}

static int
__rep_sync_pp(DB_ENV *dbenv, uint32_t flags)
{
	DB_LSN lsn;
	DB_THREAD_INFO *ip;
	ENV *env;
	REP *rep;
	int master, ret;

	(void)flags;
	env = dbenv->env;
	DB_RET(__rep_check_region(env, "DB_ENV->rep_sync"));
	DB_RET(__rep_check_send(env, "DB_ENV->rep_sync"));
	rep = env->rep_handle->region;
	DB_RET(__env_enter(env, &ip));
	ret = 0;
	if ((ret = MUTEX_LOCK(env, rep->bookkeeping_mtx)) != 0)
		goto out;
	lsn = rep->verify_lsn;
	if ((ret = MUTEX_UNLOCK(env, rep->bookkeeping_mtx)) != 0 ||
	    (ret = __rep_region_lock(env, rep)) != 0)
		goto out;
	master = rep->master_id;
	if (master == DB_EID_INVALID) {
		if ((ret = __rep_region_unlock(env, rep)) == 0)
			(void)__rep_send_message(env, DB_EID_BROADCAST,
			    REP_MASTER_REQ, NULL, NULL, 0, 0);
		goto out;
	}
	if (!F_ISSET(rep, REP_F_DELAY)) {
		ret = __rep_region_unlock(env, rep);
		goto out;
	}
	F_CLR(rep, REP_F_DELAY);
	if (!IS_ZERO_LSN(lsn) ||
	    !FLD_ISSET(rep->config_flags, DB_REP_CONF_NOAUTOINIT)) {
		if ((ret = __rep_region_unlock(env, rep)) != 0)
			goto out;
		if (!IS_ZERO_LSN(lsn))
			(void)__rep_send_message(env, master, REP_VERIFY_REQ,
			    &lsn, NULL, 0, DB_REP_ANYWHERE);
		else
			(void)__rep_send_message(env, master, REP_UPDATE_REQ,
			    NULL, NULL, 0, 0);
		goto out;
	}
	F_CLR(rep, REP_F_NOARCHIVE | REP_F_READY_API | REP_F_READY_OP |
	    REP_F_RECOVER_MASK);
	if ((ret = __rep_region_unlock(env, rep)) == 0)
		ret = DB_REP_JOIN_FAILURE;
out:	ENV_LEAVE(env, ip);
	return (ret);
}

static int
__rep_start_pp(DB_ENV *dbenv, DBT *dbt, uint32_t flags)
{
	ENV *env;
	uint32_t role;

	env = dbenv->env;
	DB_RET(__rep_check_region(env, "DB_ENV->rep_start"));
	if (__rep_is_repmgr_app(env->rep_handle)) {
		__db_errx(env,
		    "DB_ENV->rep_start: cannot call from Replication Manager application");
		return (EINVAL);
	}
	role = flags & (DB_REP_CLIENT | DB_REP_MASTER);
	if (role != DB_REP_CLIENT && role != DB_REP_MASTER) {
		__db_errx(env,
		    "DB_ENV->rep_start: must specify DB_REP_CLIENT or DB_REP_MASTER");
		return (EINVAL);
	}
	DB_RET(__rep_check_send(env, "DB_ENV->rep_start"));
	return (__rep_start_int(env, dbt, flags));
}

static int
__rep_process_message_pp(DB_ENV *dbenv, DBT *control, DBT *rec, int eid,
    DB_LSN *ret_lsnp)
{
	ENV *env;
	REP *rep;
	int ret;

	env = dbenv->env;
	DB_RET(__rep_check_region(env, "DB_ENV->rep_process_message"));
	if (__rep_is_repmgr_app(env->rep_handle)) {
		__db_errx(env, "%s %s", "DB_ENV->rep_process_message:",
		    "cannot call from Replication Manager application");
		return (EINVAL);
	}
	if (control == NULL || control->size == 0) {
		__db_errx(env,
	    "DB_ENV->rep_process_message: control argument must be specified");
		return (EINVAL);
	}
	rep = env->rep_handle->region;
	if (!F_ISSET(rep, REP_F_MASTER | REP_F_CLIENT)) {
		__db_errx(env,
		    "Environment not configured as replication master or client");
		return (EINVAL);
	}
	if ((ret = __dbt_usercopy(env, control)) != 0 ||
	    (rec != NULL && (ret = __dbt_usercopy(env, rec)) != 0)) {
		__dbt_userfree(env, control, rec, NULL);
		__db_errx(env,
		    "DB_ENV->rep_process_message: error retrieving DBT contents");
		return (ret);
	}
	return (__rep_dispatch_message(env, control, rec, eid, ret_lsnp));
}

static int
__rep_stat_pp(DB_ENV *dbenv, DB_REP_STAT **statp, uint32_t flags)
{
	ENV *env;

	env = dbenv->env;
	if (!__rep_configured(env))
		return (__env_subsystem_missing_error(env, "DB_ENV->rep_stat",
		    DB_INIT_REP));
	return (__rep_stat_int(env, statp, flags));
}

static int
__rep_stat_print_pp(DB_ENV *dbenv, uint32_t flags)
{
	ENV *env;

	env = dbenv->env;
	if (!__rep_configured(env))
		return (__env_subsystem_missing_error(env,
		    "DB_ENV->rep_stat_print", DB_INIT_REP));
	return (__rep_stat_print_int(env, flags));
}

void
__rep_dbenv_methods(DB_ENV *dbenv)
{
	dbenv->rep_elect = __rep_elect_pp;
	dbenv->rep_flush = __rep_flush_pp;
	dbenv->rep_get_clockskew = __rep_get_clockskew_pp;
	dbenv->rep_get_config = __rep_get_config_pp;
	dbenv->rep_get_limit = __rep_get_limit_pp;
	dbenv->rep_get_nsites = __rep_get_nsites_pp;
	dbenv->rep_get_priority = __rep_get_priority_pp;
	dbenv->rep_get_request = __rep_get_request_pp;
	dbenv->rep_get_timeout = __rep_get_timeout_pp;
	dbenv->rep_process_message = __rep_process_message_pp;
	dbenv->rep_set_clockskew = __rep_set_clockskew_pp;
	dbenv->rep_set_config = __rep_set_config_pp;
	dbenv->rep_set_limit = __rep_set_limit_pp;
	dbenv->rep_set_nsites = __rep_set_nsites_pp;
	dbenv->rep_set_priority = __rep_set_priority_pp;
	dbenv->rep_set_request = __rep_set_request_pp;
	dbenv->rep_set_timeout = __rep_set_timeout_pp;
	dbenv->rep_set_transport = __rep_set_transport_pp;
	dbenv->rep_start = __rep_start_pp;
	dbenv->rep_stat = __rep_stat_pp;
	dbenv->rep_stat_print = __rep_stat_print_pp;
	dbenv->rep_sync = __rep_sync_pp;
}
