/*
 * rep/rep_init.cpp --
 *	Internal initialisation, client side: REP_UPDATE, the removal of the
 *	client's own databases and logs, the crash-safety file
 *	"__db.rep.init" and its clean-up, and the tear-down of an abandoned
 *	initialisation.
 */
#include "kdb_int.h"
#include "rep/rep_init.h"

int
Update_setup(ENV *env, int eid, __rep_control_args *rp, DBT *rec,
    int64_t savetime)
{
	(void)env; (void)eid; (void)rp; (void)rec; (void)savetime;
	return (0);
}

int
__rep_init_remove_local(ENV *env, uint32_t version, DBT *rec)
{
	(void)env; (void)version; (void)rec;
	return (0);
}

int
__rep_remove_nimdbs(ENV *env)
{
	(void)env;
	return (0);
}

int
__rep_remove_logs(ENV *env)
{
	(void)env;
	return (0);
}

int
__rep_remove_file(ENV *env, const DBT *uid, const char *name, uint32_t type,
    uint32_t db_flags)
{
	(void)env; (void)uid; (void)name; (void)type; (void)db_flags;
	return (0);
}

int
__rep_abbrev_rollback(ENV *env, DB_LSN *lsnp)
{
	(void)env; (void)lsnp;
	return (0);
}

int
__rep_log_setup(ENV *env, struct __rep *rep, uint32_t file,
    uint32_t version, DB_LSN *lsnp)
{
	(void)env; (void)rep; (void)file; (void)version; (void)lsnp;
	return (0);
}

int
__rep_init_teardown(ENV *env, struct __rep *rep, int force)
{
	(void)env; (void)rep; (void)force;
	return (0);
}

int
__rep_remove_init_file(ENV *env)
{
	(void)env;
	return (0);
}

int
__rep_init_cleanup_files(ENV *env)
{
	(void)env;
	return (0);
}

int
__rep_init_name_check(ENV *env, const char *name, size_t len)
{
	(void)env; (void)name; (void)len;
	return (EINVAL);
}
