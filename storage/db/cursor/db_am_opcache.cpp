/*
 * db/cursor/db_am_opcache.cpp --
 *	The handle's cache of free cursors for DB->get, DB->put and DB->del.
 *	A get makes a cursor, searches, returns the item and closes the
 *	cursor; taking and giving back that cursor through the handle's
 *	queues costs four holds of the handle's thread mutex, and with many
 *	reader threads on one free-threaded handle every get then queued on
 *	that mutex.
 *
 *	The cache is a row of slots, one cache line each; a thread always
 *	uses the slot its index chooses (threads take indexes in turn), so a
 *	few readers each write a line of their own and never a shared word.
 *	A slot holds one free cursor or NULL:
 *	  take: exchange the slot with NULL (a cursor, or NULL: make one);
 *	  give: compare-and-swap NULL for the cursor (a full slot sends the
 *	        cursor to the free queue, under the mutex as before).
 *	Exchange and compare-and-swap move whole pointers, so a cursor is
 *	never in two hands.  The row is made by the first give and lives
 *	until the handle closes; __db_opcache_drain moves the cached cursors
 *	to the free queue, where every close path already frees them.
 *
 *	A get's cursor is kept off the active queue while it works
 *	(DBC_UNLISTED; see db_cursor.h for why that is safe for a get).  A
 *	put's or a delete's is listed while open (other cursors' changes may
 *	have to move it), so it saves the free-queue walk, the allocation and
 *	two of the four holds: the listing shares its hold with recording the
 *	file in the transaction, and the unlisting with nothing else.
 *
 *	Works with db_am.cpp (__db_cursor_alloc takes from the cache) and
 *	db_cursor.cpp (__dbc_release gives back).
 */
#include "kdb_int.h"

#include <atomic>
#include <new>

namespace {

/* Slots per handle: more reader threads than this share slots. */
const uint32_t OPCACHE_SLOTS = 16;

struct alignas(64) opcache_slot {
	DBC *dbc;			/* Atomic: a free cursor or NULL. */
};

struct opcache {
	opcache_slot slot[OPCACHE_SLOTS];
};

/* The calling thread's slot index, fixed for the thread's life. */
uint32_t
opcache_index(void)
{
	return (__os_thread_ordinal() % OPCACHE_SLOTS);
}

} // namespace

/* The handle's row of slots; made when make is set and there is none. */
static opcache *
__db_opcache_row(DB *dbp, int make)
{
	opcache *row;
	void *cur;

	cur = __atomic_load_n(&dbp->op_cursors, __ATOMIC_ACQUIRE);
	if (cur != NULL || !make)
		return ((opcache *)cur);
	if ((row = new (std::nothrow) opcache()) == NULL)
		return (NULL);
	/* Two first gives race: one row is kept, the other freed. */
	if (!__atomic_compare_exchange_n(&dbp->op_cursors, &cur, (void *)row,
	    0, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE)) {
		delete row;
		return ((opcache *)cur);
	}
	return (row);
}

/*
 * __db_opcache_take --
 *	A free cursor of dbp from the calling thread's slot, or NULL.
 */
DBC *
__db_opcache_take(DB *dbp)
{
	opcache *row;
	opcache_slot *s;

	if ((row = __db_opcache_row(dbp, 0)) == NULL)
		return (NULL);
	s = &row->slot[opcache_index()];
	/* An empty slot is only read, so misses write no shared line. */
	if (__atomic_load_n(&s->dbc, __ATOMIC_RELAXED) == NULL)
		return (NULL);
	return (__atomic_exchange_n(&s->dbc, (DBC *)NULL, __ATOMIC_ACQUIRE));
}

/* __db_opcache_give, inline for __db_opcache_give_clean. */
static inline int
__db_opcache_give_in(DB *dbp, DBC *dbc)
{
	DBC *none;
	opcache *row;

	if ((row = __db_opcache_row(dbp, 1)) == NULL)
		return (0);
	none = NULL;
	return (__atomic_compare_exchange_n(&row->slot[opcache_index()].dbc,
	    &none, dbc, 0, __ATOMIC_RELEASE, __ATOMIC_RELAXED) ? 1 : 0);
}

/*
 * __db_opcache_give --
 *	Keep the closed cursor dbc in the calling thread's slot: 1 when
 *	kept, 0 when the slot is full (the caller queues it).
 */
int
__db_opcache_give(DB *dbp, DBC *dbc)
{
	return (__db_opcache_give_in(dbp, dbc));
}

/*
 * __db_opcache_give_clean --
 *	Close the cursor of a DB->get that __db_cursor_get_cached took and
 *	the unlatched leaf read served: it holds nothing and its position is
 *	as that take's reset left it, so, kept in the slot, it is marked
 *	DBC_OPCACHE_CLEAN and its next get needs no reset.  A full slot sends
 *	it to the free queue unmarked, as __dbc_release does.  Any take
 *	clears the mark (a take sets the flags afresh).
 */
int
__db_opcache_give_clean(DB *dbp, DBC *dbc)
{
	DB_ASSERT(dbp->env, (dbc->flags & (DBC_ACTIVE | DBC_UNLISTED |
	    DBC_OPCACHED)) == (DBC_ACTIVE | DBC_UNLISTED | DBC_OPCACHED));
	DB_DEBUG_ASSERT(dbp->env, dbc->txn == NULL &&
	    dbc->internal->opd == NULL && dbc->internal->page == NULL);
	dbc->flags = (dbc->flags & ~(uint32_t)(DBC_ACTIVE | DBC_UNLISTED |
	    DBC_OPCACHED)) | DBC_OPCACHE_CLEAN;
	if (__db_opcache_give_in(dbp, dbc))
		return (0);
	dbc->flags &= ~(uint32_t)DBC_OPCACHE_CLEAN;
	if (MUTEX_LOCK(dbp->env, dbp->thread_mutex) != 0)
		return (DB_RUNRECOVERY);
	__dbc_queue_append(&dbp->free_queue, dbc);
	return (MUTEX_UNLOCK(dbp->env, dbp->thread_mutex) != 0 ?
	    DB_RUNRECOVERY : 0);
}

/*
 * __db_opcache_drain --
 *	Move every cached cursor of dbp to its free queue; with discard, also
 *	free the row (the handle is closing: no other thread uses it).
 */
int
__db_opcache_drain(DB *dbp, int discard)
{
	DBC *dbc;
	ENV *env;
	opcache *row;
	uint32_t i;
	int ret;

	env = dbp->env;
	ret = 0;
	if ((row = __db_opcache_row(dbp, 0)) == NULL)
		return (0);
	if (MUTEX_LOCK(env, dbp->thread_mutex) != 0)
		return (DB_RUNRECOVERY);
	for (i = 0; i < OPCACHE_SLOTS; ++i)
		if ((dbc = __atomic_exchange_n(&row->slot[i].dbc, (DBC *)NULL,
		    __ATOMIC_ACQUIRE)) != NULL)
			__dbc_queue_append(&dbp->free_queue, dbc);
	if (MUTEX_UNLOCK(env, dbp->thread_mutex) != 0)
		ret = DB_RUNRECOVERY;
	if (discard) {
		__atomic_store_n(&dbp->op_cursors, (void *)NULL,
		    __ATOMIC_RELEASE);
		delete row;
	}
	return (ret);
}
