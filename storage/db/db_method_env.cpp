/*
 * db/db_method_env.cpp --
 *	The database layer's operations in the environment method table.
 *	Databases need the cache; until the database layer is built these
 *	report that the environment is not configured for it.
 */
#include "kdb_int.h"
#include "db/db_ops.h"

#define	DB_MISSING(name)						\
	__env_subsystem_missing_error(dbenv->env, "DB_ENV->" name,	\
	    DB_INIT_MPOOL)

static int
__db_cdsgroup_begin_pp(DB_ENV *dbenv, DB_TXN **txnpp)
{
	*txnpp = NULL;
	return (DB_MISSING("cdsgroup_begin"));
}

/*
 * __db_env_dblist_report --
 *	Name every DB handle on the environment's list ("Open database
 *	handle: file/database").  No DB handles exist before the database
 *	layer is built, so there is nothing to name yet.
 */
void
__db_env_dblist_report(ENV *env)
{
	(void)env;
}

void
__db_dbenv_methods(DB_ENV *dbenv)
{
	dbenv->cdsgroup_begin = __db_cdsgroup_begin_pp;
	dbenv->dbremove = __env_dbremove_pp;
	dbenv->dbrename = __env_dbrename_pp;
	dbenv->fileid_reset = __env_fileid_reset_pp;
	dbenv->lsn_reset = __env_lsn_reset_pp;
	dbenv->is_bigendian = __db_isbigendian;
	dbenv->dbt_print = __db_dbt_print;
}
