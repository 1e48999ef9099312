/*
 * mutex/mut_prefetch.cpp --
 *	Warming a mutex's word ahead of its acquire: a caller that knows which
 *	mutex it takes next (a scan, one page ahead) asks for the line early,
 *	for writing, as the acquire's atomic will.  Nothing is read but the
 *	region's handle; a prefetch never faults.
 */
#include "kdb_int.h"
#include "mutex/mut_fast.h"

void
__mutex_prefetch(ENV *env, db_mutex_t id)
{
	__mutex_prefetch_inline(env, id);
}
