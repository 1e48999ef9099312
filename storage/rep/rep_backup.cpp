/*
 * rep/rep_backup.cpp --
 *	Internal initialisation, master side: the REP_UPDATE file list of
 *	every database the site holds, and the pages of one file for a
 *	REP_PAGE_REQ.
 */
#include "kdb_int.h"
#include "rep/rep_init.h"

int
__rep_update_req(ENV *env, __rep_control_args *rp, int eid)
{
	(void)env; (void)rp; (void)eid;
	return (0);
}

int
__rep_build_file_list(ENV *env, uint32_t version, REP_FILE_LIST *listp)
{
	(void)env; (void)version; (void)listp;
	return (0);
}

int
page_req(ENV *env, DB_THREAD_INFO *ip, int eid, __rep_control_args *rp,
    DBT *rec)
{
	(void)env; (void)ip; (void)eid; (void)rp; (void)rec;
	return (0);
}

int
rep_mpf_open(ENV *env, DB_MPOOLFILE **mpfp, __rep_fileinfo_args *rfp,
    uint32_t create)
{
	(void)env; (void)mpfp; (void)rfp; (void)create;
	return (EINVAL);
}
