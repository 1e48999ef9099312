/*
 * db/cursor/db_bulk.h --
 *	The buffer a bulk get (DB_MULTIPLE, DB_MULTIPLE_KEY) fills, for every
 *	access method: item bytes grow upward from the buffer's start and a
 *	table of 32-bit entries grows downward from its end, the last word
 *	kept for the end marker.
 */
#ifndef KDB_DB_DB_BULK_H
#define KDB_DB_DB_BULK_H

/* The buffer being filled: next free byte, next table entry, space left. */
typedef struct __db_bulk_fill {
	uint8_t	*dbuf;			/* Buffer start. */
	uint8_t	*np;			/* Next free byte. */
	uint8_t	*tp;			/* Next free table entry. */
	uint32_t space;			/* Bytes left, the end marker kept. */
} DB_BULK_FILL;

/* Start filling the user buffer of data, empty. */
static inline void
__db_bulk_init(DB_BULK_FILL *bf, DBT *data)
{
	bf->dbuf = (uint8_t *)data->data;
	bf->np = bf->dbuf;
	bf->tp = bf->dbuf + data->ulen - sizeof(uint32_t);
	bf->space = data->ulen - (uint32_t)sizeof(uint32_t);
}

/* Write one table entry, downward. */
static inline void
__db_bulk_entry(DB_BULK_FILL *bf, uint32_t v)
{
	memcpy(bf->tp, &v, sizeof(v));
	bf->tp -= sizeof(uint32_t);
}

#endif /* !KDB_DB_DB_BULK_H */
