/*
 * repmgr/repmgr_method.cpp --
 *	The replication manager as the environment sees it, before it is
 *	built: no threads to stop, no listener to check, and operations that
 *	report that the environment is not configured for replication.
 */
#include "kdb_int.h"

int
__repmgr_shutdown(ENV *env)
{
	(void)env;
	return (0);
}

int
__repmgr_check_listener(ENV *env)
{
	(void)env;
	return (0);
}

#define	REPMGR_MISSING(name)						\
	__env_subsystem_missing_error(dbenv->env, "DB_ENV->" name, DB_INIT_REP)

static int
__repmgr_add_remote_site_pp(DB_ENV *dbenv, const char *host, unsigned int port,
    int *eidp, uint32_t flags)
{
	(void)host; (void)port; (void)eidp; (void)flags;
	return (REPMGR_MISSING("repmgr_add_remote_site"));
}

static int
__repmgr_get_ack_policy_pp(DB_ENV *dbenv, int *policyp)
{
	(void)policyp;
	return (REPMGR_MISSING("repmgr_get_ack_policy"));
}

static int
__repmgr_set_ack_policy_pp(DB_ENV *dbenv, int policy)
{
	(void)policy;
	return (REPMGR_MISSING("repmgr_set_ack_policy"));
}

static int
__repmgr_set_local_site_pp(DB_ENV *dbenv, const char *host, unsigned int port,
    uint32_t flags)
{
	(void)host; (void)port; (void)flags;
	return (REPMGR_MISSING("repmgr_set_local_site"));
}

static int
__repmgr_site_list_pp(DB_ENV *dbenv, unsigned int *countp,
    DB_REPMGR_SITE **listp)
{
	(void)countp; (void)listp;
	return (REPMGR_MISSING("repmgr_site_list"));
}

static int
__repmgr_start_pp(DB_ENV *dbenv, int nthreads, uint32_t flags)
{
	(void)nthreads; (void)flags;
	return (REPMGR_MISSING("repmgr_start"));
}

static int
__repmgr_stat_pp(DB_ENV *dbenv, DB_REPMGR_STAT **statp, uint32_t flags)
{
	(void)statp; (void)flags;
	return (REPMGR_MISSING("repmgr_stat"));
}

static int
__repmgr_stat_print_pp(DB_ENV *dbenv, uint32_t flags)
{
	(void)flags;
	return (REPMGR_MISSING("repmgr_stat_print"));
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
