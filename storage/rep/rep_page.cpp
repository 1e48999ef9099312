/*
 * rep/rep_page.cpp --
 *	Internal initialisation, client page transfer: pages received and
 *	written file by file, the page database "__db.reppg.db", holes
 *	re-requested, queue ranges and the move to the next file.
 */
#include "kdb_int.h"
#include "rep/rep_init.h"

int
__rep_page_receive(ENV *env, DB_THREAD_INFO *ip, int eid,
    __rep_control_args *rp, DBT *rec)
{
	(void)env; (void)ip; (void)eid; (void)rp; (void)rec;
	return (0);
}

int
rep_bulk_page(ENV *env, DB_THREAD_INFO *ip, int eid, __rep_control_args *rp,
    DBT *rec)
{
	(void)env; (void)ip; (void)eid; (void)rp; (void)rec;
	return (0);
}

int
page_fail(ENV *env, DB_THREAD_INFO *ip, int eid, __rep_control_args *rp,
    DBT *rec)
{
	(void)env; (void)ip; (void)eid; (void)rp; (void)rec;
	return (0);
}

int
rep_write_page(ENV *env, DB_THREAD_INFO *ip, struct __rep *rep,
    __rep_fileinfo_args *msgfp)
{
	(void)env; (void)ip; (void)rep; (void)msgfp;
	return (EINVAL);
}

int
__rep_page_gap(ENV *env, struct __rep *rep, __rep_fileinfo_args *msgfp,
    uint32_t type)
{
	(void)env; (void)rep; (void)msgfp; (void)type;
	return (0);
}

int
__rep_filedone(ENV *env, DB_THREAD_INFO *ip, int eid, struct __rep *rep,
    __rep_fileinfo_args *msgfp, uint32_t type)
{
	(void)env; (void)ip; (void)eid; (void)rep; (void)msgfp; (void)type;
	return (0);
}

int
__rep_queue_filedone(ENV *env, DB_THREAD_INFO *ip, struct __rep *rep,
    __rep_fileinfo_args *rfp)
{
	(void)env; (void)ip; (void)rep; (void)rfp;
	return (REP_FILE_DONE);
}

int
__rep_nextfile(ENV *env, int eid, struct __rep *rep)
{
	(void)env; (void)eid; (void)rep;
	return (0);
}

int
__rep_page_gap_request(ENV *env, struct __rep *rep,
    __rep_fileinfo_args *reqfp, uint32_t gapflags)
{
	(void)env; (void)rep; (void)reqfp; (void)gapflags;
	return (0);
}

int
__rep_fileinfo_copy(ENV *env, const __rep_fileinfo_args *rfp,
    __rep_fileinfo_args **copyp)
{
	(void)env; (void)rfp;
	*copyp = NULL;
	return (EINVAL);
}
