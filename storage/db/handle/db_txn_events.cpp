/*
 * db/handle/db_txn_events.cpp --
 *	What a transaction's deferred events do to a database handle: a
 *	close waits for the transaction that still uses the handle, and a
 *	handle lock traded at the end moves to the handle's own locker.
 *	The transaction layer calls these through its event hooks
 *	(txn/txn_util.cpp), which start out set to them.
 */
#include "kdb_int.h"

/* A close deferred to the end of a transaction: no sync, no transaction. */
int
__db_txn_event_close(DB *dbp)
{
	return (__db_handle_close(dbp, NULL, DB_HANDLE_NOSYNC));
}

/* The handle lock now belongs to locker; no transaction holds a trade. */
void
__db_txn_event_traded(DB *dbp, DB_LOCKER *locker)
{
	dbp->handle_locker = locker;
	dbp->open_txn = NULL;
}

/* txn holds a pending trade of the handle's lock, or none (NULL). */
void
__db_txn_event_open_txn(DB *dbp, DB_TXN *txn)
{
	dbp->open_txn = txn;
}
