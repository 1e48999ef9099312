/*
 * hash/hash_rec.cpp --
 *	The log records of hash databases (layouts in hash/hash_rec.h): their
 *	writers and readers as field tables of the shared record form.
 *	Page images go to the log little-endian, as the generic records'.
 */
#include "kdb_int.h"

/*
 * Every record type, the old forms (no writer) after the current ones.
 * Every writer's LSN is the changed page's: a change not logged at all
 * hands back the not-logged LSN.
 */
#define	HAM_RECORDS(R)							\
	R(__ham, insdel, DB___ham_insdel, HAM_INSDEL_ARGS,		\
	    HAM_INSDEL_FIELDS, PUT, __db_rec_put_page)			\
	R(__ham, newpage, DB___ham_newpage, HAM_NEWPAGE_ARGS,		\
	    HAM_NEWPAGE_FIELDS, PUT, __db_rec_put_page)			\
	R(__ham, splitdata, DB___ham_splitdata, HAM_SPLITDATA_ARGS,	\
	    HAM_SPLITDATA_FIELDS, IMAGE, __db_rec_put_page_image,	\
	    &a.pageimage, NULL)						\
	R(__ham, replace, DB___ham_replace, HAM_REPLACE_ARGS,		\
	    HAM_REPLACE_FIELDS, PUT, __db_rec_put_page)			\
	R(__ham, copypage, DB___ham_copypage, HAM_COPYPAGE_ARGS,	\
	    HAM_COPYPAGE_FIELDS, IMAGE, __db_rec_put_page_image, &a.page, \
	    NULL)							\
	R(__ham, metagroup, DB___ham_metagroup, HAM_METAGROUP_ARGS,	\
	    HAM_METAGROUP_FIELDS, PUT, __db_rec_put_page)		\
	R(__ham, groupalloc, DB___ham_groupalloc, HAM_GROUPALLOC_ARGS,	\
	    HAM_GROUPALLOC_FIELDS, PUT, __db_rec_put_page)		\
	R(__ham, curadj, DB___ham_curadj, HAM_CURADJ_ARGS,		\
	    HAM_CURADJ_FIELDS, PUT, __db_rec_put_page)			\
	R(__ham, chgpg, DB___ham_chgpg, HAM_CHGPG_ARGS, HAM_CHGPG_FIELDS, \
	    PUT, __db_rec_put_page)					\
	R(__ham, metagroup_42, DB___ham_metagroup, HAM_METAGROUP_42_ARGS, \
	    HAM_METAGROUP_42_FIELDS, NONE)				\
	R(__ham, groupalloc_42, DB___ham_groupalloc,			\
	    HAM_GROUPALLOC_42_ARGS, HAM_GROUPALLOC_42_FIELDS, NONE)
LOGREC_RECORDS(HAM_RECORDS)
