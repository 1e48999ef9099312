/*
 * common/db_idspace.cpp --
 *	Finding the largest free stretch of an id space, so that locker and
 *	transaction ids can be reused once the space has been run through.
 *	All arithmetic is unsigned 32-bit and wraps.
 */
#include "kdb_int.h"
#include "common/common_int.h"

extern "C" {

int
__db_id_compare(const void *a, const void *b)
{
	uint32_t i = *(const uint32_t *)a, j = *(const uint32_t *)b;

	return (i < j ? -1 : i > j ? 1 : 0);
}

/*
 * __db_id_gap_find --
 *	Given the n ids in use (n >= 1; sorted in place) and the space
 *	[*minp, *maxp], narrow the bounds to the largest free gap: ids are
 *	then allocated from *minp up to *maxp.  The new minimum may be an id
 *	in use (allocation starts after it); the new maximum never is.  The
 *	gap that wraps from the highest id round to the lowest wins only when
 *	it is strictly larger than every inner gap.
 */
void
__db_id_gap_find(uint32_t *inuse, uint32_t n, uint32_t *minp, uint32_t *maxp)
{
	uint32_t gap, best, lo, hi, i;

	if (n == 1) {
		if (inuse[0] != *maxp)
			*minp = inuse[0];
		*maxp = inuse[0] - 1;
		return;
	}

	qsort(inuse, n, sizeof(uint32_t), __db_id_compare);

	best = 0;
	lo = inuse[0];
	hi = inuse[1];
	for (i = 0; i + 1 < n; i++) {
		gap = inuse[i + 1] - inuse[i];
		if (gap > best) {
			best = gap;
			lo = inuse[i];
			hi = inuse[i + 1];
		}
	}

	gap = (*maxp - inuse[n - 1]) + (inuse[0] - *minp);
	if (gap > best) {
		if (inuse[n - 1] != *maxp)
			*minp = inuse[n - 1];
		*maxp = inuse[0] - 1;
	} else {
		*minp = lo;
		*maxp = hi - 1;
	}
}

} // extern "C"
