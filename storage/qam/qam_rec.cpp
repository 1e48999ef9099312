/*
 * qam/qam_rec.cpp --
 *	The log records of queue databases (layouts in qam/qam.h): their
 *	writers and readers as field tables of the shared record form.  No
 *	queue record carries a page image, so every writer is a plain one.
 */
#include "kdb_int.h"

#define	DESC(x, type, st, fields)					\
	const LOGREC_DESC __qam_##x##_desc = LOGREC_DESC_OF(type,	\
	    "__qam_" #x, st, __qam_##fields##_fields)

LOGREC_FIELDS(__qam_del_fields, QAM_DEL_ARGS, QAM_DEL_FIELDS);
LOGREC_FIELDS(__qam_delext_fields, QAM_DELEXT_ARGS, QAM_DELEXT_FIELDS);
LOGREC_FIELDS(__qam_add_fields, QAM_ADD_ARGS, QAM_ADD_FIELDS);
LOGREC_FIELDS(__qam_incfirst_fields, QAM_INCFIRST_ARGS,
    QAM_INCFIRST_FIELDS);
LOGREC_FIELDS(__qam_mvptr_fields, QAM_MVPTR_ARGS, QAM_MVPTR_FIELDS);

DESC(del, DB___qam_del, QAM_DEL_ARGS, del);
DESC(add, DB___qam_add, QAM_ADD_ARGS, add);
DESC(delext, DB___qam_delext, QAM_DELEXT_ARGS, delext);
DESC(incfirst, DB___qam_incfirst, QAM_INCFIRST_ARGS, incfirst);
DESC(mvptr, DB___qam_mvptr, QAM_MVPTR_ARGS, mvptr);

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

#define	READER(fn, st, desc)	LOGREC_READER(fn, st, desc)
READER(__qam_del_read, QAM_DEL_ARGS, __qam_del_desc)
READER(__qam_add_read, QAM_ADD_ARGS, __qam_add_desc)
READER(__qam_delext_read, QAM_DELEXT_ARGS, __qam_delext_desc)
READER(__qam_incfirst_read, QAM_INCFIRST_ARGS, __qam_incfirst_desc)
READER(__qam_mvptr_read, QAM_MVPTR_ARGS, __qam_mvptr_desc)
