/*
 * db/handle/db_method_env.cpp --
 *	The database layer's operations in the environment method table.
 */
#include "kdb_int.h"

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
	dbenv->cdsgroup_begin = __cdsgroup_begin_pp;
	dbenv->dbremove = __env_dbremove_pp;
	dbenv->dbrename = __env_dbrename_pp;
	dbenv->fileid_reset = __env_fileid_reset_pp;
	dbenv->lsn_reset = __env_lsn_reset_pp;
	dbenv->is_bigendian = __db_isbigendian;
	dbenv->dbt_print = __db_dbt_print;
}
