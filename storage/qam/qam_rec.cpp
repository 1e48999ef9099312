/*
 * qam/qam_rec.cpp --
 *	The log records of queue databases (layouts in qam/qam.h): their
 *	writers and readers as field tables of the shared record form.  No
 *	queue record carries a page image, so every writer is a plain one.
 */
#include "kdb_int.h"

#define	QAM_RECORDS(R)							\
	R(__qam, del, DB___qam_del, QAM_DEL_ARGS, QAM_DEL_FIELDS)	\
	R(__qam, add, DB___qam_add, QAM_ADD_ARGS, QAM_ADD_FIELDS)	\
	R(__qam, delext, DB___qam_delext, QAM_DELEXT_ARGS,		\
	    QAM_DELEXT_FIELDS)						\
	R(__qam, incfirst, DB___qam_incfirst, QAM_INCFIRST_ARGS,	\
	    QAM_INCFIRST_FIELDS)					\
	R(__qam, mvptr, DB___qam_mvptr, QAM_MVPTR_ARGS, QAM_MVPTR_FIELDS)
LOGREC_RECORDS(QAM_RECORDS)

LOGREC_PUT_WRITER(__qam_del_write, QAM_DEL_ARGS, QAM_DEL_FIELDS,
    __db_rec_put_page, __qam_del_desc)

LOGREC_PUT_WRITER(__qam_delext_write, QAM_DELEXT_ARGS, QAM_DELEXT_FIELDS,
    __db_rec_put_page, __qam_delext_desc)

LOGREC_PUT_WRITER(__qam_add_write, QAM_ADD_ARGS, QAM_ADD_FIELDS,
    __db_rec_put_page, __qam_add_desc)

LOGREC_PUT_WRITER(__qam_incfirst_write, QAM_INCFIRST_ARGS,
    QAM_INCFIRST_FIELDS, __db_rec_put_page, __qam_incfirst_desc)

LOGREC_PUT_WRITER(__qam_mvptr_write, QAM_MVPTR_ARGS, QAM_MVPTR_FIELDS,
    __db_rec_put_page, __qam_mvptr_desc)
