/*
 * common/common_int.h --
 *	What single files of the common module declare for each other and
 *	nobody else calls: the message sinks and the unknown-code text of the
 *	error reporting, the id comparison of the id spaces, and the deadlock
 *	check of the transaction argument.  Included after kdb_int.h.
 */
#ifndef KDB_COMMON_COMMON_INT_H
#define KDB_COMMON_COMMON_INT_H

#include <stdarg.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Error and message reporting (common/db_err.cpp). */
char *__db_unknown_error_text(int error);
void __db_msg_to_callback(const DB_ENV *dbenv, const char *fmt, va_list ap);
void __db_msg_to_file(const DB_ENV *dbenv, const char *fmt, va_list ap);
void __db_msgbuf_vappend(const ENV *env, DB_MSG_BUFFER *mb,
    const char *fmt, va_list ap);

/* The transaction argument of a database operation (db_txn_arg.cpp). */
int __db_txn_deadlock_pending_error(const ENV *env, DB_TXN *txn);

/* Id spaces (common/db_idspace.cpp). */
int __db_id_compare(const void *a, const void *b);

#ifdef __cplusplus
}
#endif

#endif /* !KDB_COMMON_COMMON_INT_H */
