/*
 * dbreg/dbreg_stat.cpp --
 *	Printing the file registry: the FNAME list, the free-id stack and
 *	one entry of a database handle.
 */
#include "kdb_int.h"
#include "dbreg/dbreg_int.h"

#define	DBREG_SEPARATOR	"=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-="

// Only these two flags have names here; __dbreg_print_all shows the whole flag word in hex
// instead. The NULL name ends the table.
static const FN __dbreg_fname_flags[] = {
	{ DB_FNAME_DURABLE, "DB_FNAME_DURABLE" },
	{ DB_FNAME_NOTLOGGED, "DB_FNAME_NOTLOGGED" },
	{ 0, NULL }
};

void
__dbreg_print_fname(ENV *env, const FNAME *fnp)
{
	__db_msg(env, "%s", DBREG_SEPARATOR);
	__db_msg(env, "DB handle FNAME contents:");
	__db_msg(env, "%ld\t%s", (long)fnp->id, "log ID");
	__db_msg(env, "%lu\t%s", (unsigned long)fnp->meta_pgno, "Meta pgno");
	__db_fileid_print(env, fnp->file_id, "\tFile ID");
	__db_msg(env, "%lu\t%s", (unsigned long)fnp->create_txn, "create txn");
	__db_print_flags(env, NULL, fnp->flags, __dbreg_fname_flags, NULL,
	    "\tFlags");
}

static int
__dbreg_print_all(ENV *env)
{
	DB_LOG *dblp;
	FNAME *fnp;
	LOG *lp;
	int32_t *stack;
	roff_t off;
	uint32_t i;
	int first, has_dbp, del, ret;

	dblp = env->lg_handle;
	lp = LOG_PRIMARY(dblp);
	__db_msg(env, "LOG FNAME list:");
	__mutex_print_one(env, "File name mutex", lp->fname_list_mutex, 0);
	__db_msg(env, "%ld\t%s", (long)lp->fid_max, "Fid max");
	__db_msg(env, "%ld\t%s", (long)lp->buffer_size, "Log buffer size");

	// Held for the whole walk, because each step follows a link inside an entry that must not be
	// unlinked or freed meanwhile.
	if ((ret = MUTEX_LOCK(env, lp->fname_list_mutex)) != 0)
		return (ret);
	first = 1;
	// Links are region offsets, turned into addresses of this process by R_ADDR; 0 ends the list.
	for (off = lp->fname_list.first; off != 0; off = fnp->links.next) {
		fnp = (FNAME *)R_ADDR(&dblp->reginfo, off);
		// The column heading waits for the first entry, so an empty list prints none.
		if (first) {
			first = 0;
			__db_msg(env,
			    "ID\tName\t\tType\tPgno\tPid\tTxnid\tFlags\tDBP-info");
		}
		// The list is shared but dbentry belongs to this process, so a file that only another
		// process has open shows "No DBP". The range test comes first because an entry may have no
		// valid id, or one beyond this table: with dbentry_count 5, id 7 gives "No DBP" and a
		// deleted mark of 0.
		has_dbp = fnp->id >= 0 && fnp->id < dblp->dbentry_count &&
		    dblp->dbentry[fnp->id].dbp != NULL;
		del = fnp->id >= 0 && fnp->id < dblp->dbentry_count ?
		    dblp->dbentry[fnp->id].is_deleted : 0;
		// The colon appears only with a database name: file "a" and database "b" print as "a",
		// padding to eight columns, then ":b".
		__db_msg(env, "%ld\t%-8s%s%-8s%s\t%lu\t%lu\t%lx\t%lx\t%s (%d %lx %lx)",
		    (long)fnp->id,
		    fnp->file_name_off == 0 ? "" :
		    (char *)R_ADDR(&dblp->reginfo, fnp->file_name_off),
		    fnp->db_name_off == 0 ? "" : ":",
		    fnp->db_name_off == 0 ? "" :
		    (char *)R_ADDR(&dblp->reginfo, fnp->db_name_off),
		    __db_type_name((DBTYPE)fnp->s_type),
		    (unsigned long)fnp->meta_pgno, (unsigned long)fnp->pid,
		    (unsigned long)fnp->create_txn, (unsigned long)fnp->flags,
		    has_dbp ? "DBP" : "No DBP", del,
		    (unsigned long)(has_dbp ?
		    (uintptr_t)dblp->dbentry[fnp->id].dbp : 0), 0UL);
	}
	if ((ret = MUTEX_UNLOCK(env, lp->fname_list_mutex)) != 0)
		return (ret);

	__db_msg(env, "%s", DBREG_SEPARATOR);
	__db_msg(env, "LOG region list of free IDs.");
	// Offset 0 means there is no stack array at all; an array holding no ids prints its size and a
	// count of 0 instead.
	if (lp->free_id_stack == 0)
		__db_msg(env, "Free id stack is empty.");
	else {
		__db_msg(env, "%lu\t%s", (unsigned long)lp->free_id_slots,
		    "Free id array size");
		__db_msg(env, "%lu\t%s", (unsigned long)lp->free_id_count,
		    "Number of ids on the free stack");
		stack = (int32_t *)R_ADDR(&dblp->reginfo, lp->free_id_stack);
		// Only the first free_id_count slots hold ids; free_id_slots is the array's capacity.
		for (i = 0; i < lp->free_id_count; ++i)
			__db_msg(env, "%ld\t%s", (long)stack[i], "fid");
	}
	return (0);
}

int
__dbreg_print_stats(ENV *env, uint32_t flags)
{
	// Without a log, or without DB_STATS_EVERYTHING, printing nothing counts as success.
	if (env->lg_handle == NULL || !(flags & DB_STATS_EVERYTHING))
		return (0);
	return (__dbreg_print_all(env));
}
