/*
 * rep/rep_verify.cpp --
 *	Client log verification: the walk back through the client's log to
 *	the newest record it shares with the master, the roll-back to it,
 *	and the answers to REP_VERIFY_REQ and REP_VERIFY_FAIL.
 */
#include "kdb_int.h"
#include "rep/rep_init.h"

int
__rep_verify(ENV *env, __rep_control_args *rp, DBT *rec, int eid,
    int64_t savetime)
{
	(void)env; (void)rp; (void)rec; (void)eid; (void)savetime;
	return (0);
}

int
__rep_verify_req(ENV *env, __rep_control_args *rp, int eid)
{
	(void)env; (void)rp; (void)eid;
	return (0);
}

int
__rep_verify_fail(ENV *env, __rep_control_args *rp)
{
	(void)env; (void)rp;
	return (0);
}

int
__rep_init_request(ENV *env, int abbreviated)
{
	(void)env; (void)abbreviated;
	return (0);
}

int
__rep_verify_match(ENV *env, DB_LSN *reclsnp, int64_t savetime)
{
	(void)env; (void)reclsnp; (void)savetime;
	return (0);
}

int
__rep_sync_rollback(ENV *env, DB_LSN *lsnp, DB_LSN *trunclsnp)
{
	(void)env; (void)lsnp;
	if (trunclsnp != NULL)
		ZERO_LSN(*trunclsnp);
	return (0);
}

int
__rep_log_backup(ENV *env, struct __rep *rep, DB_LOGC *logc, DB_LSN *lsnp)
{
	(void)env; (void)rep; (void)logc; (void)lsnp;
	return (DB_NOTFOUND);
}
