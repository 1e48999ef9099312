/*
 * mp/mp_interim.cpp --
 *	A stand-in for the cursor-adjustment test of the multiversion code,
 *	whose caller (the access methods' cursors) is not in the tree yet.
 *	It is a weak definition: the real one replaces it as soon as it is
 *	linked, and this file goes away then.
 */
#include "kdb_int.h"
#include "mp/mp_int.h"

/* Without the real test, every adjustment is made (0: not skippable). */
__attribute__((weak)) int
__memp_curadj_skippable(DBC *dbc, db_pgno_t pgno)
{
	(void)dbc;
	(void)pgno;
	return (0);
}
