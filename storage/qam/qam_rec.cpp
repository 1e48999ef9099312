/*
 * qam/qam_rec.cpp --
 *	The log records of queue databases (layouts in qam/qam.h): their
 *	writers and readers as field tables of the shared record form.  No
 *	queue record carries a page image, so every writer is a plain one.
 */
#include "kdb_int.h"

#define	QAM_RECORDS(R)							\
	R(__qam, del, DB___qam_del, QAM_DEL_ARGS, QAM_DEL_FIELDS,	\
	    PUT, __db_rec_put_page)					\
	R(__qam, add, DB___qam_add, QAM_ADD_ARGS, QAM_ADD_FIELDS,	\
	    PUT, __db_rec_put_page)					\
	R(__qam, delext, DB___qam_delext, QAM_DELEXT_ARGS,		\
	    QAM_DELEXT_FIELDS, PUT, __db_rec_put_page)			\
	R(__qam, incfirst, DB___qam_incfirst, QAM_INCFIRST_ARGS,	\
	    QAM_INCFIRST_FIELDS, PUT, __db_rec_put_page)		\
	R(__qam, mvptr, DB___qam_mvptr, QAM_MVPTR_ARGS, QAM_MVPTR_FIELDS, \
	    PUT, __db_rec_put_page)
LOGREC_RECORDS(QAM_RECORDS)
