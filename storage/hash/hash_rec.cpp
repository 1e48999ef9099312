/*
 * hash/hash_rec.cpp --
 *	The log records of hash databases (layouts in hash/hash_rec.h): their
 *	writers and readers as field tables of the shared record form.
 *	Page images go to the log little-endian, as the generic records'.
 */
#include "kdb_int.h"

/* Every record type, the old forms after the current ones. */
#define	HAM_RECORDS(R)							\
	R(__ham, insdel, DB___ham_insdel, HAM_INSDEL_ARGS,		\
	    HAM_INSDEL_FIELDS)						\
	R(__ham, newpage, DB___ham_newpage, HAM_NEWPAGE_ARGS,		\
	    HAM_NEWPAGE_FIELDS)						\
	R(__ham, splitdata, DB___ham_splitdata, HAM_SPLITDATA_ARGS,	\
	    HAM_SPLITDATA_FIELDS)					\
	R(__ham, replace, DB___ham_replace, HAM_REPLACE_ARGS,		\
	    HAM_REPLACE_FIELDS)						\
	R(__ham, copypage, DB___ham_copypage, HAM_COPYPAGE_ARGS,	\
	    HAM_COPYPAGE_FIELDS)					\
	R(__ham, metagroup, DB___ham_metagroup, HAM_METAGROUP_ARGS,	\
	    HAM_METAGROUP_FIELDS)					\
	R(__ham, groupalloc, DB___ham_groupalloc, HAM_GROUPALLOC_ARGS,	\
	    HAM_GROUPALLOC_FIELDS)					\
	R(__ham, curadj, DB___ham_curadj, HAM_CURADJ_ARGS,		\
	    HAM_CURADJ_FIELDS)						\
	R(__ham, chgpg, DB___ham_chgpg, HAM_CHGPG_ARGS, HAM_CHGPG_FIELDS) \
	R(__ham, metagroup_42, DB___ham_metagroup, HAM_METAGROUP_42_ARGS, \
	    HAM_METAGROUP_42_FIELDS)					\
	R(__ham, groupalloc_42, DB___ham_groupalloc,			\
	    HAM_GROUPALLOC_42_ARGS, HAM_GROUPALLOC_42_FIELDS)
LOGREC_RECORDS(HAM_RECORDS)

LOGREC_PUT_WRITER(__ham_insdel_write, HAM_INSDEL_ARGS, HAM_INSDEL_FIELDS,
    __db_rec_put_page, __ham_insdel_desc)

LOGREC_PUT_WRITER(__ham_newpage_write, HAM_NEWPAGE_ARGS, HAM_NEWPAGE_FIELDS,
    __db_rec_put_page, __ham_newpage_desc)

LOGREC_IMAGE_WRITER(__ham_splitdata_write, HAM_SPLITDATA_ARGS,
    HAM_SPLITDATA_FIELDS, __db_rec_put_page_image, __ham_splitdata_desc,
    &a.pageimage, NULL)

LOGREC_PUT_WRITER(__ham_replace_write, HAM_REPLACE_ARGS, HAM_REPLACE_FIELDS,
    __db_rec_put_page, __ham_replace_desc)

LOGREC_IMAGE_WRITER(__ham_copypage_write, HAM_COPYPAGE_ARGS,
    HAM_COPYPAGE_FIELDS, __db_rec_put_page_image, __ham_copypage_desc,
    &a.page, NULL)

LOGREC_PUT_WRITER(__ham_metagroup_write, HAM_METAGROUP_ARGS,
    HAM_METAGROUP_FIELDS,
    __db_rec_put_page, __ham_metagroup_desc)

LOGREC_PUT_WRITER(__ham_groupalloc_write, HAM_GROUPALLOC_ARGS,
    HAM_GROUPALLOC_FIELDS,
    __db_rec_put_page, __ham_groupalloc_desc)

LOGREC_PUT_WRITER(__ham_curadj_write, HAM_CURADJ_ARGS, HAM_CURADJ_FIELDS,
    __db_rec_put_page, __ham_curadj_desc)

LOGREC_PUT_WRITER(__ham_chgpg_write, HAM_CHGPG_ARGS, HAM_CHGPG_FIELDS,
    __db_rec_put_page, __ham_chgpg_desc)
