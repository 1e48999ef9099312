/*
 * rep/rep_method.cpp --
 *	Replication as the environment sees it, before replication is built:
 *	no per-process replication handle exists (rep_handle stays NULL), so
 *	no environment is replicated; the gates pass, the region calls do
 *	nothing and the replication operations report that the environment
 *	is not configured for replication.
 */
#include "kdb_int.h"

int
__rep_handle_create(DB_ENV *dbenv)
{
	dbenv->env->rep_handle = NULL;
	return (0);
}

void
__rep_handle_destroy(DB_ENV *dbenv)
{
	dbenv->env->rep_handle = NULL;
}

int
__rep_region_attach(ENV *env)
{
	(void)env;
	return (0);
}

int
__rep_region_detach(ENV *env)
{
	(void)env;
	return (0);
}

int
__rep_close_handles(ENV *env)
{
	(void)env;
	return (0);
}

int
__rep_init_cleanup(ENV *env)
{
	(void)env;
	return (0);
}

int
__rep_api_enter_env(ENV *env, int checklock)
{
	(void)env;
	(void)checklock;
	return (0);
}

int
__rep_api_leave(ENV *env)
{
	(void)env;
	return (0);
}

int
__rep_stat_print(ENV *env, uint32_t flags)
{
	(void)env;
	(void)flags;
	return (0);
}

/* Whether the environment is replicated: its replication region has flags. */
int
__rep_is_replicated(ENV *env)
{
	return (env->rep_handle != NULL);
}

/* The operation gate; no lockout exists without replication. */
int
__op_rep_enter(ENV *env)
{
	(void)env;
	return (0);
}

int
__op_rep_leave(ENV *env)
{
	(void)env;
	return (0);
}

/* Replication is configured once a handle with a region exists. */
int
__rep_configured(ENV *env)
{
	return (env->rep_handle != NULL);
}

/* Only a replication client receives pages. */
int
__rep_client_page_recovery(ENV *env)
{
	(void)env;
	return (0);
}

#define	REP_MISSING(name)						\
	__env_subsystem_missing_error(dbenv->env, "DB_ENV->" name, DB_INIT_REP)

static int
__rep_elect_pp(DB_ENV *dbenv, uint32_t nsites, uint32_t nvotes, uint32_t flags)
{
	(void)nsites; (void)nvotes; (void)flags;
	return (REP_MISSING("rep_elect"));
}

static int
__rep_flush_pp(DB_ENV *dbenv)
{
	return (REP_MISSING("rep_flush"));
}

static int
__rep_get_pair(DB_ENV *dbenv, uint32_t *ap, uint32_t *bp)
{
	(void)ap; (void)bp;
	return (REP_MISSING("rep_get"));
}

static int
__rep_set_pair(DB_ENV *dbenv, uint32_t a, uint32_t b)
{
	(void)a; (void)b;
	return (REP_MISSING("rep_set"));
}

static int
__rep_get_one(DB_ENV *dbenv, uint32_t *ap)
{
	(void)ap;
	return (REP_MISSING("rep_get"));
}

static int
__rep_set_one(DB_ENV *dbenv, uint32_t a)
{
	(void)a;
	return (REP_MISSING("rep_set"));
}

static int
__rep_get_config_pp(DB_ENV *dbenv, uint32_t which, int *onp)
{
	(void)which; (void)onp;
	return (REP_MISSING("rep_get_config"));
}

static int
__rep_set_config_pp(DB_ENV *dbenv, uint32_t which, int on)
{
	(void)which; (void)on;
	return (REP_MISSING("rep_set_config"));
}

static int
__rep_get_timeout_pp(DB_ENV *dbenv, int which, uint32_t *timeoutp)
{
	(void)which; (void)timeoutp;
	return (REP_MISSING("rep_get_timeout"));
}

static int
__rep_set_timeout_pp(DB_ENV *dbenv, int which, db_timeout_t timeout)
{
	(void)which; (void)timeout;
	return (REP_MISSING("rep_set_timeout"));
}

static int
__rep_process_message_pp(DB_ENV *dbenv, DBT *control, DBT *rec, int eid,
    DB_LSN *ret_lsnp)
{
	(void)control; (void)rec; (void)eid; (void)ret_lsnp;
	return (REP_MISSING("rep_process_message"));
}

static int
__rep_set_transport_pp(DB_ENV *dbenv, int eid, int (*f_send)(DB_ENV *,
    const DBT *, const DBT *, const DB_LSN *, int, uint32_t))
{
	(void)eid; (void)f_send;
	return (REP_MISSING("rep_set_transport"));
}

static int
__rep_start_pp(DB_ENV *dbenv, DBT *dbt, uint32_t flags)
{
	(void)dbt; (void)flags;
	return (REP_MISSING("rep_start"));
}

static int
__rep_stat_pp(DB_ENV *dbenv, DB_REP_STAT **statp, uint32_t flags)
{
	(void)statp; (void)flags;
	return (REP_MISSING("rep_stat"));
}

static int
__rep_flags_pp(DB_ENV *dbenv, uint32_t flags)
{
	(void)flags;
	return (REP_MISSING("rep_sync"));
}

void
__rep_dbenv_methods(DB_ENV *dbenv)
{
	dbenv->rep_elect = __rep_elect_pp;
	dbenv->rep_flush = __rep_flush_pp;
	dbenv->rep_get_clockskew = __rep_get_pair;
	dbenv->rep_get_config = __rep_get_config_pp;
	dbenv->rep_get_limit = __rep_get_pair;
	dbenv->rep_get_nsites = __rep_get_one;
	dbenv->rep_get_priority = __rep_get_one;
	dbenv->rep_get_request = __rep_get_pair;
	dbenv->rep_get_timeout = __rep_get_timeout_pp;
	dbenv->rep_process_message = __rep_process_message_pp;
	dbenv->rep_set_clockskew = __rep_set_pair;
	dbenv->rep_set_config = __rep_set_config_pp;
	dbenv->rep_set_limit = __rep_set_pair;
	dbenv->rep_set_nsites = __rep_set_one;
	dbenv->rep_set_priority = __rep_set_one;
	dbenv->rep_set_request = __rep_set_pair;
	dbenv->rep_set_timeout = __rep_set_timeout_pp;
	dbenv->rep_set_transport = __rep_set_transport_pp;
	dbenv->rep_start = __rep_start_pp;
	dbenv->rep_stat = __rep_stat_pp;
	dbenv->rep_stat_print = __rep_flags_pp;
	dbenv->rep_sync = __rep_flags_pp;
}
