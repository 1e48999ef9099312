/*
 * env/env_recover.cpp --
 *	The recovery driver's entry points as environment open calls them.
 *	With no log to read yet, building the dispatch tables and running
 *	recovery both succeed at once; the log part of the engine fills them
 *	in.
 */
#include "kdb_int.h"

int
__env_recovery_table_init(ENV *env)
{
	/* The handlers built so far: the transaction records'. */
	return (__txn_register_recovery(env, &env->recover_table[0]));
}

int
__env_recovery_run(ENV *env, DB_THREAD_INFO *ip, DB_LSN *max_lsn, int update,
    uint32_t flags)
{
	(void)env; (void)ip; (void)max_lsn; (void)update; (void)flags;
	return (0);
}
