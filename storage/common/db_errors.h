/*
 * common/db_errors.h --
 *	The engine's own error codes with their descriptions, one line per
 *	code, in code order.  The numeric values are the public header's;
 *	db_strerror's text of a code is its name, ": " and the description.
 *	db_err.cpp derives its text table from this list and checks at compile
 *	time that the codes are consecutive, so adding a code is one line
 *	here and one in the public header.
 */
#ifndef KDB_COMMON_DB_ERRORS_H
#define KDB_COMMON_DB_ERRORS_H

#define DB_ERROR_LIST(X)						\
	X(DB_BUFFER_SMALL, "User memory too small for return value")	\
	X(DB_DONOTINDEX, "Secondary index callback returns null")	\
	X(DB_FOREIGN_CONFLICT,						\
	    "A foreign database constraint has been violated")		\
	X(DB_KEYEMPTY, "Non-existent key/data pair")			\
	X(DB_KEYEXIST, "Key/data pair already exists")			\
	X(DB_LOCK_DEADLOCK, "Locker killed to resolve a deadlock")	\
	X(DB_LOCK_NOTGRANTED, "Lock not granted")			\
	X(DB_LOG_BUFFER_FULL, "In-memory log buffer is full")		\
	X(DB_NOSERVER, "Fatal error, no RPC server")			\
	X(DB_NOSERVER_HOME, "Home unrecognized at server")		\
	X(DB_NOSERVER_ID, "Identifier unrecognized at server")		\
	X(DB_NOTFOUND, "No matching key/data pair found")		\
	X(DB_OLDVERSION, "Database requires a version upgrade")		\
	X(DB_PAGE_NOTFOUND, "Requested page not found")			\
	X(DB_REP_DUPMASTER, "A second master site appeared")		\
	X(DB_REP_HANDLE_DEAD, "Handle is no longer valid")		\
	X(DB_REP_HOLDELECTION, "Need to hold an election")		\
	X(DB_REP_IGNORE, "Replication record/operation ignored")	\
	X(DB_REP_ISPERM, "Permanent record written")			\
	X(DB_REP_JOIN_FAILURE, "Unable to join replication group")	\
	X(DB_REP_LEASE_EXPIRED, "Replication leases have expired")	\
	X(DB_REP_LOCKOUT, "Waiting for replication recovery to complete") \
	X(DB_REP_NEWSITE, "A new site has entered the system")		\
	X(DB_REP_NOTPERM, "Permanent log record not written")		\
	X(DB_REP_UNAVAIL, "Unable to elect a master")			\
	X(DB_RUNRECOVERY, "Fatal error, run database recovery")		\
	X(DB_SECONDARY_BAD, "Secondary index inconsistent with primary") \
	X(DB_VERIFY_BAD, "Database verification failed")		\
	X(DB_VERSION_MISMATCH, "Database environment version mismatch")

/* The lowest and highest engine codes. */
#define DB_ERROR_FIRST	DB_BUFFER_SMALL
#define DB_ERROR_LAST	DB_VERSION_MISMATCH

#endif /* !KDB_COMMON_DB_ERRORS_H */
