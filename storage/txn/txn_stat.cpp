/*
 * txn/txn_stat.cpp --
 *	DB_ENV->txn_stat and DB_ENV->txn_stat_print.
 */
#include "kdb_int.h"

int
__txn_stat_pp(DB_ENV *dbenv, DB_TXN_STAT **statp, uint32_t flags)
{
	(void)flags;
	*statp = NULL;
	return (__env_subsystem_missing_error(dbenv->env,
	    "DB_ENV->txn_stat", DB_INIT_TXN));
}

int
__txn_stat_print_pp(DB_ENV *dbenv, uint32_t flags)
{
	(void)flags;
	return (__env_subsystem_missing_error(dbenv->env,
	    "DB_ENV->txn_stat_print", DB_INIT_TXN));
}

int
__txn_print_stats(ENV *env, uint32_t flags)
{
	(void)env;
	(void)flags;
	return (0);
}
